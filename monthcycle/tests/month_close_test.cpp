/*
 * Runs whole month closings on a firm made from the built template and compares the stored tables,
 * the files and the messages with expected values. The fixture opens a firm, stores its persons
 * and builds the cursor; a test then scripts the prompter's answers, calls closeMonth and reads
 * the tables back from the firm's folder. The answers have to be scripted before the closing,
 * since it asks while it runs. The last tests break a closing off, by a failing statement or by
 * killing a forked child, and check that the repair restores the files and that a second closing
 * of a killed one ends like an undisturbed one.
 */
#include "monthcycle/month_close.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "calendar/law_holidays.h"
#include "calendar/nach_otp.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/tests/close_fixture.h"
#include "monthcycle/tests/dying_io.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "personnel/person_form.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/leftovers.h"
#include "platform/dbf/table.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using payroll::test::Firm;
using payroll::test::Person;

using test::employee;
using test::filesOf;
using test::RecordingHost;
using test::rows;

// Makes the missing parent folders first, because opening the stream would otherwise fail
// silently. The one byte written is no real archive or table, so it serves where the presence of
// the name is what counts.
void touch(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Shared by the tests that close a firm. A test holds one firm at a time in m_firm, and the host
// records what the closing asks of it.
class Close : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the tests of this
        // fixture need no check of their own for the template.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
    }
    // Two plain employees in December 2026 unless the test names its own. The reference points
    // into m_firm and is dead after the next open, openAt or reset.
    Firm& open(std::vector<Person> persons = {employee("8001010000"), employee("8102020000")})
    {
        return openAt(payroll::test::december2026(), persons);
    }
    // The firm in the month of `period` (its other figures those of December 2026).
    Firm& openAt(const payroll::test::Period& period, const std::vector<Person>& persons)
    {
        // The new firm is constructed before the assignment destroys the old one, so for a moment
        // both exist; a test that must have the old one gone first calls m_firm.reset().
        m_firm = std::make_unique<Firm>(period);
        m_firm->useTemplate(Firm::builtTemplate());
        m_firm->open();
        for (const Person& p : persons)
            m_firm->storePerson(p);
        // Comes after the persons are stored, so that the cursor is built over their rows.
        m_firm->buildCursor();
        return *m_firm;
    }
    std::unique_ptr<Firm> m_firm;
    // Lives as long as the test, so its records add up over several closings unless the test
    // assigns a new one.
    RecordingHost host;
};

