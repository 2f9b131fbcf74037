/*
 * Builds the firm folder that the tests work on: creates tables from their definitions, appends
 * and reads rows, and keeps the single zCnfg row. The helpers open a table for one step and let go
 * of it on return, so a later call or the code under test can open it again.
 */
#include "frame/tests/params/firm_fixture.h"

#include <fstream>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "tests/support/table_rows.h"

namespace kb::params::test {

void writeFile(const std::filesystem::path& file, std::string_view bytes)
{
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
    // statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary) << bytes;
}

void createEmpty(const std::filesystem::path& folder, std::string_view table)
{
    std::filesystem::create_directories(folder);
    data::createTable(folder, data::tableDef(table)).close();
}

void appendRow(const std::filesystem::path& folder, std::string_view table, const data::Changes& values)
{
    auto t = data::openTable(folder, table);
    kb::testing::appendNamedRows(t, {values});
}

std::vector<data::Record> rowsOf(const std::filesystem::path& folder, std::string_view table)
{
    auto t = data::openTable(folder, table);
    std::vector<data::Record> out;
    for (auto& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

std::filesystem::path templateFirm()
{
    const std::filesystem::path dir = std::filesystem::path(KB_BINARY_DIR) / "Empty";
    // ZDATA.DBC decides: a folder without it counts as no template firm.
    return std::filesystem::exists(dir / "ZDATA.DBC") ? dir : std::filesystem::path();
}

// folder is derived from root, which works because the header declares root first.
Firm::Firm() : folder(root.path() / "Inst" / "Firma1")
{
    for (const char* t : {"zCnfg", "zTablicy", "zKateg", "zDlagnos", "zRekwN", "zRekwU", "zInCnts", "zFondove"})
        createEmpty(folder, t);
    z.firmFolder = folder;
}

std::filesystem::path Firm::copyTemplate(const std::filesystem::path& firm)
{
    const auto from = templateFirm();
    if (from.empty())
        return {};
    // Takes the files of the top folder only; those already in the firm under the same name are
    // overwritten.
    for (const auto& e : std::filesystem::directory_iterator(from))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), firm / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    return from;
}

void Firm::cnfg(const data::Changes& values)
{
    auto t = data::openTable(folder, "zCnfg");
    const auto rows = data::readRows(t);
    if (rows.empty()) {
        // The first call appends a whole record; later calls change that row in place, so no
        // second row arises.
        data::Record row(data::fieldsOf(t));
        for (const auto& [name, value] : values)
            row.set(name, value);
        data::appendRecord(t, row);
    } else {
        data::replaceFields(t, rows.front().recno, values);
    }
}

} // namespace kb::params::test
