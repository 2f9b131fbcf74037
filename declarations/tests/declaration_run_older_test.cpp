// The declaration run before 2014: before 2009 into the institute program's
// own tables (RO<year>\), with their repair, the re-transfer and the checks
// against the program's firm; the years without the dialog; the second
// employment of one kind before 2012.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/d1_records.h"
#include "declarations/declaration_run.h"
#include "declarations/tests/golden.h"
#include "declarations/tests/person_month.h"
#include "frame/record_text.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::declarations::test {
namespace {

namespace fs = std::filesystem;
using frame::Answer;
using frame::Icon;
using frame::numericOf;
using frame::trimmedOf;
using payroll::test::ymd;

kb::dbf::OpenOptions mik()
{
    kb::dbf::OpenOptions o;
    o.encoding = kb::dbf::Encoding::Mik;
    return o;
}

kb::dbf::FieldDef C(const char* name, int width) { return {name, kb::dbf::FieldType::Character, width, 0}; }
kb::dbf::FieldDef N(const char* name, int width, int dec = 0) { return {name, kb::dbf::FieldType::Numeric, width, dec}; }

// The employer's percents of the year (the rows of the year's template);
// the work-accident percent is the fixture firm's 0.5.
data::Changes yearPercents(int year)
{
    struct P {
        int year;
        double frz, ozm, pkb, upf, zzo, tzp, gvrs;
    };
    static constexpr P Table[] = {{2012, 12.8, 3.5, 1, 5, 8, 0.5, 0},
                                  {2011, 12.8, 3.5, 1, 5, 8, 0.5, 0},
                                  {2008, 17, 3.5, 1, 5, 6, 0.5, 0.5},
                                  {2006, 19, 3.5, 3, 4, 6, 0.5, 0.5},
                                  // 2004's row holds 33.7 with the work accident in it
                                  {2004, 26.2, 3.5, 3.5, 3, 6, 0.5, 0}};
    for (const P& p : Table)
        if (p.year == year)
            return {{"ProcFrz", data::Value(p.frz)}, {"ProcOzm", data::Value(p.ozm)}, {"ProcPkb", data::Value(p.pkb)},
                    {"ProcUpf", data::Value(p.upf)}, {"ProcZzo", data::Value(p.zzo)}, {"ProcTzp", data::Value(p.tzp)},
                    {"ProcGvrs", data::Value(p.gvrs)}};
    return {};
}

double tzpOf(int year)
{
    for (const auto& [name, v] : yearPercents(year))
        if (name == "ProcTzp")
            return v.asNumber();
    return 0;
}

// A firm of the year with two employees and the institute program's folder:
// its Employee and Employed (the declaration layout, Family cut to 15),
// Employer, Employen and System.
struct ProgramFirm : PersonMonth {
    fs::path ro;
    explicit ProgramFirm(int year, const char* latinFamily = nullptr)
        : PersonMonth(year, [year](Person& p) { p.percents = yearPercents(year); })
    {
        ob().PrTzPb = tzpOf(year);
        Person p = checkedEmployee();
        p.percents = yearPercents(year);
        p.egn = "7601010002";
        p.famil = latinFamily ? latinFamily : "Петрова-Иванова";
        add(p);
        ob().Bulstat = "121212121";
        ob().ZoMax = 2000;
        ob().NoiDir = "RO" + std::to_string(year) + "\\";
        ro = firm.folder() / ("RO" + std::to_string(year));
        fs::create_directories(ro);
        for (const char* t : {"Employee", "Employed"}) {
            std::vector<kb::dbf::FieldDef> fields = data::tableDef(t).fields;
            for (auto& f : fields)
                if (text::toUpper(f.name) == "FAMILY")
                    f.width = 10;
            kb::dbf::Table::create(ro / (text::toUpper(t) + ".DBF"), fields).close();
        }
        make("EMPLOYER", {C("Bulstat", 13), N("Pr_Trz", 5, 2)}, {{"Bulstat", data::Value("121212121")}, {"Pr_Trz", data::Value(tzpOf(year))}});
        make("EMPLOYEN", {C("Naim", 50), C("AdrR", 50), N("PKR", 4), C("TelR", 20)},
             {{"Naim", data::Value("Фирма ООД")}, {"AdrR", data::Value("ул. Първа 1")}, {"PKR", data::Value(1000.0)},
              {"TelR", data::Value("02 123")}});
        make("SYSTEM", {N("ExitState", 1)}, {{"ExitState", data::Value(0.0)}});
    }
    void make(const char* name, std::vector<kb::dbf::FieldDef> fields, const data::Changes& row)
    {
        kb::dbf::Table::create(ro / (std::string(name) + ".DBF"), fields).close();
        kb::dbf::Table t = data::openTable(ro, name, mik());
        data::Record r(data::fieldsOf(t));
        for (const auto& [n, v] : row)
            r.set(n, v);
        data::appendRecord(t, r);
    }
    std::vector<data::Row> rows(const fs::path& folder, const char* table)
    {
        if (!data::tableExists(folder, table))
            return {};
        kb::dbf::Table t = data::openTable(folder, table, mik());
        return data::readRows(t);
    }
    std::vector<data::Row> program(const char* table) { return rows(ro, table); }
    double exitState() { return numericOf(program("SYSTEM").at(0).record, "ExitState"); }
    void setExitState(double v)
    {
        kb::dbf::Table t = data::openTable(ro, "SYSTEM", mik());
        data::replaceFields(t, 1, {{"ExitState", data::Value(v)}});
    }
    OptionsQuestion options(bool* asked = nullptr)
    {
        const int year = firm.z().oOb->CurGod;
        return [asked, year] {
            if (asked)
                *asked = true;
            DeclarationOptions o;
            o.payDate = ymd(year, 7, 10);
            return std::optional(o);
        };
    }
    DeclarationResult run(std::initializer_list<Answer> answers, bool* asked = nullptr)
    {
        firm.prompter.script(answers);
        DeclarationResult r = runDeclarations(firm.z(), options(asked), ymd(ob().CurGod, 7, 12));
        return r;
    }
    bool napHasFiles() const
    {
        return fs::exists(firm.folder() / "NAP") && !fs::is_empty(firm.folder() / "NAP");
    }
};

std::string fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DeclarationRunBefore2009, TheMonthGoesIntoTheProgramsTables)
{
    ProgramFirm f(2008);
    const DeclarationResult r = f.run({Answer::Yes});
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(f.firm.prompter.shown().front().text.find("ВНИМАНИЕ, ще предавате данните в програмата на НОИ за месец"),
              0u);
    EXPECT_EQ(r.transferred, 2);
    const auto heads = f.program("Employee");
    const auto bodies = f.program("Employed");
    ASSERT_EQ(heads.size(), 2u);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_FALSE(data::tableExists(f.firm.folder(), "Employee")); // nothing in the firm's own tables
    EXPECT_FALSE(f.napHasFiles());                                 // the program makes the file
    EXPECT_EQ(trimmedOf(heads[0].record, "Family"), "ИВАНОВ");
    EXPECT_EQ(trimmedOf(heads[0].record, "Inic"), "ИП");
    EXPECT_EQ(trimmedOf(heads[1].record, "Family"), "ПЕТРОВА-ИВ"); // cut to the program's width
    // Stored in the DOS code page: the letters' MIK bytes, not Windows-1251.
    const std::string raw = fileBytes(data::tablePath(f.ro, "Employee"));
    EXPECT_NE(raw.find(text::utf8ToMik("ИВАНОВ")), std::string::npos);
    EXPECT_EQ(raw.find(text::utf8ToCp1251("ИВАНОВ")), std::string::npos);
    EXPECT_EQ(numericOf(bodies[0].record, "BtVaz"), 0); // no gross in 2007 and 2008
    EXPECT_GT(numericOf(bodies[0].record, "OblDoh"), 0);
    EXPECT_EQ(numericOf(bodies[0].record, "Wid"), 1);
    EXPECT_EQ(f.exitState(), 1);
    // Declaration 6 in the firm folder, the paid month's kind.
    const auto dek6 = f.rows(f.firm.folder(), "Zap_Dek6");
    ASSERT_EQ(dek6.size(), 1u);
    EXPECT_EQ(numericOf(dek6[0].record, "VidPl"), 3);
    // The result: the program's first line, the Declaration 6 part of the era
    // with the tax, the letter from the program's firm table.
    EXPECT_TRUE(r.text.starts_with("Предадени са следните данни в програмата на НОИ:\r\n\r\n- общо персонал - 2,"));
    EXPECT_NE(r.text.find(".\r\n\r\n\r\nДЕКЛАРАЦИЯ образец 6 : \r\n\r\n- ДОО - "), std::string::npos);
    EXPECT_NE(r.text.find(",\r\n- Данък Общ Доход  - "), std::string::npos);
    EXPECT_TRUE(r.showResult);
    EXPECT_TRUE(r.letterDue);
    ASSERT_EQ(r.letter.size(), 1u);
    EXPECT_EQ(trimmedOf(r.letter[0], "Naim"), "Фирма ООД");

    // The Declaration 6 file of the month, printed from its rows.
    bool byBlocks = true;
    const D6File d6 = writeRunD6File(f.firm.z(), r, ymd(2008, 7, 12), DefaultProducerId,
                                     [&](const D6Printout& p) { byBlocks = p.byBlocks; });
    ASSERT_TRUE(d6.written);
    EXPECT_FALSE(byBlocks);
    expectGolden(d6.path, "d6_run_2008.txt");

    // A Latin name (which the checks refuse) is stored empty.
    {
        (*f.firm.z().wzPerson)[1].set("zkFamil", data::Value("Smith"));
        f.firm.z().wzPersonRow = 1;
        D1Records d1(f.firm.z(), f.ro, false, true);
        ASSERT_EQ(d1.write(D1Run{2008, 6, 0, false, {}}).outcome, D1Outcome::Written);
        EXPECT_EQ(trimmedOf(f.program("Employee")[1].record, "Family"), "");
        (*f.firm.z().wzPerson)[1].set("zkFamil", data::Value("Петрова-Иванова"));
    }
    // Again, the month not yet taken by the program: its rows are updated in
    // place, under the same Id.
    ASSERT_TRUE(f.run({Answer::Yes}).ran);
    EXPECT_EQ(f.program("Employee").size(), 2u);
}