// Each case arranges one obstacle or answer, then checks the result, the last message and that no
// file of the firm changed.
TEST_F(Close, RefusalsAndNoLeaveEveryFileAsItWas)
{
    struct Case {
        const char* what;
        // The second parameter lets a case leave a lock behind that stays held during closeMonth;
        // the other cases leave it empty.
        std::function<void(Firm&, std::optional<dbf::FirmLock>&)> arrange;
        std::vector<Answer> answers;
        CloseResult result;
        std::string lastText;
    };
    const std::vector<Case> cases = {
        {"another user holds the firm",
         [](Firm& f, std::optional<dbf::FirmLock>& other) {
             // The firm's own lock and a second one on the same folder, both shared, play two
             // users at once. The closing is refused as long as the second is held.
             f.z().firmLock = std::make_shared<dbf::FirmLock>(f.folder(), dbf::FirmLock::Mode::Shared);
             other.emplace(f.folder(), dbf::FirmLock::Mode::Shared);
         },
         {}, CloseResult::Refused, std::string(MsgCloseOtherUser)},
        {"advance mode", [](Firm& f, auto&) { f.sm().SprAvans = true; }, {}, CloseResult::Refused,
         std::string(MsgCloseAdvanceMode)},
        {"No at the confirmation", [](Firm&, auto&) {}, {Answer::No}, CloseResult::Declined, ""},
        {"an archive of January as ZIP, No",
         [](Firm& f, auto&) { touch(f.folder() / "ARXIVY" / "VL_F001_202701-x.ZIP"); },
         {Answer::No}, CloseResult::Declined, std::string(MsgCloseArchiveExists)},
        {"an archive of January only as ARJ, No",
         [](Firm& f, auto&) { touch(f.folder() / "ARXIVY" / "vl_f001_202701-1.arj"); },
         {Answer::No}, CloseResult::Declined, std::string(MsgCloseArchiveExists)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host per case, since the toolbar and reopen records are compared exactly below.
        host = RecordingHost();
        Firm& f = open();
        std::optional<dbf::FirmLock> other;
        c.arrange(f, other);
        // Taken after the arrangement, so the archive files a case adds are part of the expected
        // state.
        const auto before = filesOf(f.folder());
        for (Answer a : c.answers)
            f.prompter.script({a});
        EXPECT_EQ(closeMonth(f.z(), host), c.result);
        EXPECT_EQ(filesOf(f.folder()), before);
        // The refusal or the No has to come before the closing makes its backup folder.
        EXPECT_FALSE(fs::exists(f.folder() / "BackUp"));
        ASSERT_FALSE(f.prompter.shown().empty());
        // An empty lastText means that the case does not check the wording.
        if (!c.lastText.empty())
            EXPECT_EQ(f.prompter.shown().back().text, c.lastText);
        if (c.result == CloseResult::Refused)
            EXPECT_EQ(f.prompter.shown().back().title, std::string("ВНИМАНИЕ"));
        // The toolbar is switched off at the start and on again at the end, on these early ways
        // out too.
        EXPECT_EQ(host.toolbar, (std::vector<bool>{false, true}));
        // The firm is reopened once when the other user's lock caused the refusal. Advance mode is
        // refused without a reopening, and a No does not reopen either.
        EXPECT_EQ(host.reopened, c.result == CloseResult::Refused && other ? 1 : 0);
    }
}

// The answer No ends the closing at its confirmation, so that question is the last text shown. Its
// warnings stand before it, one to a line, and its default answer is No.
TEST_F(Close, TheConfirmationStartsWithTheWarningLines)
{
    Firm& f = open();
    f.prompter.script({Answer::No});
    closeMonth(f.z(), host);
    // No annual accumulation of December and no Declaration 1 files.
    EXPECT_EQ(f.prompter.shown().back().text, std::string(WarnNoAnnual) + "\r\n" + std::string(WarnNoDecl1) +
                                                  "\r\n" + std::string(MsgCloseConfirm));
    EXPECT_EQ(f.prompter.shown().back().defaultAnswer, Answer::No);
    EXPECT_EQ(f.prompter.shown().back().title, std::string("ВНИМАНИЕ"));
}

// Before 2009, with the institute's old program's folder set, the month must
// be in that program's Employee table; the Declaration 1 files are not asked.
TEST_F(Close, Before2009TheInstituteProgramsMonthIsAskedFor)
{
    // A row of April (4) stands for a month not sent and a row of May (5) for one that was. The
    // third case also has the table without May, but no folder set, so no warning may come.
    struct Case {
        const char* name;
        const char* noiDir;
        bool sentRow;
        bool warned;
    } cases[] = {
        {"folder set, month not sent", "NOIOLD\\", false, true},
        {"folder set, month sent", "NOIOLD\\", true, false},
        {"no folder", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payroll::test::Period period = payroll::test::december2026();
        period.year = 2008;
        period.month = 5;
        Firm& f = openAt(period, {employee("8001010000")});
        f.z().oOb->NoiDir = c.noiDir;
        fs::create_directories(f.folder() / "NOIOLD");
        {
            // The inner block ends the table's life before the closing looks into it.
            auto t = dbf::Table::create(f.folder() / "NOIOLD" / "EMPLOYEE.DBF",
                                        {dbf::FieldDef::N("God", 4), dbf::FieldDef::N("Mes", 2)});
            t.append({kb::Scalar(2008.0), kb::Scalar(c.sentRow ? 5.0 : 4.0)});
        }
        f.prompter.script({Answer::No});
        closeMonth(f.z(), host);
        // WarnNoDecl1 is missing on purpose: in May 2008 the closing leaves that question out,
        // whereas the December 2026 test above expects it.
        const std::string expected = std::string(WarnNoAnnual) + "\r\n" +
                                     (c.warned ? std::string(WarnNoNoi) + "\r\n" : std::string()) +
                                     std::string(MsgCloseConfirm);
        EXPECT_EQ(f.prompter.shown().back().text, expected);
    }
}

// A day map has one character per day, '1' for a working day and '0' for a day off. It starts from
// the weekdays, then the rows of the holiday table for that month override single days, in either
// direction.
TEST(ProposeDays, HolidaysOverWeekdays)
{
    kb::testing::TempDir dir;
    const fs::path np = dir.path() / "NP2027.DBF";
    {
        // Mes and Den are text two wide, padded on the left, so January is " 1". Vid true marks a
        // day off and false a day worked.
        auto t = dbf::Table::create(np, {dbf::FieldDef::C("Mes", 2), dbf::FieldDef::C("Den", 2),
                                         dbf::FieldDef::L("Vid")});
        t.append({kb::Scalar(std::string(" 1")), kb::Scalar(std::string(" 9")), kb::Scalar(false)}); // a Saturday worked
        t.append({kb::Scalar(std::string(" 1")), kb::Scalar(std::string(" 6")), kb::Scalar(true)});  // a Wednesday off
        // If the month were ignored, this row would turn 1 January from '1' to '0' and the
        // comparison would fail.
        t.append({kb::Scalar(std::string(" 2")), kb::Scalar(std::string(" 1")), kb::Scalar(true)});  // another month
    }
    // January 2027 begins on a Friday.
    const std::string weekdays = "1001111100111110011111001111100";
    // A missing table is no error: the plain weekdays are proposed.
    EXPECT_EQ(proposeDays(2027, 1, dir.path() / "missing.DBF"), weekdays);
    std::string expected = weekdays;
    // The index is the day less one: [8] is Saturday the 9th, now worked, and [5] is Wednesday the
    // 6th, now off.
    expected[8] = '1';
    expected[5] = '0';
    EXPECT_EQ(proposeDays(2027, 1, np), expected);
}

// Follows one closing over the turn of the year: the period in zCnfg, the January calendars, the
// holiday table made from the law, the snapshot and the last message.
TEST_F(Close, DecemberIntoJanuary)
{
    Firm& f = open();
    // A new year the installation has no holiday table of.
    for (const auto& e : fs::directory_iterator(f.folder().parent_path() / "Empty" / "NewData"))
        if (text::toUpper(e.path().filename().string()) == "NP2027.DBF")
            fs::remove(e.path());
    // The host flips the 4th in the proposed map. It is a Monday, so the user's change makes it a
    // day off.
    host.toggle = {4};
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    EXPECT_FALSE(closeInterrupted(f.folder()));

    // zCnfg is read back from the folder, so these values are the stored ones and not those the
    // open firm holds in memory.
    const data::Record cnfg = rows(f.folder(), "zCnfg").front();
    EXPECT_EQ(cnfg.get("c_Month").asNumber(), 1);
    EXPECT_EQ(cnfg.get("c_God").asNumber(), 2027);
    EXPECT_EQ(cnfg.get("c_BrDni").asNumber(), 31);
    EXPECT_TRUE(cnfg.get("c_Prik").asLogical());
    EXPECT_EQ(cnfg.get("c_GrDog").asNumber(), 0);
    // The working days of the closed month, not of the new one: December has 20 here, while the
    // January calendar below has 19.
    EXPECT_EQ(cnfg.get("c_MM").asNumber(), 20) << "December 2026 of the system calendar";

    // Every calendar kind got its January row, with the user's change.
    ASSERT_FALSE(host.proposals.empty());
    // Counts the January rows so that the checks inside the loop cannot pass merely because no
    // such row exists.
    int january = 0;
    for (const auto& r : rows(f.folder(), "zKalen")) {
        const int god = std::stoi(r.get("God").asText()), mes = std::stoi(r.get("Mes").asText());
        if (god == 2027 && mes == 1) {
            // The working days are 5-8, 11-15, 18-22 and 25-29 January, that is 4 + 5 + 5 + 5 =
            // 19.
            ++january;
            // New Year from the law (no table of 2027 installed), the 4th off by the user.
            EXPECT_EQ(std::string(text::trim(r.get("Vid_Den").asText())), "0000111100111110011111001111100");
            EXPECT_EQ(r.get("RabDni").asNumber(), 19);
        }
        // The closed month's rows must carry the MinZapl of the firm's settings after the closing.
        if (god == 2026 && mes == 12)
            EXPECT_EQ(r.get("KMinZap").asNumber(), f.z().oOb->MinZapl);
    }
    // The host was asked once for each calendar kind, so the number of proposals has to equal the
    // number of January rows.
    EXPECT_EQ(january, static_cast<int>(host.proposals.size()));
    EXPECT_EQ(host.proposals.front().year, 2027);
    // The message may stand anywhere among those shown; only its text is compared.
    const auto made = std::find_if(f.prompter.shown().begin(), f.prompter.shown().end(),
                                   [](const auto& s) { return s.text == calendar::lawTableMadeMessage(2027); });
    EXPECT_NE(made, f.prompter.shown().end()) << "no word that the moved days are the user's to enter";
    // The table made from the law is stored in the firm's own folder.
    EXPECT_TRUE(data::tableExists(f.folder(), "NP2027"));

    // The snapshot of December, one row per employment.
    EXPECT_EQ(rows(f.folder(), "AllPerson").size(), 2u);
    EXPECT_NE(f.prompter.shown().back().text.find("2027 г."), std::string::npos);
    EXPECT_EQ(host.reopened, 1);
}

// The snapshot's rows belong to a year and month. Closing December again has to replace December's
// rows and leave those of other months alone.
TEST_F(Close, ClosingTheSameMonthAgainReplacesItsSnapshot)
{
    Firm& f = open();
    kb::testing::TempDir keep;
    const fs::path saved = keep.path();
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    // Saved outside the firm's folder before m_firm is reset, so that it can be put into the next
    // firm.
    fs::copy_file(f.folder() / "ALLPERSON.DBF", saved / "ALLPERSON.DBF");
    // As after a restore of December: the tables of December, the snapshot kept.
    m_firm.reset();
    Firm& g = open();
    // copy_file throws if the target exists, so this also relies on a newly opened firm having no
    // snapshot yet. It has to come before storeSnapshot, which adds its row to the copied table.
    fs::copy_file(saved / "ALLPERSON.DBF", g.folder() / "ALLPERSON.DBF");
    g.storeSnapshot(employee("8001010000"), 2026, 11); // an earlier month's row stays
    g.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(g.z(), host), CloseResult::Closed);
    const auto snapshot = rows(g.folder(), "AllPerson");
    // Two December rows and the one of November. Had the second closing appended without
    // replacing, there would be 2 + 1 + 2 = 5.
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(std::count_if(snapshot.begin(), snapshot.end(),
                            [](const data::Record& r) { return r.get("Mes").asNumber() == 11; }),
              1);
}

// A value that is no date comes back as the empty date, so a comparison fails instead of asDate
// being called on another type.
Date dateOf(const data::Record& r, std::string_view f)
{
    return r.get(f).isDate() ? r.get(f).asDate() : Date();
}

// Reads the table afresh and returns a copy of the first row of this person, as the rows
// themselves end with the loop. Without a match it is empty, so a caller that uses -> directly
// relies on the row being there.
std::optional<data::Record> rowOf(const fs::path& folder, std::string_view table, std::string_view egnField,
                                  const std::string& egn)
{
    for (auto& r : rows(folder, table))
        if (std::string(text::trim(r.get(egnField).asText())) == egn)
            return r;
    return std::nullopt;
}

// The contribution profile as the closing reads it after Izch: the insured
// days and the hours of every employment alike.
class FixedProfile final : public frame::ContributionProfile {
public:
    // Set by the test and handed out unchanged by total2, total4 and total5, whichever employment
    // is being closed.
    std::string t2, t4, t5;
    std::vector<std::string> years; // the years Izch was asked for
    void Init() override {}
    std::string Izch(std::optional<std::string> year) override
    {
        // A call without a year is recorded as an empty text, so the list still shows that it was
        // made.
        years.push_back(year.value_or(""));
        return {};
    }
    bool chkProc(std::optional<std::string>) override { return true; }
    void NatrObS() override {}
    void NulObS() override {}
    void NulObN() override {}
    std::string TrnVidPl(std::string_view code, std::string_view) const override { return std::string(code); }
    int rowCount() const override { return 0; }
    std::vector<frame::ProfileEntry> entries() const override { return {}; }
    void setPercent(std::string_view, double) override {}
    expr::Object* expressionObject(frame::ZFormc&) override { return nullptr; }
    std::string total2() const override { return t2; }
    std::string total4() const override { return t4; }
    std::string total5() const override { return t5; }
    // Zero is enough here, as these tests give percents through NatrKods alone.
    double prR() const override { return 0; }
    // The employee's percent of a deduction kind, column 5.
    std::map<std::string, double> employee;
    // Gives a percent just for lVid false, column 5 and a kind in the map; everything else is 0.
    // The kinds are compared as written, with the leading blank of " 50".
    double NatrKods(bool lVid, std::string_view kind, int column) const override
    {
        const auto it = employee.find(std::string(kind));
        return !lVid && column == 5 && it != employee.end() ? it->second : 0;
    }
};

// The firm keeps the leave register; the profile counts no service and
// gives the employee's pension and health percents.
void keepsTheRegister(Firm& f)
{
    // The table is created empty and closed at once, so rows found in it afterwards come from the
    // closing.
    data::createTable(f.folder(), data::tableDef("NachOtp")).close();
    auto profile = std::make_shared<FixedProfile>();
    // With the totals at "0" no service is added, which keeps the service out of what the register
    // tests check.
    profile->t4 = profile->t5 = "0";
    profile->employee = {{" 50", 6.58}, {" 55", 3.2}};
    f.z().Doo = profile;
}

// Closing December adds the month's service to the stored one and works out the paid leave of the
// new year from the 'GO' formula.
TEST_F(Close, ServiceAndTheExtraLeaveOfTheNewYear)
{
    using payroll::test::ymd;
    Person halfTime = employee("8001010000");
    halfTime.stagG = 4;
    halfTime.stagM = 11;
    halfTime.post = ymd(2020, 3, 1);
    // One day is far from the expected result, so leave merely carried over would not pass.
    halfTime.month = {{"RPlOtp", Value(1.0)}};
    Firm& f = open({halfTime});
    auto profile = std::make_shared<FixedProfile>();
    profile->t2 = "10";
    profile->t4 = "8";
    profile->t5 = "4";
    f.z().Doo = profile;
    // The firm's 'GO' formula (the shipped one when there is).
    frame::ZPbl& ob = *f.z().oOb;
    // The keys may be padded, so they are compared trimmed. aTablK and aTablF run in parallel: the
    // formula of a key stands at the same index, which is why both get an entry when 'GO' is
    // absent.
    const auto go = std::find_if(ob.aTablK.begin(), ob.aTablK.end(),
                                 [](const std::string& k) { return text::trim(k) == "GO"; });
    if (go == ob.aTablK.end()) {
        ob.aTablK.push_back("GO");
        ob.aTablF.push_back("3");
    } else {
        // A constant formula makes the result independent of the shipped one: the new leave has to
        // be DefOtp + 3.
        ob.aTablF[static_cast<std::size_t>(go - ob.aTablK.begin())] = "3";
    }
    const double defOtp = ob.DefOtp;
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const fs::path d = f.folder();
    ASSERT_FALSE(profile->years.empty());
    // The profile is first asked for the year being closed, not for the 2027 that is being opened.
    EXPECT_EQ(profile->years.front(), "2026");

    // 4 of 8 hours over 10 insured days: 14 days, months as they were.
    const auto p = rowOf(d, "zPerson", "zpEgn", halfTime.egn);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->get("zpStag_G").asNumber(), 4);
    EXPECT_EQ(p->get("zpStag_M").asNumber(), 11);
    EXPECT_EQ(p->get("zpStag_D").asNumber(), 14);
    // The service is kept in two tables, and both have to show the same days after the closing.
    const auto k = rowOf(d, "zKadri", "zkEgn", halfTime.egn);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->get("zkStag_D").asNumber(), 14);
    // Hired before the year, with the 'GO' formula evaluated: the leave rises.
    EXPECT_EQ(rowOf(d, "zMesIzm", "zmEgn", halfTime.egn)->get("RPlOtp").asNumber(), defOtp + 3);
}

