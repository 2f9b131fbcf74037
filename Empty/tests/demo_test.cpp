// The demo installation as kb_mkdemo makes it from the built template firm and
// the sources in Empty/demo/: it opens as the program opens it, with nothing
// left to upgrade; every situation of the month computes from the stored
// items; the demo user logs in with the password chosen at set-up, which is
// stored nowhere in the clear.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <unistd.h>

#include "Empty/tool/csv_reader.h"
#include "Empty/tool/demo_build.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
#include "data/table_access.h"
#include "declarations/osg_prf.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/person_cursor.h"
#include "app/structure_upgrade_fills.h"
#include "frame/structure_upgrade.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/bindings.h"
#include "payroll/obst_sum.h"
#include "platform/password_hash.h"
#include "platform/text.h"
#include "report/layout.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::tmpl {
namespace {

namespace fs = std::filesystem;

// One value serves both as the password given to buildDemo and as the bytes the clear-text search
// looks for. The capital D matters: the login test tries the same word with a small d and expects
// a refusal.
constexpr const char* Password = "Demo-2026q";

fs::path templateDir()
{
    // The template firm comes from the build tree, so it has to be built before these tests run;
    // the sources below come from the source tree.
    return fs::path(KB_BINARY_DIR) / "Empty";
}

fs::path sourcesDir()
{
    return fs::path(KB_SOURCE_DIR) / "Empty" / "demo";
}

fs::path scratch(const std::string& name)
{
    // Only composes a path and creates nothing. The process id keeps test programs running at the
    // same time apart, and the name keeps the folders of one process apart.
    return fs::temp_directory_path() / ("kb_demo_" + std::to_string(::getpid()) + "_" + name);
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // The keys are paths relative to the folder, with forward slashes. Snapshots of two different
    // roots can therefore be compared, and a test can name "Firma1/USRS.DBF" literally. Folders
    // get no entry, so an empty one goes unnoticed.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[fs::relative(e.path(), folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return out;
}

std::vector<std::string> changedFiles(const std::map<std::string, std::string>& a,
                                      const std::map<std::string, std::string>& b)
{
    // The first pass finds files that are gone or have other bytes, the second those that exist
    // only in b. A file present in both is looked at in the first pass alone, so no name is listed
    // twice.
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes)
            out.push_back(name);
    for (const auto& [name, bytes] : b)
        if (!a.count(name))
            out.push_back(name);
    return out;
}

// One session on the demo firm, opened as the start-up opens it.
struct Session {
    // The prompter and the shell stand before z because members are initialised in the order of
    // their declaration and z is constructed from both.
    test::RecordingPrompter prompter;
    test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
    std::vector<std::string> left; // what the upgrade steps left for the next start

    explicit Session(const fs::path& program)
    {
        // An early return below leaves z without the later objects, since a constructor cannot
        // report failure by a result. A test that wants a clear message asserts on z.zdata or
        // z.wzPerson before it uses the session.
        auto registry = std::make_shared<frame::MultiFirm>();
        if (!registry->Init(program, program, prompter))
            return;
        z.oPath = registry;
        z.firmFolder = registry->firmPath(registry->DirData);
        if (frame::openFirm(z) != frame::FirmOpen::Opened)
            return;
        take(frame::upgradeStructure(z));
        // The order from here on matters: the declaration upgrade takes CurGod from oOb, and the
        // person cursor takes NoiDir and crBulNok from it, so oOb has to be initialised first.
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->Init();
        z.oFnd = std::make_shared<calendar::Fondove>();
        z.oFnd->Init(z.firmFolder);
        z.oN = std::make_shared<frame::RekN>(z);
        z.oN->Init();
        z.oU = std::make_shared<frame::RekU>(z);
        z.oU->Init();
        z.Cl = std::make_shared<frame::InCls>(z);
        z.Cl->Init();
        z.oKal = std::make_shared<calendar::Kalen>();
        z.oKal->Init(z.firmFolder);
        take(frame::upgradeInsuredKinds(z));
        take(frame::upgradeDeclaration1(z, z.oOb->CurGod));
        frame::spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
        z.oSm = std::make_shared<payroll::ObstSum>(z);
        z.oSm->Init();
        z.Doo = std::make_shared<declarations::OsgPrf>(z);
        z.Doo->Init();
        calendar::registerCalendar(z);
        payroll::registerPayroll(z);
        // The inner call runs first and its result is an argument of the outer one, so the
        // services are upgraded before the fills. Only the report of the outer call is gathered
        // here.
        take(frame::upgradeFills(z, frame::upgradeServices(z)));
    }
    // Runs also after a constructor that returned early, so closeFirm meets a session whose firm
    // was never opened as well.
    ~Session() { frame::closeFirm(z); }

