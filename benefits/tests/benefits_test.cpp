// The benefit-document form's rules on real tables of a firm made from the
// template, with two kinds added for the sick leaves: '181' (standard kind
// 181, sick leave, fund 02) and its employer-paid kind '100' (fund 01 unless
// a case says otherwise).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "benefits/frm_bol.h"
#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "benefits/ppis_noi.h"
#include "benefits/register.h"
#include "benefits/sick_diary.h"
#include "calendar/calendar_store.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/zpbl.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/xlsx.h"
#include "tests/support/temp_dir.h"
#include "report/layout.h"
#include "report/text_metrics.h"
#include "frame/zformc_binding.h"

namespace kb::benefits::test {
namespace {

using data::Value;
using payroll::test::Firm;
using payroll::test::Person;
using payroll::test::ymd;
namespace fs = std::filesystem;

// EgnA is the person make() selects and the one the Case fields shape. EgnB is stored beside her,
// so that a test can have a number or a pending document that belongs to somebody else.
constexpr const char* EgnA = "8001010000";
constexpr const char* EgnB = "8102020000";

// What make() builds the firm from. The defaults give December 2026 with the 10th as the form's
// current day, so a test that changes nothing doesn't depend on the machine's clock.
struct Case {
    int year = 2026, month = 12;
    Date today = *Date::fromYmd(2026, 12, 10);
    // Copied to the firm's settings before the form is built. The cases that turn it off fill the
    // form with plainSheet(), which leaves the appendix-15 fields alone.
    bool e15 = true;
    std::string paidFund = "01"; // empty: no kind '100'
    // When true, make() neither removes nor adds kinds, so paidFund has no effect.
    bool stockKinds = false;     // the template's own '181' and '100' as they stand
    std::string vidOsig = "01";
    std::vector<payroll::Line> lines; // more accrual lines of A's month
    // Hours a day of A. Make_4 writes them as the last digit of a month piece: 4 gives codes that
    // end in 4.
    double rabVrem = 8;
    // Both empty unless a case sets them. They become A's post and nap, from which the panel works
    // out whether she is still insured.
    Date hired, left;
};

// Fixture of the form's tests. SetUp only checks the template, so a test has to call make() before
// it touches firm or form; until then both pointers are null.
class Benefits : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running at all, so make() is never reached
        // without a template to copy.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
    }
    // Builds the firm, its tables and people, and then the open form. The order matters: the
    // kinds, holiday tables and document tables are in place before people are stored, A is
    // selected before the form exists, and the form opens last with the settings it is to see.
    void make(const Case& s = Case())
    {
        payroll::test::Period period;
        period.year = s.year;
        period.month = s.month;
        firm = std::make_unique<Firm>(period);
        firm->useTemplate(Firm::builtTemplate());
        firm->open();
        const fs::path folder = firm->folder();
        using payroll::test::accrual;
        // The template already holds a '181' and a '100'. Left in, they would stand beside the
        // pair appended below, and a case such as "NoPaidKind" would still find a '100'.
        if (!s.stockKinds) {
            // The template's own pair gives way to the case's.
            auto kinds = data::openTable(folder, "zRekwN");
            for (const data::Row& r : data::readRows(kinds)) {
                // Trimmed, so that padding in the field does not hide a match with the
                // three-character code.
                const std::string kod(text::trim(r.record.get("zrKod").asText()));
                if (kod == "181" || kod == "100")
                    kinds.remove(r.recno);
            }
        }
        if (!s.stockKinds)
            payroll::test::appendRow(
                folder, "zRekwN", accrual("181", "Болничен от НОИ", "0", false, "02", false, "006007005", true, true));
        // An empty paidFund leaves the firm without a '100' at all; any other value places the
        // kind in that fund, which decides whether the form takes it as paid by the employer.
        if (!s.stockKinds && !s.paidFund.empty())
            payroll::test::appendRow(folder, "zRekwN",
                                     accrual("100", "Болничен от работодател", "0", false, s.paidFund.c_str(), true,
                                             "006007005", true, true));
        // The year before is needed too, since a sheet may start in it: the "ClosedYear" case runs
        // from 28.12.2010 to 4.1.2011.
        for (int y : {s.year - 1, s.year})
            calendar::copyHolidayTable(folder, frame::templateFolderOf(firm->z()), y);
        // The register and its two appendix tables start empty, which is why the tests can count
        // rows from zero. Each handle is closed at once so that the form and the helpers can open
        // the table themselves.
        for (const char* t : {"DOC_NOI", "DOC_P15", "DOC_P15D"})
            data::createTable(folder, data::tableDef(t)).close();
        firm->z().oN->Init();
        Person a = payroll::test::salaried(EgnA, "_1", 2100);
        a.vidOsig = s.vidOsig;
        a.rabVrem = s.rabVrem;
        a.post = s.hired;
        a.nap = s.left;
        // Added after the lines the salaried fixture brings, and before the person is stored, so
        // the case's absences are part of the month the form reads.
        for (const payroll::Line& l : s.lines)
            a.akn.push_back(l);
        firm->storePerson(a);
        firm->storePerson(payroll::test::salaried(EgnB, "_1", 1900));
        // Only the August 2010 case starts a sheet in the month before. It needs a closed July of
        // A to compare with, or there would be nothing to book a correction against.
        if (s.year == 2010 && s.month == 8)
            firm->storeSnapshot(payroll::test::salaried(EgnA, "_1", 2100), 2010, 7);
        // Built once both people are stored; select() then finds its row in this cursor.
        firm->buildCursor();
        select(EgnA);
        firm->z().oOb->E15 = s.e15;
        // The day is captured by value. With the default argument s is a temporary that ends with
        // this call, while the form goes on asking for the day during the whole test.
        form = std::make_unique<FrmBol>(firm->z(), [t = s.today] { return t; });
        // The form calls this when the month has to be read again. The counter lets a test see
        // that it happened. A form that a test builds for itself has no such callback unless it
        // sets one.
        form->setReload([this] {
            payroll::MonthStore store(firm->z());
            store.reload();
            ++reloads;
        });
        form->open();
        // Drops whatever opening the form has shown, so that a test which expects no box at all
        // can check for an empty list.
        firm->prompter.clear();
    }
    void select(const char* egn)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_TRUE(firm->select(egn, "_1"));
    }
    std::vector<data::Record> rows(std::string_view table) { return payroll::test::tableRows(firm->folder(), table); }
    // The accrual lines of A's month whose code is not a pay line of the
    // fixture: code, from, to, days.
    std::vector<std::tuple<std::string, Date, Date, int>> absences()
    {
        std::vector<std::tuple<std::string, Date, Date, int>> out;
        const payroll::ObstSum& sm = firm->sm();
        // Broj_N bounds the loop, not the size of Akn, so only the lines counted as the month's
        // own are looked at.
        for (int i = 0; i < sm.Broj_N; ++i) {
            const payroll::Line& l = sm.Akn[static_cast<std::size_t>(i)];
            // '990' is the correction line for a closed month. Other codes are dropped, so the
            // '030' line that the "Overlap" case puts in does not show, and that case expects an
            // empty list.
            if (l.code() == "181" || l.code() == "100" || l.code() == "990")
                out.emplace_back(l.code(), l.date(9), l.date(10), static_cast<int>(l.number(8)));
        }
        return out;
    }
    // A sheet of section I that passes every check under the appendix-15 rules.
    void sheet(long number, Date from, Date to)
    {
        // Has to come first: choosing the kind inside begin() fills the panel with defaults, and
        // they would overwrite the values set below.
        begin(number, from, to);
        form->box.Text11 = from;
        form->box.Text12 = "7";
        form->box.Text13 = from;
        // 2 says insured for the risk; 1 says not insured and then asks for a date of interruption
        // or termination.
        form->box.Combo4 = 2;
        // 2 says the six months of service are there, 1 that they are not, 3 that no answer is
        // given. Exactly one of Combo5 and Combo6 may be answered, so Combo6 gets 3 below.
        form->box.Combo5 = 2;
        // The six-month date has to be empty while Combo5 says yes; a date here is a fault of its
        // own.
        form->box.Text14 = Date();
        form->box.Combo6 = 3;
        form->box.Text15 = Date();
        form->box.Text16 = Date();
        // Empty because an insured person must not have a date of interruption.
        form->box.Text17 = Date();
    }
    // Section I, the number left, the dates and the kind chosen: the panel
    // holds its defaults.
    void begin(long number, Date from, Date to)
    {
        // The section comes before the number, and the number, series and year before
        // leaveNumber(), which looks the three up together. The kind is chosen once the dates are
        // in, since the panel's defaults depend on the start date.
        form->chooseSection(1);
        form->box.Text1 = number;
        // Lower case goes in and the stored number has the capital: 123 for 2026 is kept as
        // A20260000123.
        form->box.Text2 = "a";
        form->box.Text3 = from.year();
        // Stay means the number may be used. The other way out, Hide, comes when the user declines
        // the question about appendices left by a sheet already handed over.
        ASSERT_EQ(form->leaveNumber(), FrmBol::Outcome::Stay);
        form->box.Text4 = from;
        form->box.Text5 = to;
        form->chooseKind("181");
    }
    // A sheet of section I, number 1, without the appendix-15 data.
    void plainSheet(Date from, Date to)
    {
        // Nothing is set after the kind is chosen, so whatever the form puts in the panel stands.
        // The result of leaveNumber() is not looked at here.
        form->chooseSection(1);
        form->box.Text1 = 1;
        form->box.Text2 = "A";
        form->box.Text3 = from.year();
        form->leaveNumber();
        form->box.Text4 = from;
        form->box.Text5 = to;
        form->chooseKind("181");
    }
    // The reference leads into the prompter's last box. A test that goes on to show or clear boxes
    // must take a copy first.
    const std::string& lastText() { return firm->prompter.last().text; }
    // The firm of Bulstat 123456789 linked to the institute's desktop program:
    // the 2016 mode.
    void linkDesktop()
    {
        // Needs make() first. A NoiPath that is not empty is what puts the form in the 2016 mode,
        // in which a save also writes the sheet as XML.
        frame::ZPbl& ob = *firm->z().oOb;
        ob.Bulstat = "123456789";
        const NoiFirm values{ob.Bulstat, "София", "1000", "ул. Шипка 5", "", "", "Демо ООД"};
        // The callback answers at once with an empty choice, so nobody is asked for a folder. The
        // tests then find the files under NOI/c_123456789, beside the firm's own folder.
        ob.NoiPath = NoiPath(firm->z(), values, [](const NoiCfgRequest&) { return NoiCfgChoice{}; });
    }

    // Declared before form, which is built on firm->z(). Members are destroyed in reverse order,
    // so the form goes while its firm still exists.
    std::unique_ptr<Firm> firm;
    std::unique_ptr<FrmBol> form;
    int reloads = 0;
};

