// The transfer of contributions and tax along a chain of units and its
// reset, on real tables of a firm made from the template with DAN_EMI.DBF.

#include <gtest/gtest.h>

#include <map>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/users.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "payroll/unit_transfer.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;
using frame::Answer;

constexpr const char* Egn = "8001010000";
constexpr const char* Other = "7505050000";

class Transfer : public ::testing::Test {
public:
    void SetUp() override
    {
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        firm = templateFirm(december2026());
        // _2 has the sub-unit _21 and is no leaf.
        for (auto [key, parent, name] : {std::tuple{"_1", "", "Администрация"}, {"_2", "", "Производство"},
                                         {"_21", "_2", "Цех 1"}, {"_3", "", "Склад"}})
            append("zTree", {{"ztKey", Value(key)}, {"ztParent", Value(parent)}, {"ztText", Value(name)}});
        data::createTable(firm->folder(), data::tableDef("DAN_EMI")).close();
    }
    void append(const char* table, const data::Changes& c) { appendRow(firm->folder(), table, c); }
    void store(const std::vector<Person>& persons)
    {
        for (const Person& p : persons)
            firm->storePerson(p);
        firm->buildCursor();
    }
    // The eight fields of the stored month of an employment.
    OtherEmployers stored(const std::string& egn, const std::string& unit)
    {
        const data::Record r = firm->storedRow(egn, unit);
        OtherEmployers o;
        for (const OtherEmployersField& f : OtherEmployersFields)
            o.*f.member = r.get(f.name).asNumber();
        return o;
    }
    // The flags by unit, as "key:TL" (T for Trn, L for Lst).
    std::vector<std::string> flags()
    {
        std::vector<std::string> out;
        for (const TransferUnit& u : transferUnits(firm->z()))
            out.push_back(u.key + ":" + (u.Trn ? "T" : "") + (u.Lst ? "L" : ""));
        return out;
    }
    static std::vector<std::string> keys(const std::vector<TransferUnit>& units)
    {
        std::vector<std::string> out;
        for (const TransferUnit& u : units)
            out.push_back(u.key);
        return out;
    }
    bool transfer(const char* from, const char* to)
    {
        const bool done = transferUnit(firm->z(), from, to);
        firm->buildCursor(); // as the dialog's caller does after it
        return done;
    }

    std::unique_ptr<Firm> firm;
};

void expectNear(const OtherEmployers& got, const OtherEmployers& want, const char* what)
{
    for (const OtherEmployersField& f : OtherEmployersFields)
        EXPECT_NEAR(got.*f.member, want.*f.member, 0.005) << what << ": " << f.name;
}

TEST_F(Transfer, TheListsFollowTheChain)
{
    store({salaried(Egn, "_1", 1000), salaried(Egn, "_21", 800)});
    // A table placed without rows is filled with the leaf units at the first opening.
    TransferOpening o = transferOpening(transferUnits(firm->z()));
    EXPECT_EQ(keys(o.sources), (std::vector<std::string>{"_1", "_21", "_3"}));
    EXPECT_EQ(keys(o.targets), keys(o.sources));
    EXPECT_FALSE(o.sourceFixed);
    EXPECT_FALSE(o.resetOn);
    EXPECT_EQ(o.sources[0].name, "Администрация");

    ASSERT_TRUE(transfer("_1", "_21"));
    EXPECT_EQ(flags(), (std::vector<std::string>{"_1:", "_21:TL", "_3:"}));
    o = transferOpening(transferUnits(firm->z()));
    EXPECT_TRUE(o.sourceFixed);
    EXPECT_TRUE(o.resetOn);
    EXPECT_EQ(keys(o.sources).front(), "_21");
    EXPECT_EQ(keys(o.targets), (std::vector<std::string>{"_1", "_3"})) << "the first source stays a target";

    ASSERT_TRUE(transfer("_21", "_3"));
    EXPECT_EQ(flags(), (std::vector<std::string>{"_1:", "_21:T", "_3:TL"}));
    EXPECT_EQ(keys(transferOpening(transferUnits(firm->z())).targets), (std::vector<std::string>{"_1"}));
}

