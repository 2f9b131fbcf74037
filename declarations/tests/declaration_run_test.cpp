// The declaration run over a fixture firm's employments: the records, the
// store, the file and the result, and a failure that puts the tables back.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/tests/golden.h"
#include "declarations/declaration_run.h"
#include "declarations/tests/person_month.h"
#include "frame/multi_firm.h"
#include "frame/producer_id.h"
#include "frame/record_text.h"
#include "platform/settings_file.h"
#include "platform/dbf/table.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::test {
namespace {

using frame::Answer;
using frame::numericOf;
using payroll::test::ymd;

const Date Today = ymd(2016, 7, 12);

struct RunFirm : PersonMonth {
    RunFirm() : PersonMonth(2016, nullptr)
    {
        for (const char* egn : {"7501010001", "7601010002"}) {
            Person p = checkedEmployee();
            p.egn = egn;
            add(p);
        }
        for (const char* t : {"Employee", "Employed"})
            data::createTable(firm.folder(), data::tableDef(t)).close();
        ob().Bulstat = "121212121";
        ob().ZoMax = 2600;
    }
    std::vector<data::Row> rows(const char* table)
    {
        if (!data::tableExists(firm.folder(), table))
            return {};
        kb::dbf::Table t = data::openTable(firm.folder(), table);
        return data::readRows(t);
    }
    OptionsQuestion options() const
    {
        return [] {
            DeclarationOptions o;
            o.payDate = ymd(2016, 7, 10);
            return std::optional(o);
        };
    }
    bool napHasFiles() const { return std::filesystem::exists(firm.folder() / "NAP") && !std::filesystem::is_empty(firm.folder() / "NAP"); }
};

TEST(DeclarationRun, AMonth)
{
    RunFirm f;
    f.firm.prompter.script({Answer::Yes}); // the confirmation
    const DeclarationResult r = runDeclarations(f.firm.z(), f.options(), Today);
    ASSERT_TRUE(r.ran);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.staff, 3);
    EXPECT_EQ(r.planned, 3);
    EXPECT_EQ(r.transferred, 3);
    EXPECT_TRUE(r.stored);
    EXPECT_TRUE(r.d1.written);
    EXPECT_TRUE(r.showResult);
    EXPECT_EQ(f.rows("Employee").size(), 3u);
    const auto dek6 = f.rows("Zap_Dek6");
    ASSERT_EQ(dek6.size(), 1u);
    EXPECT_EQ(numericOf(dek6[0].record, "Mes"), 6);
    EXPECT_EQ(numericOf(dek6[0].record, "VidPl"), 5);
    EXPECT_GT(numericOf(dek6[0].record, "Doo"), 0);
    EXPECT_NEAR(numericOf(dek6[0].record, "Doo"), r.d6.main.Doo, 0.005);
    EXPECT_TRUE(r.text.starts_with("Изготвен е текстови файл NAP\\EMPL2015_121212121_201606_20160712.TXT"));
    EXPECT_NE(r.text.find("\r\n- общо персонал - 3,\r\n- предвидени за предаване - 3,\r\n- предадени успешно - 3,"),
              std::string::npos);
    EXPECT_NE(r.text.find("файл NRA62007_121212121_201606_20160712.TXT папка NAP"), std::string::npos);
    EXPECT_TRUE(r.text.ends_with("- Учителски фонд - 0.00."));

    // The Declaration 6 file of the run: the month's block and its tax, paid
    // on the 10th of the next month, in the tax block.
    std::vector<int> places;
    bool fileBeforePrint = false;
    const D6File d6 = writeRunD6File(f.firm.z(), r, Today, DefaultProducerId, [&](const D6Printout& p) {
        EXPECT_TRUE(p.byBlocks);
        for (const D6PrintLine& l : p.lines)
            places.push_back(l.ord);
        fileBeforePrint = f.napHasFiles() && std::filesystem::exists(f.firm.folder() / "NAP" / "NRA62007_121212121_201606_20160712.TXT");
    });
    ASSERT_TRUE(d6.written);
    EXPECT_FALSE(fileBeforePrint); // the printout comes first
    EXPECT_EQ(places, (std::vector<int>{1, 4})); // the month's block, the tax paid in July
    EXPECT_EQ(d6.name, "NRA62007_121212121_201606_20160712.TXT");
    expectGolden(d6.path, "d6_run_fixture.txt");