    // Appends, so after the constructor left holds the remarks of each step in the order the steps
    // ran.
    void take(const frame::UpgradeReport& r) { left.insert(left.end(), r.left.begin(), r.left.end()); }

    // Loads and computes the employment, as a click on it in the tree does.
    payroll::ObstSum& month(const std::string& egn, const std::string& unit)
    {
        // The key is built at fixed widths, 10 characters for the personal number and 6 for the
        // unit, so "_1" is searched as "_1" with four blanks after it.
        const auto row = z.oSm->findEmployment(text::padRight(egn, 10) + text::padRight(unit, 6));
        EXPECT_TRUE(row) << egn << " " << unit;
        // A missing employment is already recorded as a failure above, but that check does not
        // stop the function; row 0 is then computed in its place.
        z.wzPersonRow = row.value_or(0);
        // The row has to be chosen before the two sums run. They work on the one ObstSum of the
        // session, so the reference returned here shows the figures of the next employment once
        // month() is called again.
        z.oSm->SumD();
        z.oSm->SumA();
        return *z.oSm;
    }
};

const payroll::Line* lineOf(const std::vector<payroll::Line>& lines, std::string_view code)
{
    // The codes are compared whole, blanks included: the civil contract's line is found by " 90"
    // and not by "90". The result points into the given vector, so it must be used before the
    // lines are computed again; null means no such line.
    for (const payroll::Line& l : lines)
        if (l.code() == code)
            return &l;
    return nullptr;
}

// The installation every test reads, made once.
class DemoInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Building is done once for the whole suite, so its tests must leave this folder as it is;
        // the one that changes a password works on a copy. The removal first clears what an
        // interrupted run with the same process id may have left.
        s_root = scratch("installation");
        fs::remove_all(s_root);
        s_summary = buildDemo(templateDir(), sourcesDir(), s_root, Password);
    }
    static void TearDownTestSuite() { fs::remove_all(s_root); }

    static fs::path firm() { return s_root / "Firma1"; }

    // Static because the suite's set-up is a static function and googletest makes a new fixture
    // object for each test; inline lets the definitions stand inside the class.
    static inline fs::path s_root;
    static inline DemoSummary s_summary;
};

TEST_F(DemoInstallation, TheFirmListAndTheRememberedFirmOpenTheDemoFirm)
{
    EXPECT_EQ(s_summary.firmName, "Демо ООД");
    test::RecordingPrompter prompter;
    frame::MultiFirm registry;
    ASSERT_TRUE(registry.Init(s_root, s_root, prompter));
    EXPECT_EQ(registry.Br, 1);
    EXPECT_EQ(registry.DirData, 1);
    EXPECT_EQ(registry.firmName(1), "Демо ООД");
    // Both sides go through canonical because the registry may spell the same folder differently.
    // It throws when the path does not exist, so this also proves that the folder is there.
    EXPECT_EQ(fs::canonical(registry.firmPath(1)), fs::canonical(firm()));
    EXPECT_TRUE(fs::exists(registry.templateFolder() / "IREKWN.DBF"));
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(DemoInstallation, TheStartUpFindsNothingToUpgradeAndShowsNothing)
{
    const auto before = snapshot(s_root);
    {
        // The session lives in its own block so that its destructor closes the firm before the
        // second snapshot; whatever closing writes is then part of the comparison.
        Session s(s_root);
        ASSERT_TRUE(s.z.zdata) << "the firm did not open";
        // The streamed part of an expectation is evaluated only when it fails, here when left has
        // an entry, so front() is never called on an empty vector. The same holds for last() and
        // for changed.front() below.
        EXPECT_TRUE(s.left.empty()) << s.left.front();
        EXPECT_TRUE(s.prompter.shown().empty()) << s.prompter.last().text;
        EXPECT_EQ(s.z.oOb->FirmNm, "Демо ООД");
        // Year and month are compared as one count of months: 2026 x 12 + 12 = 24324.
        EXPECT_EQ(s.z.oOb->CurGod * 12 + s.z.oOb->CurMes, 2026 * 12 + 12);
    }
    const auto changed = changedFiles(before, snapshot(s_root));
    EXPECT_TRUE(changed.empty()) << changed.front();
}

TEST_F(DemoInstallation, ThePaymentListsLoadFromTheProgramFolderAlone)
{
    // Only the installation's own report\ folder: the build tree's is not searched.
    const report::LayoutLibrary lib(s_root / "report");
    for (const char* name : {"SpisDsk", "SpisOBank", "SpisBulB", "SpisBioHim", "SpisCKB", "PPisBulB", "NarMasPl_BB",
                             "NarMasPl_Pb", "NarMasPl", "NarMasPl2", "NZapGorva", "SumGorva", "ProtOlvex", "OboOlvex"})
        EXPECT_NO_THROW(lib.load(std::string("report\\") + name)) << name;
    // The two folders are compared by the number of their entries. The list above checks that the
    // named layouts load; this check notices when a layout added to the release is not installed.
    std::size_t release = 0, installed = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(KB_SOURCE_DIR) / "report" / "layouts"))
        ++release;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(s_root / "report"))
        ++installed;
    EXPECT_EQ(installed, release) << "every layout of the release";
}

