// The budget payment orders on the template firm, written into a folder of
// the payment-order product made by another program (python3-dbf, widths
// unlike ours, a deleted row) and read back by another (python3-dbfread).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "declarations/tests/golden.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/multi_firm.h"
#include "frame/zpbl.h"
#include "payments/budget_orders.h"
#include "payments/dorsek.h"
#include "payments/tests/peer_folder.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/table.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/number.h"
#include "platform/text.h"
#include "report/list_preview.h"
#include "tests/support/temp_dir.h"

namespace kb::payments {
namespace {

using test::havePythonDbf;
using test::Python;
using test::readBack;

using payroll::test::Firm;
using payroll::test::Person;
using payroll::test::salaried;

// NapSki of the template folder with the rows (a Python list's items).
bool makeNapSki(const std::filesystem::path& folder, const std::string& rows)
{
    // The rows are pasted into the script as Python source, so the caller writes tuples with eight
    // values in the order of the fields below. The folder goes in as an argument and needs no
    // quoting.
    const std::string script = R"PY(
import dbf, sys, os
os.makedirs(sys.argv[1], exist_ok=True)
t = dbf.Table(os.path.join(sys.argv[1], 'NAPSKI.DBF'), 'KodOkr C(2); KodOfis C(2); God C(4); SkaRB C(22); '
              'SkaDoo C(22); SkaNzok C(22); SkaDzpo C(22); Ime C(40)', codepage='cp1251')
t.open(dbf.READ_WRITE)
for r in [)PY" + rows + R"PY(]:
    t.append(r)
t.close()
)PY";
    return process::run(Python, {"-c", script, folder.string()}).succeeded();
}

std::string bytesOf(const std::filesystem::path& p) { return declarations::test::readAll(p); }

struct PeerRun {
    std::unique_ptr<Firm> firm;
    std::filesystem::path peer;
    PlNrPresets seen;
    PlNrChoice choice;
    // Counts how often the dialog came up, so that a test can tell a refusal made before it from
    // one made after.
    int dialogs = 0;

    // The year and month set the firm's period as well as the clock and the order date. The last
    // argument picks the recipients of the peer's folder: one for each fund, or the single account
    // of 2013.
    PeerRun(int year, int month, const std::vector<Person>& persons, const char* recipients = "funds")
    {
        payroll::test::Period period;
        period.year = year;
        period.month = month;
        firm = Firm::withPersons(persons, period);
        frame::ZFormc& z = firm->z();
        // Relative to the firm's folder, two levels up and then down. The peer path below is
        // computed in the same way, and the two must name the same folder.
        z.oOb->Is_Dorsek = "..\\..\\Dorsek\\F1\\";
        z.oOb->Bulstat = "123456789";
        z.oOb->FirmNm = "Фирма ООД";
        // A fixed clock keeps dates and times the same on each machine. The year is captured by
        // value because the function outlives the constructor.
        z.oOb->setClock([year] { return frame::LocalMoment{*Date::fromYmd(year, 3, 5), 10, 20, 30}; });
        peer = z.firmFolder.parent_path().parent_path() / "Dorsek" / "F1";
        EXPECT_TRUE(test::makePeerFolder(peer, recipients));
        // The default answer is an accepted dialog with the first payer account. Tests that cancel
        // set lRet to false.
        choice.lRet = true;
        choice.payerRow = 0;
        choice.date = *Date::fromYmd(year, 3, 5);
    }
    // The options are optional. The roll-back test uses them to put failing file operations under
    // the peer's tables.
    BudgetRunResult operator()(BudgetRunOptions options = {})
    {
        return runBudgetOrders(
            firm->z(),
            [this](const PlNrPresets& p) {
                seen = p;
                ++dialogs;
                return choice;
            },
            options);
    }
    kb::test::RecordingPrompter& prompter() { return firm->prompter; }
};

Person selfInsured(std::string egn)
{
    Person p = salaried(std::move(egn), "_1", 1200);
    // This kind of insured person has contributions paid under his own number, so his orders carry
    // an EGN or LNCH where the firm's orders carry the BULSTAT.
    p.vidOsig = "12";
    return p;
}

TEST(BudgetOrders, A2016RunWritesOrdersPerFundAndTheTaxIntoTheProductsTables)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000), salaried("8101010000", "_1", 1500)});
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult r = run();
    ASSERT_TRUE(r.written) << (run.prompter().shown().empty() ? "" : run.prompter().last().text);
    EXPECT_TRUE(run.seen.budgetEra);
    EXPECT_EQ(run.seen.taxRows.size(), 1u) << "only the 110000 recipient is offered";
    // The peer's folder holds order 7 and a deleted order 99, so numbering goes on with 8.
    EXPECT_EQ(r.firstOrder, 8) << "after the highest live number; the deleted 99 does not count";
    EXPECT_EQ(r.firstRequest, 1) << "an empty Pi";
    // The last request lies below the first, which is how an empty range is told: no payment
    // request was written.
    EXPECT_EQ(r.lastRequest, 0);
    const std::string rows = readBack(run.peer / "PNB.DBF", "PNNBR,NOI_POLUCH,SKA_POLUCH,VID_NOMER,BULSTAT_ZL,SUMA");
    // The text has one line for each record with the fields as NAME=value, so the checks below can
    // look for pieces of a line in the order the fields are asked for here.
    std::istringstream lines(rows);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // ASSERT guards the all[0] on the next line, which would be out of range if nothing had been
    // read.
    ASSERT_GE(all.size(), 4u) << rows;
    // The order that was there before the run is still the first record: new ones are appended and
    // do not replace it.
    EXPECT_EQ(all[0].substr(0, 8), "PNNBR=7|");
    // The run's orders: one per fund's payment kind, then the tax.
    EXPECT_NE(rows.find("PNNBR=8|"), std::string::npos) << rows;
    // The account of each fund comes from the peer's own list of recipients, and VID_NOMER=9 marks
    // the orders of the firm, identified by its BULSTAT.
    for (const char* fund : {"551111|SKA_POLUCH=BG11BNBG96618000195001", "561111|SKA_POLUCH=BG11BNBG96618000195002",
                             "581111|SKA_POLUCH=BG11BNBG96618000195003"})
        EXPECT_NE(rows.find(std::string("NOI_POLUCH=") + fund + "|VID_NOMER=9|BULSTAT_ZL=123456789"), std::string::npos)
            << fund << "\n" << rows;
    EXPECT_NE(rows.find("NOI_POLUCH=110000|SKA_POLUCH=BG11BNBG96618000195004|VID_NOMER=9"), std::string::npos) << rows;
    // The final message carries the sum of what was written.
    const std::string done = run.prompter().last().text;
    EXPECT_NE(done.find("от 8 до " + std::to_string(r.lastOrder)), std::string::npos) << done;
    // The total is formatted with two decimals and trimmed in the same way as the message shows
    // it, so the comparison does not depend on the computed amount.
    EXPECT_NE(done.find(std::string(text::trim(formatFixed(r.ordersTotal, 20, 2).value_or("")))), std::string::npos);

    // A second run of the month: asked again, numbered after the first run.
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult again = run();
    // The second run leaves the first one's orders in place and continues their numbers.
    EXPECT_EQ(again.firstOrder, r.lastOrder + 1);
    bool asked = false;
    for (const auto& s : run.prompter().shown())
        asked = asked || s.text == AskRepeatRun;
    EXPECT_TRUE(asked);
}