// A refused save shows one box: this head, then one line for each fault, each ending in \r\n, then
// the tail. Tests put the expected text together from the three parts.
constexpr const char* ErrorsHead = "При опита за въвеждане на описа има допуснати следните грешки:\r\n";
constexpr const char* ErrorsTail = "Отстранете проблемите и опитайте записа отново.";

// --- The register ------------------------------------------------------------

TEST(Register, NumberPaddedAndReasonCodes)
{
    // Series, four digits of year and the number padded to seven: 123 becomes 0000123, and 1234567
    // fills the field with no padding.
    EXPECT_EQ(composeBolNo("A", 2011, 123), "A20110000123");
    EXPECT_EQ(composeBolNo("Б", 2011, 1234567), "Б20111234567");
    EXPECT_EQ(reasonCode("181"), "01");
    EXPECT_EQ(reasonCode("191"), "02");
    // The employer-paid kind has no reason code; the answer is empty, not an error.
    EXPECT_EQ(reasonCode("100"), "");
    const auto t = kodDocTable(false);
    ASSERT_EQ(t.size(), 20u);
    // Position 15 holds code 18, appendix 15. The list has the same order for both values of the
    // flag, and the flag changes the wording of its name.
    EXPECT_EQ(t[15].code, "18");
    EXPECT_EQ(kodDocTable(true)[15].shortName, "Декларация - Приложение № 15 към чл. 3 ал. 1");
}

