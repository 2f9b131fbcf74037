// The booking transfer on the template firm with stored persons: the month's
// table read back with python3-dbfread, the questions of a repeated
// transfer, the per-person text, and the Olvex journal in the peer's tables
// made with python3-dbf.

#include <gtest/gtest.h>

#include <filesystem>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/kinds.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payments/booking.h"
#include "payments/olvex_journal.h"
#include "payroll/obst_sum.h"
#include "payments/tests/python_dbf.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/table.h"
#include "platform/settings_file.h"
#include "report/list_preview.h"
#include "tests/support/temp_dir.h"

namespace kb::payments {
namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using payroll::test::Firm;
using payroll::test::Person;
using test::dbfreadRows;
using test::python;

// The order of names here is the column order of the text dbfreadRows returns, so the expected
// rows further down depend on it: number, name, sum, EGN, person's name, unit text. Inserting a
// field shifts every expected line.
constexpr const char* BookingFields = "zsKod,zsIme,zsSum,zsEgn,zsName,zsText";

// The middle name is fixed, so the zsName column of a per-person row reads first name, "Петров",
// family name, whoever the person is: "Мария Петров Иванова".
Person person(std::string egn, std::string unit, double salary, std::string name, std::string famil)
{
    Person p = payroll::test::salaried(std::move(egn), std::move(unit), salary);
    p.name = std::move(name);
    p.tate = "Петров";
    p.famil = std::move(famil);
    return p;
}

SummatorElement el(std::string code, char kind, std::string sign = "+", std::string expr = {})
{
    SummatorElement e;
    e.code = std::move(code);
    // The name is built from e.code and not from the parameter, whose text has already been moved
    // out on the line above.
    e.name = "елемент " + e.code;
    e.sign = std::move(sign);
    e.kind = kind;
    e.expr = std::move(expr);
    return e;
}

// ASSERT_TRUE in a void helper leaves only the helper. If the save is refused the failure is
// recorded, but the calling test goes on without this summator.
void addSummator(const fs::path& firm, std::string number, std::string name, bool whole, bool perPerson,
                 std::vector<SummatorElement> elements)
{
    Summator s;
    s.number = std::move(number);
    s.name = std::move(name);
    s.wholeFirm = whole;
    s.perPerson = perPerson;
    s.elements = std::move(elements);
    ASSERT_TRUE(saveSummator(firm, s));
}

// The template firm of December 2026 with two units and the persons; its
// Gorva folder two levels up, as the product's firm list would give it.
struct BookingFirm {
    std::unique_ptr<Firm> firm;
    fs::path gorva;
    fs::path trash;
    // The state lives as long as the fixture, so the folder and the count left by one run are what
    // the next run starts from. The tests of repeated transfers rely on this.
    GorvaState st;

