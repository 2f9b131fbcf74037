// The person-month services and the procedures that stored expressions call.

#include <gtest/gtest.h>

#include "calendar/kalen.h"
#include "data/expr/object.h"
#include "declarations/osg_prf.h"
#include "frame/kinds.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/messages.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;

// Runs the text through the firm's own evaluator with the variables of its person-month in the
// environment, so a test reaches a procedure by the path a stored expression takes. What an
// expression changes stays in the firm and is seen by the next call.
Value eval(Firm& firm, std::string_view text)
{
    auto& host = frame::expressions(firm.z());
    return host.evaluator().evaluate(text, host.environment(&firm.sm().variables()));
}

// A firm of May 2024 (23 working days) with one computed person.
struct OnePerson {
    Firm firm;
    std::size_t row = 0;

    // The person's base pay is 1000.00 unless the test says otherwise.
    explicit OnePerson(Person p = base())
    {
        // The order counts: the person is added to an open firm, and compute() takes the row that
        // addPerson() returned. Table rows a test needs go in before open(), as in ProfileSums.
        firm.open();
        // Empty lists get the 2024 percents and a single line '001', so a month without accruals
        // cannot be set up through this struct.
        if (p.percents.empty())
            p.percents = percents2024();
        if (p.akn.empty())
            p.akn = {line("001")};
        row = firm.addPerson(p);
        firm.compute(row);
    }
    ObstSum& sm() { return firm.sm(); }

    static Person base()
    {
        Person p;
        p.osnZap = 1000;
        return p;
    }
};

// The Item_ lookups give 1-based positions and 0 for a code that is not there: with the lines
// '001', '020', '020' the code '020' gives 2. Akn(2, 8) reads property 8 of the second line, its
// days.
TEST(Services, LineLookups)
{
    Person p = OnePerson::base();
    p.akn = {line("001"), absence("020", 1, ymd(2024, 5, 6), ymd(2024, 5, 6), {{7, Value(10.0)}}),
             absence("020", 1, ymd(2024, 5, 7), ymd(2024, 5, 7), {{7, Value(10.0)}})};
    p.aku = {line(" 50"), line("975")};
    OnePerson one(p);
    const ObstSum& s = one.sm();
    EXPECT_EQ(s.Item_Akn("020"), 2); // the first of two
    EXPECT_EQ(s.Item_Akn("050"), 0);
    EXPECT_EQ(s.Item_Aku("975"), 2);
    EXPECT_EQ(s.It_VidN("001"), 1);
    EXPECT_EQ(s.It_VidU(" 50"), 1);
    EXPECT_EQ(s.It_VidU("950"), 0);
    EXPECT_EQ(eval(one.firm, "zFormc.oSm.Item_Akn('020')"), Value(2.0));
    EXPECT_EQ(eval(one.firm, "zFormc.oSm.Akn(2, 8)"), Value(1.0));
}

