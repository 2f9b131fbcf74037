/*
 * Turns a report cursor and a layout into pages and hands them to the preview or, for payslips, to
 * the per-person PDF run. printOutput picks the route, and both routes paginate through
 * paginateJob, which runs the layout in the form's expression environment. The variables of a
 * dispatcher run go along by pointer, so the layout and the PDF run's expressions share them. A
 * scope object keeps lActivRep set while the output runs.
 */
#include "reports/print_preview.h"

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "reports/dispatcher.h"
#include "reports/output_stage.h"
#include "reports/repo_fish.h"

namespace kb::reports {

namespace {

// Sets lActivRep for as long as it lives, also when the output throws.
class ActiveReport {
public:
    explicit ActiveReport(frame::ZFormc& z) : m_z(z) { m_z.lActivRep = true; }
    ~ActiveReport() { m_z.lActivRep = false; }
    // A copy's destructor would clear the flag while the first object still stands for a running
    // output.
    ActiveReport(const ActiveReport&) = delete;
    ActiveReport& operator=(const ActiveReport&) = delete;

private:
    frame::ZFormc& m_z;
};

// The current row of a run, as a named cursor of the layout.
class CurrentRow final : public expr::FieldSource {
public:
    const expr::FieldSource* row = nullptr;
    // Until a row is set the lookup reports "not found" instead of reading through a null pointer.
    bool get(std::string_view upperName, expr::Value& out) const override { return row && row->get(upperName, out); }
};

} // namespace

std::filesystem::path layoutFolder(const frame::ZFormc& z)
{
    // Without oPath the program folder is taken as the parent of the firm folder: a firm folder
    // "KB/FIRM1" gives "KB/report".
    const std::filesystem::path program = z.oPath ? z.oPath->StartDir : z.firmFolder.parent_path();
    return program / "report";
}

report::Document paginateJob(frame::ZFormc& z, const PrintJob& job, const report::RowSource& rows,
                             const PrintServices& s, expr::Computation* vars)
{
    const report::Layout layout = s.layouts->load(job.layout);
    frame::ExpressionHost& host = frame::expressions(z);
    // Stands in when the caller passes no variables; it lives only for this pagination, so nothing
    // assigned in it is kept.
    expr::Computation own;
    expr::Environment env = host.environment(vars ? vars : &own);
    // Bare names read the row; the cursor's name reaches it too.
    struct NamedRows final : public report::RowSource {
        const report::RowSource& rows;
        CurrentRow& current;
        NamedRows(const report::RowSource& r, CurrentRow& c) : rows(r), current(c) {}
        std::size_t size() const override { return rows.size(); }
        const expr::FieldSource& row(std::size_t i) const override
        {
            // Asking for a row also moves the named cursor, so "wzFish.field" and the bare field
            // name read the same row. The cursor follows the row asked for last.
            current.row = &rows.row(i);
            return rows.row(i);
        }
    };
    CurrentRow current;
    if (!job.cursorName.empty())
        env.bindCursor(job.cursorName, &current);
    const NamedRows named(rows, current);
    return report::paginate(layout, named, host.evaluator(), env, *s.metrics);
}

bool previewReport(frame::ZFormc& z, const PrintJob& job, const report::RowSource& rows, const PrintServices& s,
                   expr::Computation* vars)
{
    ActiveReport active(z);
    const MailChoice mail = chooseMail(job.nSpr, job.subject, mailInputs(z));
    // An empty report returns false without a message, so false alone doesn't tell the caller that
    // the layout failed.
    if (rows.size() == 0)
        return false;
    try {
        // The whole document is paginated before the preview gets it; a layout fault on a late
        // page therefore shows no partial output.
        const report::Document doc = paginateJob(z, job, rows, s, vars);
        s.output->preview(doc, {mail.subject, mail.address, mail.password});
        return true;
    } catch (const report::LayoutError& e) {
        z.prompter().message(e.what(), frame::Icon::Stop);
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), frame::Icon::Stop);
    }
    return false;
}

bool printPaymentItems(frame::ZFormc& z, const data::Cursor& wrNstPer, bool deductions, const PrintServices& s)
{
    const CursorRows rows(wrNstPer);
    PrintJob job;
    job.layout = deductions ? "report\\PeraNastU" : "report\\PeraNastN";
    job.subject = std::string(PaymentItemsSubject);
    job.nSpr = 2;
    job.cursorName = "wrNstPer";
    return previewReport(z, job, rows, s);
}

void printOutput(frame::ZFormc& z, ReportRun& run, const PrintServices& s, const RepoFish* options, PdfRunServices pdf)
{
    // A run without a cursor is treated as one with no rows, which the preview path answers by
    // showing nothing.
    const data::Cursor empty("report", nullptr);
    const data::Cursor& cursor = run.cursor ? *run.cursor : empty;
    const CursorRows rows(cursor);
    PrintJob job{run.cRep, run.cSubject, run.nSpr, cursor.name()};
    // All conditions must hold: payslip kind 1, the per-person option and a file name template.
    // With an empty template the run falls through to the ordinary preview.
    if (run.nSpr == 1 && options && options->pdfPerPerson() && !options->PdfFile.empty()) {
        ActiveReport active(z);
        PdfRunOptions o;
        o.folder = options->pdfFolder();
        o.pdfFile = options->PdfFile;
        o.deleteOld = options->DelPdfFl.checked;
        // A box that is ticked but disabled counts as off.
        o.mail = options->EvrNewMl.checked && options->EvrNewMl.enabled;
        o.reportMissingMail = options->EmlInfo.checked && options->EmlInfo.enabled;
        pdf.output = s.output;
        pdf.prompter = &z.prompter();
        // Captures job, s and run by reference, so the callback is valid only during this call.
        // Output, prompter and paginate are overwritten here, while the three callbacks below are
        // filled in only when the caller left them empty.
        pdf.paginate = [&](const report::RowSource& group) { return paginateJob(z, job, group, s, &run.vars); };
        if (!pdf.fileName)
            pdf.fileName = [&z, folder = o.folder](const std::string& pattern, const expr::FieldSource& row) {
                // StrModiPath refuses a name that would leave the folder.
                return z.oOb->StrModiPath(folder, pattern, {}, &row).filename().string();
            };
        // Personal pay goes out protected whenever the person has a password.
        if (!pdf.passwordOf)
            pdf.passwordOf = [&z](const std::string& egn) { return heldPersonPassword(z, egn); };
        if (!pdf.evaluate)
            pdf.evaluate = [&z, &run](const std::string& expression, const expr::FieldSource& row) {
                frame::ExpressionHost& host = frame::expressions(z);
                // Evaluates with the person's row as current row and the same run variables the
                // pagination uses.
                return host.evaluator().evaluate(expression, host.environment(&run.vars, &row));
            };
        const frame::ZPbl* ob = z.oOb.get();
        const std::string title = chooseMail(run.nSpr, run.cSubject, mailInputs(z)).subject;
        runPdfPerPerson(rows, o, pdf, title, ob ? ob->CurMes : 0, ob ? ob->CurGod : 0);
        return;
    }
    previewReport(z, job, rows, s, &run.vars);
}

} // namespace kb::reports