    // The list must hold at least one person, because front() is read below. Units and persons are
    // stored before the cursor is built, so that the cursor is made from the finished tables.
    explicit BookingFirm(const std::vector<Person>& persons)
    {
        firm = std::make_unique<Firm>(payroll::test::december2026());
        firm->useTemplate(Firm::builtTemplate());
        firm->open();
        // The unit names given here come back in the zsText column of the rows that are summed by
        // unit.
        for (auto [key, name] : {std::pair{"_1", "Администрация"}, std::pair{"_2", "Производство"}})
            payroll::test::appendRow(firm->folder(), "zTree",
                                     {{"ztKey", Value(key)}, {"ztParent", Value("")}, {"ztText", Value(name)}});
        for (const Person& p : persons)
            firm->storePerson(p);
        firm->buildCursor();
        firm->select(persons.front().egn, persons.front().parent);
        gorva = firm->folder() / "gorva";
        trash = firm->folder() / "trash";
        fs::create_directories(gorva);
        st.folder = gorva.string() + "/";
    }
    frame::ZFormc& z() { return firm->z(); }
    // The file name ends in the year and month of the fixture's period, 2026 and 12. A firm opened
    // on another month would need another name here.
    fs::path table() const { return gorva / "ZAPGORVA202612.DBF"; }
    // The trash lies inside the firm's folder, so a replaced table can be looked for there and the
    // user's own trash stays out of the test.
    TransferOutcome run()
    {
        TransferOptions o;
        o.trash = trash;
        return transferGorva(z(), st, o);
    }
};

TEST(BookingTransfer, TheMonthsTableAgainstItsRows)
{
    // With both line lists cleared this person has no salary and no contribution base. He still
    // counts in 005, where the constant 100 is taken once for each person.
    Person kind12 = person("6101010000", "_2", 0, "Стоян", "Колев");
    kind12.vidOsig = "12";
    kind12.akn.clear();
    kind12.aku.clear();
    Person bonus = person("7502020000", "_2", 1500, "Мария", "Иванова");
    // The extra accrual lifts her base from 1500 to 1800, which 006 shows, and gives 002 its
    // single row.
    bonus.akn.push_back(payroll::test::line("050", {{5, Value(300.0)}}));
    Person noCheck = person("8203030000", "_1", 1000, "Петър", "Димов");
    noCheck.pKod.clear(); // the declarations' check fails: no contributions
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов"), bonus, kind12, noCheck});
    const fs::path firm = f.firm->folder();
    // With neither flag set there is one row for each unit, and the unit key is joined to the
    // number: 001_1 is 2000 + 1000 and 001_2 is 1500.
    addSummator(firm, "001", "Заплати", false, false, {el("001", '0')});
    // Nobody in unit _1 has a 050 line, so the expected table has 002_2 and no 002_1: a unit
    // without an amount gets no row.
    addSummator(firm, "002", "Премии", false, false, {el("050", '0')});
    addSummator(firm, "003", "Общо", true, false, {el("001", '0'), el("050", '0'), el("101", '3', "-")});
    // A per-person summator does not add its elements together. The person with both 001 and 050
    // gets two 004_2 rows, 1500 and 300, and the 004 rows stand after 005 and 006 in spite of the
    // lower number.
    addSummator(firm, "004", "Лично", false, true, {el("001", '0'), el("050", '0')});
    // Two of the three elements match nothing. They are reported once each and skipped, while the
    // first still brings 4 x 100 = 400.00, so a missing element does not stop the run.
    addSummator(firm, "005", "Израз", true, false,
                {el("550149", '2', "+", "100"), el("999999", '2', "+", "НЯМА_ТАКАВА()"), el("XYZ", '0')});
    addSummator(firm, "006", "Здравно", true, false, {el("560101", '2')});

    f.firm->prompter.script({Answer::No}); // no print
    ASSERT_EQ(f.run(), TransferOutcome::Written);
    EXPECT_EQ(f.st.count, 1);
    // Persons are booked by unit key: _1 (8001010000, 8203030000), then _2.
    // 003 = 2000 + 1000 + 1500 + 300 less the employees' contributions of the
    // three with a salary (fund 101: 13.78 % of 4800 = 661.44); 005 = 100 for
    // each of the four persons;
    // 006: 4.8 % of 2000 and of 1800, none for the one whose check failed.
    const std::string rows = dbfreadRows(f.table(), BookingFields);
    EXPECT_EQ(rows, "001_1|Заплати|3000.00|||Администрация\n"
                    "001_2|Заплати|1500.00|||Производство\n"
                    "002_2|Премии|300.00|||Производство\n"
                    "003|Общо|4138.56|||\n"
                    "005|Израз|400.00|||\n"
                    "006|Здравно|182.40|||\n"
                    "004_1|Лично|2000.00|8001010000|Иван Петров Иванов|\n"
                    "004_1|Лично|1000.00|8203030000|Петър Петров Димов|\n"
                    "004_2|Лично|1500.00|7502020000|Мария Петров Иванова|\n"
                    "004_2|Лично|300.00|7502020000|Мария Петров Иванова|\n");
    bool missingListed = false;
    // The whole list of shown messages is searched, since the message about missing elements need
    // not be the last one: the print question is shown in the same run.
    for (const auto& s : f.firm->prompter.shown())
        if (s.text == std::string(MsgMissingElements) + "\r\n - 005 999999\r\n - 005 XYZ")
            missingListed = true;
    EXPECT_TRUE(missingListed) << "the elements that found nothing, once each";
    // The count is written to the firm's settings file as well as kept in the state.
    EXPECT_EQ(SettingsFile::read(firm / "DirGorva.MEM").number("cGorvaDBr"), 1);
}

TEST(BookingTransfer, QuestionsOfARepeatedTransferAndTheReplacedTable)
{
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов")});
    addSummator(f.firm->folder(), "001", "Заплати", true, false, {el("001", '0')});
    auto& pr = f.firm->prompter;

    pr.script({Answer::No}); // the print
    ASSERT_EQ(f.run(), TransferOutcome::Written);
    ASSERT_EQ(pr.shown().size(), 1u) << "a first transfer asks only about the print";
    EXPECT_EQ(pr.last().text, AskPrintSums);

    // The table still there: the first question; No leaves it.
    pr.clear();
    // The write time is taken before the refused run and compared after it, which also catches a
    // table rewritten with the same rows.
    const auto before = fs::last_write_time(f.table());
    pr.script({Answer::No});
    EXPECT_EQ(f.run(), TransferOutcome::Refused);
    EXPECT_EQ(pr.last().text, AskRepeatNotBooked);
    // The default matters because a careless Enter must not replace a table that has not been
    // booked yet.
    EXPECT_EQ(pr.last().defaultAnswer, Answer::No);
    EXPECT_EQ(fs::last_write_time(f.table()), before);

    // Held by the product: busy, the table kept.
    pr.clear();
    {
        // The open handle plays the other program. The repeat question is still answered with Yes,
        // so the run gets as far as the table itself, and the closing brace releases the handle
        // for the steps that follow.
        auto held = dbf::Table::open(f.table());
        pr.script({Answer::Yes});
        EXPECT_EQ(f.run(), TransferOutcome::Busy);
        EXPECT_EQ(pr.last().text, MsgTableBusy);
    }
    EXPECT_TRUE(fs::exists(f.table()));

    // Yes: the old table goes to the Trash once the new one is whole.
    pr.clear();
    // Two answers in the order they are asked: Yes to repeating the transfer, No to the print.
    pr.script({Answer::Yes, Answer::No});
    EXPECT_EQ(f.run(), TransferOutcome::Written);
    EXPECT_TRUE(fs::exists(f.trash / "files" / "ZAPGORVA202612.DBF"));
    EXPECT_EQ(dbfreadRows(f.table(), "zsKod,zsSum"), "001|2000.00\n");
    // The new table is built under the name with the tilde and must not remain there after a run
    // that succeeded.
    EXPECT_FALSE(fs::exists(f.gorva / "~ZAPGORVA202612.DBF"));

    // A new table that cannot be made: the error named, the old table kept.
    fs::create_directory(f.gorva / "~ZAPGORVA202612.DBF");
    pr.clear();
    pr.script({Answer::Yes});
    // A folder standing at the temporary name keeps the new table from being created. The run
    // throws after the Yes, and the next line shows the old rows still in place.
    EXPECT_THROW(f.run(), std::runtime_error);
    EXPECT_EQ(dbfreadRows(f.table(), "zsKod,zsSum"), "001|2000.00\n");
    // The blocking folder is removed again, or the later steps would run into it as well.
    fs::remove(f.gorva / "~ZAPGORVA202612.DBF");

    // Booked by the product (gone): the second question.
    fs::remove(f.table());
    pr.clear();
    pr.script({Answer::No});
    // The table is gone but the state still counts the earlier transfers, which is why a different
    // question is asked here than when the file is present.
    EXPECT_EQ(f.run(), TransferOutcome::Refused);
    EXPECT_EQ(pr.last().text, AskRepeatBooked);

    // No folder, or one that is not there.
    pr.clear();
    f.st.folder = std::string(GorvaChooseByHand);
    EXPECT_EQ(f.run(), TransferOutcome::Refused);
    // One message and no question: the missing folder is noticed before the repeat is asked about,
    // although the count has not been reset yet.
    ASSERT_EQ(pr.shown().size(), 1u);
    EXPECT_EQ(pr.last().text, MsgNoFolder);
    pr.clear();
    f.st.folder = (f.gorva / "missing").string();
    // With the count back at 0 this is a first transfer again, so the only thing left to stop the
    // run is the folder that does not exist.
    f.st.count = 0;
    EXPECT_EQ(f.run(), TransferOutcome::Refused);
    EXPECT_EQ(pr.last().text, MsgFolderUnreachable);
}

TEST(BookingTransfer, AFailingExpressionStopsTheRunAndWritesNothing)
{
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов")});
    addSummator(f.firm->folder(), "001", "Вноски", true, false, {el("550131", '2', "+", "1 + НЯМА_ТАКАВА()")});
    // A try block is used instead of EXPECT_THROW because the text of the error is examined: it
    // has to name both the summator and the expression for the user to find them.
    try {
        f.run();
        // FAIL() records the failure and returns from the test, so the checks after the catch
        // block are not reached in that case.
        FAIL() << "the run went on";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Суматор 001"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1 + НЯМА_ТАКАВА()"), std::string::npos) << e.what();
    }
    // Neither the table nor the count has changed, so a later run is treated as the first transfer
    // of the month.
    EXPECT_FALSE(fs::exists(f.table()));
    EXPECT_EQ(f.st.count, 0);
}