    // Again: the month's records are there, so the run asks before it
    // replaces them; No leaves everything.
    f.firm.prompter.script({Answer::Yes, Answer::No});
    const DeclarationResult again = runDeclarations(f.firm.z(), f.options(), Today);
    EXPECT_FALSE(again.ran);
    EXPECT_EQ(f.firm.prompter.last().text,
              "Има изготвен текстови файл за този месец! Желаете ли да бъде изтрит и създаден отново?");
    EXPECT_EQ(f.rows("Employee").size(), 3u);

    // Only the month's file is left: the options dialog found it, so the run
    // asks all the same.
    {
        kb::dbf::Table t = data::openTable(f.firm.folder(), "Employee");
        for (const data::Row& row : data::readRows(t))
            t.remove(row.recno);
    }
    f.firm.prompter.script({Answer::Yes, Answer::No});
    const auto fileFound = [] {
        DeclarationOptions o;
        o.payDate = ymd(2016, 7, 10);
        o.monthDeclared = true;
        return std::optional(o);
    };
    EXPECT_FALSE(runDeclarations(f.firm.z(), fileFound, Today).ran);
    EXPECT_EQ(f.firm.prompter.last().text,
              "Има изготвен текстови файл за този месец! Желаете ли да бъде изтрит и създаден отново?");
}

// The program folder's PRODUCER.MEM names the software producer of the
// run's Declaration 1 file; without it the maker's own identifier stands.
TEST(DeclarationRun, TheProducerOfTheProgramFolder)
{
    RunFirm f;
    kb::testing::TempDir program;
    auto paths = std::make_shared<frame::MultiFirm>();
    paths->StartDir = program.path();
    f.firm.z().oPath = paths;
    EXPECT_EQ(frame::softwareProducerId(f.firm.z()), frame::DefaultProducerId);
    SettingsFile producer;
    producer.set("cProducerId", std::string("987654321"));
    producer.write(program.path() / std::string(frame::ProducerSettingsFile));
    f.firm.prompter.script({Answer::Yes});
    const DeclarationResult r = runDeclarations(f.firm.z(), f.options(), Today);
    ASSERT_TRUE(r.d1.written);
    ASSERT_FALSE(r.d1.records.empty());
    for (const D1FileRecord& rec : r.d1.records) {
        EXPECT_NE(rec.line.find("\"987654321\""), std::string::npos) << rec.line;
        EXPECT_EQ(rec.line.find(std::string(frame::DefaultProducerId)), std::string::npos);
    }
}

TEST(DeclarationRun, PersonsPickedOneByOne)
{
    RunFirm f;
    f.firm.prompter.script({Answer::Yes});
    ASSERT_TRUE(runDeclarations(f.firm.z(), f.options(), Today).stored);
    const std::size_t heads = f.rows("Employee").size();
    // Only the second person again: no question about the month, only that
    // record replaced, the file of the pending one.
    const data::Record& second = (*f.firm.z().wzPerson)[1];
    const std::string key = text::padRight(frame::trimmedOf(second, "zpEgn"), 10) + frame::trimmedOf(second, "zpParent");
    DeclarationOptions o;
    o.payDate = ymd(2016, 7, 10);
    o.individual = true;
    o.chosen = {key};
    f.firm.prompter.script({Answer::Yes});
    const DeclarationResult r = runDeclarations(f.firm.z(), [&] { return std::optional(o); }, Today);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.individual);
    EXPECT_EQ(r.staff, 1);
    EXPECT_EQ(r.transferred, 1);
    EXPECT_EQ(f.rows("Employee").size(), heads);
    ASSERT_EQ(r.d1.records.size(), 1u);
    EXPECT_EQ(frame::trimmedOf(r.d1.records[0].head, "Egn"), frame::trimmedOf(second, "zpEgn"));
    // Nobody picked: the run ends.
    o.chosen.clear();
    f.firm.prompter.script({Answer::Yes});
    EXPECT_FALSE(runDeclarations(f.firm.z(), [&] { return std::optional(o); }, Today).ran);
}

