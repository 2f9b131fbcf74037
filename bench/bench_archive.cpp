// The ZIP step of the firm's archive against the `zip` command on the same
// files, and the restore's extraction, in the same run.
//   bench_archive --benchmark_counters_tabular=true
// The firm: 10,000 employments (persons, employments, month records) and
// twelve months of the annual register. Counters of BM_ZipStep: ours_s and
// zip_s per run, x_zip = ours / zip (the target is at most 1.5).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "monthcycle/archive.h"
#include "platform/process.h"
#include "platform/zip.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int Employments = 10'000;

// Rows of a table with every field given a value that varies by row, so the
// files compress as real tables do rather than as blanks.
void fill(const fs::path& firm, std::string_view table, int rows)
{
    const kb::data::TableDef& def = kb::data::tableDef(table);
    kb::dbf::Table t = kb::data::createTable(firm, def);
    std::vector<std::vector<kb::Scalar>> all;
    all.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        std::vector<kb::Scalar> r = t.blankRecord();
        for (std::size_t f = 0; f < def.fields.size(); ++f) {
            const kb::dbf::FieldDef& fd = def.fields[f];
            switch (fd.type) {
            case kb::dbf::FieldType::Character: {
                // The number has ten digits and is cut to the field's width: row 1, field 0 gives
                // 7000007919, of which a field 3 wide keeps 700.
                std::string s = std::to_string(7000000000LL + (static_cast<long long>(i) * 7919 + f * 31) % 2999999999LL);
                r[f] = s.substr(0, std::min<std::size_t>(fd.width, s.size()));
                break;
            }
            case kb::dbf::FieldType::Numeric: {
                // Digits before the decimal point: width 11 with 2 decimals leaves 8, so values
                // stay within 99999; width 5 with 2 decimals leaves 2, so they stay within 9. A
                // single digit gives limit 0, and modulo 1 the value is 0.
                const int digits = fd.width - (fd.decimals ? fd.decimals + 1 : 0);
                const double limit = digits >= 6 ? 99999 : (digits >= 2 ? 9 : 0);
                r[f] = static_cast<double>((i * 37 + static_cast<int>(f)) % static_cast<int>(limit + 1));
                break;
            }
            case kb::dbf::FieldType::Logical: r[f] = (i + static_cast<int>(f)) % 3 == 0; break;
            default: break;
            }
        }
        all.push_back(std::move(r));
    }
    t.appendMany(all);
}

// Owns a temporary folder with the filled tables. The process id in its name keeps simultaneous
// runs apart, and the destructor also removes the archives and extracted files that the benchmarks
// put inside.
struct Firm {
    Firm()
    {
        folder = fs::temp_directory_path() / ("kb-bench-archive-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fill(folder, "zKadri", Employments);
        fill(folder, "zPerson", Employments);
        fill(folder, "zMesIzm", Employments);
        fill(folder, "zDodGod", Employments * 12);
        // Listed before the benchmarks write their archives here, so those cannot get into the
        // input.
        for (const auto& f : kb::monthcycle::listFiles(folder, kb::monthcycle::TableMasks))
            files.push_back(f.path);
    }
    ~Firm() { fs::remove_all(folder); }
    fs::path folder;
    std::vector<fs::path> files;
};

Firm& firm()
{
    // Built at the first call and shared by both benchmarks, which call it before their loops, so
    // filling the tables is not timed.
    static Firm f;
    return f;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ZipStep(benchmark::State& state)
{
    Firm& f = firm();
    const fs::path ours = f.folder / "ours.zip";
    const fs::path theirs = f.folder / "theirs.zip";
    // The same level 6 as ours; -j drops the folders from the entry names, as p.filename() does
    // for our archive.
    std::vector<std::string> args = {"-6", "-q", "-j", theirs.string()};
    for (const fs::path& p : f.files)
        args.push_back(p.string());
    double oursTotal = 0, zipTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The scope ends the writer before t1 is taken, so finishing the archive counts as our
            // time.
            kb::zip::ZipWriter w(ours, 6);
            for (const fs::path& p : f.files)
                w.add(p, p.filename().string());
            w.close();
        }
        auto t1 = Clock::now();
        // The zip command updates an archive that already exists, so the old one is removed to
        // make every run start from nothing. The removal falls within zip's time.
        fs::remove(theirs);
        const auto r = kb::process::run("zip", args);
        auto t2 = Clock::now();
        if (!r.succeeded())
            state.SkipWithError("zip failed");
        oursTotal += seconds(t1 - t0);
        zipTotal += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = oursTotal / n;
    state.counters["zip_s"] = zipTotal / n;
    // A ratio of totals: 6 s against 4 s gives 1.5, and below 1 ours is the faster.
    state.counters["x_zip"] = oursTotal / zipTotal;
    state.counters["MB"] = static_cast<double>(fs::file_size(ours)) / 1e6;
    double input = 0;
    for (const fs::path& p : f.files)
        input += static_cast<double>(fs::file_size(p));
    state.counters["input_MB"] = input / 1e6;
}
// With manual time the reported figure is what SetIterationTime received, our part alone; the zip
// command's run shows only in the counters.
BENCHMARK(BM_ZipStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestoreExtraction(benchmark::State& state)
{
    Firm& f = firm();
    const fs::path archive = f.folder / "restore.zip";
    {
        // Written once before the loop, so packing is not part of the measured time.
        kb::zip::ZipWriter w(archive, 6);
        for (const fs::path& p : f.files)
            w.add(p, p.filename().string());
        w.close();
    }
    const fs::path out = f.folder / "out";
    fs::create_directories(out);
    for (auto _ : state) {
        // Opened anew in each iteration, so opening the archive is timed along with extraction.
        // The entries carry bare file names, so out needs no subfolders.
        kb::zip::ZipReader r(archive);
        for (std::size_t i = 0; i < r.count(); ++i)
            r.extract(i, out / r.entry(i).name);
    }
}
BENCHMARK(BM_RestoreExtraction)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
