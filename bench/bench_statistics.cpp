// The annual employment and wages report's counting: a year of register rows
// (12 a person, each with two accruals) read with their kinds and counted
// month by month.
//   BM_Statistics/<persons>: rows_per_s should stay flat as the persons grow
//   (linear time); 5,000 persons are 60,000 rows.
//   bench_statistics --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <string>

#include "annual/statistics_register.h"
#include "data/table_defs.h"

namespace {

using namespace kb;

// Appends the rows person by person, January to December, so 1,250 persons give 15,000 rows. The
// definition of zDodGod has to exist, because its field list shapes the cursor straight away.
data::Cursor registerYear(int persons)
{
    const data::TableDef* def = data::findTableDef("zDodGod");
    data::Cursor c("zDodGod", def->recordFields);
    for (int p = 0; p < persons; ++p) {
        // Person 0 becomes 7000000000 and person 1 becomes 7000000001. The LL suffix matters
        // because the base does not fit in 32 bits.
        const std::string egn = std::to_string(7000000000LL + p);
        for (int m = 1; m <= 12; ++m) {
            data::Record& r = c.append();
            r.set("Egn", data::Value(egn));
            r.set("ZaGod", data::Value("2012"));
            // The month takes two characters, padded with a space: 3 is written as " 3" and 12 as
            // "12".
            r.set("ZaMes", data::Value(m < 10 ? " " + std::to_string(m) : std::to_string(m)));
            r.set("VidOsig", data::Value(p % 10 == 0 ? "10" : "01"));
            r.set("Kateg", data::Value(" " + std::to_string(1 + p % 9)));
            r.set("Dlag", data::Value(p % 2 ? "24112001" : "11206001"));
            r.set("RabVrem", data::Value(p % 3 ? 8.0 : 4.0));
            // Varies between 15 and 21 over the year: month 6 gives 21, month 7 drops back to 15.
            r.set("OtDnMs", data::Value(static_cast<double>(15 + m % 7)));
            r.set("Nach", data::Value(2.0));
            r.set("GodPer", data::Value("101020"));
            r.set("GodDatN", data::Value("    1200.00 2     150.00"));
            r.set("KzoOb", data::Value(1350.0));
            r.set("RabDrw", data::Value(12.0));
            r.set("ZzoOb", data::Value(1350.0));
            r.set("RabZsr1", data::Value(4.8));
        }
    }
    return c;
}

// Both accrual codes and both position codes used by registerYear have an entry here, so the
// lookups meet known keys.
annual::StatSources sources()
{
    annual::StatSources s;
    calendar::AccrualKind pay{"101", "001", "", "01", false};
    calendar::AccrualKind leave{"020", "020", "", "01", true};
    s.accruals.add(pay);
    s.accruals.add(leave);
    s.positionHours = {{"24112001", 8}, {"11206001", 8}};
    return s;
}

void BM_Statistics(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    // Rows, sources and calendar are built once, before the loop, so the measured time covers
    // statRowsOf and God_Stat alone.
    const data::Cursor rows = registerYear(persons);
    const annual::StatSources s = sources();
    std::map<int, annual::StatCalendar> calendar;
    for (int m = 1; m <= 12; ++m)
        calendar[m] = {21, 30};
    for (auto _ : state) {
        // The last argument counts months as year times twelve plus month, here December 2012.
        annual::YearStatistics y = annual::God_Stat(2012, annual::statRowsOf(rows, 2012, s), calendar, 2012 * 12 + 12);
        benchmark::DoNotOptimize(y);
    }
    // The complexity fit runs over rows, not persons.
    state.SetComplexityN(static_cast<long>(rows.size()));
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Statistics)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
