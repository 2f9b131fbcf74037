#pragma once

// The e-mail form "Изпращане на електронна поща" of sendmail: the user
// completes a mail to the maker's office and sends it through the sender
// account over SMTP, or through the desktop's mail composer.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/mlcs.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kb::frame {
class Prompter;
}

namespace kb::reports::ui {

// The installation's sender account of sendmail (settings; the password
// from the credential store).
struct SenderAccount {
    std::string address;
    std::string server;
    int port = 465;
    bool ssl = true;
    std::string password;
};

struct SendmailArgs {
    std::optional<bool> lShow; // a flag: the desktop's composer; none: SMTP through the sender account
    std::string cAdrTo, cSubj, cText;
    std::optional<std::filesystem::path> cAtach;
};

class MlcsDialog final : public QDialog {
    Q_OBJECT
public:
    MlcsDialog(const SendmailArgs& args, const std::string& sender, const std::vector<std::string>& officeAddresses,
               const FeedbackInfo& feedback, frame::Prompter& prompter, QWidget* parent = nullptr);

    bool Send = false;
    QLineEdit* To;
    QListWidget* Addresses;
    QLineEdit *From, *Subject, *Attachment, *FeedbackMail, *FeedbackPhone;
    QPlainTextEdit* Text;
    QPushButton *btnSend, *btnCancel;
    QToolButton* btnClear;

    void addAddress(const QString& address);

private:
    frame::Prompter& m_prompter;
};

// sendmail: false when sending failed; true when sent or cancelled.
// `show` runs the dialog (exec() in the program; tests drive it).
bool sendmail(const SendmailArgs& args, const std::filesystem::path& firmFolder, const std::string& firmName,
              const SenderAccount& account, const std::vector<std::string>& officeAddresses, Mlcs& mlcs,
              frame::Prompter& prompter, const std::function<void(MlcsDialog&)>& show, QWidget* parent = nullptr);

} // namespace kb::reports::ui