TEST(BudgetOrders, SelfInsuredAndTheEBankingFileOfTheRun)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000), selfInsured("7501010000"), selfInsured("7601010000")});
    frame::ZFormc& z = run.firm->z();
    // The settings file for the bank has to be there before the run. With this one present, the
    // file written has the OBP layout checked below.
    std::ofstream(z.firmFolder / "TeleBPB.MEM") << "TeleFile=\"\"\n";
    // The folder is made in advance, since the bank file is to be written into it.
    std::filesystem::create_directories(z.firmFolder / "Banki");
    // The path has the product's backslashes and counts from the firm's folder, so the file is
    // expected at Banki/obp.txt below it.
    run.choice.folder = "Banki\\obp.txt";
    // The first self-insured person's revenue office has its accounts; the
    // second is a foreigner whose office is unknown.
    ASSERT_TRUE(makeNapSki(frame::templateFolderOf(z),
                           "('16', '', '2016', '', '', '', '', 'ТД НАП Пловдив'),"
                           "('16', '01', '2016', 'BG22BNBG96613000158201', 'BG33BNBG96618000195201',"
                           " 'BG44BNBG96618000195202', 'BG55BNBG96618000195203', 'офис Пловдив')"));
    {
        // The table is opened in a block of its own, so it is closed again before the cursor is
        // rebuilt.
        auto kadri = data::openTable(z.firmFolder, "zKadri");
        for (const data::Row& row : data::readRows(kadri)) {
            // Fields have a fixed width, so the blanks at the end have to go before the number is
            // compared.
            const std::string egn(text::trim(row.record.get("zkEgn").asText()));
            if (egn == "7501010000")
                data::replaceFields(kadri, row.recno, {{"zkOkrag", data::Value("16")}, {"NapKod", data::Value("01")}});
            // The flag turns the same ten digits from an EGN into a foreigner's number, which
            // moves them from EGEN_ZL to LN4 in the order.
            if (egn == "7601010000")
                data::replaceFields(kadri, row.recno, {{"zkLnch", data::Value(true)}});
        }
    }
    // The persons were changed in the table after the cursor had been built, so it is built anew
    // to see the office and the flag.
    run.firm->buildCursor();
    std::size_t forms = 0;
    std::string layout;
    // The previewer counts the rows it would have printed and keeps the layout's name, so the
    // printed form can be checked without a window.
    report::setListPreviewer([&](frame::ZFormc&, const report::ListReport& r, const report::RowSource& rows) {
        forms += rows.size();
        layout = r.layout;
        return true;
    });
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult r = run();
    // The function refers to local variables, so it is taken out as soon as the run is over.
    report::setListPreviewer({});
    ASSERT_TRUE(r.written);
    int warned = 0;
    for (const auto& s : run.prompter().shown())
        warned += s.text.rfind("На самоосигуряващото се лице ", 0) == 0;
    EXPECT_EQ(warned, 1) << "once for the foreigner without an office";
    const std::string rows =
        readBack(run.peer / "PNB.DBF", "NOI_POLUCH,SKA_POLUCH,BKA_POLUCH,IME_POLUCH,EGEN_ZL,LN4,BULSTAT_ZL");
    // Two rows of the office table meet here: the account is that of office 01, while the name is
    // taken from the row without an office code and put in capitals.
    EXPECT_NE(rows.find("NOI_POLUCH=551111|SKA_POLUCH=BG33BNBG96618000195201|BKA_POLUCH=BNBGBGSF|"
                        "IME_POLUCH=ТД НАП ПЛОВДИВ|EGEN_ZL=7501010000|LN4=|BULSTAT_ZL=\n"),
              std::string::npos)
        << rows;
    // Without a known office the order is still written, but account, bank and recipient's name
    // stay blank for the user to fill in.
    EXPECT_NE(rows.find("NOI_POLUCH=551111|SKA_POLUCH=|BKA_POLUCH=|IME_POLUCH=|EGEN_ZL=|LN4=7601010000|BULSTAT_ZL=\n"),
              std::string::npos)
        << rows;
    EXPECT_EQ(r.bankFile, z.firmFolder / "Banki" / "obp.txt");
    EXPECT_EQ(forms, 1u);
    EXPECT_EQ(layout, "report\\NarMasPl");
    const std::string obp = text::cp1251ToUtf8(bytesOf(r.bankFile));
    const std::string header = obp.substr(0, obp.find("\r\n"));
    // The header carries the totals of the run. The number of orders comes from the range, last -
    // first + 1, so orders 8 to 10 would make 3.
    EXPECT_EQ(header, "OBP;BP;20160305;BNBGBGSF;BG80BNBG96611020345678;;Фирма ООД;BGN;" +
                          std::string(text::trim(formatFixed(r.ordersTotal, 20, 2).value_or(""))) + ";" +
                          std::to_string(r.lastOrder - r.firstOrder + 1) + ";;");
    // Three columns stand side by side for BULSTAT, EGN and foreigner's number. The number follows
    // two separators here and three in the next check, which tells the EGN from the foreigner's
    // number.
    EXPECT_NE(obp.find(";;7501010000;;ИВАН ПЕТРОВ ИВАНОВ;БИСЕРА;002;;"), std::string::npos) << obp;
    EXPECT_NE(obp.find(";;;7601010000;ИВАН ПЕТРОВ ИВАНОВ;БИСЕРА;002;;"), std::string::npos) << obp;
}