// At the end of the year the unused leave goes two ways: as a balance row into the register, and
// into MinOtp of the new month.
TEST_F(Close, DecemberPutsTheLeaveLeftIntoTheRegister)
{
    using payroll::test::ymd;
    Person p = employee("8001010000");
    p.post = ymd(2020, 3, 1);
    p.month = {{"RPlOtp", Value(20.0)}, {"IPlOtp", Value(5.0)}, {"MinOtp", Value(3.0)},
               {"GOtpRabD", Value(20.0)}, {"GOtpOtrD", Value(20.0)}, {"GOtpBrut", Value(2000.0)}};
    Person contract = employee("8102020000");
    contract.vidOsig = "14";
    // The same leave figures as the employee's, so the kind of insurance alone explains why the
    // contract gets no row.
    contract.month = p.month;
    Firm& f = open({p, contract});
    keepsTheRegister(f);
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);

    // One balance row, of the employee only: due, used, and the value of the
    // 15 days left at 2000 / 20 days / 8 hours a day.
    const auto reg = calendar::readRegister(f.folder());
    ASSERT_EQ(reg.size(), 1u);
    const calendar::NachOtpRow& r = reg.front().row;
    EXPECT_EQ(r.Egn, p.egn);
    EXPECT_EQ(text::trim(r.God), "2026");
    EXPECT_TRUE(r.isBalance());
    EXPECT_EQ(r.DniOtp, 20);
    EXPECT_EQ(r.DniRazh, 5);
    // 20 days due less 5 used leaves 15; one day is worth 2000 / 20 = 100, so the row holds 15 *
    // 100 = 1500.
    EXPECT_NEAR(r.Suma, 1500, 0.005);
    const auto m = rowOf(f.folder(), "zMesIzm", "zmEgn", p.egn);
    ASSERT_TRUE(m);
    EXPECT_NEAR(r.pct.PnsL, 6.58, 1e-9);
    // The two pension percents have to add up to ProcFrz: what the employee does not pay, 6.58
    // here, falls to the other side.
    EXPECT_NEAR(r.pct.PnsR, m->get("ProcFrz").asNumber() - 6.58, 1e-6);
    EXPECT_NEAR(r.pct.ZzoL, 3.2, 1e-9);
    // The 15 days left are added to the 3 of earlier years, and the used days start again from 0.
    EXPECT_EQ(m->get("MinOtp").asNumber(), 18) << "3 + 20 - 5";
    EXPECT_EQ(m->get("IPlOtp").asNumber(), 0);
}

