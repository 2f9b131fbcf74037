#pragma once

// frmDpSpr "Допълнително споразумение" and frmGrDog "Данни за граждански
// договор", over their core forms.

#include <QDialog>

#include <array>

#include "personnel/agreement_forms.h"
#include "personnel/document_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::personnel::ui {

class frmDpSpr final : public QDialog {
    Q_OBJECT
public:
    frmDpSpr(const AgreementOpening& opening, frame::Prompter& prompter, const VariantList& variants,
             QWidget* parent = nullptr);
    AgreementForm& form() { return m_form; }
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text6, *Text7;
    QLabel *lblText4, *lblCombo1;
    QComboBox* Combo1;
    QPushButton *btnOk, *btnCancel;

private:
    void confirm();
    AgreementForm m_form;
    frame::Prompter& m_prompter;
};

class frmGrDog final : public QDialog {
    Q_OBJECT
public:
    frmGrDog(const CivilContractOpening& opening, frame::Prompter& prompter, const VariantList& variants,
             QWidget* parent = nullptr);
    CivilContractForm& form() { return m_form; }

    std::array<QLineEdit*, 20> Text{}; // Text[1] .. Text[19]
    std::array<QPlainTextEdit*, 6> Edit{}; // Edit[1] .. Edit[5]
    QCheckBox *Check1, *Check2, *Check5;
    QComboBox *Combo1, *Combo2;
    QLabel *lblEdit5, *lblCombo2;
    QPushButton *btnLast, *btnOk, *btnCancel;

private:
    void show(const CivilContractForm& f);
    // The boxes into the form; false, with the form as it was, when a date or
    // an amount box is refused.
    bool take();
    void sections();
    void accountLeft();
    void lastOrStore();
    void confirm();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CivilContractForm m_form;
    frame::Prompter& m_prompter;
    bool m_word;
};

} // namespace kb::personnel::ui
