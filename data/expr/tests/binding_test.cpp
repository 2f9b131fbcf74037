// The evaluator against objects, cursors and computations: the seniority-class
// formula, targets and Ch_Val, statements, failing cleanly, the safety rules,
// the cache and the depth guard, DelCenz.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "data/expr/del_cenz.h"
#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"

namespace kb::expr {
namespace {

// The person-month as formulas see it: WorkX is a working property, the others
// are read-only.
struct FakeSm {
    double WorkX = 0;
    double Stavka = 0;
    double OtrabDni = 0;
    double WrgSum = 0;
    int recalcs = 0;
};

struct FakeOb {
    double PrKlas = 0;
    double CurGod = 2024;
};

struct FakeZFormc {
    Object* oSm = nullptr;
    Object* oOb = nullptr;
    Object* oVh = nullptr; // no dialog open
    bool FullDos = true;
    // SmNo 2 puts the other person-month in oSm's place.
    Object* otherSm = nullptr;
    double smNo = 1;
};

const Members& smMembers()
{
    static const Members m = ClassMembers<FakeSm>()
        .field("WorkX", &FakeSm::WorkX, Access::Writable)
        .field("Stavka", &FakeSm::Stavka)
        .field("OtrabDni", &FakeSm::OtrabDni)
        .field("WrgSum", &FakeSm::WrgSum)
        .method("SrBolP", 2, 2, [](FakeSm& s, const Args& a) { return Value(s.Stavka * a.number(0)); })
        .method("Recalc", 0, 0, [](FakeSm& s, const Args&) { ++s.recalcs; return Value(true); })
        .method("Bump", 0, 0, [](FakeSm& s, const Args&) { ++s.recalcs; return Value(1.0); })
        .build();
    return m;
}

const Members& obMembers()
{
    static const Members m = ClassMembers<FakeOb>()
        .field("PrKlas", &FakeOb::PrKlas)
        .field("CurGod", &FakeOb::CurGod)
        .readingMethod("Rate", 1, 1, [](FakeOb&, CallContext& ctx, const Args& a) {
            return a.text(0) == "K" ? ctx.evaluate("Ch_Val('nK', 2) * zFormc.oOb.PrKlas") : Value(a.text(0));
        })
        .readingMethod("Eval", 1, 1, [](FakeOb&, CallContext& ctx, const Args& a) { return ctx.evaluate(a.text(0)); })
        .readingMethod("Scale", 1, 1, [](FakeOb&, const Args& a) {
            if (a.number(0) < 0)
                throw ProcedureError("отрицателна сума", ErrorKind::Procedure);
            return Value(a.number(0) * 0.1);
        })
        .build();
    return m;
}

const Members& zformcMembers()
{
    static const Members m = ClassMembers<FakeZFormc>()
        .object("oSm", [](FakeZFormc& z) { return z.oSm; })
        .object("oOb", [](FakeZFormc& z) { return z.oOb; })
        .object("oVh", [](FakeZFormc& z) { return z.oVh; })
        .field("FullDos", &FakeZFormc::FullDos)
        .property("SmNo", [](const FakeZFormc& z) { return z.smNo; },
                  [](FakeZFormc& z, const Value& v) {
                      if (v.asNumber() != z.smNo)
                          std::swap(z.oSm, z.otherSm);
                      z.smNo = v.asNumber();
                  })
        .build();
    return m;
}

constexpr const char* Seniority =
    "ROUND(Ch_Val('zformc.osm.Workx',wzPerson.zpSpec_G*zFormc.oOb.PrKlas)+zFormc.oSm.Workx*zFormc.oSm.Stavka"
    "*zFormc.oSm.OtrabDni/100+zFormc.oSm.wrgsum,2)";

class Binding : public ::testing::Test {
protected:
    Binding()
    {
        zformc.oSm = &smObject;
        zformc.oOb = &obObject;
        zformc.otherSm = &otherSmObject;
        env.bindObject("zFormc", &zformcObject);
        env.bindCursor("wzPerson", &person);
        env.setComputation(&month);
    }

    EvalError failure(const std::string& text, bool statement = false)
    {
        try {
            if (statement)
                evaluator.execute(text, env);
            else
                evaluator.evaluate(text, env);
        } catch (const EvalError& e) {
            return e;
        }
        ADD_FAILURE() << "no error for " << text;
        return EvalError(ErrorKind::Syntax, text, 0, {}, {});
    }

    double number(const std::string& text) { return evaluator.evaluate(text, env).asNumber(); }

