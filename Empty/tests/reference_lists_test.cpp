// The national reference lists of the built template firm: whole (their
// row counts), codes from both ends of each list found, and every code one
// list points to present in the list it points at, so the person page's
// cascades and the look-ups never meet a dangling code.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Empty/tests/template_fixture.h"

namespace kb::tmpl {
namespace {

namespace fs = std::filesystem;

// The rows of a built table as text columns, by field name.
std::vector<std::map<std::string, std::string>> rowsOf(const fs::path& file,
                                                       std::optional<kb::dbf::Encoding> encoding = {})
{
    // Opened for reading only, because the tests share the built tables. Without a given encoding
    // the choice is left to the table; a caller names one where the text has to be read in a
    // particular code page.
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    o.encoding = encoding;
    auto t = kb::dbf::Table::open(file, o);
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : test::liveRows(t)) {
        std::map<std::string, std::string> row;
        // Values and fields are matched by position. The names are put in upper case so that the
        // tests can ask for "SKOD" however the table spells it, and at() throws on a column that
        // does not exist instead of giving an empty text.
        for (std::size_t f = 0; f < t.fields().size(); ++f)
            row[kb::text::toUpper(t.fields()[f].name)] = test::text(r.values[f]);
        out.push_back(std::move(row));
    }
    return out;
}

std::map<std::string, std::string> byCode(const std::vector<std::map<std::string, std::string>>& rows,
                                          const std::string& code, const std::string& name)
{
    std::map<std::string, std::string> out;
    // Keeps the first row of a repeated code, so the size of the result is the number of different
    // codes. The counts expected below would therefore also miss their figure if one code took the
    // place of another.
    for (const auto& r : rows)
        out.emplace(r.at(code), r.at(name));
    return out;
}

TEST(ReferenceLists, EachListIsWholeAndItsEndsAreFound)
{
    const fs::path d = test::builtDir(), nd = d / "NewData";
    const auto nkp = rowsOf(nd / "NKP.DBF");
    std::map<std::string, std::string> positions, groups;
    // The table holds two kinds of rows. One with an empty SKOD is a group under MKOD alone, such
    // as 7112; the others are positions under both parts joined, such as 71122001 in that group.
    for (const auto& r : nkp)
        (r.at("SKOD").empty() ? groups : positions).emplace(r.at("MKOD") + r.at("SKOD"), r.at("IME"));
    // This table is read as MIK, the code page its text is written in; the Cyrillic names compared
    // below would not match otherwise.
    const auto activities = byCode(rowsOf(nd / "BULNOK.DBF", kb::dbf::Encoding::Mik), "NOK1", "NOK2");
    const auto districts = byCode(rowsOf(d / "OKRAZI.DBF"), "KOD", "RAION");
    const auto areas = byCode(rowsOf(d / "OBLASTI.DBF"), "OB", "OBIME");
    const auto places = byCode(rowsOf(d / "NASMESTA.DBF"), "NM", "NMIME");
    const auto banks = byCode(rowsOf(nd / "BANK_KOD.DBF"), "B_KOD", "B_BIC");

    EXPECT_EQ(positions.size(), 5363u);
    EXPECT_EQ(groups.size(), 436u);
    EXPECT_EQ(activities.size(), 615u);
    EXPECT_EQ(districts.size(), 28u);
    EXPECT_EQ(areas.size(), 265u);
    EXPECT_EQ(places.size(), 5256u);

    struct Case {
        const std::map<std::string, std::string>* list;
        std::string code, name;
    };
    // The codes are compared as text, so leading zeros count: "00014" is found and "14" would not
    // be.
    const Case cases[] = {
        {&positions, "01106001", "Военнослужещ, офицер"},
        {&positions, "71122001", "Зидар"},
        {&positions, "96290012", "Работник по строителна консервация и реставрация на археолог"}, // cut to 60
        {&groups, "7112", "Зидари и сродни на тях"},
        {&activities, "0111", "Отглеждане на зърнени (без ориз) и бобови растения и маслодайни семена"},
        {&activities, "4399", "Други специализирани строителни дейности, некласифицирани другаде"},
        {&activities, "9900", "Дейности на екстериториални организации и служби"},
        {&districts, "01", "Благоевград"},
        {&districts, "05", "Видин"},
        {&districts, "21", "Смолян"},
        {&districts, "28", "Ямбол"},
        {&areas, "0101", "Банско"},
        {&areas, "2131", "Смолян"},
        {&areas, "2246", "Столична"},
        {&places, "00014", "с. Абланица"},
        {&places, "49014", "с. Момчиловци"},
        {&places, "68134", "гр. София"},
        {&banks, "STSA", "STSABGSF"},
        {&banks, "BNPA", "BNPABGSX"},
    };
    for (const Case& c : cases) {
        const auto it = c.list->find(c.code);
        // Fatal, because the next line reads through the iterator.
        ASSERT_NE(it, c.list->end()) << c.code;
        EXPECT_EQ(it->second, c.name) << c.code;
    }
    // The map is sorted, so this is the greatest code in text order; it must have the full five
    // characters.
    EXPECT_EQ(places.rbegin()->first.size(), 5u);
}

TEST(ReferenceLists, EveryCodeAListPointsToIsListed)
{
    const fs::path d = test::builtDir(), nd = d / "NewData";
    std::set<std::string> groups, regions, areas, bics;
    // The groups are gathered in a pass of their own because a position may stand before its group
    // in the table. The second pass then needs no particular order of rows.
    for (const auto& r : rowsOf(nd / "NKP.DBF"))
        if (r.at("SKOD").empty())
            groups.insert(r.at("MKOD"));
    for (const auto& r : rowsOf(nd / "NKP.DBF"))
        EXPECT_TRUE(groups.count(r.at("MKOD"))) << r.at("MKOD") << r.at("SKOD") << " has no unit group";
    for (const auto& r : rowsOf(d / "OKRAZI.DBF"))
        regions.insert(r.at("OB"));
    for (const auto& r : rowsOf(d / "OBLASTI.DBF")) {
        // The first two characters of an area's code name its region: 2131 belongs to region 21.
        // The area itself is gathered in the same loop for the settlements and city districts
        // checked further down.
        EXPECT_TRUE(regions.count(r.at("OB").substr(0, 2))) << r.at("OB");
        areas.insert(r.at("OB"));
    }
    std::map<std::string, int> perArea;
    for (const auto& r : rowsOf(d / "NASMESTA.DBF")) {
        EXPECT_TRUE(areas.count(r.at("OB"))) << r.at("NM");
        ++perArea[r.at("OB")];
    }
    // This is the opposite direction. The keys of perArea are the areas that settlements point to,
    // each checked above to be listed, so equal sizes mean that no area is left without a
    // settlement.
    EXPECT_EQ(perArea.size(), areas.size()) << "an area without settlements";
    std::map<std::string, int> cityDistricts;
    for (const auto& r : rowsOf(d / "RAIONI.DBF")) {
        EXPECT_TRUE(areas.count(r.at("KOBL"))) << r.at("KOBL");
        ++cityDistricts[r.at("KOBL")];
    }
    // Compares the whole map, so a district under a fourth area fails as well as a wrong number
    // under one of these three.
    EXPECT_EQ(cityDistricts, (std::map<std::string, int>{{"0306", 5}, {"1622", 6}, {"2246", 24}}));
    for (const auto& r : rowsOf(nd / "BANK_BIC.DBF"))
        bics.insert(r.at("BIC"));
    for (const auto& r : rowsOf(nd / "BANK_KOD.DBF")) {
        EXPECT_TRUE(bics.count(r.at("B_BIC"))) << r.at("B_KOD");
        // A bank's code is the beginning of its BIC: STSA goes with STSABGSF. This catches a code
        // paired with another bank's BIC, which the look-up above would accept because that BIC is
        // listed.
        EXPECT_EQ(r.at("B_BIC").substr(0, 4), r.at("B_KOD").substr(0, 4));
    }
}

} // namespace
} // namespace kb::tmpl
