#pragma once

// The preview sequence of every print button: lActivRep set, the preview
// started with the recipient, password and subject of Ret_Ml_Ps_Sb for the
// report kind, the layout run over the report cursor, lActivRep cleared.
// A fault of the layout stops the output with its message; nothing else
// changes.

#include <filesystem>
#include <string>
#include <string_view>

#include "data/record.h"
#include "frame/zformc_binding.h"
#include "report/cursor_rows.h"
#include "report/layout.h"
#include "report/output.h"
#include "report/paginate.h"
#include "report/text_metrics.h"
#include "reports/output_stage.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

// The installation's layout folder: "report" in the program folder.
std::filesystem::path layoutFolder(const frame::ZFormc& z);

using report::CursorRows;

// What a print button hands to the preview.
struct PrintJob {
    std::string layout;  // "report\PeraNastN"
    std::string subject; // cSubject
    int nSpr = 0;        // the report kind for Ret_Ml_Ps_Sb
    std::string cursorName; // the report cursor as a named cursor of the layout ("wzFish"); empty: none
};

struct PrintServices {
    report::ReportOutput* output = nullptr;
    const report::TextMetrics* metrics = nullptr;
    const report::LayoutLibrary* layouts = nullptr;
};

// Pages of the job's layout over the rows with zFormc, the rows' current
// row, the report variables in `vars` (may be null). Throws LayoutError.
report::Document paginateJob(frame::ZFormc& z, const PrintJob& job, const report::RowSource& rows,
                             const PrintServices& s, expr::Computation* vars);

// The whole sequence; false when the layout failed (its message was shown)
// or there was nothing to show.
bool previewReport(frame::ZFormc& z, const PrintJob& job, const report::RowSource& rows, const PrintServices& s,
                   expr::Computation* vars = nullptr);

// The payment-items set-up's print: the kinds of wrNstPer under the subject
// "Справка за настройка на разплажателни пера".
inline constexpr std::string_view PaymentItemsSubject = "Справка за настройка на разплажателни пера";
bool printPaymentItems(frame::ZFormc& z, const data::Cursor& wrNstPer, bool deductions, const PrintServices& s);

class RepoFish;
struct ReportRun;

// The print output of a dispatcher run: the PDF-per-person run when the
// payslip options ask for it (kind 1, every payslip on its own page and in
// its own file, a template), else the preview of the run's layout over its
// cursor. `pdf` serves the PDF run (its output, prompter and paginate are
// filled in here).
void printOutput(frame::ZFormc& z, ReportRun& run, const PrintServices& s, const RepoFish* options,
                 PdfRunServices pdf);

} // namespace kb::reports
