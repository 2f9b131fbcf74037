// The notifications on employment contracts: the agency file against its
// golden bytes, the checks of a save, the file run's refusals and failures,
// the marking of exactly the rows written, and what the dialog opens with.

#include "personnel/uved62.h"
#include "personnel/uved62_agreement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/tests/golden.h"
#include "frame/person_cursor.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "tests/support/table_rows.h"

namespace kb::personnel {
namespace {

using data::Value;
using payroll::test::ymd;

// A personal number with its check digit after the nine given digits.
std::string egn(std::string nine)
{
    // The nine products are summed and the rest by 11 is the tenth digit, with 10 written as 0.
    // For 750101001 the sum is 14 + 20 + 5 + 9 + 6 = 54, the rest is 10, and the number becomes
    // 7501010010. The argument must hold at least nine digits.
    static const int w[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (nine[static_cast<std::size_t>(i)] - '0') * w[i];
    return nine + std::to_string(sum % 11 == 10 ? 0 : sum % 11);
}

// The defaults describe an employment whose notice passes the checks in 2015, so a test sets only
// what it is about. An empty nap means that the person has not left.
struct Job {
    std::string egn, parent = "_1";
    std::string name = "Иван", tate = "Петров", famil = "Иванов";
    std::string dogNom = "1";
    Date dogDat = ymd(2015, 4, 1), post = ymd(2015, 4, 1), nap;
    double osnZap = 1000;
    std::string dlag = "24116004", lnkid = "6920", vidOsig = "01";
    bool foreigner = false;
};

class Notices : public ::testing::Test {
protected:
    using Firm = payroll::test::Firm;

    // Builds a new firm for the given period with its own clock day. A test may call it several
    // times, once for each period it looks at.
    void open(int year, int month, Date today)
    {
        // GTEST_SKIP returns from this function alone and leaves firm null, which is what the
        // loops below look for before they go on.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "no template firm built";
        payroll::test::Period p = payroll::test::december2026();
        p.year = year;
        p.month = month;
        firm = std::make_unique<Firm>(p);
        firm->useTemplate(Firm::builtTemplate());
        firm->open();
        // The fixed moment makes file names predictable: the day goes into the name of the file
        // and 9:05:07 into the suffix _09-05-07.
        z().oOb->setClock([today] { return frame::LocalMoment{today, 9, 5, 7}; });
        // The trailing blank is deliberate test input: the file name expected by napFile() has the
        // number without it.
        z().oOb->Bulstat = "121234567 ";
        // The template names the institute's folder, as the start-up sets it
        // from 2010; before 2009 a firm without it takes the activity from
        // the dialog's list.
        if (year < 2009)
            z().oOb->NoiDir.clear();
        // Jobs name _1 or _2 as their parent, so both units have to be in the tree before a person
        // is stored.
        kb::dbf::Table tree = data::openTable(firm->folder(), "zTree");
        kb::testing::appendNamedRows(tree, {{{"ztKey", Value("_1")}, {"ztText", Value("Администрация")}},
                                        {{"ztKey", Value("_2")}, {"ztText", Value("Цех")}}});
    }
    frame::ZFormc& z() { return firm->z(); }
    kb::test::RecordingPrompter& prompter() { return firm->prompter; }

    // Puts the job into the tables in two steps: the fixture stores the person, then patch() fills
    // in the contract number, its date and the foreigner mark, which are not handed over in p.
    void store(const Job& j)
    {
        payroll::test::Person p;
        p.egn = j.egn;
        p.parent = j.parent;
        p.name = j.name;
        p.tate = j.tate;
        p.famil = j.famil;
        p.osnZap = j.osnZap;
        p.dlag = j.dlag;
        p.lnkid = j.lnkid;
        p.vidOsig = j.vidOsig;
        p.post = j.post;
        p.nap = j.nap;
        firm->storePerson(p);
        patch("zPerson", "zpEgn", j.egn, {{"zpDogNom", Value(j.dogNom)}, {"zpDogDat", Value(j.dogDat)}});
        patch("zKadri", "zkEgn", j.egn, {{"zkLnch", Value(j.foreigner)}});
        // Comes after the patches so that the person cursor is built from the finished rows.
        firm->buildCursor();
    }
    // Changes every row whose key field, trimmed of blanks, equals the value. The value must
    // therefore come without blanks, and when no row matches nothing is changed and nothing is
    // reported.
    void patch(std::string_view table, std::string_view key, const std::string& value, const data::Changes& c)
    {
        kb::dbf::Table t = data::openTable(firm->folder(), table);
        for (const auto& r : data::readRows(t))
            if (std::string(text::trim(r.record.get(key).asText())) == value)
                data::replaceFields(t, r.recno, c);
    }
    // Makes the job the current employment. The dialog's calls take the person from here, so a
    // test selects before it opens, saves, removes or lists.
    void select(const Job& j)
    {
        z().Egn = j.egn;
        z().Par = j.parent;
    }
    // Stores a notification of the job through the dialog's save.
    void notify(const Job& j, const Notice62& n)
    {
        select(j);
        Uved62 u(z());
        // A refused save adds the last message shown to the failure. The assertion ends only this
        // helper, and the calling test runs on.
        ASSERT_TRUE(u.save(n)) << (prompter().shown().empty() ? "" : prompter().last().text);
    }
    std::vector<data::Record> stored()
    {
        std::vector<data::Record> out;
        kb::dbf::Table t = data::openTable(firm->folder(), "UVED62");
        for (auto& r : data::readRows(t))
            out.push_back(std::move(r.record));
        return out;
    }
    // A notice is pending as long as its Pred date is empty. A successful file run puts the day of
    // the run there.
    int pendingCount()
    {
        int n = 0;
        for (const auto& r : stored())
            n += r.get("Pred").asDate().isEmpty() ? 1 : 0;
        return n;
    }
    // A bearer that passes the checks of the file run, with a check digit computed by egn(). Tests
    // for refusals spoil a copy of it.
    Bearer62 bearer()
    {
        return {egn("750101001"), "Мария", "Иванова", "Петрова", "123456789", ymd(2012, 5, 4), true};
    }
    std::vector<std::string> column(std::string_view table, std::string_view field)
    {
        kb::dbf::Table t = data::openTable(firm->folder(), table);
        std::vector<std::string> out;
        for (const auto& r : data::readRows(t))
            out.emplace_back(text::trim(r.record.get(field).asText()));
        return out;
    }
    // The name carries the firm's number, the period 201504 and the run day 20150410, so this
    // helper fits only tests opened for April 2015 with the clock on the 10th.
    std::filesystem::path napFile(const std::string& suffix = "")
    {
        return firm->folder() / "NAP" / ("UTD2003_121234567_201504_20150410" + suffix + ".TXT");
    }

    // Held by pointer because one test may open firm after firm. It is null before open(), after a
    // skip and after a reset.
    std::unique_ptr<Firm> firm;
};

// KKor 0 is a regular notice, 1 a correction and 2 a deletion. TDoc 1 is a contract, 2 an
// agreement and 3 a termination. ODog is the basis of the contract, where 2 is a fixed term that
// also wants Srok.
Notice62 notice(std::string kkor, std::string tdoc, int odog)
{
    Notice62 n;
    n.KKor = std::move(kkor);
    n.TDoc = std::move(tdoc);
    n.ODog = odog;
    return n;
}

// Six persons cover the kinds of notice in one run: two new contracts, an agreement, a
// termination, a deletion and a correction. The bytes are compared as a whole, then the counts,
// the marking of the rows, the letter and the kept bearer.
TEST_F(Notices, TheAgencyFileOfEveryKindOfNoticeMatchesItsGoldenBytes)
{
    open(2015, 4, ymd(2015, 4, 10));
    // A new contract: hyphenated name in lower case, a number with a slash,
    // a position name with a comma, 850 as 850.00.
    Job a{egn("800202002")};
    a.name = "анна-мария";
    a.tate = "петрова";
    a.famil = "иванова";
    a.dogNom = "12/2015";
    a.osnZap = 850;
    a.dlag = "83222002";
    a.lnkid = "4711";
    Job b{egn("810303003")}; // fixed term
    b.dogDat = b.post = ymd(2015, 4, 6);
    b.osnZap = 1200.5;
    Job c{egn("720404004"), "_2"}; // agreement with a position change
    c.dogDat = c.post = ymd(2012, 5, 14);
    Job d{egn("650505005"), "_2"}; // termination
    d.dogDat = d.post = ymd(2010, 1, 4);
    d.nap = ymd(2015, 3, 31);
    Job e{egn("790606006"), "_2"}; // deletion of a notice sent
    e.dogDat = e.post = ymd(2015, 3, 2);
    e.dlag = "91120004";
    Job f{"1000000013", "_2"}; // a foreigner without a father's name
    f.name = "John Иван";
    f.tate = "";
    f.foreigner = true;
    for (const Job* j : {&a, &b, &c, &d, &e, &f})
        store(*j);

    notify(a, notice("0", "1", 1));
    Notice62 fixed = notice("0", "1", 2);
    // Basis 2 is refused without a term, so the end date has to be set before the save.
    fixed.Srok = ymd(2015, 10, 31);
    notify(b, fixed);
    Notice62 agreement = notice("0", "2", 1);
    agreement.DataDpSp = ymd(2015, 4, 2);
    // Marks that the agreement changes the position, and NewDlg and NewZap then carry the new code
    // and salary.
    agreement.Ch_Dlg = true;
    agreement.NewDlg = "25126003";
    agreement.NewZap = 1500;
    notify(c, agreement);
    notify(d, notice("0", "3", 1));
    notify(e, notice("2", "1", 1));
    notify(f, notice("1", "1", 1));

    Uved62 u(z());
    const File62 out = u.writeFile(bearer());
    ASSERT_TRUE(out.written);
    EXPECT_EQ(out.path, napFile());
    EXPECT_EQ(prompter().last().text, "Файл Nap\\UTD2003_121234567_201504_20150410.TXT, беше създаден успешно. "
                                      "Записани са данни за 6 лица.");
    declarations::test::expectGolden(out.path, "utd2003_2015.txt");
    // The counts go by KKor and not by TDoc: a, b, c and d are regular although they are
    // contracts, an agreement and a termination. f is the correction and e the deletion, six in
    // all as in the message.
    EXPECT_EQ((std::vector<int>{out.regular, out.corrections, out.deletions}), (std::vector<int>{4, 1, 1}));
    EXPECT_EQ(pendingCount(), 0);
    // The day comes from the clock set in open(), so the date of the machine plays no part.
    for (const auto& r : stored())
        EXPECT_EQ(r.get("Pred").asDate(), ymd(2015, 4, 10));
    EXPECT_FALSE(u.anyPending());

    // The letter carries the counts by correction code and the bearer.
    const Print62 letter = u.letter(out, bearer());
    EXPECT_EQ(letter.layout, "report\\U62Pismo");
    EXPECT_EQ(letter.subject, SubjectLetter62);
    EXPECT_EQ(letter.vars.find("nBr_Red")->asNumber(), 4);
    EXPECT_EQ(letter.vars.find("nBr_Kor")->asNumber(), 1);
    EXPECT_EQ(letter.vars.find("nBr_Del")->asNumber(), 1);
    EXPECT_EQ(std::string(text::trim(letter.vars.find("cPrinos_Fam")->asText())), "Петрова");
    EXPECT_EQ(letter.rows.size(), 1u);
    // The bearer was kept for the next run.
    const Bearer62 kept = u.loadBearer();
    // Trimmed before the comparison, as the kept text may come back with the blanks of its field.
    EXPECT_EQ(std::string(text::trim(kept.egn)), bearer().egn);
    EXPECT_EQ(kept.lkD, ymd(2012, 5, 4));
    EXPECT_TRUE(kept.printDate);
}

// The fields of a notice's record by layout, read back from a line: texts
// without their quotes. Layouts differ only after field 9.
std::vector<std::string> recordFields(const std::string& line)
{
    std::vector<std::string> out = declarations::test::splitFields(line);
    // Quotes are taken off only as a pair. The size test keeps a lone quote from being counted as
    // both ends, and fields written without quotes pass through unchanged.
    for (std::string& f : out)
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
            f = f.substr(1, f.size() - 2);
    return out;
}

// What each layout names its fields after the nine common ones (1-based
// positions as the agency counts them).
struct NoticeLayoutCase {
    const char* golden;
    int year, month;
    Date today;
    std::size_t fields;
    int contractNumber;  // its field, 0: none
    int salary, ekatte;  // the fields of the base salary and the ЕКАТТЕ code (0: none)
    int basis;           // the basis of termination (0: none)
    bool endMark;
};

// Each round opens a firm in another year, files the same three notices and looks up the fields at
// the positions of that layout. A position of 0 means that the layout lacks the field, and its
// check is left out or turned round.
TEST_F(Notices, EachFileInTheLayoutOfTheDayItIsMade)
{
    // The contract number is a field only in the 2016 layout, the settlement code comes with the
    // 2018 one and the basis of termination with the 2024 one. The other fields move accordingly,
    // the salary from 14 to 13 to 16.
    const NoticeLayoutCase cases[] = {
        {"utd_2016.txt", 2016, 11, ymd(2016, 11, 14), 25, 10, 14, 0, 0, false},
        {"utd_2018.txt", 2018, 3, ymd(2018, 3, 12), 24, 0, 13, 19, 0, true},
        {"utd_2024.txt", 2024, 5, ymd(2024, 5, 20), 27, 0, 16, 22, 26, true},
    };
    for (const NoticeLayoutCase& c : cases) {
        SCOPED_TRACE(c.golden);
        open(c.year, c.month, c.today);
        if (!firm)
            return;
        // The town is given with its prefix and must still be found in the settlement list, as the
        // code 07079 is expected in the records below.
        z().oOb->FirmGr = "гр. Бургас";
        // The settlements of the template folder beside the firm, as an installation has them.
        std::filesystem::copy_file(Firm::builtTemplate() / "NASMESTA.DBF",
                                   firm->folder().parent_path() / "Empty" / "NASMESTA.DBF");
        // Ten days back stays within the month of the run in each case: 4 November 2016, 2 March
        // 2018 and 10 May 2024.
        const Date signed_ = c.today.addDays(-10);
        Job hire{egn("800202002")}; // a number with a slash and a hyphen
        hire.dogNom = "12/2024-А";
        hire.dogDat = hire.post = signed_;
        hire.osnZap = 1250;
        Job agreed{egn("720404004"), "_2"}; // an agreement that raises the salary
        agreed.dogDat = agreed.post = ymd(2012, 5, 14);
        Job leaving{egn("650505005"), "_2"}; // a termination
        leaving.dogDat = leaving.post = ymd(2010, 1, 4);
        leaving.nap = c.today.addDays(-3);
        for (const Job* j : {&hire, &agreed, &leaving})
            store(*j);
        notify(hire, notice("0", "1", 1));
        Notice62 agreement = notice("0", "2", 1);
        agreement.DataDpSp = signed_;
        agreement.Ch_Dlg = true;
        // The same position the job already has, so the salary is the only thing that really
        // changes.
        agreement.NewDlg = "24116004";
        agreement.NewZap = 1875.4;
        notify(agreed, agreement);
        Notice62 end = notice("0", "3", 1);
        // Set in every round, though only the 2024 layout has a field to show it.
        end.OPrek = "05";
        notify(leaving, end);

        Uved62 u(z());
        const File62 out = u.writeFile(bearer());
        ASSERT_TRUE(out.written);
        declarations::test::expectGolden(out.path, c.golden);
        const std::string bytes = declarations::test::readAll(out.path);
        // The mark is the byte 1A after the last line break, the old DOS sign for the end of a
        // text file.
        EXPECT_EQ(bytes.ends_with("\r\n\x1a"), c.endMark);
        std::vector<std::vector<std::string>> records;
        // Cutting at the last line break takes off the break and an end mark behind it together,
        // so no empty record follows. The file is in code page 1251 and the expected texts are in
        // UTF-8, hence the conversion.
        const std::string lines = text::cp1251ToUtf8(bytes.substr(0, bytes.rfind("\r\n")));
        for (std::size_t at = 0; at <= lines.size();) {
            // For the last record find() gives npos, which is cut down to the length of the text.
            // Then at becomes that length plus 2 and the loop ends.
            const std::size_t end = std::min(lines.find("\r\n", at), lines.size());
            records.push_back(recordFields(lines.substr(at, end - at)));
            at = end + 2;
        }
        ASSERT_EQ(records.size(), 3u);
        // Must stop the test on a mismatch, since the positions used below index straight into the
        // records.
        for (const auto& r : records)
            ASSERT_EQ(r.size(), c.fields);
        // The records by person: 0 the hire, 1 the agreement, 2 the termination.
        const std::vector<std::string> order = {hire.egn, agreed.egn, leaving.egn};
        // Puts the records into a known order by the personal number, field 4 and so index 3. The
        // test thus does not depend on the order in which the file lists the persons.
        std::sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
            return std::find(order.begin(), order.end(), a[3]) < std::find(order.begin(), order.end(), b[3]);
        });
        // Takes the 1-based positions of the layout table, so field(0, 4) reads index 3 of the
        // first record.
        auto field = [&](std::size_t record, int n) { return records[record][static_cast<std::size_t>(n - 1)]; };
        EXPECT_EQ(field(0, 4), hire.egn);
        if (c.contractNumber)
            EXPECT_EQ(field(0, c.contractNumber), "12/2024-А") << "the slash and the hyphen kept";
        else
            EXPECT_EQ(lines.find("12/2024"), std::string::npos) << "no contract number";
        EXPECT_EQ(field(0, c.salary), "1250.00");
        EXPECT_EQ(field(1, c.salary), "1875.40") << "the agreement's new salary";
        if (c.ekatte)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(field(i, c.ekatte), "07079") << "Бургас";
        if (c.basis) {
            EXPECT_EQ(field(2, c.basis), "05");
            EXPECT_EQ(field(0, c.basis), "") << "only a termination names a basis";
            // Both dates of an agreement: the contract's, then the agreement's.
            EXPECT_EQ(field(1, 12), "2012");
            // Compared as a number, so a leading zero in the day would make no difference.
            EXPECT_EQ(std::stoi(field(1, 13)), static_cast<int>(signed_.day()));
        }
        // The closing field has the same value in all three layouts, whether it is number 25, 24
        // or 27.
        EXPECT_EQ(field(0, static_cast<int>(c.fields)), "471208935");
        // Destroys this firm before the next round builds its own. Assigning in open() alone would
        // construct the new one while the old one still exists.
        firm.reset();
    }
}

// A town that is not found does not stop the run: the record gets five zeros, the file is written
// and the user is warned.
TEST_F(Notices, AWorkplaceWithoutACodeIsWrittenAsZerosWithAWarning)
{
    open(2024, 5, ymd(2024, 5, 20));
    if (!firm)
        return;
    z().oOb->FirmGr = "Никъде";
    Job hire{egn("800202002")};
    hire.dogDat = hire.post = ymd(2024, 5, 2);
    store(hire);
    notify(hire, notice("0", "1", 1));
    Uved62 u(z());
    const File62 out = u.writeFile(bearer());
    ASSERT_TRUE(out.written);
    EXPECT_NE(declarations::test::readAll(out.path).find("\"00000\""), std::string::npos);
    // The whole list of messages is searched because the warning need not be the last one shown in
    // a successful run.
    bool warned = false;
    for (const auto& m : prompter().shown())
        warned = warned || (m.text == WarnNoEkatte && m.icon == frame::Icon::Exclamation);
    EXPECT_TRUE(warned);
}

// One round of the check test. The two functions change a job and a notice that are otherwise
// accepted, and lines holds the errors expected, where an empty list means that the save goes
// through.
struct CheckCase {
    const char* name;
    int year;
    std::function<void(Job&)> job;
    std::function<void(Notice62&)> notice;
    std::vector<std::string_view> lines;
};

// Runs check() and save() on the same input and expects them to agree: the save succeeds exactly
// when the list of errors is empty.
TEST_F(Notices, TheChecksOfASaveListEveryErrorInOrder)
{
    // Neighbouring cases stand on both sides of a rule's date: the father's name in 2013 and 2014,
    // basis 16 on 28 and 29 March 2014, the basis of termination in 2020 and 2024. Moving such a
    // limit breaks one case of the pair.
    const std::vector<CheckCase> cases = {
        {"fixed term without term and no father's name in 2013", 2013, [](Job& j) { j.tate = ""; },
         [](Notice62& n) { n.ODog = 2; }, {ErrNoTerm, ErrFather}},
        {"the same in 2014 wants only the term", 2014, [](Job& j) { j.tate = ""; },
         [](Notice62& n) { n.ODog = 2; }, {ErrNoTerm}},
        {"basis 16 on 28.03.2014 is refused", 2014, [](Job& j) { j.dogDat = j.post = ymd(2014, 3, 28); },
         [](Notice62& n) { n.ODog = 16; }, {ErrBasis16}},
        {"basis 16 on 29.03.2014 is accepted", 2014, [](Job& j) { j.dogDat = j.post = ymd(2014, 3, 29); },
         [](Notice62& n) { n.ODog = 16; }, {}},
        {"a term the basis does not want", 2014, [](Job&) {}, [](Notice62& n) { n.Srok = ymd(2014, 12, 31); },
         {ErrTermNotWanted}},
        {"a Latin-only name counts as empty", 2014, [](Job& j) { j.name = "John"; }, [](Notice62&) {},
         {ErrName}},
        {"insured kind 14 needs no notice", 2014, [](Job& j) { j.vidOsig = "14"; }, [](Notice62&) {}, {ErrCivil}},
        {"a salary the file cannot hold", 2014, [](Job& j) { j.osnZap = 100000; }, [](Notice62&) {},
         {ErrSalaryTooLarge}},
        {"position and activity not in their lists", 2014, [](Job& j) { j.dlag = "99999999", j.lnkid = "0000"; },
         [](Notice62&) {}, {ErrBadActivity, ErrBadPosition}},
        {"type 0 for a contract of 2014", 2014, [](Job&) {}, [](Notice62& n) { n.TDoc = "0"; }, {ErrDateVsType}},
        {"a termination without leaving date", 2014, [](Job&) {}, [](Notice62& n) { n.TDoc = "3"; },
         {ErrNoLeaving}},
        {"a leaving date before the contract", 2014, [](Job& j) { j.nap = ymd(2014, 1, 1); },
         [](Notice62& n) { n.TDoc = "3"; }, {ErrBadLeaving}},
        {"an agreement without its date", 2014, [](Job&) {}, [](Notice62& n) { n.TDoc = "2"; },
         {ErrNoAgreementDate}},
        {"no contract date", 2014, [](Job& j) { j.dogDat = Date(); }, [](Notice62&) {}, {ErrNoContractDate}},
        {"before 2009 the activity is the code list's", 2008, [](Job&) {}, [](Notice62& n) { n.activity = ""; },
         {ErrNoActivity}},
        {"a termination filed from 01.03.2021 names its basis", 2024, [](Job& j) { j.nap = ymd(2024, 6, 3); },
         [](Notice62& n) { n.TDoc = "3"; }, {ErrNoTerminationBasis}},
        {"with a basis of the list it is taken", 2024, [](Job& j) { j.nap = ymd(2024, 6, 3); },
         [](Notice62& n) { n.TDoc = "3", n.OPrek = "64"; }, {}},
        {"before 01.03.2021 no basis is asked", 2020, [](Job& j) { j.nap = ymd(2020, 6, 3); },
         [](Notice62& n) { n.TDoc = "3"; }, {}},
        {"an agreement's new salary the file cannot hold", 2024, [](Job&) {},
         [](Notice62& n) { n.TDoc = "2", n.DataDpSp = ymd(2024, 6, 1), n.Ch_Dlg = true, n.NewDlg = "24116004",
                           n.NewZap = 100000; },
         {ErrAgreementSalaryTooLarge}},
        {"a deletion checks only basis, dates and kind", 2014, [](Job& j) { j.name = "", j.dlag = "99999999"; },
         [](Notice62& n) { n.KKor = "2"; }, {}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.year, 6, ymd(c.year, 6, 10));
        if (!firm)
            return;
        Job j{egn("750101001")};
        // Set before the case's own change, so a case can replace these dates or clear them.
        j.dogDat = j.post = ymd(2014, 5, 5);
        c.job(j);
        // The job is stored only after the case has changed it, so that the dialog finds the
        // changed values in the firm's tables.
        store(j);
        select(j);
        Notice62 n = notice("0", "1", 1);
        c.notice(n);
        Uved62 u(z());
        const auto lines = u.check(n);
        // Whole lists are compared, so a missing, an extra or a swapped error fails. A bad
        // activity, for instance, has to come before a bad position.
        EXPECT_EQ(lines, std::vector<std::string>(c.lines.begin(), c.lines.end()));
        prompter().clear();
        EXPECT_EQ(u.save(n), c.lines.empty());
        // A refused save must leave no row behind. The firm is new in each round, so anything
        // pending would come from this save.
        EXPECT_EQ(u.anyPending(), c.lines.empty());
        if (!c.lines.empty()) {
            EXPECT_EQ(prompter().last().title, "ВНИМАНИЕ!");
            EXPECT_EQ(prompter().last().icon, frame::Icon::Stop);
        }
        firm.reset();
    }
}

TEST_F(Notices, RealCodesOfTheTemplatesListsPassTheChecks)
{
    // A bricklayer of a construction firm living in a village of Smolyan
    // district, and codes from both ends of the classifications.
    const struct {
        // dlag is the code of the position and lnkid that of the activity. 7112 is the beginning
        // of 71122001, so the last case shows that a shortened code is not taken for the full one.
        const char* name;
        std::string dlag, lnkid;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"bricklayer in construction", "71122001", "4399", {}},
        {"the first position and activity", "01106001", "0111", {}},
        {"the last position and activity", "96290012", "9900", {}},
        {"a unit group is no position", "7112", "4399", {ErrBadPosition}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(2026, 6, ymd(2026, 6, 10));
        if (!firm)
            return;
        // The address lists beside the firm, as an installation has them.
        for (const char* t : {"OKRAZI.DBF", "OBLASTI.DBF", "NASMESTA.DBF", "RAIONI.DBF"})
            std::filesystem::copy_file(Firm::builtTemplate() / t, firm->folder().parent_path() / "Empty" / t,
                                       std::filesystem::copy_options::overwrite_existing);
        Job j{egn("750101001")};
        j.dogDat = j.post = ymd(2026, 6, 1);
        j.dlag = c.dlag;
        j.lnkid = c.lnkid;
        store(j);
        patch("zKadri", "zkEgn", j.egn, {{"zkOkrag", Value("21")}, {"ObKod", Value("2131")}, {"NmKod", Value("49014")}});
        // store() has already built the cursor once, before the address codes were patched in.
        // Without a second build it would not show them.
        firm->buildCursor();
        select(j);
        // Guards the access to the first row below, which needs a cursor that exists and is not
        // empty.
        ASSERT_TRUE(z().wzPerson && !z().wzPerson->empty());
        // The person cursor names the place from the template's address lists.
        EXPECT_EQ(text::trim((*z().wzPerson)[0].get("NmIme").asText()), "с. Момчиловци");
        EXPECT_EQ(text::trim((*z().wzPerson)[0].get("ObIme").asText()), "Смолян");
        Uved62 u(z());
        EXPECT_EQ(u.check(notice("0", "1", 1)), std::vector<std::string>(c.lines.begin(), c.lines.end()));
        firm.reset();
    }
}

TEST_F(Notices, TheMessageDropsTheLastCommaAndEndsWithAPoint)
{
    // Only the last line is closed with a point, and the one before it keeps its comma.
    EXPECT_EQ(Uved62::errorMessage({std::string(ErrNoTerm), std::string(ErrFather)}),
              "Допуснати са следните грешки при въвеждане на уведомлението:\n"
              " - не е попълнен срока на договора,\n"
              " - некоректно въведено презииме.\n"
              "Отстранете mроблемите и опитайте пак.");
    // A single error is also the last one. Its text ends in an abbreviation with a point of its
    // own, and the message shows one point there, not two.
    EXPECT_EQ(Uved62::errorMessage({std::string(ErrBasis16)}),
              "Допуснати са следните грешки при въвеждане на уведомлението:\n"
              "- при трудов договор по чл.233б,ал.1 от КТ, датата на сключване трябва да е по-голяма от "
              "28.03.2014 г.\n"
              "Отстранете mроблемите и опитайте пак.");
}

TEST_F(Notices, ADateBefore2003IsRefusedWhenLeft)
{
    open(2015, 4, ymd(2015, 4, 10));
    Uved62 u(z());
    // The first day accepted, with the day before it refused below. An empty date passes as well,
    // so the field can be left blank here, and a date that is required is asked for by the checks
    // of the save.
    EXPECT_TRUE(u.dateAccepted(ymd(2003, 1, 1)));
    EXPECT_TRUE(u.dateAccepted(Date()));
    EXPECT_FALSE(u.dateAccepted(ymd(2002, 12, 31)));
    EXPECT_EQ(prompter().last().text, MsgDateBefore2003);
    EXPECT_EQ(prompter().last().title, "ГРЕШКА!");
}

// Starts every test with two pending notices, a regular one for x and a correction for y, in a
// firm whose file of the day does not exist yet.
class FileRun : public Notices {
protected:
    void SetUp() override
    {
        open(2015, 4, ymd(2015, 4, 10));
        // A skip recorded during SetUp keeps the test body from running, so the tests of this
        // class use firm without looking at it.
        if (!firm)
            return;
        store(x);
        store(y);
        notify(x, notice("0", "1", 1));
        notify(y, notice("1", "1", 1));
        // Drops what the saves have shown, so that shown()[0] is the first message of the test
        // itself.
        prompter().clear();
    }
    Job x{egn("800202002")};
    Job y{egn("810303003"), "_2"};
};

TEST_F(FileRun, RefusingTheTimeSuffixAndTheOverwriteLeavesEveryRowPending)
{
    Uved62 u(z());
    ASSERT_TRUE(u.writeFile(bearer()).written);
    // The first run has marked both rows, so this new notice is the only one pending. The clock
    // stands still, which gives the next run the same file name and leads to the questions.
    notify(x, notice("0", "1", 1));
    prompter().clear();
    // The first No refuses the time suffix and the second the overwriting. With both refused there
    // is no name left to write to.
    prompter().script({frame::Answer::No, frame::Answer::No});
    const std::string before = declarations::test::readAll(napFile());
    EXPECT_FALSE(u.writeFile(bearer()).written);
    EXPECT_EQ(prompter().shown()[0].text, AskTimeSuffix);
    EXPECT_EQ(prompter().shown()[0].defaultAnswer, frame::Answer::Yes);
    EXPECT_EQ(prompter().shown()[1].text, AskOverwrite62);
    EXPECT_EQ(pendingCount(), 1);
    // Compares the contents and not just the existence, as an overwritten file would be there too.
    EXPECT_EQ(declarations::test::readAll(napFile()), before);

    // Yes to the suffix: a second file with the time of the run.
    prompter().script({frame::Answer::Yes});
    // The pending row kept by the refusal goes into this file, which shows that nothing was lost
    // by answering No.
    const File62 second = u.writeFile(bearer());
    EXPECT_EQ(second.path, napFile("_09-05-07"));
    EXPECT_EQ(pendingCount(), 0);
}

TEST_F(FileRun, AFailedWriteLeavesEveryRowPendingAndNoFile)
{
    Uved62 u(z());
    // Stands in for the disk: false reports a write that failed, and the function itself creates
    // nothing.
    u.setWriter([](const std::filesystem::path&, const std::string&) { return false; });
    EXPECT_FALSE(u.writeFile(bearer()).written);
    EXPECT_EQ(prompter().last().text, MsgFileNotMade62);
    EXPECT_EQ(prompter().last().title, "НЕУСПЕШЕН ОПИТ!");
    // Rows are marked only once the file is written, so after a failure the same notices can be
    // sent again.
    EXPECT_EQ(pendingCount(), 2);
    EXPECT_FALSE(std::filesystem::exists(napFile()));
}

TEST_F(FileRun, AnInvalidBearerStopsBeforeTheFile)
{
    Uved62 u(z());
    // Each function spoils one field of a valid bearer, so every refusal has a single cause. The
    // right check digit for 750101001 is 0, which makes 7501010011 wrong.
    for (auto spoil : std::vector<std::function<void(Bearer62&)>>{
             [](Bearer62& b) { b.egn = ""; },            // passes the check digit, not the length
             [](Bearer62& b) { b.egn = "7501010011"; },  // a wrong check digit
             [](Bearer62& b) { b.fam = "Smith"; },       // Latin only
             [](Bearer62& b) { b.lkD = Date(); }}) {
        // A fresh copy for each round, otherwise the faults would add up and hide which one was
        // refused.
        Bearer62 b = bearer();
        spoil(b);
        prompter().clear();
        EXPECT_FALSE(u.writeFile(b).written);
        EXPECT_EQ(prompter().last().text, MsgBadBearer);
        EXPECT_FALSE(std::filesystem::exists(napFile()));
        EXPECT_EQ(pendingCount(), 2);
    }
}

TEST_F(FileRun, ARowChangedWhileTheFileIsWrittenStaysPending)
{
    Uved62 u(z());
    // Another user replaces y's notice while the file is being written.
    u.setWriter([this](const std::filesystem::path& p, const std::string& bytes) {
        kb::dbf::Table t = data::openTable(firm->folder(), "UVED62");
        for (const auto& r : data::readRows(t))
            if (std::string(text::trim(r.record.get("Egn").asText())) == y.egn)
                data::replaceFields(t, r.recno, {{"ODog", Value(" 7")}});
        return writeFileWhole(p, bytes);
    });
    // The file counts as written although one row has changed meanwhile. x's row is marked, while
    // y's keeps its empty date, because its present content was not what went into the file.
    ASSERT_TRUE(u.writeFile(bearer()).written);
    u.sele_u62(true);
    ASSERT_EQ(u.wzVed62().size(), 1u);
    EXPECT_EQ(std::string(text::trim(u.wzVed62()[0].get("Egn").asText())), y.egn);
}

// A person has at most one pending notice here: saving again replaces it. The test then removes
// both notices and finds that a run with nothing pending makes no file.
TEST_F(FileRun, ASecondSaveReplacesThePendingRowAndNothingLeftSaysSo)
{
    Notice62 fixed = notice("0", "1", 2);
    fixed.Srok = ymd(2015, 12, 31);
    x.dogDat = ymd(2015, 4, 1);
    notify(x, fixed);
    // Still one row for x and one for y, where a second row for x would have made three.
    EXPECT_EQ(stored().size(), 2u);
    select(x);
    Uved62 u(z());
    const Opening62 o = u.open();
    EXPECT_TRUE(o.hasPending);
    // The dialog opens with the basis and term of the replacing notice, not with those of the
    // first save.
    EXPECT_EQ(o.notice.ODog, 2);
    EXPECT_EQ(o.notice.Srok, ymd(2015, 12, 31));

    // remove() asks once and takes away the pending notice of the selected person, so each of the
    // two calls needs its own selection and its own Yes.
    prompter().script({frame::Answer::Yes});
    EXPECT_TRUE(u.remove());
    select(y);
    prompter().script({frame::Answer::Yes});
    EXPECT_TRUE(u.remove());
    prompter().clear();
    EXPECT_FALSE(u.writeFile(bearer()).written);
    EXPECT_EQ(prompter().last().text, MsgNothingToSend);
    EXPECT_EQ(prompter().last().title, "ВНИМАНИЕ");
}

TEST_F(Notices, OpeningShowsAPendingAgreementsNewPositionAndSalary)
{
    open(2015, 4, ymd(2015, 4, 10));
    Job j{egn("720404004")};
    // Unlike the 1500 of the agreement below, so the test can tell whose salary the dialog shows.
    j.osnZap = 900;
    store(j);
    Uved62 fresh(z());
    select(j);
    const Opening62 none = fresh.open();
    EXPECT_FALSE(none.hasPending);
    // Without a pending notice the dialog shows the employment's own position and salary, and the
    // code list is closed.
    EXPECT_EQ(none.codeCaption, "Осн.Зап.:");
    EXPECT_EQ(none.code, "24116004");
    EXPECT_EQ(none.salary, 900);
    EXPECT_FALSE(none.codeListEnabled);

    Notice62 n = notice("0", "2", 1);
    n.DataDpSp = ymd(2015, 4, 2);
    n.Ch_Dlg = true;
    n.NewDlg = "25126003";
    n.NewZap = 1500;
    notify(j, n);
    // A new dialog object has to take the agreement from the table, as it shares no state with the
    // one that saved it.
    const Opening62 o = Uved62(z()).open();
    EXPECT_TRUE(o.hasPending);
    EXPECT_EQ(o.code, "25126003");
    EXPECT_EQ(o.salary, 1500);
    EXPECT_TRUE(o.codeListEnabled);
    EXPECT_EQ(o.fullName, "Иван Петров Иванов");
}

TEST_F(Notices, Before2009TheActivityChosenInTheListBecomesTheEmployments)
{
    open(2008, 6, ymd(2008, 6, 10));
    Job j{egn("720404004")};
    j.dogDat = j.post = ymd(2008, 6, 2);
    // Left empty so that the code found later can only come from the choice made in the notice.
    j.lnkid = "";
    store(j);
    select(j);
    Notice62 n = notice("0", "1", 1);
    n.activity = "6920";
    notify(j, n);
    // The save writes to two places: the notice goes to its table and the chosen activity to the
    // row of the employment.
    EXPECT_EQ(column("zPerson", "zpLNkid"), (std::vector<std::string>{"6920"}));
    const Opening62 o = Uved62(z()).open();
    EXPECT_TRUE(o.activityEra);
    EXPECT_EQ(o.codeCaption, "Код НКИД:");
    EXPECT_TRUE(o.codeListEnabled); // no institute-program folder
    EXPECT_EQ(o.code, "6920");
}

// The list is about the selected person only: the notice of another person does not count and the
// message appears.
TEST_F(Notices, ThePersonsListWithoutNoticesSaysSo)
{
    open(2015, 4, ymd(2015, 4, 10));
    Job j{egn("720404004")}, other{egn("800202002")};
    store(j);
    store(other);
    notify(other, notice("0", "1", 1));
    select(j);
    Uved62 u(z());
    EXPECT_FALSE(u.personNotices());
    EXPECT_EQ(prompter().last().text, MsgNoPersonNotices);
    EXPECT_EQ(prompter().last().title, TitlePersonNotices);
    // The same dialog object now answers for the other person, so the selection is read at each
    // call and not kept from the construction.
    select(other);
    const auto list = u.personNotices();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows.size(), 1u);
    EXPECT_EQ(list->layout, "report\\U62lSpis");
}

} // namespace
} // namespace kb::personnel

