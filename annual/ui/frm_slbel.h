#pragma once

// The two dialogs of an annual tax certificate's inputs, thin views over
// annual/slbel_inputs.h: FrmSlBelVid (the kind of certificate) and
// frmSlBel07 (the data of a final recalculation). Neither has a close box;
// each hides on its buttons and leaves its answer for the caller.

#include <QDialog>

#include <functional>
#include <optional>

#include "annual/slbel_inputs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::annual::ui {

class FrmSlBelVid final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Вид на служебната бележка";
    FrmSlBelVid(frame::Prompter& prompter, int taxYear, QWidget* parent = nullptr);
    report::CertificateKind kind() const { return m_core.kind(); }
    // "Данъчно облекчение за деца": shows frmDeca; none: said not built.
    std::function<void()> childRelief;
    QCheckBox *Check1, *Check2;
    QRadioButton* Option[4];
    QPushButton *Command1, *Command2;

protected:
    void reject() override {} // "Край" is the only way out

private:
    SlBelVid m_core;
    frame::Prompter* m_prompter; // not owned
};

class FrmSlBel07 final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Годишна служебна бележка";
    // `core` opened; both outlive the dialog.
    FrmSlBel07(SlBel07& core, frame::Prompter& prompter, QWidget* parent = nullptr);
    bool lRet = false;
    // What "Край" stored.
    std::optional<report::CertificateInputs> result;

    // Text1 to Text16 (index 0 unused).
    QLineEdit* Text[17] = {};
    QCheckBox* Check1;
    QLabel *Label10, *Label13;
    QWidget* employers; // the block of other employers
    QWidget* reliefs;   // Text15, Text16 and their captions
    QPushButton *btnEnd, *btnClear, *btnCancel;

    // The checks on leaving a box; false keeps the focus there.
    bool leaveText13();
    bool leaveText15();
    bool leaveText16();

protected:
    void reject() override {}

private:
    void fill();
    // The boxes into the core's inputs; false, with nothing taken, when one is refused.
    bool collect();
    void layoutByDate();
    bool refuse(QLineEdit* box, std::string_view text);

    SlBel07* m_core;             // not owned
    frame::Prompter* m_prompter; // not owned
};

// Registers both dialogs with the tax certificate, owned by `parent`.
// `toolbarHeight` places the child relief dialog above the main window's toolbar.
void registerCertificateInputs(QWidget* parent, std::function<int()> toolbarHeight = {});

} // namespace kb::annual::ui
