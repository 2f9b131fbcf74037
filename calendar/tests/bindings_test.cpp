/*
 * Evaluates expression texts against the calendar's procedures and objects, as a host would run
 * them, and checks the values that come back. A test host supplies the firm folder, the period,
 * the kinds, the code lists and the loaded day map; the fixture binds these to an evaluator and an
 * environment. A test sets the host's month, the current row or the running sums first and then
 * evaluates, so the results also show that the bindings read the live state.
 */
#include <gtest/gtest.h>

#include <map>

#include "calendar/bindings.h"
#include "calendar/tests/fixture.h"
#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar {
namespace {

using data::Value;
using kb::dbf::FieldDef;
using kb::test::RecordingPrompter;
using test::FirmFolder;
using test::ymd;

// A month whose accrual lines and leave base are plain fields, so a test sets what the bindings
// will read before it evaluates.
class TestMonth final : public PersonMonth {
public:
    std::vector<AccrualLine> lines;
    LeaveBase base;
    std::vector<AccrualLine> accrualLines() const override { return lines; }
    double bolOtrab() const override { return 0; }
    LeaveBase leaveBase() const override { return base; }
};

// The kind is a pointer into the host's kind list, which must outlive its use here.
class TestEditor final : public ItemEditorView {
public:
    const AccrualKind* kind = nullptr;
    int mode() const override { return 0; }
    int item() const override { return 0; }
    const AccrualKind* chosenKind() const override { return kind; }
};

// The host as the frame will give it: the firm of March 2024 with one
// employment loaded.
class TestHost final : public CalendarHost {
public:
    FirmFolder firm;
    // The marks differ on purpose for the sums below: "001" and "020" are taxable, "100" is a
    // sick-pay absence with days, and "022" has no mark at all.
    KindList kinds{{{.Kod = "001", .Vid = "001", .Obl = true},
                    {.Kod = "020", .Vid = "020", .Ots = true, .Obl = true},
                    {.Kod = "100", .Vid = "100", .Fnd = "01", .Ots = true, .Bol = true},
                    {.Kod = "022", .Vid = "022"}}};
    // The lists end with a comma, since a code is matched together with the comma after it.
    std::map<std::string, std::string> lists{{"N2", "100,"}, {"UV", "022,"}};
    Kalen day;
    TestMonth month;
    TestEditor editor;
    bool editorOpen = false;
    data::Record person{data::makeFields({FieldDef::C("zpKod_Kal", 2), FieldDef::C("zpVidOsig", 2),
                                          FieldDef::D("zpDataNap"), FieldDef::N("zpRabVrem", 5, 2)})};
    RecordingPrompter shown;

    TestHost()
    {
        // Each character is a day, 1 for working and 0 for rest. Kind "02" in February also rests
        // on Fridays, while March of kind "01" follows the plain week.
        firm.calendar(2024, 2, "02", "10001111000111100011110001111");
        firm.calendar(2024, 3, "01", "1001111100111110011111001111100");
        day.Init(firm.path());
        // The key is the year, the month in two places with a leading blank, and the kind. The
        // calendars must be stored before this call, as the map is filled from them.
        day.FillKal("2024 301");
        person.set("zpKod_Kal", Value("01"));
        person.set("zpVidOsig", Value("01"));
        person.set("zpRabVrem", Value(8.0));
    }
    std::filesystem::path firmFolder() const override { return firm.path(); }
    FirmPeriod period() const override
    {
        auto p = FirmPeriod::of(2024, 3);
        p.MinZapl = 560;
        return p;
    }
    const AccrualKinds& accrualKinds() const override { return kinds; }
    std::string codeList(std::string_view key) const override
    {
        const auto it = lists.find(std::string(key));
        return it == lists.end() ? std::string() : it->second;
    }
    Kalen& kalen() override { return day; }
    PersonMonth* personMonth() override { return &month; }
    const data::Record* currentPerson() const override { return &person; }
    ItemEditorView* itemEditor() override { return editorOpen ? &editor : nullptr; }
    frame::Prompter& prompter() override { return shown; }
};

class Bindings : public ::testing::Test {
protected:
    // The members are built in the order of their declaration: the bindings need the host, the
    // bound day map needs both, and the bound form needs the day map. Moving a declaration would
    // use a member before it exists.
    Bindings()
        : m_bindings(m_host)
        , m_kalen(m_host.day, m_bindings.kalenMembers())
        , m_zformc(m_host, zformcMembers(m_kalen))
    {
        m_bindings.addProcedures(m_procedures);
        m_env.bindObject("zFormc", &m_zformc);
        m_env.setComputation(&m_run);
        m_env.setCurrentRow(&m_row);
    }
    static const expr::Members& zformcMembers(expr::Bound<Kalen>& kalen)
    {
        // The member table is built once and shared by the tests, but each test has its own day
        // map. The lambda therefore reads this static pointer when called, and the line below
        // resets it for the current fixture; otherwise a later test would reach a destroyed
        // object.
        static expr::Object* oKal = nullptr;
        oKal = &kalen;
        static const auto table =
            expr::ClassMembers<TestHost>().object("oKal", [](TestHost&) { return oKal; }).build();
        return table;
    }
    Value eval(std::string_view text) { return m_evaluator.evaluate(text, m_env); }

