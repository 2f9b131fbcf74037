// Computing every person-month of a firm: each employment with 10 items
// (base pay, seniority class, overtime, a bonus; the employee's three
// contribution lines, the income tax, a loan and the card transfer), the
// formulas of the template kinds. Reported per person-month; the sizes show
// that the cost grows linearly with the number of employments.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "payroll/tests/fixture.h"

namespace {

using namespace kb::payroll;
using namespace kb::payroll::test;
using kb::data::Value;

std::unique_ptr<Firm> firmOf(int employments)
{
    auto firm = std::make_unique<Firm>();
    firm->open();
    for (int i = 0; i < employments; ++i) {
        Person p;
        char egn[16];
        std::snprintf(egn, sizeof egn, "70%08d", i);
        p.egn = egn;
        p.osnZap = 1000 + i % 1000;
        p.specG = i % 30;
        p.percents = percents2024();
        p.akn = {line("001"), line("006"), line("040", {{5, Value(4.0)}}), line("050", {{5, Value(150.0)}})};
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60"), line("400", {{5, Value(50.0)}}), line("975")};
        firm->addPerson(p);
    }
    return firm;
}

void ComputeEveryEmployment(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto firm = firmOf(static_cast<int>(n));
    ObstSum& sm = firm->sm();
    for (auto _ : state) {
        for (std::size_t row = 0; row < n; ++row) {
            firm->z().wzPersonRow = row;
            sm.SumD();
            sm.SumA();
        }
        benchmark::DoNotOptimize(sm.NachisSt);
    }
    if (!sm.failure().empty())
        state.SkipWithError(sm.failure().c_str());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["us_per_month"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same through Izch_DA, as reports and the bank writers compute persons:
// each key is looked up in the person cursor.
void IzchDaEveryEmployment(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto firm = firmOf(static_cast<int>(n));
    std::vector<std::string> keys;
    for (const auto& r : *firm->z().wzPerson)
        keys.push_back(r["zpEgn"].asText() + r["zpParent"].asText());
    for (auto _ : state) {
        for (const std::string& k : keys)
            Izch_DA(firm->z(), k);
        benchmark::DoNotOptimize(firm->sm().NachisSt);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.counters["us_per_month"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(ComputeEveryEmployment)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(IzchDaEveryEmployment)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