// With the register, each past years' leave taken in the month becomes a
// usage row of its leave year, for the insured kinds that keep the register.
// The shipped kinds have no field in column 11 (the leave year), so the firm
// gets one: kind '026' with fields from, to, days and year.
TEST_F(Close, PastYearsLeaveTakenGoesIntoTheRegister)
{
    using payroll::test::ymd;
    payroll::test::Period period = payroll::test::december2026();
    period.month = 11;
    // The built template with the kind, its year field and the 'MG' list of it.
    kb::testing::TempDir own;
    // A private copy, because the built template is used by the other tests and must not receive
    // the added kind.
    const fs::path tpl = own.path() / "Empty";
    fs::create_directories(tpl / "NewData");
    // Copies just the files of the top level; the NewData folder follows with a recursive copy of
    // its own.
    for (const auto& e : fs::directory_iterator(Firm::builtTemplate()))
        if (e.is_regular_file())
            fs::copy_file(e.path(), tpl / e.path().filename());
    fs::copy(Firm::builtTemplate() / "NewData", tpl / "NewData", fs::copy_options::recursive);
    // Adds one row to a table of the copied template. The record is built from the table's field
    // list and only the named fields are set, so a new row needs no full list of values.
    auto append = [&](std::string_view table, const data::Changes& values) {
        auto t = data::openTable(tpl, table);
        data::Record row(data::fieldsOf(t));
        for (const auto& [name, value] : values)
            row.set(name, value);
        data::appendRecord(t, row);
    };
    // ziAkit 11 puts the entered value into column 11, where the closing looks for the leave year.
    // The code 099 is then used in the field list of the new kind.
    append("zInCnts", {{"ziKod", Value("099")}, {"ziVid", Value("N")}, {"ziLbl", Value("Година:")},
                       {"ziLen", Value(4.0)}, {"ziDec", Value(0.0)}, {"ziClas", Value("txt")},
                       {"ziAkit", Value(11.0)}, {"ziEnab", Value(true)}, {"ziVhd", Value(true)}});
    // The field list holds codes of three characters: 006, 007, 005 and the 099 added above.
    append("zRekwN", payroll::test::accrual("026", "Отпуск за минала година", "100", true, "01", true,
                                            "006007005099", true));
    {
        auto t = data::openTable(tpl, "zTablicy");
        for (const auto& r : data::readRows(t))
            if (text::trim(r.record.get("Kod").asText()) == "MG")
                data::replaceFields(t, r.recno, {{"Formula", Value("026,")}});
    }
    // Done step by step because openAt would use the built template and not the changed copy.
    m_firm = std::make_unique<Firm>(period);
    Firm& f = *m_firm;
    f.useTemplate(tpl);
    f.open();
    Person taken = employee("8001010000");
    // Three days, 3 to 5 November 2026, with 2025 in column 11: leave of the year before, taken in
    // the month being closed.
    taken.akn.push_back(payroll::test::absence("026", 3, ymd(2026, 11, 3), ymd(2026, 11, 5), {{11, Value(2025.0)}}));
    Person contract = employee("8102020000");
    contract.vidOsig = "14";
    // The contract took the very same leave, so the single register row below shows that its kind
    // of insurance is left out.
    contract.akn = taken.akn;
    f.storePerson(taken);
    f.storePerson(contract);
    f.buildCursor();
    keepsTheRegister(f);
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);

    const auto reg = calendar::readRegister(f.folder());
    // The month closed is November, so no year-end balance is mixed in and the one row is the
    // leave taken.
    ASSERT_EQ(reg.size(), 1u) << "the civil contract keeps no register";
    const calendar::NachOtpRow& r = reg.front().row;
    EXPECT_EQ(r.Egn, taken.egn);
    EXPECT_EQ(text::trim(r.zParent), "_1");
    // God is the year the leave belongs to, while vGod and vMes are the year and month in which it
    // was taken.
    EXPECT_EQ(r.God, "2025");
    EXPECT_EQ(r.vGod, "2026");
    EXPECT_EQ(r.vMes, "11");
    // A usage row adds nothing to the days due; it has just the 3 days used.
    EXPECT_EQ(r.DniOtp, 0);
    EXPECT_EQ(r.DniRazh, 3);
    EXPECT_NEAR(r.Suma, 100, 0.005);
    EXPECT_NEAR(r.pct.PnsL, 6.58, 1e-9);
    EXPECT_NEAR(r.pct.ZzoL, 3.2, 1e-9);
    // The leave ended in November: not carried.
    EXPECT_EQ(rowOf(f.folder(), "zMesIzm", "zmEgn", taken.egn)->get("Broj_N").asNumber(), 1);
}