TEST_F(Benefits, NumberPendingForAnotherIsRefusedUntilMarked)
{
    make();
    sheet(123, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    ASSERT_EQ(rows("DOC_NOI").size(), 1u);
    EXPECT_EQ(rows("DOC_NOI")[0].get("BolNo").asText(), "A20260000123");
    EXPECT_EQ(rows("DOC_NOI")[0].get("Mes").asText(), "12");

    // B is selected first and a new form built over the same firm, so the form starts with B's
    // data and none of the values typed for A.
    select(EgnB);
    form = std::make_unique<FrmBol>(firm->z(), [] { return ymd(2026, 12, 10); });
    form->open();
    firm->prompter.clear();
    sheet(123, ymd(2026, 12, 7), ymd(2026, 12, 9));
    // The look-up names the other person, and the save refuses.
    EXPECT_EQ(firm->prompter.shown().front().text,
              std::string("Въведения номeр на болничен лист вече е въведен на лице с ЕГН ") + EgnA +
                  "! Дублиране на номера не се допуска. Отстранете проблема.");
    EXPECT_EQ(form->save(), FrmBol::Outcome::Stay);
    EXPECT_EQ(lastText(), std::string(ErrorsHead) + "- дублиран номер на болничния лист с ЕГН " + EgnA + "\r\n" +
                              ErrorsTail);
    EXPECT_EQ(rows("DOC_NOI").size(), 1u);

    // Marked as handed over, the number is free for B.
    {
        auto t = data::openTable(firm->folder(), "DOC_NOI");
        // Record 1 is A's sheet, the only row. A filled DataMark means handed over, and only rows
        // without one count as pending when a number is looked up.
        data::replaceFields(t, 1, {{"DataMark", Value(ymd(2026, 12, 10))}});
    }
    // The answer is scripted before sheet() because the question comes from leaveNumber() in it,
    // not from the save.
    firm->prompter.script({frame::Answer::Yes}); // the marked sheet's appendix 15 is deleted
    sheet(123, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // Two rows now carry the same number, one marked and one pending. A handed-over document is
    // kept, not replaced.
    EXPECT_EQ(rows("DOC_NOI").size(), 2u);
}

TEST_F(Benefits, SectionsTwoToSixOnePendingPerFlag)
{
    make();
    // Section IV takes a bare count of documents in Text22 in place of a list of codes. The count
    // is stored in BrDoc and KdDoc stays blank, whatever Text6 holds.
    form->chooseSection(4);
    EXPECT_TRUE(form->state.countShown);
    EXPECT_FALSE(form->state.check2);
    form->box.Text6 = "17;"; // not stored in section IV
    form->box.Text22 = 3;
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    auto r = rows("DOC_NOI");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(std::string(text::trim(r[0].get("KdDoc").asText())).empty());
    EXPECT_EQ(r[0].get("BrDoc").asNumber(), 3);

    form->chooseSection(3);
    // Each click asks once and adds the code again, so two answers give "03;03;". A right click
    // asks once and takes out every copy of the code.
    firm->prompter.script({frame::Answer::Yes, frame::Answer::Yes});
    form->clickDocument(0);
    form->clickDocument(0);
    EXPECT_EQ(form->box.Text6, "03;03;");
    firm->prompter.script({frame::Answer::Yes});
    form->rightClickDocument(0);
    EXPECT_EQ(form->box.Text6, "");
    firm->prompter.script({frame::Answer::Yes});
    form->clickDocument(1);
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // The same section again is the pending one; with DDoc '1' a second one.
    firm->prompter.clear();
    // Choosing a section looks up its pending document. With the flag still '0' it finds the one
    // saved above and loads its list; state.remove then shows that there is something to delete.
    form->chooseSection(3);
    EXPECT_EQ(firm->prompter.last().text, MsgSectionPending);
    EXPECT_EQ(form->box.Text6, "04;");
    EXPECT_TRUE(form->state.remove);
    // Check1 is the DDoc flag and part of what identifies a pending document. With it set, the
    // look-up in section III finds nothing, so the save adds a row instead of changing the first
    // one.
    form->box.Check1 = true;
    form->chooseSection(3);
    EXPECT_FALSE(form->state.remove);
    firm->prompter.script({frame::Answer::Yes});
    form->clickDocument(0);
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // One row of section IV and two of section III, with flags '0' and '1'.
    EXPECT_EQ(rows("DOC_NOI").size(), 3u);

    // Delete: the pending one of the section and flag; the pack drops it.
    form->box.Check1 = false;
    // The flag goes back to '0' before the section is chosen, so the look-up lands on the first
    // document of section III and that is the one removed.
    form->chooseSection(3);
    firm->prompter.script({frame::Answer::Yes});
    EXPECT_EQ(form->remove(), FrmBol::Outcome::Hide);
    {
        // Packing needs the table exclusively. The block closes it before rows() opens it again.
        auto t = data::openTable(firm->folder(), "DOC_NOI", {dbf::Access::Exclusive});
        t.pack();
    }
    r = rows("DOC_NOI");
    ASSERT_EQ(r.size(), 2u);
    // What is left is the section IV row and then the one with flag '1', which shows that the
    // delete took the right one of the pair.
    EXPECT_EQ(r[1].get("DDoc").asText(), "1");
}

// --- Absences of a new sick leave --------------------------------------------------

struct AbsenceCase {
    // Becomes part of the test's name, so it may hold only ASCII letters, digits and underscores,
    // and must be unique in the list.
    const char* name;
    Case setup;
    Date from, to; // the form's dates (before the 2011 rules: the day of return)
    // What absences() has to return after the save, lines the case put in beforehand included.
    std::vector<std::tuple<std::string, Date, Date, int>> lines;
    // Empty means that no box may appear at all, which the test checks as strictly as it does a
    // text.
    std::string message; // the last box, when one is expected
};

// July 2010: the 1st is a Thursday; the 8th (Thursday) to the 14th
// (Wednesday) holds five working days, the 10th and 11th a weekend. From
// July 2010 the employer pays three working days. Before the 2011 rules the
// end date is the day of return, so 15.07 ends the lines on the 14th.
Case july2010()
{
    Case s;
    s.year = 2010;
    s.month = 7;
    s.today = ymd(2010, 7, 20);
    // Off, so plainSheet() need not deal with the appendix-15 panel.
    s.e15 = false;
    return s;
}

std::vector<AbsenceCase> absenceCases()
{
    std::vector<AbsenceCase> v;
    Case s = july2010();
    // The 8th, 9th and 12th are the employer's three working days, so '100' runs over the weekend
    // to the 12th. The 13th and 14th are left for '181', two days.
    v.push_back({"EmployerPaidThenChosen", s, ymd(2010, 7, 8), ymd(2010, 7, 15),
                 {{"100", ymd(2010, 7, 8), ymd(2010, 7, 12), 3}, {"181", ymd(2010, 7, 13), ymd(2010, 7, 14), 2}},
                 ""});
    s = july2010();
    s.paidFund = "02";
    // A '100' outside fund 01 is not taken as paid by the employer: the result is the same as with
    // no such kind, all five working days on '181'.
    v.push_back({"PaidKindOfAnotherFund", s, ymd(2010, 7, 8), ymd(2010, 7, 15),
                 {{"181", ymd(2010, 7, 8), ymd(2010, 7, 14), 5}}, ""});
    s = july2010();
    s.paidFund = "";
    v.push_back({"NoPaidKind", s, ymd(2010, 7, 8), ymd(2010, 7, 15), {{"181", ymd(2010, 7, 8), ymd(2010, 7, 14), 5}},
                 ""});
    s = july2010();
    s.lines = {payroll::test::absence("181", 5, ymd(2010, 7, 1), ymd(2010, 7, 7))};
    // The new sheet starts the day after the earlier '181' ends. It counts as a continuation, so
    // the employer pays nothing again, and the new days get a line of their own; the old line is
    // not stretched.
    v.push_back({"ContinuesTheSameKind", s, ymd(2010, 7, 8), ymd(2010, 7, 15),
                 {{"181", ymd(2010, 7, 1), ymd(2010, 7, 7), 5}, {"181", ymd(2010, 7, 8), ymd(2010, 7, 14), 5}}, ""});
    s = july2010();
    s.lines = {payroll::test::absence("100", 2, ymd(2010, 7, 6), ymd(2010, 7, 7))};
    // Two days already paid: the 8th is the third.
    v.push_back({"ContinuesTwoPaidDays", s, ymd(2010, 7, 8), ymd(2010, 7, 15),
                 {{"100", ymd(2010, 7, 6), ymd(2010, 7, 7), 2},
                  {"100", ymd(2010, 7, 8), ymd(2010, 7, 8), 1},
                  {"181", ymd(2010, 7, 9), ymd(2010, 7, 14), 4}},
                 ""});
    s = july2010();
    // Back on Saturday the 10th, so the leave ends on the 9th. Two working days are fewer than the
    // employer's three, and no '181' line is made.
    v.push_back({"TwoWorkingDays", s, ymd(2010, 7, 8), ymd(2010, 7, 10), {{"100", ymd(2010, 7, 8), ymd(2010, 7, 9), 2}},
                 ""});
    s = july2010();
    s.lines = {payroll::test::absence("030", 1, ymd(2010, 7, 12), ymd(2010, 7, 12))};
    // The other absence on the 12th lies inside the sheet. None of the leave is booked, not even
    // the free days before it.
    v.push_back({"Overlap", s, ymd(2010, 7, 8), ymd(2010, 7, 15), {}, std::string(MsgOverlap)});
    s = july2010();
    s.vidOsig = "12";
    // A self-insured person has no employer to pay the first days, so the institute's kind takes
    // all five.
    v.push_back({"SelfInsured", s, ymd(2010, 7, 8), ymd(2010, 7, 15), {{"181", ymd(2010, 7, 8), ymd(2010, 7, 14), 5}},
                 ""});
    // The template's own kinds, May 2025: 12 May is a Monday; from 2024 the
    // employer pays two working days, the institute the other three.
    s = Case();
    s.year = 2025;
    s.month = 5;
    s.today = ymd(2025, 5, 20);
    s.stockKinds = true;
    // Under the later rules the end date is the last day of the leave itself, so the 16th is
    // counted: 12 and 13 May for the employer, 14 to 16 May for the institute.
    v.push_back({"StockKindsFrom2024", s, ymd(2025, 5, 12), ymd(2025, 5, 16),
                 {{"100", ymd(2025, 5, 12), ymd(2025, 5, 13), 2}, {"181", ymd(2025, 5, 14), ymd(2025, 5, 16), 3}},
                 ""});
    s = july2010();
    s.year = 2011;
    s.month = 1;
    s.today = ymd(2011, 1, 10);
    // The sheet starts in December 2010 while January 2011 is open. A start in an earlier year
    // books nothing, unlike a start in an earlier month of the same year, which gets a correction.
    v.push_back({"ClosedYear", s, ymd(2010, 12, 28), ymd(2011, 1, 4), {}, std::string(MsgClosedYear)});
    return v;
}

// Takes make() and the form helpers from Benefits and adds one AbsenceCase for each run.
class Absences : public Benefits, public ::testing::WithParamInterface<AbsenceCase> {};

TEST_P(Absences, OfANewSickLeave)
{
    const AbsenceCase& c = GetParam();
    make(c.setup);
    plainSheet(c.from, c.to);
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(rows("DOC_NOI").size(), 1u) << "the document is stored in every case";
    EXPECT_EQ(absences(), c.lines);
    // Kor says that the save changed the month's lines. It has to stay false where the case ends
    // in a box, although the document itself has been stored.
    EXPECT_EQ(form->Kor, !c.lines.empty() && c.message.empty());
    if (!c.message.empty())
        EXPECT_EQ(lastText(), c.message);
    else
        EXPECT_TRUE(firm->prompter.shown().empty()) << firm->prompter.last().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Absences, ::testing::ValuesIn(absenceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Benefits, MissingHolidayTableStoresTheDocumentOnly)
{
    make(july2010());
    // The table is removed from the firm and from the template folder, so no copy for 2010 is left
    // in either place.
    fs::remove(data::tablePath(firm->folder(), calendar::holidayTableName(2010)));
    fs::remove(data::tablePath(frame::templateFolderOf(firm->z()), calendar::holidayTableName(2010)));
    plainSheet(ymd(2010, 7, 8), ymd(2010, 7, 15));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(lastText(), MsgNoHolidays);
    EXPECT_TRUE(absences().empty());
    EXPECT_EQ(rows("DOC_NOI").size(), 1u);
}

TEST_F(Benefits, PreviousMonthStartBooksTheCorrection)
{
    Case s = july2010();
    s.month = 8;
    s.today = ymd(2010, 8, 10);
    make(s);
    // Wednesday 28 July to Tuesday 3 August: the 28th to the 30th are paid
    // by the employer, in the closed month.
    plainSheet(ymd(2010, 7, 28), ymd(2010, 8, 4));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // A correction goes into the stored month, so the form must have the month read again; at
    // least one call of the reload callback shows it.
    EXPECT_GE(reloads, 1);
    bool correction = false;
    // The exact days and sums are not compared here, only that August has a '990' line for what
    // belongs to July.
    for (const auto& [code, from, to, days] : absences())
        correction = correction || code == "990";
    EXPECT_TRUE(correction);
    // Looks at the row as stored, since the lines in memory alone would not show that the
    // correction was saved.
    const data::Record stored = firm->storedRow(EgnA, "_1");
    EXPECT_NE(stored.get("VhodPera").asText().find("990"), std::string::npos);
}

// --- Month pieces -------------------------------------------------------------------

TEST(MonthPieces, CountedStart)
{
    struct Row {
        const char* name;
        int year;
        // brk is the date until which the six months are not reached. The expected value is the
        // first day that counts; when no day of the piece does, it is the day after the piece, so
        // 20 to 31 January gives 1 February. The year is passed apart from the dates, which is how
        // 2015 and 2016 can be tried on the same piece.
        Date from, to, brk, expected;
    } rows[] = {
        {"Until2015AllDaysCount", 2015, ymd(2024, 1, 20), ymd(2024, 1, 31), Date(), ymd(2024, 1, 20)},
        {"NoDateNoDay", 2016, ymd(2024, 1, 20), ymd(2024, 1, 31), Date(), ymd(2024, 2, 1)},
        {"DayAfterTheBreak", 2024, ymd(2024, 2, 1), ymd(2024, 2, 29), ymd(2024, 2, 10), ymd(2024, 2, 11)},
        {"BreakAfterThePiece", 2024, ymd(2024, 1, 20), ymd(2024, 1, 31), ymd(2024, 2, 10), ymd(2024, 2, 1)},
        {"BreakOnTheLastDay", 2024, ymd(2024, 1, 20), ymd(2024, 1, 31), ymd(2024, 1, 31), ymd(2024, 2, 1)},
        {"BreakBefore", 2024, ymd(2024, 3, 1), ymd(2024, 3, 5), ymd(2024, 2, 10), ymd(2024, 3, 1)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FrmBol::FOt_2016(r.year, r.from, r.to, r.brk), r.expected) << r.name;
}

TEST_F(Benefits, Make4SplitsByMonth)
{
    Case s;
    s.rabVrem = 4;
    make(s);
    // Set straight in the boxes without sheet(), since Make_4 works from the dates and the
    // six-month answer and nothing is saved.
    form->box.Text4 = ymd(2026, 1, 20);
    form->box.Text5 = ymd(2026, 3, 5);
    form->box.Combo5 = 2;
    form->Make_4();
    // January 2026: the 20th (Tuesday) to the 23rd and the 26th to the 30th
    // are 9 working days; February 20; 1 to 5 March holds the 2nd, 4th and
    // 5th (the 3rd is a holiday).
    EXPECT_EQ(form->Br4, 3);
    // Read as month 01, year 2026, days 20 to 31, 09 working days and 4 hours a day.
    EXPECT_EQ(form->R4[0], "0120262031094");
    EXPECT_EQ(form->R4[1], "0220260128204");
    EXPECT_EQ(form->R4[2], "0320260105034");
    EXPECT_EQ(form->R4[3], "");
    // Without six months until 10 February (current year 2026): January
    // counts nothing, February from the 11th (13 working days), March all.
    form->box.Combo5 = 1;
    form->box.Text14 = ymd(2026, 2, 10);
    form->Make_4();
    EXPECT_EQ(form->R4[0], "0120262031004");
    // The piece keeps its own limits, 01 to 28. The late start changes only the count, which drops
    // from 20 to 13.
    EXPECT_EQ(form->R4[1], "0220260128134");
    EXPECT_EQ(form->R4[2], "0320260105034");
    // On a piece's last day: that piece counts nothing; without a date no
    // piece counts.
    form->box.Text14 = ymd(2026, 2, 28);
    form->Make_4();
    EXPECT_EQ(form->R4[1], "0220260128004");
    EXPECT_EQ(form->R4[2], "0320260105034");
    form->box.Text14 = Date();
    form->Make_4();
    EXPECT_EQ(form->R4[2], "0320260105004");
}

// --- The save's checks ----------------------------------------------------------------

TEST_F(Benefits, PeriodAndSeriesChecks)
{
    make();
    struct Row {
        // Each row changes one thing in a sheet that would otherwise be accepted, and an expected
        // fault is compared with the whole box, so a second, unexpected fault would show up too.
        const char* name;
        std::string series;
        int year;
        Date from, to;
        std::string fault; // empty: accepted
    } cases[] = {
        {"EightMonths", "A", 2026, ymd(2026, 1, 28), ymd(2026, 8, 3), ""},
        {"NineMonths", "A", 2026, ymd(2026, 1, 28), ymd(2026, 9, 3), "- грешен период на болничния лист\r\n"},
        {"CyrillicBIn2011", "Б", 2011, ymd(2026, 12, 1), ymd(2026, 12, 2), ""},
        {"CyrillicBIn2012", "Б", 2012, ymd(2026, 12, 1), ymd(2026, 12, 2), "- грешна серия на болничния лист\r\n"},
        {"YearAhead", "A", 2027, ymd(2026, 12, 1), ymd(2026, 12, 2), "- грешна година на болничния лист\r\n"},
        {"EndBeforeStart", "A", 2026, ymd(2026, 12, 3), ymd(2026, 12, 2), "- грешен период на болничния лист\r\n"},
    };
    long n = 10;
    // A new number each time, so no case meets the document of an accepted one before it and every
    // accepted save adds exactly one row.
    for (const Row& c : cases) {
        firm->prompter.clear();
        sheet(++n, c.from, c.to);
        // Series and year are overwritten after sheet() has already looked up the number, so it is
        // the save's own checks that have to catch them.
        form->box.Text2 = c.series;
        form->box.Text3 = c.year;
        form->box.Text11 = c.from;
        form->box.Text13 = c.from;
        const auto before = rows("DOC_NOI").size();
        const FrmBol::Outcome o = form->save();
        if (c.fault.empty()) {
            EXPECT_EQ(o, FrmBol::Outcome::Hide) << c.name;
            EXPECT_EQ(rows("DOC_NOI").size(), before + 1) << c.name;
        } else {
            EXPECT_EQ(o, FrmBol::Outcome::Stay) << c.name;
            EXPECT_EQ(lastText(), ErrorsHead + c.fault + ErrorsTail) << c.name;
            EXPECT_EQ(rows("DOC_NOI").size(), before) << c.name;
        }
    }
}

TEST_F(Benefits, AppendixChecks)
{
    make();
    struct Row {
        const char* name;
        // Applied to a complete sheet that would pass, so the expected faults come from this
        // change alone.
        std::function<void(FrmBol&)> change;
        std::string fault;
    } cases[] = {
        {"NoKind", [](FrmBol& f) { f.box.Combo3.clear(); }, "- не е въведен вида на отсъствието\r\n"},
        {"NoIncoming", [](FrmBol& f) { f.box.Text12.clear(); }, "- пропуснат входящ номер\r\n"},
        {"NeitherAnswer", [](FrmBol& f) { f.box.Combo5 = 3; },
         "- не е въведено дали лицето има или няма 6 или 12 месеца осигурителен стаж\r\n"},
        {"BothAnswers", [](FrmBol& f) { f.box.Combo6 = 1; },
         "- въвежда се едно от двете 6 или 12 месеца осигурителен стаж\r\n"
         "- не трябва да се попълват данни за 12 месеца стаж\r\n"},
        {"InsuredWithInterruption", [](FrmBol& f) { f.box.Text17 = ymd(2026, 12, 8); },
         "- не трябва да се въвежда дата на прекъсване на осигуряването, ако лицето е осегурено за риска\r\n"},
        {"NotInsuredNoDates", [](FrmBol& f) { f.box.Combo4 = 1; },
         "- поне една от датите за прекратяване на осигуряването или правоотношението трябва да е попълнена\r\n"},
        {"NotInsuredTerminationInside",
         [](FrmBol& f) {
             // Not insured needs at least one date of interruption or termination. The 8th lies
             // within the sheet of the 7th to the 9th and is accepted.
             f.box.Combo4 = 1;
             f.box.Text16 = ymd(2026, 12, 8);
         },
         ""},
        {"NotInsuredTerminationAfter",
         [](FrmBol& f) {
             f.box.Combo4 = 1;
             // The 20th is after the sheet's last day, so the date is filled in but still refused.
             f.box.Text16 = ymd(2026, 12, 20);
         },
         "- некоректна дата на прекратяване на правоотношението\r\n"},
        {"SixMonthDateWithYes", [](FrmBol& f) { f.box.Text14 = ymd(2026, 12, 8); },
         "- датата за 6 месеца трябва да е празна при условие, че лицето има 6 месеца стаж\r\n"},
        {"SixMonthDateOutside",
         [](FrmBol& f) {
             f.box.Combo5 = 1;
             // 8 November is before the sheet begins. When the six months are missing, the day
             // they are reached has to fall within the sheet.
             f.box.Text14 = ymd(2026, 11, 8);
         },
         "- датата за 6 месеца трябва да е в периода на болничния лист\r\n"},
        {"Maternity183WithSixMonths", [](FrmBol& f) { f.box.Combo3 = "183"; },
         "- не трябва да се попълват данни за 6 месеца стаж\r\n"},
        {"TransferWithoutDate", [](FrmBol& f) { f.box.Text18 = 50; },
         "- не е попълнена датата на трудоустрояване\r\n"},
        {"TransferWithoutOrder", [](FrmBol& f) { f.box.Text19 = ymd(2026, 12, 1); },
         "- не е попълнен номера на заповедта за трудоустрояване\r\n"
         "- не е попълнена датата на заповедта за трудоустрояване\r\n"
         "- не е попълнено среднодневно брутно трудово възнаграждение\r\n"},
    };
    long n = 100;
    for (const Row& c : cases) {
        firm->prompter.clear();
        sheet(++n, ymd(2026, 12, 7), ymd(2026, 12, 9));
        c.change(*form);
        const FrmBol::Outcome o = form->save();
        // For an accepted case only the outcome matters; there is no error box to take apart.
        if (c.fault.empty()) {
            EXPECT_EQ(o, FrmBol::Outcome::Hide) << c.name;
            continue;
        }
        EXPECT_EQ(o, FrmBol::Outcome::Stay) << c.name;
        // The lines come in the order of the checks; compare as a set of lines.
        std::string text = lastText();
        EXPECT_EQ(text.rfind(ErrorsHead, 0), 0u) << c.name;
        std::size_t at = 0;
        // Cuts the expected text after each \r\n and looks for every piece in the box. Only
        // missing lines fail: a further fault in the box would pass here.
        for (std::size_t nl; (nl = c.fault.find("\r\n", at)) != std::string::npos; at = nl + 2)
            EXPECT_NE(text.find(c.fault.substr(at, nl + 2 - at)), std::string::npos) << c.name << ": " << text;
    }
}

TEST_F(Benefits, SelfInsuredNeedsNoIncomingNumber)
{
    Case s;
    s.vidOsig = "12";
    make(s);
    sheet(5, ymd(2026, 12, 7), ymd(2026, 12, 9));
    // The same empty incoming number is refused for the other insured kinds, as the "NoIncoming"
    // case shows; only the insured kind '12' lets it through.
    form->box.Text12.clear();
    form->box.Text13 = Date();
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
}

TEST_F(Benefits, AppendixCountQuestionBefore2016)
{
    Case s;
    s.year = 2015;
    s.month = 6;
    s.today = ymd(2015, 6, 10);
    make(s);
    const std::string noLine = "- несъответствие между въведените приложения 15 и списъка с приложени документи. Ако "
                               "например имате 2 приложения 15 в списъка с приложени документи трябва да изберете два "
                               "пъти документа приложение 15 (18;18;) !";
    sheet(1, ymd(2015, 6, 8), ymd(2015, 6, 9));
    // The list has no 18 while one appendix 15 is being entered. Before 2016 the two must agree,
    // so the save asks whether to correct the list.
    form->box.Text6 = "14;";
    firm->prompter.script({frame::Answer::No});
    EXPECT_EQ(form->save(), FrmBol::Outcome::Stay);
    EXPECT_EQ(lastText(), ErrorsHead + noLine + ErrorsTail);
    // A refused save leaves the form as it was, so the second try needs no refilling. Yes adds the
    // missing code, making "14;18;" and a count of 2.
    firm->prompter.script({frame::Answer::Yes});
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(std::string(text::trim(rows("DOC_NOI")[0].get("KdDoc").asText())), "14;18;");
    EXPECT_EQ(rows("DOC_NOI")[0].get("BrDoc").asNumber(), 2);
    // Two appendices counted where the list has three: Yes replaces them.
    sheet(2, ymd(2015, 6, 8), ymd(2015, 6, 9));
    form->box.Text6 = "18;14;18;18;";
    // Text9 is the number of appendices. The three 18s of the list are all taken out and two put
    // at its end: "18;14;18;18;" becomes "14;18;18;".
    form->box.Text9 = 2;
    firm->prompter.script({frame::Answer::Yes});
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(std::string(text::trim(rows("DOC_NOI")[1].get("KdDoc").asText())), "14;18;18;");
}

TEST_F(Benefits, SavingTwiceAndAnotherInsuredKind)
{
    make();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // Kept for the comparison after the second save: a pending sheet that is saved again must not
    // add its absence lines a second time.
    const auto firstLines = absences();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    // The look-up has found the pending sheet, so the save that follows changes its rows and the
    // counts stay at one in all three tables.
    EXPECT_TRUE(form->state.remove);
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(rows("DOC_NOI").size(), 1u);
    EXPECT_EQ(rows("DOC_P15").size(), 1u);
    EXPECT_EQ(rows("DOC_P15D").size(), 1u);
    EXPECT_EQ(absences(), firstLines) << "a correction generates nothing";

    // The pending sheet under another insured kind: a second appendix, no
    // second document (the mending), and its absences.
    (*firm->z().wzPerson)[*firm->z().wzPersonRow].set("zpVidOsig", Value("02"));
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    // Text8 is the place of this appendix and Text9 how many there are: the second of two.
    EXPECT_EQ(form->box.Text8, 2);
    EXPECT_EQ(form->box.Text9, 2);
    EXPECT_EQ(form->box.Text12, "7") << "copied from the document";
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(rows("DOC_NOI").size(), 1u);
    ASSERT_EQ(rows("DOC_P15").size(), 2u);
    EXPECT_EQ(rows("DOC_P15")[1].get("PNom").asNumber(), 2);
    EXPECT_EQ(rows("DOC_P15D").size(), 2u);
}

TEST_F(Benefits, FailedWriteLeavesTheTablesAsTheyWere)
{
    make();
    auto io = std::make_shared<payroll::test::FailingWrites>();
    // The dot after DOC_P15 ends the name, so that a failure meant for this table does not hit
    // DOC_P15D as well.
    for (const char* table : {"DOC_NOI", "DOC_P15.", "DOC_P15D"}) {
        // A new form for every round, with the failing writer passed in place of the usual one.
        form = std::make_unique<FrmBol>(firm->z(), [] { return ymd(2026, 12, 10); }, io);
        form->open();
        sheet(3, ymd(2026, 12, 7), ymd(2026, 12, 9));
        io->name = table;
        // Armed only after the sheet is filled in, so the failure falls on the save's own writes.
        io->armed = true;
        firm->prompter.clear();
        EXPECT_EQ(form->save(), FrmBol::Outcome::Stay) << table;
        EXPECT_EQ(firm->prompter.last().title, frame::TitleError) << table;
        // All three are checked whichever one failed. When the last of them cannot be written, the
        // rows already placed in the others have to be taken back too.
        for (const char* t : {"DOC_NOI", "DOC_P15", "DOC_P15D"})
            EXPECT_TRUE(rows(t).empty()) << table << " " << t;
        EXPECT_FALSE(form->Kor);
    }
}

// --- The panel's defaults ------------------------------------------------------------

TEST_F(Benefits, PanelDefaults)
{
    Case s;
    s.left = ymd(2026, 12, 5);
    s.hired = ymd(2026, 9, 20);
    make(s);
    // Leaving on the 5th, the sheet from the 7th: not insured, insurance
    // ended on the 6th.
    begin(1, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->box.Text12, "2") << "an empty register counts as 1";
    EXPECT_EQ(form->box.Combo4, 1);
    // The insurance ends the day after leaving: the 5th gives the 6th. The sheet starts on the
    // 7th, later than that, so the person counts as not insured.
    EXPECT_EQ(form->box.Text17, ymd(2026, 12, 6));
    EXPECT_EQ(form->box.Text16, ymd(2026, 12, 6));
    EXPECT_EQ(form->box.Text8, 1);
    EXPECT_EQ(form->box.Text9, 1);
    // The salaried fixture has ten years of service.
    EXPECT_EQ(form->box.Combo5, 2);
    EXPECT_EQ(form->box.Combo6, 3);
    // Leaving on the day before the start: insured, the interruption on the start.
    begin(2, ymd(2026, 12, 6), ymd(2026, 12, 9));
    // Now the sheet starts on the 6th, the very day of the interruption. That is not after it, so
    // she still counts as insured, though the date is filled in.
    EXPECT_EQ(form->box.Combo4, 2);
    EXPECT_EQ(form->box.Text17, ymd(2026, 12, 6));
}

TEST_F(Benefits, MarkedNumberWithTwoAppendicesAsksInPlural)
{
    make();
    // Two appendices of one number under different insured kinds, and no pending document for it
    // in DOC_NOI. The form treats the number as one already handed over and asks about both in one
    // question.
    payroll::test::appendRow(firm->folder(), "DOC_P15", {{"Egn", Value(EgnA)}, {"BolNo", Value("A20260000001")},
                                                         {"Vid_Osg", Value("01")}, {"PNom", Value(1)}});
    payroll::test::appendRow(firm->folder(), "DOC_P15", {{"Egn", Value(EgnA)}, {"BolNo", Value("A20260000001")},
                                                         {"Vid_Osg", Value("02")}, {"PNom", Value(2)}});
    form->chooseSection(1);
    form->box.Text1 = 1;
    form->box.Text2 = "A";
    form->box.Text3 = 2026;
    firm->prompter.script({frame::Answer::No});
    // No means the number is not to be used again: the form closes and both appendices stay.
    EXPECT_EQ(form->leaveNumber(), FrmBol::Outcome::Hide);
    EXPECT_NE(lastText().find("въведени приложения 15"), std::string::npos);
    EXPECT_EQ(rows("DOC_P15").size(), 2u);
}

TEST_F(Benefits, PendingCountWarning)
{
    make();
    // The rows belong to B while A is the selected person, so the count is over the whole firm.
    for (int i = 0; i < 49; ++i)
        payroll::test::appendRow(firm->folder(), "DOC_NOI",
                                 {{"EGN", Value(EgnB)}, {"VDoc", Value("1")}, {"DDoc", Value("0")},
                                  {"BolNo", Value(composeBolNo("A", 2026, i + 1))}});
    FrmBol f(firm->z(), [] { return ymd(2026, 12, 10); });
    f.open();
    EXPECT_TRUE(firm->prompter.shown().empty());
    // The fiftieth is a document of another section, so the sections are counted together. 49 rows
    // open quietly and 50 bring the warning.
    payroll::test::appendRow(firm->folder(), "DOC_NOI",
                             {{"EGN", Value(EgnB)}, {"VDoc", Value("2")}, {"DDoc", Value("0")}});
    // The pending documents are counted when a form opens, so the new row needs a new form to be
    // noticed.
    FrmBol g(firm->z(), [] { return ymd(2026, 12, 10); });
    g.open();
    EXPECT_NE(lastText().find("Вие сте въвели към момента 50."), std::string::npos);
    EXPECT_EQ(firm->prompter.last().title, frame::TitleStrong);
}

TEST_F(Benefits, DeleteErasesOnlyTheInstituteFile)
{
    make();
    const fs::path noi = firm->folder() / "noi";
    fs::create_directories(noi);
    // The stored name decides what a delete may erase: a file name with the institute's prefix,
    // then a path that leads out of the folder, then a plain name of another file. Only the first
    // is erased; the rows go in all three cases.
    for (const char* name : {"p9Save_4.xml", "../x.xml", "other.xml"}) {
        sheet(4, ymd(2026, 12, 7), ymd(2026, 12, 9));
        EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
        {
            auto t = data::openTable(firm->folder(), "DOC_NOI");
            // In the 2016 mode KdDoc keeps the name of the sheet's XML file. The save above ran
            // without a NoiPath, so the name is put in by hand.
            data::replaceFields(t, data::readRows(t).back().recno, {{"KdDoc", Value(name)}});
        }
        // Written again in every round, since the first round erases one of them.
        std::ofstream(noi / "p9Save_4.xml") << "x";
        std::ofstream(noi / "other.xml") << "x";
        std::ofstream(firm->folder() / "x.xml") << "x";
        // Set before the sheet is looked up again, so the form loads the stored name as a file and
        // not as a list of codes.
        firm->z().oOb->NoiPath = noi.string();
        sheet(4, ymd(2026, 12, 7), ymd(2026, 12, 9));
        firm->prompter.script({frame::Answer::Yes, frame::Answer::Yes});
        EXPECT_EQ(form->remove(), FrmBol::Outcome::Hide);
        // Cleared so that the next round's save is again an ordinary one that writes no XML.
        firm->z().oOb->NoiPath.clear();
        EXPECT_EQ(fs::exists(noi / "p9Save_4.xml"), std::string(name) != "p9Save_4.xml") << name;
        EXPECT_TRUE(fs::exists(noi / "other.xml")) << name;
        EXPECT_TRUE(fs::exists(firm->folder() / "x.xml")) << name;
        EXPECT_TRUE(rows("DOC_NOI").empty()) << name;
        EXPECT_TRUE(rows("DOC_P15").empty()) << name;
        EXPECT_TRUE(rows("DOC_P15D").empty()) << name;
    }
}

TEST_F(Benefits, BankCodeAndBicOnlyWarn)
{
    make();
    // The bank lists live in the template folder, not the firm's. They may or may not be there
    // already, so each is created only when missing.
    const fs::path tmpl = frame::templateFolderOf(firm->z());
    for (const char* t : {"Bank_Kod", "Bank_Bic"})
        if (!data::tableExists(tmpl, t))
            data::createTable(tmpl, data::tableDef(t)).close();
    payroll::test::appendRow(tmpl, "Bank_Kod",
                             {{"B_Kod", Value("BNBG9661")}, {"B_Bic", Value("BNBGBGSD")}, {"B_Ime", Value("БНБ")}});
    payroll::test::appendRow(tmpl, "Bank_Bic", {{"Bic", Value("UNCRBGSF")}, {"Ime", Value("УниКредит")}});
    payroll::test::appendRow(tmpl, "Bank_Bic", {{"Bic", Value("BNBGBGSD")}, {"Ime", Value("БНБ")}});
    // The form that make() opened has read the banks before these rows existed; a new one sees
    // them.
    FrmBol f(firm->z(), [] { return ymd(2026, 12, 10); });
    f.open();
    ASSERT_GE(f.banks().size(), 2u);
    EXPECT_TRUE(std::is_sorted(f.banks().begin(), f.banks().end(),
                               [](const Bank& a, const Bank& b) { return a.name < b.name; }))
        << "ordered by name";
    f.chooseSection(2);
    f.setDeclared(true);
    EXPECT_TRUE(f.state.account);
    f.box.Text7 = "BG80BNBG96611020345678";
    // The account belongs to BNBG and the code chosen is UNCRBGSF. The IBAN is sound in itself, so
    // lIban stays true and only the mismatch is told.
    f.box.Combo2 = "UNCRBGSF";
    firm->prompter.clear();
    f.leaveIban();
    EXPECT_TRUE(f.lIban);
    EXPECT_EQ(lastText(), MsgBankMismatch);
    f.box.Text7 = "BG41XXXX99991234567890"; // valid, but no such bank code
    f.leaveIban();
    EXPECT_TRUE(f.lIban);
    EXPECT_EQ(lastText(), MsgNoBankCode);
    EXPECT_EQ(f.save(), FrmBol::Outcome::Hide) << "both only warn";
    EXPECT_EQ(rows("DOC_NOI")[0].get("BBic").asText().substr(0, 8), "UNCRBGSF");
    // Clearing the declared account asks before it drops the data.
    FrmBol g(firm->z(), [] { return ymd(2026, 12, 10); });
    g.open();
    g.chooseSection(2);
    EXPECT_EQ(g.box.Text7, "BG41XXXX99991234567890") << "the pending document's account";
    // No keeps the mark and the account; only Yes drops both.
    firm->prompter.script({frame::Answer::No});
    g.setDeclared(false);
    EXPECT_TRUE(g.box.Check2);
    firm->prompter.script({frame::Answer::Yes});
    g.setDeclared(false);
    EXPECT_FALSE(g.box.Check2);
    EXPECT_TRUE(g.box.Text7.empty());
}

TEST_F(Benefits, The2016ModeOpensOnTheSickLeave)
{
    make();
    // The form only looks at whether a path is set when it opens, so the folder is not created
    // here.
    firm->z().oOb->NoiPath = (firm->folder() / "noi").string();
    FrmBol f(firm->z(), [] { return ymd(2026, 12, 10); });
    f.open();
    EXPECT_EQ(f.box.Combo1, 1);
    EXPECT_EQ(f.box.Combo3, "181");
    EXPECT_FALSE(f.state.sectionList);
    EXPECT_FALSE(f.state.check1);
    EXPECT_FALSE(f.state.list1);
    EXPECT_TRUE(f.state.panelEnabled);
    firm->z().oOb->NoiPath.clear();
}

TEST_F(Benefits, The2016SaveWritesTheSheetsXmlUnderOneName)
{
    make();
    frame::ZPbl& ob = *firm->z().oOb;
    linkDesktop();
    const fs::path folder = firm->folder().parent_path() / "NOI" / "c_123456789";
    // Reads the folder anew at each call. The prefix leaves out the company's own XML, which lies
    // in the same folder.
    const auto sheets = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().starts_with("p9Save"))
                out.push_back(e.path().filename().string());
        return out;
    };
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    ASSERT_EQ(sheets().size(), 1u);
    const std::string name = sheets()[0];
    // The register row keeps the file's name. A later save can therefore write to the same file
    // instead of adding another.
    EXPECT_EQ(std::string(text::trim(rows("DOC_NOI")[0].get("KdDoc").asText())), name);
    // A second copy stays with the firm, filed by year and named by ЕГН and sheet number. The same
    // size is taken as the sign that both were written in full.
    const fs::path copy = firm->folder() / "NOI" / "2026" / (std::string(EgnA) + "_" + form->number() + ".Xml");
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(fs::file_size(copy), fs::file_size(folder / name));

    // Saved again: the kept name, one file.
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->box.Text6, name);
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    EXPECT_EQ(sheets(), std::vector<std::string>{name});

    // The kept file gone (renamed by the desktop program): said, and written again.
    fs::remove(folder / name);
    firm->prompter.clear();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // The missing name is told, and the sheet is then written under that same name, so the folder
    // again holds one file.
    EXPECT_EQ(lastText(), std::string(MsgNoiRenamed) + name + ".");
    EXPECT_EQ(sheets(), std::vector<std::string>{name});

    // A Company file that cannot be read stops the files: nothing kept.
    fs::remove(folder / "c_123456789.xml");
    fs::remove(folder / name);
    firm->prompter.clear();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    form->save();
    EXPECT_NE(lastText().find("c_123456789.xml"), std::string::npos) << lastText();
    EXPECT_TRUE(sheets().empty());
    ob.NoiPath.clear();
}

TEST_F(Benefits, The2016SaveFillsItsDiaryRowAndAsksWhileTheDiaryIsHeld)
{
    make();
    frame::ZPbl& ob = *firm->z().oOb;
    linkDesktop();
    const fs::path diary = firm->folder() / "NOI" / "OpisBol_P15.xlsx";
    // The second save has to find its row by the sheet number and fill it again: row 5 is filled
    // and row 6 stays empty.
    for (int i = 0; i < 2; ++i) { // saved twice: one row
        sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
        EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    }
    {
        xlsx::Workbook wb = xlsx::Workbook::open(diary);
        ASSERT_TRUE(wb.findSheet("2026"));
        const xlsx::Sheet s = wb.sheet(*wb.findSheet("2026"));
        EXPECT_EQ(s.value(5, 1).number, 7);
        EXPECT_EQ(s.text(5, 4), EgnA);
        EXPECT_EQ(s.text(5, 5), form->number());
        EXPECT_EQ(s.text(5, 11), "01");
        // 7 to 9 December is three days, both ends counted.
        EXPECT_EQ(s.value(5, 12).number, 3);
        EXPECT_TRUE(s.isEmpty(6, 5));
    }

    // Held by another user: Yes keeps the form open to save again, No lets it close.
    const std::string before = kb::testing::readFile(diary);
    // The lock file an office program leaves beside an open workbook; its presence alone makes the
    // diary count as held.
    std::ofstream(firm->folder() / "NOI" / ".~lock.OpisBol_P15.xlsx#") << "x";
    for (const auto answer : {frame::Answer::Yes, frame::Answer::No}) {
        firm->prompter.clear();
        firm->prompter.script({answer});
        sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
        // The register is saved in either case. Yes only keeps the form open for another try at
        // the diary, and No closes it with the row left unwritten.
        EXPECT_EQ(form->save(), answer == frame::Answer::Yes ? FrmBol::Outcome::Stay : FrmBol::Outcome::Hide);
        EXPECT_EQ(lastText(), MsgDiaryHeld);
        EXPECT_EQ(firm->prompter.last().title, TitleDiaryHeld);
    }
    EXPECT_EQ(kb::testing::readFile(diary), before);
    ob.NoiPath.clear();
}

TEST_F(Benefits, TheTextFileRunsDiaryWarnsOfASecondRunAndStopsWhileHeld)
{
    Case c;
    c.e15 = false;
    make(c);
    // Filled in by hand, since this diary takes a document and the names directly and needs no row
    // in the register.
    Document d;
    d.EGN = EgnA;
    d.VDoc = "1";
    d.BolNo = "А26000000001";
    d.BolOt = ymd(2026, 12, 1);
    d.BolDo = ymd(2026, 12, 4);
    d.OKod = "181";
    d.KdDoc = "01;";
    // The second run meets the sheet of the month made by the first. It warns but still writes,
    // and the new row goes below the old one: rows 5 and 6 hold the same number.
    for (int run = 0; run < 2; ++run) {
        firm->prompter.clear();
        DiaryOfTheRun diary(firm->z(), ymd(2026, 12, 10));
        ASSERT_TRUE(diary.open());
        if (run == 0) {
            EXPECT_TRUE(firm->prompter.shown().empty());
        } else { // the month's sheet is there: rows may be doubled
            EXPECT_EQ(lastText(), MsgDiaryExists);
            EXPECT_EQ(firm->prompter.last().icon, frame::Icon::Exclamation);
        }
        EXPECT_TRUE(diary.write(d, "Иван", "", "Петров"));
        EXPECT_TRUE(diary.finish());
        EXPECT_EQ(diary.suffix(), "2026");
    }
    const fs::path file = firm->folder() / "NOI" / "OpisBol_2026.xlsx";
    {
        xlsx::Workbook wb = xlsx::Workbook::open(file);
        EXPECT_EQ(wb.sheetNames().front(), "Декември");
        EXPECT_EQ(wb.sheet(0).text(5, 4), "А26000000001");
        EXPECT_EQ(wb.sheet(0).text(6, 4), "А26000000001");
    }

    std::ofstream(firm->folder() / "NOI" / ".~lock.OpisBol_2026.xlsx#") << "x";
    // Taken just before the held run, to show that the file does not change by a single byte.
    const std::string before = kb::testing::readFile(file);
    firm->prompter.clear();
    DiaryOfTheRun held(firm->z(), ymd(2026, 12, 10));
    EXPECT_FALSE(held.open());
    EXPECT_EQ(lastText(), MsgDiaryHeld);
    EXPECT_EQ(firm->prompter.last().title, TitleDiaryHeld);
    EXPECT_EQ(firm->prompter.last().icon, frame::Icon::Stop);
    // After a failed open() both later steps refuse as well, so a caller that goes on does no harm
    // to the workbook.
    EXPECT_FALSE(held.write(d, "Иван", "", "Петров"));
    EXPECT_FALSE(held.finish());
    EXPECT_EQ(kb::testing::readFile(file), before);
}

TEST_F(Benefits, TextFilesOfThePendingSetAndTheMarking)
{
    make();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    // A document of someone not in zKadri: in neither file, marked all the same.
    payroll::test::appendRow(firm->folder(), "DOC_NOI",
                             {{"EGN", Value("9999999999")}, {"VDoc", Value("2")}, {"DDoc", Value("0")}});
    const auto rows = pendingSet(firm->z(), true);
    // Two rows are pending, but only the one whose person is known comes back, joined with its
    // appendix.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].appendix.has_value());
    const KindCounts counts = countKinds(rows);
    // Indexed by section less one. The section II row of the unknown person is not counted either,
    // so the totals agree with what the files will hold.
    EXPECT_EQ(counts.documents[0], 1);
    EXPECT_EQ(counts.documents[1], 0);

    PoppHeader h;
    h.Bulstat = "123456789";
    h.documents = counts.documents;
    h.attached = counts.attached;
    const PopoContext c{"123456789", true, "Мария", "Иванова", "Управител", "471208935"};
    // The file names are built from the Bulstat, so without one there can be no names and the call
    // throws before anything is written.
    EXPECT_THROW(textFileNames(firm->z(), "2015", ymd(2026, 12, 10)), NoiFileError) << "no Bulstat";
    firm->z().oOb->Bulstat = "123456789";
    const TextFiles files = textFileNames(firm->z(), "2015", ymd(2026, 12, 10));
    // The mark, the Bulstat, the year and month, and the day. Two runs on one day therefore give
    // the same names.
    EXPECT_EQ(files.header.filename().string(), "POPP2015_123456789_202612_20261210.TXT");
    writeTextFiles(files, h, rows, c);
    const std::string detail = [&] {
        std::ifstream in(files.detail, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(text::cp1251ToUtf8(detail), popoRecord(rows[0], c)) << "Windows-1251, one record";
    EXPECT_TRUE(fs::exists(files.header));

    // A sick leave without its appendix row stops the run: nothing written.
    std::vector<PopoRow> lacking = rows;
    lacking[0].appendix.reset();
    // The good files of the step above are removed first; otherwise finding none after the failure
    // would prove nothing.
    fs::remove(files.header);
    fs::remove(files.detail);
    EXPECT_THROW(writeTextFiles(files, h, lacking, c), NoiFileError);
    EXPECT_FALSE(fs::exists(files.header));
    EXPECT_FALSE(fs::exists(files.detail));
    // The run leaves such a sheet out, names it, and writes the others.
    lacking.push_back(rows[0]);
    std::vector<std::string> left;
    const std::vector<PopoRow> going = withoutLackingAppendix(lacking, true, left);
    ASSERT_EQ(going.size(), 1u);
    EXPECT_TRUE(going[0].appendix.has_value());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("няма данни за приложение 15"), std::string::npos);
    EXPECT_NE(left[0].find(std::string(text::trim(rows[0].doc.BolNo))), std::string::npos);

    // Two, not one: the row of the unknown person is marked too, although it was in neither file,
    // so nothing stays pending.
    EXPECT_EQ(markHandedOver(firm->z(), ymd(2026, 12, 10)), 2);
    EXPECT_TRUE(pendingSet(firm->z(), true).empty());
}

// Inputs that pass every check: a representative by ЕГН with a card, a
// bearer with a Latin letter and a sign the removal set drops.
PPisInputs validInputs()
{
    PPisInputs in;
    in.who.representative = {"Мария", "", "Иванова", "Управител", "7001010006", 0, "640000001", ymd(2015, 3, 5),
                             "МВР София"};
    // In the text file and in POPP.MEM these come out as Иван and Иванов: the Latin X and the
    // exclamation mark are dropped and the inputs still pass.
    in.who.bearer = {"ИванX", "Петров", "Иванов!", "", "8001010008", 0, "640000002", ymd(2016, 1, 2),
                     "МВР Пловдив"};
    return in;
}

std::string fileText(const fs::path& p)
{
    // Binary, so line ends come through unchanged. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Benefits, TheRunOfTheTextFilesAndTheDaysQuestion)
{
    make();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    firm->z().oOb->Bulstat = "123456789";
    const Date today = ymd(2026, 12, 10);
    const fs::path noi = firm->folder() / "NOI";
    std::vector<expr::FieldMap> letters;
    // Stands in for the making of the letter: it keeps the values it is given, so the test can
    // count the calls and later lay the values out itself.
    const LetterMaker letter = [&](const expr::FieldMap& v) { letters.push_back(v); };
    auto& prompter = firm->prompter;

    // Refused: every failed check in one message, nothing stored or written.
    prompter.clear();
    PPisInputs empty;
    // The checks come before everything else, so a refusal leaves no POPP.MEM and does not even
    // create the NOI folder.
    EXPECT_EQ(runTextFiles(firm->z(), empty, today, nullptr, letter), RunEnd::Refused);
    EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ");
    EXPECT_TRUE(prompter.last().text.starts_with(std::string(MsgRunErrors) + "\r\n- грешно въведено име на "
                                                 "представляващ\r\n"))
        << prompter.last().text;
    EXPECT_TRUE(prompter.last().text.ends_with("- грешка при въвеждане на РПУ издавало личната карта на "
                                               "представляващ\r\n"));
    EXPECT_FALSE(fs::exists(firm->folder() / "POPP.MEM"));
    EXPECT_FALSE(fs::exists(noi));

    prompter.clear();
    // The null pointer means no diary, and the completion text then names none.
    EXPECT_EQ(runTextFiles(firm->z(), validInputs(), today, nullptr, letter), RunEnd::Done);
    const TextFiles files = textFileNames(firm->z(), "2015", today);
    ASSERT_TRUE(fs::exists(files.header));
    ASSERT_TRUE(fs::exists(files.detail));
    EXPECT_NE(text::cp1251ToUtf8(fileText(files.header)).find("\"Иван\",\"Петров\",\"Иванов\""), std::string::npos);
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].text, completionText(std::nullopt));
    EXPECT_EQ(prompter.shown()[1].text, MsgRunDone);
    // POPP.MEM keeps the values as written; the letter sees them and the counts.
    const SettingsFile mem = SettingsFile::read(firm->folder() / "POPP.MEM");
    EXPECT_EQ(mem.text("Popp_PIme"), "Иван");
    EXPECT_EQ(mem.text("Popp_EgnB"), "7001010006");
    ASSERT_EQ(letters.size(), 1u);
    data::Value v;
    ASSERT_TRUE(letters[0].get("DOC_PRIL11", v));
    EXPECT_EQ(v.asText(), "1");
    ASSERT_TRUE(letters[0].get("POPP_PFAM", v));
    EXPECT_EQ(v.asText(), "Иванов");
    ASSERT_TRUE(letters[0].get("EBOL", v));
    EXPECT_EQ(v.asText(), "2015");

    // The same day again: No leaves both files as they were and ends the run.
    const std::string header = fileText(files.header);
    // A marker in place of the real contents: it stays when the user declines, and is gone when
    // the files are written again.
    std::ofstream(files.detail, std::ios::binary) << "earlier";
    prompter.clear();
    prompter.script({frame::Answer::No});
    EXPECT_EQ(runTextFiles(firm->z(), validInputs(), today, nullptr, letter), RunEnd::Declined);
    EXPECT_EQ(prompter.last().text, MsgDayFiles);
    EXPECT_EQ(prompter.last().defaultAnswer, frame::Answer::Yes);
    EXPECT_EQ(fileText(files.detail), "earlier");
    EXPECT_EQ(fileText(files.header), header);
    // Declining ends the run before the letter, so there is still only the first one.
    EXPECT_EQ(letters.size(), 1u);
    prompter.script({frame::Answer::Yes});
    EXPECT_EQ(runTextFiles(firm->z(), validInputs(), today, nullptr, letter), RunEnd::Done);
    EXPECT_NE(fileText(files.detail), "earlier");
    EXPECT_EQ(letters.size(), 2u);

    // The letter's layouts and the transfer list over the same values.
    frame::ExpressionHost& host = frame::expressions(firm->z());
    report::FixedTextMetrics metrics;
    // Lays out one report over the given rows and returns its pages as text. The layouts come from
    // the build folder, and the fixed metrics keep the result free of the fonts installed on the
    // machine.
    const auto dump = [&](const std::string& name, const report::RowSource& rows) {
        const report::LayoutLibrary library(fs::path(KB_BINARY_DIR) / "report");
        return report::dumpPages(
            report::paginate(library.load(name), rows, host.evaluator(), host.environment(), metrics));
    };
    report::RowList letterRow;
    letterRow.rows.push_back(letters[0]);
    for (const char* name : {"Pr_Pis_Bol", "Pr_Pis_Bol14", "Pr_Pis_Bol15"}) {
        const std::string d = dump(name, letterRow);
        EXPECT_NE(d.find("1 бр. / 0 прил."), std::string::npos) << name << "\n" << d;
        EXPECT_NE(d.find("Приносител: Иван Петров Иванов, ЕГН 8001010008"), std::string::npos) << name << "\n" << d;
    }
    EXPECT_NE(dump("Pr_Pis_Bol15", letterRow).find("POPP2015"), std::string::npos);
    // The runs write files but mark nothing, so the sheet is still pending and the list has its
    // one row.
    const std::string list = dump("OpisBol", transferRows(pendingSet(firm->z(), true), true));
    EXPECT_NE(list.find(EgnA), std::string::npos) << list;
    EXPECT_NE(list.find("Общо: 1 записа"), std::string::npos) << list;
}

TEST_F(Benefits, OpeningValuesOfTheRepresentativeAndTheBearer)
{
    make();
    struct Case {
        const char* boss;
        const char *first, *middle, *family;
    } cases[] = {
        {"Иван", "Иван", "", "Иван"},
        {"Иван Петров", "Иван", "", "Петров"},
        {" Иван Петров Иванов ", "Иван", "Петров", "Иванов"},
        {"Мария Анна Петрова Иванова", "Мария", "Анна Петрова", "Иванова"},
    };
    firm->z().oOb->VidBos = "Управител";
    for (const Case& c : cases) {
        firm->z().oOb->Boss = c.boss;
        const PoppValues v = openingValues(firm->z());
        EXPECT_EQ(v.representative.first, c.first) << c.boss;
        EXPECT_EQ(v.representative.middle, c.middle) << c.boss;
        EXPECT_EQ(v.representative.family, c.family) << c.boss;
        EXPECT_EQ(v.representative.capacity, "Управител");
    }
    // The bearer of the contract notifications' file.
    SettingsFile u;
    // As long as there is no POPP.MEM, the bearer is taken from the file the contract
    // notifications keep.
    u.set("cPrinos_Egn", Scalar(std::string("8001010008")));
    u.set("cPrinos_Ime", Scalar(std::string("Петър")));
    u.set("cPrinos_LkD", Scalar(ymd(2020, 5, 6)));
    u.write(firm->folder() / "UVED62.MEM");
    PoppValues v = openingValues(firm->z());
    EXPECT_EQ(v.bearer.egn, "8001010008");
    EXPECT_EQ(v.bearer.first, "Петър");
    EXPECT_EQ(v.bearer.cardDate, ymd(2020, 5, 6));

    // POPP.MEM wins; one from before the representative's number was kept
    // leaves his number, card and kind blank.
    PoppValues stored = validInputs().who;
    stored.repKind = 2;
    storePopp(firm->folder(), stored);
    v = openingValues(firm->z());
    EXPECT_EQ(v.representative.egn, "7001010006");
    EXPECT_EQ(v.repKind, 2);
    EXPECT_EQ(v.bearer.office, "МВР Пловдив");
    SettingsFile old = SettingsFile::read(firm->folder() / "POPP.MEM");
    // Without the representative's number his card, its date and his kind are not taken either,
    // although they are still in the file. His names are read as before.
    old.remove("Popp_EgnB");
    old.write(firm->folder() / "POPP.MEM");
    v = openingValues(firm->z());
    EXPECT_EQ(v.representative.first, "Мария");
    EXPECT_EQ(v.representative.egn, "");
    EXPECT_EQ(v.representative.card, "");
    EXPECT_TRUE(v.representative.cardDate.isEmpty());
    EXPECT_EQ(v.repKind, 0);
}

TEST(PPisNoi, LetterAndCompletionNames)
{
    struct Case {
        bool lEPL;
        const char* mark;
        int year;
        const char *tmpl, *layout;
    } cases[] = {
        {false, "", 2012, "NOI_PPISMO__", "Pr_Pis_Bol"},
        {true, "", 2013, "NOI_PPISMO_2013_", "Pr_Pis_Bol"},
        {true, "", 2014, "NOI_PPISMO_2013_", "Pr_Pis_Bol14"},
        {true, "2015", 2014, "NOI_PPISMO_2015_", "Pr_Pis_Bol15"},
    };
    // A mark decides both names, whatever the year. Without one the letter follows lEPL, and the
    // layout follows the year, changing from 2014.
    for (const Case& c : cases) {
        EXPECT_EQ(letterTemplate(c.lEPL, c.mark), c.tmpl);
        EXPECT_EQ(letterLayout(c.mark, c.year), c.layout);
    }
    EXPECT_EQ(completionText(std::string("P15")),
              "Текстовите файлове и файла OpisBol_P15.XLS, бяха създадени успешно в папка NOI на съответната фирма.");
    KindCounts k;
    k.attached[3] = 123456;
    // The second argument is the section and the third picks documents (1) or attachments (2). The
    // value is cut to five digits: 123456 is given as 99999.
    EXPECT_EQ(doc_pril(k, 4, 2), "99999");
    EXPECT_EQ(doc_pril(k, 4, 1), "0");
    // The run's rules hang on the day: both gates are still shut on 30 June 2011 and both open on
    // 1 January 2013.
    const RunGates before = runGates(ymd(2011, 6, 30)), after = runGates(ymd(2013, 1, 1));
    EXPECT_FALSE(before.lP15);
    EXPECT_FALSE(before.lEPL);
    EXPECT_TRUE(after.lP15);
    EXPECT_TRUE(after.lEPL);
}

TEST_F(Benefits, TheRunFillsTheDiaryUnlessAnotherHoldsIt)
{
    make();
    sheet(9, ymd(2026, 12, 7), ymd(2026, 12, 9));
    EXPECT_EQ(form->save(), FrmBol::Outcome::Hide);
    firm->z().oOb->Bulstat = "123456789";
    const Date today = ymd(2026, 12, 10);
    PPisInputs in = validInputs();
    in.diary = true;
    auto& prompter = firm->prompter;
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& m : prompter.shown())
            out.push_back(m.text);
        return out;
    };
    prompter.clear();
    auto diary = sickDiaryOfTheRun(firm->z(), today);
    // The empty letter maker means that no letter is made; the run ends as done all the same.
    ASSERT_EQ(runTextFiles(firm->z(), in, today, diary.get(), {}), RunEnd::Done);
    const fs::path workbook = firm->folder() / "NOI" / "OpisBol_P15.xlsx";
    EXPECT_TRUE(fs::exists(workbook));
    EXPECT_EQ(texts(), (std::vector<std::string>{completionText(std::string("P15")), std::string(MsgRunDone)}));

    // Held by an office program: told, left as it was; the files are written.
    std::ofstream(firm->folder() / "NOI" / "~$OpisBol_P15.xlsx") << "";
    const std::string before = fileText(workbook);
    // With the header gone the run does not ask about the day's files, even though the detail file
    // is still there. The exact list of boxes below relies on it.
    fs::remove(textFileNames(firm->z(), "2015", today).header);
    prompter.clear();
    // A diary object serves one run, so the held workbook is met by a new one.
    diary = sickDiaryOfTheRun(firm->z(), today);
    ASSERT_EQ(runTextFiles(firm->z(), in, today, diary.get(), {}), RunEnd::Done);
    // A held diary does not stop the text files. It is told first, and the completion text then
    // leaves the diary out.
    EXPECT_EQ(texts(), (std::vector<std::string>{std::string(MsgDiaryHeld), completionText(std::nullopt),
                                                 std::string(MsgRunDone)}));
    EXPECT_EQ(prompter.shown()[0].icon, frame::Icon::Stop);
    EXPECT_EQ(fileText(workbook), before);
    EXPECT_TRUE(fs::exists(textFileNames(firm->z(), "2015", today).header));
}

} // namespace
} // namespace kb::benefits::test
