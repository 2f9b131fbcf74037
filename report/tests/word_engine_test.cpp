// The word engine without a display: templates of the firm and of the
// template folder, dated, overwritten and unique names, documents open
// elsewhere, the code table's sections and placeholders, variant lists.

#include <gtest/gtest.h>

#include <fstream>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "frame/zformc.h"
#include "platform/docx.h"
#include "platform/paths.h"
#include "platform/zip.h"
#include "report/word_engine.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::report {
namespace {

namespace fs = std::filesystem;
using frame::Answer;

// Declared on the root of both the main text and the header: w for the elements, r for the r:id by
// which the header is referenced.
constexpr const char* Ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A small package: the main text `body` and the header `header`.
void makeDocx(const fs::path& file, const std::string& body, const std::string& header = "<w:p/>")
{
    // The parts are written under plain names first and get their real package paths only when
    // they are added to the archive, so "rels" becomes _rels/.rels.
    testing::TempDir parts;
    parts.write("[Content_Types].xml",
                "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>");
    parts.write("rels", "<?xml version=\"1.0\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                        "Target=\"word/document.xml\"/></Relationships>");
    // The id rId2 must equal the one in the headerReference of the main text; otherwise the header
    // is not connected to the document.
    parts.write("docrels", "<?xml version=\"1.0\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                           "Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                           "header\" Target=\"header1.xml\"/></Relationships>");
    // The body is inserted as raw XML and not escaped, so callers have to pass well-formed
    // elements.
    parts.write("document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + Ns + "><w:body>" + body +
                                    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>"
                                    "</w:body></w:document>");
    parts.write("header1.xml", std::string("<?xml version=\"1.0\"?><w:hdr ") + Ns + ">" + header + "</w:hdr>");
    fs::create_directories(file.parent_path());
    zip::ZipWriter w(file);
    w.add(parts.path() / "[Content_Types].xml", "[Content_Types].xml");
    w.add(parts.path() / "rels", "_rels/.rels");
    w.add(parts.path() / "docrels", "word/_rels/document.xml.rels");
    w.add(parts.path() / "document.xml", "word/document.xml");
    w.add(parts.path() / "header1.xml", "word/header1.xml");
    // Closing writes the directory of the archive at its end; the package cannot be opened before
    // that.
    w.close();
}

// Does not escape its text, so a template line must not contain < or &. The space attribute keeps
// blanks at the ends of the run.
std::string para(const std::string& text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Builds a firm folder and, beside it, the folder Empty/NewData with the code table and the shared
// templates. Tests put templates into either place, call the engine, and look for the result under
// the firm's ZapWord folder.
class WordEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        firm = root.path() / "Firma1";
        words = root.path() / "Empty" / "NewData" / "WordDoc";
        fs::create_directories(firm);
        fs::create_directories(words);
        // Only the firm folder is handed over. The shared templates and the code table are found
        // from it as its neighbour Empty/NewData, so these folder names are part of what is
        // tested.
        z.firmFolder = firm;
        // A fixed clock makes the unique file name predictable: 3600 + 120 + 3 = 3723.
        engine.setClock([] { return 3723; }); // 01:02:03
        auto t = data::createTable(root.path() / "Empty" / "NewData", *data::findTableDef("OpisWd"));
        // Each row joins a section (sprkod) and a placeholder name (wdkod), written between tildes
        // in a template, with the expression (zpobj) that gives its value. BAD is there to fail,
        // and SLBELDODI is the beginning of the longer code SLBELDODII.
        testing::appendNamedRows(t, {
                                        {{"sprkod", data::Value("TRDOGOV")}, {"wdkod", data::Value("NAME")},
                                         {"zpobj", data::Value("ovid.Text2")}},
                                        {{"sprkod", data::Value("TRDOGOV")}, {"wdkod", data::Value("LONG")},
                                         {"zpobj", data::Value("REPLICATE('д', 300)")}},
                                        {{"sprkod", data::Value("TRDOGOV")}, {"wdkod", data::Value("LINES")},
                                         {"zpobj", data::Value("cRn")}},
                                        {{"sprkod", data::Value("TRDOGOV")}, {"wdkod", data::Value("DATE")},
                                         {"zpobj", data::Value("dDataDec")}},
                                        {{"sprkod", data::Value("TRDOGOV")}, {"wdkod", data::Value("BAD")},
                                         {"zpobj", data::Value("NoSuchName + 1")}},
                                        {{"sprkod", data::Value("SPRAVKI")}, {"wdkod", data::Value("SHARED")},
                                         {"zpobj", data::Value("'общ'")}},
                                        {{"sprkod", data::Value("GLOBAL")}, {"wdkod", data::Value("FIRM")},
                                         {"zpobj", data::Value("'Фирма <&> ООД'")}},
                                        {{"sprkod", data::Value("SLBELDODII")}, {"wdkod", data::Value("FINAL")},
                                         {"zpobj", data::Value("'окончателно'")}},
                                        {{"sprkod", data::Value("SLBELDODI")}, {"wdkod", data::Value("PLAIN")},
                                         {"zpobj", data::Value("'обикновено'")}},
                                    });
        vars.set("cRn", std::string("ред 1\r\nред 2"));
        vars.set("dDataDec", Date::fromYmd(2016, 3, 7).value());
        inputs.set("Text2", data::Value("София"));
        // The context holds addresses, so later changes to vars and inputs are seen by the engine,
        // and both must outlive its use.
        ctx.vars = &vars;
        ctx.ovid = &inputs;
    }

