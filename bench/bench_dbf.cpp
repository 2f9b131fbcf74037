// The table store's bulk paths against the raw bytes of the same file and
// against Debian's python3-dbfread reading it, all in the same run.
//   bench_dbf --benchmark_counters_tabular=true
// Counters: rows_per_s; x_dbfread = how many times faster than dbfread's
// loop over the records; x_raw = how many times the time of reading the
// file's bytes. BM_Dbfread shows dbfread's loop time (and wall_s, its whole
// process timed from here).
// Reading into fresh records: BM_ReadLiveRows (every live row kept in cells
// and text blocks of the read). Streams: BM_ForEachLive (values) and
// BM_ForEachLiveRow (views); both decode every field. The data layer's
// reads: BM_ReadCursor (a named cursor of Records, each value made when it
// is first read) and BM_ReadRows; BM_ReadCursorEveryValue reads every value
// of every row as well.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "data/table_access.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"

extern char** environ;

namespace {

using namespace kb::dbf;
using Clock = std::chrono::steady_clock;

constexpr const char* DebianPython = "/usr/bin/python3";

const std::vector<FieldDef>& benchFields()
{
    static const std::vector<FieldDef> f = {
        FieldDef::C("NAME", 30),      FieldDef::C("FAMILY", 20),  FieldDef::C("EGN", 10),
        FieldDef::C("UNIT", 6),       FieldDef::C("POSITION", 40), FieldDef::C("CODE", 3),
        FieldDef::N("SALARY", 11, 2), FieldDef::N("HOURS", 5, 2), FieldDef::N("DAYS", 2),
        FieldDef::N("PERCENT", 5, 2), FieldDef::N("TAX", 11, 2),  FieldDef::N("NET", 11, 2),
        FieldDef::N("BONUS", 11, 2),  FieldDef::N("CNT", 3),      FieldDef::D("BORN"),
        FieldDef::D("HIRED"),         FieldDef::D("FROMD"),       FieldDef::D("TOD"),
        FieldDef::L("ACTIVE"),        FieldDef::L("INSURED"),
    };
    return f;
}

std::vector<std::vector<kb::Scalar>> makeRows(int n)
{
    static const char* names[] = {"Иван", "Мария", "Георги", "Елена", "Петър", "Йорданка", "Стоян", "Цветелина"};
    static const char* families[] = {"Петров", "Иванова", "Димитров", "Стоянова", "Георгиев", "Николова"};
    static const char* positions[] = {"Счетоводител", "Главен специалист „Личен състав“", "Шофьор", "Чистач",
                                      "Програмист", "Управител"};
    std::vector<std::vector<kb::Scalar>> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double salary = 780.0 + (i * 37) % 5000 + (i % 100) / 100.0;
        rows.push_back({
            std::string(names[i % 8]) + " " + names[(i / 8) % 8],
            std::string(families[i % 6]),
            std::to_string(7000000000LL + i * 7919LL % 2999999999LL).substr(0, 10),
            std::string("_") + std::to_string(i % 100),
            std::string(positions[i % 6]),
            std::to_string(100 + i % 900),
            salary,
            8.0,
            static_cast<double>(i % 23),
            12.5 + (i % 10) / 4.0,
            salary * 0.1,
            salary * 0.78,
            (i % 7) * 10.5,
            static_cast<double>(i % 1000),
            kb::Date(std::chrono::sys_days(std::chrono::days(-3000 + i % 15000))),
            kb::Date(std::chrono::sys_days(std::chrono::days(10000 + i % 8000))),
            kb::Date(),
            kb::Date(std::chrono::sys_days(std::chrono::days(19000 + i % 365))),
            i % 3 != 0,
            i % 2 == 0,
        });
    }
    return rows;
}

class Workspace {
public:
    Workspace() : m_dir(std::filesystem::temp_directory_path() / ("kbbench-dbf-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_dir);
    }
    ~Workspace()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& dir() const { return m_dir; }

    const std::vector<std::vector<kb::Scalar>>& rows(int n)
    {
        auto& r = m_rows[n];
        if (r.empty())
            r = makeRows(n);
        return r;
    }

    // The table of `n` rows, written once per run.
    std::filesystem::path table(int n)
    {
        const auto path = m_dir / ("READ" + std::to_string(n) + ".DBF");
        if (!std::filesystem::exists(path))
            Table::create(path, benchFields()).appendMany(rows(n));
        return path;
    }

private:
    std::filesystem::path m_dir;
    std::map<int, std::vector<std::vector<kb::Scalar>>> m_rows;
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::size_t readRawBytes(const std::filesystem::path& path, std::vector<char>& buf)
{
    auto f = posixIo()->open(path, OpenFor::Read);
    const auto size = f->size();
    buf.resize(size);
    return f->read(0, buf.data(), buf.size());
}

// The best of a few reads of the file's bytes, in seconds.
double rawSeconds(int n)
{
    static std::map<int, double> cache;
    if (auto it = cache.find(n); it != cache.end())
        return it->second;
    const auto path = workspace().table(n);
    std::vector<char> buf;
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readRawBytes(path, buf));
        best = std::min(best, secondsSince(t0));
    }
    return cache[n] = best;
}

struct DbfreadRun {
    double loopSeconds = -1; // its own timing of the loop over every record
    double wallSeconds = -1; // the whole process as timed from here
};