TEST(DeclarationRunBefore2009, AFailurePutsTheProgramsTablesBack)
{
    ProgramFirm f(2008);
    data::createTable(f.firm.folder(), data::tableDef("Zap_Dek6")).close();
    kb::dbf::OpenOptions exclusive;
    exclusive.access = kb::dbf::Access::Exclusive;
    kb::dbf::Table held = data::openTable(f.firm.folder(), "Zap_Dek6", exclusive); // another user
    const DeclarationResult r = f.run({Answer::Yes});
    held.close();
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(f.firm.prompter.last().text.starts_with("Грешка при обработката на "));
    EXPECT_TRUE(f.program("Employee").empty());
    EXPECT_TRUE(f.program("Employed").empty());
    EXPECT_EQ(f.exitState(), 0);
}

TEST(DeclarationRunBefore2009, TheProgramsTablesAreRepairedFirst)
{
    ProgramFirm f(2008);
    const auto addHead = [&](const char* egn, int id) {
        kb::dbf::Table t = data::openTable(f.ro, "Employee", mik());
        data::Record r(data::fieldsOf(t));
        r.set("Egn", data::Value(egn));
        r.set("Id", data::Value(double(id)));
        r.set("God", data::Value(2008.0));
        r.set("Mes", data::Value(5.0));
        data::appendRecord(t, r);
    };
    // A head without its body: M1, Yes deletes it and M2 ends the run.
    addHead("5001010000", 0);
    EXPECT_FALSE(f.run({Answer::Yes}).ran);
    ASSERT_GE(f.firm.prompter.shown().size(), 2u);
    EXPECT_EQ(f.firm.prompter.shown()[0].text,
              "Възможно е да е възникнала грешка в данните на програмата на НОИ. Ще продължите ли?");
    EXPECT_EQ(f.firm.prompter.last().text,
              "Надявам се, че успях да отстраня проблема. Налага се да повторите операцията.");
    EXPECT_TRUE(f.program("Employee").empty());
    {
        kb::dbf::Table t = data::openTable(f.ro, "Employee", mik());
        EXPECT_EQ(t.recordCount(), 0u); // packed
    }
    // No to M1 ends the run and keeps the row.
    addHead("5001010000", 0);
    EXPECT_FALSE(f.run({Answer::No}).ran);
    EXPECT_EQ(f.program("Employee").size(), 1u);
    // A body without its head: nothing to delete, the run goes on.
    {
        kb::dbf::OpenOptions o = mik();
        o.access = kb::dbf::Access::Exclusive;
        kb::dbf::Table t = data::openTable(f.ro, "Employee", o);
        t.remove(1);
        t.pack();
        kb::dbf::Table e = data::openTable(f.ro, "Employed", mik());
        data::Record r(data::fieldsOf(e));
        r.set("Egn", data::Value("5001010000"));
        data::appendRecord(e, r);
    }
    EXPECT_TRUE(f.run({Answer::Yes, Answer::Yes}).ran); // M1, M7
    EXPECT_EQ(f.program("Employee").size(), 2u);
}