    testing::TempDir root;
    fs::path firm, words;
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    // The order of the members matters: ZFormc is built from the two recorders, and the engine
    // below from ZFormc.
    frame::ZFormc z{prompter, shell};
    WordEngine engine{z};
    expr::Computation vars;
    DocInputs inputs;
    WordContext ctx;
    const Date day = Date::fromYmd(2016, 3, 7).value();
};

TEST_F(WordEngineTest, PlaceholdersBySectionSplitRunsHeadersAndValuesWhole)
{
    makeDocx(words / "TRUDOV_DOGOVOR_.docx",
             // ~NAME~ split over three runs, as a word processor leaves it
             "<w:p><w:r><w:t>Град: ~NA</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>M</w:t></w:r><w:r><w:t>E~.</w:t>"
             "</w:r></w:p>" +
                 para("~LONG~") + para("~LINES~") + para("~DATE~") + para("~BAD~ ~MISSING~") + para("~SHARED~") +
                 para("~FINAL~ ~PLAIN~"),
             para("~FIRM~ ~NAME~"));
    // TRDOGOV is the section asked for, and the last argument lists sections to leave out. The
    // GLOBAL rows are used without being named, which is how ~FIRM~ in the header gets its value.
    const std::string message = engine.Exec_Doc("TRUDOV_DOGOVOR_", "8001010000", day, "TRDOGOV", ctx,
                                                "трудовия дотовор", "SPRAVKI,");
    // The template name already ends in an underscore and the date is added with another, hence
    // the two in the file name.
    EXPECT_EQ(message, "Файла с трудовия дотовор бе създаден в папка с име - "
                       "ZapWord\\8001010000\\TRUDOV_DOGOVOR__20160307.docx. Потвърдете за преглед и корекции.");
    const fs::path made = firm / "ZapWord" / "8001010000" / "TRUDOV_DOGOVOR__20160307.docx";
    ASSERT_TRUE(fs::exists(made));
    const docx::Document d = docx::Document::open(made);
    const std::string text = d.text();
    // The placeholder is put together across its three runs, and the full stop that shared the
    // last run with it survives.
    EXPECT_NE(text.find("Град: София."), std::string::npos);
    std::string longValue;
    // Built letter by letter to match REPLICATE, which counts characters; each of these letters
    // takes two bytes.
    for (int i = 0; i < 300; ++i)
        longValue += "д";
    EXPECT_NE(text.find(longValue + "\n"), std::string::npos) << "a value is written whole";
    EXPECT_NE(text.find("ред 1ред 2"), std::string::npos);
    // The plain text shows nothing between the two lines, so the raw XML is needed to see that CR
    // LF became a single line break element.
    EXPECT_NE(d.partXml("word/document.xml").find("ред 1</w:t><w:br/><w:t xml:space=\"preserve\">ред 2"),
              std::string::npos);
    EXPECT_NE(text.find("07.03.2016"), std::string::npos);
    EXPECT_NE(text.find("~BAD~ ~MISSING~"), std::string::npos) << "failing and unknown placeholders stay";
    EXPECT_NE(text.find("~SHARED~"), std::string::npos) << "SPRAVKI skipped";
    EXPECT_EQ(d.headerTexts().at(0), "Фирма <&> ООД София\n");
    // The reader gives the characters back as they were, so only the raw part shows that < & >
    // were escaped. Unescaped they would make the header invalid XML.
    EXPECT_NE(d.partXml("word/header1.xml").find("Фирма &lt;&amp;&gt; ООД"), std::string::npos);
    // Both codes belong to sections that neither equal nor begin with TRDOGOV.
    EXPECT_NE(text.find("~FINAL~ ~PLAIN~"), std::string::npos);
}

