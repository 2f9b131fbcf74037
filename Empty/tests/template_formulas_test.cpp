// The stored expressions of the template kinds, field descriptors, keyed
// formulas and upgrade scripts, with the evaluator: every text parses, and
// the keyed shares and the employee's contribution lines give the statutory
// figures. The main window's objects are lent to the expressions by a small
// fixture that carries only the names those texts read.

#include <cmath>
#include <map>
#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"
#include "data/expr/evaluator.h"
#include "data/expr/object.h"
#include "data/expr/parser.h"
#include "platform/number.h"

namespace kb::tmpl {
namespace {

namespace fs = std::filesystem;
using kb::expr::Access;
using kb::expr::ClassMembers;
using test::builtDir;
using test::readBuilt;
using test::text;

// Built rows of a table as field name -> text, for the text columns.
std::vector<std::map<std::string, std::string>> textRows(const fs::path& file)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    // Opened here rather than through readBuilt, because the field names are needed beside the
    // values; position i means the same column in both.
    auto t = kb::dbf::Table::open(file, o);
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : test::liveRows(t)) {
        std::map<std::string, std::string> row;
        // Keys are upper-cased, so callers must ask for "ZRATRIB" whatever the case in the table.
        // Columns that hold no text are left out, and at() on one of them throws.
        for (std::size_t i = 0; i < t.fields().size(); ++i)
            if (std::holds_alternative<std::string>(r.values[i]))
                row[kb::text::toUpper(t.fields()[i].name)] = text(r.values[i]);
        out.push_back(std::move(row));
    }
    return out;
}

TEST(TemplateFormulas, EveryStoredExpressionParses)
{
    using kb::expr::ParseMode;
    // Pairs each column with the grammar its text must satisfy: a value expression, a statement,
    // or a target that can be assigned to.
    struct Source {
        const char* file;
        std::vector<std::pair<const char*, ParseMode>> columns;
    };
    const Source sources[] = {
        {"NewData/IREKWN.DBF", {{"ZRATRIB", ParseMode::Expression}, {"ZREXFISH", ParseMode::Expression},
                                {"ZRZAPRK", ParseMode::Statement}}},
        {"NewData/IREKWU.DBF", {{"ZRATRIB", ParseMode::Expression}, {"ZREXFISH", ParseMode::Expression},
                                {"ZRZAPRK", ParseMode::Statement}}},
        {"NewData/IINCNTS.DBF", {{"ZIIN", ParseMode::Expression}, {"ZIVAL", ParseMode::Expression},
                                 {"ZIWEN", ParseMode::Expression}, {"ZIOBJ", ParseMode::Target}}},
    };
    int parsed = 0;
    for (const auto& s : sources)
        for (const auto& row : textRows(builtDir() / s.file))
            for (const auto& [column, mode] : s.columns) {
                const std::string& t = row.at(column);
                // A blank column is legal and is not counted as parsed.
                if (t.empty())
                    continue;
                EXPECT_NO_THROW(kb::expr::parse(t, mode)) << s.file << " " << column << ": " << t;
                ++parsed;
            }
    // Only these keys are parsed as expressions; rows with other keys may hold something else,
    // such as a tax scale. The blanks in the list keep a two-letter key from matching across two
    // neighbours.
    for (const auto& row : textRows(builtDir() / "NewData/ITABLICY.DBF"))
        if (std::string_view("GO OR OO OZ OP").find(row.at("KOD")) != std::string_view::npos) {
            EXPECT_NO_THROW(kb::expr::parse(row.at("FORMULA"), ParseMode::Expression)) << row.at("KOD");
            ++parsed;
        }
    // Takes every upgrade script in the directory, so a new year is covered without touching this
    // test.
    for (const auto& e : fs::directory_iterator(builtDir() / "NewData"))
        if (e.path().filename().string().starts_with("UPD"))
            for (const auto& row : textRows(e.path()))
                if (!row.at("USL").empty()) {
                    EXPECT_NO_THROW(kb::expr::parse(row.at("USL"), ParseMode::Expression)) << e.path();
                    ++parsed;
                }
    // Guards against passing emptily: if the tables lost their texts, the loops above would have
    // nothing to reject.
    EXPECT_GT(parsed, 40);
}