TEST_F(Transfer, AChainOfThreeUnitsAddsUpInTheLast)
{
    store({salaried(Egn, "_1", 1000), salaried(Egn, "_21", 800), salaried(Egn, "_3", 600)});
    ASSERT_TRUE(transfer("_1", "_21"));
    ASSERT_TRUE(transfer("_21", "_3"));
    EXPECT_TRUE(firm->prompter.shown().empty());

    // The employee's shares of December 2026 (born after 1959): pensions 6.58 %
    // and sickness and maternity 1.4 % (OsgDoo 7.98 %), unemployment 0.4 %
    // (OsgPkb), the universal pension fund 2.2 % (OsgDzpo), health 3.2 %
    // (OsgZzo); the taxable income OblSum is the pay, the tax 10 % of the pay
    // less the 13.78 %.
    // _1, 1000.00: DOO 79.80 + 4.00, ЗО 32.00, УПФ 22.00, tax 10 % of 862.20 = 86.22.
    const OtherEmployers first{1000, 86.22, 1000, 83.80, 32.00, 22.00, 0, 0};
    expectNear(stored(Egn, "_21"), first, "the second unit holds the first");
    // _21, 800.00: DOO 63.84 + 3.20, ЗО 25.60, УПФ 17.60, tax 10 % of 689.76 = 68.98;
    // the third unit holds both.
    const OtherEmployers both{1800, 86.22 + 68.98, 1800, 83.80 + 67.04, 32.00 + 25.60, 22.00 + 17.60, 0, 0};
    expectNear(stored(Egn, "_3"), both, "the third unit holds the first two");
    expectNear(stored(Egn, "_1"), {}, "the chain's first unit");
}

TEST_F(Transfer, TheVoluntaryInsuranceIsCappedAtATenthOfTheBase)
{
    ObstSum& m = firm->sm();
    m.OblSum = 1000;
    m.IzDod = 50;
    m.KzoOb = 2000, m.KzoBB = 400, m.ZzoOb = 2100; // above the ceiling of 2300
    m.OsgDob = 120;
    m.OsgDobZ = 30.004;
    const OtherEmployers stored{1, 2, 3, 4, 5, 6, 7, 8};
    // The base is the taxable income: a tenth of it, 100.00, caps OsgDob.
    expectNear(transferAmounts(stored, m, 2300), {1001, 52, 2303, 4, 5, 6, 107, 38}, "pay");
    // A civil contract's taxable amount less its expenses: 300.00, capped at 30.00.
    m.GrDogObl = 500;
    m.GrDogRdi = 200;
    expectNear(transferAmounts(stored, m, 2300), {1001, 52, 2303, 4, 5, 6, 37, 38}, "civil contract");
}

TEST_F(Transfer, OnlyThePersonsOfBothUnitsAreWritten)
{
    Person inTarget = salaried(Other, "_21", 900);
    inTarget.month = {{"DrOblDoh", Value(111.0)}, {"DrDOD", Value(11.1)}};
    store({salaried(Egn, "_1", 1000), salaried(Egn, "_21", 800), salaried("6001010000", "_1", 700), inTarget});
    ASSERT_TRUE(transfer("_1", "_21"));
    EXPECT_GT(stored(Egn, "_21").DrOblDoh, 0);
    expectNear(stored(Other, "_21"), {111, 11.1, 0, 0, 0, 0, 0, 0}, "a person only in the target");
    expectNear(stored("6001010000", "_1"), {}, "a person only in the source");
}