TEST(BudgetOrders, Before2013TheChosenTaxAccountAndTheOldTexts)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2012, 5, {salaried("8001010000", "_1", 2000)});
    // Rows count from zero, so 3 is the last of the four recipients offered.
    run.choice.taxRow = 3; // the 110000 row of the four offered
    run.choice.civilRow = 3;
    run.prompter().script({frame::Answer::Yes});
    ASSERT_TRUE(run().written);
    EXPECT_FALSE(run.seen.budgetEra);
    EXPECT_EQ(run.seen.taxRows.size(), 4u) << "every recipient is offered before 2013";
    // On the first use nothing is remembered yet, and the user has to go through the pages before
    // finishing.
    EXPECT_FALSE(run.seen.finishEnabled) << "a first use";
    const std::string rows = readBack(run.peer / "PNB.DBF", "NOI_POLUCH,VID_NOMER,PAY_OSN,DATA_OT,DATA_DO,VID_VAL");
    // Before 2013 an order names the kind of tax in words and the period from the first to the
    // last day of the month, with VID_NOMER=1 and no code in VID_VAL.
    EXPECT_NE(rows.find("NOI_POLUCH=110000|VID_NOMER=1|PAY_OSN=Данък Общ Доход|DATA_OT=2012-05-01|DATA_DO=2012-05-31|"
                        "VID_VAL=\n"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("NOI_POLUCH=551111|VID_NOMER=1|PAY_OSN=ДОО "), std::string::npos) << rows;
    // The choices are remembered for the next opening.
    run.prompter().script({frame::Answer::No});
    // The result of this run does not matter. It is made only to have the dialog opened again and
    // its presets recorded in seen.
    run();
    EXPECT_EQ(run.seen.payerRow, 0);
    // The row chosen in the first run is offered again, and finishing at once is now possible.
    EXPECT_EQ(run.seen.taxRow, 3);
    EXPECT_TRUE(run.seen.finishEnabled);
}

