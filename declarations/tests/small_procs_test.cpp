// The small shared procedures: the floppy copy over a folder standing for
// the drive, the value and table utilities, and the four that stored
// expressions call by name.

#include <gtest/gtest.h>

#include <fstream>

#include "data/create_table.h"
#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "data/table_access.h"
#include "declarations/small_procs.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/table.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::test {
namespace {

using frame::Answer;

// A folder that stands for the drive, with the free space it reports.
class FolderDrive final : public drive::DriveCopy {
public:
    // The path passed to freeSpace is ignored, so this number alone decides the outcome of the
    // space test.
    explicit FolderDrive(std::uintmax_t free) : m_free(free) {}
    std::optional<std::uintmax_t> freeSpace(const std::filesystem::path&) const override { return m_free; }

private:
    std::uintmax_t m_free;
};

constexpr std::string_view Question = "Да копирам ли файла на дискета?";

// Members are built in declaration order: `dir` has to come first because `source` and `drive` are
// both created inside it. The source holds exactly 100 bytes, which makes 99 and 100 the two sides
// of the space test.
struct Floppy {
    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    std::filesystem::path source = dir.write("NAP/EMPL2015_123.TXT", std::string(100, 'x'));
    std::filesystem::path drive = [this] {
        std::filesystem::create_directories(dir.path() / "A");
        return dir.path() / "A";
    }();
    std::filesystem::path target() const { return drive / "EMPL2015_123.TXT"; }
};

// The return value is false only when space is short. A copy, a declined question and a failed
// write all return true, so each case also checks the target or the messages to tell them apart.
TEST(SmallProcs, FloppyCopyNeedsTheFileSizeFree)
{
    {
        Floppy f;
        f.prompter.script({Answer::Yes});
        // One byte short: 99 free against 100 needed. The question is answered first and the
        // refusal follows, hence two messages and no file.
        EXPECT_FALSE(CopyToFlopy(f.prompter, f.drive, Question, 292, f.source, "EMPL2015_123.TXT", FolderDrive(99)));
        EXPECT_FALSE(std::filesystem::exists(f.target()));
        ASSERT_EQ(f.prompter.shown().size(), 2u);
        EXPECT_EQ(f.prompter.shown()[0].defaultAnswer, Answer::No);
        EXPECT_EQ(f.prompter.last().title, "НЕУСПЕШЕН ОПИТ!");
        EXPECT_EQ(f.prompter.last().icon, frame::Icon::Stop);
        EXPECT_EQ(f.prompter.last().text,
                  "Поставете дискета с достатъчно свободно пространство и опитайте пак! Необходими - 100байта, "
                  "свободни на дискетата - 99байта");
    }
    {
        Floppy f;
        f.prompter.script({Answer::Yes});
        // An older file at the target must not block the copy. Free space equal to the file size
        // is enough, and the size check proves that the three old bytes were replaced by the 100
        // new ones.
        std::ofstream(f.target()) << "old";
        EXPECT_TRUE(CopyToFlopy(f.prompter, f.drive, Question, 292, f.source, "EMPL2015_123.TXT", FolderDrive(100)));
        EXPECT_EQ(std::filesystem::file_size(f.target()), 100u); // overwritten
        EXPECT_EQ(f.prompter.shown().size(), 1u);
        EXPECT_EQ(FileSize(f.target()), 100);
    }
    {
        Floppy f;
        f.prompter.script({Answer::No});
        // With no free space at all, declining still returns true after a single message, so the
        // space test comes after the question.
        EXPECT_TRUE(CopyToFlopy(f.prompter, f.drive, Question, 292, f.source, "EMPL2015_123.TXT", FolderDrive(0)));
        EXPECT_FALSE(std::filesystem::exists(f.target()));
        EXPECT_EQ(f.prompter.shown().size(), 1u);
    }
    {
        // A disk that fails after the space test: the floppy message, no end.
        Floppy f;
        f.prompter.script({Answer::Yes});
        std::filesystem::create_directories(f.target()); // a folder where the file should go
        EXPECT_TRUE(CopyToFlopy(f.prompter, f.drive, Question, 292, f.source, "EMPL2015_123.TXT", FolderDrive(1000)));
        EXPECT_EQ(f.prompter.last().text,
                  "Проблем с дискетното устройството или с дискетата! Отстранете проблема и повторете процедурата!");
    }
    EXPECT_EQ(IsFlopy(), "");
}

TEST(SmallProcs, Values)
{
    // The last three pairs are outside the range: 12 gives the same text as 10, while zero and
    // negative numbers give an empty text.
    for (auto [n, text] : std::vector<std::pair<int, std::string>>{
             {1, "I"}, {3, "III"}, {4, "IV"}, {5, "V"}, {8, "VIII"}, {9, "IX"}, {10, "X"}, {12, "X"}, {0, ""}, {-2, ""}})
        EXPECT_EQ(Rimsko10(n), text) << n;

    // Both sides of the change of rate: the last day of June 2010 still gives 1, the next day 0.7.
    EXPECT_EQ(BolProc(*Date::fromYmd(2010, 6, 30)), 1);
    EXPECT_EQ(BolProc(*Date::fromYmd(2010, 7, 1)), 0.7);

    // The number decides here: 4 gives nothing and 5 gives the underscore for the same text.
    EXPECT_EQ(FirstPoz("AB", 1), "");
    EXPECT_EQ(FirstPoz("C:\\X", 4), "");
    EXPECT_EQ(FirstPoz("C:\\X", 5), "_");

    // Text is read up to the first character that cannot belong to the number, after leading
    // blanks. Text without a number, logical values, dates and empty values all give 0 instead of
    // failing.
    EXPECT_EQ(Ret_Val(data::Value(" 12.5abc")), 12.5);
    EXPECT_EQ(Ret_Val(data::Value("abc")), 0);
    EXPECT_EQ(Ret_Val(data::Value(7.0)), 7);
    EXPECT_EQ(Ret_Val(data::Value(true)), 0);
    EXPECT_EQ(Ret_Val(data::Value(*Date::fromYmd(2016, 1, 1))), 0);
    EXPECT_EQ(Ret_Val(data::Value()), 0);

    std::string folder = "old";
    // The first argument is overwritten with what the callback returns.
    EXPECT_TRUE(GetNewArxDir(folder, [] { return std::string("ARXIVY\\2016\\"); }));
    EXPECT_EQ(folder, "ARXIVY\\2016\\");
}

TEST(SmallProcs, ContributionShares)
{
    const double zoMax = 2600;
    // Salary only: the whole total.
    EXPECT_EQ(fSGV_Doh3(0, 123.45, 10, 1000, 0, 0, zoMax), 123.45);
    EXPECT_EQ(fSGV_Doh3(1, 123.45, 10, 1000, 0, 0, zoMax), 0);
    EXPECT_EQ(fSGV_Doh3(2, 123.45, 10, 1000, 0, 0, zoMax), 0);
    // Three incomes under the cap: two percent shares and the remainder.
    const double total = 181.35;
    // Salary is 800.33 * 12.95% = 103.64 and leave 300.17 * 12.95% = 38.87, both rounded. Benefits
    // take what is left, 181.35 - 103.64 - 38.87 = 38.84, not their own rounded 38.86, so the
    // three shares add up to the total.
    const double s = fSGV_Doh3(0, total, 12.95, 800.33, 300.17, 300.07, zoMax);
    const double l = fSGV_Doh3(1, total, 12.95, 800.33, 300.17, 300.07, zoMax);
    const double b = fSGV_Doh3(2, total, 12.95, 800.33, 300.17, 300.07, zoMax);
    EXPECT_EQ(s, 103.64);
    EXPECT_EQ(l, 38.87);
    EXPECT_NEAR(s + l + b, total, 1e-9);
    // A salary at the cap takes it all.
    EXPECT_EQ(fSGV_Doh3(0, 336.7, 12.95, 2600, 500, 200, zoMax), 336.7);
    EXPECT_EQ(fSGV_Doh3(1, 336.7, 12.95, 2600, 500, 200, zoMax), 0);
    EXPECT_EQ(fSGV_Doh3(2, 336.7, 12.95, 2600, 500, 200, zoMax), 0);
    // Salary and leave fill the cap: benefits get nothing, leave the rest.
    EXPECT_EQ(fSGV_Doh3(2, 336.7, 12.95, 2000, 800, 200, zoMax), 0);
    // Salary takes 2000 * 12.95% = 259, and leave gets the remaining 336.7 - 259 = 77.7. That
    // equals the percent on the 600 still free under the cap, not on the full 800.
    EXPECT_EQ(fSGV_Doh3(1, 336.7, 12.95, 2000, 800, 200, zoMax), 77.7);
    // A zero total gives a zero share even though the salary is positive.
    EXPECT_EQ(fSGV_Doh3(0, 0, 12.95, 2000, 800, 200, zoMax), 0);
}

TEST(SmallProcs, FilesAndTables)
{
    kb::testing::TempDir dir;
    dir.write("ARXIVY/VL_F001_201512.ARJ");
    // The three question marks stand for 001 and the star for the month 12. A mask in a folder
    // that does not exist is simply not found.
    EXPECT_TRUE(SeekFile(dir.path(), "ARXIVY\\VL_F???_2015*.ARJ"));
    EXPECT_FALSE(SeekFile(dir.path(), "ARXIVY\\VL_F???_2016*.ARJ"));
    EXPECT_FALSE(SeekFile(dir.path(), "NONE\\*.ARJ"));

    const std::filesystem::path file = dir.path() / "Employee.dbf";
    {
        dbf::Table t = dbf::Table::create(file, {dbf::FieldDef::C("EGN", 10)});
        t.append({kb::Scalar(std::string("1"))});
        t.append({kb::Scalar(std::string("2"))});
        // Removing only marks the record: the count is still 2 below until the table is packed.
        // The block closes the table before it is opened again.
        t.remove(1);
    }
    {
        // Packing is refused while this handle is open, and the records stay as they were. The
        // handle must go out of scope before the next PackDbf, which is expected to succeed.
        dbf::Table other = dbf::Table::open(file); // another user holds it open
        EXPECT_FALSE(PackDbf(dir.path(), "Employee"));
        EXPECT_EQ(other.recordCount(), 2u);
    }
    // The name is given in another case and without the extension, yet finds Employee.dbf; the
    // marked record is then gone.
    EXPECT_TRUE(PackDbf(dir.path(), "EMPLOYEE"));
    EXPECT_EQ(dbf::Table::open(file).recordCount(), 1u);
    EXPECT_FALSE(PackDbf(dir.path(), "Missing.dbf"));
}

TEST(SmallProcs, StoredExpressionsCallThem)
{
    payroll::test::Firm firm;
    firm.open();
    // Stored expressions pass six arguments to fSGV_Doh3, without the cap that the direct calls
    // give as the seventh, so the cap is set on the firm's oOb.
    firm.z().oOb->ZoMax = 2600;
    registerSmallProcedures(firm.z());
    registerSmallProcedures(firm.z()); // once only
    frame::ExpressionHost& host = frame::expressions(firm.z());
    expr::Computation vars;
    vars.set("TeleFile", data::Value(std::string("C:\\PL#EGN(FirstPoz('', 6))")));
    const expr::Environment env = host.environment(&vars);
    auto eval = [&](std::string_view text) { return host.evaluator().evaluate(text, env); };
    // The plus sign joins the two returned texts, IV and IX, which shows that the results are
    // character values.
    EXPECT_EQ(eval("Rimsko10(4) + Rimsko10(9)"), data::Value(std::string("IVIX")));
    EXPECT_EQ(eval("fSGV_Doh3(0, 336.7, 12.95, 2600, 500, 200)"), data::Value(336.7));
    EXPECT_EQ(eval("FirstPoz('x', 4)"), data::Value(std::string("")));
    EXPECT_EQ(eval("FirstPoz('x', 6)"), data::Value(std::string("_")));
    EXPECT_EQ(eval("BolProc({^2010-07-01})"), data::Value(0.7));
    EXPECT_EQ(eval("Ret_Val('15 дни')"), data::Value(15.0));
}

} // namespace
} // namespace kb::declarations::test
