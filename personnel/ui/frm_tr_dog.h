#pragma once

// frmTrDog, "Трудов договор": the inputs of the employment contract over
// ContractForm. "Край" stores the settings and leaves with lRet; "Отказ"
// leaves and stores nothing.

#include <QDialog>

#include "personnel/contract_form.h"
#include "personnel/document_forms.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::personnel::ui {

class frmTrDog final : public QDialog {
    Q_OBJECT
public:
    // `variants`: the template variants in word-processor output.
    frmTrDog(const ContractOpening& opening, frame::Prompter& prompter, const VariantList& variants = {},
             QWidget* parent = nullptr);

    static constexpr const char* Caption = "Трудов договор";

    ContractForm& form() { return m_form; }
    bool lRet() const { return m_form.lRet; }

    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6, *Text7, *Text8, *Text9, *Text11, *Text12, *Text13,
        *Text15;
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4, *Combo5;
    QPlainTextEdit *Edit1, *Edit2;
    QLabel *lblEdit2, *lblCombo5;
    QPushButton *btnOk, *btnCancel;

private:
    bool take(); // false after a refused date
    void confirm();

    ContractForm m_form;
    frame::Prompter& m_prompter;
};

} // namespace kb::personnel::ui