// Closing October 2006 opens November. The 75 days after 20 September reach into that month and
// beyond, so the leaver is kept with an empty month; those after 1 July ended before it, so that
// employment is dropped.
TEST_F(Close, Before2007ALeaverStaysUninsuredFor75Days)
{
    using payroll::test::ymd;
    payroll::test::Period period = payroll::test::december2026();
    period.year = 2006;
    period.month = 10;
    Person recent = employee("8001010000");
    recent.nap = ymd(2006, 9, 20); // 75 days on: 4 December
    Person long_ = employee("8102020000");
    long_.nap = ymd(2006, 7, 1); // 75 days on: 14 September
    Firm& f = openAt(period, {recent, long_});
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const fs::path d = f.folder();

    const auto m = rowOf(d, "zMesIzm", "zmEgn", recent.egn);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->get("Broj_N").asNumber(), 0);
    // The kept month is empty throughout: no accrual or deduction lines, no days worked, a blank
    // count of children and no insurance.
    EXPECT_EQ(m->get("Broj_U").asNumber(), 0);
    EXPECT_EQ(m->get("OtrabDni").asNumber(), 0);
    EXPECT_EQ(m->get("BrDeca").asText(), "  ");
    const auto p = rowOf(d, "zPerson", "zpEgn", recent.egn);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->get("zpTrNoi").asLogical());
    EXPECT_FALSE(rowOf(d, "zMesIzm", "zmEgn", long_.egn));
    EXPECT_FALSE(rowOf(d, "zPerson", "zpEgn", long_.egn));
}

// One employee is uninsured but stays, the other leaves in December. Blanking the count has to
// follow from the leaving, not from zpTrNoi being false.
TEST_F(Close, OnlyALeaversChildrenCountIsBlanked)
{
    using payroll::test::ymd;
    Person uninsured = employee("8001010000");
    uninsured.trNoi = false;
    uninsured.month = {{"BrDeca", Value(" 2")}};
    Person leaves = employee("8102020000");
    leaves.nap = ymd(2026, 12, 20);
    leaves.month = {{"BrDeca", Value(" 1")}};
    Firm& f = open({uninsured, leaves});
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    EXPECT_EQ(rowOf(f.folder(), "zMesIzm", "zmEgn", uninsured.egn)->get("BrDeca").asText(), " 2");
    EXPECT_EQ(rowOf(f.folder(), "zMesIzm", "zmEgn", leaves.egn)->get("BrDeca").asText(), "  ");
}

// Five employments, one for each way through the closing: staying, left earlier, leaving now, a
// contract that ended, and hired again in the same month.
TEST_F(Close, EveryEmploymentRollsIntoJanuary)
{
    using payroll::test::ymd;
    Person stays = employee("8001010000");
    // Each counter starts from a value different from the expected one, so a field the closing did
    // not touch shows up as a failure.
    stays.month = {{"RPlOtp", Value(20.0)}, {"IPlOtp", Value(5.0)}, {"MinOtp", Value(3.0)},
                   {"NeobMin", Value(9000.0)}, {"BolDoo", Value(4.0)}, {"RNpOtp", Value(2.0)},
                   {"DrOblDoh", Value(300.0)}};
    Person leftBefore = employee("8102020000");
    leftBefore.nap = ymd(2026, 10, 15);
    Person leavesNow = employee("8203030000");
    leavesNow.nap = ymd(2026, 12, 20);
    Person contract = employee("8304040000");
    contract.vidOsig = "14";
    contract.nap = ymd(2026, 12, 20);
    Person rehired = employee("8405050000");
    rehired.nap = ymd(2026, 12, 10);
    // The new hiring on 22 December lies after the leaving on the 10th, which tells this case from
    // a plain leaver.
    rehired.post = ymd(2026, 12, 22);
    Firm& f = open({stays, leftBefore, leavesNow, contract, rehired});
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const fs::path d = f.folder();

    // Continuing into a new year: the year's counters restart, the leave
    // left of December goes to the past years' leave.
    const auto m = rowOf(d, "zMesIzm", "zmEgn", stays.egn);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->get("NeobMin").asNumber(), 0);
    EXPECT_EQ(m->get("BolDoo").asNumber(), 0);
    EXPECT_EQ(m->get("RNpOtp").asNumber(), 30);
    EXPECT_EQ(m->get("IPlOtp").asNumber(), 0);
    EXPECT_EQ(m->get("MinOtp").asNumber(), 18) << "3 + 20 - 5";
    EXPECT_EQ(m->get("DrOblDoh").asNumber(), 0);
    EXPECT_EQ(m->get("OsigMinZ").asText().substr(0, 11), "     620.20");
    // Fails on infinity or NaN, which a division by zero in the closing would leave in the field.
    EXPECT_TRUE(std::isfinite(m->get("Brut11").asNumber()));

    // Left before December: gone; a civil contract ended in December: gone.
    for (const Person* p : {&leftBefore, &contract}) {
        SCOPED_TRACE(p->egn);
        EXPECT_FALSE(rowOf(d, "zMesIzm", "zmEgn", p->egn));
        EXPECT_FALSE(rowOf(d, "zPerson", "zpEgn", p->egn));
        EXPECT_TRUE(rowOf(d, "zKadri", "zkEgn", p->egn)) << "the person stays";
    }
    // Left in December: one more, empty month, not insured.
    const auto left = rowOf(d, "zMesIzm", "zmEgn", leavesNow.egn);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->get("Broj_N").asNumber(), 0);
    EXPECT_EQ(left->get("OtrabDni").asNumber(), 0);
    EXPECT_FALSE(rowOf(d, "zPerson", "zpEgn", leavesNow.egn)->get("zpTrNoi").asLogical());
    // Re-hired within the month: the leave date goes.
    EXPECT_TRUE(rowOf(d, "zPerson", "zpEgn", rehired.egn)->get("zpDataNap").asDate().isEmpty());
    // The snapshot holds all five as they were.
    EXPECT_EQ(rows(d, "AllPerson").size(), 5u);
}

// The new month's day map limits the days worked to the employment and takes
// out the carried absences. January 2027 as proposed: the weekdays but New
// Year, 1 January a Friday.
TEST_F(Close, TheNewMonthsDayMap)
{
    using payroll::test::ymd;
    Person unpaid = employee("8001010000"); // 28 December to 8 January: 5 of January's working days
    unpaid.akn.push_back(payroll::test::absence("030", 4, ymd(2026, 12, 28), ymd(2027, 1, 8)));
    Person hired = employee("8102020000"); // from 15 January: 15, 18-22, 25-29
    hired.post = ymd(2027, 1, 15);
    Person leaving = employee("8203030000"); // to 20 January: 4-8, 11-15, 18-20
    leaving.nap = ymd(2027, 1, 20);
    Firm& f = open({unpaid, hired, leaving});
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    // The expected days are 20 - 5 = 15 for the unpaid leave, 1 + 5 + 5 = 11 from the 15th on, and
    // 5 + 5 + 3 = 13 up to the 20th. The second accrual line of the first person is the carried
    // absence.
    struct Case {
        const Person* p;
        double worked, lines;
    } cases[] = {{&unpaid, 15, 2}, {&hired, 11, 1}, {&leaving, 13, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p->egn);
        const auto m = rowOf(f.folder(), "zMesIzm", "zmEgn", c.p->egn);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->get("OtrabDni").asNumber(), c.worked);
        EXPECT_EQ(m->get("Broj_N").asNumber(), c.lines);
    }
}