TEST(Services, ValueProcedures)
{
    OnePerson one;
    // The packed texts are read by fixed widths and 1-based positions: bDni takes 2 characters, so
    // '010203' at 2 is '02'; bSum takes 11, so its second group is 200.25. LSpace drops the blanks
    // before '12.30' and pads it on the left to 12 characters, 7 blanks and 5 of text.
    struct Row {
        const char* text;
        Value value;
    } rows[] = {
        {"MaxDayM(2, 2024)", Value(29.0)},
        {"MaxDayM(2, 2023)", Value(28.0)},
        {"MaxDayM(2, 2100)", Value(28.0)}, // a century year that is not a leap year
        {"MaxDayM()", Value(31.0)},        // the firm's May
        {"MaxDayM(4)", Value(30.0)},
        {"Ch_Val('zFormc.oSm.WorkX', 5, 1) + zFormc.oSm.WorkX", Value(0.0)}, // three arguments set nothing
        {"Ch_Val('zFormc.oSm.WorkX', 5) + zFormc.oSm.WorkX", Value(5.0)},
        {"SumNpl()", Value(0.0)},
        {"zFormc.oSm.bDni('010203', 2)", Value(2.0)},
        {"zFormc.oSm.bSum('     100.50     200.25', 2)", Value(200.25)},
        {"zFormc.oSm.LSpace(12.5, '  12.30', 'Arial', 9)", Value("       12.30")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The rows share one firm, and the two-argument Ch_Val leaves 5 in WorkX; without the
        // reset the next row would start from it.
        one.sm().WorkX = Value(0.0);
        EXPECT_EQ(eval(one.firm, r.text), r.value);
    }
    // The employee's rate of 2024: ((1 + 3.5) x 0.4 + 8 x 0.4 + 6.58 + 5 x 0.44) / 100.
    EXPECT_NEAR(eval(one.firm, "zFormc.oSm.LOsgPr()").asNumber(), 0.1378, 1e-12);
}

TEST(Services, SickBenefitAverage)
{
    struct Case {
        const char* name;
        int serviceMonths;
        // The flag does more than silence the prompter: with three months of service the call
        // returns 0 and shows the message, while with the flag it returns the computed 48.00.
        bool noMessage;
        double procBol;
        double result;
        bool message;
    } cases[] = {
        // Six months of 20 worked days, insurable income 1200.00 and net pay
        // 1000.00 each: 1200 x 6 / 120 x 0.8 = 48.00, below the net cap of 50.00.
        {"at 80 %", 24, false, 0.8, 48.00, false},
        {"at 90 %", 24, false, 0.9, 50.00, false}, // 54.00 above the cap of 50.00
        {"three months of service", 3, false, 0.8, 0, true},
        {"three months, without the message", 3, true, 0.8, 48.00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person p = OnePerson::base();
        // With the years at 0 the service is the months alone, 24 or 3.
        p.stagG = 0;
        p.stagM = c.serviceMonths;
        std::string doh, zap;
        // Each step appends one month of 11 characters to both texts. The worked days are packed
        // in 2 characters a month, six times '20' for the 120 days.
        for (int i = 0; i < 6; ++i) {
            doh += "    1200.00";
            zap += "    1000.00";
        }
        p.month = {{"OsigOtrD", Value("202020202020")}, {"OsigDoh", Value(doh)}, {"OsigZap", Value(zap)}};
        OnePerson one(p);
        ObstSum& s = one.sm();
        // No case passes this value, so a ProcBol left at the percent of the case would be
        // noticed.
        s.ProcBol = 0.5;
        EXPECT_DOUBLE_EQ(s.SrBolP(c.procBol, c.noMessage), c.result);
        EXPECT_DOUBLE_EQ(s.ProcBol, 0.5); // restored
        // The daily benefit is stored even when the right is refused: the third case returns 0 and
        // still leaves 48.00 here.
        EXPECT_DOUBLE_EQ(s.SrDnBol, c.procBol == 0.8 ? 48.00 : 50.00);
        EXPECT_DOUBLE_EQ(s.SrNeto, 50.00);
        if (c.message) {
            // The fatal ASSERT ends the test on a wrong count, before shown()[0] could index an
            // empty list.
            ASSERT_EQ(one.firm.prompter.shown().size(), 1u);
            EXPECT_EQ(one.firm.prompter.shown()[0].text, MsgNoSickRight);
            EXPECT_EQ(one.firm.prompter.shown()[0].icon, frame::Icon::Information);
        } else {
            EXPECT_TRUE(one.firm.prompter.shown().empty());
        }
    }
}

TEST(Services, EmployerSickPayAverage)
{
    Person p = OnePerson::base();
    p.specG = 10; // 10 x 0.6 = 6 % class
    p.akn = {line("001"), line("006")};
    OnePerson one(p);
    ObstSum& s = one.sm();
    // The month's base-pay accruals per day: (1000.00 + 60.00) / 23.
    EXPECT_DOUBLE_EQ(s.ChkBolRab(), 1060.0 / 23);
    // Without such days: the base pay and a full month's class pay.
    s.BazaBolD = 0;
    // The 3 worked days must not enter the result: the class pay counts as the whole 60.00 of the
    // month, and the field is back at 3 after the call.
    s.OtrabDni = 3;
    EXPECT_DOUBLE_EQ(s.ChkBolRab(), (1000 + 60.0) / 23);
    EXPECT_DOUBLE_EQ(s.OtrabDni, 3); // restored

    Person young = OnePerson::base();
    // Five months of service and no years give 0 instead of an average.
    young.stagG = 0;
    young.stagM = 5;
    OnePerson other(young);
    EXPECT_EQ(other.sm().ChkBolRab(), 0);
}

TEST(Services, ComputeAnyPerson)
{
    Firm firm;
    firm.open();
    Person a = OnePerson::base();
    a.percents = percents2024();
    a.akn = {line("001")};
    Person b = a;
    // The second employment of the same person: the key is the 10-character number followed by the
    // parent in 6 characters, '_2' and four blanks. The different pay shows which of the two was
    // computed, 1000 or 2300.
    b.parent = "_2";
    b.osnZap = 2300;
    firm.addPerson(a);
    firm.addPerson(b);

    EXPECT_EQ(Izch_DA(firm.z(), "8001010000_2    "), "");
    EXPECT_EQ(firm.z().wzPersonRow, 1u);
    EXPECT_DOUBLE_EQ(firm.sm().NachisSt, 2300);
    // A key without a row changes nothing.
    EXPECT_EQ(Izch_DA(firm.z(), "9999999999_1    "), "");
    EXPECT_EQ(firm.z().wzPersonRow, 1u);
    EXPECT_DOUBLE_EQ(firm.sm().NachisSt, 2300);
    // From a stored expression, as a report's query calls it for each row.
    EXPECT_EQ(eval(firm, "Izch_DA('8001010000'+'_1    ') == '' .AND. ROUND(zFormc.oSm.NachisSt, 2) = 1000"),
              Value(true));
    // The left side of .AND. has moved the firm back to the first employment. The right side reads
    // the sum after that computation; a month left from before would still hold 2300.
    EXPECT_EQ(firm.z().wzPersonRow, 0u);
}

TEST(Services, FundLinesOfPayslips)
{
    Person p = OnePerson::base();
    p.aku = {line("400", {{5, Value(35.5)}})};
    OnePerson one(p);
    frame::ZFormc& z = one.firm.z();
    // The names as the funds table holds them (40 characters), then 7 blanks
    // for an accrual or 1 for a deduction, and the sum in 11 positions.
    const std::string wages = text::padRight("Фонд работна заплата", 40) + "       ";
    // Before the line end an accrual takes 40 + 7 + 11 = 58 characters and a deduction 40 + 1 + 11
    // = 52, so the two sums stand in different columns.
    EXPECT_EQ(FStrFnd(z, "FndS", "0"), wages + "    1000.00\r\n");
    EXPECT_EQ(FStrFnd(z, "FndS", "1"), text::padRight("Други удръжки", 40) + " " + "      35.50\r\n");
    EXPECT_EQ(FStrFnd(z, "ObS", "0"), ""); // nothing added to the group yet
    // Each call adds the current person's funds to the group and to the grand total, so the same
    // person twice makes 2 x 1000.00. FNulFndS then empties the group and leaves the total to
    // FNulFndN.
    FNatrFnd(z);
    FNatrFnd(z);
    EXPECT_EQ(FStrFnd(z, "ObSN", "0"), wages + "    2000.00\r\n");
    FNulFndS(z);
    EXPECT_EQ(FStrFnd(z, "ObS", "0"), "");
    EXPECT_EQ(FStrFnd(z, "ObSN", "0"), wages + "    2000.00\r\n");
    // The clearing has to run before the total is read, and its own result must be the empty text
    // too.
    EXPECT_EQ(eval(one.firm, "FNulFndN() + FStrFnd('ObSN', '0')"), Value(""));
}

// The item editor as its field expressions see it: the boxes and the kind list.
struct Editor {
    Date cOt, cDo;
    double cDn = 0, cSr = 0, Mode = 0, Item = 0;
    struct Combo {
        double ListItemID = 0;
    } combo;
};

// Built at the first call and kept, so the returned reference stays valid for the objects bound
// with it.
const expr::Members& comboMembers()
{
    static const expr::Members m =
        expr::ClassMembers<Editor::Combo>().field("ListItemID", &Editor::Combo::ListItemID).build();
    return m;
}

const expr::Members& editorMembers()
{
    static const expr::Members m =
        expr::ClassMembers<Editor>()
            .field("cOt", &Editor::cOt, expr::Access::Writable)
            .field("cDo", &Editor::cDo, expr::Access::Writable)
            .field("cDn", &Editor::cDn, expr::Access::Writable)
            .field("cSr", &Editor::cSr, expr::Access::Writable)
            .field("Mode", &Editor::Mode)
            .field("Item", &Editor::Item)
            .object("Combo1", [](Editor& e) -> expr::Object* {
                // The callback hands out a bare pointer, so the bound object needs an owner that
                // outlives the call. Each access to Combo1 on a thread replaces the object, which
                // ends the pointer given out before.
                static thread_local std::unique_ptr<expr::Bound<Editor::Combo>> bound;
                bound = std::make_unique<expr::Bound<Editor::Combo>>(e.combo, comboMembers());
                return bound.get();
            })
            .build();
    return m;
}

TEST(Services, ItemEditorChecks)
{
    Person p = OnePerson::base();
    p.akn = {line("001"), absence("020", 3, ymd(2024, 5, 6), ymd(2024, 5, 8), {{7, Value(10.0)}})};
    p.month = {{"GOtpRabD", Value(20.0)}, {"GOtpOtrD", Value(20.0)}, {"GOtpBrut", Value(1600.0)}};
    OnePerson one(p);
    frame::ZFormc& z = one.firm.z();
    Editor editor;
    editor.combo.ListItemID = z.oN->SeekKod("020");
    expr::Bound<Editor> dialog(editor, editorMembers());
    // The expressions reach the editor through oVh, a plain pointer to a local object. It is set
    // back to nullptr at the end, since the firm was made first and is destroyed after the dialog.
    z.oVh = &dialog;

    // 13 to 19 May runs from Monday to Sunday, 5 working days for Chk_Ots(). Chk_Ots_V11() counts
    // Saturday and Sunday too, so 18 to 19 May gives 2. The third period shares 7 and 8 May with
    // the stored absence.
    struct Row {
        const char* name;
        const char* call;
        Date from, to;
        bool result;
        double days;
        std::size_t messages;
    } rows[] = {
        {"a free period counts its working days", "Chk_Ots()", ymd(2024, 5, 13), ymd(2024, 5, 19), true, 5, 0},
        {"every day counts for a period of days", "Chk_Ots_V11()", ymd(2024, 5, 18), ymd(2024, 5, 19), true, 2, 0},
        {"a period over another absence is refused", "Chk_Ots()", ymd(2024, 5, 7), ymd(2024, 5, 9), false, -1, 1},
    };
    const std::string vidDen = z.oKal->VidDen;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        one.firm.prompter.clear();
        editor.cOt = r.from;
        editor.cDo = r.to;
        // No count of days is negative, so a -1 still there shows that a refused period leaves the
        // box alone.
        editor.cDn = -1;
        EXPECT_EQ(eval(one.firm, r.call), Value(r.result));
        EXPECT_EQ(editor.cDn, r.days);
        EXPECT_EQ(one.firm.prompter.shown().size(), r.messages);
        EXPECT_EQ(z.oKal->VidDen, vidDen);
    }

    // The paid-leave average: max(933 / 20 / 8, 1600 / 20 / 8) x 8 hours = 80.
    EXPECT_EQ(eval(one.firm, "ChkSrGot()"), Value(true));
    // An hour of the base is worth 1600 / 160 = 10.00 against 933 / 160 = 5.83125 for the minimum,
    // so the base wins. The result goes both to the box and to WorkX.
    EXPECT_DOUBLE_EQ(editor.cSr, 80);
    EXPECT_EQ(one.sm().WorkX, Value(80.0));
    // January 2026 from a December 2025 base: 1600 лв read as 818.07 €;
    // max(620.20 / 20 / 8, 818.07 / 20 / 8 = 5.112938) x 8 = 40.903504.
    z.oOb->CurGod = 2026;
    z.oOb->CurMes = 1;
    z.oOb->MinZapl = 620.20;
    one.sm().GOtpGod = 2025;
    one.sm().GOtpMes = 12;
    EXPECT_EQ(eval(one.firm, "ChkSrGot()"), Value(true));
    // The hourly value is rounded to six decimals before the hours are applied: 818.07 / 160 =
    // 5.1129375 becomes 5.112938. Unrounded it would give 40.9035, which the tolerance tells
    // apart.
    EXPECT_NEAR(editor.cSr, 40.903504, 1e-9);
    z.oVh = nullptr;
}

TEST(Services, ProfileSums)
{
    Firm firm;
    // The years lie around the firm's 2024: 2019 and 2025 must be passed over for 2020, whose
    // three rows make Br 3.
    for (auto [god, code, fund, pct] :
         {std::tuple{"2020", "550101", "ДОО", 24.3}, {"2020", "560101", "ЗО", 8.0}, {"2020", "591008", "УчПФ", 4.3},
          {"2025", "550101", "ДОО", 24.3}, {"2019", "550101", "ДОО", 24.3}})
        firm.add("zDoo", {{"God", Value(god)}, {"Vid", Value("0")}, {"Paragraf", Value(code)}, {"Fond", Value(fund)},
                          {"Procent", Value(pct)}});
    firm.open();
    // The cast is not checked at run time, so Doo must really hold an OsgPrf.
    auto& doo = static_cast<declarations::OsgPrf&>(*firm.z().Doo);
    // The latest year of the table not after 2024.
    EXPECT_EQ(doo.RulesYear, 2020);
    EXPECT_EQ(doo.Br, 3);
    EXPECT_TRUE(firm.z().oOb->Iban);
    EXPECT_DOUBLE_EQ(firm.z().oOb->PrUchF, 4.3);

    doo.Prf[0].erAmt = 100;
    doo.Prf[0].eeAmt = 50;
    doo.Prf[1].erAmt = 20;
    doo.Prf[1].eeAmt = 10;
    // The third argument picks how the fourth is read: 2 takes a run of 6-character codes, (100 +
    // 50) + (20 + 10) = 180; 1 takes a single code, 20 + 10 = 30; 0 takes the name of a fund, 150.
    // The table has no rows of kind '1', so that sum is 0.
    EXPECT_DOUBLE_EQ(fNatrDec(firm.z(), "0", 2, "550101560101"), 180);
    EXPECT_DOUBLE_EQ(fNatrDec(firm.z(), "0", 1, "560101"), 30);
    EXPECT_DOUBLE_EQ(fNatrDec(firm.z(), "0", 0, "ДОО"), 150);
    EXPECT_DOUBLE_EQ(fNatrDec(firm.z(), "1", 0, "ДОО"), 0);
}

TEST(Services, ProfileOfThePerson)
{
    Person p = OnePerson::base();
    p.post = ymd(2024, 5, 13);
    p.vidOsig = "";
    OnePerson one(p);
    frame::ZFormc& z = one.firm.z();
    auto& doo = static_cast<declarations::OsgPrf&>(*z.Doo);
    doo.Izch("2024");
    EXPECT_EQ(doo.StDt, 13);
    EXPECT_FALSE(doo.chkProc());
    ASSERT_EQ(one.firm.prompter.shown().size(), 1u);
    // The text is checked in three pieces, so a further finding in its list would not fail the
    // test.
    const std::string& text = one.firm.prompter.shown()[0].text;
    EXPECT_TRUE(text.starts_with("За лицето Иван Петров Иванов 8001010000 с код за вид осигурен  са открити")) << text;
    EXPECT_NE(text.find("\n- няма въведен код за вид осигурен,\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(".\nДанните на лицето няма да бъдат предадени в програмата на НОИ!")) << text;
    EXPECT_EQ(one.firm.prompter.shown()[0].title, frame::TitleAttention);
}

} // namespace
} // namespace kb::payroll::test

namespace kb::payroll::test {
namespace {

// The checks return an empty text when the change is allowed and the message otherwise. The
// account tried on '975' has 23 characters, one more than fits.
TEST(Services, ChecksBeforeTheEditorChangesTheMonth)
{
    OnePerson one;
    ObstSum& s = one.sm();
    EXPECT_EQ(s.checkAddItem(Side::Accruals, "020"), "");
    EXPECT_EQ(s.checkAddItem(Side::Accruals, "777"), msgNoKind(false, "777"));
    // Days of an absence are stored in 2 characters.
    EXPECT_EQ(s.checkItemValue(Side::Accruals, "020", 8, Value(99.0)), "");
    EXPECT_EQ(s.checkItemValue(Side::Accruals, "020", 8, Value(100.0)), msgValueTooWide("020", "005", 2));
    // The IBAN of a card transfer in 22 characters.
    EXPECT_EQ(s.checkItemValue(Side::Deductions, "975", 5, Value("BG80BNBG966110203456789")),
              msgValueTooWide("975", "036", 22));
    // A month of 30 items takes no more.
    s.Akn.assign(20, line("001"));
    // With 20 accruals and 10 deductions neither side has 30 lines alone: the limit counts both
    // together.
    s.Aku.assign(10, line(" 50"));
    EXPECT_EQ(s.checkAddItem(Side::Deductions, " 52"), MsgTooManyItems);
}

} // namespace
} // namespace kb::payroll::test