    FakeSm sm;
    FakeOb ob;
    FakeZFormc zformc;
    Bound<FakeSm> smObject{sm, smMembers()};
    FakeSm otherSm{0, 30, 10, 0, 0};
    Bound<FakeSm> otherSmObject{otherSm, smMembers()};
    Bound<FakeOb> obObject{ob, obMembers()};
    Bound<FakeZFormc> zformcObject{zformc, zformcMembers()};
    FieldMap person;
    Computation month;
    Environment env;
    Procedures procedures;
    Evaluator evaluator{procedures};
};

TEST_F(Binding, SeniorityClassFormula)
{
    struct Case {
        double years, percent, rate, days, extra;
        double workx, amount;
    };
    const Case cases[] = {
        {12, 0.6, 50, 20, 0, 7.2, 72.00},
        {7, 0.8, 45.45454545, 21, 10.005, 5.6, 63.46}, // 63.4595454492 rounded
        {0, 0.6, 50, 20, 12.5, 0, 12.50},              // no class: only WrgSum
        {25, 1.0, 38.0952381, 19, 0, 25, 180.95},      // 180.952380975 rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        person.set("zpSpec_G", Value(c.years));
        ob.PrKlas = c.percent;
        sm = FakeSm{99, c.rate, c.days, c.extra, 0};
        EXPECT_DOUBLE_EQ(number(Seniority), c.amount);
        EXPECT_NEAR(sm.WorkX, c.workx, 1e-9);
    }
    EXPECT_EQ(evaluator.cachedTexts(), 1u); // the formula, parsed once with Ch_Val's literal target
}

TEST_F(Binding, ValuesAreReadAtEachCall)
{
    // A keyed formula reading CurGod gives the year that is there at the call.
    EXPECT_EQ(number("zFormc.oOb.CurGod - 2000"), 24);
    ob.CurGod = 2011;
    EXPECT_EQ(number("zFormc.oOb.CurGod - 2000"), 11);
}

TEST_F(Binding, MemberLookupsFollowTheObjectsClass)
{
    // The same tree against an object of another class, whose WorkX stands at
    // another index of its table, and then against the first again.
    struct OtherSm {
        double Extra = 1, WorkX = 2;
    } other;
    static const Members otherMembers = ClassMembers<OtherSm>()
        .field("Extra", &OtherSm::Extra)
        .field("WorkX", &OtherSm::WorkX)
        .build();
    Bound<OtherSm> otherObject(other, otherMembers);
    sm.WorkX = 5;
    EXPECT_EQ(number("zFormc.oSm.WorkX"), 5);
    zformc.oSm = &otherObject;
    EXPECT_EQ(number("zFormc.oSm.WorkX"), 2);
    zformc.oSm = &smObject;
    EXPECT_EQ(number("zFormc.oSm.WorkX"), 5);
}

TEST_F(Binding, CachesFollowTextsAndBindings)
{
    // The same buffer holding another text is another formula.
    std::string text = "1+1";
    EXPECT_EQ(number(text), 2);
    text[0] = '5';
    EXPECT_EQ(number(text), 6);

    // Rebinding zFormc in the same environment reaches the new object.
    FakeSm otherSm;
    otherSm.WorkX = 8;
    Bound<FakeSm> otherSmObject(otherSm, smMembers());
    FakeZFormc other;
    other.oSm = &otherSmObject;
    Bound<FakeZFormc> otherObject(other, zformcMembers());
    sm.WorkX = 3;
    EXPECT_EQ(number("zFormc.oSm.WorkX"), 3);
    env.bindObject("ZFORMC", &otherObject);
    EXPECT_EQ(number("zFormc.oSm.WorkX"), 8);
    evaluator.assign("zFormc.oSm.WorkX", Value(9.0), env);
    EXPECT_EQ(otherSm.WorkX, 9);
    EXPECT_EQ(sm.WorkX, 3);
}

TEST_F(Binding, WritableMembersConvertOrRefuse)
{
    // The boxes of an item dialog: whole days, texts, dates, a flag, and a
    // computed property whose setter refuses negative amounts.
    struct Dialog {
        int cDn = 0;
        std::string cTxt;
        Date cOt;
        bool lRet = false;
        double sum = 0;
    } dlg;
    static const Members members = ClassMembers<Dialog>()
        .field("cDn", &Dialog::cDn, Access::Writable)
        .field("cTxt", &Dialog::cTxt, Access::Writable)
        .field("cOt", &Dialog::cOt, Access::Writable)
        .field("lRet", &Dialog::lRet, Access::Writable)
        .property(
            "cSr", [](const Dialog& d) { return Value(d.sum); },
            [](Dialog& d, const Value& v) {
                if (v.asNumber() < 0)
                    throw ProcedureError("сумата не може да е отрицателна", ErrorKind::BadArgument);
                d.sum = v.asNumber();
            })
        .build();
    Bound<Dialog> dialog(dlg, members);
    env.bindObject("ThisForm", &dialog);

    evaluator.execute("STORE 4.5 TO ThisForm.cDn", env); // whole numbers round half away from zero
    evaluator.execute("ThisForm.cTxt = 'ден'", env);
    evaluator.execute("ThisForm.cOt = {^2024-03-04} + 1", env);
    evaluator.execute("ThisForm.lRet = ThisForm.cDn = 5", env);
    evaluator.execute("ThisForm.cSr = 12.5", env);
    EXPECT_EQ(dlg.cDn, 5);
    EXPECT_EQ(dlg.cTxt, "ден");
    EXPECT_EQ(dlg.cOt, *Date::fromYmd(2024, 3, 5));
    EXPECT_TRUE(dlg.lRet);
    EXPECT_EQ(evaluator.evaluate("ThisForm.cSr + ThisForm.cDn", env), Value(17.5));

    struct Case {
        const char* text;
        ErrorKind kind;
    };
    const Case refused[] = {
        {"ThisForm.cDn = 'пет'", ErrorKind::TypeMismatch},
        {"ThisForm.cTxt = 5", ErrorKind::TypeMismatch},
        {"ThisForm.cOt = .NULL.", ErrorKind::TypeMismatch},
        {"ThisForm.lRet = 1", ErrorKind::TypeMismatch},
        {"ThisForm.cSr = -1", ErrorKind::BadArgument},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text, true).kind(), c.kind);
    }
    EXPECT_EQ(dlg.cDn, 5);
    EXPECT_EQ(dlg.cTxt, "ден");
    EXPECT_EQ(dlg.cOt, *Date::fromYmd(2024, 3, 5));
    EXPECT_TRUE(dlg.lRet);
    EXPECT_EQ(dlg.sum, 12.5);
}