TEST(DeclarationRunBefore2009, AMonthTheProgramTookIsTransferredAgain)
{
    ProgramFirm f(2008);
    ASSERT_TRUE(f.run({Answer::Yes}).ran);
    // The program filed the month and its last person's earlier month: the
    // last row by personal number is not of this month, but another is marked.
    {
        kb::dbf::Table t = data::openTable(f.ro, "Employee", mik());
        data::replaceFields(t, 1, {{"Transfer", data::Value(1.0)}});
        data::Record r = data::readRecord(t, 2);
        r.set("Id", data::Value(7.0));
        r.set("Mes", data::Value(5.0));
        r.set("Transfer", data::Value(1.0));
        data::appendRecord(t, r);
        kb::dbf::Table e = data::openTable(f.ro, "Employed", mik());
        data::Record b = data::readRecord(e, 2);
        b.set("Id", data::Value(7.0));
        b.set("Mes", data::Value(5.0));
        data::appendRecord(e, b);
    }
    f.setExitState(0);
    // No to M4: nothing changes.
    const std::size_t before = f.firm.prompter.shown().size();
    EXPECT_FALSE(f.run({Answer::Yes, Answer::No}).ran);
    ASSERT_EQ(f.firm.prompter.shown().size(), before + 2);
    const auto& m3 = f.firm.prompter.shown()[before];
    EXPECT_TRUE(m3.text.starts_with("Вече има изготвен текстови файл за НОИ за текущия месец."));
    EXPECT_EQ(m3.title, "ВНИМАНИЕ!!!");
    EXPECT_EQ(m3.icon, Icon::Exclamation);
    EXPECT_EQ(m3.defaultAnswer, Answer::No);
    EXPECT_EQ(f.firm.prompter.last().text,
              "Сигурен ли сте, че желаете да анулирате последния текстови файл с Декларация 1?");
    EXPECT_EQ(f.program("Employee").size(), 3u);
    EXPECT_EQ(f.exitState(), 0);
    // Yes to both: the month's rows go (May's stay), the program is told, the
    // month is written anew.
    const DeclarationResult r = f.run({Answer::Yes, Answer::Yes, Answer::Yes});
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.transferred, 2);
    const auto heads = f.program("Employee");
    ASSERT_EQ(heads.size(), 3u);
    int may = 0, pending = 0;
    for (const data::Row& h : heads) {
        may += numericOf(h.record, "Mes") == 5;
        pending += numericOf(h.record, "Mes") == 6 && numericOf(h.record, "Transfer") == 0;
    }
    EXPECT_EQ(may, 1);
    EXPECT_EQ(pending, 2);
    EXPECT_EQ(f.program("Employed").size(), 3u);
    EXPECT_EQ(f.exitState(), 1);
}