TEST_F(WordEngineTest, ASectionTakesTheRowsOfLongerCodesThatBeginWithIt)
{
    makeDocx(words / "B_.docx", para("~FINAL~ ~PLAIN~"));
    // Rows are taken when their code begins with the section asked for. SLBELDODI therefore fills
    // both placeholders, while SLBELDODII does not reach the shorter code and leaves ~PLAIN~
    // standing.
    for (const auto& [section, expected] : std::vector<std::pair<std::string, std::string>>{
             {"SLBELDODI", "окончателно обикновено"}, {"SLBELDODII", "окончателно ~PLAIN~"}}) {
        // Removed before each round: the second would otherwise meet the dated file of the first
        // and ask whether to overwrite it.
        fs::remove_all(firm / "ZapWord");
        ASSERT_FALSE(engine.Exec_Doc("B_", "1", day, section, ctx, "бележка").empty());
        EXPECT_EQ(docx::Document::open(engine.documentPath()).text(), expected + "\n") << section;
    }
}

TEST_F(WordEngineTest, OverwriteUniqueNameAndRefusals)
{
    makeDocx(words / "T_.docx", para("шаблон"));
    makeDocx(firm / "T_.docx", para("на фирмата"));
    const fs::path folder = firm / "ZapWord" / "1";
    ASSERT_FALSE(engine.Exec_Doc("T_", "1", day, "X", ctx, "д").empty());
    EXPECT_EQ(docx::Document::open(folder / "T__20160307.docx").text(), "на фирмата\n") << "the firm's own first";

    // The first answer refuses to overwrite, the second accepts a unique name.
    prompter.script({Answer::No, Answer::Yes});
    ASSERT_FALSE(engine.Exec_Doc("T_", "1", day, "X", ctx, "д").empty());
    EXPECT_TRUE(fs::exists(folder / "T__20160307_372300.docx")) << "seconds since midnight x 100";
    // The two questions are all that was shown, so the first document was made without asking.
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].text,
              "Документът ZapWord\\1\\T__20160307.docx вече е създаден. Желаете ли да го припокриете?");
    EXPECT_EQ(prompter.shown()[0].defaultAnswer, Answer::No);
    EXPECT_EQ(prompter.shown()[1].text, MsgAskUniqueName);

    // With both offers refused nothing is made, and the empty message tells the caller so.
    prompter.script({Answer::No, Answer::No});
    EXPECT_TRUE(engine.Exec_Doc("T_", "1", day, "X", ctx, "д").empty());

    // Word processors leave an owner file beside an open document. One form puts ~$ in place of
    // the first two characters of the name, the other wraps the whole name in .~lock. and #.
    for (const char* owner : {"~$_20160307.docx", ".~lock.T__20160307.docx#"}) {
        const fs::path o = folder / owner;
        std::ofstream(o) << "x";
        const std::size_t before = prompter.shown().size();
        EXPECT_TRUE(engine.Exec_Doc("T_", "1", day, "X", ctx, "д").empty()) << owner;
        // Exactly one message is added, so a document in use is refused before the question about
        // overwriting.
        ASSERT_EQ(prompter.shown().size(), before + 1);
        EXPECT_EQ(prompter.shown().back().text, MsgDocumentInUse);
        // Taken away again so that the next round is refused on account of its own owner file
        // alone.
        fs::remove(o);
    }

    EXPECT_TRUE(engine.Exec_Doc("NONE_", "1", day, "X", ctx, "д").empty());
    EXPECT_EQ(prompter.shown().back().text,
              "Липсва макетен файл NONE_.docx в папка " + (root.path() / "Empty" / "NewData" / "WordDoc").string());
}

TEST_F(WordEngineTest, APersonFolderFromDataStaysInside)
{
    makeDocx(words / "T_.docx", para("x"));
    ASSERT_FALSE(engine.Exec_Doc("T_", "../../evil", day, "X", ctx, "д").empty());
    // The steps upwards in the person's folder are dropped and only its last part is used, below
    // ZapWord.
    EXPECT_TRUE(fs::exists(firm / "ZapWord" / "evil" / "T__20160307.docx"));
}

TEST_F(WordEngineTest, ACallersFolderBesideZapWordStaysInTheFirm)
{
    makeDocx(words / "T_.docx", para("x"));
    // One step up from ZapWord is still inside the firm and is accepted; two steps would leave it
    // and throw. The final check shows that the refused call did not create the folder either.
    ASSERT_FALSE(engine.Exec_Doc("T_", "..\\NOI", day, "X", ctx, "д").empty());
    EXPECT_TRUE(fs::exists(firm / "NOI" / "T__20160307.docx"));
    EXPECT_THROW(engine.Exec_Doc("T_", "..\\..\\Other", day, "X", ctx, "д"), paths::PathError);
    EXPECT_FALSE(fs::exists(root.path() / "Other"));
}