TEST_F(Binding, ChValSetsWithTwoArgumentsAndNothingWithThree)
{
    sm.WorkX = 1;
    EXPECT_EQ(number("ROUND(Ch_Val('zFormc.oSm.WorkX', 5) + 100, 2)"), 100); // it returns 0
    EXPECT_EQ(sm.WorkX, 5);
    EXPECT_EQ(number("Ch_Val('zFormc.oSm.WorkX', 9, 1)"), 0);
    EXPECT_EQ(sm.WorkX, 5);
    // A plain name becomes a variable, visible at once to the rest of the formula.
    EXPECT_EQ(number("Ch_Val('nKlas', 3) + nKlas"), 3);
    ASSERT_NE(month.find("NKLAS"), nullptr);
}

TEST_F(Binding, PlainNameTargetsLiveAsLongAsTheComputation)
{
    // Line 1 sets its field's target and its formula reads it; line 2, of
    // another kind, reads the value line 1 left.
    evaluator.assign("nDni", Value(5.0), env);
    EXPECT_EQ(number("nDni * 10"), 50);
    EXPECT_EQ(number("nDni + 1"), 6);
    evaluator.assign("m.nDni", Value(7.0), env);
    EXPECT_EQ(number("nDni"), 7);

    Computation next;
    env.setComputation(&next);
    EXPECT_EQ(failure("nDni").kind(), ErrorKind::UnknownName);
    env.setComputation(nullptr);
    EXPECT_EQ(failure("Ch_Val('nDni', 1)").kind(), ErrorKind::NotWritable);
}

