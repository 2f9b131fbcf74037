// Accrual and deduction kinds with their sums, statistics and bank flags,
// the field descriptors, and what stored expressions reach of them.

#include <gtest/gtest.h>

#include <memory>

#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
#include "data/expr/eval_error.h"
#include "data/table_defs.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/tests/params/firm_fixture.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"

namespace kb::params::test {
namespace {

using data::Value;
using frame::RekN;
using frame::RekU;

// Builds a record in memory with the layout of the named table, so lists can be loaded without a
// file. Fields not named keep the record's initial value, and the field names must exist in that
// layout.
data::Record row(std::string_view table, const data::Changes& values)
{
    data::Record r(data::tableDef(table).recordFields);
    for (const auto& [name, value] : values)
        r.set(name, value);
    return r;
}

// The blanks around zrAtrib and after zrVhPol are there on purpose: the loading test expects them
// trimmed.
data::Record accrual(const char* kod, const char* vid, bool absence = false, bool taxable = true)
{
    return row("zRekwN", {{"zrKod", kod}, {"zrVid", vid}, {"zrIme", std::string("Вид ") + kod},
                          {"zrAtrib", "  ROUND(1,2)  "}, {"zrOtsas", absence}, {"zrObl", taxable},
                          {"zrFond", "01"}, {"zrVhPol", "005006 "}});
}

data::Record deduction(const char* kod, const char* vid, const char* fund = "01")
{
    return row("zRekwU", {{"zrKod", kod}, {"zrVid", vid}, {"zrFond", fund}, {"zrDo0", true}});
}

// Goes through the firm's files, unlike the tests that hand records to load, so the reading, the
// ordering and the effect of the year are covered together.
TEST(RekN, LoadInCodeOrderAndTheFlatTaxExemptions)
{
    // Kind 104 is stored as taxable in both rows; just the year differs, so a cleared flag comes
    // from the load and not from the table.
    struct Case {
        const char* name;
        double year;
        bool kind104Taxable;
    } cases[] = {{"in_2007_taxable", 2007, true}, {"from_2008_not_taxable", 2008, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", c.year}, {"c_Month", 1.0}});
        f.z.oOb = std::make_shared<frame::ZPbl>(f.z);
        // The parameters are loaded before the kinds, because the year decides the exemption.
        f.z.oOb->Init();
        // Appended out of code order, so the expected order cannot come from the table.
        for (const auto& r : {accrual("104", "104"), accrual("001", "001"), accrual(" 58", " 58"),
                              accrual("010", "010", true), accrual("200", "200", false, false)})
            appendRow(f.folder, "zRekwN", {{"zrKod", r["zrKod"]}, {"zrVid", r["zrVid"]}, {"zrIme", r["zrIme"]},
                                           {"zrAtrib", r["zrAtrib"]}, {"zrOtsas", r["zrOtsas"]},
                                           {"zrObl", r["zrObl"]}, {"zrVhPol", r["zrVhPol"]}});
        RekN n(f.z);
        n.Init();
        ASSERT_EQ(n.Br, 5);
        // Codes are compared as text with their blanks, and a blank sorts before a digit, so " 58"
        // precedes "001".
        EXPECT_EQ(n.Kod, (std::vector<std::string>{" 58", "001", "010", "104", "200"}));
        EXPECT_EQ(n.Mak[0], "ROUND(1,2)");
        EXPECT_EQ(n.Vhd[0], "005006");
        // Index 3 is kind 104 in the sorted list.
        EXPECT_EQ(n.Obl[3], c.kind104Taxable);
        EXPECT_TRUE(n.Obl[1]);
        // Kind 200 is stored as not taxable and stays so in both years.
        EXPECT_FALSE(n.Obl[4]);
        EXPECT_TRUE(n.Ots[2]);
        // SeekKod counts from 1 and returns 0 for no match, so its result needs 1 taken off before
        // it indexes the vectors.
        EXPECT_EQ(n.SeekKod("010"), 3);
        EXPECT_EQ(n.SeekKod(" 58"), 1);
        // The code is matched with its leading blank; the same digits aligned to the left are
        // another code.
        EXPECT_EQ(n.SeekKod("58 "), 0);
        EXPECT_EQ(n.SeekKod("999"), 0);
    }
}

// Follows two levels of totals through one run: the group's, cleared by NulSum, and the run's,
// cleared by NulNat. StorSum adds to both.
TEST(RekN, RunningSumsStepByStep)
{
    Firm f;
    RekN n(f.z);
    n.load({accrual("001", "001"), accrual("010", "010", true), accrual("020", "020", true)}, false);
    // Both levels start from zero; clearing one leaves the other alone, as the later steps show.
    n.NulSum();
    n.NulNat();

    n.StorSum("001", 500.00, 0);
    EXPECT_DOUBLE_EQ(n.Suma[0], 500);
    EXPECT_EQ(n.BrSm, 1);
    // BrSm and BrNat count the different kinds met, in the group and in the run.
    EXPECT_EQ(n.BrNat, 1);

    n.StorSum("001", 120.50, 0); // the same kind again: no new kind counted
    EXPECT_DOUBLE_EQ(n.Suma[0], 620.50);
    EXPECT_EQ(n.BrSm, 1);

    n.StorSum("010", 70.00, 3); // an absence: its days count to the kind too
    EXPECT_DOUBLE_EQ(n.Dni[1], 3);
    // Dni holds the kind's days in the group, NDni the same for the run.
    EXPECT_DOUBLE_EQ(n.NDni[1], 3);
    EXPECT_EQ(n.BrSm, 2);

    n.StorSum("001", 0, 2); // days of a non-absence kind: only the totals
    EXPECT_DOUBLE_EQ(n.Dni[0], 0);
    // The totals take the days of both calls, 3 + 2, although the second kind is no absence. The
    // sum is 500 + 120.50 + 70 = 690.50.
    EXPECT_DOUBLE_EQ(n.ObD, 5);
    EXPECT_DOUBLE_EQ(n.ObS, 690.50);

    n.NulSum(); // a group break: the run goes on
    EXPECT_DOUBLE_EQ(n.Suma[0], 0);
    // With the count back at 0, the next amount of a kind counts as new in the group again.
    EXPECT_EQ(n.BrSm, 0);
    EXPECT_DOUBLE_EQ(n.ObS, 0);
    EXPECT_DOUBLE_EQ(n.NtS, 690.50);
    EXPECT_DOUBLE_EQ(n.NtD, 5);
    EXPECT_DOUBLE_EQ(n.Nats[0], 620.50);

    n.StorSum("001", 10, 0); // new in the group, not in the run
    EXPECT_EQ(n.BrSm, 1);
    // Still 2, for 001 and 010: a group break does not make the run forget which kinds it has met.
    EXPECT_EQ(n.BrNat, 2);

    n.NulNat();
    EXPECT_DOUBLE_EQ(n.NtS, 0);
    EXPECT_EQ(n.BrNat, 0);
    // Clearing the run leaves the 10 stored in the current group.
    EXPECT_DOUBLE_EQ(n.Suma[0], 10);

    // A code outside the loaded list is an error, so an amount cannot drop out of the totals
    // unnoticed.
    EXPECT_THROW(n.StorSum("999", 1, 0), std::invalid_argument);
}

// Counts a person's days within one month: from the later of hiring and month start to the earlier
// of leaving and month end, both days included.
TEST(RekN, StatisticsOfPersonsInTheMonth)
{
    const Date june1 = d(2024, 6, 1), june30 = d(2024, 6, 30);
    // Hired on 10 June gives 30 - 10 + 1 = 21 days, left on the 15th gives 15. KalenDn takes the
    // whole month's 30 for a counted person. An empty date sets no limit; kinds 27 and 14, no
    // accruals, or no day in the month leave the person out.
    struct Case {
        const char* name;
        Date start, end;
        const char* kind;
        int accruals;
        double brDn, kalenDn, persons;
    } cases[] = {
        {"hired_on_the_10th", d(2024, 6, 10), {}, "01", 2, 21, 30, 1},
        {"left_on_the_15th", d(2020, 1, 1), d(2024, 6, 15), "01", 1, 15, 30, 1},
        {"no_hiring_date", {}, {}, "01", 1, 30, 30, 1},
        {"insured_kind_27", d(2024, 6, 10), {}, "27", 2, 0, 0, 0},
        {"insured_kind_14", d(2024, 6, 10), {}, "14", 2, 0, 0, 0},
        {"without_accruals", d(2024, 6, 10), {}, "01", 0, 0, 0, 0},
        {"left_before_the_month", d(2020, 1, 1), d(2024, 5, 31), "01", 1, 0, 0, 0},
        {"hired_after_the_month", d(2024, 7, 1), {}, "01", 1, 0, 0, 0},
    };
    Firm f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so the figures of one case do not add to the next.
        RekN n(f.z);
        n.StorStat(frame::StatPerson{june1, june30, c.start, c.end, c.kind, c.accruals, 12, true});
        // Column 0 is the group and column 1 the run; after a single person they are equal.
        for (int col = 0; col < 2; ++col) {
            EXPECT_DOUBLE_EQ(n.BrDn[col], c.brDn);
            EXPECT_DOUBLE_EQ(n.KalenDn[col], c.kalenDn);
            EXPECT_DOUBLE_EQ(n.BrPerson[col], c.persons);
            EXPECT_DOUBLE_EQ(n.SpisSast[col], c.persons);
            EXPECT_DOUBLE_EQ(n.BrMen[col], c.persons);
            // The 12 worked days count just when the person does.
            EXPECT_DOUBLE_EQ(n.OtrabDn[col], c.persons * 12);
        }
    }
}

// StorStat takes its person from two places: .T. reads the row given to the evaluation, .F. the
// current row of wzPerson.
TEST(RekN, StatisticsFromTheAnnualRowAndFromThePersonCursor)
{
    Firm f;
    // The firm's month is June 2024, different from the September of the annual row and the May of
    // the day map, so a wrong source of the month gives other day counts.
    f.cnfg({{"c_God", 2024.0}, {"c_Month", 6.0}, {"c_BrDni", 30.0}});
    f.z.oOb = std::make_shared<frame::ZPbl>(f.z);
    f.z.oOb->Init();
    f.z.oN = std::make_shared<RekN>(f.z);
    auto& host = frame::expressions(f.z);
    // The row is optional; expressions that do not read fields are evaluated without one.
    auto eval = [&](const std::string& text, const expr::FieldSource* row = nullptr) {
        return host.evaluator().evaluate(text, host.environment(nullptr, row));
    };

    // An annual register row of September 2023: a woman hired on 20.09.
    expr::FieldMap annual;
    annual.set("ZaGod", Value("2023"));
    annual.set("ZaMes", Value(" 9"));
    annual.set("DataPost", Value(d(2023, 9, 20)));
    annual.set("DataNap", Value(Date()));
    annual.set("VidOsig", Value("01"));
    annual.set("Nach", Value(2));
    annual.set("OtDnMs", Value(7));
    annual.set("Pol", Value(false));
    eval("zFormc.oN.StorStat(.T.)", &annual);
    // 20 to 30 September is 11 days. Stored texts index from 1, and a one-row array may be read
    // with one index or with row and column: (2) and (1,2) are both the run.
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.BrDn(1,1)").asNumber(), 11);
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.KalenDn(2)").asNumber(), 30);
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.OtrabDn(1,2)").asNumber(), 7);
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.BrMen(1)").asNumber(), 0);

    // The current person of wzPerson in the month of the day map, May 2024
    // (the firm's month is June).
    auto fields = data::makeFields({kb::dbf::FieldDef::D("zpDataPost"), kb::dbf::FieldDef::D("zpDataNap"),
                                    kb::dbf::FieldDef::C("zpVidOsig", 2), kb::dbf::FieldDef::N("Broj_N", 2),
                                    kb::dbf::FieldDef::N("OtrabDni", 2), kb::dbf::FieldDef::L("zkPol")});
    f.z.wzPerson = std::make_unique<data::Cursor>("wzPerson", fields);
    auto& person = f.z.wzPerson->append();
    person.set("zpDataPost", d(2024, 5, 10));
    person.set("zpVidOsig", "01");
    person.set("Broj_N", 1.0);
    person.set("OtrabDni", 15.0);
    person.set("zkPol", true);
    f.z.wzPersonRow = 0;
    calendar::registerCalendar(f.z); // the calendar lends the day map's month
    f.z.oKal = std::make_shared<calendar::Kalen>();
    f.z.oKal->BegDate = d(2024, 5, 1);
    f.z.oKal->EndDate = d(2024, 5, 31);
    // Clears the group column and keeps the run, which still holds the 11 days of the annual row.
    eval("zFormc.oN.NulSum()");
    eval("zFormc.oN.StorStat(.F.)");
    // 10 to 31 May is 22 days, in a month of 31.
    EXPECT_DOUBLE_EQ(f.z.oN->BrDn[0], 22);
    EXPECT_DOUBLE_EQ(f.z.oN->KalenDn[0], 31);
    EXPECT_DOUBLE_EQ(f.z.oN->BrDn[1], 11 + 22);
    EXPECT_DOUBLE_EQ(f.z.oN->BrMen[0], 1);

    // Before the day map holds a month, the firm's month counts.
    f.z.oKal = std::make_shared<calendar::Kalen>();
    // Cleared again, so the group column shows the next call alone.
    eval("zFormc.oN.NulSum()");
    eval("zFormc.oN.StorStat(.F.)");
    // Hired in May, the person is there for all 30 days of June.
    EXPECT_DOUBLE_EQ(f.z.oN->BrDn[0], 30);
    EXPECT_DOUBLE_EQ(f.z.oN->KalenDn[0], 30);
}

// Loads the same object twice, because the flags must be worked out again and not gathered from
// load to load.
TEST(RekU, BankFlagsFollowTheLastLoad)
{
    Firm f;
    RekU u(f.z);
    u.load({deduction("954", "954"), deduction("972", "972"), deduction(" 50", " 50")});
    EXPECT_TRUE(u.SkaBB); // '954' without '955'
    EXPECT_TRUE(u.SkaCT);
    EXPECT_FALSE(u.SkaPB);
    // Replaces the list: SkaCT and SkaBB fall with the kinds that set them.
    u.load({deduction("950", "950"), deduction("-  ", "-  ")});
    EXPECT_FALSE(u.SkaCT);
    EXPECT_FALSE(u.SkaBB);
    EXPECT_TRUE(u.SkaPB);
    EXPECT_EQ(u.Br, 2);
    EXPECT_TRUE(u.Do0[0]);
}

// Kinds 975 and 955 feed a transfer total of their own besides the general one; kind " 50" goes to
// the general one alone.
TEST(RekU, CardTransferSums)
{
    Firm f;
    RekU u(f.z);
    u.load({deduction(" 50", " 50"), deduction("975", "975", "99"), deduction("955", "955", "99")});
    u.NulSum();
    u.NulNat();
    u.StorSum("975", 300);
    u.StorSum("975", 20);
    u.StorSum(" 50", 55.5);
    // 300 + 20 = 320, from one kind met twice, hence a count of 1; the 55.5 shows up just in ObS.
    EXPECT_DOUBLE_EQ(u.DkSum, 320);
    EXPECT_EQ(u.BrDkSum, 1);
    EXPECT_EQ(u.BrSm, 2);
    EXPECT_DOUBLE_EQ(u.ObS, 375.5);
    u.NulSum();
    u.StorSum("955", 10);
    EXPECT_DOUBLE_EQ(u.DkSum, 10);
    // The run keeps the 320 of the first group and adds 10. It has met two transfer kinds and
    // three kinds in total.
    EXPECT_DOUBLE_EQ(u.Dk, 330);
    EXPECT_EQ(u.BrDk, 2);
    EXPECT_EQ(u.BrNat, 3);
    EXPECT_THROW(u.StorSum("111", 1), std::invalid_argument);
}

TEST(InCls, StoredAndComputedFields)
{
    Firm f;
    // Makes a descriptor with the parts that matter here; the blanks around ziObj must be gone
    // after the load.
    auto field = [](const char* kod, bool entered, const char* expression, double column) {
        return row("zInCnts", {{"ziKod", kod}, {"ziVid", "N"}, {"ziVhd", entered}, {"ziIn", expression},
                               {"ziLen", 9.0}, {"ziAkit", column}, {"ziObj", " zFormc.oSm.Workx "}});
    };
    frame::InCls cl(f.z);
    // Given out of order, since the load sorts by code and indexOf is asked by code afterwards.
    cl.load({field("150", false, "zFormc.oOb.PlosDan*100", 5), field("005", true, "", 8),
             field("058", false, "", 12), field("011", true, "ChkSrGot()", 7)});
    ASSERT_EQ(cl.Br, 4);
    EXPECT_EQ(cl.Kod, (std::vector<std::string>{"005", "011", "058", "150"}));
    EXPECT_TRUE(cl.NewOtp);
    EXPECT_EQ(cl.Obj[0], "zFormc.oSm.Workx");
    EXPECT_EQ(cl.Cln[0], 9);
    EXPECT_EQ(cl.aKIt[0], 8);
    // An expression outranks the entered flag: a field that has one is computed and not stored.
    // Without an expression the entered flag decides, and a field may be neither.
    struct Case {
        const char* code;
        bool stored, computed;
    } cases[] = {
        {"005", true, false},  // entered, no expression
        {"011", false, true},  // entered with an expression: computed, never stored
        {"058", false, false}, // neither entered nor computed
        {"150", false, true},
    };
    for (const auto& c : cases) {
        const auto i = cl.indexOf(c.code);
        // indexOf returns an empty optional for an unknown code, so the test stops before using
        // it.
        ASSERT_TRUE(i) << c.code;
        EXPECT_EQ(cl.stored(*i), c.stored) << c.code;
        EXPECT_EQ(cl.computed(*i), c.computed) << c.code;
    }
    cl.load({field("005", true, "", 8)});
    // The flag follows the last load and does not stay set from the one before.
    EXPECT_FALSE(cl.NewOtp);
}

// Stored texts reach the shared objects by path; array members take an index in parentheses,
// counted from 1.
TEST(ZFormcExpressions, SharedObjectsByPathAndIndex)
{
    Firm f;
    f.z.oN = std::make_shared<RekN>(f.z);
    f.z.oN->load({accrual("001", "001"), accrual("010", "010", true)}, false);
    f.z.oU = std::make_shared<RekU>(f.z);
    f.z.oU->load({deduction("954", "954")});
    f.z.Cl = std::make_shared<frame::InCls>(f.z);
    f.z.Cl->load({row("zInCnts", {{"ziKod", "005"}, {"ziLen", 2.0}})});
    auto& host = frame::expressions(f.z);
    auto eval = [&](const char* text) { return host.evaluator().evaluate(text, host.environment()); };

    EXPECT_EQ(eval("zFormc.oN.Kod(2)").asText(), "010");
    EXPECT_TRUE(eval("zFormc.oN.Ots(2)").asLogical());
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.SeekKod('010')").asNumber(), 2);
    // The left side runs first and yields 0, so the sum shows the 3 days it has just stored.
    EXPECT_DOUBLE_EQ(eval("zFormc.oN.StorSum('010', 70, 3) + zFormc.oN.Dni(2)").asNumber(), 3);
    // Object and member names are matched without regard to case.
    EXPECT_TRUE(eval("zformc.ou.skabb").asLogical());
    EXPECT_DOUBLE_EQ(eval("zFormc.Cl.Cln(1)").asNumber(), 2);
    EXPECT_DOUBLE_EQ(eval("zFormc.Cl.Br").asNumber(), 1);

    // The list has two kinds, so indexes 3 and 0 lie just outside it. The exception StorSum throws
    // for an unknown code reaches the caller as an evaluation error of kind Procedure.
    struct Case {
        const char* text;
        expr::ErrorKind kind;
    } failing[] = {
        {"zFormc.oN.Kod(3)", expr::ErrorKind::BadArgument},
        {"zFormc.oN.Kod(0)", expr::ErrorKind::BadArgument},
        {"zFormc.oOb.CurGod", expr::ErrorKind::UnknownMember}, // oOb not created yet
        {"zFormc.oN.StorSum('999', 1)", expr::ErrorKind::Procedure},
    };
    for (const auto& c : failing) {
        try {
            eval(c.text);
            ADD_FAILURE() << c.text;
        } catch (const expr::EvalError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text << ": " << e.what();
        }
    }
}

TEST(TemplateFirm, ParametersKindsDescriptorsAndFunds)
{
    Firm f;
    // Without a template there is nothing to compare, so the test is skipped and not failed.
    if (Firm::copyTemplate(f.folder).empty())
        GTEST_SKIP() << "the build made no template firm";
    // This firm lies in no installation, so the template's folder of the
    // institute's program is not there to read.
    f.cnfg({{"c_God", 2024.0}, {"c_Month", 3.0}, {"c_BrDni", 31.0}, {"c_DodM", 0.1}, {"c_DodG", 0.1},
            {"c_NoiDir", data::Value("")}});
    auto& z = f.z;
    // The objects are first created in the context and then initialised, the parameters ahead of
    // the lists.
    z.oOb = std::make_shared<frame::ZPbl>(z);
    z.oFnd = std::make_shared<calendar::Fondove>();
    z.oN = std::make_shared<RekN>(z);
    z.oU = std::make_shared<RekU>(z);
    z.Cl = std::make_shared<frame::InCls>(z);
    z.oOb->Init();
    z.oFnd->Init(z.firmFolder);
    z.oN->Init();
    z.oU->Init();
    z.Cl->Init();
    // Problems found while loading are shown to the user and not thrown, so any message counts as
    // a failure and its text is reported.
    for (const auto& m : f.prompter.shown())
        ADD_FAILURE() << m.title << ": " << m.text;

    const frame::ZPbl& o = *z.oOb;
    EXPECT_EQ(o.DodGrM, 3);
    EXPECT_EQ(o.TablS("GP"), "020,014,");
    EXPECT_DOUBLE_EQ(o.TablM("OR").asNumber(), 0.56);
    // 1234.565 x 0.1 = 123.4565, rounded to 123.46.
    EXPECT_DOUBLE_EQ(o.IDodM(1234.565), 123.46);
    EXPECT_DOUBLE_EQ(o.Prag[0], 620.20);

    const auto base = z.oN->SeekKod("001");
    // SeekKod gives 0 for a missing code, and base - 1 would then index before the vectors.
    ASSERT_GT(base, 0);
    EXPECT_EQ(z.oN->Vid[base - 1], "001");
    EXPECT_TRUE(z.oN->Oz[base - 1]);
    // Strictly rising order also rules out two kinds with the same code.
    for (int i = 1; i < z.oN->Br; ++i)
        EXPECT_LT(z.oN->Kod[i - 1], z.oN->Kod[i]);
    EXPECT_TRUE(z.oU->SkaDsk);
    EXPECT_GT(z.Cl->Br, 0);
    // Every field code of every kind has its descriptor, and every kind's fund a fund row.
    for (int i = 0; i < z.oN->Br; ++i) {
        // Vhd joins field codes of three characters without a separator: "005006" is 005 and 006.
        // The loop stops when fewer than three characters are left.
        const auto& codes = z.oN->Vhd[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k + 3 <= codes.size(); k += 3)
            EXPECT_TRUE(z.Cl->indexOf(codes.substr(k, 3))) << z.oN->Kod[static_cast<std::size_t>(i)] << " " << codes;
        // A fund's key is a side digit and the fund code: 0 for accruals here, 1 for deductions
        // below.
        EXPECT_TRUE(z.oFnd->indexOf("0" + z.oN->Fnd[static_cast<std::size_t>(i)]))
            << z.oN->Kod[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < z.oU->Br; ++i)
        EXPECT_TRUE(z.oFnd->indexOf("1" + z.oU->Fnd[static_cast<std::size_t>(i)]))
            << z.oU->Kod[static_cast<std::size_t>(i)];

    // The funds are registered before a stored text asks for zFormc.oFnd.
    calendar::registerFunds();
    auto& host = frame::expressions(z);
    EXPECT_DOUBLE_EQ(host.evaluator().evaluate("zFormc.oOb.IDodM(1000)", host.environment()).asNumber(), 100);
    EXPECT_EQ(host.evaluator().evaluate("zFormc.oFnd.fndK(1)", host.environment()).asText().substr(0, 1), "0");
}

} // namespace
} // namespace kb::params::test
