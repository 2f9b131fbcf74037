/*
 * Builds and sends single mails and keeps the two settings files that go with them. Dialog texts
 * are turned into a plain and an HTML body, feedback details are checked before they are used, and
 * a mail then leaves either over SMTP or through the desktop's composer. Both ways of sending
 * reset lRet first and report a failure as false with the reason in m_lastError, so a caller
 * sending many mails can go on with the next one. sendPayslip picks the way from the stored mode
 * and takes the password as an argument, since the settings file does not hold it.
 */
#include "reports/mlcs.h"

#include "frame/prompter.h"
#include "platform/mail.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::reports {

namespace {

constexpr std::string_view CrLf = "\r\n";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty one is found at every
// position.
std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

// One pass over the source characters, so the & of an entity just written is not escaped again:
// a<b & c becomes a&lt;b &amp; c. Going byte by byte leaves UTF-8 Cyrillic whole, because its
// bytes never equal these ASCII characters.
std::string htmlEscape(std::string_view text)
{
    std::string s;
    for (const char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default: s += c;
        }
    }
    return s;
}

std::string plainBody(std::string_view text, std::string_view feedbackMail, std::string_view feedbackPhone)
{
    std::string s(text::trim(text));
    // Each line break stands in front of its contact line, so a mail without feedback details ends
    // right after the trimmed text.
    if (!feedbackMail.empty())
        s += std::string(CrLf) + " e-mail: " + std::string(feedbackMail);
    if (!feedbackPhone.empty())
        s += std::string(CrLf) + " tel: " + std::string(feedbackPhone);
    return s;
}

std::string htmlBody(std::string_view text, std::string_view feedbackMail, std::string_view feedbackPhone)
{
    // Escaping comes before the line breaks are replaced; the other way round the <br> tags would
    // themselves be escaped and show up as text.
    std::string s = replaceAll(htmlEscape(text::trim(text)), CrLf, "<br>") + "<br>";
    if (!feedbackMail.empty()) {
        // The escaped address serves both the quoted href and the visible text; a bare quote in it
        // would end the attribute early.
        const std::string m = htmlEscape(feedbackMail);
        s += " e-mail: <a href=\"mailto:" + m + "\">" + m + "</a><br>";
    }
    if (!feedbackPhone.empty())
        s += " tel: " + htmlEscape(feedbackPhone);
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
           "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
           "<html><head><title>Kivro</title>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\r\n<body>" +
           s + "</body></html>";
}

std::string withFirmLine(std::string_view text, std::string_view firmName)
{
    // An empty text skips the search and gets the firm line in any case.
    if (!text.empty() && text::toUpper(text).find(text::toUpper(firmName)) != std::string::npos)
        return std::string(text);
    return "Фирма: " + std::string(firmName) + std::string(CrLf) + std::string(text);
}

bool feedbackAccepted(std::string_view mail, std::string_view phone, frame::Prompter& prompter)
{
    const std::string_view m = text::trim(mail), p = text::trim(phone);
    // Tests only that both characters are present, not their order. A wrong address is refused
    // even when a telephone is given, and the telephone has no format check.
    if (!m.empty() && (m.find('@') == std::string_view::npos || m.find('.') == std::string_view::npos)) {
        prompter.message("Грешен e-mail адрес. Отстранете проблема и опитайте пак.", frame::Icon::Stop);
        return false;
    }
    if (m.empty() && p.empty())
        return prompter.ask("Няма въведена инфармация за обратна връзка. Ще продължите ли въпреки това?",
                                 frame::Answer::No) == frame::Answer::Yes;
    return true;
}

std::filesystem::path mailInfoFile(const std::filesystem::path& firmFolder)
{
    // The path is made absolute first, because a short relative one might not have two parents to
    // climb. For /data/kb/firm1 the result is /data/MAILINFO.MEM.
    return std::filesystem::absolute(firmFolder).lexically_normal().parent_path().parent_path() / "MAILINFO.MEM";
}

FeedbackInfo readMailInfo(const std::filesystem::path& firmFolder)
{
    const SettingsFile f = SettingsFile::read(mailInfoFile(firmFolder));
    return {f.text("MLINF_Ml"), f.text("MLINF_Tel")};
}