TEST_F(Binding, OnlyDeclaredTargetsAreWritable)
{
    struct Case {
        const char* text;
        ErrorKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"Ch_Val('zFormc.FullDos', .F.)", ErrorKind::NotWritable, "zFormc.FullDos"},
        {"Ch_Val('zFormc.oOb.PrKlas', 1)", ErrorKind::NotWritable, "zFormc.oOb.PrKlas"},
        {"Ch_Val('wzPerson.zpSpec_G', 1)", ErrorKind::NotWritable, "wzPerson.zpSpec_G"},
        {"Ch_Val('zFormc.oSm', 1)", ErrorKind::NotWritable, "zFormc.oSm"},
        {"Ch_Val('zFormc.oSm.Nope', 1)", ErrorKind::UnknownMember, "Nope"},
        {"Ch_Val('zFormc.oSm.Recalc()', 1)", ErrorKind::NotWritable, "Recalc"},
        {"Ch_Val('noObject.x', 1)", ErrorKind::UnknownName, "noObject"},
        {"Ch_Val('zFormc.oSm.WorkX', 'текст')", ErrorKind::TypeMismatch, "zFormc.oSm.WorkX"},
        {"Ch_Val('1x', 1)", ErrorKind::Syntax, "1x"},
    };
    person.set("zpSpec_G", Value(3.0));
    sm.WorkX = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const EvalError e = failure(c.text);
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_EQ(e.name(), c.name) << e.what();
        EXPECT_EQ(e.position(), 1u); // at the call of Ch_Val
    }
    EXPECT_TRUE(zformc.FullDos);
    EXPECT_EQ(sm.WorkX, 4);
    EXPECT_EQ(failure("zFormc.FullDos = .F.", true).kind(), ErrorKind::NotWritable);
    EXPECT_NE(failure("zFormc.FullDos = .F.", true).detail().find("„zFormc.FullDos“ не може да се променя"),
              std::string::npos);
}

TEST_F(Binding, UnknownNamesFailWithTheirName)
{
    struct Case {
        const char* text;
        ErrorKind kind;
        const char* name;
        std::size_t position;
        const char* detail;
    };
    const Case cases[] = {
        {"zFormc.oSm.Nope * 2", ErrorKind::UnknownMember, "Nope", 12, "„zFormc.oSm“ няма член „Nope“"},
        {"1 + zFormc.oXx.WorkX", ErrorKind::UnknownMember, "oXx", 12, "„zFormc“ няма член „oXx“"},
        {"zFormc.oVh.cOt", ErrorKind::UnknownMember, "zFormc.oVh", 8, "не съществува в момента"},
        {"zFormc.FullDos.x", ErrorKind::TypeMismatch, "zFormc.FullDos", 8, "не е обект"},
        {"zFormc.oSm", ErrorKind::TypeMismatch, "zFormc.oSm", 8, "е обект, а не стойност"},
        {"zFormc", ErrorKind::TypeMismatch, "zFormc", 1, "не е стойност"},
        {"zFormc.oSm.Recalc", ErrorKind::Syntax, "zFormc.oSm.Recalc", 12, "се извиква със скоби"},
        {"zFormc.oSm.WorkX(1)", ErrorKind::TypeMismatch, "zFormc.oSm.WorkX", 12, "не е метод"},
        {"zFormc.oSm.SrBolP(1)", ErrorKind::ArgumentCount, "zFormc.oSm.SrBolP", 12, "очаква 2 аргумента"},
        {"MaxDayM(2, 2024)", ErrorKind::UnknownProcedure, "MaxDayM", 1, "непозната функция или процедура"},
        {"Ch_Val('x')", ErrorKind::ArgumentCount, "Ch_Val", 1, "от 2 до 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const EvalError e = failure(c.text);
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_EQ(e.name(), c.name) << e.what();
        EXPECT_EQ(e.position(), c.position) << e.what();
        EXPECT_NE(e.detail().find(c.detail), std::string::npos) << e.what();
    }
}

TEST_F(Binding, MethodsAndProcedures)
{
    sm.Stavka = 40;
    EXPECT_EQ(number("zFormc.oSm.SrBolP(0.8, .T.)"), 32);
    procedures.add("MaxDayM", 0, 2, [](CallContext&, const Args& a) {
        return Value(a.size() == 2 && a.number(0) == 2 ? 29.0 : 31.0);
    });
    // A tree cached while the name was unknown finds the procedure once it exists.
    EXPECT_EQ(number("MAXDAYM(2, 2024)"), 29);
    EXPECT_THROW(procedures.add("maxdaym", 0, 0, [](CallContext&, const Args&) { return Value(); }),
                 std::invalid_argument);
    EXPECT_THROW(procedures.add("Round", 0, 0, [](CallContext&, const Args&) { return Value(); }),
                 std::invalid_argument);
}

TEST_F(Binding, Statements)
{
    evaluator.execute("nTotal = 5", env);
    evaluator.execute("STORE nTotal * 2 TO nA, m.nB", env);
    evaluator.execute("zFormc.oSm.WorkX = nA + nB", env);
    evaluator.execute("Ch_Val('nC', 1)", env);
    evaluator.execute("= Ch_Val('nD', 2)", env);
    evaluator.execute("zFormc.oSm.Recalc()", env);
    EXPECT_EQ(number("nTotal + nA + nB + nC + nD"), 28);
    EXPECT_EQ(sm.WorkX, 20);
    EXPECT_EQ(sm.recalcs, 1);
    EXPECT_EQ(failure("nTotal + 1", true).kind(), ErrorKind::Syntax);
    EXPECT_EQ(failure("STORE 1 nA", true).kind(), ErrorKind::Syntax);
}

TEST_F(Binding, AFailingEvaluationLeavesNoTargetAssigned)
{
    // A procedure assigning through the evaluator (below with the target's
    // lookups cached).
    procedures.add("SetWorkX", 1, 1, [this](CallContext&, const Args& a) {
        evaluator.assign("zFormc.oSm.WorkX", Value(a.number(0)), env);
        return Value(0.0);
    });
    evaluator.evaluate("SetWorkX(4)", env);
    evaluator.execute("nA = 3", env);
    EXPECT_EQ(sm.WorkX, 4);
    struct Case {
        const char* text;
        bool statement;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"STORE 1/0 TO nA", true, ErrorKind::DivisionByZero},
        {"STORE 5 TO nA, zFormc.FullDos", true, ErrorKind::NotWritable},
        {"Ch_Val('zFormc.oSm.WorkX', 99) + 1/0", false, ErrorKind::DivisionByZero},
        {"Ch_Val('nNew', 1) + Ch_Val('nA', 7) + nope", false, ErrorKind::UnknownName},
        {"zFormc.oSm.WorkX = Ch_Val('nA', 8) + 'x'", true, ErrorKind::TypeMismatch},
        {"SetWorkX(99) + 1/0", false, ErrorKind::DivisionByZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text, c.statement).kind(), c.kind);
        EXPECT_EQ(number("nA"), 3);
        EXPECT_EQ(sm.WorkX, 4);
        EXPECT_EQ(month.find("nNew"), nullptr);
    }
}