TEST_F(DemoInstallation, ThePersonCursorHasOneRowPerEmployment)
{
    Session s(s_root);
    ASSERT_TRUE(s.z.wzPerson);
    // Number and unit are trimmed because the cursor holds them padded, while the wanted pairs are
    // written without blanks.
    std::vector<std::pair<std::string, std::string>> got;
    for (const data::Record& r : *s.z.wzPerson)
        got.emplace_back(std::string(text::trim(r.get("zpEgn").asText())),
                         std::string(text::trim(r.get("zpParent").asText())));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"7503120443", "_1"}, {"8002031601", "_2"}, {"8509172410", "_2"},  {"8807051235", "_1"},
        {"9004283029", "_1"}, {"9211210867", "_21"}, {"9512090875", "_1"}, {"9512090875", "_21"},
    };
    EXPECT_EQ(got, want); // ordered by personal number; one person in two units twice
    // Seven persons give eight employments, because 9512090875 is employed in both "_1" and "_21".
    EXPECT_EQ(s_summary.employments, 8);
}

TEST_F(DemoInstallation, EverySituationComputesFromTheStoredItems)
{
    // The 20 working days are the 23 weekdays of December 2026 less the 24th, the 25th and Monday
    // the 28th, which replaces the holiday on Saturday the 26th. Sick leave on two of them leaves
    // 18, and annual leave from the 14th to the 18th leaves 15. The leave pay is 1991.20 / 21 x 5
    // = 474.095, rounded to 474.10.
    struct Case {
        const char* what;
        std::string egn, unit;
        std::string codes; // VhodPera as stored
        double worked;     // OtrabDni: December 2026 has 20 working days
        std::string line;  // an accrual whose amount is checked
        double amount;
    };
    const Case cases[] = {
        {"full month", "7503120443", "_1", "001006 50 52 55 58 60", 20, "001", 3200.00},
        // 14 to 31 December: 11 working days of 20 at 1250.00.
        {"hired mid-month", "9211210867", "_21", "001006 50 52 55 58 60", 11, "001", 687.50},
        // 3 and 4 December; the rest of the month worked.
        {"sick leave", "8002031601", "_2", "001006100 50 52 55 58 60", 18, "001", 1440.00},
        // 14 to 18 December at the daily average 1991.20 / 21 of November.
        {"annual leave", "8509172410", "_2", "001006020 50 52 55 58 60", 15, "020", 474.10},
        {"civil contract", "9004283029", "_1", " 90 50 52 55 95", 16, " 90", 1500.00},
        {"first of two employments", "9512090875", "_1", "001006 50 52 55 58 60", 20, "001", 700.00},
        {"second of two employments", "9512090875", "_21", "001006 50 52 55 58 60", 20, "001", 650.00},
    };
    Session s(s_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        payroll::ObstSum& sm = s.month(c.egn, c.unit);
        // A fatal check in the body of the test ends it altogether, so the cases after a failing
        // one are not tried.
        ASSERT_TRUE(sm.canSave()) << sm.failure();
        const data::Record& row = (*s.z.wzPerson)[*s.z.wzPersonRow];
        // Trimmed on the right only. Each code takes three characters and some begin with a blank;
        // trimming on both sides would turn " 90 50" into "90 50" and shift the codes.
        EXPECT_EQ(std::string(text::trimRight(row.get("VhodPera").asText())), c.codes);
        EXPECT_EQ(sm.OtrabDni, c.worked);
        EXPECT_EQ(row.get("OtrabDni").asNumber(), c.worked) << "as stored";
        const payroll::Line* line = lineOf(sm.Akn, c.line);
        // Has to be fatal, because lineOf returns null for a missing code and the next line
        // dereferences the result.
        ASSERT_TRUE(line);
        EXPECT_DOUBLE_EQ(line->amount(), c.amount);
        EXPECT_GT(sm.NachisSt, 0);
        EXPECT_GT(sm.UdrSt, 0) << "contributions and tax are withheld";
    }
    // The absences carry their days as the item editor counts them.
    EXPECT_EQ(lineOf(s.month("8002031601", "_2").Akn, "100")->number(8), 2);
    // Each lookup calls month() afresh, so it reads the lines of the employment it names and keeps
    // no pointer across two computations.
    EXPECT_GT(lineOf(s.month("8002031601", "_2").Akn, "100")->amount(), 0);
    EXPECT_EQ(lineOf(s.month("8509172410", "_2").Akn, "020")->number(8), 5);
    // The card transfer's account is the month record's bank account.
    s.month("8807051235", "_1");
    // The row is read through wzPersonRow, which the month() call just above has set to this
    // employment.
    EXPECT_EQ(std::string(text::trim((*s.z.wzPerson)[*s.z.wzPersonRow].get("zmBanka").asText())),
              "BG21STSA93000012345678");
    EXPECT_TRUE(s.prompter.shown().empty()) << s.prompter.last().text;
}

