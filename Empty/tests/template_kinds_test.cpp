// The template kinds, field descriptors and code lists as the build made
// them: every standard kind the computation names exists, the code lists name
// existing kinds, the own codes keep the computation's order, and the fields
// that other code reads by column sit in those columns.

#include <map>
#include <set>
#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"

namespace kb::tmpl {
namespace {

using Row = std::map<std::string, std::string>; // field name (upper case) -> text or T/F

// Loads one built NewData table as maps from upper-case field name to text, so the tests can name
// a column without regard to its case in the file. The table is opened read-only, and a missing
// field name later makes at() throw instead of comparing with nothing.
std::vector<Row> rows(const char* file)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = kb::dbf::Table::open(test::builtDir() / "NewData" / file, o);
    std::vector<Row> out;
    for (const auto& r : test::liveRows(t)) {
        Row row;
        for (std::size_t i = 0; i < t.fields().size(); ++i) {
            const auto& v = r.values[i];
            std::string s;
            // Numbers are cut to whole ones, so 9.0 becomes "9" and can go through std::stoi
            // later. A value of some other type, such as a date or a null, leaves an empty text,
            // but the field is still entered.
            if (std::holds_alternative<std::string>(v))
                s = test::text(v);
            else if (std::holds_alternative<bool>(v))
                s = std::get<bool>(v) ? "T" : "F";
            else if (std::holds_alternative<double>(v))
                s = std::to_string(static_cast<long long>(std::get<double>(v)));
            row[kb::text::toUpper(t.fields()[i].name)] = s;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Own codes are C(3) with leading blanks: the reader keeps them, trimming right only.
std::vector<std::string> codes(const std::string& list)
{
    std::vector<std::string> out;
    // An entry takes four characters, three for the code and one for the comma: "100,102," gives
    // "100" and "102". A tail shorter than four is dropped without a word, so "100,102" gives only
    // "100"; callers that care must check the length themselves.
    for (std::size_t at = 0; at + 4 <= list.size(); at += 4)
        out.push_back(list.substr(at, 3));
    return out;
}

// Reads the four tables afresh for each test, so a test may change its maps. Kinds are keyed by
// ZRVID, the standard code, while ZRKOD is the template's own code; the order test relies on
// keeping the two apart. If a key occurs twice, the later row replaces the earlier one.
class TemplateKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& r : rows("IREKWN.DBF"))
            accruals[r.at("ZRVID")] = r;
        for (auto& r : rows("IREKWU.DBF"))
            deductions[r.at("ZRVID")] = r;
        for (auto& r : rows("IINCNTS.DBF"))
            fields[r.at("ZIKOD")] = r;
        for (auto& r : rows("ITABLICY.DBF"))
            lists[r.at("KOD")] = r.at("FORMULA");
    }

    // The descriptors of a kind's stored or computed fields by column.
    std::map<int, Row> fieldsOf(const Row& kind)
    {
        // ZRVHPOL is a run of three-character descriptor codes with no separator, each a key of
        // the fields map; a leading blank in a code counts.
        std::map<int, Row> out;
        const std::string& vh = kind.at("ZRVHPOL");
        for (std::size_t at = 0; at + 3 <= vh.size(); at += 3) {
            const auto f = fields.find(vh.substr(at, 3));
            // Reported without stopping, so one run shows all the missing descriptors of a kind.
            if (f == fields.end()) {
                ADD_FAILURE() << kind.at("ZRKOD") << ": no descriptor " << vh.substr(at, 3);
                continue;
            }
            // A line holds one value per column, so two descriptors of a kind must not share one.
            // On a clash emplace keeps the first and the test fails, but the walk goes on.
            EXPECT_TRUE(out.emplace(std::stoi(f->second.at("ZIAKIT")), f->second).second)
                << kind.at("ZRKOD") << ": two fields in column " << f->second.at("ZIAKIT");
        }
        return out;
    }