TEST(BookingTransfer, RefusedWithoutPersonsOrSums)
{
    // The firm has a person but no summator was stored, and that alone is enough for the refusal.
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов")});
    EXPECT_EQ(f.run(), TransferOutcome::Refused);
    EXPECT_EQ(f.firm->prompter.last().text, MsgNoSums);
    EXPECT_FALSE(fs::exists(f.table()));
}

TEST(Summators, SaveLoadAndRefuse)
{
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов")});
    const fs::path firm = f.firm->folder();
    addSummator(firm, "007", "Лично", false, true, {el("001", '0'), el("560101", '2', "-")});
    // Per-person kinds are stored as letters and read back as digits.
    const auto rows = payroll::test::tableRows(firm, "TrnGrvF");
    std::string stored;
    // The letters of this summator's rows are joined in table order, one for each element: kind
    // '0' is stored as A and kind '2' as C, which gives "AC".
    for (const auto& r : rows)
        if (r.get("fKod").asText() == "007")
            stored += r.get("fVid").asText();
    EXPECT_EQ(stored, "AC");
    const auto s = loadSummator(firm, "007");
    // ASSERT and not EXPECT, because the result is dereferenced on the lines below.
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->perPerson);
    EXPECT_FALSE(s->wholeFirm);
    ASSERT_EQ(s->elements.size(), 2u);
    EXPECT_EQ(s->elements[1].kind, '2');
    EXPECT_EQ(s->elements[1].sign, "-");

    Summator bad = *s;
    // A name of blanks alone is refused like a missing one.
    bad.name = "  ";
    EXPECT_FALSE(saveSummator(firm, bad));
    // Starting again from the loaded copy leaves the empty element list as the only reason for
    // this refusal.
    bad = *s;
    bad.elements.clear();
    EXPECT_FALSE(saveSummator(firm, bad));
    EXPECT_EQ(loadSummator(firm, "007")->elements.size(), 2u) << "a refused save keeps what was stored";

    deleteSummator(firm, "007");
    EXPECT_FALSE(loadSummator(firm, "007"));
}

