// The word-processor output's document table and what it adds to the
// certificates: check boxes, the income table, the pension headers and the
// civil-contract certificate's sums, on the shipped templates.

#include <gtest/gtest.h>

#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "platform/docx.h"
#include "report/word_engine.h"
#include "reports/dispatcher.h"
#include "tests/support/recording_shell.h"
#include "reports/civil_income.h"
#include "reports/word_certificates.h"
#include "reports/word_output.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

#include <tuple>

namespace kb::reports {
namespace {

using report::WordEngine;

namespace fs = std::filesystem;
using dbf::FieldDef;

// Template files sit in the build tree under the same name as a document's prefix, so the trailing
// underscore belongs to the name and just the extension is added here. The path is built without
// looking at the disk, which lets a caller ask for a made-up name to get at the folder.
fs::path shipped(const std::string& name)
{
    return fs::path(KB_BINARY_DIR) / "Empty" / "NewData" / "WordDoc" / (name + ".docx");
}

// Walks a table of layouts through wordDocumentFor and checks prefix and section together. The
// layouts cover both outcomes, a document and no document, and several of them differ in nothing
// but the year digits of the name.
TEST(WordDocuments, TemplateAndSectionByLayout)
{
    struct Case {
        const char* layout;
        WordFacts facts;
        const char* prefix; // empty: no document
        const char* section;
    };
    // Rows with empty braces rely on the default facts. The certificates of the SLBEL family pass
    // a year as well, because the year of issue decides the template: SLBEL12_I with 2015 gives
    // the ZDDFL15 prefix, while SLBEL08_I with 2010 gives the older ZDDFL one.
    const Case cases[] = {
        {"report\\TrDogov", {}, "TRUDOV_DOGOVOR_", "TRDOGOV"},
        {"report\\PrdRabR", {}, "PREDIZVESTIE_RABOTODATEL_", "PRDRAB"},
        {"report\\PrdRabL", {}, "PREDIZVESTIE_RABOTNIK_", "PRDRAB"},
        {"report\\ZapMol", {}, "ZAPOVED_OTPUSK_", "ZAPOTPUSK"},
        {"report\\DeklBezr07", {}, "SPRAVKA_DEKLARACIA_", "SPRDEK"},
        // a 2013 certificate issued in 2015
        {"report\\SLBEL12_I", {2015, false, false}, "SLUJEBNA_BELEJKA_ZDDFL15_1_", "SLBELDODI"},
        {"report\\SLBEL12_II", {2015, true, false}, "SLUJEBNA_BELEJKA_ZDDFL15_2_", "SLBELDODII"},
        {"report\\SLBEL08_I", {2010, false, false}, "SLUJEBNA_BELEJKA_ZDDFL_1_", "SLBELDODI"},
        {"report\\SLBEL06", {2006, false, false}, "", ""},
        {"report\\GrDogS09", {}, "SMETKA_IZPLATENI_SUMI_", "GRSKA"},
        {"report\\GrDogS15", {}, "SMETKA_IZPLATENI_SUM_2015_", "GRSKA"},
        {"report\\GrDogBlg15", {}, "SLUJEBNA_BELEJKA_GRAJDANSKI2015_", "GRDOGBLG"},
        {"report\\GrDogBlg13", {}, "SLUJEBNA_BELEJKA_GRAJDANSKI_", "GRDOGBLG"},
        {"report\\SlBelPd", {}, "UDOSTOVERENIE_DETSKI_", "UDOSTDECA"},
        {"report\\UP2", {}, "UDOSTOVERENIE_PENSIONIRANE_", "UDOSPENS"},
    };
    for (const Case& c : cases) {
        const auto d = wordDocumentFor(c.layout, c.facts);
        // An empty prefix in the table means that the result must be empty too. The loop then goes
        // on to the next row, since there is nothing to dereference.
        if (!*c.prefix) {
            EXPECT_FALSE(d) << c.layout;
            continue;
        }
        // This has to be an ASSERT: the lines below dereference the optional, which must not
        // happen when it is empty.
        ASSERT_TRUE(d) << c.layout;
        EXPECT_EQ(d->prefix, c.prefix) << c.layout;
        EXPECT_EQ(d->section, c.section) << c.layout;
        // Ties the code to the shipped folder. The prefix doubles as the template's file name, so
        // renaming either one alone breaks this check.
        EXPECT_TRUE(fs::exists(shipped(d->prefix))) << d->prefix << " is shipped";
    }
    EXPECT_EQ(wordDocumentFor("report\\UP2")->skip, "SPRAVKI,");
    EXPECT_TRUE(wordDocumentFor("report\\GrDogov")->variantRequired);
}

TEST(WordDocuments, CheckBoxesOfTheCertificatesAndAccounts)
{
    docx::Document account = docx::Document::open(shipped("SMETKA_IZPLATENI_SUM_2015_"));
    // 20 May lies in the second quarter, so Check2 is expected to be ticked and Check1, the first
    // quarter's box, to stay clear.
    EXPECT_TRUE(tickAccountQuarter(account, Date::fromYmd(2015, 5, 20).value()));
    EXPECT_TRUE(account.checkBoxTicked("Check2"));
    EXPECT_FALSE(account.checkBoxTicked("Check1"));

    docx::Document tax = docx::Document::open(shipped("SLUJEBNA_BELEJKA_ZDDFL15_1_"));
    // The two refusals run first on the same open document, so the box found ticked at the end can
    // come only from the third call. Both the year and the variant must qualify: 2014 with variant
    // 3 fails on the year, 2015 with variant 1 on the variant.
    EXPECT_FALSE(tickCertificateVariant(tax, 2014, 3)) << "before 2015 nothing is ticked";
    EXPECT_FALSE(tickCertificateVariant(tax, 2015, 1)) << "the plain certificate ticks nothing";
    EXPECT_TRUE(tickCertificateVariant(tax, 2015, 3));
    EXPECT_TRUE(tax.checkBoxTicked("Check2"));
}

TEST(WordDocuments, PensionCertificateWithoutUp3Periods)
{
    docx::Document d = docx::Document::open(shipped("UDOSTOVERENIE_PENSIONIRANE_"));
    // The five tables are a precondition taken from the shipped template. Without it the count of
    // four after the call would not prove that one table was removed.
    ASSERT_EQ(d.tableCount(), 5);
    pensionHeaders(d, false, "8001010000 Иван Петров Иванов");
    EXPECT_EQ(d.tableCount(), 4);
    // The header is compared as a whole, so the 30 spaces between the person's line and the form's
    // name, and the closing line break, are part of what is expected.
    EXPECT_EQ(d.headerTexts().at(0), "8001010000 Иван Петров Иванов" + std::string(30, ' ') + "Обр. УП-2\n");
}

// Register rows with one accrual of own code 101 (gross) and one deduction
// of own code 501 (standard kind D01, in the net lists).
data::Cursor registerRows(int months)
{
    // The field widths matter to the values below. GodPer holds own codes of three characters one
    // after another, and the two GodDat fields hold amounts as right-aligned text of 11
    // characters.
    data::Cursor c("wzFish", data::makeFields({FieldDef::N("Nach", 2), FieldDef::N("Udrag", 2),
                                               FieldDef::C("GodPer", 90), FieldDef::C("GodDatN", 254),
                                               FieldDef::C("GodDatU", 254), FieldDef::N("obldoh", 11, 2),
                                               FieldDef::C("zaGod", 4), FieldDef::C("zaMes", 2), FieldDef::C("Mes", 2),
                                               FieldDef::N("LOV", 9, 2), FieldDef::N("ZZB", 9, 2),
                                               FieldDef::N("DOV", 9, 2)}));
    for (int m = 1; m <= months; ++m) {
        data::Record& r = c.append();
        r.set("Nach", data::Value(1.0));
        r.set("Udrag", data::Value(1.0));
        // The accrual's code comes first and the deduction's second: "101501" is 101 followed by
        // 501. Nach and Udrag, both 1, match that one accrual and one deduction.
        r.set("GodPer", data::Value("101501"));
        r.set("GodDatN", data::Value("    1000.00"));
        r.set("GodDatU", data::Value("     150.00"));
        // Kept below the gross of 1000.00 on purpose, so that a test can tell a taxable figure
        // from a gross one.
        r.set("obldoh", data::Value(800.0));
        r.set("zaGod", data::Value("2016"));
        // Months are text of two characters padded with a space on the left: 3 becomes " 3" and 12
        // stays "12".
        r.set("zaMes", data::Value(m < 10 ? " " + std::to_string(m) : std::to_string(m)));
        r.set("Mes", data::Value(m < 10 ? " " + std::to_string(m) : std::to_string(m)));
        // The three amounts add up to 15 a month, which gives 180 over twelve months in the civil
        // certificate's test.
        r.set("LOV", data::Value(10.0));
        r.set("ZZB", data::Value(2.0));
        r.set("DOV", data::Value(3.0));
    }
    return c;
}

// Builds the kinds that match the codes in registerRows. The caller picks the accrual's kind, and
// the deduction's kind follows from it.
RegisterKinds kinds(const char* accrualVid)
{
    RegisterKinds k;
    calendar::AccrualKind a;
    a.Kod = "101";
    a.Vid = accrualVid;
    k.accruals.add(a);
    calendar::AccrualKind u;
    u.Kod = "501";
    // Wrapping the literal in a std::string makes this a comparison of text; two plain character
    // pointers would be compared by address. With " 90" the deduction gets the same kind as the
    // accrual, otherwise it is D01, the kind named in netLists.
    u.Vid = accrualVid == std::string(" 90") ? " 90" : "D01";
    k.deductions.add(u);
    k.netLists = "D01,";
    const char* names[] = {"Януари", "Февруари", "Март",      "Април",    "Май",      "Юни",
                           "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
    for (std::size_t i = 0; i < 12; ++i)
        k.months[i] = names[i];
    return k;
}

TEST(WordDocuments, ChildBenefitIncomeTableOverTwelveMonths)
{
    docx::Document d = docx::Document::open(shipped("UDOSTOVERENIE_DETSKI_"));
    Fill_Detski(d, registerRows(12), 26, kinds("101"));
    // The heading takes row 1, so month m stands in row m + 1: January in row 2, December in row
    // 13, and the totals in row 14. The cell checks below count on this shift.
    ASSERT_EQ(d.rowCount(1), 14) << "the heading, 12 months and the totals";
    EXPECT_EQ(d.cell(1, 2, 1), "2016 Януари");
    EXPECT_EQ(d.cell(1, 13, 1), "2016 Декември");
    // Column 2 shows the taxable 800.00 and column 4 the 200.00 left of the gross of 1000.00. The
    // total of 12000.00 is twelve times the gross, and divided by twelve it gives the monthly
    // average of 1000.00 looked for in the text.
    EXPECT_EQ(d.cell(1, 2, 2), "800.00");
    EXPECT_EQ(d.cell(1, 2, 4), "200.00");
    EXPECT_EQ(d.cell(1, 14, 5), "12000.00");
    EXPECT_NE(d.text().find("Средномесечен доход: 1000.00 лв. (хиляда лв.)"), std::string::npos) << d.text();
    EXPECT_NE(d.text().find("Общо: дванадесет хиляди лв."), std::string::npos);

    docx::Document banks = docx::Document::open(shipped("UDOSTOVERENIE_BANKI_"));
    // The same rows give other columns in the bank certificate. Net is 1000.00 - 150.00 = 850.00,
    // and column 2 now adds up gross: two months make 2000.00, where taxable income would make
    // 1600.00. With two months the totals stand in row 4.
    Fill_Detski(banks, registerRows(2), 36, kinds("101"));
    EXPECT_EQ(banks.cell(1, 2, 3), "850.00") << "net: gross less the deductions of the lists";
    EXPECT_EQ(banks.cell(1, 4, 2), "2000.00");
}

TEST(WordDocuments, CivilCertificateSumsByQuarter)
{
    // Twelve monthly rows fold into a single row of sums, returned as right-aligned text of 11
    // characters. Gross is 12 x 1000 = 12000 for the year and 3 x 1000 = 3000 for a quarter.
    const data::Cursor c = civilCertificateSums(registerRows(12), kinds(" 90"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["ObDohOb"].asText(), "   12000.00");
    EXPECT_EQ(c[0]["obDoh2"].asText(), "    3000.00");
    // The tax is 150 a month, so nine months give 1350 and the full year 1800. The two fields
    // differ by the last quarter's 450.
    EXPECT_EQ(c[0]["AvDodOb"].asText(), "    1350.00") << "tax of months 1 to 9";
    EXPECT_EQ(c[0]["AvDodGod"].asText(), "    1800.00");
    // Insurance is LOV, ZZB and DOV together: (10 + 2 + 3) x 12 = 180.
    EXPECT_EQ(c[0]["OsgGrOb"].asText(), "     180.00");
}

TEST(WordDocuments, CivilIncomeKindBeforeAndFrom2015)
{
    // Inside this test the name hides the helper function kinds(), so the helper can't be called
    // here.
    data::Cursor kinds("VidDohodGrDg", data::makeFields({FieldDef::C("Kod", 2), FieldDef::C("KodGr", 4), FieldDef::C("Grup", 1)}));
    for (const auto& [kod, gr, grup] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"01", "1001", "1"}, {"05", "3001", "3"}}) {
        data::Record& k = kinds.append();
        k.set("Kod", data::Value(kod));
        k.set("KodGr", data::Value(gr));
        k.set("Grup", data::Value(grup));
    }
    data::Cursor hon("Honorar", data::makeFields({FieldDef::C("God", 4), FieldDef::C("Egn", 10), FieldDef::C("VidDst", 2),
                                                  FieldDef::D("SkaDat"), FieldDef::N("Suma", 11, 2)}));
    // Appends to the shared cursor, so each later call of civilIncomeKind sees the earlier
    // payments as well. The steps below depend on this order, and the 2013 rows are still there
    // when 2016 is asked for.
    auto pay = [&](const char* year, const char* vid, double sum) {
        data::Record& h = hon.append();
        h.set("God", data::Value(year));
        h.set("Egn", data::Value("8001010000"));
        h.set("VidDst", data::Value(vid));
        h.set("SkaDat", data::Value(Date::fromYmd(std::atoi(year), 6, 1).value()));
        h.set("Suma", data::Value(sum));
    };
    kb::test::RecordingPrompter prompter;
    pay("2013", "05", 100);
    EXPECT_FALSE(civilIncomeKind(hon, kinds, "8001010000", 2013, prompter).ch2) << "rent only";
    pay("2013", "01", 200);
    pay("2013", "01", 50);
    // By now 2013 has one payment of kind 05 and two of kind 01. They group into two rows with 01
    // first, although 05 was paid first, and Br counts the two payments of 01.
    const CivilIncomeKind mixed = civilIncomeKind(hon, kinds, "8001010000", 2013, prompter);
    EXPECT_TRUE(mixed.ch2);
    ASSERT_EQ(mixed.wrVidHon.size(), 2u) << "one row per income kind";
    EXPECT_EQ(mixed.wrVidHon[0]["VidDst"].asText(), "01");
    EXPECT_EQ(mixed.wrVidHon[0]["KodGr"].asText(), "1001");
    EXPECT_EQ(mixed.wrVidHon[0]["Br"].asNumber(), 2);
    // Exactly one message after two calls shows that the first call, with a single kind of income,
    // showed none.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, MsgTwoIncomeKinds);
    pay("2016", "01", 300);
    pay("2016", "05", 40);
    // From 2015 the result is one row with a sum for each group instead of a row for each kind.
    // Kind 01 is of group 1, so its 300 lands in DohGrDg1; kind 05 is of group 3, so its 40 lands
    // in DohGrDg3.
    const CivilIncomeKind k = civilIncomeKind(hon, kinds, "8001010000", 2016, prompter);
    EXPECT_TRUE(k.ch2);
    ASSERT_EQ(k.wrVidHon.size(), 1u);
    EXPECT_EQ(k.wrVidHon[0]["DohGrDg1"].asNumber(), 300);
    EXPECT_EQ(k.wrVidHon[0]["DohGrDg3"].asNumber(), 40);
}

// A firm beside a copy of the built template folder's code table and templates.
struct ShippedFirm : public ::testing::Test {
    void SetUp() override
    {
        // The firm and the template folder are made side by side under one temporary root, since
        // firmFolder is the one path the tests hand over.
        firm = root.path() / "Firma1";
        const fs::path newData = root.path() / "Empty" / "NewData";
        fs::create_directories(firm);
        // The folders must exist before the copying starts, because copy_file does not create
        // them.
        fs::create_directories(newData / "WordDoc");
        const fs::path built = fs::path(KB_BINARY_DIR) / "Empty" / "NewData";
        fs::copy_file(built / "OPISWD.DBF", newData / "OPISWD.DBF");
        for (const auto& e : fs::directory_iterator(built / "WordDoc"))
            if (e.path().extension() == ".docx")
                fs::copy_file(e.path(), newData / "WordDoc" / e.path().filename());
        z.firmFolder = firm;
    }
    // Each month carries 1000 taxable income, 100 tax and 50 insurance, so two months give the
    // 2000.00 and 200.00 expected in the documents. With zero months the cursor still has its
    // fields but no rows, which is the case of a person without data.
    std::shared_ptr<data::Cursor> certificateMonths(int months, const char* year = "2016")
    {
        auto c = std::make_shared<data::Cursor>(
            "wzFish", data::makeFields({FieldDef::C("Egn", 10), FieldDef::C("God", 4), FieldDef::C("zkName", 20),
                                        FieldDef::C("zkFamil", 25), FieldDef::N("OblDoh", 11, 2),
                                        FieldDef::N("DodMes", 9, 2), FieldDef::N("Lov", 9, 2)}));
        for (int m = 0; m < months; ++m) {
            data::Record& r = c->append();
            r.set("Egn", data::Value("8001010000"));
            r.set("God", data::Value(year));
            r.set("zkName", data::Value("Иван"));
            r.set("zkFamil", data::Value("Иванов"));
            r.set("OblDoh", data::Value(1000.0));
            r.set("DodMes", data::Value(100.0));
            r.set("Lov", data::Value(50.0));
        }
        return c;
    }
    // Members are built in this order and destroyed in reverse. The prompter and the shell must
    // stand before z, which is initialised from them, and the root is removed last of all.
    testing::TempDir root;
    fs::path firm;
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
};

TEST_F(ShippedFirm, TaxCertificateSpeaksTheCurrencyOfItsYear)
{
    WordEngine engine(z);
    const struct {
        const char* layout;
        const char* year;
        const char* income; // the first amount with its currency
    } cases[] = {
        {"report\\SlBel15_I", "2025", "Облагаем доход: 2000.00 лв."},
        {"report\\SlBel15_II", "2026", "Облагаем доход: 2000.00 евро"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        ReportRun r;
        r.cRep = c.layout;
        r.nSpr = 4;
        r.cursor = certificateMonths(2, c.year);
        r.vars.set("cRU", std::string(c.year));
        r.vars.set("nVidBel", 1.0);
        r.vars.set("nSuma", 12000.0);
        r.vars.set("nNachisSt", -34.0);
        // An empty result means that no document was made, so the test stops before it opens the
        // engine's path.
        ASSERT_FALSE(makeWordDocument(z, r, engine, nullptr, {}).empty());
        const std::string text = docx::Document::open(engine.documentPath()).text();
        EXPECT_NE(text.find(c.income), std::string::npos) << text;
        // The amount alone would not show a currency mark left unfilled elsewhere in the document,
        // so the whole text is searched for it.
        EXPECT_EQ(text.find("~VALUTA~"), std::string::npos) << text;
    }
}

TEST_F(ShippedFirm, TaxCertificateSumsTemplateSectionAndVariantBox)
{
    WordEngine engine(z);
    for (const auto& [layout, heading] : std::vector<std::pair<std::string, std::string>>{
             {"report\\SlBel15_I", "по чл. 45 от ЗДДФЛ"}, {"report\\SlBel15_II", "Годишна данъчна основа: 12000.00"}}) {
        ReportRun r;
        r.cRep = layout;
        r.nSpr = 4;
        r.cursor = certificateMonths(2);
        r.vars.set("cRU", std::string("2016"));
        r.vars.set("nVidBel", 3.0);
        r.vars.set("nSuma", 12000.0);
        r.vars.set("nNachisSt", -34.0);
        ASSERT_FALSE(makeWordDocument(z, r, engine, nullptr, {}).empty()) << layout;
        const std::string name = engine.documentPath().filename().string();
        // Both layouts end in I, so the last two characters are looked at: "_I" asks for the first
        // template and "II" for the second. Searching backwards from position 0 matches nothing
        // but the start of the name, and the second underscore is the one that follows the prefix.
        EXPECT_EQ(name.rfind(layout.back() == 'I' && layout[layout.size() - 2] == 'I' ? "SLUJEBNA_BELEJKA_ZDDFL15_2__"
                                                                                     : "SLUJEBNA_BELEJKA_ZDDFL15_1__",
                             0),
                  0u)
            << name;
        // The document goes into a folder named after the person's Egn in the rows.
        EXPECT_EQ(engine.documentPath().parent_path().filename(), "8001010000");
        const docx::Document d = docx::Document::open(engine.documentPath());
        const std::string text = d.text();
        EXPECT_NE(text.find("Облагаем доход: 2000.00 лв."), std::string::npos) << text;
        EXPECT_NE(text.find("Удържан данък: 200.00 лв."), std::string::npos);
        EXPECT_NE(text.find("през 2016 г."), std::string::npos);
        EXPECT_NE(text.find(heading), std::string::npos) << text;
        EXPECT_TRUE(d.checkBoxTicked("Check2")) << "variant 3";
    }
    ReportRun none;
    none.cRep = "report\\SlBel15_I";
    none.cursor = certificateMonths(0);
    EXPECT_TRUE(makeWordDocument(z, none, engine, nullptr, {}).empty());
    EXPECT_EQ(prompter.shown().back().text, MsgNoPersonData);
    // The count is taken after the message about absent data, so the check below sees just what
    // the 2006 layout adds, which must be nothing.
    const std::size_t shown = prompter.shown().size();
    ReportRun old;
    old.cRep = "report\\SlBel06";
    old.cursor = certificateMonths(1);
    EXPECT_TRUE(makeWordDocument(z, old, engine, nullptr, {}).empty()) << "2006: no document";
    EXPECT_EQ(prompter.shown().size(), shown) << "and no message";
}

TEST(WordDocuments, EveryShippedCodeCompilesAndEveryTemplateOpens)
{
    auto t = data::openTable(fs::path(KB_BINARY_DIR) / "Empty" / "NewData", "OpisWd");
    const data::Cursor rows = data::readCursor(t, "OpisWd");
    // Guards the loop below, which would pass without checking anything if the table were empty.
    ASSERT_GT(rows.size(), 50u);
    expr::Procedures none;
    // The codes are compiled and not run, so an evaluator with no procedures registered is enough.
    expr::Evaluator evaluator(none);
    for (const data::Record& r : rows)
        EXPECT_NO_THROW(evaluator.compile(frame::trimmedOf(r, "zpobj")))
            << frame::trimmedOf(r, "sprkod") << " " << frame::trimmedOf(r, "wdkod");
    int templates = 0;
    // The name "x" is a dummy used to reach the folder; no such file has to exist.
    for (const auto& e : fs::directory_iterator(shipped("x").parent_path()))
        if (e.path().extension() == ".docx") {
            EXPECT_NO_THROW(docx::Document::open(e.path())) << e.path();
            ++templates;
        }
    // The count is exact, so adding or removing a template in the shipped folder means changing it
    // here.
    EXPECT_EQ(templates, 47); // with the benefit appendices, the child relief declarations and the benefit
                              // text files' cover letters
}

} // namespace
} // namespace kb::reports
