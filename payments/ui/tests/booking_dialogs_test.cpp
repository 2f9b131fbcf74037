// The booking dialog and the Olvex options dialog on the demo firm.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>


#include "data/table_access.h"
#include "data/table_defs.h"
#include "data/create_table.h"
#include "frame/zpbl.h"
#include "payments/booking.h"
#include "payments/tests/python_dbf.h"
#include "payments/ui/trn_gorva.h"
#include "payments/ui/trn_gorva_olvex.h"
#include "platform/settings_file.h"
#include "report/layout.h"
#include "report/list_preview.h"
#include "report/paginate.h"
#include "report/text_metrics.h"
#include "frame/zformc_binding.h"
#include "reports/tests/demo_session.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/temp_dir.h"

namespace kb::payments::ui {
namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using test::python;

// The product's account table in the parent of the folder, with or without EGN.
void accounts(const fs::path& parent, bool withEgn)
{
    // The script gets the folder and the flag as its two arguments. The table stays without rows,
    // since only its fields matter here: SMETKA comes with a logical EGN for "1" and with IME
    // otherwise.
    python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1] + '/ZapGorvaKonty.DBF', 'SMETKA C(10); ' + ('EGN L' if sys.argv[2] == '1' else 'IME C(20)'), dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
t.close()
)",
           {parent.string(), withEgn ? "1" : "0"});
}

// Shows the widget and stores its picture under the build tree. The assertion leaves only this
// helper when it fails; the calling test goes on.
void save(QWidget& w, const char* name)
{
    w.show();
    const auto png = fs::path(KB_BINARY_DIR) / "tests" / "payments" / name;
    fs::create_directories(png.parent_path());
    ASSERT_TRUE(w.grab().save(QString::fromStdString(png.string())));
}

// The started demo firm plus a folder tree for the product under the temporary root. The firm is
// not told about the folder: a test has to choose it in the dialog or store it. The account table
// belongs one level up, in gorva.parent_path().
struct Demo : reports::test::StartedDemo {
    kb::test::RecordingFolderChooser chooser;
    fs::path gorva;
    Demo()
    {
        gorva = root.path() / "Gorva" / "Firma1" / "ZapGorva";
        fs::create_directories(gorva);
    }
    frame::ZFormc& z() { return s.z; }
};

// Compares the beginning only, because the number is followed by more text in the item. Returns
// the first match, or -1 when there is none.
int rowOf(QComboBox* box, const QString& prefix)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix))
            return i;
    return -1;
}