TEST(PerPerson, TheAccrualTextAndTheKindsSums)
{
    Person p = person("8001010000", "_1", 2000, "Иван", "Иванов");
    // Leave of next month, entered now: no amount, no line in the text.
    p.akn.push_back(payroll::test::absence("020", 2, payroll::test::ymd(2027, 1, 5), payroll::test::ymd(2027, 1, 6)));
    BookingFirm f({p});
    auto& z = f.z();
    // The sums are cleared first so that the 2000 read from Suma further down can only come from
    // the fStrNach call.
    z.oN->NulSum();
    // The key has 16 characters: ten for the EGN and six for the unit, "_1" filled up with four
    // blanks.
    const std::string t = fStrNach(z, "8001010000_1    ");
    const auto& sm = *z.oSm;
    // Both lines are loaded, the salary and the leave, so the single line of text below shows that
    // the leave was left out and not lost on reading.
    ASSERT_EQ(sm.Akn.size(), 2u);
    // The kind's name as the line keeps it (30), the base text to 28, the amount in 11.
    EXPECT_EQ(t, text::padRight("Основна заплата", 30) + " " + text::padRight("20 дни", 28) + " " + "    2000.00\r\n");
    // SeekKod counts from one and Suma from zero, hence the subtraction.
    EXPECT_EQ(z.oN->Suma[static_cast<std::size_t>(z.oN->SeekKod("001") - 1)], 2000);
    // The same for report layouts, through the evaluator.
    registerBookingProcedures(z);
    auto& host = frame::expressions(z);
    // The evaluator has to return the very text of the direct call, with the same 16-character key
    // in the expression.
    EXPECT_EQ(host.evaluator().evaluate("fStrNach('8001010000_1    ')", host.environment()), Value(t));
    z.oU->NulSum();
    const std::string u = fStrUdr(z);
    // fStrUdr takes no key and works on the person the fixture has selected. Each line ends with a
    // line feed, so counting those gives the number of deduction lines.
    EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 5) << u;
}

