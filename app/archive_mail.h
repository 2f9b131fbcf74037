#pragma once

// The mailing of an archive to the maker's office: the archive form's
// ArchiveMailer over the e-mail form's sendmail, through the installation's
// sender account over SMTP.
//
// The account, the office addresses and the archive-mail address are
// settings of the installation in OfficeMail.MEM of the program folder:
// Sender (the sender's address, also the SMTP user), Server, Port (465),
// Ssl (.T.), Offices (the office addresses, separated by ';') and Archive
// (where archives go). The sender's password lives in the credential store
// under officeMailKey().

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "monthcycle/save_form.h"
#include "reports/ui/mlcs_dialog.h"

class QWidget;

namespace kb::frame {
class ZFormc;
}

namespace kb::app {

struct OfficeMailSettings {
    reports::ui::SenderAccount account; // without the password
    std::vector<std::string> offices;
    std::string archiveAddress;
};
inline constexpr const char* OfficeMailFile = "OfficeMail.MEM";
OfficeMailSettings readOfficeMailSettings(const std::filesystem::path& programFolder);
std::string officeMailKey(const reports::ui::SenderAccount& account);

class OfficeArchiveMailer final : public monthcycle::ArchiveMailer {
public:
    using ShowDialog = std::function<void(reports::ui::MlcsDialog&)>;
    // `show` runs the e-mail form (exec() unless given); the context and the
    // parent outlive the mailer.
    OfficeArchiveMailer(frame::ZFormc& z, QWidget* parent, ShowDialog show = {});

    // The archive-mail address of the settings, read at each call.
    std::string archiveAddress() const;

    bool sendmail(const std::string& to, const std::string& subject, const std::string& body,
                  const std::filesystem::path& attachment) override;

    // The reason of the last failed send (never a password).
    const std::string& lastError() const { return m_mlcs.lastError(); }

private:
    std::filesystem::path programFolder() const;

    frame::ZFormc& m_z;
    QWidget* m_parent;
    ShowDialog m_show;
    reports::Mlcs m_mlcs;
};

} // namespace kb::app