// One dialog goes through the life of a summator: new, refused, saved, loaded and deleted, and
// then through the folder choice and the exit. The order matters, as each part starts from what
// the one before has left.
TEST(TrnGorva, TheSetUpOfTheSummators)
{
    Demo d;
    auto& pr = d.s.prompter;
    ASSERT_FALSE(d.z().oOb->Is_Gorva.empty()) << "the demo firm has the default summators";
    TrnGorva dlg(d.z(), d.chooser);
    EXPECT_EQ(dlg.folderButton()->text().toStdString(), GorvaChooseByHand);
    EXPECT_TRUE(dlg.perPersonBox()->isHidden()) << "no account table of the product";
    EXPECT_GE(rowOf(dlg.numberBox(), "001 "), 0);
    EXPECT_FALSE(dlg.saveButton()->isEnabled());

    // A new number: whole firm ticked, per person off.
    dlg.numberBox()->setEditText("050");
    // Typing alone does nothing yet; leaving the box decides whether the number is loaded or begun
    // as new.
    dlg.numberLeft();
    EXPECT_TRUE(dlg.wholeFirmBox()->isChecked());
    EXPECT_FALSE(dlg.perPersonBox()->isEnabled());
    // The number is locked while its summator is being edited, and freed again by the save. There
    // is nothing to delete, as 050 is not stored yet.
    EXPECT_FALSE(dlg.numberBox()->isEnabled());
    EXPECT_FALSE(dlg.deleteButton()->isEnabled());
    // Without elements or a name: refused, nothing stored.
    dlg.save();
    EXPECT_EQ(pr.last().text, MsgSummatorRefused);
    EXPECT_FALSE(loadSummator(d.z().firmFolder, "050"));
    dlg.nameBox()->setText("Премии");
    dlg.kindChosen(0);
    // The row is looked up by its text, so the test does not depend on the order of the list. This
    // 050 is the code of an element and only happens to equal the number of the new summator.
    const int at = [&] {
        for (int i = 0; i < dlg.availableList()->count(); ++i)
            if (dlg.availableList()->item(i)->text().startsWith("050"))
                return i;
        return -1;
    }();
    ASSERT_GE(at, 0);
    dlg.availableList()->setCurrentRow(at);
    // The flag true adds the element with a minus, which is checked below in the stored summator.
    dlg.addElement(true);
    ASSERT_EQ(dlg.formulaList()->count(), 1);
    dlg.save();
    // Read back from the firm's folder and not from the dialog, so it proves what was really
    // written.
    const auto stored = loadSummator(d.z().firmFolder, "050");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->elements[0].sign, "-");
    EXPECT_TRUE(dlg.numberBox()->isEnabled()) << "reset after the save";

    // The payment codes come from the profile with their payment kind.
    dlg.kindChosen(2);
    ASSERT_GT(dlg.availableList()->count(), 0);
    EXPECT_TRUE(dlg.availableList()->item(0)->text().endsWith("551111"));

    // Delete asks nothing.
    dlg.numberBox()->setEditText("050");
    dlg.numberLeft();
    EXPECT_TRUE(dlg.deleteButton()->isEnabled());
    pr.clear();
    dlg.remove();
    EXPECT_TRUE(pr.shown().empty());
    EXPECT_FALSE(loadSummator(d.z().firmFolder, "050"));

    // The folder still to choose: no question; a cancelled choice changes nothing.
    dlg.chooseFolder();
    ASSERT_EQ(d.chooser.calls().size(), 1u);
    EXPECT_EQ(d.chooser.calls()[0].title, FolderTitle);
    EXPECT_EQ(d.chooser.calls()[0].text, FolderPrompt);
    EXPECT_TRUE(pr.shown().empty());
    // The chooser had no scripted folder, so the text that stands for a folder still to choose
    // remains in the state.
    EXPECT_EQ(dlg.state().folder, GorvaChooseByHand);

    dlg.numberBox()->setEditText("001");
    dlg.numberLeft();
    dlg.resize(760, 520);
    save(dlg, "trn_gorva.png");

    // "Изход" with the folder to choose: Is_Gorva empty, nothing stored.
    dlg.exitDialog();
    // The value was filled at the start of the test, so it is the exit that emptied it.
    EXPECT_EQ(d.z().oOb->Is_Gorva, "");
    EXPECT_FALSE(fs::exists(d.z().firmFolder / "DirGorva.MEM"));
}

// Runs the dialog twice, with an account table first without and then with an EGN field. The field
// decides whether the per person box is shown; the loaded summator decides whether it is enabled
// and ticked.
TEST(TrnGorva, ThePerPersonBoxAndASummatorStoredPerPerson)
{
    Demo d;
    accounts(d.gorva.parent_path(), false);
    GorvaState st{d.gorva.string() + "/", 0};
    // Stores the folder for the firm, so that the dialogs below open with it already chosen.
    closeGorva(d.z(), st);
    {
        TrnGorva dlg(d.z(), d.chooser);
        EXPECT_TRUE(dlg.perPersonBox()->isHidden()) << "an account table without EGN";
    }
    // The old table goes first, as the new one has the same name but other fields.
    fs::remove(d.gorva.parent_path() / "ZapGorvaKonty.DBF");
    accounts(d.gorva.parent_path(), true);
    Summator s;
    s.number = "060";
    s.name = "Лично";
    s.perPerson = true;
    s.elements = {{"001", "Основна заплата", "+", '0', ""}};
    ASSERT_TRUE(saveSummator(d.z().firmFolder, s));
    TrnGorva dlg(d.z(), d.chooser);
    EXPECT_FALSE(dlg.perPersonBox()->isHidden());
    // Shown but not enabled, because no summator number has been entered yet.
    EXPECT_FALSE(dlg.perPersonBox()->isEnabled());
    dlg.numberBox()->setEditText("060");
    dlg.numberLeft();
    EXPECT_TRUE(dlg.perPersonBox()->isEnabled());
    EXPECT_TRUE(dlg.perPersonBox()->isChecked());
    EXPECT_FALSE(dlg.wholeFirmBox()->isChecked());
    EXPECT_TRUE(dlg.formulaList()->item(0)->text().startsWith("001")) << "the letter shown as its kind";

    // A chosen folder: the question first; No keeps it.
    d.s.prompter.script({Answer::No});
    dlg.chooseFolder();
    EXPECT_EQ(d.s.prompter.last().text, AskChangeFolder);
    // The answer No ends the call before the chooser is opened at all.
    EXPECT_TRUE(d.chooser.calls().empty());
}