TEST(GorvaFolder, AWorkPathLeavingTheProductsFolderIsChosenByHand)
{
    BookingFirm f({person("8001010000", "_1", 2000, "Иван", "Иванов")});
    auto& z = f.z();
    // The two leading steps up are the normal form of the path. The two that follow Gorva climb
    // out of the product's folder again, and that makes the path unacceptable.
    z.oOb->Is_Gorva = "..\\..\\Gorva\\..\\..\\etc\\";
    EXPECT_EQ(openGorva(z).folder, GorvaChooseByHand);
    z.oOb->Is_Gorva = "..\\..\\Gorva\\Firma1\\";
    EXPECT_EQ(openGorva(z).folder, "..\\..\\Gorva\\Firma1\\");
    // "Изход" with the folder still to choose empties Is_Gorva; a chosen one is kept.
    closeGorva(z, GorvaState{std::string(GorvaChooseByHand), 0});
    EXPECT_EQ(z.oOb->Is_Gorva, "");
    closeGorva(z, f.st);
    const GorvaState again = openGorva(z);
    // What closeGorva stores in Is_Gorva is what openGorva reads back, here an absolute folder and
    // not a relative one.
    EXPECT_EQ(again.folder, f.st.folder);
}

// --- The Olvex journal -----------------------------------------------------------

constexpr const char* HronFields = "Mesec,PackaNbr,Nomer_DO,Vid_Osn,Nom_Osn,Data_Osn,MoNbr,Kod_Op,Stojnost,Smetka,Partida,Key_L,Usr";

// Sets up a firm's folder for the journal: the peer's two tables with an old row in each, the
// remembered settings, empty definition tables and a previewer that only counts. A test adds
// definitions, calls run and reads the peer's tables back. The previewer holds a pointer to this
// object, so it must not be copied or moved.
struct Journal {
    std::unique_ptr<Firm> firm;
    int previews = 0;

    explicit Journal(bool withPlKod = true)
    {
        firm = std::make_unique<Firm>(payroll::test::december2026());
        firm->open();
        const fs::path f = firm->folder();
        // The peer's tables, with a field of its own and an old row.
        python(R"(
import sys, dbf, datetime
h = dbf.Table(sys.argv[1] + '/R3HRON4D.DBF', 'MESEC N(2,0); PACKANBR N(5,0); NOMER_DO N(6,0); VID_OSN C(3); NOM_OSN C(10); DATA_OSN D; MONBR N(6,0); DATA_MO D; USR C(10); PCUP C(10); PCBAK C(10); PCRESTOR C(10); PCNBR N(3,0); KOD_OP N(1,0); STOJNOST N(14,2); SMETKA N(10,0); PARTIDA C(20); KEY_L N(3,0); OWN C(5)', dbf_type='vfp', codepage='cp1251')
h.open(dbf.READ_WRITE)
h.append((1, 1, 99, 'OLD', '99', datetime.date(2026, 1, 31), 99, datetime.date(2026, 1, 31), 'u', '', '', '', 1, 3, 1.0, 1, 'old', 0, 'x'))
h.close()
t = dbf.Table(sys.argv[1] + '/R3TXT4D.DBF', 'MESEC N(2,0); PACKA N(5,0); MO N(6,0); TXT1 C(60)', dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
t.append((1, 1, 99, 'стар'))
t.close()
)",
               {f.string()});
        SettingsFile mem;
        // These values come back in the expected rows: 7 as the packet number, "ВС" as the kind of
        // document and "ivan" as the user.
        mem.set("Olvex_Packa", Scalar(7.0));
        mem.set("Olvex_VidDO", Scalar(std::string("ВС")));
        mem.set("Olvex_Usr", Scalar(std::string("ivan")));
        mem.set("Olvex_PcUp", Scalar(std::string("")));
        mem.set("Olvex_PcBak", Scalar(std::string("")));
        mem.set("Olvex_PcRestor", Scalar(std::string("")));
        mem.set("Olvex_PcNbr", Scalar(2.0));
        mem.write(f / "Hron_Olvex.MEM");
        data::TableDef zap = data::tableDef("Zap_Olvex");
        // Dropping the last field removes PlKod only as long as it stays the last one in the
        // table's definition.
        if (!withPlKod)
            zap.fields.pop_back();
        data::createTable(f, zap).close();
        data::createTable(f, data::tableDef("Olvex_Txt")).close();
        report::setListPreviewer([this](frame::ZFormc&, const report::ListReport&, const report::RowSource&) {
            ++previews;
            return true;
        });
    }
    // The previewer is shared by the whole process. Left in place it would call into a destroyed
    // object in the next test.
    ~Journal() { report::setListPreviewer({}); }

