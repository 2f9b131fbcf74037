/*
 * Checks the table definitions themselves, without creating a file. General rules run over every
 * fixed definition plus samples of the yearly and monthly ones: legal field names and widths, no
 * duplicates, a record that fits. Other tests pin the container's list, chosen columns and field
 * counts, so a changed structure has to be changed here too. The rest cover lookup in any case,
 * the agreement of AllPerson with the tables it copies, and the names built from a prefix and a
 * date.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/table_defs.h"
#include "platform/text.h"

namespace kb::data {
namespace {

using kb::dbf::FieldDef;
using kb::dbf::FieldType;

// Empty when the field is one the store can create and FoxPro can read.
std::string fieldFault(const FieldDef& f)
{
    if (f.name.empty() || f.name.size() > 10)
        return "name of 1 to 10 characters";
    // The loop variable is unsigned because isalnum is undefined for negative values, which a
    // plain char can give for letters outside ASCII. The test against 127 holds even if a locale
    // counts such letters as alphabetic.
    for (unsigned char c : f.name)
        if (!(std::isalnum(c) || c == '_') || c > 127)
            return "ASCII letters, digits and _ only";
    // Reading the first character relies on the empty name having been turned away above.
    if (!std::isalpha(static_cast<unsigned char>(f.name[0])))
        return "starts with a letter";
    switch (f.type) {
    case FieldType::Character:
        return f.width >= 1 && f.width <= 254 && f.decimals == 0 ? "" : "C(1..254)";
    case FieldType::Numeric:
        if (f.width < 1 || f.width > 20)
            return "N width 1..20";
        // Width includes the point and the decimals, so at least one digit must fit before them.
        // N(5,3) passes, since 3 < 4, and can hold 9.999; N(4,3) fails, since 3 < 3 is false.
        // Negative decimals fail as well.
        return f.decimals == 0 || (f.decimals > 0 && f.decimals < f.width - 1) ? "" : "N decimals < width - 1";
    case FieldType::Date:
        return f.width == 8 ? "" : "D(8)";
    case FieldType::Logical:
        return f.width == 1 ? "" : "L(1)";
    default:
        // A type added to a definition ends here until it gets a case of its own with its width
        // rule.
        return "type the store does not create";
    }
}

// Returns copies, because yearly and monthly definitions are built on request and have no fixed
// list to refer to. One year and one month stand for the others.
std::vector<TableDef> everyDefinition()
{
    std::vector<TableDef> v(allTableDefs().begin(), allTableDefs().end());
    for (auto prefix : yearlyTablePrefixes())
        v.push_back(yearlyTableDef(prefix, 2024));
    v.push_back(monthlyScriptDef(2024, 3));
    return v;
}

TEST(TableDefs, EveryDefinitionIsWellFormed)
{
    std::set<std::string> tableNames;
    for (const TableDef& def : everyDefinition()) {
        SCOPED_TRACE(def.name);
        // Compared in upper case because the file name is: two names differing only by case would
        // claim the same file.
        EXPECT_TRUE(tableNames.insert(kb::text::toUpper(def.name)).second) << "table named twice";
        EXPECT_EQ(def.fileName, kb::text::toUpper(def.name) + ".DBF");
        EXPECT_EQ(def.codePageMark, CodePage1251);
        ASSERT_FALSE(def.fields.empty());
        EXPECT_LE(def.fields.size(), 255u);
        // The next line dereferences the shared list, so a null must end the test here. Rows are
        // built over recordFields and files over fields; if the two differed, values would not fit
        // their columns.
        ASSERT_TRUE(def.recordFields);
        EXPECT_EQ(def.recordFields->defs(), def.fields);

        std::set<std::string> names;
        int recordLength = 1; // the deletion flag
        for (const FieldDef& f : def.fields) {
            EXPECT_EQ(fieldFault(f), "") << f.name;
            EXPECT_TRUE(names.insert(kb::text::toUpper(f.name)).second) << f.name << " twice";
            // Width alone is added, as decimals are part of it: C(10) and N(9,2) give 1 + 10 + 9 =
            // 20.
            recordLength += f.width;
        }
        EXPECT_LE(recordLength, 65500);
    }
}

TEST(TableDefs, ContainerHoldsTheTwentyOneInOrder)
{
    const std::vector<std::string> expected = {
        "zCenz", "zCnfg", "zDlagnos", "zDodGod", "zDoo", "zFondove", "zInCnts", "zKadri", "zKalen", "zKateg",
        "zMesIzm", "zNkp", "zNomKal", "zOkrazi", "zPerson", "zRekwN", "zRekwU", "zSpd", "zTablicy", "zTree",
        "zVidOsig"};
    std::vector<std::string> names;
    for (const TableDef& d : containerTableDefs()) {
        names.push_back(d.name);
        EXPECT_TRUE(d.inContainer()) << d.name;
    }
    // Compares order as well as content; a table added to the container needs its place in this
    // list.
    EXPECT_EQ(names, expected);
    // Counts by the home mark over all definitions, which catches a table marked FirmDatabase but
    // left out of the container's span.
    std::size_t inContainer = 0;
    for (const TableDef& d : allTableDefs())
        inContainer += d.inContainer();
    EXPECT_EQ(inContainer, 21u);
    EXPECT_FALSE(tableDef("NachOtp").inContainer());
}

TEST(TableDefs, LookupIgnoresCase)
{
    // Compares addresses: both spellings must reach the same entry. Two nulls would pass too, so
    // the next line rules that out.
    EXPECT_EQ(findTableDef("zmesizm"), findTableDef("ZMESIZM"));
    ASSERT_NE(findTableDef("zMesIzm"), nullptr);
    // The name keeps the definition's spelling, not the caller's.
    EXPECT_EQ(findTableDef("zmesizm")->name, "zMesIzm");
    EXPECT_EQ(tableDef("nachotp").fileName, "NACHOTP.DBF");
    EXPECT_EQ(tableDef("fconfig").home, TableHome::ProgramFolder);
    // A known name with a letter added must not match by its beginning.
    EXPECT_EQ(findTableDef("zMesIzmX"), nullptr);
    EXPECT_EQ(findTableDef("NP2024"), nullptr); // yearly tables have their own lookup
    EXPECT_THROW(tableDef("zMesIzmX"), std::out_of_range);
}

// One column and the layout expected for it. For a numeric column the width includes the point and
// decimals, so width 4 with 1 decimal holds up to 99.9.
struct Spot {
    const char* table;
    const char* field;
    FieldType type;
    int width;
    int decimals;
};

TEST(TableDefs, FieldsAsTheSystemStatesThem)
{
    const Spot spots[] = {
        {"zMesIzm", "zmBanka", FieldType::Character, 22, 0},
        {"zMesIzm", "PeraDtN1", FieldType::Character, 254, 0},
        {"zMesIzm", "VhodPera", FieldType::Character, 90, 0},
        {"zMesIzm", "ProcGvrs", FieldType::Numeric, 4, 1},
        {"zMesIzm", "Kom_Den", FieldType::Numeric, 7, 2},
        {"zCnfg", "C_DanSka", FieldType::Character, 22, 0},
        {"zCnfg", "c_DodM", FieldType::Numeric, 5, 3},
        {"zCnfg", "c_N_Otp", FieldType::Character, 6, 0},
        {"zCnfg", "c_Prik", FieldType::Logical, 1, 0},
        {"zDlagnos", "zdKod", FieldType::Character, 8, 0},
        {"zDlagnos", "zdIme", FieldType::Character, 60, 0},
        {"zDlagnos", "zdChas", FieldType::Numeric, 5, 2},
        {"zPerson", "zpDlag", FieldType::Character, 8, 0},
        {"zPerson", "zpParent", FieldType::Character, 6, 0},
        {"zPerson", "zpOsnZap", FieldType::Numeric, 9, 2},
        {"zKadri", "zkLTel", FieldType::Character, 27, 0},
        {"zKalen", "Mes", FieldType::Character, 2, 0},
        {"zKalen", "KMaxOsg", FieldType::Numeric, 11, 2},
        {"zDodGod", "Dlag", FieldType::Character, 8, 0},
        {"zDodGod", "IzvTrud", FieldType::Numeric, 5, 1},
        {"zRekwN", "zrKod", FieldType::Character, 3, 0},
        {"zTablicy", "Formula", FieldType::Character, 254, 0},
        {"Honorar", "dod", FieldType::Numeric, 9, 2},
        {"NachOtp", "zParent", FieldType::Character, 6, 0},
        {"DOC_P15", "Sr_BTV", FieldType::Numeric, 6, 2},
        {"Zap_Dek6", "DatPlGr", FieldType::Date, 8, 0},
        {"UVED62", "NewDlg", FieldType::Character, 8, 0},
        {"TrnGrvF", "fMak", FieldType::Character, 254, 0},
        {"Bank_Kod", "B_Kod", FieldType::Character, 8, 0},
        {"iRekwN", "zrVid", FieldType::Character, 3, 0},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.table) + "." + s.field);
        // An unknown table throws from tableDef, while an unknown field gives null. The check for
        // null ends the whole test, so spots after the first missing field are not reported.
        const FieldDef* f = tableDef(s.table).field(s.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, s.type);
        EXPECT_EQ(f->width, s.width);
        EXPECT_EQ(f->decimals, s.decimals);
    }
}

TEST(TableDefs, FreeTablesCreatedWithTheirFullStructure)
{
    // Field counts of the tables the start-up creates when missing, with the
    // columns the upgrade adds right after (Zap_Dek6 + Egn, DOC_NOI + 4).
    const std::pair<const char*, std::size_t> counts[] = {
        {"Zap_Dek6", 23}, {"Zap_Dek627", 14}, {"Zap_Dek6D", 9}, {"UVED62", 12}, {"DOC_NOI", 19},
        {"DOC_P15", 16},  {"DOC_P15D", 10},   {"Deca_18", 14},  {"DRoditel", 5}, {"Dekl_22", 14},
        {"Honorar", 20},  {"NachOtp", 21},    {"AllPerson", 82},
    };
    // Does not stop at the first difference, so one run lists all the tables whose count is off.
    for (auto [table, n] : counts)
        EXPECT_EQ(tableDef(table).fields.size(), n) << table;
    // Columns added later must stay at the end, or an upgraded table and a new one would differ in
    // layout.
    EXPECT_EQ(tableDef("Zap_Dek6").fields.back().name, "Egn");
    // DOC_NOI has 15 original columns at positions 0 to 14, so position 15 is the first of the
    // four added: 15 + 4 = 19.
    EXPECT_EQ(tableDef("DOC_NOI").fields[15].name, "Dat_Izd");
}

TEST(TableDefs, SnapshotColumnsMatchTheTablesTheyCopy)
{
    // Every column of AllPerson but the closed month holds the same-named
    // column of the person cursor: it must have that column's type and width.
    const char* sources[] = {"zPerson", "zKadri", "zDlagnos", "zMesIzm"};
    for (const FieldDef& col : tableDef("AllPerson").fields) {
        // These two have no counterpart in the source tables and would fail the search below.
        if (kb::text::equalsNoCase(col.name, "God") || kb::text::equalsNoCase(col.name, "Mes"))
            continue;
        SCOPED_TRACE(col.name);
        // The sources are tried in order and the first with the column wins; once src is set, the
        // remaining passes do nothing.
        const FieldDef* src = nullptr;
        for (const char* t : sources)
            if (!src)
                src = tableDef(t).field(col.name);
        // Null means that no source has the column, and the comparisons below would dereference
        // it.
        ASSERT_NE(src, nullptr);
        EXPECT_EQ(col.type, src->type);
        EXPECT_EQ(col.width, src->width);
        EXPECT_EQ(col.decimals, src->decimals);
    }
}

TEST(TableDefs, YearlyTables)
{
    struct Case {
        const char* prefix;
        int year;
        const char* name;
        const char* field;
    };
    // Covers each known prefix. "np" shows that the result takes the system's spelling, NP2011,
    // and NKP that a name can have a part after the year: NKP2011UK.
    const Case cases[] = {
        {"NP", 2024, "NP2024", "Vid"},     {"np", 2011, "NP2011", "Den"},
        {"DOO", 2016, "DOO2016", "KodU60"}, {"Prag", 2024, "Prag2024", "Prag9"},
        {"UPD", 2014, "UPD2014", "add_zap"}, {"NKP", 2011, "NKP2011UK", "old_s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by value: the definition is built for this call, and the pointer from field() is
        // good only while d lives.
        TableDef d = yearlyTableDef(c.prefix, c.year);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.fileName, kb::text::toUpper(c.name) + ".DBF");
        EXPECT_NE(d.field(c.field), nullptr);
        EXPECT_FALSE(d.inContainer());
    }
    // The month is padded to two digits: 7 gives 07, hence UPD201507.
    EXPECT_EQ(monthlyScriptDef(2015, 7).name, "UPD201507");
    // The temporary definition lives to the end of the statement, long enough to read the type
    // through the pointer.
    EXPECT_EQ(yearlyTableDef("NP", 2024).field("Vid")->type, FieldType::Logical);
    EXPECT_THROW(yearlyTableDef("XX", 2024), std::invalid_argument);
    // A two-digit year is refused, not widened to 2024.
    EXPECT_THROW(yearlyTableDef("NP", 24), std::invalid_argument);
    EXPECT_THROW(monthlyScriptDef(2015, 13), std::invalid_argument);
}

} // namespace
} // namespace kb::data
