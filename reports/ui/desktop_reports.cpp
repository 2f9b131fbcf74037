/*
 * Builds the desktop's print services and its PDF mail. The constructor gives the preview output a
 * mailer that wraps payslipSender(), so a PDF mailed from the preview and one from the per-person
 * run share the same settings, password lookup and m_mlcs. previewPaymentItems() prints through
 * services().
 */
#include "reports/ui/desktop_reports.h"

#include <QCoreApplication>

#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "platform/credentials.h"

namespace kb::reports::ui {

DesktopReports::DesktopReports(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent)
{
    m_output = std::make_unique<report::QtReportOutput>(parent, z.prompter(), mailer());
}

report::LayoutLibrary DesktopReports::layouts() const
{
    const std::filesystem::path program = QCoreApplication::applicationDirPath().toStdString();
    return report::LayoutLibrary(std::vector<std::filesystem::path>{layoutFolder(m_z), program.parent_path() / "report"});
}

PrintServices DesktopReports::services()
{
    // Each call replaces m_layouts, which frees the library that an earlier result points to, so
    // use only the newest PrintServices.
    m_layouts = std::make_unique<report::LayoutLibrary>(layouts());
    return {m_output.get(), &m_metrics, m_layouts.get()};
}

std::function<bool(const std::string&, const std::string&, const std::filesystem::path&)> DesktopReports::payslipSender()
{
    return [this](const std::string& to, const std::string& subject, const std::filesystem::path& pdf) {
        // Folder, settings and password are read inside the lambda, at each send, so a change
        // takes effect without making a new sender.
        const std::filesystem::path program = m_z.oPath ? m_z.oPath->StartDir : std::filesystem::path();
        const PayslipMailSettings s = readPayslipMailSettings(program);
        std::string password;
        // With no credential store or no stored entry the password stays empty and the send is
        // still tried.
        if (m_z.credentials)
            password = m_z.credentials->get(payslipMailKey(s)).value_or(std::string());
        return sendPayslip(m_mlcs, s, password, to, subject, pdf);
    };
}

report::PdfMailer DesktopReports::mailer()
{
    return [this](const std::filesystem::path& pdf, const std::string& to, const std::string& subject) {
        // A PdfMailer returns nothing, so a failed send has to leave as an exception; the fixed
        // text stands in when m_mlcs gives no error.
        if (!payslipSender()(to, subject, pdf))
            throw std::runtime_error(m_mlcs.lastError().empty() ? std::string("Пощата не е изпратена.")
                                                                 : m_mlcs.lastError());
    };
}

bool DesktopReports::previewPaymentItems(const data::Cursor& wrNstPer, bool deductions)
{
    return printPaymentItems(m_z, wrNstPer, deductions, services());
}

} // namespace kb::reports::ui