    void def(const char* kkod, const char* ska, const char* par, int dk, const char* fter, const char* plkod = "")
    {
        // Stoj starts at 55 on purpose. The salary test expects each definition to end with its
        // own amount or 0, so a 55 left over would show that the run did not reset it.
        data::Changes row{{"KKod", Value(kkod)}, {"S_Ka", Value(ska)}, {"Par", Value(par)}, {"Len_S", Value(2.0)},
                          {"D_K", Value(double(dk))}, {"F_Ter", Value(fter)}, {"Stoj", Value(55.0)}};
        // PlKod is written only when given, because one test creates the table without that field.
        if (*plkod)
            row.emplace_back("PlKod", Value(plkod));
        payroll::test::appendRow(firm->folder(), "Zap_Olvex", row);
    }
    void text(const char* kkod, const char* ktxt)
    {
        payroll::test::appendRow(firm->folder(), "Olvex_Txt", {{"KKodT", Value(kkod)}, {"KTxt", Value(ktxt)}});
    }
    // The salary definitions: 101 accrues 001 of both units on one credit
    // line, 102 deducts 002 with its summary line, 103 is per person.
    void salaryDefs()
    {
        def("101", "604", "", 3, "001", "502");
        def("101", "421", "", 4, "001_1", "501");
        def("101", "421", "", 4, "001_2", "501");
        def("102", "421", "", 3, "002");
        // SUM_DX102 takes the total of the debit side of operation 102 itself, so this credit line
        // gets the 200 deducted on the line above.
        def("102", "461", "", 4, "SUM_DX102");
        // Par is an expression evaluated for the person's row: "P" and the trimmed EGN give
        // P8001010000.
        def("103", "425", "\"P\" + ALLTRIM(zsEgn)", 4, "004");
        // The summary refers to operation 999, which no definition has, and leads to the second
        // message of the salary test.
        def("104", "429", "", 4, "SUM_DX999");
        text("101", "'Начисляване на заплати'");
        text("102", "'Удръжки'");
        text("103", "'Лични ' + KKod");
    }
    std::vector<BookingRow> rows() const
    {
        // Besides the ordinary rows there are two special ones: 009 has an amount but no
        // definition and is reported, while 005 has no definition either but is zero and passes in
        // silence.
        return {{"001_1", "Заплати", 1000, "", "", "Администрация"},
                {"001_2", "Заплати", 500, "", "", "Производство"},
                {"002", "Удръжки", 200, "", "", ""},
                {"009", "Друго", 70, "", "", ""},
                {"005", "Нула", 0, "", "", ""},
                {"004_1", "Лично", 150, "8001010000", "Иван", ""}};
    }
    bool run(int option, int month = 12)
    {
        // Planning and writing are separate: the plan checks and asks, and returns a function that
        // writes. An empty function means refused, and the peer's tables change only when the
        // function is called.
        auto write = planOlvexJournal(firm->z(), rows(), [&](int current) {
            // The month offered to the user is the firm's current one, whatever month the test
            // then picks.
            EXPECT_EQ(current, 12);
            return OlvexChoice{month, option};
        });
        if (!write)
            return false;
        write();
        return true;
    }
    std::string hron() { return dbfreadRows(firm->folder() / "R3HRON4D.DBF", HronFields); }
    std::string txt() { return dbfreadRows(firm->folder() / "R3TXT4D.DBF", "Mesec,Packa,Mo,Txt1"); }
};

