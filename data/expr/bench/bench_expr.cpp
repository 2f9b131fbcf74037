// Speed of the evaluator: the seniority-class formula against bound objects
// (month closing and reports evaluate thousands of formulas per person), found
// by its text in the cache and compiled once into a handle, an assignment to a
// field's target, and parsing a 200-character formula.

#include <benchmark/benchmark.h>

#include <string>

#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "data/expr/object.h"
#include "data/expr/parser.h"
#include "data/expr/procedures.h"

namespace {

using namespace kb::expr;

// Stavka times OtrabDni is about 1000, so a WorkX of 7.2 makes the formula's product term 7.2 *
// 1000 / 100 = 72.
struct Sm {
    double WorkX = 0, Stavka = 47.61904762, OtrabDni = 21, WrgSum = 0;
};
struct Ob {
    double PrKlas = 0.6;
};
struct Main {
    // Neither pointer owns its object; both stay null until the World constructor sets them.
    Object* oSm = nullptr;
    Object* oOb = nullptr;
};

const Members& smMembers()
{
    // Built on the first call and shared by each later World. WorkX alone is marked writable,
    // because Ch_Val and the assignment benchmarks store into it.
    static const Members m = ClassMembers<Sm>()
        .field("WorkX", &Sm::WorkX, Access::Writable)
        .field("Stavka", &Sm::Stavka)
        .field("OtrabDni", &Sm::OtrabDni)
        .field("WrgSum", &Sm::WrgSum)
        .build();
    return m;
}

const Members& obMembers()
{
    static const Members m = ClassMembers<Ob>().field("PrKlas", &Ob::PrKlas).build();
    return m;
}

const Members& mainMembers()
{
    static const Members m = ClassMembers<Main>()
        .object("oSm", [](Main& z) { return z.oSm; })
        .object("oOb", [](Main& z) { return z.oOb; })
        .build();
    return m;
}

// The person's row as a small cursor would give it.
class PersonRow final : public FieldSource {
public:
    // The comparison is exact, so a column added here must be spelled in upper case. For another
    // name the result is false and out stays untouched.
    bool get(std::string_view upperName, Value& out) const override
    {
        if (upperName != "ZPSPEC_G")
            return false;
        out = Value(12.0);
        return true;
    }
};

// Members are initialized in declaration order: the structs come before the Bound objects that
// refer to them, and procedures before evaluator. The constructor stores addresses of members, so
// a copied World would still point into the original.
struct World {
    Sm sm;
    Ob ob;
    Main main;
    Bound<Sm> smObject{sm, smMembers()};
    Bound<Ob> obObject{ob, obMembers()};
    Bound<Main> mainObject{main, mainMembers()};
    PersonRow person;
    Computation month;
    Environment env;
    Procedures procedures;
    Evaluator evaluator{procedures};

    World()
    {
        main.oSm = &smObject;
        main.oOb = &obObject;
        env.bindObject("zFormc", &mainObject);
        env.bindCursor("wzPerson", &person);
        env.setComputation(&month);
    }
};

// Operand order matters: Ch_Val stores 12 * 0.6 = 7.2 in WorkX, which the next term reads.
const char* const Seniority =
    "ROUND(Ch_Val('zformc.osm.Workx',wzPerson.zpSpec_G*zFormc.oOb.PrKlas)+zFormc.oSm.Workx*zFormc.oSm.Stavka"
    "*zFormc.oSm.OtrabDni/100+zFormc.oSm.wrgsum,2)";

// The text is passed on each iteration, so the measured time includes finding it in the cache.
void SeniorityCached(benchmark::State& state)
{
    World w;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.evaluator.evaluate(Seniority, w.env));
}
BENCHMARK(SeniorityCached);

void SeniorityCompiled(benchmark::State& state)
{
    World w;
    // Compiled before the loop, which leaves only evaluation through the handle to be timed.
    const Formula formula = w.evaluator.compile(Seniority);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.evaluator.evaluate(formula, w.env));
}
BENCHMARK(SeniorityCompiled);

void AssignFieldTarget(benchmark::State& state)
{
    World w;
    const Value days(12.0);
    for (auto _ : state)
        w.evaluator.assign("zFormc.oSm.WorkX", days, w.env);
}
BENCHMARK(AssignFieldTarget);

void AssignCompiledTarget(benchmark::State& state)
{
    World w;
    // Target mode accepts only a name that can be assigned, here a member path.
    const Formula target = w.evaluator.compile("zFormc.oSm.WorkX", ParseMode::Target);
    const Value days(12.0);
    for (auto _ : state)
        w.evaluator.assign(target, days, w.env);
}
BENCHMARK(AssignCompiledTarget);

std::string formula200()
{
    // 199 characters and a blank.
    return "IIF(zFormc.oSm.OtrabDni>0,ROUND(zFormc.oSm.Stavka*zFormc.oSm.OtrabDni*(1+wzPerson.zpSpec_G*"
           "zFormc.oOb.PrKlas/100),2),0)+MAX(zFormc.oSm.WrgSum,0)-ROUND(zFormc.oSm.WorkX*0.1,2)+"
           "INT(zFormc.oSm.WrgSum/3) ";
}

// Calling parse directly bypasses the evaluator's cache, so each iteration builds and frees a
// whole tree; freed nodes are reused by the next parse on the thread.
void Parse200(benchmark::State& state)
{
    const std::string text = formula200();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text, ParseMode::Expression));
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(Parse200);

} // namespace

BENCHMARK_MAIN();