namespace kb::personnel {
namespace {

// The month closing's agreement step on the template firm of December 2026:
// the new month is January 2027, whose calendar row the test writes.
class Agreement : public Notices {
protected:
    // Prepares one employment at 2000, the calendar of the new month and a single base salary
    // line, which is the ground the agreement step works on.
    void SetUp() override
    {
        open(2026, 12, ymd(2026, 12, 20));
        if (!firm)
            return;
        // agree() writes straight into this table, so it must exist even when the firm has not
        // saved a notice yet.
        if (!data::tableExists(firm->folder(), "UVED62"))
            data::createTable(firm->folder(), data::tableDef("UVED62")).close();
        job.dogDat = job.post = ymd(2020, 3, 2);
        job.osnZap = 2000;
        store(job);
        // January 2027: the 1st a holiday, Monday to Friday working.
        std::string days;
        // One character for each day, 1 for a working day and 0 for a free one. 1 January 2027 is
        // a Friday, which leaves four full weeks from the 4th to the 29th and so the 20 days
        // written to RabDni.
        for (unsigned d = 1; d <= 31; ++d) {
            const std::chrono::weekday w{std::chrono::sys_days(ymd(2027, 1, d).ymd())};
            days += d > 1 && w != std::chrono::Saturday && w != std::chrono::Sunday ? '1' : '0';
        }
        kb::dbf::Table kalen = data::openTable(firm->folder(), "zKalen");
        kb::testing::appendNamedRows(kalen, {{{"God", Value("2027")}, {"Mes", Value(" 1")}, {"Kod", Value("01")},
                                              {"Vid_Den", Value(days)}, {"RabDni", Value(20.0)}}});
        select(job);
        // Has to succeed before apply() is called, because that reads the current row of the
        // person cursor without a test.
        ASSERT_TRUE(firm->select(job.egn, job.parent));
        payroll::Line base("001", "Основна заплата");
        // Replaces whatever lines were there, so index 0 is the base salary in every test.
        z().oSm->Akn = {base};
    }
    // Writes the agreement row directly and not through the dialog's save, whose checks would
    // refuse an unknown position such as 99999999.
    void agree(std::string position, Date from)
    {
        kb::dbf::Table t = data::openTable(firm->folder(), "UVED62");
        kb::testing::appendNamedRows(
            t, {{{"uParent", Value(job.parent)}, {"Egn", Value(job.egn)}, {"KKor", Value("0")}, {"TDoc", Value("2")},
                 {"Ch_Dlg", Value(true)}, {"ODog", Value(" 1")}, {"DataDpSp", Value(from)},
                 {"NewZap", Value(2300.0)}, {"NewDlg", Value(std::move(position))}}});
    }
    // Returns the field as text whatever its type: a text is trimmed and a number is cut to its
    // whole part, so 2300.0 gives 2300. If the person has no row the result is empty.
    std::string employment(const char* field)
    {
        kb::dbf::Table t = data::openTable(firm->folder(), "zPerson");
        for (const auto& r : data::readRows(t))
            if (std::string(text::trim(r.record.get("zpEgn").asText())) == job.egn) {
                const Value& v = r.record.get(field);
                return v.isText() ? std::string(text::trim(v.asText())) : std::to_string(int(v.asNumber()));
            }
        return {};
    }
    // Runs the step for January 2027, the month after the one being closed. The callback only
    // counts, so a test can see whether the step asked for a save.
    bool apply()
    {
        const data::Record person = (*z().wzPerson)[*z().wzPersonRow];
        return applyAgreement(z(), person, 2027, 1, [this] { ++saves; });
    }

