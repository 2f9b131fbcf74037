// The payroll sheet's workbook step: N employments with 60 kinds written
// into the month's sheet of the yearly workbook (every cell, the amount
// formats, the SUMIF totals, the headings) and the workbook saved. The run
// over 1,000 to 5,000 employments shows the cost growing linearly.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/xlsx.h"
#include "platform/xlsx_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int Kinds = 60;
// 8 + 60 + 10 makes 78 columns.
constexpr int Columns = 8 + Kinds + 10; // fixed, kinds, incomes and totals

// Writes a workbook of twelve empty sheets named after the months and returns its path.
// BM_PayrollSheet finds its sheet by one of these names, so the spelling must match.
fs::path yearlyWorkbook(const fs::path& dir)
{
    std::vector<kb::xlsx::NewSheet> months(12);
    const char* names[] = {"Януари", "Февруари", "Март", "Април", "Май", "Юни",
                           "Юли", "Август", "Септември", "Октомври", "Ноември", "Декември"};
    for (int m = 0; m < 12; ++m)
        months[static_cast<std::size_t>(m)].name = names[m];
    const fs::path file = dir / "Vedomost.xlsx";
    kb::xlsx::writeWorkbook(file, months);
    return file;
}

void BM_PayrollSheet(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    std::string tmpl = (fs::temp_directory_path() / "kbbench-xlsx-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, which is why tmpl is a writable
    // std::string and serves as the folder's path afterwards.
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = tmpl;
    const fs::path file = yearlyWorkbook(dir);
    const kb::xlsx::Format money{.numFmt = "0.00"};
    for (auto _ : state) {
        // The first iteration opens the empty workbook, the later ones open what the previous
        // iteration saved. Clearing the sheet keeps the amount written the same each time.
        kb::xlsx::Workbook wb = kb::xlsx::Workbook::open(file);
        kb::xlsx::Sheet s = wb.sheet(*wb.findSheet("Май"));
        s.clear();
        for (int c = 1; c <= Columns; ++c) {
            s.setText(4, c, "Вид " + std::to_string(c));
            s.format(4, c, {.rotation = 90, .wrap = true});
            s.setNumber(5, c, c);
        }
        for (int p = 0; p < persons; ++p) {
            const int r = 6 + p;
            s.setNumber(r, 1, p + 1);
            s.setText(r, 2, std::to_string(8001010000LL + p));
            s.setText(r, 3, "Служител Примерен " + std::to_string(p));
            s.setText(r, 4, "Длъжност");
            for (int c = 5; c <= Columns; ++c) {
                // The amounts differ by row and column: p = 100 and c = 5 give 3 * 1.25 + 5 =
                // 8.75.
                s.setNumber(r, c, (p % 97) * 1.25 + c);
                s.format(r, c, money);
            }
        }
        // With 1,000 persons the data fills rows 6 to 1005 and the totals go into row 1006.
        const int total = 6 + persons;
        for (int c = 5; c <= Columns; ++c) {
            const std::string col = kb::xlsx::columnName(c);
            // Column A holds the running number, which starts at 1, so the condition ">0" takes in
            // every person's row.
            s.setFormula(total, c, "SUMIF(A6:A" + std::to_string(total - 1) + ",\">0\"," + col + "6:" + col +
                                       std::to_string(total - 1) + ")");
        }
        s.fitColumns(5, Columns, 6);
        s.freeze(5, 8);
        wb.setActiveSheet(*wb.findSheet("Май"));
        wb.save(file);
    }
    state.SetComplexityN(persons);
    // The error code overload keeps a failed removal from throwing out of the benchmark.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

BENCHMARK(BM_PayrollSheet)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