// A whole closing of November 2026 into December on the template firm,
// against rows worked out by hand. The calendars: November 21 working days
// (the 1st a Sunday); December 20 (the 1st a Tuesday; the 24th, 25th and
// 28th off by the holiday table). No service is counted (the profile's
// hours are '0').
TEST_F(Close, AWholeClosingMatchesTheRowsWorkedOutByHand)
{
    using payroll::test::ymd;
    payroll::test::Period period = payroll::test::december2026();
    period.month = 11;
    // Paid leave 30 November to 2 December (1 day of November, the 1st and
    // 2nd of December); the advance of the next run 300, paid this month 250.
    Person leave = employee("8001010000");
    // The 1 is the day of the leave that falls in November; the closing has to work out the days
    // of December itself.
    leave.akn.push_back(payroll::test::absence("020", 1, ymd(2026, 11, 30), ymd(2026, 12, 2)));
    // Column 5 has the advance of the next run and column 7 the one paid this month. The two
    // differ so that the carrying over can be told from a plain copy.
    leave.aku.push_back(payroll::test::line("060", {{5, Value(300.0)}, {7, Value(250.0)}}));
    leave.month = {{"RPlOtp", Value(20.0)}, {"IPlOtp", Value(5.0)}};
    // Left on 20 November: November's days 2-6, 9-13, 16-20.
    Person leaver = employee("8102020000");
    leaver.nap = ymd(2026, 11, 20);
    // A civil contract that ended in November, and an employment that left in October.
    Person contract = employee("8203030000");
    contract.vidOsig = "14";
    contract.nap = ymd(2026, 11, 15);
    Person gone = employee("8304040000");
    gone.nap = ymd(2026, 10, 10);
    // Unpaid leave 25 November to 4 December: 25-27 and 30 November, 1-4 December.
    Person unpaid = employee("8405050000");
    // The 4 days are 25, 26, 27 and 30 November; 28 and 29 November are a weekend.
    unpaid.akn.push_back(payroll::test::absence("030", 4, ymd(2026, 11, 25), ymd(2026, 12, 4)));
    unpaid.month = {{"INpOtp", Value(1.0)}, {"RNpOtp", Value(30.0)}};
    Firm& f = openAt(period, {leave, leaver, contract, gone, unpaid});
    // A profile of its own instead of keepsTheRegister, so this test creates no register table.
    auto profile = std::make_shared<FixedProfile>();
    profile->t4 = profile->t5 = "0";
    f.z().Doo = profile;
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const fs::path d = f.folder();

    struct Expected {
        const Person* p;
        // The line codes joined, three characters each: "001020" is two accruals, and " 50 52 55
        // 58 60060" is six deductions, the last of them the carried 060. These counts are brojN
        // and brojU.
        const char* vhodPera;
        double brojN, brojU, otrabDni;
        // The year goes on, so the used days add up: paid leave 5 + 1 = 6, unpaid 1 + 4 = 5.
        double iPlOtp, iNpOtp;
        double gOtpOtrD; // the leave base month is November, 21 working days
        bool insured;
    } expected[] = {
        // 21 - 1 days worked in November; December 20 - 2 of the leave.
        {&leave, "001020 50 52 55 58 60060", 2, 6, 18, 6, 0, 20, true},
        // The new month empty, not insured.
        {&leaver, "", 0, 0, 0, 0, 0, 15, false},
        // 21 - 4 in November; 20 - 4 in December; the unpaid days 1 + 4.
        {&unpaid, "001030 50 52 55 58 60", 2, 5, 16, 0, 5, 17, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.p->egn);
        const auto m = rowOf(d, "zMesIzm", "zmEgn", e.p->egn);
        ASSERT_TRUE(m);
        EXPECT_EQ(std::string(text::trim(m->get("VhodPera").asText())), e.vhodPera);
        EXPECT_EQ(m->get("Broj_N").asNumber(), e.brojN);
        EXPECT_EQ(m->get("Broj_U").asNumber(), e.brojU);
        EXPECT_EQ(m->get("OtrabDni").asNumber(), e.otrabDni);
        EXPECT_EQ(m->get("IPlOtp").asNumber(), e.iPlOtp);
        EXPECT_EQ(m->get("INpOtp").asNumber(), e.iNpOtp);
        // The leave base is the closed month for everyone, so year, month and its 21 working days
        // are not in the case table.
        EXPECT_EQ(m->get("GOtpGod").asNumber(), 2026);
        EXPECT_EQ(m->get("GOtpMes").asNumber(), 11);
        EXPECT_EQ(m->get("GOtpRabD").asNumber(), 21);
        EXPECT_EQ(m->get("GOtpOtrD").asNumber(), e.gOtpOtrD);
        EXPECT_EQ(m->get("BolDoo").asNumber(), 0);
        EXPECT_EQ(m->get("OsigMinZ").asText().substr(0, 11), "     620.20");
        const auto p = rowOf(d, "zPerson", "zpEgn", e.p->egn);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->get("zpTrNoi").asLogical(), e.insured);
    }
    // The civil contract ended in November and the October leaver: gone, the persons stay.
    for (const Person* p : {&contract, &gone}) {
        SCOPED_TRACE(p->egn);
        EXPECT_FALSE(rowOf(d, "zMesIzm", "zmEgn", p->egn));
        EXPECT_FALSE(rowOf(d, "zPerson", "zpEgn", p->egn));
        EXPECT_TRUE(rowOf(d, "zKadri", "zkEgn", p->egn));
    }
    // The snapshot: all five employments as November had them.
    const auto snapshot = rows(d, "AllPerson");
    ASSERT_EQ(snapshot.size(), 5u);
    for (const auto& r : snapshot) {
        EXPECT_EQ(r.get("God").asNumber(), 2026);
        EXPECT_EQ(r.get("Mes").asNumber(), 11);
    }
    // The carried items: the leave's December days over the new calendar, the advance of the next run.
    f.buildCursor();
    // The cursor is built again from the tables the closing has stored; select then brings this
    // employment's lines into f.sm().
    ASSERT_TRUE(f.select(leave.egn, leave.parent));
    const payroll::ObstSum& sm = f.sm();
    ASSERT_EQ(sm.Akn.size(), 2u);
    EXPECT_EQ(sm.Akn[1].code(), "020");
    // Only the days of the new month count, 1 and 2 December, yet the dates in columns 9 and 10
    // remain those of the whole leave, beginning in November.
    EXPECT_EQ(sm.Akn[1].number(8), 2);
    EXPECT_TRUE(sm.Akn[1].date(9) == ymd(2026, 11, 30));
    EXPECT_TRUE(sm.Akn[1].date(10) == ymd(2026, 12, 2));
    ASSERT_EQ(sm.Aku.back().code(), "060");
    // The 300 meant for the next run is now the advance of this month, in place of the 250 already
    // paid, and column 5 keeps it for the run after.
    EXPECT_EQ(sm.Aku.back().number(7), 300);
    EXPECT_EQ(sm.Aku.back().number(5), 300);
    // The new period.
    const data::Record cnfg = rows(d, "zCnfg").front();
    EXPECT_EQ(cnfg.get("c_Month").asNumber(), 12);
    EXPECT_EQ(cnfg.get("c_God").asNumber(), 2026);
    EXPECT_EQ(cnfg.get("c_BrDni").asNumber(), 31);
    // Again the closed month's working days: November's 21, although the period is already
    // December.
    EXPECT_EQ(cnfg.get("c_MM").asNumber(), 21);
}