// The names the template texts read, as the main window lends them.
struct Params {
    // Only a starting value; person() sets the year that a case is computed for.
    double CurGod = 2026;
    double PlosDan = 0.1;
    double PrKlas = 0.6;
    std::map<std::string, std::string> formulas; // zTablicy: key -> formula
};

struct Month {
    double ProcFrz = 0, ProcUpf = 0, ProcOzm = 0, ProcPkb = 0, ProcZzo = 0;
    double KzoOb = 0, KzoSr = 0, Kzo22 = 0, ZzoOb = 0, ZzoBB = 0;
    double Stavka = 0, OtrabDni = 0, WrgSum = 0, Ob = 0;
    double WorkX = 0; // written by the fields' targets and Ch_Val
};

struct Main {
    Params oOb;
    Month oSm;
};

const kb::expr::Members& paramsMembers()
{
    static const auto m = ClassMembers<Params>()
                              .field("CurGod", &Params::CurGod)
                              .field("PlosDan", &Params::PlosDan)
                              .field("PrKlas", &Params::PrKlas)
                              .method("TablM", 1, 1,
                                      [](Params& p, kb::expr::CallContext& ctx, const kb::expr::Args& a) {
                                          // Evaluates the stored formula in the calling
                                          // expression's own context, so a kind's formula can name
                                          // a keyed share and have it computed from the current
                                          // month. An unknown key throws.
                                          return ctx.evaluate(p.formulas.at(a.text(0)));
                                      })
                              .method("IDodM", 1, 1,
                                      [](Params& p, const kb::expr::Args& a) {
                                          // Rounds to two decimals with halves away from zero:
                                          // 862.25 * 0.1 = 86.225 becomes 86.23.
                                          return kb::expr::Value(kb::roundHalfAway(a.number(0) * p.PlosDan, 2));
                                      })
                              .build();
    return m;
}

const kb::expr::Members& monthMembers()
{
    // WorkX alone is registered as writable, as the one month figure that the texts store into. A
    // stored text that reads a further name needs a member in Month and an entry here.
    static const auto m = ClassMembers<Month>()
                              .field("ProcFrz", &Month::ProcFrz)
                              .field("ProcUpf", &Month::ProcUpf)
                              .field("ProcOzm", &Month::ProcOzm)
                              .field("ProcPkb", &Month::ProcPkb)
                              .field("ProcZzo", &Month::ProcZzo)
                              .field("KzoOb", &Month::KzoOb)
                              .field("KzoSr", &Month::KzoSr)
                              .field("Kzo22", &Month::Kzo22)
                              .field("ZzoOb", &Month::ZzoOb)
                              .field("ZzoBB", &Month::ZzoBB)
                              .field("Stavka", &Month::Stavka)
                              .field("OtrabDni", &Month::OtrabDni)
                              .field("WrgSum", &Month::WrgSum)
                              .field("Ob", &Month::Ob)
                              .field("WorkX", &Month::WorkX, Access::Writable)
                              .build();
    return m;
}