TEST_F(Binding, EmptyBaseTextIsNotEvaluated)
{
    const std::size_t cached = evaluator.cachedTexts();
    EXPECT_FALSE(evaluator.evaluateOptional("", env));
    EXPECT_FALSE(evaluator.evaluateOptional("  \r\n", env));
    EXPECT_EQ(evaluator.cachedTexts(), cached);
    EXPECT_EQ(evaluator.evaluateOptional("'дни: ' + STR(2, 1)", env), Value("дни: 2"));
}

TEST_F(Binding, TypeKnowsNamesWithoutEffects)
{
    EXPECT_EQ(evaluator.evaluate("TYPE('zFormc.oSm.WorkX')", env), Value("N"));
    EXPECT_EQ(evaluator.evaluate("TYPE('zFormc.oSm.Nope')", env), Value("U"));
    EXPECT_EQ(evaluator.evaluate("TYPE('wzPerson.zpNope')", env), Value("U"));
    EXPECT_EQ(evaluator.evaluate("TYPE('zFormc.oSm.Recalc()')", env), Value("U"));
    EXPECT_EQ(sm.recalcs, 0);
}

TEST_F(Binding, ProcedureFailuresBecomeEvalErrors)
{
    procedures.add("Refuses", 0, 0, [](CallContext&, const Args&) -> Value {
        throw ProcedureError("няма данни за месеца");
    });
    procedures.add("Breaks", 0, 0, [](CallContext&, const Args&) -> Value { throw std::runtime_error("диск"); });
    procedures.add("WantsNumber", 1, 1, [](CallContext&, const Args& a) { return Value(a[0].asNumber()); });
    struct Case {
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"1 + Refuses()", "„Refuses“: няма данни за месеца"},
        {"1 + Breaks()", "„Breaks“: диск"},
        {"1 + WantsNumber('a')", "„WantsNumber“: очаква се число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const EvalError e = failure(c.text);
        EXPECT_EQ(e.kind(), ErrorKind::Procedure);
        EXPECT_EQ(e.position(), 5u);
        EXPECT_NE(e.detail().find(c.detail), std::string::npos) << e.what();
    }
}

TEST_F(Binding, DepthGuardStopsRunawayNesting)
{
    // A procedure that evaluates a formula calling itself.
    procedures.add("Again", 0, 0, [](CallContext& ctx, const Args&) { return ctx.evaluate("Again() + 1"); });
    EXPECT_EQ(failure("Again()").kind(), ErrorKind::TooDeep);

    std::string nested = std::string(500, '(') + "1" + std::string(500, ')');
    EXPECT_EQ(failure(nested).kind(), ErrorKind::TooDeep);
    std::string longSum = "1";
    for (int i = 0; i < 1500; ++i)
        longSum += "+1";
    EXPECT_EQ(failure(longSum).kind(), ErrorKind::TooDeep);
    std::string sum = "1";
    for (int i = 0; i < 300; ++i)
        sum += "+1";
    EXPECT_EQ(number(sum), 301);
    // The evaluator works normally after a stopped run.
    EXPECT_EQ(number("2 * 3"), 6);
}

