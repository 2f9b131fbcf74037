// The programmatic save of the person-month as the month closing calls it:
// every employment of a firm stored in turn (with the tree's selection set
// to it), each with 10 items (base pay, seniority class, overtime, a bonus;
// the employee's four contribution lines, the income tax and the card
// transfer), into real tables of a firm made from the template. Reported per
// save; the sizes show that the cost grows linearly with the number of
// employments (no table scan per save).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "data/table_access.h"
#include "frame/person_cursor.h"
#include "frame/zformc.h"
#include "payroll/item_string.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"

namespace {

using namespace kb::payroll;
using namespace kb::payroll::test;
using kb::data::Value;

std::string egnOf(int i)
{
    char egn[16];
    std::snprintf(egn, sizeof egn, "70%08d", i);
    return egn;
}

// A firm of `n` employments, the cursor built and the first month computed.
std::unique_ptr<Firm> firmOf(int n)
{
    auto firm = std::make_unique<Firm>(december2026());
    firm->useTemplate(Firm::builtTemplate());
    firm->open();
    const std::vector<Line> akn = {line("001"), line("006"), line("040", {{5, Value(4.0)}}),
                                   line("050", {{5, Value(150.0)}})};
    const std::vector<Line> aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60"),
                                   line("975", {{5, Value("BG80BNBG96611020345678")}})};
    const Packed packed = packItems(akn, aku, firm->sm().layouts());
    if (!packed.error.empty())
        throw std::runtime_error(packed.error);
    const auto& folder = firm->folder();
    {
        auto dlag = kb::data::openTable(folder, "zDlagnos");
        kb::data::Record d(kb::data::fieldsOf(dlag));
        d.set("zdKod", Value("24112001"));
        d.set("zdChas", Value(8.0));
        kb::data::appendRecord(dlag, d);
    }
    auto kadri = kb::data::openTable(folder, "zKadri");
    auto person = kb::data::openTable(folder, "zPerson");
    auto month = kb::data::openTable(folder, "zMesIzm");
    kb::data::Record k(kb::data::fieldsOf(kadri)), p(kb::data::fieldsOf(person)), m(kb::data::fieldsOf(month));
    for (const auto& [name, value] : kb::data::Changes{{"zkObrazov", Value("01")}, {"zkOkrag", Value("01")}})
        k.set(name, value);
    for (const auto& [name, value] :
         kb::data::Changes{{"zpParent", Value("_1")}, {"zpVidOsig", Value("01")}, {"zpKateg", Value("04")},
                           {"zpDlag", Value("24112001")}, {"zpKod_Kal", Value("01")}, {"zpRabVrem", Value(8.0)},
                           {"zpStag_G", Value(10.0)}, {"zpTrNoi", Value(true)}})
        p.set(name, value);
    for (const auto& [name, value] : percents2024())
        m.set(name, value);
    const StoredItems& s = packed.stored;
    for (const auto& [name, value] :
         kb::data::Changes{{"zmParent", Value("_1")}, {"Broj_N", Value(double(s.Broj_N))},
                           {"Broj_U", Value(double(s.Broj_U))}, {"VhodPera", Value(s.VhodPera)},
                           {"PeraDatN", Value(s.PeraDatN)}, {"PeraDtN1", Value(s.PeraDtN1)},
                           {"PeraDatU", Value(s.PeraDatU)}, {"PeraDtU1", Value(s.PeraDtU1)}})
        m.set(name, value);
    for (int i = 0; i < n; ++i) {
        const std::string egn = egnOf(i);
        k.set("zkEgn", Value(egn));
        p.set("zpEgn", Value(egn));
        p.set("zpOsnZap", Value(1000.0 + i % 1000));
        p.set("zpSpec_G", Value(double(i % 30)));
        m.set("zmEgn", Value(egn));
        kb::data::appendRecord(kadri, k);
        kb::data::appendRecord(person, p);
        kb::data::appendRecord(month, m);
    }
    kadri.close();
    person.close();
    month.close();
    firm->buildCursor();
    if (!firm->select(egnOf(0), "_1"))
        throw std::runtime_error("the first employment is not in the cursor");
    return firm;
}

void SaveEveryEmploymentInTurn(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto firm = firmOf(n);
    kb::frame::ZFormc& z = firm->z();
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& r : *z.wzPerson)
        keys.emplace_back(r.get("zpEgn").asText(), r.get("zpParent").asText());
    int refused = 0;
    for (auto _ : state) {
        MonthStore store(z);
        for (std::size_t row = 0; row < keys.size(); ++row) {
            z.Egn = keys[row].first;
            z.Par = keys[row].second;
            z.wzPersonRow = row;
            refused += store.save(true, std::nullopt, false) != SaveResult::Saved;
        }
    }
    if (refused > 0 || !firm->prompter.shown().empty())
        state.SkipWithError("a save was refused");
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    state.counters["us_per_save"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(SaveEveryEmploymentInTurn)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
