/*
 * Reads the sender account, the office addresses and the archive address from a settings file and
 * passes them to the e-mail form to send an archive. Nothing is cached: archiveAddress() and
 * sendmail() each read the file again, so an edit to it counts from the next call. The password
 * comes separately, from the credential store, under a key built from the account just read.
 */
#include "app/archive_mail.h"

#include <algorithm>

#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/credentials.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::app {

OfficeMailSettings readOfficeMailSettings(const std::filesystem::path& programFolder)
{
    const SettingsFile f = SettingsFile::read(programFolder / OfficeMailFile);
    OfficeMailSettings s;
    s.account.address = std::string(text::trim(f.text("Sender")));
    s.account.server = std::string(text::trim(f.text("Server")));
    s.account.port = static_cast<int>(f.number("Port", 465));
    s.account.ssl = f.logical("Ssl", true);
    const std::string offices = f.text("Offices");
    // `end` is the next ';' or, through min() with npos, the end of the text. "a; ;b" gives a and
    // b, since blank parts are dropped. After the last part `at` is size + 1, which ends the loop;
    // an empty list makes one pass and adds nothing.
    for (std::size_t at = 0; at <= offices.size();) {
        const std::size_t end = std::min(offices.find(';', at), offices.size());
        if (const auto t = text::trim(std::string_view(offices).substr(at, end - at)); !t.empty())
            s.offices.emplace_back(t);
        at = end + 1;
    }
    s.archiveAddress = std::string(text::trim(f.text("Archive")));
    return s;
}

std::string officeMailKey(const reports::ui::SenderAccount& account)
{
    // The key joins address and server, so a change of either one looks up a different password.
    return "office-smtp:" + account.address + "@" + account.server;
}

OfficeArchiveMailer::OfficeArchiveMailer(frame::ZFormc& z, QWidget* parent, ShowDialog show)
    : m_z(z), m_parent(parent), m_show(std::move(show))
{
    if (!m_show)
        m_show = [](reports::ui::MlcsDialog& d) { d.exec(); };
}

std::filesystem::path OfficeArchiveMailer::programFolder() const
{
    return m_z.oPath ? m_z.oPath->StartDir : std::filesystem::path();
}

std::string OfficeArchiveMailer::archiveAddress() const
{
    return readOfficeMailSettings(programFolder()).archiveAddress;
}

bool OfficeArchiveMailer::sendmail(const std::string& to, const std::string& subject, const std::string& body,
                                   const std::filesystem::path& attachment)
{
    OfficeMailSettings s = readOfficeMailSettings(programFolder());
    try {
        // A missing store or entry leaves the password empty and the form still opens; only an
        // exception stops the send here.
        if (m_z.credentials)
            s.account.password = m_z.credentials->get(officeMailKey(s.account)).value_or(std::string());
    } catch (const std::exception&) {
        return false; // a store that cannot be read sends nothing: the form tells the mail was not sent
    }
    const std::string firmName = m_z.oOb ? m_z.oOb->FirmNm : std::string();
    return reports::ui::sendmail({std::nullopt, to, subject, body, attachment}, m_z.firmFolder, firmName, s.account,
                                 s.offices, m_mlcs, m_z.prompter(), m_show, m_parent);
}

} // namespace kb::app