TEST(BudgetOrders, In2013WithoutFundKindsEverythingGoesIntoTheSingleAccount)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2013, 5, {salaried("8001010000", "_1", 2000), salaried("8101010000", "_1", 900)}, "single");
    frame::ZFormc& z = run.firm->z();
    {
        auto doo = data::openTable(z.firmFolder, "zDoo");
        // The year may be stored as a number or as text, so both forms are compared.
        for (const data::Row& row : data::readRows(doo))
            if (row.record.get("God").isNumber() ? row.record.get("God").asNumber() == 2013
                                                 : text::trim(row.record.get("God").asText()) == "2013")
                data::replaceFields(doo, row.recno, {{"VidPlast", data::Value("111111")}});
    }
    // The profile is read again after the table was changed. The ASSERT below makes sure that the
    // year really has no separate funds, or the rest would test something else.
    z.Doo->Init();
    ASSERT_FALSE(z.Doo->poFondove());
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult r = run();
    ASSERT_TRUE(r.written);
    const std::string rows = readBack(run.peer / "PNB.DBF", "PNNBR,NOI_POLUCH,PAY_OSN,SUMA");
    // Equal numbers mean a single order: contributions and tax are added together and go to
    // 111111.
    EXPECT_EQ(r.firstOrder, r.lastOrder) << rows;
    const std::string single = "PNNBR=8|NOI_POLUCH=111111|PAY_OSN=ЗАДЪЛЖЕНИЯ КЪМ ЦБ НОИ НЗОК|SUMA=";
    const std::size_t at = rows.find(single);
    ASSERT_NE(at, std::string::npos) << rows;
    // The sum is the last field asked for, so stod reads from the end of the found text and stops
    // at the line break. The tolerance covers the rounding of binary fractions.
    EXPECT_NEAR(std::stod(rows.substr(at + single.size())), r.ordersTotal, 0.001);
}

TEST(BudgetOrders, ADepositSlipLeavesThePayersBankOutAndTheSettingIn)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000)});
    // A deposit slip is for cash paid in at the counter, so the payer's bank and account have no
    // place on it.
    run.choice.deposit = true;
    run.prompter().script({frame::Answer::Yes});
    ASSERT_TRUE(run().written);
    const std::string rows =
        readBack(run.peer / "PNB.DBF", "BANKAKOD,BANKASMKA,SKA_NAR,KOD_B_NAR,PLSYS,TAX,BANKABIN,DATA_OT,DATADOC,MIAST");
    // BANKABIN is still filled. DATA_OT=None is how the Python reader shows an empty date.
    EXPECT_NE(rows.find("BANKAKOD=|BANKASMKA=|SKA_NAR=|KOD_B_NAR=|PLSYS=|TAX=|BANKABIN=BNBGBGSF|DATA_OT=None|"
                        "DATADOC=5-март-2016|MIAST=ПЛОВДИВ\n"),
              std::string::npos)
        << rows;
    const SettingsFile plNr = SettingsFile::read(run.firm->z().firmFolder / "Tr_PlNr.MEM");
    // The payer's account is kept in the settings even though the slip left it out, so the next
    // ordinary order can offer it again.
    EXPECT_EQ(plNr.text("PlNr_SkaFr"), "BG80BNBG96611020345678");
}

TEST(BudgetOrders, TheTaxOfThePreviousMonthsPayFromDeclarationSix)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    // A pay date written as year, month and day, and whether the declared tax should take the
    // place of the computed one.
    struct Case {
        const char* paid;
        bool replaced;
    };
    // The month ends on 31.01.2016: the window runs to 29.02.2016.
    for (const Case c : {Case{"2016-02-29", true}, Case{"2016-03-01", false}, Case{"2016-01-31", false}}) {
        // Each case starts with a new firm and a new peer folder, so the orders of one case cannot
        // be found by the next.
        PeerRun run(2016, 1, {salaried("8001010000", "_1", 2000)});
        frame::ZFormc& z = run.firm->z();
        SettingsFile izpl;
        // The pieces of the text are put into day, month, year order: "2016-02-29" becomes
        // "29.02.2016", the form Date::fromText is given.
        izpl.set("dDatIzpl", *Date::fromText(std::string(c.paid).substr(8, 2) + "." + std::string(c.paid).substr(5, 2) +
                                             "." + std::string(c.paid).substr(0, 4)));
        izpl.write(z.firmFolder / "IZPL_ZAP.MEM");
        {
            auto t = data::createTable(z.firmFolder, data::tableDef("Zap_Dek6D"));
            data::appendRecord(t, [&] {
                data::Record r(data::fieldsOf(t));
                r.set("DatPlDod", data::Value(*Date::fromYmd(2016, 1, 31)));
                // An amount that the salary of 2000 would not give by itself, so finding it in the
                // order proves that it came from the declaration.
                r.set("Dan38Dod", data::Value(111.11));
                return r;
            }());
        }
        run.choice.civil = false;
        run.prompter().script({frame::Answer::Yes});
        const BudgetRunResult r = run();
        ASSERT_TRUE(r.written);
        const std::string rows = test::readBack(run.peer / "PNB.DBF", "NOI_POLUCH,SUMA");
        // The window leaves out the month's last day and includes the last day of the next month:
        // 31.01 gives no replacement, 29.02 does, and 01.03 is too late.
        EXPECT_EQ(rows.find("NOI_POLUCH=110000|SUMA=111.11") != std::string::npos, c.replaced) << c.paid << "\n"
                                                                                              << rows;
    }
}