    TestHost m_host;
    CalendarBindings m_bindings;
    expr::Bound<Kalen> m_kalen;
    expr::Bound<TestHost> m_zformc;
    expr::Procedures m_procedures;
    expr::Evaluator m_evaluator{m_procedures};
    expr::Computation m_run;
    expr::FieldMap m_row;
    expr::Environment m_env;
};

TEST_F(Bindings, Procedures)
{
    // Where a text is compared inside the expression, as with DataToMes, both argument forms must
    // give the same period number: 2024 * 12 + 3 = 24291.
    const struct {
        const char* text;
        Value want;
    } cases[] = {
        {"isPraznik({^2024-05-04})", Value(true)},
        {"isPraznik({^2024-11-01})", Value(false)},
        {"DTOS(VelikDen(2025, .T.))", Value("20250420")},
        {"DataToMes(' 3', '2024') = DataToMes(3, 2024)", Value(true)},
        {"DataToMes({^2024-03-15})", Value(24291)},
        // February by the stored kind '02', March by the loaded map: 4 + 3
        {"FRDnNoKal({^2024-02-26}, {^2024-03-05}, '02')", Value(7)},
        {"FRDnNoKal({^2024-03-01}, {^2024-03-31})", Value(21)},
        {"FPTekM({^2024-03-01}, {^2024-03-31})", Value(true)},
        {"FPTekM({^2024-03-01}, {})", Value(false)},
        {"DTOS(BirdDay('0545100018', .F., {}))", Value("20050510")},
        {"LZero(7, 2, 0) + '|' + LZero(0, 4, 0)", Value("07|")},
        {"fPrMod(', лична карта №', '', '', 9)", Value(", лична карта № .........")},
        {"fPrMod(', ЕГН', '', '')", Value("")},
    };
    for (const auto& c : cases) {
        Value v;
        ASSERT_NO_THROW(v = eval(c.text)) << c.text;
        EXPECT_EQ(v, c.want) << c.text << " gave " << v.toDisplay();
    }
    // The C++ function returns no value for a number that is too wide; in an expression this must
    // surface as a bad-argument error.
    try {
        eval("LZero(123, 2, 0)");
        ADD_FAILURE() << "a number that does not fit is refused";
    } catch (const expr::EvalError& e) {
        EXPECT_EQ(e.kind(), expr::ErrorKind::BadArgument);
    }
}

TEST_F(Bindings, DayMapMembers)
{
    // The leave must be in place before FillLKal, which lays the lines over the map. Days before
    // the start date read as "000", although the 14th is a working day.
    m_host.month.lines = {{"020", 2, ymd(2024, 3, 18), ymd(2024, 3, 19)}};
    ASSERT_NO_THROW(eval("zFormc.oKal.FillLKal({^2024-03-15}, {})"));
    EXPECT_EQ(eval("zFormc.oKal.aKal(14)"), Value("000"));
    EXPECT_EQ(eval("zFormc.oKal.aKal[18]"), Value("020"));
    EXPECT_EQ(eval("zFormc.oKal.BrVidD('001')"), Value(9)) << "11 working days from the 15th, 2 on leave";
    EXPECT_EQ(eval("zFormc.oKal.BrDni"), Value(31));
    EXPECT_EQ(eval("zFormc.oKal.DniOts({^2024-02-20}, {^2024-03-05})"), Value(3));
    // The same figure as the statutory rule for an incapacity that starts before July 2010.
    EXPECT_EQ(eval("zFormc.oKal.BolZSRab({^2010-06-30})"), Value(1));
    EXPECT_EQ(eval("DTOS(zFormc.oKal.nToD(29, 2, 2024))"), Value("20240229"));
    EXPECT_THROW(eval("zFormc.oKal.aKal(32)"), expr::EvalError);
    EXPECT_THROW(m_evaluator.execute("zFormc.oKal.VidDen = ''", m_env), expr::EvalError) << "the map is read-only for stored texts";
}

TEST_F(Bindings, PeriodCheckOfTheItemEditor)
{
    // The 19th is taken by the leave, so a sick period from the 19th collides with it and one from
    // the 20th does not.
    m_host.month.lines = {{"020", 2, ymd(2024, 3, 18), ymd(2024, 3, 19)}};
    m_host.editor.kind = m_host.kinds.find("100");
    m_host.editorOpen = true;
    EXPECT_EQ(eval("zFormc.oKal.ValDo({^2024-03-19}, {^2024-03-21})"), Value(false));
    ASSERT_EQ(m_host.shown.shown().size(), 1u);
    EXPECT_EQ(m_host.shown.last().text, MsgDayTaken);
    EXPECT_EQ(eval("zFormc.oKal.lRet"), Value(false));

    // Cleared so that the empty check below sees messages of the second call alone.
    m_host.shown.clear();
    EXPECT_EQ(eval("zFormc.oKal.ValDo({^2024-03-20}, {^2024-03-21})"), Value(true));
    EXPECT_TRUE(m_host.shown.shown().empty()) << "two employer days (from 2024) ask nothing";
}

TEST_F(Bindings, AnnualRecordSumsAndTheRunningSums)
{
    m_row.set("Nach", Value(3));
    m_row.set("Udrag", Value(0));
    m_row.set("GodPer", Value("001100022"));
    m_row.set("GodDatN", Value("     900.00 2      60.00     100.00"));
    m_row.set("OblDoh", Value(0));
    // Starts away from zero, so replacing (60) can be told from adding (1059).
    m_run.set("nBol", Value(999));
    m_run.set("nBezr", Value(50));
    // 900 + 60 + 100; the " 2" in front of the 60 is the days of the absence "100" and not part of
    // an amount.
    EXPECT_EQ(eval("fNachBruto()"), Value(1060.0));
    EXPECT_EQ(*m_run.find("nBol"), Value(60.0)) << "set, not added to";
    EXPECT_EQ(*m_run.find("nBezr"), Value(150.0)) << "added to";
    EXPECT_EQ(eval("fOblUpr()"), Value(900.0));

    // The register readers over the same row, with one deduction.
    m_row.set("Udrag", Value(1));
    m_row.set("GodPer", Value("001100022 60"));
    m_row.set("GodDatU", Value("      90.00"));
    // The accruals 900 and 100 less the deduction of 90.
    EXPECT_EQ(eval("fSumPer('001,022,', ' 60,')"), Value(910.0));
    EXPECT_EQ(eval("fSumPerDn('100,', '')"), Value(2.0));
    EXPECT_EQ(eval("fNatrTyp('0', '100,', .T.)"), Value(2.0));
    EXPECT_EQ(eval("fNatrTyp('0', '001,', .T.)"), Value(0.0));
}

TEST_F(Bindings, LeaveAverageOfTheLoadedMonth)
{
    m_host.month.base.GOtpRabD = 21;
    m_host.month.base.GOtpOtrD = 20;
    m_host.month.base.GOtpBrut = 1000;
    // 1000 / 20, by the days worked and not by the month's 21 working days.
    EXPECT_EQ(eval("IzcSrGot()"), Value(50.0));
}

TEST_F(Bindings, NamesRegisteredElsewhereAreKept)
{
    // A name that is already registered must neither throw nor be replaced, and the remaining
    // names must still be added.
    expr::Procedures p;
    p.add("isPraznik", 1, 1, [](expr::CallContext&, const expr::Args&) { return Value("theirs"); });
    EXPECT_NO_THROW(m_bindings.addProcedures(p));
    expr::Evaluator e(p);
    EXPECT_EQ(e.evaluate("isPraznik({^2024-05-04})", m_env), Value("theirs"));
    EXPECT_EQ(e.evaluate("VelikDen(2024, .T.)", m_env), Value(ymd(2024, 5, 5)));
}

} // namespace
} // namespace kb::calendar