// The upgrade is due in December, or when the template folder has a script for the month being
// opened. The test's own callback takes its place, so the scripts need to exist but are not run
// here.
TEST_F(Close, TheUpgradeWhenDue)
{
    struct Case {
        const char* what;
        int year, month;
        std::vector<std::string> scripts; // in the template folder
        bool runs;
        std::string message; // the upgrade's own message
    };
    const std::vector<Case> cases = {
        {"January after 2010: the yearly marker goes, the upgrade runs", 2026, 12, {"Upd2027.DBF"}, true,
         "Направена бе актуализация на фирмата за работа в 2027г."},
        {"March with a script of April", 2026, 3, {"Upd202604.DBF"}, true,
         "Извършени бяха необходимите промени за месец Април."},
        {"no script and not December: no upgrade", 2026, 3, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        payroll::test::Period period = payroll::test::december2026();
        period.year = c.year;
        period.month = c.month;
        Firm& f = openAt(period, {employee("8001010000")});
        const fs::path tpl = f.folder().parent_path() / "Empty" / "NewData";
        for (const auto& name : c.scripts)
            touch(tpl / name);
        // Names what the closing opens: the year after a December, otherwise year and month, here
        // April 2026.
        const std::string next = c.month == 12 ? "2027" : "202604";
        // A marker from an earlier upgrade is already there. When the upgrade is due it has to be
        // removed, or the step would count as done; otherwise it stays.
        touch(f.folder() / ("AUPD" + next + ".MEM"));
        if (c.month == 12)
            touch(f.folder() / "AUPD202701.MEM");
        {
            auto t = data::openTable(f.folder(), "zCnfg");
            // Two settings whose fate differs: c_NoiDir is kept in all cases, while c_GrDog goes
            // from 17 to 0 when a new year is opened.
            data::replaceFields(t, data::readRows(t).front().recno,
                                {{"c_NoiDir", Value(std::string("C:\\NOI"))}, {"c_GrDog", Value(17.0)}});
        }
        int upgrades = 0;
        CloseOptions o;
        o.upgrade = [&](frame::ZFormc&, std::string_view) {
            // Counts the calls and reports success without making a marker, so the check for the
            // marker below sees what the closing did to the old one.
            ++upgrades;
            return true;
        };
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host, o), CloseResult::Closed);
        EXPECT_EQ(upgrades, c.runs ? 1 : 0);
        EXPECT_EQ(fs::exists(f.folder() / ("AUPD" + next + ".MEM")), !c.runs);
        const auto& shown = f.prompter.shown();
        if (c.runs) {
            ASSERT_GE(shown.size(), 2u);
            // The last text is the closing's own, so the upgrade's message is the one before it.
            // rfind from position 0 tests that the text begins with the expected message.
            EXPECT_EQ(shown[shown.size() - 2].text.rfind(c.message, 0), 0u) << shown[shown.size() - 2].text;
        }
        EXPECT_EQ(shown.back().text.find(std::string(MsgCloseNoUpgrade)), std::string::npos);
        const data::Record cnfg = rows(f.folder(), "zCnfg").front();
        EXPECT_EQ(std::string(text::trim(cnfg.get("c_NoiDir").asText())), "C:\\NOI") << "kept after 2010";
        EXPECT_EQ(cnfg.get("c_GrDog").asNumber(), c.month == 12 ? 0 : 17);
        m_firm.reset();
    }
}

// With no upgrade given in the options, a December closing still succeeds but adds
// MsgCloseNoUpgrade to its last message, after the name of the new month.
TEST_F(Close, JanuaryWithoutTheUpgradeSaysSo)
{
    Firm& f = open();
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const std::string end = f.prompter.shown().back().text;
    EXPECT_EQ(end, std::string(MsgCloseDone) + "Януари 2027 г." + std::string(MsgCloseNoUpgrade));
}

// Closing March 2015 drops the relief periods that ended in the month, clears the amounts of those
// that go on, and asks whether to mark the benefit documents.
TEST_F(Close, ChildReliefAndBenefitDocuments)
{
    using payroll::test::ymd;
    payroll::test::Period period = payroll::test::december2026();
    period.year = 2015;
    period.month = 3;
    Firm& f = openAt(period, {employee("8001010000")});
    {
        auto t = data::openTable(f.folder(), "zSpd");
        // One period ends on the last day of the closed month and the other runs to June. Suma6
        // starts at 50 so that the clearing can be seen.
        data::Record ends(data::fieldsOf(t)), runs(data::fieldsOf(t));
        ends.set("Egn", Value(std::string("8001010000")));
        ends.set("zsParent", Value(std::string("_9")));
        ends.set("DoDec", Value(ymd(2015, 3, 31)));
        runs.set("Egn", Value(std::string("8001010000")));
        runs.set("zsParent", Value(std::string("_1")));
        runs.set("DoDec", Value(ymd(2015, 6, 30)));
        runs.set("Suma6", Value(50.0));
        data::appendRecord(t, ends);
        data::appendRecord(t, runs);
    }
    {
        auto t = dbf::Table::create(f.folder() / "DOC_NOI.DBF",
                                    {dbf::FieldDef::C("Egn", 10), dbf::FieldDef::D("DataMark")});
        // An empty date is a document not yet marked, which is what makes the closing ask.
        t.append({kb::Scalar(std::string("8001010000")), kb::Scalar(Date())});
    }
    // Yes confirms the closing; No declines the marking of the documents, so DataMark has to stay
    // empty.
    f.prompter.script({Answer::Yes, Answer::No});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    const auto spd = rows(f.folder(), "zSpd");
    ASSERT_EQ(spd.size(), 1u) << "the period that ended in March goes";
    EXPECT_EQ(spd.front().get("Suma6").asNumber(), 0);
    EXPECT_TRUE(dateOf(spd.front(), "DoDec") == ymd(2015, 6, 30));
    const auto docs = rows(f.folder(), "DOC_NOI");
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs.front().get("DataMark").asDate().isEmpty()) << "answered No";
    bool asked = false;
    for (const auto& s : f.prompter.shown())
        asked = asked || s.text == MsgCloseMarkBenefits;
    EXPECT_TRUE(asked);
}

// The institute program's insured-persons file is rewritten after the
// benefit documents, only for a firm linked to that program.
TEST_F(Close, TheInsuredPersonsFileOfALinkedFirm)
{
    // Counts the calls and reports success, so the closing goes on as after a real update.
    struct Recorder final : personnel::InsuredUpdater {
        int calls = 0;
        bool UpdateInsured() override
        {
            ++calls;
            return true;
        }
    };
    for (const char* noiPath : {"", "..\\NOI\\c_123\\"}) {
        SCOPED_TRACE(noiPath);
        Firm& f = open();
        f.z().oOb->NoiPath = noiPath;
        Recorder insured;
        CloseOptions options;
        // The options hold a plain pointer, so the recorder has to live until closeMonth has
        // returned.
        options.insured = &insured;
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host, options), CloseResult::Closed);
        // *noiPath is the first character, which is zero for the empty path: no link, no call.
        EXPECT_EQ(insured.calls, *noiPath ? 1 : 0);
    }
}

