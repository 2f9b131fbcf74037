// The whole month closing of a firm made from the template firm: the backup
// of the firm folder, the minima, the next month's calendar, the snapshot,
// the roll-forward of every employment (base pay, a bonus dropped at closing,
// the employee's contributions and the income tax) through the pay-sheet
// save, and the new period. One closing per firm: the firm is made anew
// outside the timing for every iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "frame/zformc.h"
#include "monthcycle/month_close.h"
#include "payroll/tests/fixture.h"

namespace {

using namespace kb::payroll::test;

class Host final : public kb::monthcycle::CloseHost {
public:
    void setToolbar(bool) override {}
    void reopenFirm() override {}
    std::string nextCalendar(const kb::monthcycle::CalendarProposal& p) override { return p.vidDen; }
};

std::unique_ptr<Firm> firmOf(int n)
{
    auto firm = std::make_unique<Firm>(december2026());
    firm->useTemplate(Firm::builtTemplate());
    firm->open();
    Person p;
    p.percents = percents2024();
    p.akn = {line("001"), line("050", {{5, kb::data::Value(150.0)}})};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    for (int i = 0; i < n; ++i) {
        char egn[16];
        std::snprintf(egn, sizeof egn, "70%08d", i);
        p.egn = egn;
        p.osnZap = 1000.0 + i % 1000;
        firm->storePerson(p);
    }
    firm->buildCursor();
    return firm;
}

void CloseTheMonth(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Host host;
    for (auto _ : state) {
        state.PauseTiming();
        auto firm = firmOf(n);
        firm->prompter.script({kb::frame::Answer::Yes});
        state.ResumeTiming();
        if (kb::monthcycle::closeMonth(firm->z(), host) != kb::monthcycle::CloseResult::Closed)
            state.SkipWithError("the closing did not close");
        state.PauseTiming();
        firm.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

BENCHMARK(CloseTheMonth)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
