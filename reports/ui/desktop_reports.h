#pragma once

// The report services of the desktop program: the layouts of the
// installation, text measured with the real fonts, the preview with print,
// PDF and mail, and the payment-items print of the firm-data page.

#include <QPointer>
#include <QWidget>

#include <memory>

#include "report/layout.h"
#include "report/ui/page_painter.h"
#include "report/ui/report_preview.h"
#include "reports/mlcs.h"
#include "reports/output_stage.h"
#include "reports/print_preview.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports::ui {

class DesktopReports {
public:
    // The context outlives this; `parent` is the preview's parent (may go first).
    DesktopReports(frame::ZFormc& z, QWidget* parent);

    // The program folder's report\, then report/ beside the program's own
    // folder (the build tree and an installation keep the layouts there).
    report::LayoutLibrary layouts() const;
    // Valid while this object lives; the layout library is made at the call.
    PrintServices services();
    // Mails one PDF by the program's payslip mail settings.
    report::PdfMailer mailer();
    // The send of the PDF-per-person run.
    std::function<bool(const std::string&, const std::string&, const std::filesystem::path&)> payslipSender();

    bool previewPaymentItems(const data::Cursor& wrNstPer, bool deductions);

private:
    frame::ZFormc& m_z;
    QPointer<QWidget> m_parent;
    report::QtTextMetrics m_metrics;
    std::unique_ptr<report::LayoutLibrary> m_layouts;
    std::unique_ptr<report::QtReportOutput> m_output;
    XdgMailComposer m_composer;
    Mlcs m_mlcs{&m_composer};
};

} // namespace kb::reports::ui
