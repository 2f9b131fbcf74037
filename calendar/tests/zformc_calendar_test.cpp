/*
 * Tests the calendar as expressions see it, through names under zFormc and through plain
 * functions. The fixture builds the context around one firm folder: the period and keyed formulas
 * in oOb, the kinds in oN, the day map in oKal, the pay lines in oSm and an employment in
 * wzPerson. registerCalendar and provideCalendarMonth are called once these are in place, and
 * eval() runs a text against the context. A test may then change the context, such as oVh or the
 * editor's fields, and look at the value or the message that comes back.
 */
#include <gtest/gtest.h>

#include "calendar/kalen.h"
#include "calendar/tests/fixture.h"
#include "calendar/zformc_calendar.h"
#include "data/expr/evaluator.h"
#include "data/table_defs.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/calendar_month.h"
#include "payroll/obst_sum.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::calendar {
namespace {

using data::Value;
using kb::dbf::FieldDef;
using test::FirmFolder;
using test::ymd;

// The open item editor as its member table shows it to the core.
struct Editor {
    double Mode = 0;
    double Item = 0;
    struct List {
        double ListItemID = 0;
    } Combo1;
};

const expr::Members& listMembers()
{
    // Built once and shared by all tests, which works because it holds member pointers and no
    // object.
    static const auto t = expr::ClassMembers<Editor::List>().field("ListItemID", &Editor::List::ListItemID).build();
    return t;
}

// The context of March 2024 with the kinds 001, 020 (leave) and 100 (sick
// leave paid by the employer) and one employment loaded.
class Context : public ::testing::Test {
protected:
    // m_list and m_editorObject refer to m_editor, and m_z to the prompter and the shell, so the
    // members below have to stay declared in this order: what is referred to comes first.
    Context()
        : m_z(m_prompter, m_shell)
        , m_list(m_editor.Combo1, listMembers())
        , m_editorObject(m_editor, editorMembers(m_list))
    {
        // One character a day from Friday the 1st: 21 ones for the working days, zeros for the
        // rest.
        m_firm.calendar(2024, 3, "01", "1001111100111110011111001111100");
        m_z.firmFolder = m_firm.path();

        auto ob = std::make_shared<frame::ZPbl>(m_z);
        ob->CurGod = 2024;
        ob->CurMes = 3;
        ob->BegDat = ymd(2024, 3, 1);
        ob->EndDat = ymd(2024, 3, 31);
        ob->MinZapl = 933;
        // Keys and formulas pair up by index. The formula of 'OR' reads CurGod, so its value
        // depends on the year set at that moment.
        ob->aTablK = {"N2", "OR"};
        ob->aTablF = {"100,", "IIF(zFormc.oOb.CurGod < 2009, 0.75, 0.5)"};
        m_z.oOb = ob;

        auto kinds = std::make_shared<frame::RekN>(m_z);
        const auto& def = data::tableDef("zRekwN");
        auto kind = [&](const char* kod, bool ots, bool bol) {
            data::Record r(def.recordFields);
            r.set("zrKod", Value(kod));
            r.set("zrVid", Value(kod));
            r.set("zrFond", Value("01"));
            r.set("zrOtsas", Value(ots));
            r.set("zrBol", Value(bol));
            return r;
        };
        // The order counts: the item editor refers to a kind by its place in this list, from 1.
        kinds->load({kind("001", false, false), kind("020", true, false), kind("100", true, true)}, true);
        m_z.oN = kinds;

        m_z.oKal = std::make_shared<Kalen>();
        m_z.oKal->Init(m_firm.path());
        // The year, the month right-aligned to two characters and the calendar code, the same 01
        // as in zpKod_Kal.
        m_z.oKal->FillKal("2024 301");

        auto sm = std::make_shared<payroll::ObstSum>(m_z);
        payroll::Line leave("020", "Платен отпуск");
        // Two days of leave, 18 and 19 March; the day counts and the overlap check below rest on
        // them.
        leave(8) = Value(2);
        leave(9) = Value(ymd(2024, 3, 18));
        leave(10) = Value(ymd(2024, 3, 19));
        sm->Akn = {leave};
        sm->GOtpRabD = 21;
        sm->GOtpOtrD = 20;
        sm->GOtpBrut = 1000;
        sm->ProcFrz = 19.8;
        m_z.oSm = sm;

        auto fields = data::makeFields({FieldDef::C("zpEgn", 10), FieldDef::C("zpParent", 6),
                                        FieldDef::C("zpVidOsig", 2), FieldDef::C("zpKod_Kal", 2),
                                        FieldDef::D("zpDataNap"), FieldDef::N("zpRabVrem", 5, 2),
                                        FieldDef::L("zkLnch"), FieldDef::D("zkLnchRD")});
        m_z.wzPerson = std::make_unique<data::Cursor>("wzPerson", fields);
        auto& row = m_z.wzPerson->append();
        row.set("zpEgn", Value("0045010018"));
        row.set("zpParent", Value("_1"));
        row.set("zpVidOsig", Value("01"));
        row.set("zpKod_Kal", Value("01"));
        row.set("zpRabVrem", Value(8.0));
        m_z.wzPersonRow = 0;
        // Egn and Par repeat the key of the row just loaded as the current one.
        m_z.Egn = "0045010018";
        m_z.Par = "_1";

        registerCalendar(m_z);
        payroll::provideCalendarMonth();
    }
    static const expr::Members& editorMembers(expr::Bound<Editor::List>& list)
    {
        // The member table is built once, but each test has its own fixture. The getter therefore
        // reads this pointer, set anew on each call; if the table held on to the first fixture's
        // list, later tests would reach a destroyed object.
        static expr::Object* combo = nullptr;
        combo = &list;
        static const auto t = expr::ClassMembers<Editor>()
                                  .field("Mode", &Editor::Mode)
                                  .field("Item", &Editor::Item)
                                  .object("Combo1", [](Editor&) { return combo; })
                                  .build();
        return t;
    }
    Value eval(std::string_view text)
    {
        auto& host = frame::expressions(m_z);
        return host.evaluator().evaluate(text, host.environment());
    }