TEST(DeclarationRunBefore2009, TheChecksAgainstTheProgramAreShownTogether)
{
    ProgramFirm f(2006);
    {
        kb::dbf::Table t = data::openTable(f.ro, "EMPLOYER", mik());
        data::replaceFields(t, 1, {{"Bulstat", data::Value("999999999")}, {"Pr_Trz", data::Value(0.9)}});
    }
    const auto refused = [](const std::string& lines) {
        return "При опита ви за прехвъряне са открити следните грешки:\r\n" + lines +
               "\r\nПрехвърлянето на данните няма да бъде извършено! Отстранете грешките и опитайте пак!";
    };
    EXPECT_FALSE(f.run({}).ran);
    EXPECT_EQ(f.firm.prompter.last().text,
              refused("- различни кодове на булстата в двете програми,\r\n"
                      "- Различни проценти за трудова злополука и професионална болест в двете програми."));
    EXPECT_EQ(f.firm.prompter.last().icon, Icon::Stop);
    EXPECT_TRUE(f.program("Employee").empty());
    // The program's firm without its identifier, a program of before 2003.
    {
        kb::dbf::Table t = data::openTable(f.ro, "EMPLOYER", mik());
        data::replaceFields(t, 1, {{"Bulstat", data::Value("")}, {"Pr_Trz", data::Value(tzpOf(2006))}});
    }
    std::ofstream(f.ro / "ADDITION.DBF") << "";
    EXPECT_FALSE(f.run({}).ran);
    EXPECT_EQ(f.firm.prompter.last().text, refused("- с тази програма не можете да предавате данни преди 2003 год,\r\n"
                                                   "- не е попълнен булстата в програмата на НОИ."));
    // Without the program's tables the run stops at once.
    fs::remove_all(f.ro);
    EXPECT_FALSE(f.run({}).ran);
    EXPECT_EQ(f.firm.prompter.last().text, MsgNoProgramTables);
}

