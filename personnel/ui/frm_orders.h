/*
 * Declares dialogs that stand between Qt widgets and the personnel form objects. Three of them own
 * their form, which the caller can read through form() after the dialog closes, and a private
 * confirm() fills it from the widgets and stores it. The widget pointers are public, but the
 * dialog is the Qt parent and deletes the widgets with itself.
 */
#pragma once

// The leaver and leave documents' dialogs: frmNap "Избор на документ",
// frmZpUvo "Заповед за прекратяване", frmPrUvo "Данни за предизвестието" and
// frmZpOtp "Заповед за платен отпуск", each over its core form.

#include <QDialog>

#include <vector>

#include "personnel/document_forms.h"
#include "personnel/order_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kb::frame {
class Prompter;
}

namespace kb::personnel::ui {

// Has no form object and no prompter; its whole result is nSpr.
class frmNap final : public QDialog {
    Q_OBJECT
public:
    explicit frmNap(QWidget* parent = nullptr);
    int nSpr = 0; // the chosen option, 0 after cancelling
    std::vector<QRadioButton*> Option; // Option[0] is option 1
    QPushButton *btnOk, *btnCancel;
};

class frmZpUvo final : public QDialog {
    Q_OBJECT
public:
    frmZpUvo(TerminationOrderForm form, frame::Prompter& prompter, const VariantList& variants, bool word,
             QWidget* parent = nullptr);
    // Refers to the dialog's own member, so the reference is valid only while the dialog lives.
    TerminationOrderForm& form() { return m_form; }
    QLineEdit *Text1, *Text2, *Text3, *Text4;
    QPlainTextEdit *Text5, *Text6;
    QComboBox* Combo1;
    QLabel* lblCombo1;
    QPushButton *btnOk, *btnCancel;

private:
    void confirm();
    TerminationOrderForm m_form;
    // A reference used by confirm(), so the prompter must outlive the dialog.
    frame::Prompter& m_prompter;
};

class frmPrUvo final : public QDialog {
    Q_OBJECT
public:
    frmPrUvo(NoticeForm form, frame::Prompter& prompter, const VariantList& variants, bool word,
             QWidget* parent = nullptr);
    NoticeForm& form() { return m_form; }
    QLineEdit *Text1, *Text2, *Text3;
    QComboBox *Combo1, *Combo2;
    QCheckBox* Check1;
    QLabel* lblCombo2;
    QPushButton *btnOk, *btnCancel;

private:
    void confirm();
    NoticeForm m_form;
    frame::Prompter& m_prompter;
};

// Builds its form itself from the opening data, where frmZpUvo and frmPrUvo are given a finished
// one.
class frmZpOtp final : public QDialog {
    Q_OBJECT
public:
    frmZpOtp(const LeaveOrderOpening& opening, frame::Prompter& prompter, const VariantList& variants,
             QWidget* parent = nullptr);
    LeaveOrderForm& form() { return m_form; }
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text6;
    QComboBox *Combo1, *Combo2, *Combo3, *Combo4;
    QCheckBox* Check1;
    QLabel *lblCombo3, *lblRequest;
    QPushButton *btnOk, *btnCancel;

private:
    void requestSwitched();
    void confirm();
    LeaveOrderForm m_form;
    frame::Prompter& m_prompter;
};

} // namespace kb::personnel::ui