TEST_F(WordEngineTest, VariantListsAndNames)
{
    makeDocx(words / "Z_.docx", para("x"));
    makeDocx(words / "Z_УТВЪРДЕН.docx", para("x"));
    makeDocx(words / "ONE_.docx", para("x"));
    // Whatever follows the given beginning in a file name is an entry, and an empty remainder is
    // shown as Стандартен. The list is visible only when there is more than one entry to choose
    // from.
    VariantList v = WAddCombo(firm, "Z_", 1);
    EXPECT_EQ(v.entries, (std::vector<std::string>{"Стандартен", "УТВЪРДЕН"}));
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(WAddCombo(firm, "Z_", 5).selected, 1) << "beyond the last: entry 1";
    EXPECT_EQ(WAddCombo(firm, "Z_", 0).selected, 0);
    v = WAddCombo(firm, "ONE_", 1);
    EXPECT_EQ(v.count(), 1);
    EXPECT_FALSE(v.visible);
    EXPECT_EQ(v.entries, std::vector<std::string>{"Стандартен"});
    makeDocx(firm / "Z_.docx", para("x")); // the firm's own standard: only its own variants
    EXPECT_EQ(WAddCombo(firm, "Z_", 1).entries, std::vector<std::string>{"Стандартен"});

    // The way back from an entry to a template name: an empty entry and Стандартен both give the
    // bare name, anything else is appended to it.
    EXPECT_EQ(WFileName("", "ZAPOVED_OTPUSK_"), "ZAPOVED_OTPUSK_");
    EXPECT_EQ(WFileName("Стандартен", "ZAPOVED_OTPUSK_"), "ZAPOVED_OTPUSK_");
    EXPECT_EQ(WFileName("УТВЪРДЕН", "ZAPOVED_OTPUSK_"), "ZAPOVED_OTPUSK_УТВЪРДЕН");
    // Zero prints as blanks, never as 0.00. The last argument cuts the padding, so zero becomes an
    // empty text; without it the full width remains, 4 blanks here and 5 + 7 = 12 characters for
    // 1234.50.
    EXPECT_EQ(NumToStr(0, 12, 2, true), "");
    EXPECT_EQ(NumToStr(0, 4, 2, false), "    ");
    EXPECT_EQ(NumToStr(1234.5, 12, 2, true), "1234.50");
    EXPECT_EQ(NumToStr(1234.5, 12, 2, false), "     1234.50");
}

TEST(DocxTest, TablesRowsCheckBoxesAndMacros)
{
    testing::TempDir dir;
    // Two rows of two cells; only the first cell has text and a bold run.
    const std::string tbl = "<w:tbl><w:tr><w:tc><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r></w:p></w:tc>"
                            "<w:tc><w:p/></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>";
    const std::string box = "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Check2\"/>"
                            "<w:checkBox><w:sizeAuto/><w:default w:val=\"0\"/></w:checkBox></w:ffData></w:fldChar>"
                            "</w:r></w:p>";
    // The empty paragraph keeps the two tables apart.
    makeDocx(dir.path() / "t.docx", tbl + "<w:p/>" + tbl + box);
    docx::Document d = docx::Document::open(dir.path() / "t.docx");
    ASSERT_EQ(d.tableCount(), 2);
    // Two rows are added at row 2 of the first table, 2 + 2 = 4, which is what makes row 4 below a
    // valid target.
    d.insertRows(1, 2, 2);
    EXPECT_EQ(d.rowCount(1), 4);
    d.setCell(1, 1, 2, "x\r\ny");
    d.setCell(1, 4, 1, "последен");
    // Tables, rows and cells are counted from 1. The line break written between x and y carries no
    // text, so the cell reads back as xy.
    EXPECT_EQ(d.cell(1, 1, 2), "xy");
    EXPECT_EQ(d.cell(1, 4, 1), "последен");
    EXPECT_THROW(d.setCell(1, 9, 1, "x"), docx::DocxError);
    EXPECT_TRUE(d.deleteTable(2));
    EXPECT_EQ(d.tableCount(), 1);
    // An unknown check box is reported by the return value, while a row out of range throws.
    EXPECT_FALSE(d.tickCheckBox("Check9"));
    EXPECT_FALSE(d.checkBoxTicked("Check2"));
    EXPECT_TRUE(d.tickCheckBox("Check2"));
    d.save(dir.path() / "out.docx");
    // Reading the saved file again shows that the tick and the new rows reached the package and
    // not just the object in memory.
    const docx::Document back = docx::Document::open(dir.path() / "out.docx");
    EXPECT_TRUE(back.checkBoxTicked("Check2"));
    EXPECT_EQ(back.rowCount(1), 4);

    // A package with macros is never used.
    zip::ZipWriter w(dir.path() / "m.docx");
    w.add(dir.path() / "out.docx", "word/vbaProject.bin");
    w.close();
    EXPECT_THROW(docx::Document::open(dir.path() / "m.docx"), docx::DocxError);
}

} // namespace
} // namespace kb::report