// The net pay of whole months worked out by hand (December 2026, ceiling
// 2300.00, seniority 0.6 % a year, flat tax 10 %). The employee's shares:
// ' 50' 6.58 %, ' 52' 2.2 %, ' 55' 3.2 %, ' 58' (3.5 + 1) x 40 % = 1.8 %.
TEST_F(DemoInstallation, StoredMonthsWithholdEveryShare)
{
    // The ceiling limits the base of the shares but not the gross or the taxed amount: ' 50' is
    // 2300.00 x 6.58 % = 151.34, while the tax is taken on 3584.00 less the shares. The two
    // employments of one person are worked out apart, each from its own gross.
    struct Case {
        const char* what;
        std::string egn, unit;
        double gross, withheld, tax, net;
    };
    const Case cases[] = {
        // 3200 + 20 x 0.6 % = 3584.00 over the ceiling: 151.34 + 50.60 + 73.60 + 41.40;
        // tax (3584 - 316.94) x 10 % = 326.71.
        {"over the ceiling", "7503120443", "_1", 3584.00, 316.94, 326.71, 2940.35},
        // 700 + 3 x 0.6 % = 712.60: 46.89 + 15.68 + 22.80 + 12.83; tax 614.40 x 10 %.
        {"first of two employments", "9512090875", "_1", 712.60, 98.20, 61.44, 552.96},
        // 650 + 3 x 0.6 % = 661.70: 43.54 + 14.56 + 21.17 + 11.91; tax 570.52 x 10 %.
        {"second of two employments", "9512090875", "_21", 661.70, 91.18, 57.05, 513.47},
    };
    Session s(s_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        payroll::ObstSum& sm = s.month(c.egn, c.unit);
        // The tolerance is far below one hundredth, so an amount wrong by 0.01 fails, while the
        // small error of adding binary fractions passes.
        EXPECT_NEAR(sm.NachisSt, c.gross, 0.0005);
        EXPECT_NEAR(sm.OsgDoo + sm.OsgDzpo + sm.OsgZzo + sm.OsgPkb, c.withheld, 0.0005);
        EXPECT_NEAR(sm.IzDod, c.tax, 0.0005);
        // UdrSt holds the shares and the tax together: for the first case 316.94 + 326.71 =
        // 643.65, and 3584.00 - 643.65 = 2940.35.
        EXPECT_NEAR(sm.NachisSt - sm.UdrSt, c.net, 0.0005);
    }
}

