/*
 * Keeps the table definitions in one registry, built on first use and looked up by name without
 * regard to case. Container tables come first in its vector, which lets containerTableDefs()
 * return a plain prefix of it, and the name map stores positions in the same vector. Yearly and
 * monthly tables are not registered: their definitions are composed on each call from a prefix and
 * a checked date, and returned by value.
 */
#include "data/table_defs.h"

#include <stdexcept>
#include <unordered_map>

#include "data/defs_internal.h"
#include "platform/text.h"

namespace kb::data {

namespace Internal {

TableDef makeDef(std::string name, TableHome home, std::vector<FieldDef> fields, std::uint8_t codePageMark)
{
    TableDef def;
    // Taken from `name` before the next line moves it away.
    def.fileName = kb::text::toUpper(name) + ".DBF";
    def.name = std::move(name);
    // Copies the list before it is moved into def.fields. Both keep the same order, which
    // TableDef::field() relies on when it uses an index from one in the other.
    def.recordFields = makeFields(fields);
    def.fields = std::move(fields);
    def.codePageMark = codePageMark;
    def.home = home;
    return def;
}

// The reference points into `defs` and lasts only while that vector is neither changed nor
// destroyed.
const std::vector<FieldDef>& fieldsNamed(const std::vector<TableDef>& defs, std::string_view name)
{
    for (const auto& d : defs)
        if (kb::text::equalsNoCase(d.name, name))
            return d.fields;
    throw std::logic_error("no definition of " + std::string(name));
}

} // namespace Internal

namespace {

constexpr std::size_t ContainerCount = 21;

struct Registry {
    std::vector<TableDef> defs; // the container's 21 first
    std::unordered_map<std::string, std::size_t, Internal::NoCaseHash, Internal::NoCaseEqual> byName;

    Registry()
    {
        defs = Internal::firmDatabaseDefs();
        // Both calls receive the container's tables alone, so they run before anything is appended
        // to defs.
        auto freeDefs = Internal::freeTableDefs(defs);
        auto templates = Internal::templateDefs(defs);
        for (auto* part : {&freeDefs, &templates})
            for (auto& d : *part)
                defs.push_back(std::move(d));
        // Indexed after the last append. Names differing only in case count as the same table and
        // stop the construction.
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (!byName.emplace(defs[i].name, i).second)
                throw std::logic_error("table defined twice: " + defs[i].name);
        // Guarantees that first(ContainerCount) stays within the vector.
        if (defs.size() < ContainerCount)
            throw std::logic_error("the container's tables are missing");
    }
};

const Registry& registry()
{
    // Constructed once, even with several threads calling; if the constructor throws, the next
    // call tries again. Pointers and spans into it stay good until the program's static objects
    // are destroyed.
    static const Registry r;
    return r;
}

constexpr std::string_view YearlyPrefixes[] = {"DOO", "NP", "Prag", "UPD", "NKP"};

std::string_view canonicalPrefix(std::string_view prefix)
{
    // Returns the listed spelling, not the caller's, so "nkp" becomes "NKP" and still meets the
    // exact comparison in yearlyTableDef().
    for (auto p : YearlyPrefixes)
        if (kb::text::equalsNoCase(p, prefix))
            return p;
    throw std::invalid_argument("Няма годишна таблица " + std::string(prefix));
}

void checkYear(int year)
{
    // These bounds also keep the year at four digits in table names.
    if (year < 1900 || year > 2999)
        throw std::invalid_argument("Невалидна година " + std::to_string(year));
}

} // namespace

const kb::dbf::FieldDef* TableDef::field(std::string_view name) const
{
    auto i = recordFields ? recordFields->find(name) : std::nullopt;
    // The index comes from recordFields, which may be unset in a TableDef not built by makeDef();
    // the result is then null.
    return i ? &fields[*i] : nullptr;
}

const TableDef* findTableDef(std::string_view name)
{
    const auto& r = registry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : &r.defs[it->second];
}

const TableDef& tableDef(std::string_view name)
{
    if (const TableDef* d = findTableDef(name))
        return *d;
    throw std::out_of_range("Няма описание на таблица " + std::string(name));
}

std::span<const TableDef> allTableDefs()
{
    return registry().defs;
}

std::span<const TableDef> containerTableDefs()
{
    return std::span<const TableDef>(registry().defs).first(ContainerCount);
}

std::span<const std::string_view> yearlyTablePrefixes()
{
    return YearlyPrefixes;
}

TableDef yearlyTableDef(std::string_view prefix, int year)
{
    const std::string_view p = canonicalPrefix(prefix);
    checkYear(year);
    std::string name = std::string(p) + std::to_string(year);
    // NKP with 2024 gives "NKP2024UK", while NP gives "NP2024".
    if (p == "NKP")
        name += "UK";
    const TableHome home = TableHome::TemplateFolder;
    return Internal::makeDef(std::move(name), home, Internal::yearlyFields(p));
}

TableDef monthlyScriptDef(int year, int month)
{
    checkYear(year);
    if (month < 1 || month > 12)
        throw std::invalid_argument("Невалиден месец " + std::to_string(month));
    // Pads the month to two digits: 2024 and 3 give "UPD202403".
    std::string name = "UPD" + std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
    return Internal::makeDef(std::move(name), TableHome::TemplateFolder, Internal::yearlyFields("UPD"));
}

} // namespace kb::data