    std::map<std::string, Row> accruals, deductions, fields;
    std::map<std::string, std::string> lists;
};

TEST_F(TemplateKinds, EveryStandardKindTheComputationNamesExists)
{
    // The blanks belong to the keys: " 89" is found, "89" would not be.
    for (const char* vid : {"001", "006", "00#", "00*", "00$", "100", "014", "020", "024", "025", "030", "031",
                            "115", "03H", "040", "041", "042", "116", "117", "050", "083", "102", "103", "181",
                            "183", "185", "187", "189", "190", "222", " 89", " 90", " 95"})
        EXPECT_TRUE(accruals.count(vid)) << "accrual '" << vid << "'";
    for (const char* vid : {" 50", " 52", " 53", " 54", " 55", " 56", " 57", " 58", " 60", " 61", " 62", " 95", " 96",
                            " 97", "060", "945", "950", "951", "954", "955", "965", "967", "970", "972", "974", "975",
                            "980", "985", "987"})
        EXPECT_TRUE(deductions.count(vid)) << "deduction '" << vid << "'";
    // The template's own code of each kind is its standard code.
    for (const auto* side : {&accruals, &deductions})
        for (const auto& [vid, row] : *side)
            if (vid != "00$")
                EXPECT_EQ(row.at("ZRKOD"), vid);
}

TEST_F(TemplateKinds, CodeListsNameKindsOfTheirSide)
{
    // The key alone decides which map is searched. Lists whose key fits neither side are passed
    // over, and where the tests below need a particular list they name it.
    for (const auto& [key, formula] : lists) {
        const bool accrualList = key[0] == 'N' || key == "GP" || key == "MG" || key == "BR" || key == "UV" ||
                                 key == "IT";
        const bool deductionList = key[0] == 'P' || key[0] == 'D' || key == "AV";
        if (!accrualList && !deductionList)
            continue;
        SCOPED_TRACE(key);
        // Checked before codes(), which would otherwise hide a cut-off last entry.
        ASSERT_EQ(formula.size() % 4, 0u) << formula;
        for (const auto& c : codes(formula)) {
            EXPECT_EQ(formula[formula.find(c + ",") + 3], ',');
            EXPECT_TRUE((accrualList ? accruals : deductions).count(c)) << "'" << c << "'";
        }
    }
    // Each day group holds a kind at most once over all groups.
    std::set<std::string> grouped;
    // Asking for a group that has no list adds an empty text under that key, which yields no
    // codes, so a gap in N1 to N9 is no failure. The set is shared by all nine groups, which also
    // catches a code repeated inside one group.
    for (int j = 1; j <= 9; ++j)
        for (const auto& c : codes(lists["N" + std::to_string(j)]))
            EXPECT_TRUE(grouped.insert(c).second) << "'" << c << "' in two day groups";
    // The employer-paid sick days count with group 1 in group 7; the
    // institute's benefits are in the benefit groups.
    EXPECT_EQ(lists["N7"], "100,");
    for (const char* c : {"102", "103", "181", "183", "185", "187", "189", "190"})
        EXPECT_TRUE(grouped.count(c)) << c;
}

TEST_F(TemplateKinds, OwnCodesKeepTheComputationsOrder)
{
    // Start values for the minimum and maximum searches: an empty text sorts below any code, and
    // "~~~" sorts above blanks, digits and letters, so the first real code replaces either.
    std::string lastContribution, firstTax = "~~~", lastOther, firstCard = "~~~";
    std::set<std::string> p, d, dk;
    for (const auto& [key, formula] : lists)
        for (const auto& c : codes(formula)) {
            // All lists whose key begins with P count as contributions, while the taxes and card
            // kinds come from one list each.
            if (key[0] == 'P')
                p.insert(c);
            if (key == "D0")
                d.insert(c);
            if (key == "DK")
                dk.insert(c);
        }
    // Membership goes by the standard code, order by the own code. Codes compare as text, where a
    // blank sorts before a digit, so " 95" comes before "945".
    for (const auto& [vid, row] : deductions) {
        const std::string& kod = row.at("ZRKOD");
        if (p.count(vid))
            lastContribution = std::max(lastContribution, kod);
        if (d.count(vid))
            firstTax = std::min(firstTax, kod);
        if (dk.count(vid)) {
            firstCard = std::min(firstCard, kod);
            EXPECT_EQ(row.at("ZRFOND"), "99") << kod;
            EXPECT_EQ(row.at("ZRDO0"), "T") << kod;
            EXPECT_EQ(row.at("ZRVHPOL"), "036") << kod;
        } else {
            // Contributions and taxes land here too, so the last comparison asks that the DK kinds
            // sort after all other deductions.
            lastOther = std::max(lastOther, kod);
        }
    }
    EXPECT_LT(lastContribution, firstTax);
    EXPECT_LT(lastOther, firstCard);
    EXPECT_EQ(dk.size(), 14u);
    // Holds for unchanged codes because '*' sorts before the digits.
    EXPECT_LT(accruals.at("00*").at("ZRKOD"), accruals.at("001").at("ZRKOD"));
}

TEST_F(TemplateKinds, FieldsOtherCodeReadsSitInTheirColumns)
{
    struct Case {
        const char* vid;
        int column;
        const char* target; // the field's target, or empty for any
    };
    const Case accrualCases[] = {
        {"040", 5, "zFormc.oSm.Parva"},  {"041", 5, "zFormc.oSm.Parva"},  {"042", 5, "zFormc.oSm.Parva"},
        {"116", 5, "zFormc.oSm.Parva"},  {"117", 5, "zFormc.oSm.Parva"},  {"00*", 9, "zFormc.oSm.OtDate"},
        {"00*", 5, "zFormc.oSm.NewZap"}, {"00*", 6, "zFormc.oSm.NewRv"},  {" 89", 6, ""},
        {" 89", 7, ""},                  {" 89", 8, ""},                  {" 89", 9, ""},
        {" 89", 10, "zFormc.oSm.NorRzPr"}, {" 90", 10, "zFormc.oSm.NorRzPr"}, {" 95", 10, "zFormc.oSm.NorRzPr"},
        {"020", 12, ""},                 {"025", 12, ""},
    };
    for (const auto& c : accrualCases) {
        const auto f = fieldsOf(accruals.at(c.vid));
        // Must stop the test here, since at(c.column) below would throw for a missing column.
        ASSERT_TRUE(f.count(c.column)) << c.vid << " column " << c.column;
        if (*c.target)
            EXPECT_EQ(f.at(c.column).at("ZIOBJ"), c.target) << c.vid;
    }
    // Absences: days, from and to in 8, 9 and 10.
    for (const auto& [vid, row] : accruals)
        if (row.at("ZROTSAS") == "T") {
            // Goes by the kind's own flag, not by a list of codes, so a new absence kind is
            // covered as soon as its row is in the source.
            const auto f = fieldsOf(row);
            for (int column : {8, 9, 10})
                EXPECT_TRUE(f.count(column)) << vid << " column " << column;
        }
    // Contributions and civil-contract tax: their percent in column 5.
    for (const char* key : {"P0", "P1", "P4", "P5", "D3"})
        for (const auto& c : codes(lists[key]))
            EXPECT_TRUE(fieldsOf(deductions.at(c)).count(5)) << key << " '" << c << "'";
    EXPECT_TRUE(fieldsOf(deductions.at("060")).count(7));
}

} // namespace
} // namespace kb::tmpl