TEST(DeclarationRunBefore2009, In2006TheLetterComesFromTheProgram)
{
    ProgramFirm f(2006);
    const DeclarationResult r = f.run({Answer::Yes});
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.letterDue);
    ASSERT_EQ(r.letter.size(), 1u);
    EXPECT_EQ(numericOf(r.letter[0], "PKR"), 1000);
    const auto bodies = f.program("Employed");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_GT(numericOf(bodies[0].record, "BtVaz"), 0); // the gross before 2007
    EXPECT_NE(r.text.find("ДЕКЛАРАЦИЯ образец 6 : "), std::string::npos);
    EXPECT_NE(r.text.find("- Данък Общ Доход  - "), std::string::npos);
    // The program's firm table empty: no letter.
    {
        kb::dbf::Table t = data::openTable(f.ro, "EMPLOYEN", mik());
        t.remove(1);
    }
    EXPECT_FALSE(f.run({Answer::Yes}).letterDue);
}

TEST(DeclarationRunBefore2009, In2004NoDialogAndTheResultInAStopBox)
{
    ProgramFirm f(2004);
    bool asked = false;
    const DeclarationResult r = f.run({Answer::Yes}, &asked);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.transferred, 2);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(r.showResult);
    EXPECT_EQ(f.firm.prompter.last().icon, Icon::Stop);
    EXPECT_EQ(f.firm.prompter.last().title, "ВНИМАНИЕ!");
    EXPECT_EQ(f.firm.prompter.last().text, r.text);
    EXPECT_TRUE(r.text.starts_with("Предадени са следните данни в програмата на НОИ:\r\n\r\n- общо персонал - 2,"));
    EXPECT_TRUE(r.text.ends_with("- доход върху неплатен отпуск ЗО - 0.00.")); // no Declaration 6 part
    const auto dek6 = f.rows(f.firm.folder(), "Zap_Dek6");
    ASSERT_EQ(dek6.size(), 1u);
    EXPECT_EQ(numericOf(dek6[0].record, "VidPl"), 3);
    EXPECT_EQ(dek6[0].record["DatPl"].asDate(), ymd(2004, 7, 12)); // paid today
    const auto bodies = f.program("Employed");
    ASSERT_EQ(bodies.size(), 2u);
    const data::Record& b = bodies[0].record;
    EXPECT_EQ(numericOf(b, "Dzov"), numericOf(b, "Den11"));
    EXPECT_EQ(numericOf(b, "Dpo"), numericOf(b, "Den21"));
    EXPECT_EQ(numericOf(b, "Kpo"), numericOf(b, "Den11") == 0 ? 0 : 1);
    EXPECT_EQ(numericOf(b, "Bro"), 0);
    // Born after 1959: the professional-fund income.
    EXPECT_GT(numericOf(b, "Dzp"), 0);
    EXPECT_EQ(numericOf(f.program("Employee")[0].record, "Kor"), 0);
}

// The run of a firm of 2009 on, with its own Employee and Employed, confirmed,
// with the dialog's answers `o`.
DeclarationResult ownRun(PersonMonth& f, const DeclarationOptions& o)
{
    for (const char* t : {"Employee", "Employed"})
        data::createTable(f.firm.folder(), data::tableDef(t)).close();
    f.ob().Bulstat = "121212121";
    f.ob().ZoMax = 2000;
    f.firm.prompter.script({Answer::Yes});
    return runDeclarations(f.firm.z(), [o] { return std::optional(o); }, ymd(f.ob().CurGod, 7, 12));
}

