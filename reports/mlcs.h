#pragma once

// The e-mail class: one mail over SMTP (sendcdo), one through the desktop's
// mail composer in place of the system mail interface (sendmapi), and the
// rules of the mail dialog of sendmail (its bodies, its checks, the shared
// feedback settings MAILINFO.MEM). A failure sets lRet false and returns
// false; nothing here ends the run that called it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {
class Prompter;
}

namespace kb::reports {

// Text made safe inside HTML: & < > " as entities.
std::string htmlEscape(std::string_view text);

// The two bodies of a mail of the dialog: the text, then the feedback
// address and telephone when given. The HTML one is escaped and its line
// breaks are <br>; it is built in memory, never written to the firm folder.
std::string plainBody(std::string_view text, std::string_view feedbackMail, std::string_view feedbackPhone);
std::string htmlBody(std::string_view text, std::string_view feedbackMail, std::string_view feedbackPhone);

// The text with "Фирма: <firm>" CR LF in front, unless it already names the
// firm (compared in capitals).
std::string withFirmLine(std::string_view text, std::string_view firmName);

// The checks of "Изпрати": false (the dialog stays open) for a feedback
// address without '@' or '.', or when both fields are empty and the user
// answers No.
bool feedbackAccepted(std::string_view mail, std::string_view phone, frame::Prompter& prompter);

// MAILINFO.MEM two folders above the firm folder, shared with the maker's
// other products.
struct FeedbackInfo {
    std::string mail, phone;
};
std::filesystem::path mailInfoFile(const std::filesystem::path& firmFolder);
FeedbackInfo readMailInfo(const std::filesystem::path& firmFolder);
void writeMailInfo(const std::filesystem::path& firmFolder, const FeedbackInfo& info);

// The desktop's mail composer (xdg-email): it shows the mail and lets the
// user send it; it cannot send unattended.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    virtual bool compose(const std::string& to, const std::string& subject, const std::string& body,
                         const std::filesystem::path& attachment) = 0;
};

class XdgMailComposer final : public MailComposer {
public:
    bool compose(const std::string& to, const std::string& subject, const std::string& body,
                 const std::filesystem::path& attachment) override;
};

class Mlcs {
public:
    explicit Mlcs(MailComposer* composer = nullptr) : m_composer(composer) {}

    bool lRet = true;

    // `cHtml` is the HTML body itself (empty for a text mail).
    bool sendcdo(const std::string& cAdrTo, const std::string& cSubj, const std::string& cText,
                 const std::string& cHtml, const std::filesystem::path& cAtach, const std::string& cFrom,
                 const std::string& cPass, const std::string& cSrv, int cPort, bool lSsl);

    // Without the composer's window (lShow false) no mail can go: false.
    bool sendmapi(bool lShow, const std::string& cAdrTo, const std::string& cSubj, const std::string& cText,
                  const std::filesystem::path& cAtach = {});

    // The reason of the last failure (never a password).
    const std::string& lastError() const { return m_lastError; }

private:
    MailComposer* m_composer; // not owned
    std::string m_lastError;
};

// The mail settings of the payslip mails: program settings in
// PayslipMail.MEM of the program folder (mode, server, port, SSL, user); the
// password lives in the credential store under payslipMailKey().
struct PayslipMailSettings {
    int mode = 0; // 1: the desktop's mail composer; otherwise SMTP
    std::string server;
    int port = 465;
    bool ssl = true;
    std::string user; // also the sender
};
PayslipMailSettings readPayslipMailSettings(const std::filesystem::path& programFolder);
void writePayslipMailSettings(const std::filesystem::path& programFolder, const PayslipMailSettings& s);
std::string payslipMailKey(const PayslipMailSettings& s);

// Sends one payslip PDF by the settings: true when the mail was accepted.
bool sendPayslip(Mlcs& mlcs, const PayslipMailSettings& s, const std::string& password, const std::string& to,
                 const std::string& subject, const std::filesystem::path& pdf);

} // namespace kb::reports
