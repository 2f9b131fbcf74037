/*
 * Loads the parameter object under a fixed clock, and writes and reads small tables for the tests.
 */
#include "frame/tests/firmdata/fixture.h"

#include "platform/dbf/table.h"

namespace kb::firmdata::test {

frame::ZPbl& load(Firm& f)
{
    // Made once and then reused, so references from an earlier load stay valid.
    if (!f.z.oOb)
        f.z.oOb = std::make_shared<frame::ZPbl>(f.z);
    // Set before Init, so loading does not depend on today's date.
    f.z.oOb->setClock([] { return frame::LocalMoment{*Date::fromYmd(2025, 6, 1), 10, 0, 0}; });
    f.z.oOb->Init();
    return *f.z.oOb;
}

void makeTable(const std::filesystem::path& folder, std::string_view name, const std::vector<dbf::FieldDef>& fields,
               const std::vector<std::vector<Scalar>>& rows)
{
    std::filesystem::create_directories(folder);
    auto table = dbf::Table::create(folder / (std::string(name) + ".DBF"), fields);
    for (const auto& r : rows)
        table.append(r);
}

data::Value firstValue(const std::filesystem::path& folder, std::string_view table, std::string_view field)
{
    const auto rows = params::test::rowsOf(folder, table);
    // An empty table gives a default value instead of failing.
    return rows.empty() ? data::Value() : rows.front().get(field);
}

} // namespace kb::firmdata::test