// An error in the middle of a closing reaches the caller as an exception and leaves the firm
// marked as interrupted; the repair then restores the files from before.
TEST_F(Close, AFailingClosingStatementStopsTheClosingAndTheFirmIsPutBack)
{
    Firm& f = open();
    {
        auto t = data::openTable(f.folder(), "zRekwU");
        // Gives deduction kind 50 a statement that breaks off after the plus sign, so it cannot be
        // evaluated.
        for (const auto& r : data::readRows(t))
            if (std::string(text::trim(r.record.get("zrKod").asText())) == "50")
                data::replaceFields(t, r.recno, {{"zrZaPrk", Value(std::string("zFormc.oSm.WorkX = 1 +"))}});
    }
    // The kinds were loaded when the firm was opened, so they are read again to bring the changed
    // statement into use.
    f.z().oU->Init();
    // Taken after the table was changed: the repair has to return to this state, the broken
    // statement included.
    const auto before = filesOf(f.folder());
    f.prompter.script({Answer::Yes});
    try {
        closeMonth(f.z(), host);
        FAIL() << "the closing went on";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // The message has to name both the kind and the statement, so that the user can find the
        // faulty entry.
        EXPECT_NE(what.find("вид 50"), std::string::npos) << what;
        EXPECT_NE(what.find("zFormc.oSm.WorkX = 1 +"), std::string::npos) << what;
    }
    // The interrupted state has to outlast the exception, as it is what the repair goes by.
    ASSERT_TRUE(closeInterrupted(f.folder()));
    kb::test::RecordingPrompter prompter;
    ASSERT_TRUE(repairInterruptedClose(f.folder(), prompter));
    EXPECT_EQ(filesOf(f.folder()), before);
    EXPECT_EQ(prompter.last().text, MsgCloseInterrupted);
}

using test::DyingIo;

// Takes the files of an undisturbed closing as the measure, then kills closings at points spread
// over all their writes. After each, the repair has to give the state before, and a new closing
// the same files as the undisturbed one.
TEST_F(Close, AKilledClosingOpensAsBeforeAndClosesAgainAsAnUninterruptedOne)
{
    // The uninterrupted closing and how many writes it makes.
    long total = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> closed;
    {
        Firm& f = open();
        // With -1 it lets the closing run to its end and just counts the writes, which gives the
        // range of k below.
        auto io = std::make_shared<DyingIo>(-1);
        CloseOptions o;
        o.io = io;
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host, o), CloseResult::Closed);
        total = io->writes();
        closed = filesOf(f.folder());
        m_firm.reset();
    }
    // With too few writes the sampled points would say little about the stages of a closing.
    ASSERT_GT(total, 10);
    // Takes every tenth part of the writes, beginning with the first. For 57 writes the step is 5,
    // so k is 1, 6, 11 and so on up to 56; max keeps the step from being 0.
    for (long k = 1; k <= total; k += std::max(1L, total / 10)) {
        SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
        Firm& f = open();
        const auto before = filesOf(f.folder());
        // The child works on a copy of the memory but on the same files. The parent's firm,
        // prompter and host therefore stay as they were, while the folder shows what the dead
        // process left.
        const pid_t child = ::fork();
        if (child == 0) {
            f.prompter.script({Answer::Yes});
            CloseOptions o;
            // The child leaves through _exit on every path, so its copies of the fixture and of
            // the firm run no destructors on the folder the parent still uses.
            o.io = std::make_shared<DyingIo>(k);
            try {
                closeMonth(f.z(), host, o);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // 77 is the exit at the chosen write. 0 would mean that the closing finished and 2 that it
        // threw, and neither is the death this test is about.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
        kb::test::RecordingPrompter prompter;
        ASSERT_TRUE(repairInterruptedClose(f.folder(), prompter));
        // Clears what the killed process may have left beside the tables, so that the comparison
        // is between the firm's own files.
        dbf::removeLeftovers(f.folder());
        EXPECT_EQ(filesOf(f.folder()), before);
        // Closed again, the firm is as after a closing that nobody stopped.
        m_firm->buildCursor();
        // The answer scripted in the child was lost with it, so the parent has to give its own.
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
        EXPECT_EQ(filesOf(f.folder()), closed);
    }
}

// The kill falls into the upgrade, which writes files of its own and not through the closing's io.
// The repair has to undo those as well.
TEST_F(Close, AClosingKilledInItsUpgradeClosesAgainAsAnUninterruptedOne)
{
    // An upgrade in the manner of the year's: a step done once, marked by
    // Kal2000.MEM, that makes a table; then the year's marker. Killed, when
    // asked, after the step's first file.
    auto upgrade = [](bool die) {
        // die is captured by value, because the returned function is called after the outer one
        // has ended.
        return [die](frame::ZFormc& z, std::string_view) {
            const fs::path firm = z.firmFolder;
            if (!fs::exists(firm / "Kal2000.MEM")) {
                // The marker is written before the table it stands for. The stream is a temporary
                // that closes at the end of the statement, so the file is complete on disk when
                // _exit follows.
                std::ofstream(firm / "Kal2000.MEM") << "lKal=.T.\n";
                if (die)
                    ::_exit(test::DyingIo::ExitCode);
                // Skipped when the marker exists. Had the repair left Kal2000.MEM in place, the
                // second closing would lack this table and differ from the clean one.
                dbf::Table::create(firm / "KALSTEP.DBF", {dbf::FieldDef::C("DONE", 1)}).append({Scalar("T")});
            }
            std::ofstream(firm / "AUPD2027.MEM") << "lDone=.T.\n";
            return true;
        };
    };
    std::map<std::string, std::pair<std::size_t, std::size_t>> clean;
    {
        Firm& f = open();
        CloseOptions o;
        o.upgrade = upgrade(false);
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host, o), CloseResult::Closed);
        clean = filesOf(f.folder());
        // Makes sure that the upgrade really ran in the undisturbed closing; otherwise the
        // comparison at the end would prove nothing about it.
        ASSERT_TRUE(clean.contains("KALSTEP.DBF"));
        m_firm.reset();
    }
    Firm& f = open();
    const auto before = filesOf(f.folder());
    const pid_t child = ::fork();
    if (child == 0) {
        CloseOptions o;
        o.upgrade = upgrade(true);
        f.prompter.script({Answer::Yes});
        try {
            closeMonth(f.z(), host, o);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code is that of the kill inside the upgrade, so the closing had got as far as that
    // step.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == test::DyingIo::ExitCode);
    kb::test::RecordingPrompter prompter;
    ASSERT_TRUE(repairInterruptedClose(f.folder(), prompter));
    EXPECT_EQ(filesOf(f.folder()), before) << "the upgrade's marker went with the rest";
    // The repair has replaced tables under the open firm, so the cursor is built anew before
    // closing again.
    m_firm->buildCursor();
    CloseOptions o;
    // The same upgrade without the kill, so that both closings that finish do the same steps.
    o.upgrade = upgrade(false);
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host, o), CloseResult::Closed);
    EXPECT_EQ(filesOf(f.folder()), clean);
}

} // namespace
} // namespace kb::monthcycle