void writeMailInfo(const std::filesystem::path& firmFolder, const FeedbackInfo& info)
{
    const auto file = mailInfoFile(firmFolder);
    // Reads the file before setting the two values, because it is shared and writing a fresh one
    // would drop whatever else it holds.
    SettingsFile f = SettingsFile::read(file);
    f.set("MLINF_Ml", Scalar(info.mail));
    f.set("MLINF_Tel", Scalar(info.phone));
    f.write(file);
}

bool XdgMailComposer::compose(const std::string& to, const std::string& subject, const std::string& body,
                              const std::filesystem::path& attachment)
{
    // An empty body is passed as one space, and the recipient goes last, behind all options.
    std::vector<std::string> args = {"--utf8", "--subject", subject, "--body", body.empty() ? " " : body};
    if (!attachment.empty()) {
        args.push_back("--attach");
        args.push_back(attachment.string());
    }
    args.push_back(to);
    // Success means that the command ran well, not that the user really sent the mail.
    return process::run("xdg-email", args).succeeded();
}

bool Mlcs::sendcdo(const std::string& cAdrTo, const std::string& cSubj, const std::string& cText,
                   const std::string& cHtml, const std::filesystem::path& cAtach, const std::string& cFrom,
                   const std::string& cPass, const std::string& cSrv, int cPort, bool lSsl)
{
    // m_lastError is not cleared here, so it has a meaning only after a call that returned false.
    lRet = true;
    mail::SmtpSettings smtp;
    smtp.server = cSrv;
    smtp.port = cPort;
    smtp.ssl = lSsl;
    // The sender's address is also the login name at the server.
    smtp.user = cFrom;
    smtp.password = cPass;
    mail::Message m;
    m.from = cFrom;
    m.to = cAdrTo;
    m.subject = cSubj;
    m.text = cText;
    m.html = cHtml;
    m.attachment = cAtach;
    try {
        mail::send(smtp, m);
    } catch (const std::exception& e) {
        m_lastError = e.what();
        lRet = false;
    }
    return lRet;
}

bool Mlcs::sendmapi(bool lShow, const std::string& cAdrTo, const std::string& cSubj, const std::string& cText,
                    const std::filesystem::path& cAtach)
{
    lRet = true;
    if (!lShow || !m_composer) {
        m_lastError = "Пощенската програма на работния плот не изпраща поща без своя прозорец.";
        lRet = false;
        return lRet;
    }
    if (!m_composer->compose(cAdrTo, cSubj, cText.empty() ? " " : cText, cAtach)) {
        m_lastError = "Пощенската програма на работния плот не може да се стартира.";
        lRet = false;
    }
    return lRet;
}

PayslipMailSettings readPayslipMailSettings(const std::filesystem::path& programFolder)
{
    const SettingsFile f = SettingsFile::read(programFolder / "PayslipMail.MEM");
    PayslipMailSettings s;
    // The second arguments stand in for missing values, so without stored settings the result is
    // SMTP on port 465 with SSL.
    s.mode = static_cast<int>(f.number("Mode", 0));
    s.server = f.text("Server");
    s.port = static_cast<int>(f.number("Port", 465));
    s.ssl = f.logical("Ssl", true);
    s.user = f.text("User");
    return s;
}

void writePayslipMailSettings(const std::filesystem::path& programFolder, const PayslipMailSettings& s)
{
    SettingsFile f;
    f.set("Mode", Scalar(static_cast<double>(s.mode)));
    f.set("Server", Scalar(s.server));
    f.set("Port", Scalar(static_cast<double>(s.port)));
    f.set("Ssl", Scalar(s.ssl));
    f.set("User", Scalar(s.user));
    f.write(programFolder / "PayslipMail.MEM");
}

std::string payslipMailKey(const PayslipMailSettings& s)
{
    // The key holds user and server, so changing either one points to another stored password:
    // user a at server b gives payslip-smtp:a@b.
    return "payslip-smtp:" + s.user + "@" + s.server;
}

bool sendPayslip(Mlcs& mlcs, const PayslipMailSettings& s, const std::string& password, const std::string& to,
                 const std::string& subject, const std::filesystem::path& pdf)
{
    // Payslips go out unattended, so mode 1 passes lShow false; sendmapi then refuses and leaves
    // its reason in lastError. Every other mode value goes over SMTP.
    if (s.mode == 1)
        return mlcs.sendmapi(false, to, subject, "", pdf);
    return mlcs.sendcdo(to, subject, "", "", pdf, s.user, password, s.server, s.port, s.ssl);
}

} // namespace kb::reports