// A full run: the Olvex tables and constants are prepared, the folder is chosen, the month is
// transferred, and then the previews, the booking table, the counter and the journal are checked.
// The set-up has to be on disk before transfer() reads it.
TEST(TrnGorva, TheDemoFirmBooksItsMonthAndItsJournal)
{
    Demo d;
    const fs::path firm = d.z().firmFolder;
    // The firm's Olvex set-up: definitions, texts, the peer's tables and constants.
    data::createTable(firm, data::tableDef("Zap_Olvex")).close();
    data::createTable(firm, data::tableDef("Olvex_Txt")).close();
    // Both tables are created without rows, so the journal lines counted at the end can come only
    // from this run.
    python(R"(
import sys, dbf
h = dbf.Table(sys.argv[1] + '/R3HRON4D.DBF', 'MESEC N(2,0); PACKANBR N(5,0); NOMER_DO N(6,0); KOD_OP N(1,0); STOJNOST N(14,2); SMETKA N(10,0); PARTIDA C(20); KEY_L N(3,0)', dbf_type='vfp', codepage='cp1251')
h.open(dbf.READ_WRITE)
h.close()
t = dbf.Table(sys.argv[1] + '/R3TXT4D.DBF', 'MESEC N(2,0); PACKA N(5,0); MO N(6,0); TXT1 C(60)', dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
t.close()
)",
           {firm.string()});
    SettingsFile mem;
    mem.set("Olvex_Packa", Scalar(1.0));
    mem.write(firm / "Hron_Olvex.MEM");
    {
        // The tables opened in this block are released at its end, before the dialog works on the
        // same files.
        auto t = data::openTable(firm, "Zap_Olvex");
        // Appends one definition under the code 101. Of the two added below, 604 with 3 ends up as
        // a debit line and 421 with 4 as a credit line.
        auto def = [&](const char* ska, double dk, const char* fter) {
            data::Record r(data::tableDef("Zap_Olvex").recordFields);
            r.set("KKod", Value("101"));
            r.set("S_Ka", Value(ska));
            r.set("D_K", Value(dk));
            r.set("F_Ter", Value(fter));
            data::appendRecord(t, r);
        };
        // The default summators: 001 the accrued pay, 003 the net pay.
        def("604", 3, "001");
        def("421", 4, "003");
        auto x = data::openTable(firm, "Olvex_Txt");
        data::Record r(data::tableDef("Olvex_Txt").recordFields);
        // The same code as in the definitions, which ties the text to them. The text itself is an
        // expression: the quoted words are joined with what Mesec gives for the current month.
        r.set("KKodT", Value("101"));
        r.set("KTxt", Value("'Заплати за ' + zFormc.oOb.Mesec(zFormc.oOb.CurMes)"));
        data::appendRecord(x, r);
    }

    // Every preview of the run laid out with its layout of the build tree.
    std::vector<std::string> previews;
    // Instead of opening a window, lays each list out with its real layout, looks for the title on
    // the pages and notes the layout's name. It refers to local variables and is therefore reset
    // after the transfer.
    report::setListPreviewer([&](frame::ZFormc& z, const report::ListReport& r, const report::RowSource& rows) {
        const report::LayoutLibrary library(fs::path(KB_BINARY_DIR) / "report");
        auto& host = frame::expressions(z);
        report::FixedTextMetrics metrics;
        // Keeps what follows the first backslash. Without one, npos + 1 wraps to 0 and the whole
        // name is kept.
        const std::string name = r.layout.substr(r.layout.find('\\') + 1);
        const std::string dump =
            report::dumpPages(report::paginate(library.load(name), rows, host.evaluator(), host.environment(), metrics));
        EXPECT_NE(dump.find(r.title), std::string::npos) << dump;
        previews.push_back(name);
        return true;
    });
    d.chooser.script(d.gorva);
    TrnGorva dlg(d.z(), d.chooser);
    dlg.showList();
    int asked = 0;
    // Stands in for the options dialog, which would wait for a user. It returns the month it is
    // given with option 1 and counts how often it is asked.
    dlg.setOlvexAsk([&](int month) {
        ++asked;
        return OlvexChoice{month, 1};
    });
    dlg.chooseFolder();
    // No transfer has been counted for this folder yet; after the run the settings file holds 1.
    EXPECT_EQ(dlg.state().count, 0);
    d.s.prompter.script({Answer::Yes}); // the print
    dlg.transfer();
    report::setListPreviewer({});
    // The whole list is compared, so a missing, extra or reordered preview fails as well.
    EXPECT_EQ(previews, (std::vector<std::string>{"NZapGorva", "ProtOlvex", "OboOlvex", "SumGorva"}));
    ASSERT_EQ(dlg.lastOutcome(), TransferOutcome::Written);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const std::string name = bookingTableName(d.z().oOb->CurGod, d.z().oOb->CurMes);
    ASSERT_TRUE(fs::exists(d.gorva / name));
    auto t = dbf::Table::open(d.gorva / name);
    EXPECT_EQ(t.codePageMark(), dbf::CodePageMark::Windows1251);
    EXPECT_GT(t.recordCount(), 0u);
    EXPECT_EQ(SettingsFile::read(firm / "DirGorva.MEM").number("cGorvaDBr"), 1);
    // Two definitions against a journal that began empty make two lines.
    const auto lines = data::openTable(firm, "R3Hron4d").recordCount();
    EXPECT_EQ(lines, 2u) << "604 debit and 421 credit of the accrued pay";
}

