// The evaluator under any text: each input is parsed and evaluated as an
// expression and run as a statement against a small environment of the
// shapes the program binds (zFormc with sub-objects, a named cursor, the
// current row, the computation's variables, Ch_Val and DelCenz). A failure
// must be an EvalError; a number must be finite and a text within the bound.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/expr/del_cenz.h"
#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "data/expr/limits.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"
#include "platform/text.h"

namespace {

using namespace kb::expr;

// The initial values double as the reset state: each input assigns a fresh Sm over the bound one,
// so writes made by one input do not reach the next.
struct Sm {
    double WorkX = 0, Stavka = 47.61904762, OtrabDni = 21, WrgSum = 12.5, Izpl = 1000;
    std::string cTxt = "текст";
    kb::Date cOt = *kb::Date::fromYmd(2024, 3, 1);
    bool lRet = false;
};
struct Ob {
    double PrKlas = 0.6, CurGod = 2024;
};
// World's constructor aims oSm and oOb at its own bound objects; oVh stays null, so an expression
// can also reach for an object that is absent.
struct Main {
    Object* oSm = nullptr;
    Object* oOb = nullptr;
    Object* oVh = nullptr; // no dialog open
    bool FullDos = true;
};

const Members& smMembers()
{
    // SrBolP multiplies without a range check: an argument of 1e308 times 47.61904762 exceeds the
    // double range and gives infinity, which must not get as far as check(). Eval hands its text
    // back to the calling context, so one input can nest evaluations.
    static const Members m = ClassMembers<Sm>()
        .field("WorkX", &Sm::WorkX, Access::Writable)
        .field("Stavka", &Sm::Stavka)
        .field("OtrabDni", &Sm::OtrabDni, Access::Writable)
        .field("WrgSum", &Sm::WrgSum)
        .field("Izpl", &Sm::Izpl)
        .field("cTxt", &Sm::cTxt, Access::Writable)
        .field("cOt", &Sm::cOt, Access::Writable)
        .field("lRet", &Sm::lRet, Access::Writable)
        .method("SrBolP", 2, 2, [](Sm& s, const Args& a) { return Value(s.Stavka * a.number(0)); })
        .method("Eval", 1, 1, [](Sm&, CallContext& ctx, const Args& a) { return ctx.evaluate(a.text(0)); })
        .build();
    return m;
}

const Members& obMembers()
{
    static const Members m = ClassMembers<Ob>().field("PrKlas", &Ob::PrKlas).field("CurGod", &Ob::CurGod).build();
    return m;
}

const Members& mainMembers()
{
    static const Members m = ClassMembers<Main>()
        .object("oSm", [](Main& z) { return z.oSm; })
        .object("oOb", [](Main& z) { return z.oOb; })
        .object("oVh", [](Main& z) { return z.oVh; })
        .field("FullDos", &Main::FullDos)
        .build();
    return m;
}

class Codes final : public TableReader {
public:
    // The field name is ignored, and the table name is compared exactly, upper case included. A
    // visitor returning false ends the scan early, yet the result is still true, since false means
    // that the table is unknown. "02 " keeps its trailing blank so that a padded code is met too.
    bool scan(std::string_view table, std::string_view field,
              const std::function<bool(const Value&)>& visit) override
    {
        if (table != "ZKADRI")
            return false;
        for (const char* code : {"01", "02 ", "05"})
            if (!visit(Value(code)))
                break;
        return true;
    }
};

// The members point at one another (main at the bound objects, the bound objects at sm and ob), so
// a World has to stay where it was built; a copy would still refer to the old one.
struct World {
    Sm sm;
    Ob ob;
    Main main;
    Bound<Sm> smObject{sm, smMembers()};
    Bound<Ob> obObject{ob, obMembers()};
    Bound<Main> mainObject{main, mainMembers()};
    kb::expr::FieldMap person, row;
    Computation month;
    Environment env;
    Codes codes;
    Procedures procedures;

    World()
    {
        main.oSm = &smObject;
        main.oOb = &obObject;
        person.set("zpSpec_G", Value(12.0));
        person.set("zpEgn", Value("8001010000"));
        row.set("zrKod", Value(" 01"));
        row.set("zrIme", Value("Основна заплата"));
        env.bindObject("zFormc", &mainObject);
        env.bindCursor("wzPerson", &person);
        env.setCurrentRow(&row);
        env.setComputation(&month);
        // A fixed day keeps a saved input reproducible, whatever the date of the run.
        env.setToday(*kb::Date::fromYmd(2024, 3, 15));
        addDelCenz(procedures, codes, {{"zKadri", "zkObrazov"}});
        procedures.add("Run", 1, 1, [](CallContext& ctx, const Args& a) { return ctx.evaluate(a.text(0)); });
    }
};

// Aborts instead of throwing, so that the fuzzer records the input as a crash. Values that are
// neither number nor text pass unchecked.
void check(const Value& v)
{
    if (v.isNumber() && !std::isfinite(v.asNumber()))
        std::abort(); // an infinite or undefined number escaped
    if (v.isText() && kb::text::width(v.asText()) > MaxTextLength)
        std::abort(); // a text beyond the bound
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once, as the bindings do not change; the state reset below is what an input may have
    // altered.
    static World w;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    w.sm = Sm();
    w.ob = Ob();
    w.month.clear();
    w.month.set("nVar", Value(21.0));
    w.month.set("cVar", Value("ab"));
    Evaluator evaluator(w.procedures);
    try {
        check(evaluator.evaluate(text, w.env));
    } catch (const EvalError&) {
    }
    try {
        // Runs even when the evaluation above threw, because a text that is no expression may
        // still be a statement.
        evaluator.execute(text, w.env);
    } catch (const EvalError&) {
    }
    // Looks at what the statement left behind, also when it failed halfway; a variable that does
    // not exist is skipped.
    for (const auto* name : {"NVAR", "CVAR", "X"})
        if (const Value* v = w.month.find(name))
            check(*v);
    check(Value(w.sm.WorkX));
    return 0;
}