// dbfread reading every record of the table of `n` rows, once per run; the
// ratios use the loop alone (interpreter start and import left out), the
// harder comparison. Negative times when it cannot run.
const DbfreadRun& dbfread(int n)
{
    static std::map<int, DbfreadRun> cache;
    if (auto it = cache.find(n); it != cache.end())
        return it->second;
    DbfreadRun& run = cache[n];
    const std::string script = "import sys, time, dbfread\n"
                               "t0 = time.perf_counter(); n = 0\n"
                               "for r in dbfread.DBF(sys.argv[1]): n += 1\n"
                               "print(time.perf_counter() - t0, n)\n";
    const std::string path = workspace().table(n).string();
    int out[2];
    if (::pipe(out) != 0)
        return run;
    const auto t0 = Clock::now();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {DebianPython, "-c", script, path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, DebianPython, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t got;
    while ((got = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    if (rc == 0)
        ::waitpid(pid, &status, 0);
    const double wall = secondsSince(t0);
    double seconds = -1;
    long rows = 0;
    if (rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(text.c_str(), "%lf %ld", &seconds, &rows) == 2 && rows == n) {
        run.loopSeconds = seconds;
        run.wallSeconds = wall;
    }
    return run;
}

double dbfreadSeconds(int n)
{
    return dbfread(n).loopSeconds;
}

void setRatios(benchmark::State& state, int n, double oursPerIteration)
{
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(n) / oursPerIteration);
    const double py = dbfreadSeconds(n);
    if (py > 0)
        state.counters["x_dbfread"] = py / oursPerIteration;
    state.counters["x_raw"] = oursPerIteration / rawSeconds(n);
}

// Times `read(table)` on the table of range(0) rows and sets the ratios.
// `read` returns what it read (freed outside the time the ratios use) or,
// for a stream, how many rows it saw; all of them must be there.
template <typename Read>
void timeReads(benchmark::State& state, Read&& read)
{
    const int n = static_cast<int>(state.range(0));
    Table t = Table::open(workspace().table(n));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto got = read(t);
        total += secondsSince(t0);
        std::size_t rows = 0;
        if constexpr (std::is_integral_v<std::decay_t<decltype(got)>>)
            rows = got;
        else
            rows = got.size();
        if (rows != static_cast<std::size_t>(n))
            state.SkipWithError("wrong row count");
    }
    setRatios(state, n, total / static_cast<double>(state.iterations()));
}

void BM_ForEachLive(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        std::size_t rows = 0;
        t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>& v) {
            benchmark::DoNotOptimize(v.data());
            ++rows;
        });
        return rows;
    });
}

// Every live row kept together: one read into cells and text blocks.
void BM_ReadLiveRows(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        Rows rows = t.readLiveRows();
        benchmark::DoNotOptimize(rows.size());
        return rows;
    });
}

// Streaming every field of every row as views.
void BM_ForEachLiveRow(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        std::size_t rows = 0;
        t.forEachLiveRow([&](const RowView& r) {
            benchmark::DoNotOptimize(r.size());
            ++rows;
        });
        return rows;
    });
}

// The data layer's cursor of Records over the same table.
void BM_ReadCursor(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        kb::data::Cursor c = kb::data::readCursor(t, "wBench");
        benchmark::DoNotOptimize(c.size());
        return c;
    });
}

void BM_ReadCursorEveryValue(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        kb::data::Cursor c = kb::data::readCursor(t, "wBench");
        for (const kb::data::Record& r : c)
            for (std::size_t i = 0; i < r.size(); ++i)
                benchmark::DoNotOptimize(&r.at(i));
        return c;
    });
}

void BM_ReadRows(benchmark::State& state)
{
    timeReads(state, [](Table& t) {
        auto rows = kb::data::readRows(t);
        benchmark::DoNotOptimize(rows.data());
        return rows;
    });
}

void BM_ReadRawBytes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto path = workspace().table(n);
    std::vector<char> buf;
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = readRawBytes(path, buf);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AppendMany(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto& rows = workspace().rows(n);
    const auto path = workspace().dir() / "APPEND.DBF";
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        Table t = Table::create(path, benchFields());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        t.appendMany(rows);
        total += secondsSince(t0);
    }
    setRatios(state, n, total / static_cast<double>(state.iterations()));
}

void BM_AppendOneByOne(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto& rows = workspace().rows(n);
    const auto path = workspace().dir() / "APPEND1.DBF";
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        Table t = Table::create(path, benchFields());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        for (const auto& r : rows)
            t.append(r);
        total += secondsSince(t0);
    }
    setRatios(state, n, total / static_cast<double>(state.iterations()));
}

void BM_Dbfread(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double s = dbfreadSeconds(n);
        if (s < 0) {
            state.SkipWithError("/usr/bin/python3 with dbfread is not available");
            break;
        }
        state.SetIterationTime(s);
    }
    if (dbfreadSeconds(n) > 0) {
        state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(n) / dbfreadSeconds(n));
        state.counters["wall_s"] = dbfread(n).wallSeconds;
    }
}

BENCHMARK(BM_Dbfread)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRawBytes)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForEachLive)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLiveRows)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForEachLiveRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCursor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCursorEveryValue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendMany)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOneByOne)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