TEST_F(DemoInstallation, TheDemoUserLogsInAndNoPasswordIsStoredInTheClear)
{
    const auto users = frame::readUsers(firm());
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(std::string(text::trim(users[0].UsrNb)), "1");
    EXPECT_EQ(std::string(text::trim(users[0].Ime)), "Администратор");
    // The stored field is padded with blanks, which are cut before the form of the hash is
    // checked; passwordMatches below takes the field as stored.
    EXPECT_TRUE(platform::isPasswordHash(text::trimRight(users[0].Pass)));
    // Differs from the real password in the case of its first letter alone, so this holds the
    // comparison to upper and lower case.
    EXPECT_FALSE(frame::passwordMatches(users[0].Pass, "demo-2026q"));
    EXPECT_FALSE(frame::passwordMatches(users[0].Pass, ""));

    test::RecordingPrompter prompter;
    test::RecordingShell shell;
    frame::ZFormc z(prompter, shell);
    // The login needs no opened firm: the folder is all that is set before it. The choice is by
    // position, and 0 is the single user read above.
    z.firmFolder = firm();
    frame::Login login(z);
    login.choose(0);
    EXPECT_EQ(login.tryPassword(Password), frame::Login::Result::Success);
    EXPECT_EQ(z.UsrIme, "Администратор");
    EXPECT_FALSE(frame::loginNeeded(z));

    // The password is plain ASCII, so its bytes are the same in UTF-8 and in the tables'
    // single-byte code pages, and one search covers both kinds of file.
    for (const auto& [file, bytes] : snapshot(s_root))
        EXPECT_EQ(bytes.find(Password), std::string::npos) << file;
}

TEST_F(DemoInstallation, ANewPasswordReplacesTheOldOneAndNothingElse)
{
    // Works on a copy because the installation is shared by the suite and the other tests log in
    // with the first password.
    const fs::path copy = scratch("password");
    fs::remove_all(copy);
    fs::copy(s_root, copy, fs::copy_options::recursive);
    const auto before = snapshot(copy);

    const DemoUser user = setDemoPassword(copy, "Nova-parola7");
    EXPECT_EQ(user.number, "1");
    EXPECT_EQ(user.name, "Администратор");
    const auto users = frame::readUsers(copy / "Firma1");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(frame::passwordMatches(users[0].Pass, "Nova-parola7"));
    EXPECT_FALSE(frame::passwordMatches(users[0].Pass, Password));
    // Equality with a list of one name proves two things: the users table did change, and no other
    // file was changed, added or removed.
    EXPECT_EQ(changedFiles(before, snapshot(copy)), std::vector<std::string>{"Firma1/USRS.DBF"});

    // Two refusals: an empty password for a good installation, and a good password for a folder
    // that does not exist.
    EXPECT_THROW(setDemoPassword(copy, ""), DemoError);
    EXPECT_THROW(setDemoPassword(scratch("nothing-there"), "Nova-parola7"), DemoError);
    fs::remove_all(copy);
}

// --- The build's refusals -------------------------------------------------

