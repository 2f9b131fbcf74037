// The whole month closing of a firm made from the template firm: the backup
// of the firm folder, the minima, the next month's calendar, the snapshot,
// the roll-forward of every employment (base pay, a bonus dropped at closing,
// the employee's contributions and the income tax) through the pay-sheet
// save, and the new period. One closing per firm: the firm is made anew
// outside the timing for every iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "monthcycle/month_close.h"
#include "payroll/tests/fixture.h"

namespace {

using namespace kb::payroll::test;

std::string egnOf(int i)
{
    char egn[16];
    std::snprintf(egn, sizeof egn, "70%08d", i);
    return egn;
}

double salaryOf(int i)
{
    return 1000.0 + i % 1000;
}

class Host final : public kb::monthcycle::CloseHost {
public:
    void setToolbar(bool) override {}
    void reopenFirm() override {}
    std::string nextCalendar(const kb::monthcycle::CalendarProposal& p) override { return p.vidDen; }
};

// The first employment stored by the fixture, the others as copies of its
// rows with their own personal number and salary: the firm is made in one
// pass over each table.
std::unique_ptr<Firm> firmOf(int n)
{
    auto firm = std::make_unique<Firm>(december2026());
    firm->useTemplate(Firm::builtTemplate());
    firm->open();
    Person p;
    p.percents = percents2024();
    p.akn = {line("001"), line("050", {{5, kb::data::Value(150.0)}})};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    p.egn = egnOf(0);
    p.osnZap = salaryOf(0);
    firm->storePerson(p);
    for (const auto& [table, egnField] : {std::pair{"zKadri", "zkEgn"}, {"zPerson", "zpEgn"}, {"zMesIzm", "zmEgn"}}) {
        auto t = kb::data::openTable(firm->folder(), table);
        const auto rows = kb::data::readRows(t);
        if (rows.size() != 1)
            throw std::runtime_error(std::string("the template firm's ") + table + " is not empty");
        kb::data::Record r = rows.front().record;
        for (int i = 1; i < n; ++i) {
            r.set(egnField, kb::data::Value(egnOf(i)));
            if (r.has("zpOsnZap"))
                r.set("zpOsnZap", kb::data::Value(salaryOf(i)));
            kb::data::appendRecord(t, r);
        }
    }
    firm->buildCursor();
    return firm;
}

// BENCH_CLOSE_KEEP=<folder>: the closed firm's folder copied there, for
// comparing two builds.
void keepClosedFirm(const Firm& firm, int n)
{
    const char* keep = std::getenv("BENCH_CLOSE_KEEP");
    if (!keep)
        return;
    const std::filesystem::path to = std::filesystem::path(keep) / std::to_string(n);
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy(firm.folder(), to, std::filesystem::copy_options::recursive);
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
        keepClosedFirm(*firm, n);
        firm.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

BENCHMARK(CloseTheMonth)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