TEST(OlvexJournal, TheSalaryAccrual)
{
    Journal j;
    j.salaryDefs();
    ASSERT_TRUE(j.run(1));
    // The two 421 definitions, 1000 and 500, are joined into one credit row of 1500 that balances
    // the debit of 604. The old row of the peer's table is gone.
    EXPECT_EQ(j.hron(), "12|7|1|ВС|1|2026-12-31|1|3|1500.00|604||2|ivan\n"
                        "12|7|1|ВС|1|2026-12-31|1|4|1500.00|421||2|ivan\n"
                        "12|7|2|ВС|2|2026-12-31|2|3|200.00|421||2|ivan\n"
                        "12|7|2|ВС|2|2026-12-31|2|4|200.00|461||2|ivan\n"
                        "12|7|3|ВС|3|2026-12-31|3|4|150.00|425|P8001010000|2|ivan\n");
    EXPECT_EQ(j.txt(), "12|7|1|Начисляване на заплати\n12|7|2|Удръжки\n12|7|3|Лични 103\n");
    const auto& shown = j.firm->prompter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Операция с код 009 на стойност 70.00 е с грешна дефиниция в ZAP_OLVEX.DBF. Пропускам "
                             "сумата. Отстранете проблема и повторете операцията");
    EXPECT_EQ(shown[1].text, "Грешка при описанието но счетеводна сумарна операция № 999. Отстранете проблема!!!");
    EXPECT_EQ(j.previews, 2) << "the operations and the turnover";
    // The amounts stay with the definitions; the per-person row is gone again.
    std::string stoj;
    // The order is that of the seven definitions: 604, the two units on 421, the deduction and its
    // summary, then 0 for the per-person definition and 0 for the summary of the unknown
    // operation.
    for (const auto& r : payroll::test::tableRows(j.firm->folder(), "Zap_Olvex")) {
        EXPECT_EQ(r.get("zkEgn").asText(), std::string(10, ' '));
        stoj += std::to_string(static_cast<int>(r.get("Stoj").asNumber())) + " ";
    }
    EXPECT_EQ(stoj, "1500 1000 500 200 200 0 0 ");
}

TEST(OlvexJournal, TheBankStatements)
{
    Journal j;
    j.salaryDefs();
    j.def("501", "503", "", 4, "");
    j.text("501", "'Банка'");
    j.text("502", "'Обратно'");
    // Option 2 with January chosen while the firm stands in December: the month column becomes 1,
    // but the document date stays 2026-12-31.
    ASSERT_TRUE(j.run(2, 1));
    // 501: the net of the credit lines 421 that name it, and its own row with
    // the total; 502: debits only, so a negative net.
    EXPECT_EQ(j.hron(), "1|7|1|ВС|1|2026-12-31|1|3|1500.00|421||2|ivan\n"
                        "1|7|1|ВС|1|2026-12-31|1|4|1500.00|503||2|ivan\n"
                        "1|7|2|ВС|2|2026-12-31|2|3|-1500.00|604||2|ivan\n");
    EXPECT_EQ(j.txt(), "1|7|1|Банка\n1|7|2|Обратно\n");
}

TEST(OlvexJournal, NothingLeftEmptiesTheTablesAndAddsPlKod)
{
    Journal j(false);
    // The only definition has no PlKod, so the bank option finds nothing to write.
    j.def("101", "604", "", 3, "001");
    ASSERT_TRUE(j.run(2));
    // The old row has gone as well: a run without operations still empties both of the peer's
    // tables.
    EXPECT_EQ(j.hron(), "");
    EXPECT_EQ(j.txt(), "");
    EXPECT_EQ(j.previews, 0);
    auto t = data::openTable(j.firm->folder(), "Zap_Olvex");
    // fieldIndex is negative for an unknown name, so this shows that the run added the field the
    // table was created without.
    EXPECT_GE(t.fieldIndex("PlKod"), 0);
}

TEST(OlvexJournal, AMissingPeerTableRefusesAndKeepsThePreviousJournal)
{
    Journal j;
    j.salaryDefs();
    // One missing table is enough to refuse, and this is found while planning, before the table
    // that does exist is emptied.
    fs::remove(j.firm->folder() / "R3TXT4D.DBF");
    EXPECT_FALSE(j.run(1));
    EXPECT_NE(j.firm->prompter.last().text.find("R3txt4d.DBF"), std::string::npos);
    EXPECT_EQ(j.hron(), "1|1|99|OLD|99|2026-01-31|99|3|1.00|1|old|0|u\n");
}

} // namespace
} // namespace kb::payments