class DemoRefusals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sources are copied so that edit() never touches the source tree. The target is
        // removed and not created, since the refusal tests check whether the build leaves one
        // behind.
        m_sources = scratch("sources");
        m_target = scratch("target");
        fs::remove_all(m_sources);
        fs::remove_all(m_target);
        fs::copy(sourcesDir(), m_sources, fs::copy_options::recursive);
    }
    void TearDown() override
    {
        fs::remove_all(m_sources);
        fs::remove_all(m_target);
    }
    // Replaces the first occurrence of `from` in a source file.
    void edit(const std::string& file, const std::string& from, const std::string& to)
    {
        // Reading and writing in binary keeps the line ends and the UTF-8 bytes, so the replaced
        // text is the single difference. The output stream is a temporary that closes at the end
        // of its statement, before the build reads the file.
        const fs::path p = m_sources / file;
        std::ifstream in(p, std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = s.find(from);
        // Stops a case whose text is no longer in the source; otherwise the build would run on
        // unchanged data. The fatal check leaves edit() alone, and the calling test goes on.
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        std::ofstream(p, std::ios::binary) << s;
    }
    std::string failure()
    {
        // An accepted build gives an empty string. No expected message can be found in that, so
        // the caller's search fails without a separate check.
        try {
            buildDemo(templateDir(), m_sources, m_target, Password);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    fs::path m_sources, m_target;
};

TEST_F(DemoRefusals, ABadSourceStopsTheBuildWithItsPlaceAndLeavesNothing)
{
    struct Case {
        const char* what;
        std::string file, from, to;
        std::string message;
    };
    // Each case breaks one thing and leaves the rest valid. The name of 31 characters is one more
    // than the field's 30; the month record moved to unit "_22" names an employment that does not
    // exist.
    const Case cases[] = {
        {"a wrong check digit", "zKadri.csv", "7503120443,T", "7503120444,T", "demo/zKadri.csv:2: невалидно ЕГН"},
        {"a unit name too long", "zTree.csv", "Цех 1", std::string(31, 'x'), "demo/zTree.csv:4: поле ztText C(30)"},
        {"a kind the firm does not have", "items.csv", "7503120443,_1,N,006", "7503120443,_1,N,007",
         "demo/items.csv:3: няма вид начисление „007“"},
        {"a field the kind does not have", "items.csv", "006=2026-12-03;", "006=2026-12-03;046=1;",
         "видът „100“ няма поле 046"},
        {"a date that is none", "items.csv", "007=2026-12-18", "007=2026-13-18", "„2026-13-18“ не е дата"},
        {"an employment without its month record", "zMesIzm.csv", "9512090875,_21,", "9512090875,_22,",
         "demo/zMesIzm.csv:9: няма такова назначение"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Googletest calls SetUp once for the test, so it is called again for each case: it puts
        // the sources back, and the fault of one case does not reach the next.
        SetUp();
        edit(c.file, c.from, c.to);
        const std::string message = failure();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(m_target));
        // The work folder stands beside the target, not in it, so the check that the target is
        // missing would not notice it.
        EXPECT_FALSE(fs::exists(m_target.string() + ".mkdemo-work"));
    }
}

TEST_F(DemoRefusals, AFolderThatIsNotEmptyIsLeftAsItWas)
{
    fs::create_directories(m_target);
    std::ofstream(m_target / "mine.txt") << "keep";
    // A build that went through would give an empty message and fail here; the snapshot then shows
    // that the refusal neither added a file nor touched the existing one.
    EXPECT_NE(failure().find("не е празна"), std::string::npos);
    EXPECT_EQ(snapshot(m_target), (std::map<std::string, std::string>{{"mine.txt", "keep"}}));
}

// --- Passwords and numbers ------------------------------------------------

TEST(DemoPasswords, GeneratedOnesAreLongAndUnambiguousAndGivenOnesAreChecked)
{
    const std::string a = generatePassword(), b = generatePassword();
    EXPECT_EQ(a.size(), static_cast<std::size_t>(GeneratedPasswordLength));
    EXPECT_NE(a, b);
    // Characters that are easily mistaken for each other, such as 0 and O or 1 and l, must not
    // occur in a password that is read and typed by hand.
    for (char c : a + b)
        EXPECT_EQ(std::string("0O1lIo").find(c), std::string::npos) << c;
    EXPECT_EQ(passwordProblem(a), "");

    EXPECT_EQ(demoPassword("my own pass"), "my own pass");
    // No password at all (null) asks for a generated one, while an empty string counts as given
    // and is refused below. Blanks inside a password are allowed, at its ends they are not.
    EXPECT_EQ(demoPassword(nullptr).size(), static_cast<std::size_t>(GeneratedPasswordLength));
    for (const char* bad : {"", " lead", "trail ", "tab\there"}) {
        EXPECT_NE(passwordProblem(bad), "") << bad;
        EXPECT_THROW(demoPassword(bad), DemoError) << bad;
    }
}

TEST(DemoNumbers, PersonalNumbersAndAccounts)
{
    // The check digit of 7503120443: the first nine digits weighted 2, 4, 8, 5, 10, 9, 7, 3, 6 sum
    // to 113, and 113 modulo 11 is 3. A right check digit is not enough, since the date inside the
    // number must exist too.
    const std::pair<const char*, bool> egns[] = {
        {"7503120443", true},  {"7503120444", false}, // the check digit
        {"0441010007", true},                         // born 1 January 2004: month + 40
        {"7523120448", true},                         // born 12 March 1875: month + 20
        {"9913310006", false},                        // the check digit is right, but no 13th month
        {"8002300001", false},                        // nor a 30 February
        {"750312044", false},  {"75031204a3", false}, // length, digits
    };
    for (const auto& [egn, valid] : egns)
        EXPECT_EQ(egnValid(egn), valid) << egn;
    EXPECT_TRUE(ibanValid("BG21STSA93000012345678"));
    // Only the two check digits differ from the valid account. The grouped form below is refused
    // as well, so blanks have to be taken out before the call.
    EXPECT_FALSE(ibanValid("BG22STSA93000012345678"));
    EXPECT_FALSE(ibanValid("BG21 STSA 9300 0012 3456 78"));

    // Every person of the demo has a valid personal number.
    const CsvText kadri = readCsv(sourcesDir() / "zKadri.csv", "zKadri.csv");
    // Without this check an empty file would pass, because the loop below would have nothing to
    // test.
    ASSERT_FALSE(kadri.records.empty());
    for (const CsvRecord& r : kadri.records)
        EXPECT_TRUE(egnValid(r.cells[0])) << r.cells[0];
}

} // namespace
} // namespace kb::tmpl
