/*
 * Drives the form FrmUpgr, which adds and corrects a firm's payment and deduction kinds and
 * updates them from the release's templates, and checks the outcome in the tables on disk.
 * KindsFirm fills a template folder (tables named i...) and a firm folder (tables named z...) with
 * rows that differ, so a value read back shows its source: NEW or ШАБЛОН from the templates, OLD
 * or ФИРМА from the firm. The tests open a form on that firm's context, set its fields or script
 * the prompter's answers, and then read the rows back through field or rowsOf.
 */
#include <gtest/gtest.h>

#include "frame/multi_firm.h"
#include "frame/payment_items.h"
#include "frame/tests/firmdata/fixture.h"
#include "platform/dbf/dbf_error.h"
#include "platform/text.h"

namespace kb::firmdata::test {
namespace {

using frame::FrmUpgr;
using params::test::appendRow;
using params::test::createEmpty;
using params::test::rowsOf;

struct KindsFirm {
    Firm f;
    std::filesystem::path templ;
    // The year is a parameter because the update depends on it: the tests use 2006, 2008 and 2010
    // and expect a different outcome for each.
    explicit KindsFirm(double year = 2008)
    {
        f.cnfg({{"c_God", year}, {"c_Month", 3.0}, {"c_BrDni", 31.0}});
        // The path is asked of the context instead of being spelled out, so the rows land where
        // the form looks for its templates.
        templ = frame::templateFolderOf(f.z);
        for (const char* t : {"iRekwN", "iRekwU", "iFondove", "iTablicy", "iInCnts"})
            createEmpty(templ, t);
        appendRow(templ, "iRekwN", {{"zrKod", "001"}, {"zrVid", "001"}, {"zrIme", "Основна заплата"}, {"zrPrik", "1"},
                                    {"zrAtrib", "NEW001"}, {"zrSysKod", true}, {"zrFond", "01"}, {"zrTekst", "Помощ 001"}});
        appendRow(templ, "iRekwN", {{"zrKod", "010"}, {"zrVid", "010"}, {"zrIme", "Болничен"}, {"zrPrik", "2"},
                                    {"zrAtrib", "NEW010"}, {"zrBol", true}, {"zrSysKod", true}, {"zrFond", "01"}});
        // A zrVid of "-" marks a retired kind. The code 020 equals the zrVid of the firm's kind
        // 120 below, and through that link the update retires 120.
        appendRow(templ, "iRekwN", {{"zrKod", "020"}, {"zrVid", "-  "}, {"zrIme", "Отпаднало"}});
        appendRow(templ, "iRekwU", {{"zrKod", "060"}, {"zrVid", "060"}, {"zrIme", "Аванс"}, {"zrPrik", "2"}, {"zrFond", "02"}});
        appendRow(templ, "iRekwU", {{"zrKod", "950"}, {"zrVid", "950"}, {"zrIme", "Карта"}, {"zrPrik", "1"}, {"zrFond", "02"}});
        appendRow(templ, "iFondove", {{"Vid", "0"}, {"Kod", "01"}, {"Ime", "Фонд работна заплата"}});
        appendRow(templ, "iTablicy", {{"Kod", "10"}, {"Formula", "ШАБЛОН10"}});
        appendRow(templ, "iTablicy", {{"Kod", "11"}, {"Formula", "ШАБЛОН11"}});
        appendRow(templ, "iTablicy", {{"Kod", "AV"}, {"Formula", "ШАБЛОНAV"}});
        // The firm: its base pay (system kind '001' under own code '101'), a sick-leave kind and a kind of its own.
        appendRow(f.folder, "zRekwN", {{"zrKod", "001"}, {"zrVid", "001"}, {"zrIme", "Заплата"}, {"zrPrik", "1"},
                                       {"zrAtrib", "OLD001"}, {"zrSysKod", true}, {"zrFond", "01"}, {"zrZaPrk", "ФИРМЕН"}});
        // The firm's code 110 differs from its zrVid 010, so this row can be tied to its template
        // only through zrVid. A match by zrKod would find nothing and leave OLD010 in place.
        appendRow(f.folder, "zRekwN", {{"zrKod", "110"}, {"zrVid", "010"}, {"zrIme", "Болничен"}, {"zrPrik", "2"},
                                       {"zrAtrib", "OLD010"}, {"zrSysKod", true}, {"zrFond", "01"}});
        appendRow(f.folder, "zRekwN", {{"zrKod", "120"}, {"zrVid", "020"}, {"zrIme", "Стар вид"}, {"zrSysKod", true}, {"zrFond", "09"}});
        appendRow(f.folder, "zFondove", {{"Vid", "0"}, {"Kod", "01"}, {"Ime", "ФРЗ на фирмата"}});
        // Loading comes last, so that the context is filled from the rows written above.
        load(f);
    }
    std::string field(std::string_view table, std::string_view code, std::string_view name)
    {
        for (const auto& r : rowsOf(f.folder, table))
            if (text::trim(r.get("zrKod").asText()) == code)
                return std::string(text::trim(r.get(name).isText() ? r.get(name).asText() : std::string()));
        return "<none>";
    }
};

TEST(FrmUpgr, NewKindFromATemplate)
{
    KindsFirm k;
    FrmUpgr d(k.f.z);
    EXPECT_TRUE(d.updateEnabled());
    d.startNew();
    EXPECT_EQ(d.caption(), "Въвеждане на нови начисления");
    ASSERT_EQ(d.templates().size(), 2u); // the retired template is not offered
    d.chooseTemplate(0);
    EXPECT_EQ(d.code, ""); // '001' is taken: not proposed
    // Taken from the template's zrPrik, the text "1".
    EXPECT_EQ(d.closing, 1);
    EXPECT_EQ(d.helpText(), "Помощ 001");
    d.name = "Втора заплата";
    // The code is still empty here, so the check fails although the name is filled in.
    EXPECT_FALSE(d.checkSave(k.f.prompter, false)); // 3 of 4
    // 110 belongs to the firm's sick-leave kind. Its zrVid differs from the chosen template's, but
    // a code counts as taken whatever kind it stands for.
    d.code = "110";
    EXPECT_FALSE(d.checkSave(k.f.prompter, true));
    EXPECT_EQ(k.f.prompter.last().title, frame::TitleDuplicateCode);
    d.code = "002";
    EXPECT_TRUE(d.checkSave(k.f.prompter, true));
    ASSERT_TRUE(d.save(k.f.prompter));
    EXPECT_EQ(k.field("zRekwN", "002", "zrIme"), "Втора заплата");
    // The new row keeps the template's zrVid 001 under its own code 002, and its zrAtrib is the
    // template's, not the OLD001 of the firm's existing kind 001.
    EXPECT_EQ(k.field("zRekwN", "002", "zrVid"), "001");
    EXPECT_EQ(k.field("zRekwN", "002", "zrAtrib"), "NEW001");
    // A successful save ends the entry: Mode becomes -1 and the caption for new kinds gives way to
    // the general one.
    EXPECT_EQ(d.Mode, -1);
    EXPECT_EQ(d.caption(), frame::UpgrCaption);
}

TEST(FrmUpgr, PriorityWarningForLateDeductionCodes)
{
    struct Case {
        int templ; // 0: '060', 1: '950'
        const char* code;
        // The pairs separate two conditions: template 060 warns at code 950 but not at 800, and
        // template 950 does not warn at 951. A high code alone is therefore not enough.
        bool warned;
    } cases[] = {{0, "950", true}, {1, "951", false}, {0, "800", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh firm for each case starts with no messages shown, so a message found below comes
        // from this case.
        KindsFirm k;
        FrmUpgr d(k.f.z);
        // Set before startNew, so that the templates offered are the deductions of iRekwU, where
        // index 0 is 060 and index 1 is 950.
        d.deductions = true;
        d.startNew();
        d.chooseTemplate(c.templ);
        d.code = c.code;
        d.name = "Удръжка";
        EXPECT_TRUE(d.checkSave(k.f.prompter, true)); // the warning does not block
        EXPECT_EQ(!k.f.prompter.shown().empty(), c.warned);
        if (c.warned)
            EXPECT_EQ(k.f.prompter.last().text, frame::MsgPriorityWarning);
    }
}

TEST(FrmUpgr, CorrectionRenamesButRefusesARetiredKind)
{
    KindsFirm k;
    // Appended after the firm's three kinds, so it is the fourth in the list and has index 3
    // below.
    appendRow(k.f.folder, "zRekwN", {{"zrKod", "130"}, {"zrVid", "-  "}, {"zrIme", "Изтрито"}});
    FrmUpgr d(k.f.z);
    d.startCorrection();
    ASSERT_EQ(d.firmKinds().size(), 4u);
    EXPECT_FALSE(d.chooseKind(3, k.f.prompter));
    EXPECT_EQ(k.f.prompter.last().text, frame::MsgRetiredKind);
    // The refusal leaves the form usable: another kind can be chosen at once.
    ASSERT_TRUE(d.chooseKind(0, k.f.prompter));
    EXPECT_EQ(d.code, "001");
    d.name = "Основна";
    // A number in the form and the text "2" in zrPrik. The row started with "1", so the check
    // below sees a real change.
    d.closing = 2;
    EXPECT_TRUE(d.checkSave(k.f.prompter, false));
    ASSERT_TRUE(d.save(k.f.prompter));
    EXPECT_EQ(k.field("zRekwN", "001", "zrIme"), "Основна");
    EXPECT_EQ(k.field("zRekwN", "001", "zrPrik"), "2");
}

TEST(FrmUpgr, AlgorithmUpdate)
{
    struct Case {
        const char* name;
        double year;
        // Decides whose scales win. With both rows 10 and 11 the firm's formulas stay; with 11
        // missing the template's are taken, and ФИРМА10 gives way to ШАБЛОН10.
        bool firmHasBothScales;
        const char* sickAtrib; // kind 110 after the update
        const char* scale10;
    } cases[] = {
        {"keeps_both_scales", 2008, true, "NEW010", "ФИРМА10"},
        {"one_scale_takes_the_template", 2008, false, "NEW010", "ШАБЛОН10"},
        {"before_2007_sick_leave_unchanged", 2006, true, "OLD010", "ФИРМА10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KindsFirm k(c.year);
        appendRow(k.f.folder, "zTablicy", {{"Kod", "10"}, {"Formula", "ФИРМА10"}});
        if (c.firmHasBothScales)
            appendRow(k.f.folder, "zTablicy", {{"Kod", "11"}, {"Formula", "ФИРМА11"}});
        FrmUpgr d(k.f.z);
        // The refusal is tried first, while the firm is still untouched, so OLD001 below shows
        // that answering No leaves the kind alone. The same form then runs again with Yes.
        k.f.prompter.script({frame::Answer::No});
        EXPECT_FALSE(d.algorithmUpdate(k.f.prompter));
        EXPECT_EQ(k.field("zRekwN", "001", "zrAtrib"), "OLD001");
        k.f.prompter.script({frame::Answer::Yes});
        ASSERT_TRUE(d.algorithmUpdate(k.f.prompter));
        EXPECT_TRUE(d.lAktu);
        EXPECT_EQ(k.f.prompter.last().text, frame::MsgUpdateDone);
        EXPECT_EQ(k.field("zRekwN", "001", "zrAtrib"), "NEW001");
        EXPECT_EQ(k.field("zRekwN", "001", "zrZaPrk"), "ФИРМЕН"); // the firm's own closing statement stays
        EXPECT_EQ(k.field("zRekwN", "001", "zrIme"), "Заплата");
        // In the 2006 case this row keeps OLD010, although kind 001 above is updated as in the
        // other cases.
        EXPECT_EQ(k.field("zRekwN", "110", "zrAtrib"), c.sickAtrib);
        EXPECT_EQ(k.field("zRekwN", "120", "zrVid"), "-"); // retired by the release
        std::string scale10;
        std::size_t rows = 0;
        for (const auto& r : rowsOf(k.f.folder, "zTablicy")) {
            ++rows;
            if (text::trim(r.get("Kod").asText()) == "10")
                scale10 = std::string(text::trim(r.get("Formula").asText()));
        }
        EXPECT_EQ(scale10, c.scale10);
        // The result is 10, 11 and AV in each case: a firm that began with both scales gains AV,
        // and one that began with 10 alone gains 11 and AV.
        EXPECT_EQ(rows, 3u);
        // Unlike the scales, the firm's own name for fund 01 does not survive; the release's name
        // replaces it.
        EXPECT_EQ(text::trim(rowsOf(k.f.folder, "zFondove").front().get("Ime").asText()), "Фонд работна заплата");
    }
    // The default year 2008 allows the update, as the first test checks, while 2010 does not.
    KindsFirm late(2010);
    EXPECT_FALSE(FrmUpgr(late.f.z).updateEnabled());
}

TEST(FrmUpgr, AlgorithmUpdateRefusedWhileTheScalesAreInUse)
{
    KindsFirm k;
    appendRow(k.f.folder, "zTablicy", {{"Kod", "10"}, {"Formula", "ФИРМА10"}});
    appendRow(k.f.folder, "zTablicy", {{"Kod", "11"}, {"Formula", "ФИРМА11"}});
    {
        // The table stays open as long as held lives, which makes the update throw. The inner
        // scope must end before rowsOf opens the same table below.
        auto held = data::openTable(k.f.folder, "zTablicy"); // another user has the scales open
        FrmUpgr d(k.f.z);
        // Yes is scripted so that the update gets past the question and fails on the held table.
        k.f.prompter.script({frame::Answer::Yes});
        EXPECT_THROW(d.algorithmUpdate(k.f.prompter), dbf::DbfError);
        EXPECT_FALSE(d.lAktu);
    }
    // Nothing was changed: the firm's own scales and kinds are as they were.
    std::vector<std::string> formulas;
    for (const auto& r : rowsOf(k.f.folder, "zTablicy"))
        formulas.emplace_back(text::trim(r.get("Formula").asText()));
    // Comparing the whole list also shows that no AV row was added before the failure.
    EXPECT_EQ(formulas, (std::vector<std::string>{"ФИРМА10", "ФИРМА11"}));
    // The kinds lie in a table that nobody holds, so an update that wrote them first and then
    // failed on the scales would leave NEW001 here.
    EXPECT_EQ(k.field("zRekwN", "001", "zrAtrib"), "OLD001");
}

TEST(FrmUpgr, PrintCursorOfTheFirmOrTheRelease)
{
    KindsFirm k;
    FrmUpgr d(k.f.z);
    const auto firm = d.printCursor(true);
    // '120' has no fund '009' in the firm's funds: not listed.
    ASSERT_EQ(firm.size(), 2u);
    EXPECT_EQ(text::trim(firm[0].get("zrFndNm").asText()), "ФРЗ на фирмата");
    // Compared untrimmed on purpose: the nine letters are padded with a space to the ten of
    // "Еднократно", so both names have one width. zrPrik "1" gives this name and "2" the other.
    EXPECT_EQ(firm[0].get("zrPrkNm").asText(), "Постоянно ");
    EXPECT_EQ(text::trim(firm[1].get("zrPrkNm").asText()), "Еднократно");
    const auto release = d.printCursor(false);
    // The template 020 is retired and names no fund, so two of the three rows are listed.
    ASSERT_EQ(release.size(), 2u);
    EXPECT_EQ(text::trim(release[0].get("zrFndNm").asText()), "Фонд работна заплата");
    EXPECT_EQ(text::trim(release[0].get("zrIme").asText()), "Основна заплата");
}

} // namespace
} // namespace kb::firmdata::test