TEST(BudgetOrders, ACodeWithoutItsRecipientIsToldAndLeftOut)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    // The product still holds only the single account of 2013; the template's
    // revenue offices have no row for it, so the accounts are not migrated.
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000)}, "single");
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult r = run();
    ASSERT_TRUE(r.written);
    std::vector<std::string> texts;
    for (const auto& s : run.prompter().shown())
        texts.push_back(s.text);
    // The message about the accounts comes first because they are looked at before any order is
    // made.
    EXPECT_EQ(texts.front(), MigBad111111);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Параграф № 551111 не е въведен в програмата за платежни нареждания. Пропускам го!"),
              texts.end());
    // Only the tax remains, without a recipient: its total is what was written.
    EXPECT_EQ(r.firstOrder, r.lastOrder);
    EXPECT_NE(texts.back().find(std::string(text::trim(formatFixed(r.ordersTotal, 20, 2).value_or("")))),
              std::string::npos);
}

TEST(BudgetOrders, NothingToPayIsReportedAsNoOrders)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    // With the accrual and deduction lines gone the person is still in the firm but there is no
    // amount to pay.
    Person idle = salaried("8001010000", "_1", 2000);
    idle.akn.clear();
    idle.aku.clear();
    PeerRun run(2016, 3, {idle});
    run.prompter().script({frame::Answer::Yes});
    const BudgetRunResult r = run();
    // Having nothing to pay is not a refusal: the run counts as written.
    ASSERT_TRUE(r.written);
    // An empty range is shown as it is kept: the first number would be 8 and the last is one below
    // it, so the count is 7 - 8 + 1 = 0.
    EXPECT_EQ(run.prompter().last().text, "Пуснати са 0 броя бюджетни платежни нареждания с поредни номера от 8 до 7, "
                                          "от които общата сума за внасяне е 0.00 лв.");
    const SettingsFile trn = SettingsFile::read(run.firm->z().firmFolder / "Trn_Pl.MEM");
    EXPECT_EQ(trn.number("God"), 2016) << "the period is remembered also without orders";
    EXPECT_EQ(trn.number("Mes"), 3);
}

TEST(BudgetOrders, TheHoldAndTheRollBack)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000)});
    // The content before the steps below is kept whole, so each of them can be compared with it
    // byte for byte.
    const std::string pnb = bytesOf(run.peer / "PNB.DBF");
    {
        // Another user holds the orders: refused, nothing asked, nothing written.
        dbf::OpenOptions o;
        // Exclusive access shuts out other users, so the run cannot get hold of the table until
        // the block ends and the handle is closed.
        o.access = dbf::Access::Exclusive;
        auto held = dbf::Table::open(run.peer / "PNB.DBF", o);
        EXPECT_FALSE(run().written);
        EXPECT_EQ(run.prompter().last().text, MsgPeerBusy);
        // The peer's tables are held before the dialog opens, so the user does not fill in choices
        // that could not be written.
        EXPECT_EQ(run.dialogs, 0);
    }
    // A field the product's table lacks refuses the rows before a byte is written.
    {
        auto peer = DorsekTables::hold(run.peer);
        ASSERT_TRUE(peer);
        try {
            // PnNbr exists in the table and Egn_Nema does not. The names are checked before the
            // record is appended, so the valid field is not written alone.
            peer->appendAll({{{"PnNbr", std::string("1")}, {"Egn_Nema", std::string("x")}}}, {});
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Pnb"), std::string::npos);
            // Table and field are both named in the error, so the user can see which structure
            // differs.
            EXPECT_NE(std::string(e.what()).find("Egn_Nema"), std::string::npos);
        }
    }
    EXPECT_EQ(bytesOf(run.peer / "PNB.DBF"), pnb);
    // A write that fails half done puts the table back byte for byte.
    auto failing = std::make_shared<payroll::test::FailingWrites>();
    // The failure is aimed at the orders table alone and armed before the run; the run gets it
    // through its options.
    failing->name = "PNB";
    failing->armed = true;
    BudgetRunOptions options;
    options.peerIo = failing;
    run.prompter().script({frame::Answer::Yes});
    // A failed write is reported by the result and a message, not by an exception leaving the run.
    EXPECT_FALSE(run(options).written);
    EXPECT_NE(run.prompter().last().text.find("Pnb"), std::string::npos) << run.prompter().last().text;
    EXPECT_EQ(bytesOf(run.peer / "PNB.DBF"), pnb);
    // Cancelled: only the folder goes into the present e-banking settings.
    std::ofstream(run.firm->z().firmFolder / "TeleOBB.MEM") << "TeleFile=\"old.txt\"\n";
    // Taken after the runs above, since they may have changed the settings. From here on nothing
    // may change in this file.
    const std::string plNr = bytesOf(run.firm->z().firmFolder / "Tr_PlNr.MEM");
    run.choice.lRet = false;
    // The blanks around the path are there to be trimmed: the settings file must hold it without
    // them.
    run.choice.folder = "  Banki\\pl.txt  ";
    EXPECT_FALSE(run().written);
    // The folder is kept even though the dialog was cancelled, but the choices in Tr_PlNr.MEM and
    // the orders are not touched.
    EXPECT_EQ(SettingsFile::read(run.firm->z().firmFolder / "TeleOBB.MEM").text("TeleFile"), "Banki\\pl.txt");
    EXPECT_EQ(bytesOf(run.firm->z().firmFolder / "Tr_PlNr.MEM"), plNr);
    EXPECT_EQ(bytesOf(run.peer / "PNB.DBF"), pnb);
}

