/*
 * Fills the tables of a temporary firm folder for the calendar tests and reads them back; the
 * single-row helpers go through add, which creates a missing table before it appends.
 */
#include "calendar/tests/fixture.h"

#include "calendar/calendar_store.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "tests/support/table_rows.h"

namespace kb::calendar::test {

void FirmFolder::add(std::string_view table, const std::vector<Fields>& rows)
{
    add(data::tableDef(table), rows);
}

void FirmFolder::add(const data::TableDef& def, const std::vector<Fields>& rows)
{
    if (!data::tableExists(path(), def.name))
        data::createTable(path(), def).close();
    // A new table is closed right after creation and opened again here, so new and existing tables
    // are filled the same way.
    auto t = data::openTable(path(), def.name);
    kb::testing::appendNamedRows(t, rows);
}

void FirmFolder::calendar(int year, int month, std::string_view kind, std::string_view vidDen)
{
    int working = 0;
    // The count is derived from the day map, so the two fields of a row agree: "1100111" gives 5.
    for (char c : vidDen)
        working += c == '1';
    add("zKalen", {{{"God", data::Value(std::to_string(year))},
                    {"Mes", data::Value(monthText(month))},
                    {"Kod", data::Value(std::string(kind))},
                    {"Vid_Den", data::Value(std::string(vidDen))},
                    {"RabDni", data::Value(working)}}});
}

void FirmFolder::holiday(int year, int month, int day, bool rest)
{
    // The year only picks the table; the row itself holds just the month and the day.
    add(data::yearlyTableDef("NP", year), {{{"Mes", data::Value(monthText(month))},
                                            {"Den", data::Value(monthText(day))},
                                            {"Vid", data::Value(rest)}}});
}

std::vector<data::Record> FirmFolder::rows(std::string_view table) const
{
    std::vector<data::Record> out;
    auto t = data::openTable(path(), table, {.readOnly = true});
    for (auto& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

} // namespace kb::calendar::test
