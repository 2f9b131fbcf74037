// The declaration run over a firm of `n` insured employments whose
// Employee and Employed already hold the records of the year's earlier
// months: every employment computed, profiled, checked and recorded, the
// Declaration 6 store and the Declaration 1 file. The sizes show how the
// cost grows with the number of employments.
// BENCH_DECLARATIONS_KEEP=<folder> keeps a copy of the firm folder after the
// run (its record tables, Declaration 6 tables and files), for comparing
// the output of two builds.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/declaration_run.h"
#include "declarations/osg_prf.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "declarations/tests/profile_fixture.h"
#include "payroll/tests/fixture.h"
#include "tests/support/template_rows.h"

namespace {

using namespace kb;
using data::Value;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;

// Gives a distinct ten-character key per index: "70" and the index padded to eight digits, so 7
// becomes "7000000007". The persons and the seeded monthly records both take their key from here,
// which is what ties them together.
std::string egnOf(int i)
{
    char egn[16];
    std::snprintf(egn, sizeof egn, "70%08d", i);
    return egn;
}

// Period settings, contribution rows and deductions go in before open(); persons and past records
// are added afterwards, once the tables' folder is in use.
std::unique_ptr<Firm> firmOf(int n)
{
    Period period;
    period.year = 2016;
    period.month = 12;
    auto firm = std::make_unique<Firm>(period);
    for (const data::Changes& r : kb::testing::templateDooRows(2016))
        firm->add("zDoo", r);
    firm->add("zRekwU", payroll::test::deduction(" 51", "ДОО - друга част", "0", false, "01", ""));
    firm->add("zRekwU", payroll::test::deduction(" 58", "ОЗМ и безработица - лично", "0", false, "01", ""));
    firm->add("zTree", {{"ztKey", Value("_1")}, {"ztText", Value("Счетоводство")}});
    firm->open();
    firm->z().oOb->Bulstat = "121212121";
    firm->z().oOb->PrTzPb = 0.5;
    firm->z().Doo->Init();
    for (int i = 0; i < n; ++i) {
        Person p = declarations::test::employee();
        p.egn = egnOf(i);
        // Base pay cycles through 1000 to 1499, so employment 1203 gets 1000 + 203 = 1203 and
        // employment 1500 starts again at 1000.
        p.osnZap = 1000 + i % 500;
        p.percents = payroll::test::percents2014();
        firm->addPerson(p);
    }
    for (const char* t : {"Employee", "Employed"}) {
        kb::dbf::Table table = data::createTable(firm->folder(), data::tableDef(t));
        // Stops at November because December is the firm's period and its records are left to the
        // measured run. With 500 employments this writes 11 * 500 = 5500 rows per table, month by
        // month, so the rows of one employment lie 500 apart.
        for (int mes = 1; mes < 12; ++mes)
            for (int i = 0; i < n; ++i) {
                data::Record r(data::tableDef(t).recordFields);
                r.set("Egn", Value(egnOf(i)));
                r.set("God", Value(2016));
                r.set("Mes", Value(mes));
                r.set("Id", Value(1));
                // One loop fills both tables, so a field is set only where the table's own
                // definition has it.
                if (r.has("Transfer"))
                    r.set("Transfer", Value(1));
                if (r.has("Wid"))
                    r.set("Wid", Value(1));
                data::appendRecord(table, r);
            }
    }
    return firm;
}

// Each iteration builds its own firm, since a run records its results in the firm's tables and a
// second run over them would measure different work. Building, checking, copying and destroying
// the firm happen with the timer paused.
void BM_DeclarationRun(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Firm> firm = firmOf(n);
        // The prompter belongs to the new firm, so the answer has to be scripted again in each
        // iteration before the run starts.
        firm->prompter.script({frame::Answer::Yes});
        state.ResumeTiming();
        declarations::DeclarationOptions o;
        o.payDate = *Date::fromYmd(2017, 1, 10);
        const auto r = declarations::runDeclarations(firm->z(), [&] { return std::optional(o); },
                                                     *Date::fromYmd(2017, 1, 12));
        benchmark::DoNotOptimize(r.transferred);
        state.PauseTiming();
        // A run that transfers fewer than n employments did less work than its timing claims. The
        // message, with the last prompt if there was one, is kept and reported after the loop.
        if (r.transferred != n)
            error = "transferred " + std::to_string(r.transferred) + " of " + std::to_string(n) + " (planned " +
                    std::to_string(r.planned) + "): " + (firm->prompter.shown().empty() ? std::string() : firm->prompter.last().text);
        if (const char* keep = std::getenv("BENCH_DECLARATIONS_KEEP")) {
            const std::filesystem::path to = std::filesystem::path(keep) / std::to_string(n);
            // The recursive copy has no overwrite option and would fail on files left by an
            // earlier run, so the size's subfolder is emptied first.
            std::filesystem::remove_all(to);
            std::filesystem::create_directories(to);
            std::filesystem::copy(firm->folder(), to, std::filesystem::copy_options::recursive);
        }
        // Destroyed here, while the timer is paused; left to the end of the scope, the teardown
        // would be timed.
        firm.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    if (!error.empty())
        state.SkipWithError(error.c_str());
}
// One iteration per size. Complexity() without an argument lets the library choose the
// best-fitting growth curve from the n given to SetComplexityN.
BENCHMARK(BM_DeclarationRun)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();

} // namespace

BENCHMARK_MAIN();