    FirmFolder m_firm;
    kb::test::RecordingPrompter m_prompter;
    kb::test::RecordingShell m_shell;
    frame::ZFormc m_z;
    Editor m_editor;
    expr::Bound<Editor::List> m_list;
    expr::Bound<Editor> m_editorObject;
};

TEST_F(Context, DayMapAndProceduresUnderZFormc)
{
    EXPECT_EQ(eval("zFormc.oKal.BrDni"), Value(31));
    // This call has to come before the next two, as it lays the lines of oSm over the day map.
    // From the 15th on there are 11 working days, and the leave takes 2 of them, which leaves 9
    // for '001'.
    EXPECT_EQ(eval("zFormc.oKal.FillLKal({^2024-03-15}, {})"), Value(true));
    EXPECT_EQ(eval("zFormc.oKal.aKal(18)"), Value("020")) << "the lines of oSm";
    EXPECT_EQ(eval("zFormc.oKal.BrVidD('001')"), Value(9));
    EXPECT_EQ(eval("isPraznik({^2024-05-06})"), Value(true));
    // All 21 working days of calendar 01; the leave is not taken off here.
    EXPECT_EQ(eval("FRDnNoKal({^2024-03-01}, {^2024-03-31}, '01')"), Value(21));
    // 1000 / 20 / 8 = 6.25 an hour, times 8 hours; the hourly minimum 933 / 21 / 8 = 5.55 is
    // lower.
    EXPECT_EQ(eval("IzcSrGot()"), Value(50.0)) << "the leave base of oSm and the hours of wzPerson";
    registerCalendar(m_z);
    // 2024 × 12 + 3 = 24291.
    EXPECT_EQ(eval("DataToMes(3, 2024)"), Value(24291)) << "registering again changes nothing";
}

TEST_F(Context, PeriodCheckReadsTheItemEditor)
{
    // The period check learns the chosen kind through oVh, so the editor has to be attached first.
    m_z.oVh = &m_editorObject;
    m_editor.Combo1.ListItemID = 3; // the third kind of oN: '100'
    // The new sick leave begins on the 19th, the last day of the leave line, and that one shared
    // day is enough for a refusal.
    EXPECT_EQ(eval("zFormc.oKal.ValDo({^2024-03-19}, {^2024-03-21})"), Value(false));
    ASSERT_EQ(m_prompter.shown().size(), 1u);
    EXPECT_EQ(m_prompter.last().text, MsgDayTaken);

    m_prompter.clear();
    m_editor.Combo1.ListItemID = 0;
    m_editor.Mode = 1;
    m_editor.Item = 1; // correcting the leave line itself: no overlap, kind '020'
    EXPECT_EQ(eval("zFormc.oKal.ValDo({^2024-03-19}, {^2024-03-21})"), Value(true));
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(Context, KeyedValuesOfAnotherYearAndThePastLeaveSetup)
{
    auto keyed = contextKeyedValues(m_z);
    // The formula runs with CurGod set to the year asked for: 2008 is below 2009 and gives 0.75,
    // 2016 gives 0.5. The old year has to come back afterwards, since other expressions read the
    // same field.
    EXPECT_DOUBLE_EQ(keyed->value("OR", 2008), 0.75);
    EXPECT_DOUBLE_EQ(keyed->value("OR", 2016), 0.5);
    EXPECT_EQ(m_z.oOb->CurGod, 2024) << "the current year is restored";

    // The setup draws on several objects: the person and insured kind from the employment, procFrz
    // from oSm and the period from oOb.
    const PastLeave::Setup s = pastLeaveSetup(m_z);
    EXPECT_EQ(s.egn, "0045010018");
    EXPECT_EQ(s.zParent, "_1");
    EXPECT_EQ(s.insuredKind, "01");
    EXPECT_TRUE(s.bornAfter1959);
    EXPECT_DOUBLE_EQ(s.procFrz, 19.8);
    EXPECT_EQ(s.period.CurGod, 2024);
    EXPECT_EQ(s.templateFolder.filename(), "NewData");
}

} // namespace
} // namespace kb::calendar