// A record of an earlier month that no file took: the run offers to mark
// every record as taken, so that it stays out of the month's file.
TEST(DeclarationRun, EarlierMonthsLeftPendingAreMarked)
{
    RunFirm f;
    {
        kb::dbf::Table t = data::openTable(f.firm.folder(), "Employee");
        data::Record head(data::fieldsOf(t));
        head.set("Egn", data::Value("7501010001"));
        head.set("God", data::Value(2016.0));
        head.set("Mes", data::Value(5.0));
        data::appendRecord(t, head);
    }
    f.firm.prompter.script({Answer::Yes, Answer::Yes}); // mark them, then the confirmation
    const DeclarationResult r = runDeclarations(f.firm.z(), f.options(), Today);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(f.firm.prompter.shown().front().text.starts_with("Има записи от предходни периоди"));
    const auto heads = f.rows("Employee");
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(numericOf(heads[0].record, "Mes"), 5);
    EXPECT_EQ(numericOf(heads[0].record, "Transfer"), 1);
    EXPECT_EQ(r.d1.records.size(), 3u) << "only the month's records in the file";
}

TEST(DeclarationRun, AFailurePutsTheTablesBack)
{
    RunFirm f;
    data::createTable(f.firm.folder(), data::tableDef("Zap_Dek6")).close();
    kb::dbf::OpenOptions exclusive;
    exclusive.access = kb::dbf::Access::Exclusive;
    kb::dbf::Table held = data::openTable(f.firm.folder(), "Zap_Dek6", exclusive); // another user
    f.firm.prompter.script({Answer::Yes});
    const DeclarationResult r = runDeclarations(f.firm.z(), f.options(), Today);
    held.close();
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(f.firm.prompter.last().text.starts_with("Грешка при обработката на "));
    EXPECT_TRUE(f.rows("Employee").empty());
    EXPECT_TRUE(f.rows("Employed").empty());
    EXPECT_TRUE(f.rows("Zap_Dek6").empty());
    EXPECT_FALSE(f.napHasFiles());
}

TEST(DeclarationRun, AnotherUsersDeclarationTablesStopTheRun)
{
    RunFirm f;
    kb::dbf::Table held = data::openTable(f.firm.folder(), "Employed"); // another user's editor or run
    f.firm.prompter.script({Answer::Yes});
    const DeclarationResult r = runDeclarations(f.firm.z(), f.options(), Today);
    held.close();
    EXPECT_TRUE(r.failed);
    EXPECT_NE(f.firm.prompter.last().text.find("се използва от друг потребител."), std::string::npos);
    EXPECT_TRUE(f.rows("Employee").empty());
    EXPECT_FALSE(f.napHasFiles());
}

TEST(DeclarationRun, Refusals)
{
    RunFirm f;
    f.ob().Bulstat.clear();
    EXPECT_FALSE(runDeclarations(f.firm.z(), f.options(), Today).ran);
    EXPECT_EQ(f.firm.prompter.last().text,
              "При опита ви за прехвъряне са открити следните грешки:\r\n- не е попълнен булстата в Общи данни.\r\n"
              "Прехвърлянето на данните няма да бъде извършено! Отстранете грешките и опитайте пак!");
    f.ob().Bulstat = "121212121";
    f.firm.prompter.script({Answer::No});
    EXPECT_FALSE(runDeclarations(f.firm.z(), f.options(), Today).ran);
    EXPECT_TRUE(f.rows("Employee").empty());
    EXPECT_FALSE(f.napHasFiles());
}

} // namespace
} // namespace kb::declarations::test
