// The report engine's two bulk paths:
//   BM_Paginate/<rows>: detail rows in groups of 100 (a group header and a
//     footer with a sum each) paginated with the fixed-width measure;
//     rows_per_s should stay flat as the rows grow (linear time).
//   BM_ProtectedPdfs: one-page PDFs of a payslip written with qpdf's AES-256
//     protection, one file each; pdfs_per_s.
//   bench_report --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "platform/pdf.h"
#include "report/layout.h"
#include "report/paginate.h"

namespace {

using namespace kb;

// The group breaks on zpParent, and nSum restarts with it, so each footer prints the sum of its
// own unit. A full group needs 100 * 5 = 500 of detail height against 297 - 20 = 277 between the
// margins, so groups run across pages.
const char* const Sheet = R"(page width=210 height=297 left=10 right=10 top=10 bottom=10
group name=unit : zpParent
var name=nSum calc=sum reset=unit : nSuma
band pageheader height=6
  text x=0 y=0 w=100 h=5 bold : "Ведомост"
end
band groupheader group=unit height=6
  text x=0 y=0 w=100 h=5 : "Звено " + zpParent
end
band detail height=5
  text x=0 y=0 w=80 h=5 : zkName
  text x=100 y=0 w=40 h=5 align=right : STR(nSuma, 10, 2)
end
band groupfooter group=unit height=6
  text x=100 y=0 w=40 h=5 align=right : STR(nSum, 12, 2)
end
band pagefooter height=5
  pageno x=0 y=0 w=190 h=5 align=right : "стр. {p} от {n}"
end
)";

// Integer division puts 100 consecutive rows in each unit: row 250 falls in "_2". Rows of a unit
// must stay adjacent, as the group starts anew when zpParent changes. Amounts cycle from 1000 to
// 1499, so unit "_0" sums to 104950.
report::RowList makeRows(std::size_t count)
{
    report::RowList rows;
    rows.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& r = rows.rows.emplace_back();
        r.set("zpParent", "_" + std::to_string(i / 100));
        r.set("zkName", "Служител " + std::to_string(i));
        r.set("nSuma", 1000.0 + static_cast<double>(i % 500));
    }
    return rows;
}

// Rows, the parsed layout and the evaluator are prepared once outside the loop, leaving only
// pagination and its small per-run state in the timing.
void BM_Paginate(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const report::RowList rows = makeRows(count);
    const report::Layout layout = report::parseLayout("Vedom", Sheet);
    expr::Procedures procedures;
    expr::Evaluator evaluator(procedures);
    const report::FixedTextMetrics metrics;
    std::size_t pages = 0;
    for (auto _ : state) {
        // Fresh in each iteration, so sums and other variables of one pagination don't carry over
        // into the next.
        expr::Computation vars;
        expr::Environment env;
        env.setComputation(&vars);
        const report::Document doc = report::paginate(layout, rows, evaluator, env, metrics);
        pages = doc.pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
    // The counter takes the rows of one iteration; the library multiplies them by the iteration
    // count before dividing by the time.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Paginate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A one-page PDF of about the size QPdfWriter makes for a payslip.
std::string payslipPdf()
{
    std::string body;
    // Forty lines, 18 points apart, run from y = 800 down to 800 - 39 * 18 = 98, inside the page
    // height of 842.
    for (int i = 0; i < 40; ++i)
        body += "BT /F1 10 Tf 40 " + std::to_string(800 - i * 18) + " Td (Row " + std::to_string(i) +
                " amount 1234.56) Tj ET\n";
    // Position decides the object number: the entry at index i is written as object i + 1, and
    // references such as "4 0 R" rely on it. Reordering the entries means renumbering the
    // references.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < 5; ++i) {
        // Taken before the object is appended, since the cross-reference table needs the byte
        // offset at which each object begins.
        at.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Six entries: the free entry for object 0 and the five objects above.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const std::size_t o : at) {
        char line[32];
        // PDF requires cross-reference entries of exactly 20 bytes, hence the ten-digit offset and
        // the space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Protects the same source PDF count times into separate files, deriving the user password anew
// for each, so that cost is part of the rate. The process id in the folder name keeps simultaneous
// runs apart, and the folder is removed after timing has ended.
void BM_ProtectedPdfs(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const std::string pdf = payslipPdf();
    const auto folder = std::filesystem::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (auto _ : state)
        for (int i = 0; i < count; ++i)
            pdf::protect(pdf, folder / ("fish_" + std::to_string(i) + ".PDF"), "tajna", pdf::userPasswordFor("tajna"));
    std::filesystem::remove_all(folder);
    state.counters["pdfs_per_s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
// A single iteration already writes 1000 files, which the rate is averaged over.
BENCHMARK(BM_ProtectedPdfs)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