TEST_F(Transfer, AnEmptySourceAsksAndYesMovesTheChainOn)
{
    store({salaried(Egn, "_1", 1000)});
    firm->prompter.script({Answer::No});
    EXPECT_FALSE(transfer("_3", "_1"));
    EXPECT_EQ(firm->prompter.last().text, AskTransferEmptyUnit);
    EXPECT_EQ(firm->prompter.last().defaultAnswer, Answer::No);
    EXPECT_EQ(flags(), (std::vector<std::string>{"_1:", "_21:", "_3:"}));

    firm->prompter.script({Answer::Yes});
    EXPECT_TRUE(transfer("_3", "_1"));
    EXPECT_EQ(flags(), (std::vector<std::string>{"_1:TL", "_21:", "_3:"}));
    expectNear(stored(Egn, "_1"), {}, "nothing came from the empty unit");
}

TEST_F(Transfer, ARefusedTransferWritesNothing)
{
    struct Case {
        const char* what;
        std::function<void(Transfer&)> arrange;
        std::string message; // a part of the message shown
    };
    const Case cases[] = {
        {"barred from saving monthly changes",
         [](Transfer& t) {
             t.firm->z().FullDos = false;
             t.firm->z().wrDosPot = {"ZZMI"};
         },
         std::string(frame::MsgNoRights)},
        // 99990.00 stored in the source and the month's taxable income on top.
        {"a sum too wide for its field",
         [](Transfer& t) {
             auto m = data::openTable(t.firm->folder(), "zMesIzm");
             for (const data::Row& r : data::readRows(m))
                 if (text::trim(r.record.get("zmParent").asText()) == "_1")
                     data::replaceFields(m, r.recno, {{"DrOblDoh", Value(99990.0)}});
             m.close();
             t.firm->buildCursor();
         },
         "DrOblDoh на Иван Петров Иванов (8001010000) в звено _21"},
        {"a month that cannot be read",
         [](Transfer& t) {
             auto m = data::openTable(t.firm->folder(), "zMesIzm");
             for (const data::Row& r : data::readRows(m))
                 if (text::trim(r.record.get("zmParent").asText()) == "_1")
                     data::replaceFields(m, r.recno, {{"VhodPera", Value("ZZZ")}});
             m.close();
             t.firm->buildCursor();
         },
         "не може да бъде изчислен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        store({salaried(Egn, "_1", 1000), salaried(Egn, "_21", 800)});
        c.arrange(*this);
        const std::vector<std::string> before = flags();
        EXPECT_FALSE(transfer("_1", "_21"));
        ASSERT_FALSE(firm->prompter.shown().empty());
        EXPECT_NE(firm->prompter.last().text.find(c.message), std::string::npos) << firm->prompter.last().text;
        expectNear(stored(Egn, "_21"), {}, "the target");
        EXPECT_EQ(flags(), before);
    }
}

TEST_F(Transfer, TheResetZeroesTheMonthsAndStartsAnew)
{
    Person hand = salaried(Other, "_3", 900);
    hand.month = {{"DrOblDoh", Value(111.0)}, {"DrDobZ", Value(5.0)}};
    store({salaried(Egn, "_1", 1000), salaried(Egn, "_21", 800), hand});
    ASSERT_TRUE(transfer("_1", "_21"));
    // A unit added to the tree since: the reset picks it up.
    append("zTree", {{"ztKey", Value("_4")}, {"ztText", Value("Нов")}});

    firm->prompter.script({Answer::No});
    EXPECT_FALSE(resetTransfers(firm->z()));
    EXPECT_EQ(firm->prompter.last().text, AskResetTransfers);
    EXPECT_EQ(firm->prompter.last().icon, frame::Icon::Exclamation);
    EXPECT_GT(stored(Egn, "_21").DrOblDoh, 0);

    firm->prompter.script({Answer::Yes});
    EXPECT_TRUE(resetTransfers(firm->z()));
    expectNear(stored(Egn, "_21"), {}, "a transferred month");
    expectNear(stored(Other, "_3"), {}, "values entered by hand");
    EXPECT_EQ(flags(), (std::vector<std::string>{"_1:", "_21:", "_3:", "_4:"}));
}

} // namespace
} // namespace kb::payroll::test