// Lends the evaluator a small window: zFormc leads to oOb and oSm, wzPerson to the person's
// fields, and the formulas come from the built tables. A test sets the month's figures first and
// evaluates afterwards, since the expressions read the current state of these members.
class Formulas : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& row : textRows(builtDir() / "NewData/ITABLICY.DBF"))
            m_main.oOb.formulas[row.at("KOD")] = row.at("FORMULA");
        // The side letter is put before the code so that the two tables share one map without
        // clashing: "N006" comes from IREKWN, "U 50" from IREKWU. The blank inside the code is
        // part of the key.
        for (const auto& [file, side] : {std::pair("NewData/IREKWN.DBF", "N"), std::pair("NewData/IREKWU.DBF", "U")})
            for (const auto& row : textRows(builtDir() / file))
                m_kinds[side + row.at("ZRKOD")] = row;
        for (const auto& row : textRows(builtDir() / "NewData/IINCNTS.DBF"))
            m_fields[row.at("ZIKOD")] = row;

        // Built per fixture and not as a static like the other two lists, because the lambdas
        // capture this and hand out this fixture's own objects.
        m_zformcMembers = ClassMembers<Main>()
                              .object("oOb", [this](Main&) { return &m_oOb; })
                              .object("oSm", [this](Main&) { return &m_oSm; })
                              .build();
        m_env.bindObject("zFormc", &m_zformc);
        // The environment is given the address of m_person, so fields that a test sets after SetUp
        // are still seen by the expressions.
        m_env.bindCursor("wzPerson", &m_person);
        m_env.setComputation(&m_vars);
    }

    double eval(const std::string& t) { return m_evaluator.evaluate(t, m_env).asNumber(); }

    // A deduction line as the computation forms it: each field's value
    // expression goes to its target, then the kind's formula gives the amount.
    double deduction(const std::string& code, double* percent = nullptr)
    {
        // ZRVHPOL is a run of three-character field codes, cut without separators; a remainder
        // shorter than three is ignored. The fields must be assigned before ZRATRIB is evaluated,
        // because the amount formula reads what they stored.
        const auto& kind = m_kinds.at("U" + code);
        const std::string& fieldCodes = kind.at("ZRVHPOL");
        for (std::size_t i = 0; i + 3 <= fieldCodes.size(); i += 3) {
            const auto& f = m_fields.at(fieldCodes.substr(i, 3));
            const auto v = m_evaluator.evaluate(f.at("ZIIN"), m_env);
            m_evaluator.assign(f.at("ZIOBJ"), v, m_env);
            // With several fields the last value wins, and a kind without fields leaves the
            // caller's variable as it was.
            if (percent)
                *percent = v.asNumber();
        }
        return eval(kind.at("ZRATRIB"));
    }

    // Sets the year and the percentages that go with it, but no income or base; tests fill those
    // in themselves. For 2005 with 26, the parts add up to 26 + 3.5 + 3 = 32.5.
    void person(int year, double procFrz, double procUpf)
    {
        m_main.oOb.CurGod = year;
        m_main.oSm.ProcFrz = procFrz;
        m_main.oSm.ProcUpf = procUpf;
        m_main.oSm.ProcOzm = 3.5;
        m_main.oSm.ProcPkb = year >= 2008 ? 1 : 3;
        m_main.oSm.ProcZzo = year >= 2009 ? 8 : 6;
    }

    // The order of these members matters: they are initialised from top to bottom, so m_main must
    // precede the objects bound to it, and m_procedures the evaluator that takes it.
    Main m_main;
    kb::expr::Bound<Params> m_oOb{m_main.oOb, paramsMembers()};
    kb::expr::Bound<Month> m_oSm{m_main.oSm, monthMembers()};
    kb::expr::Members m_zformcMembers;
    kb::expr::Bound<Main> m_zformc{m_main, m_zformcMembers};
    kb::expr::FieldMap m_person;
    kb::expr::Computation m_vars;
    kb::expr::Procedures m_procedures;
    kb::expr::Evaluator m_evaluator{m_procedures};
    kb::expr::Environment m_env;
    std::map<std::string, std::map<std::string, std::string>> m_kinds, m_fields;
};

TEST_F(Formulas, KeyedSharesFollowTheYears)
{
    struct Case {
        int year;
        const char* key;
        double procFrz, procUpf, expected;
    };
    // 'OP' is a percent, not a ratio like 'OR'. In 2008 it is simply the rest, 22 * (1 - 0.60) =
    // 8.8, but in 2026 that product would be 19.8 * 0.44 = 8.712 while 8.78 is expected, so it
    // cannot be derived from 'OR'. The two 2026 figures differ by 8.78 - 6.58 = 2.2, which is 44 %
    // of the 5 moved to procUpf.
    const Case cases[] = {
        {2003, "OR", 29, 0, 0.75},  {2005, "OR", 29, 0, 0.70},  {2006, "OR", 23, 0, 0.65},
        {2008, "OR", 22, 0, 0.60},  {2009, "OR", 18, 0, 0.56},  {2026, "OR", 19.8, 0, 0.56},
        {2008, "OO", 22, 0, 0.60},  {2026, "OO", 19.8, 0, 0.60}, {2005, "OZ", 29, 0, 0.70},
        {2026, "OZ", 19.8, 0, 0.60},
        {2008, "OP", 22, 0, 8.8},   {2008, "OP", 17, 5, 6.8},    {2010, "OP", 11, 5, 4.9},
        {2010, "OP", 16, 0, 7.1},   {2015, "OP", 17.8, 0, 7.9},  {2026, "OP", 14.8, 5, 6.58},
        {2026, "OP", 19.8, 0, 8.78}, {2026, "GO", 19.8, 0, 0},
    };
    for (const auto& c : cases) {
        person(c.year, c.procFrz, c.procUpf);
        EXPECT_NEAR(eval(m_main.oOb.formulas.at(c.key)), c.expected, 1e-9) << c.year << " " << c.key;
    }
}

