// The template firm the build made: every table opens with the store, has the
// structure of its definition and holds exactly the rows of its source.

#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"
#include "Empty/tool/template_build.h"
#include "platform/dbf/database.h"

namespace kb::tmpl {
namespace {

namespace fs = std::filesystem;

// One unit of work for the tests below. The definition is a copy, so it stays valid after the
// lookup that gave it.
struct Built {
    fs::path source;     // the CSV
    fs::path table;      // the DBF made from it
    kb::data::TableDef def;
};

// Every source with the table the build made from it, and the firm's tables
// that are made from a template.
std::vector<Built> builtTables()
{
    // Filled in two passes: first each CSV with the table of its own definition, then the
    // container tables that have no CSV and take their rows from a template's.
    std::vector<Built> out;
    for (const char* sub : {"", "NewData"}) {
        for (const auto& e : fs::directory_iterator(test::sourceDir() / sub)) {
            if (e.path().extension() != ".csv")
                continue;
            auto def = definitionFor(e.path().stem().string());
            if (!def) {
                // A CSV without a definition fails the calling test but does not end the walk, so
                // the others are still checked.
                ADD_FAILURE() << "no table for " << e.path();
                continue;
            }
            out.push_back({e.path(), test::builtDir() / sub / def->fileName, *def});
        }
    }
    for (const auto& def : kb::data::containerTableDefs()) {
        // Already added by the first pass, with its own CSV as the source.
        if (fs::exists(test::sourceDir() / (def.name + ".csv")))
            continue;
        // The template's name is the firm table's with its first letter changed, so zKalen takes
        // its rows from iKalen.csv; zNkp is the exception, its template has no prefix.
        const std::string tpl = def.name == "zNkp" ? "NKP" : "i" + def.name.substr(1);
        out.push_back({test::sourceDir() / "NewData" / (tpl + ".csv"), test::builtDir() / def.fileName, def});
    }
    return out;
}

TEST(TemplateTables, EveryTableOpensWithTheStructureOfItsDefinition)
{
    const auto tables = builtTables();
    // Guards against passing on nothing: with an empty source folder the loop below would have
    // little to check.
    EXPECT_GT(tables.size(), 90u);
    for (const auto& b : tables) {
        SCOPED_TRACE(b.table.string());
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        auto t = kb::dbf::Table::open(b.table, o);
        // Has to stop the test on a difference, because the loop indexes both lists by the same
        // number.
        ASSERT_EQ(t.fields().size(), b.def.fields.size());
        for (std::size_t i = 0; i < b.def.fields.size(); ++i) {
            const auto& got = t.fields()[i];
            const auto& want = b.def.fields[i];
            EXPECT_TRUE(kb::text::equalsNoCase(got.name, want.name)) << got.name << " / " << want.name;
            EXPECT_EQ(got.type, want.type) << want.name;
            EXPECT_EQ(got.width, want.width) << want.name;
            EXPECT_EQ(got.decimals, want.decimals) << want.name;
        }
        // Tables in the Mik encoding must carry no code page mark, whatever their definition says;
        // the others carry the definition's.
        const bool mik = encodingFor(b.def) == kb::dbf::Encoding::Mik;
        EXPECT_EQ(t.codePageMark(), mik ? kb::dbf::CodePageMark::None : b.def.codePageMark);
        // The link to the database must be there exactly when the definition places the table in
        // the container.
        EXPECT_EQ(t.databaseLink().empty(), !b.def.inContainer());
    }
}

TEST(TemplateTables, EveryTableHoldsExactlyTheRowsOfItsSource)
{
    for (const auto& b : builtTables()) {
        SCOPED_TRACE(b.source.string());
        const auto enc = encodingFor(b.def);
        // The same encoding goes into preparing the expected rows and into opening the table,
        // otherwise equal texts could differ.
        const auto want = rowsFor(readCsv(b.source, b.source.filename().string()), b.def, enc);
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        o.encoding = enc;
        auto t = kb::dbf::Table::open(b.table, o);
        const auto got = test::liveRows(t);
        ASSERT_EQ(got.size(), want.size());
        // A cell the source leaves blank arrives as monostate, while the table holds a blank of
        // the field's type. The blank record supplies that value, so both sides can be compared.
        const auto blank = t.blankRecord();
        for (std::size_t r = 0; r < got.size(); ++r) {
            for (std::size_t f = 0; f < want[r].size(); ++f) {
                const kb::Scalar& w = std::holds_alternative<std::monostate>(want[r][f]) ? blank[f] : want[r][f];
                const kb::Scalar& g = got[r].values[f];
                // Text is compared without trailing blanks, since a character field is padded to
                // its width; other types must match exactly.
                if (std::holds_alternative<std::string>(w))
                    EXPECT_EQ(test::text(g), std::string(kb::text::trimRight(std::get<std::string>(w))))
                        << "row " << r + 1 << " " << b.def.fields[f].name;
                else
                    EXPECT_EQ(g, w) << "row " << r + 1 << " " << b.def.fields[f].name;
            }
        }
    }
}

TEST(TemplateTables, TheContainerListsTheFirmsTablesInOrder)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto db = kb::dbf::Database::open(test::builtDir() / "ZDATA.DBC", o);
    const auto listed = db.tables();
    const auto defs = kb::data::containerTableDefs();
    ASSERT_EQ(listed.size(), 21u);
    // Compared position by position, so a table in the wrong place fails just as a missing one
    // does.
    for (std::size_t i = 0; i < defs.size(); ++i)
        EXPECT_TRUE(kb::text::equalsNoCase(listed[i], defs[i].name)) << listed[i];
}

TEST(TemplateTables, TheFirmsCopiesOfTemplatesEqualTheTemplates)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"ZKALEN.DBF", "IKALEN.DBF"}, {"ZREKWN.DBF", "IREKWN.DBF"}, {"ZREKWU.DBF", "IREKWU.DBF"},
        {"ZINCNTS.DBF", "IINCNTS.DBF"}, {"ZTABLICY.DBF", "ITABLICY.DBF"}, {"ZDOO.DBF", "IDOO.DBF"},
        {"ZFONDOVE.DBF", "IFONDOVE.DBF"}, {"ZNKP.DBF", "NKP.DBF"}};
    // Both files are read back from the build, not from the CSV, so this finds a copy that drifted
    // from its template. Row order counts, and so does each field's value as read, with no
    // trimming here.
    for (const auto& [firmFile, templateFile] : pairs) {
        const auto firm = test::readBuilt(test::builtDir() / firmFile);
        const auto tmpl = test::readBuilt(test::builtDir() / "NewData" / templateFile);
        ASSERT_EQ(firm.size(), tmpl.size()) << firmFile;
        for (std::size_t i = 0; i < firm.size(); ++i)
            EXPECT_EQ(firm[i].values, tmpl[i].values) << firmFile << " row " << i + 1;
    }
}

} // namespace
} // namespace kb::tmpl