TEST(DeclarationRunBefore2012, ASecondEmploymentOfTheSameKindIsPassedOver)
{
    PersonMonth f(2011, [](Person& p) { p.percents = yearPercents(2011); });
    f.ob().PrTzPb = tzpOf(2011);
    Person second = checkedEmployee();
    second.percents = yearPercents(2011);
    second.parent = "_2";
    f.add(second);
    const DeclarationResult r = ownRun(f, {.payDate = ymd(2011, 7, 10)});
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.planned, 2);
    EXPECT_EQ(r.transferred, 1);
    bool m10 = false;
    for (const auto& s : f.firm.prompter.shown())
        if (s.text.find(" участва в две звена с един и същи код за вид осигурен. Това не бива да се допуска. "
                        "Пропускам вторият запис!") != std::string::npos) {
            m10 = true;
            EXPECT_EQ(s.title, "ВНИМАНИЕ!!!");
            EXPECT_EQ(s.icon, Icon::Stop);
            EXPECT_TRUE(s.text.starts_with("Лицето 8001010000 Иван Петров Иванов"));
        }
    EXPECT_TRUE(m10);
    kb::dbf::Table e = data::openTable(f.firm.folder(), "Employee");
    EXPECT_EQ(data::readRows(e).size(), 1u);
}

// A month of 2012 accrued and unpaid: both files of the firm folder; the tax
// in a row of its own without dates, left out of the file.
TEST(DeclarationRunBefore2014, AnAccruedMonthOf2012WritesBothFiles)
{
    PersonMonth f(2012, [](Person& p) { p.percents = yearPercents(2012); });
    const DeclarationResult r = ownRun(f, {.payDate = ymd(2012, 6, 30), .payKind = D6Kind::Accrued});
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.transferred, 1);
    ASSERT_TRUE(r.d1.written);
    EXPECT_TRUE(r.text.starts_with("Изготвен е текстови файл NAP\\EMPL2000_121212121_201206_20120712.TXT"));
    EXPECT_NE(r.text.find("- Данък Общ Доход  - "), std::string::npos);
    EXPECT_TRUE(r.d6.taxWithoutDate);
    kb::dbf::Table t = data::openTable(f.firm.folder(), "Zap_Dek6");
    const auto dek6 = data::readRows(t);
    ASSERT_EQ(dek6.size(), 2u);
    EXPECT_EQ(numericOf(dek6[0].record, "VidPl"), 2);
    EXPECT_EQ(numericOf(dek6[0].record, "Dan38"), 0);
    EXPECT_EQ(numericOf(dek6[1].record, "VidPl"), 3);
    EXPECT_GT(numericOf(dek6[1].record, "Dan38"), 0);
    EXPECT_TRUE(dek6[1].record["DatPl"].asDate().isEmpty());
    const D6File d6 = writeRunD6File(f.firm.z(), r, ymd(2012, 7, 12));
    ASSERT_TRUE(d6.written);
    expectGolden(r.d1.path, "d1_run_2012.txt");
    expectGolden(d6.path, "d6_run_2012_accrued.txt");
}

// A month of 2012 with civil contracts alone: the main block empty, the
// rows printed (the empty main block's layout), the civil-contract block in
// the file.
TEST(DeclarationRunBefore2014, ACivilContractOnlyMonthOf2012)
{
    PersonMonth f(2012, nullptr);
    f.ob().Bulstat = "121212121";
    DeclarationResult r;
    r.d6.transferred = 1;
    r.d6.dDatPl = ymd(2012, 7, 10);
    r.d6.nVidPl = D6Kind::Paid;
    r.d6.civil.Doo = 125.5;
    r.d6.civil.Zzo = 40;
    ASSERT_TRUE(storeD6(f.firm.folder(), r.d6, f.ob()));
    std::optional<D6Printout> printed;
    const D6File d6 = writeRunD6File(f.firm.z(), r, ymd(2012, 7, 12), DefaultProducerId,
                                     [&](const D6Printout& p) { printed = p; });
    ASSERT_TRUE(d6.written);
    ASSERT_TRUE(printed);
    EXPECT_FALSE(printed->byBlocks);
    ASSERT_EQ(printed->rows.size(), 1u);
    EXPECT_EQ(numericOf(printed->rows[0], "VidPl"), 0);
    EXPECT_EQ(numericOf(printed->rows[0], "VidPlGr"), 4);
    expectGolden(d6.path, "d6_run_2012_civil.txt");
}

} // namespace
} // namespace kb::declarations::test