TEST(BudgetOrders, TheAccountsOf2014AddedFromTheRevenueOffice)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000)}, "single");
    frame::ZFormc& z = run.firm->z();
    const auto tpl = frame::templateFolderOf(z);
    // The row of 2013 carries the single account the peer already has and so leads to the revenue
    // office. The row of 2014 for the same office then supplies the four accounts to be added.
    ASSERT_TRUE(makeNapSki(tpl, "('16', '01', '2013', 'BG11BNBG96618000195000', '', '', '', 'ТД НАП Пловдив'),"
                                "('16', '01', '2014', 'BG22BNBG96613000158201', 'BG33BNBG96618000195201',"
                                " 'BG44BNBG96618000195202', 'BG55BNBG96618000195203', 'ТД НАП Пловдив')"));
    // No: nothing written, asked again next time.
    run.prompter().script({frame::Answer::No});
    {
        // The hold ends with the block, so the tables are free when they are held again below.
        auto peer = DorsekTables::hold(run.peer);
        ASSERT_TRUE(peer);
        // False means that nothing was added. As no 551111 row exists yet, the question comes
        // again on the next call.
        EXPECT_FALSE(migrateBudgetAccounts(z, *peer));
    }
    EXPECT_EQ(run.prompter().last().text, MigAsk);
    run.prompter().script({frame::Answer::Yes});
    {
        auto peer = DorsekTables::hold(run.peer);
        EXPECT_TRUE(migrateBudgetAccounts(z, *peer));
        // The 551111 row just added is the sign that the accounts are in place, so a second call
        // adds no duplicates.
        EXPECT_FALSE(migrateBudgetAccounts(z, *peer)) << "a 551111 row stops it";
    }
    const std::string rows = readBack(run.peer / "FIRMIPNB.DBF", "PAR_NOI,SMETKA,IME_FIRMA");
    // The accounts of the 2014 row are matched by column and not by order: SkaRB goes to 110000,
    // SkaDoo to 551111, SkaNzok to 561111 and SkaDzpo to 581111.
    EXPECT_EQ(rows, "PAR_NOI=111111|SMETKA=BG11BNBG96618000195000|IME_FIRMA=ТД НАП Пловдив\n"
                    "PAR_NOI=551111|SMETKA=BG33BNBG96618000195201|IME_FIRMA=ТД НАП Пловдив\n"
                    "PAR_NOI=110000|SMETKA=BG22BNBG96613000158201|IME_FIRMA=ТД НАП Пловдив\n"
                    "PAR_NOI=561111|SMETKA=BG44BNBG96618000195202|IME_FIRMA=ТД НАП Пловдив\n"
                    "PAR_NOI=581111|SMETKA=BG55BNBG96618000195203|IME_FIRMA=ТД НАП Пловдив\n");
}