TEST_F(Binding, CompiledFormulasGiveWhatTheirTextsGive)
{
    // Amount formulas run as programs; anything else, or a value of another
    // type met while running, goes back to the tree with the same result.
    sm = FakeSm{4, 40, 20, 2.5, 0};
    ob.PrKlas = 0.5;
    person.set("zpSpec_G", Value(10.0));
    month.set("cName", Value("ab"));
    const char* texts[] = {
        Seniority,
        "-zFormc.oSm.WorkX * 2 + ROUND(zFormc.oSm.Stavka / 3, 2)",
        "zFormc.oSm.Stavka - 40",                   // zero, never negative zero
        "ROUND(zFormc.oSm.Stavka / 3, 20)",         // decimals beyond the program's: the function's refusal
        "zFormc.FullDos",                           // a logical where a number was expected
        "cName + 'c'",
        "Ch_Val('zFormc.FullDos', 1)",              // a target that refuses
        "Ch_Val('nDays', 3) + nDays * zFormc.oSm.OtrabDni",
        "1e308 * 10",
        "zFormc.oSm.Stavka / (zFormc.oSm.WorkX - 4)",
        "IIF(zFormc.oOb.CurGod < 2009, 0.75, IIF(zFormc.oOb.CurGod = 2024, 0.6, 0.5)) * zFormc.oSm.Stavka",
        "IIF(zFormc.oOb.CurGod >= 2025, 1, 2) + IIF(zFormc.oSm.WorkX <> 4, 3, 4)",
        "IIF(zFormc.FullDos, zFormc.oSm.Stavka, 1)",
        "IIF(zFormc.oSm.Stavka, 1, 2)",             // a number as the condition
        "IIF(cName = 'ab', 1, 2)",                  // texts compared: the tree
        "zFormc.oOb.Rate('K') + nK",                // a method evaluating a formula with Ch_Val
        "zFormc.oOb.Rate('X') * 2",                 // a method giving a text
        "zFormc.oOb.Scale(zFormc.oSm.Stavka) + 1",
        "zFormc.oOb.Scale(-zFormc.oSm.Stavka)",     // a method that refuses
        "zFormc.oOb.Scale(1, 2)",                   // too many arguments
        "zFormc.oSm.Bump() + zFormc.oSm.Stavka / (zFormc.oSm.WorkX - 4)", // a method with effects: called once
        // Another person-month put in oSm's place between two reads of it:
        // by a setter, by a method's formula, and written back.
        "zFormc.oSm.Stavka + Ch_Val('zFormc.SmNo', 2) + zFormc.oSm.Stavka * 2",
        "zFormc.oSm.Stavka + zFormc.oOb.Eval(\"Ch_Val('zFormc.SmNo', 2)\") + zFormc.oSm.Stavka * 2",
        "Ch_Val('zFormc.SmNo', 2) + zFormc.oSm.Stavka + Ch_Val('zFormc.SmNo', 1) + zFormc.oSm.Stavka * 2",
        "Ch_Val('zFormc.SmNo', 2) + Ch_Val('zFormc.oSm.WorkX', 5) + zFormc.oSm.WorkX * 2",
    };
    // The person-month as it was, in its place.
    const auto restore = [&](const FakeSm& before) {
        sm = before;
        otherSm = FakeSm{0, 30, 10, 0, 0};
        if (zformc.smNo != 1)
            std::swap(zformc.oSm, zformc.otherSm);
        zformc.smNo = 1;
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Evaluator byText(procedures);
        const FakeSm before = sm;
        std::string want;
        try {
            want = byText.evaluate(text, env).toDisplay();
        } catch (const EvalError& e) {
            want = e.what();
        }
        const FakeSm afterText = sm;
        const FakeSm otherAfterText = otherSm;
        const Object* const inPlace = zformc.oSm;
        restore(before);
        month.erase("nDays");
        month.erase("nK");
        const Formula formula = evaluator.compile(text);
        for (int pass = 0; pass < 2; ++pass) { // the second with the lookups cached
            restore(before);
            std::string got;
            try {
                got = evaluator.evaluate(formula, env).toDisplay();
            } catch (const EvalError& e) {
                got = e.what();
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(sm.WorkX, afterText.WorkX);
            EXPECT_EQ(otherSm.WorkX, otherAfterText.WorkX);
            EXPECT_EQ(sm.recalcs, afterText.recalcs);
            EXPECT_EQ(zformc.oSm, inPlace);
        }
        restore(before);
        EXPECT_EQ(formula.text(), text);
    }

    // Statements, targets and blank texts.
    const Formula statement = evaluator.compile("STORE 7 TO nA, zFormc.oSm.WorkX", ParseMode::Statement);
    evaluator.execute(statement, env);
    EXPECT_EQ(sm.WorkX, 7);
    evaluator.assign(evaluator.compile("zFormc.oSm.WorkX", ParseMode::Target), Value(8.0), env);
    EXPECT_EQ(sm.WorkX, 8);
    EXPECT_TRUE(evaluator.compileOptional("  ").empty());
    EXPECT_FALSE(evaluator.evaluateOptional(Formula(), env));
    EXPECT_THROW(evaluator.evaluate(statement, env), std::invalid_argument);
    EXPECT_THROW(evaluator.compile("1 +"), EvalError);
}

TEST_F(Binding, AZeroAnOperatorGivesIsNeverNegative)
{
    // 0 * -1 is a negative zero in the machine's arithmetic; wherever such a
    // zero leaves a formula (its value, a target, a branch, a method's
    // argument, a number written as text) it is zero, on the first run (the
    // tree) and on the next (the compiled steps).
    sm = FakeSm{5, 0, 20, -2, 0};
    const struct {
        const char* text;
        const char* display; // of the value when it is a text
    } cases[] = {
        {"zFormc.oSm.Stavka * -1", nullptr},
        {"zFormc.oSm.Stavka * zFormc.oSm.WrgSum", nullptr},
        {"-1 * zFormc.oSm.Stavka - 0", nullptr},
        {"IIF(zFormc.FullDos, zFormc.oSm.Stavka * -1, zFormc.oSm.WorkX) ", nullptr},
        {"IIF(zFormc.oSm.WorkX > 9, 1, zFormc.oSm.Stavka / -3)", nullptr},
        {"zFormc.oOb.Scale(zFormc.oSm.Stavka * -1)", nullptr},
        {"Ch_Val('zFormc.oSm.WorkX', zFormc.oSm.Stavka * zFormc.oSm.WrgSum)", nullptr},
        {"ALLTRIM(STR(zFormc.oSm.Stavka * -1, 6, 2)) + ' %'", "0.00 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int run = 0; run < 2; ++run) {
            sm.WorkX = 5;
            const Value v = evaluator.evaluate(c.text, env);
            if (c.display) {
                EXPECT_EQ(v.asText(), c.display);
                continue;
            }
            EXPECT_EQ(v.asNumber(), 0.0);
            EXPECT_FALSE(std::signbit(v.asNumber()));
            EXPECT_FALSE(std::signbit(sm.WorkX));
        }
    }
    // A stored negative zero is no operator's: Ch_Val passes it on as it is.
    sm.Stavka = -0.0;
    for (int run = 0; run < 2; ++run) {
        sm.WorkX = 5;
        evaluator.evaluate("Ch_Val('zFormc.oSm.WorkX', zFormc.oSm.Stavka)", env);
        EXPECT_TRUE(std::signbit(sm.WorkX)) << run;
    }
}

TEST_F(Binding, NumberMembersAreReadAndWrittenWhereTheyLie)
{
    // Number members behind a table, a text and the class's own table of
    // virtual functions, of several types, read and assigned by the tree (the
    // first run) and by the compiled steps (the second), and put back when
    // the formula fails.
    struct Row {
        virtual ~Row() = default;
        std::string name = "x";
        float rate = 0.5f;
        double amount = 12.25;
        int days = 3;
        double extra = -1;
    } row;
    static const Members rowMembers = ClassMembers<Row>()
        .field("Rate", &Row::rate, Access::Writable)
        .field("Amount", &Row::amount, Access::Writable)
        .field("Days", &Row::days, Access::Writable)
        .field("Extra", &Row::extra)
        .build();
    Bound<Row> rowObject(row, rowMembers);
    env.bindObject("oRow", &rowObject);
    const struct {
        const char* text;
        double value;
        double amount, extra; // after it
        int days;
    } cases[] = {
        {"oRow.Amount * 2 + oRow.Extra + oRow.Days * oRow.Rate", 25, 12.25, -1, 3},
        {"Ch_Val('oRow.Amount', oRow.Amount + oRow.Extra) + oRow.Amount", 11.25, 11.25, -1, 3},
        {"Ch_Val('oRow.Days', 4.5) + oRow.Days + Ch_Val('oRow.Rate', 2) + oRow.Rate", 7, 12.25, -1, 5},
        {"Ch_Val('oRow.Amount', 1) + Ch_Val('oRow.Days', 9) + 1 / (oRow.Amount - 1)", 0, 12.25, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int run = 0; run < 2; ++run) {
            row.rate = 0.5f;
            row.amount = 12.25;
            row.days = 3;
            if (c.value == 0)
                EXPECT_EQ(failure(c.text).kind(), ErrorKind::DivisionByZero);
            else
                EXPECT_EQ(number(c.text), c.value);
            EXPECT_EQ(row.amount, c.amount);
            EXPECT_EQ(row.extra, c.extra);
            EXPECT_EQ(row.days, c.days);
            EXPECT_EQ(row.name, "x");
        }
    }
}

TEST_F(Binding, StepBudgetStopsAnEndlessEvaluation)
{
    // Each TYPE() evaluates the text twice more, until the nesting guard:
    // 2^32 evaluations without the budget. TYPE() must not swallow the stop.
    month.set("cTwice", Value("TYPE(cTwice) + TYPE(cTwice)"));
    const EvalError e = failure("TYPE(cTwice)");
    EXPECT_EQ(e.kind(), ErrorKind::TooLong) << e.what();
    // A procedure running stored formulas shares its caller's budget.
    procedures.add("Run", 1, 1, [](CallContext& ctx, const Args& a) { return ctx.evaluate(a.text(0)); });
    EXPECT_EQ(failure("Run('TYPE(cTwice)')").kind(), ErrorKind::TooLong);
    // Text work counts too: each call makes and scans a text of a million characters.
    std::string texts = "0";
    for (int i = 0; i < 300; ++i)
        texts += "+LEN(ALLTRIM(SPACE(1000000)))";
    EXPECT_EQ(failure(texts).kind(), ErrorKind::TooLong);
    // The next evaluation starts with a whole budget.
    EXPECT_EQ(number("LEN(TYPE('1'))"), 1);
}

class FakeTables final : public TableReader {
public:
    std::map<std::string, std::vector<Value>> columns; // "TABLE.FIELD" -> values

    bool scan(std::string_view table, std::string_view field,
              const std::function<bool(const Value&)>& visit) override
    {
        const auto it = columns.find(std::string(table) + "." + std::string(field));
        if (it == columns.end())
            return false;
        for (const Value& v : it->second)
            if (!visit(v))
                break;
        return true;
    }
};

TEST_F(Binding, DelCenzReadsOnlyTheListedTables)
{
    FakeTables tables;
    tables.columns["ZKADRI.ZKOBRAZOV"] = {Value("02"), Value("05"), Value()};
    addDelCenz(procedures, tables,
               {{"zKadri", "zkObrazov"}, {"zPerson", "zpDlag"}}); // zPerson is listed but cannot be read
    struct Case {
        const char* text;
        Value want;
        std::optional<ErrorKind> error;
    };
    const Case cases[] = {
        {"DelCenz('05', 'zKadri', 'zkObrazov')", false, {}},
        {"DelCenz('05 ', 'ZKADRI', 'ZKOBRAZOV')", false, {}}, // trailing blanks do not count
        {"DelCenz('07', 'zKadri', 'zkObrazov')", true, {}},
        {"DelCenz('0', 'zKadri', 'zkObrazov')", true, {}},    // not a prefix match
        {"DelCenz('05', 'zKadri', 'zkEgn')", Value(), ErrorKind::NotAllowed},
        {"DelCenz('05', '..\\..\\Usrs', 'Password')", Value(), ErrorKind::NotAllowed},
        {"DelCenz('05', 'zPerson', 'zpDlag')", Value(), ErrorKind::Procedure},
        {"DelCenz(5, 'zKadri', 'zkObrazov')", Value(), ErrorKind::TypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error)
            EXPECT_EQ(failure(c.text).kind(), *c.error);
        else
            EXPECT_EQ(evaluator.evaluate(c.text, env), c.want);
    }
    // It only reads, so TYPE() may run it.
    EXPECT_EQ(evaluator.evaluate("TYPE(\"DelCenz('05', 'zKadri', 'zkObrazov')\")", env), Value("L"));
}

} // namespace
} // namespace kb::expr