// Each case opens a new dialog, plays its steps, presses the button and compares the month and the
// option that come out.
TEST(TrnGorvaOlvex, TheMonthAndTheOption)
{
    Demo d;
    struct Case {
        const char* name;
        int opening;
        std::vector<std::string> steps; // "1", "2" an option; "m<n>" a month picked
        int month, option;
    } cases[] = {
        {"the button at once", 5, {}, 5, 1},
        {"December and option 2", 12, {"2"}, 1, 2},
        {"2, 1, 2 moves once", 5, {"2", "1", "2"}, 6, 2},
        {"a picked month stays", 5, {"m3", "2"}, 3, 2},
    };
    // Option 2 moves the opening month on by one, from 12 round to 1. In the third case the month
    // goes from 5 to 6 and does not reach 7 at the second click on option 2. In the last one month
    // 3 was picked by hand, so option 2 leaves it alone.
    for (const Case& c : cases) {
        TrnGorvaOlvex dlg(d.z(), c.opening);
        for (const std::string& s : c.steps) {
            if (s == "1")
                dlg.accrualOption()->click();
            else if (s == "2")
                dlg.bankOption()->click();
            else {
                const int m = std::stoi(s.substr(1));
                dlg.monthList()->setCurrentIndex(m - 1);
                // Setting the index from code does not emit activated, which is kept for a choice
                // by the user, so it is sent by hand. Rows count from 0: "m3" is row 2.
                emit dlg.monthList()->activated(m - 1);
            }
        }
        dlg.makeButton()->click();
        EXPECT_EQ(dlg.month(), c.month) << c.name;
        EXPECT_EQ(dlg.option(), c.option) << c.name;
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.name;
    }
    // A separate dialog for the month's name and the picture, as those of the cases are already
    // closed.
    TrnGorvaOlvex shown(d.z(), 12);
    EXPECT_EQ(shown.monthList()->currentText().toStdString(), "Декември");
    save(shown, "trn_gorva_olvex.png");
}

} // namespace
} // namespace kb::payments::ui