    Job job{egn("720404004")};
    int saves = 0;
};

TEST_F(Agreement, YesTakesTheNewPositionAndSalaryAndBooksTheDaysBefore)
{
    // The 11th is a Monday. The 1st is a holiday and the 2nd and 3rd are a weekend, so the old
    // salary still covers the 4th to the 8th.
    agree("25126003", ymd(2027, 1, 11));
    payroll::Line unpaid("030", "Неплатен отпуск");
    // Columns 9 and 10 hold the first and last day of the leave, a Wednesday and a Thursday, both
    // among the days before the agreement.
    unpaid(9) = Value(ymd(2027, 1, 6));
    unpaid(10) = Value(ymd(2027, 1, 7));
    z().oSm->Akn.push_back(unpaid);
    prompter().script({frame::Answer::Yes});
    EXPECT_TRUE(apply());
    EXPECT_EQ(prompter().shown()[0].text,
              "Желаете ли да отразя промените на Иван Петров Иванов направени в допълнителното споразумение?");
    EXPECT_EQ(prompter().shown()[0].defaultAnswer, frame::Answer::Yes);
    EXPECT_EQ(employment("zpDlag"), "25126003");
    EXPECT_EQ(employment("zpOsnZap"), "2300");
    EXPECT_EQ(column("zDlagnos", "zdKod").back(), "25126003"); // taken from the classification
    // 4 to 8 January are 5 working days, less the 2 of unpaid leave, of 20
    // at 300 less: (2000 - 2300) / 20 * 3.
    EXPECT_DOUBLE_EQ(z().oSm->Akn[0].number(6), -45.0);
    EXPECT_TRUE(z().oSm->Akn[1](6).isNull()); // not a kind of the base salary
    // Both the employment and the booked line are covered by one request to save.
    EXPECT_EQ(saves, 1);
}

TEST_F(Agreement, NoAnUnknownPositionOrAnotherMonthChangeNothing)
{
    struct Case {
        const char* name;
        std::string position;
        Date from;
        // Also decides whether an answer is prepared, so a case without one expects the step to
        // stay silent.
        std::optional<frame::Answer> answer; // nothing: no question
        std::string_view message;
    } cases[] = {
        {"answered No", "25126003", ymd(2027, 1, 11), frame::Answer::No, {}},
        {"not in the classification", "99999999", ymd(2027, 1, 11), frame::Answer::Yes, MsgAgreementNoNkp},
        {"dated in the closed month", "25126003", ymd(2026, 12, 15), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Removes the agreement of the round before, so that only the one of this case can be
            // found. The block closes the table before agree() opens it again.
            kb::dbf::Table t = data::openTable(firm->folder(), "UVED62");
            for (const auto& r : data::readRows(t))
                t.remove(r.recno);
        }
        agree(c.position, c.from);
        prompter().clear();
        if (c.answer)
            prompter().script({*c.answer});
        EXPECT_FALSE(apply());
        // Counts the question and the message separately: 1 for the answer No, 2 for the unknown
        // position and 0 for the date in the closed month.
        EXPECT_EQ(prompter().shown().size(), (c.answer ? 1u : 0u) + (c.message.empty() ? 0u : 1u));
        if (!c.message.empty())
            EXPECT_EQ(prompter().last().text, c.message);
        // Position and salary are taken together or not at all: even after a Yes, an unknown
        // position leaves the old salary, books nothing and asks for no save.
        EXPECT_EQ(employment("zpDlag"), "24116004");
        EXPECT_EQ(employment("zpOsnZap"), "2000");
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(z().oSm->Akn[0](6).isNull());
    }
}

} // namespace
} // namespace kb::personnel
