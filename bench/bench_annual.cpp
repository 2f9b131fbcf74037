// The monthly accumulation over a firm of `n` employments whose register
// already holds the year's earlier months: every employment computed and
// profiled, its rows built, and the month's rows of both registers replaced.
// The sizes show how the cost grows with the number of employments.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "annual/god_obl.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "tests/support/template_rows.h"

namespace {

using namespace kb;
using data::Value;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;

// Ten characters, distinct for i up to 99,999,999: 42 gives 7000000042. firmOf uses it for both
// the persons and the register rows, so the two match on Egn.
std::string egnOf(int i)
{
    char egn[16];
    std::snprintf(egn, sizeof egn, "70%08d", i);
    return egn;
}

// Works in a fixed order: the zDoo and zTree rows are added, the firm is opened, the persons are
// added, and the earlier months of zDodGod are written last. The caller owns the result.
std::unique_ptr<Firm> firmOf(int n)
{
    Period period;
    period.year = 2016;
    period.month = 11;
    auto firm = std::make_unique<Firm>(period);
    for (const data::Changes& r : kb::testing::templateDooRows(2016))
        firm->add("zDoo", r);
    firm->add("zTree", {{"ztKey", Value("_1")}, {"ztText", Value("Счетоводство")}});
    firm->open();
    for (int i = 0; i < n; ++i) {
        Person p;
        p.egn = egnOf(i);
        // Cycles through 1000 to 1499: i = 750 gives 1250.
        p.osnZap = 1000 + i % 500;
        p.percents = payroll::test::percents2014();
        p.akn = {line("001")};
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60")};
        firm->addPerson(p);
    }
    kb::dbf::Table table = data::createTable(firm->folder(), data::tableDef("zDodGod"));
    std::vector<std::vector<kb::Scalar>> rows;
    // Months 1 to 10 precede the period's November, one row per person and month, so n = 1000
    // gives 10,000 rows. Fields not set here stay blank.
    for (int mes = 1; mes < 11; ++mes)
        for (int i = 0; i < n; ++i) {
            std::vector<kb::Scalar> r = table.blankRecord();
            r[static_cast<std::size_t>(table.fieldIndex("Egn"))] = egnOf(i);
            r[static_cast<std::size_t>(table.fieldIndex("ZaGod"))] = std::string("2016");
            char m[4];
            // Padded on the left with a space: March is " 3", October "10".
            std::snprintf(m, sizeof m, "%2d", mes);
            r[static_cast<std::size_t>(table.fieldIndex("ZaMes"))] = std::string(m);
            rows.push_back(std::move(r));
        }
    table.appendMany(rows);
    return firm;
}

void BM_Accumulation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string error;
    for (auto _ : state) {
        // The accumulation changes the firm's registers, so each iteration gets a new firm, made
        // and freed outside the timing.
        state.PauseTiming();
        std::unique_ptr<Firm> firm = firmOf(n);
        annual::GodOblHooks hooks;
        hooks.askPaymentDate = [] { return std::optional<Date>(*Date::fromYmd(2016, 11, 30)); };
        state.ResumeTiming();
        const annual::GodOblResult r = annual::GodObl(firm->z(), hooks);
        benchmark::DoNotOptimize(r.rows);
        state.PauseTiming();
        // One row per employment is expected. The last message shown, if any, goes into the error,
        // and it has to be read before firm.reset() destroys the prompter.
        if (r.rows != n)
            error = "rows " + std::to_string(r.rows) + " of " + std::to_string(n) + ": " +
                    (firm->prompter.shown().empty() ? std::string() : firm->prompter.last().text);
        firm.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    if (!error.empty())
        state.SkipWithError(error.c_str());
}
BENCHMARK(BM_Accumulation)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();

} // namespace

BENCHMARK_MAIN();
