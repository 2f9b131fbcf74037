// The monthly payslips of a firm: MakeFish over every employment (each
// computed), the pagination of FishMes, and one PDF of all the pages
// (painted with QPdfWriter in parts on several threads, the parts joined).
//   BM_Payslips/<employments>: the whole run; employments_per_s should stay
//     flat as the firm grows (linear time). 5,000 employments should take at
//     most 5 s.
//   BM_RecapByUnit/<employments>: the monthly recapitulation by unit (MakeRek
//     over the root and two units, each employment computed once per block
//     that holds it); at most 1 s for 5,000 employments.
//   bench_payslips --benchmark_counters_tabular=true
// BENCH_PAYSLIPS_PDF=<file> keeps the last PDF written.
// The firm is the payroll tests' fixture firm (May 2024, two units, the
// template's contribution rows) with the employments in the person cursor.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "report/paginate.h"
#include "report/ui/report_preview.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/print_preview.h"
#include "reports/recap.h"
#include "reports/tests/small_firm.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kb;
using namespace kb::reports;
namespace rt = kb::reports::test;

std::unique_ptr<rt::SmallFirm> firmOf(int employments)
{
    std::vector<rt::Person> persons;
    for (int i = 0; i < employments; ++i) {
        char egn[11];
        std::snprintf(egn, sizeof egn, "80%08d", i);
        rt::Person p = rt::employee(egn, i % 2 ? "_1" : "_12", "Служител");
        p.osnZap = 1000 + i % 700;
        persons.push_back(std::move(p));
    }
    return std::make_unique<rt::SmallFirm>(persons);
}

void BM_Payslips(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto firm = firmOf(n);
    frame::ZFormc& z = firm->z();
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices services{nullptr, &metrics, &layouts};
    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    report::QtReportOutput output(nullptr, prompter);
    std::size_t pages = 0;
    for (auto _ : state) {
        ReportRun run;
        run.vars.set("cMesec", std::string("Май'2024г."));
        auto t0 = std::chrono::steady_clock::now();
        runMonthlyPayslips(z, run, "report\\FishMes", nullptr);
        auto t1 = std::chrono::steady_clock::now();
        const report::Document doc =
            paginateJob(z, {run.cRep, run.cSubject, 1, "wzFish"}, CursorRows(*run.cursor), services, &run.vars);
        auto t2 = std::chrono::steady_clock::now();
        output.writePdf(doc, dir.path() / "fish.pdf", {});
        auto t3 = std::chrono::steady_clock::now();
        auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        state.counters["ms_make"] = ms(t0, t1);
        state.counters["ms_paginate"] = ms(t1, t2);
        state.counters["ms_pdf"] = ms(t2, t3);
        pages = doc.pages.size();
        // BENCH_PAYSLIPS_PDF=<file> keeps a copy of the PDF, for comparing
        // the output of two builds (its text, its pages, qpdf --check).
        if (const char* keep = std::getenv("BENCH_PAYSLIPS_PDF"))
            std::filesystem::copy_file(dir.path() / "fish.pdf", keep, std::filesystem::copy_options::overwrite_existing);
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["employments_per_s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                             benchmark::Counter::kIsRate);
}
// The monthly recapitulation by unit of the same firm: blocks for the root, _1 and _12.
void BM_RecapByUnit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto firm = firmOf(n);
    frame::ZFormc& z = firm->z();
    data::Cursor units("wrzTree", data::makeFields({dbf::FieldDef::C("ztKey", 6), dbf::FieldDef::C("ztParent", 6),
                                                    dbf::FieldDef::C("ztText", 60), dbf::FieldDef::C("ztSort", 6)}));
    for (const char* k : {"", "_1", "_12"}) {
        data::Record& r = units.append();
        r.set("ztKey", std::string(k));
        r.set("ztSort", std::string(k));
    }
    for (auto _ : state) {
        ReportRun run;
        run.nSpr = 13;
        run.wrzTree = units;
        runMonthlyRecap(z, run);
        benchmark::DoNotOptimize(run.cursor);
    }
    state.counters["employments_per_s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecapByUnit)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_Payslips)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