TEST(BudgetOrders, WorkPathsOutsideTheProductNameNoFolder)
{
    if (!havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    PeerRun run(2016, 3, {salaried("8001010000", "_1", 2000)});
    frame::ZFormc& z = run.firm->z();
    // Three ways out of the folder, each after a proper beginning: climbing above it, a drive
    // letter in the middle, and a doubled backslash before a server name.
    for (const char* bad : {"..\\..\\Dorsek\\..\\..\\x\\", "..\\..\\Dorsek\\C:\\x\\", "..\\..\\Dorsek\\\\srv\\x\\"}) {
        z.oOb->Is_Dorsek = bad;
        EXPECT_FALSE(dorsekFolder(z)) << bad;
    }
    z.oOb->Is_Dorsek = "..\\..\\Dorsek\\F1\\";
    // The ordinary path works again, so the refusals above were due to the paths and not to a
    // missing folder.
    EXPECT_TRUE(dorsekFolder(z));
}

// --- The e-banking layouts ---------------------------------------------------------

std::vector<TxtRow> twoOrders()
{
    // A row is a list of 34 texts found by position, 0 to 33. The layouts read the same positions,
    // so an index must mean the same here as there.
    TxtRow a(34), b(34);
    for (TxtRow* r : {&a, &b}) {
        (*r)[0] = "P03";
        (*r)[1] = "20160305";
        (*r)[3] = "BNBGBGSF";
        (*r)[4] = "BG80BNBG96611020345678";
        (*r)[23] = "L";
        (*r)[26] = "L";
        (*r)[33] = "$$BUDG$$1111";
        (*r)[10] = "BNBGBGSD";
        (*r)[16] = "9";
    }
    // Amounts are whole hundredths without a point: "123456" is 1234.56 and "5000" below is 50.00.
    a[2] = "123456";
    a[6] = "ФИРМА ООД";
    // The first order belongs to the firm, with its BULSTAT in position 7. The second belongs to a
    // person, with the EGN in position 8, so the two take different columns in the files.
    a[7] = "123456789";
    a[11] = "BG11BNBG96618000195001";
    a[12] = "551111";
    // The comma here and the signs | # ; on the next line are the separators of the four text
    // layouts. They show how each layout treats its own separator inside a value.
    a[13] = "ТД НАП, ДОО";
    a[14] = "ОСИГУРИТЕЛНИ ВНОСКИ ДОО|#;";
    a[19] = "20160301";
    a[20] = "20160331";
    b[2] = "5000";
    b[6] = "ИВАН ПЕТРОВ";
    b[8] = "8001010000";
    b[11] = "BG11BNBG96618000195004";
    b[12] = "110000";
    b[13] = "ТД НАП ЦБ";
    b[14] = "Задължения към ЦБ";
    // Eight blanks stand for a missing date. Some layouts keep them and others leave the field
    // empty.
    b[19] = "        ";
    b[20] = "        ";
    return {a, b};
}

LayoutContext context()
{
    LayoutContext c;
    // The sum of the two orders, 1234.56 + 50.00.
    c.in.runTotal = 1284.56;
    c.in.payerBank = "BNBGBGSF";
    c.in.payerAccount = "BG80BNBG96611020345678";
    c.in.orderDate = *Date::fromYmd(2016, 3, 5);
    // The last value is found again in the OBP line for 110000, while the line for 551111, which
    // has no row here, leaves that column empty.
    c.in.taxRows = {{"110000", "BG11BNBG96618000195004", "BNBGBGSD", "BNBGBGSD", "ТД НАП", "БНБ"}};
    c.firmName = "Фирма ООД";
    c.bulstat = "123456789";
    c.orderingName = "Фирма ООД";
    c.year = 2016;
    c.month = 3;
    // One day after the order date, so a layout that used the wrong one of the two would be
    // noticed.
    c.today = *Date::fromYmd(2016, 3, 6);
    c.timeHhmmss = "10:20:30";
    // Nobody is a foreigner here, so the ten digits of the second order go into the EGN column.
    c.isForeigner = [](std::string_view) { return false; };
    return c;
}

TEST(BudgetFiles, EachLayoutByteForByte)
{
    const auto rows = twoOrders();
    // Only the comma is replaced by a blank, in the recipient's name. The signs | # ; stay as they
    // are, and the blank dates come out as empty fields.
    EXPECT_EQ(text::cp1251ToUtf8(commaLayout(rows)),
              "P03,20160305,123456,BNBGBGSF,BG80BNBG96611020345678,,ФИРМА ООД,123456789,,,BNBGBGSD,"
              "BG11BNBG96618000195001,551111,ТД НАП  ДОО,ОСИГУРИТЕЛНИ ВНОСКИ ДОО|#;,,9,,,20160301,20160331,,,L,,,L,,,,,,,"
              "$$BUDG$$1111\r\n"
              "P03,20160305,5000,BNBGBGSF,BG80BNBG96611020345678,,ИВАН ПЕТРОВ,,8001010000,,BNBGBGSD,"
              "BG11BNBG96618000195004,110000,ТД НАП ЦБ,Задължения към ЦБ,,9,,,,,,,L,,,L,,,,,,,$$BUDG$$1111\r\n");
    // Here the bar is replaced, amounts get a decimal point and dates are turned to day, month,
    // year: 20160305 becomes 05032016. The eight blanks of the missing dates are kept.
    EXPECT_EQ(text::cp1251ToUtf8(pipeLayout(rows)),
              "IBAN313|ТД НАП, ДОО|BG11BNBG96618000195001|BNBGBGSD|BGN|1234.56|ОСИГУРИТЕЛНИ ВНОСКИ ДОО #;||551111||9|"
              "05032016|01032016|31032016|ФИРМА ООД|123456789|||\r\n"
              "IBAN313|ТД НАП ЦБ|BG11BNBG96618000195004|BNBGBGSD|BGN|50.00|Задължения към ЦБ||110000||9|05032016|"
              "        |        |ИВАН ПЕТРОВ||||\r\n");
    const LayoutContext c = context();
    // The semicolon is the sign replaced here. Lines are joined by a line break but none follows
    // the last one, which the exact comparison would reveal.
    EXPECT_EQ(text::cp1251ToUtf8(obpLayout(rows, c)),
              "OBP;BP;20160305;BNBGBGSF;BG80BNBG96611020345678;;Фирма ООД;BGN;1284.56;2;;\r\n"
              "BP;ТД НАП, ДОО;BNBGBGSD;BG11BNBG96618000195001;551111;;1234.56;ОСИГУРИТЕЛНИ ВНОСКИ ДОО|# ;;9;;20160301;"
              "20160331;123456789;;;ФИРМА ООД;БИСЕРА;002;;\r\n"
              "BP;ТД НАП ЦБ;BNBGBGSD;BG11BNBG96618000195004;110000;БНБ;50.00;Задължения към ЦБ;;9;;        ;        ;;"
              "8001010000;;ИВАН ПЕТРОВ;БИСЕРА;002;;");
    const std::string hash = text::cp1251ToUtf8(hashLayout(rows, c));
    const std::string first = hash.substr(0, hash.find("\r\n"));
    std::vector<std::string> f;
    std::size_t at = 0;
    // The line is cut at each separator, empty fields included, so that an index in f is the
    // position of the field. What follows the last separator is added after the loop: 88
    // separators give 89 fields.
    for (std::size_t next; (next = first.find('#', at)) != std::string::npos; at = next + 1)
        f.push_back(first.substr(at, next - at));
    f.push_back(first.substr(at));
    ASSERT_EQ(f.size(), 89u);
    EXPECT_EQ(f[3], "20160305");
    EXPECT_EQ(f[9], "1234.56");
    EXPECT_EQ(f[24], "ZBP0000000000001");
    EXPECT_EQ(f[71], "ОСИГУРИТЕЛНИ ВНОСКИ ДОО| ;") << "the separator inside a value is a blank";
    EXPECT_EQ(f[87], "20160301");

    // The client variant: the code after the marker up to the first "2", its unit by the first letter.
    LayoutContext client = context();
    client.clientMarker = "KLIENTMARKER";
    // The text between the marker and the first "2" is "abc". Its first letter is looked up as a
    // capital, since the function below knows only 'A', and gives U77.
    client.in.teleFile = "Banki\\KLIENTMARKERabc2016.txt";
    client.unitCodeOf = [](char letter) { return letter == 'A' ? std::string("U77") : std::string(); };
    const std::string line1 = text::cp1251ToUtf8(hashLayout(rows, client));
    std::vector<std::string> g;
    std::size_t from = 0;
    const std::string l1 = line1.substr(0, line1.find("\r\n"));
    for (std::size_t next; (next = l1.find('#', from)) != std::string::npos; from = next + 1)
        g.push_back(l1.substr(from, next - from));
    g.push_back(l1.substr(from));
    // This variant has five more fields than the plain one, and the unit code is in the last of
    // them.
    ASSERT_EQ(g.size(), 94u);
    EXPECT_EQ(g[15], "Resident");
    EXPECT_EQ(g[21], "OUR");
    EXPECT_EQ(g[24], "ABP0000000000001");
    EXPECT_EQ(g[93], "U77");

    // The empty run.
    EXPECT_EQ(commaLayout({}), "");
    EXPECT_EQ(text::cp1251ToUtf8(obpLayout({}, c)), "OBP;BP;20160305;BNBGBGSF;BG80BNBG96611020345678;;Фирма ООД;BGN;"
                                                    "1284.56;0;;");
}

TEST(BudgetFiles, TheXmlIsWellFormedPain001)
{
    LayoutContext c = context();
    // The signs & < > have a meaning in XML, so the name is expected with entities in their place.
    c.orderingName = "Фирма & <Син>";
    const std::string xml = xmlLayout(twoOrders(), c);
    EXPECT_NE(xml.find("<NbOfTxs>2</NbOfTxs>"), std::string::npos);
    EXPECT_NE(xml.find("<CtrlSum>1284.56</CtrlSum>"), std::string::npos);
    // The identifier is built from the order date, the 5th, and the time without its colons, not
    // from the date of today in the context.
    EXPECT_NE(xml.find("<MsgId>NAP/20160305102030</MsgId>"), std::string::npos);
    // The number after the slash is the position of the order in the run, filled with zeros to six
    // digits.
    EXPECT_NE(xml.find("<InstrId>BUD201603/000002</InstrId>"), std::string::npos);
    EXPECT_NE(xml.find("<Nm>Фирма &amp; &lt;Син&gt;</Nm>"), std::string::npos);
    const std::string empty = xmlLayout({}, c);
    EXPECT_NE(empty.find("<NbOfTxs>0</NbOfTxs>"), std::string::npos);
    // An empty run gives a message with its totals but without a single payment element.
    EXPECT_EQ(empty.find("CdtTrfTxInf"), std::string::npos);
    // The check with an outside parser is skipped when the tool cannot be started. The comparisons
    // above have been made by then.
    if (process::run("xmllint", {"--version"}).status != process::Result::Status::Exited)
        GTEST_SKIP() << "xmllint";
    kb::testing::TempDir dir;
    const auto file = dir.write("pl.xml", xml);
    EXPECT_TRUE(process::run("xmllint", {"--noout", file.string()}).succeeded());
}

TEST(BudgetFiles, TheMassOrderFormFillsItsCounts)
{
    BankFileInput in;
    in.runTotal = 1234.56;
    // This setting decides how the sum is written: with "0" it is filled with zeros to twelve
    // digits, and with an empty text further down it is the bare 123456.
    in.config.c_NomerNdr = "0";
    in.teleFile = "a:\\pl.txt";
    report::RowList row = budgetMassOrder(in, "Фирма", 3);
    // The function refers to row itself, so after the second form is assigned to row it reads the
    // new values. A field that is missing or not text gives "?", which matches none of the
    // expected texts.
    const auto value = [&](const char* f) {
        data::Value v;
        return row.rows.front().get(text::toUpper(f), v) && v.isText() ? v.asText() : std::string("?");
    };
    EXPECT_EQ(value("Suma"), "000000123456");
    EXPECT_EQ(value("BrRed"), "00003");
    // The medium follows from the file's path: one on drive a: is named a diskette, and one in a
    // folder is named a CD.
    EXPECT_EQ(value("VidNos"), "Дискета");
    in.config.c_NomerNdr = "";
    in.teleFile = "Banki\\pl.txt";
    row = budgetMassOrder(in, "Фирма", 3);
    EXPECT_EQ(value("Suma"), "123456");
    EXPECT_EQ(value("VidNos"), "CD");
}

} // namespace
} // namespace kb::payments