TEST_F(Formulas, EmployeeContributionsOfAMonth)
{
    // 2026, third category, insurable income 1000.00: the employee pays 13.78 %
    // whether born before 1960 (pension 8.78, sickness and unemployment 1.8,
    // health 3.2) or after (pension 6.58, УПФ 2.2, sickness and unemployment
    // 1.8, health 3.2). The social share lies in two lines: ' 50' the pension,
    // ' 58' sickness with unemployment.
    struct Case {
        int year;
        double procFrz, procUpf;
        double pension, sickness, upf, health;
    };
    // On a base of 1000 an amount is ten times its percent, so 8.78 % reads 87.80. For 2005 the
    // sickness line is 30 % of 3.5 + 3, that is 1.95 % or 19.50.
    const Case cases[] = {
        {2026, 19.8, 0, 87.80, 18.00, 0, 32.00},
        {2026, 14.8, 5, 65.80, 18.00, 22.00, 32.00},
        {2008, 22, 0, 88.00, 18.00, 0, 24.00},  // (22 + 3.5 + 1) x 40 %, health 6 x 40 %
        {2005, 26, 3, 78.00, 19.50, 9.00, 18.00}, // 30 % of 32.5 and of 3; health 30 % of 6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        person(c.year, c.procFrz, c.procUpf);
        // The social and the health base are set alike here, so a formula that read the wrong one
        // of the two would still pass.
        m_main.oSm.KzoOb = m_main.oSm.ZzoOb = 1000;
        double p50 = 0, p52 = 0, p55 = 0, p58 = 0;
        EXPECT_NEAR(deduction(" 50", &p50), c.pension, 1e-9);
        EXPECT_NEAR(deduction(" 58", &p58), c.sickness, 1e-9);
        EXPECT_NEAR(deduction(" 52", &p52), c.upf, 1e-9);
        EXPECT_NEAR(deduction(" 55", &p55), c.health, 1e-9);
        // Sums the percentages that the fields produced, not the amounts, and so checks the values
        // handed to the targets apart from the formulas that use them.
        if (c.year == 2026)
            EXPECT_NEAR(p50 + p52 + p55 + p58, 13.78, 1e-9);
    }
}

TEST_F(Formulas, TaxAndSeniorityClass)
{
    person(2026, 14.8, 5);
    m_main.oSm.Ob = 862.25;
    // The exact tenth is 86.225, so this case also pins the rounding: cutting off, or rounding the
    // half down, would give 86.22.
    EXPECT_DOUBLE_EQ(deduction(" 60"), 86.23);

    // 10 years at 0.6 % a year: 6 % of the daily rate for each of 20 worked days
    m_person.set("zpSpec_G", 10.0);
    // The class is 10 * 0.6 = 6 %, which is 3.00 of a daily rate of 50, and 3.00 * 20 days =
    // 60.00.
    m_main.oSm.Stavka = 50;
    m_main.oSm.OtrabDni = 20;
    EXPECT_DOUBLE_EQ(eval(m_kinds.at("N006").at("ZRATRIB")), 60.00);
    // Must follow the evaluation above: the formula stores the percentage in WorkX while it
    // computes the amount.
    EXPECT_DOUBLE_EQ(m_main.oSm.WorkX, 6);
}

} // namespace
} // namespace kb::tmpl
