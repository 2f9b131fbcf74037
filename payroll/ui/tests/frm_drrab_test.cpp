// The other employers' dialog on real tables of a firm made from the
// template (December 2026): from the pay sheet's button, and on its own over
// the employment's annual-taxation register rows.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/table_access.h"
#include "desk.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/other_employers.h"
#include "payroll/tests/fixture.h"
#include "payroll/ui/frm_drrab.h"
#include "payroll/ui/pay_sheet_page.h"
#include "platform/text.h"
#include "tests/support/help_button_check.h"

namespace kb::payroll::test {
namespace {

using data::Value;
using kb::test::ModalScript;
using ui::FrmDrRab;

constexpr const char* Egn = "8001010000";

// Indexes of the boxes.
constexpr std::size_t ZaplZap = 2;
// These two index TxtGod, the boxes of the annual row, while ZaplZap above indexes TxtDr, the
// boxes of the month, so the constants are not interchangeable.
constexpr std::size_t OblDr = 1, DobD10 = 18;

// Gives each test its own firm with one employment, "_1", in December 2026. Dialogs are opened
// through dialog() and driven by the static helpers, and results are read back with rows() or from
// the month in firm->sm().
class OtherEmployersDialog : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the tests may use firm
        // without a null check.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        firm = Firm::withPersons({salaried(Egn, "_1", 2100)}, december2026());
    }
    // ZaGod and ZaMes are the month worked, God and Mes the payment period. Months are text padded
    // to two characters, as in " 5". GodPer gets a fixed "001" so that a test can see whether a
    // save leaves it alone.
    void addRow(const char* unit, const char* zaGod, const char* zaMes, const char* god, const char* mes,
                double oblDoh)
    {
        appendRow(firm->folder(), "zDodGod",
                  {{"Egn", Value(Egn)}, {"Zveno", Value(unit)}, {"ZaGod", Value(zaGod)}, {"ZaMes", Value(zaMes)},
                   {"God", Value(god)}, {"Mes", Value(mes)}, {"OblDoh", Value(oblDoh)}, {"GodPer", Value("001")}});
    }
    std::vector<data::Record> rows() { return tableRows(firm->folder(), "zDodGod"); }
    std::unique_ptr<FrmDrRab> dialog(int curGod = 2026)
    {
        // The dialog takes the register by reference, so it is stored here first. Holding it
        // through a unique_ptr keeps its address when a later call makes the vector grow, which
        // matters where two dialogs are open in one test.
        annual.push_back(std::make_unique<AnnualRegister>(firm->z(), Egn, "_1", "01"));
        // The year is passed apart from the firm's own month, so a test can open the dialog for
        // 2006 without building another firm.
        auto d =
            std::make_unique<FrmDrRab>(firm->sm(), *annual.back(), curGod, firm->z().oOb->Mesec, firm->prompter);
        d->show();
        return d;
    }
    // The month worked chosen as the user does: the year typed and left, the month picked.
    static void chooseWorked(FrmDrRab& d, const char* year, int month)
    {
        d.CboZaGod->setEditText(year);
        // setEditText does not emit editingFinished, so the signal is sent by hand to stand for
        // leaving the box.
        emit d.CboZaGod->lineEdit()->editingFinished();
        d.CboZaMes->setCurrentIndex(month - 1);
    }
    static void set(QDoubleSpinBox* box, double v)
    {
        // setValue alone emits only the value-changed signals; editingFinished has to follow to
        // act as a finished entry.
        box->setValue(v);
        emit box->editingFinished();
    }
    static void setPayment(FrmDrRab& d, const char* year, int month)
    {
        d.CboGod->setEditText(year);
        emit d.CboGod->lineEdit()->editingFinished();
        // Month 0 gives index -1, which clears the choice; the refused-period test uses this for
        // "none chosen".
        d.CboMes->setCurrentIndex(month - 1);
    }

    std::unique_ptr<Firm> firm;
    // Declared after firm and so destroyed before it, since the registers are built on the firm's
    // context.
    std::vector<std::unique_ptr<AnnualRegister>> annual; // one per dialog, outliving it
};

TEST_F(OtherEmployersDialog, FromThePaySheetTheMonthReachesTheComputation)
{
    ui::PaySheetPage page(firm->z());
    std::vector<bool> toolOn, treeOn;
    // The three hooks given are changeTool, treeEnabled and toolbarHeight; the rest stay empty.
    page.setHooks({[&](bool on) { toolOn.push_back(on); }, [&](bool on) { treeOn.push_back(on); }, [] { return 0; }});
    page.show();
    page.FillFish();
    ModalScript modal;
    // Taken before the first dialog opens, as the values that cancelling must leave in place.
    const OtherEmployers before = OtherEmployers::of(firm->sm());
    const double contributions = firm->sm().OsgDoo;

    // "Отказ" at once: nothing changes.
    modal.then([](QWidget& w) {
        auto* d = dynamic_cast<FrmDrRab*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        EXPECT_EQ(d->windowTitle().toStdString(), FrmDrRab::Caption);
        EXPECT_FALSE(d->CmdOk->isEnabled());
        EXPECT_FALSE(d->CboGod->isEnabled());
        d->CmdCancel->click();
    });
    page.CommandGroup4[2]->click();
    // An empty script proves that the dialog really opened; otherwise the checks inside the lambda
    // would never have run.
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_EQ(OtherEmployers::of(firm->sm()), before);
    EXPECT_FALSE(page.btnSave->isEnabled());
    EXPECT_EQ(toolOn, (std::vector<bool>{false, true}));

    // 2000.00 insured elsewhere leaves 300.00 under the ceiling of 2300.00.
    modal.then([](QWidget& w) {
        auto& d = dynamic_cast<FrmDrRab&>(w);
        // Eight characters with the point and two decimals leave five digits before the point,
        // hence 99999.99.
        EXPECT_DOUBLE_EQ(d.TxtDr[0]->maximum(), 99999.99) << "DrOblDoh is N(8,2)";
        set(d.TxtDr[ZaplZap], 2000);
        ASSERT_TRUE(d.CmdOk->isEnabled());
        // Only a box of the month was changed, so the flag for annual edits stays off although
        // "OK" is enabled.
        EXPECT_FALSE(d.ChNatr);
        d.CmdOk->click();
    });
    page.CommandGroup4[2]->click();
    EXPECT_DOUBLE_EQ(firm->sm().ZaplZap, 2000);
    EXPECT_TRUE(page.btnSave->isEnabled());
    // One entry after two dialogs: the cancelled one left the tree alone, and the accepted one
    // locked it because the sheet now holds unsaved changes.
    EXPECT_EQ(treeOn, (std::vector<bool>{false}));
    // The base drops from about 2100 to 300, roughly a seventh, so half is a wide margin that
    // needs no exact rate.
    EXPECT_LT(firm->sm().OsgDoo, contributions / 2) << "the month computed with the other insurable income";
    EXPECT_TRUE(rows().empty()) << "no annual row without a month worked";
    page.save();
    auto t = data::openTable(firm->folder(), "zMesIzm");
    EXPECT_DOUBLE_EQ(data::readRows(t).front().record.get("ZaplZap").asNumber(), 2000);
}

TEST_F(OtherEmployersDialog, AnAccumulatedRowIsShownAndSavedInPlace)
{
    addRow("_1", "2026", "11", "2026", "12", 1500);
    addRow("_1", "2026", "11", "2026", "11", 200); // the advance of the month
    // The key "_12" begins with "_1", so matching units by prefix would wrongly add 2024 to the
    // years.
    addRow("_12", "2024", " 5", "2024", " 5", 99);
    auto d = dialog();
    ASSERT_EQ(d->CboZaGod->count(), 1) << "the years of this employment only";
    EXPECT_EQ(d->CboZaGod->itemText(0), "2026");

    chooseWorked(*d, "2026", 11);
    EXPECT_FALSE(d->NewGod);
    EXPECT_TRUE(d->CboGod->isEnabled());
    EXPECT_EQ(d->CboGod->currentText(), "2026");
    // Index 11 is December, so the row paid in month 12 was picked and not the advance paid in
    // month 11.
    EXPECT_EQ(d->CboMes->currentIndex(), 11);
    EXPECT_DOUBLE_EQ(d->TxtGod[0]->value(), 1500);
    // Filling the boxes from a stored row must not count as an edit.
    EXPECT_FALSE(d->CmdOk->isEnabled());

    set(d->TxtGod[OblDr], 640.5);
    EXPECT_TRUE(d->ChNatr);
    EXPECT_TRUE(d->CmdOk->isEnabled());
    d->CmdOk->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(d->NewIzch);
    const std::vector<data::Record> after = rows();
    // Still three rows: the shown one was updated, not appended again.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_DOUBLE_EQ(after[0].get("OblDr").asNumber(), 640.5);
    EXPECT_EQ(text::trim(after[0].get("GodPer").asText()), "001") << "the annual items stay";
    EXPECT_DOUBLE_EQ(after[1].get("OblDr").asNumber(), 0) << "the advance row is not the one shown";
    EXPECT_DOUBLE_EQ(after[1].get("OblDoh").asNumber(), 200);
    EXPECT_TRUE(firm->prompter.shown().empty());
}

TEST_F(OtherEmployersDialog, AMonthWithoutARowInsertsOne)
{
    auto d = dialog();
    chooseWorked(*d, "2026", 3);
    EXPECT_TRUE(d->NewGod);
    EXPECT_TRUE(d->CboGod->currentText().isEmpty());
    EXPECT_EQ(d->CboMes->currentIndex(), -1);
    for (QDoubleSpinBox* b : d->TxtGod)
        EXPECT_DOUBLE_EQ(b->value(), 0);
    setPayment(*d, "2026", 3);
    set(d->TxtGod[DobD10], 12);
    d->CmdOk->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const std::vector<data::Record> after = rows();
    ASSERT_EQ(after.size(), 1u);
    // The month is stored padded to two characters, the same form that addRow uses for " 5".
    EXPECT_EQ(after[0].get("ZaMes").asText(), " 3");
    EXPECT_EQ(after[0].get("God").asText(), "2026");
    EXPECT_DOUBLE_EQ(after[0].get("DobD10").asNumber(), 12);
    EXPECT_EQ(text::trim(after[0].get("Zveno").asText()), "_1");
}

TEST_F(OtherEmployersDialog, AWrongPaymentPeriodIsRefusedAndTheMonthIsStillTaken)
{
    struct Case {
        const char* what;
        const char* year;
        int month; // 0: none chosen
        std::string_view message;
    } cases[] = {
        {"a month before the month worked", "2026", 2, MsgPaidBeforeWorked},
        {"no month in a later year", "2027", 0, MsgPeriodIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        firm->prompter.clear();
        auto d = dialog();
        set(d->TxtDr[0], 10);
        chooseWorked(*d, "2026", 3);
        // The first case pays in February 2026 for work in March 2026; the second gives a year but
        // leaves the month at index -1.
        setPayment(*d, c.year, c.month);
        set(d->TxtGod[0], 5);
        d->CmdOk->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        EXPECT_EQ(firm->prompter.last().text, c.message);
        EXPECT_EQ(firm->prompter.last().title, frame::TitleAttention);
        EXPECT_TRUE(d->NewIzch);
        // The month's part is taken over even though the annual part is refused, so the caller
        // still has to recompute, which NewIzch reports.
        EXPECT_DOUBLE_EQ(firm->sm().DrOblDoh, 10);
        EXPECT_TRUE(rows().empty());
    }
}

TEST_F(OtherEmployersDialog, AfterTheWarningTheNewMonthWorkedIsKeptAndTakesTheEdits)
{
    addRow("_1", "2026", "11", "2026", "12", 1500);
    auto d = dialog();
    chooseWorked(*d, "2026", 11);
    set(d->TxtGod[OblDr], 77);
    // November has an unsaved edit at this point, which is what brings up the warning.
    d->CboZaMes->setCurrentIndex(2); // March
    EXPECT_EQ(firm->prompter.last().text, MsgAnnualUnsaved);
    EXPECT_EQ(d->CboZaMes->currentIndex(), 2) << "the new choice stays";
    EXPECT_DOUBLE_EQ(d->TxtGod[OblDr]->value(), 77);
    d->CmdOk->click();
    const std::vector<data::Record> after = rows();
    // March had no row, so saving adds one beside November's: 77 goes to the new row and November
    // keeps 0.
    ASSERT_EQ(after.size(), 2u);
    for (const data::Record& r : after) {
        const bool march = text::trim(r.get("ZaMes").asText()) == "3";
        EXPECT_DOUBLE_EQ(r.get("OblDr").asNumber(), march ? 77 : 0) << "November stays as stored";
    }
}

TEST_F(OtherEmployersDialog, YearBoxesAndTheDonationsCaption)
{
    kb::testing::expectHelpButton([this] { return dialog(); }, 20200);
    auto d = dialog(2006);
    EXPECT_EQ(d->LblDobD10->text().toStdString(), "Дарения 10%:");
    // 2006 and 2007 are the two sides of the year at which the caption changes.
    EXPECT_EQ(dialog(2007)->LblDobD10->text().toStdString(), "Дарения 5%:");
    d->CboZaGod->setEditText("1990");
    emit d->CboZaGod->lineEdit()->editingFinished();
    EXPECT_TRUE(d->CboZaGod->currentText().isEmpty()) << "1990 is refused";
    // A month alone is not enough: the year was just emptied, so the payment period and the annual
    // boxes stay disabled until chooseWorked supplies both.
    d->CboZaMes->setCurrentIndex(0);
    EXPECT_FALSE(d->CboGod->isEnabled()) << "no month worked chosen";
    EXPECT_FALSE(d->TxtGod[0]->isEnabled());
    chooseWorked(*d, "2005", 1);
    EXPECT_TRUE(d->CboGod->isEnabled());
    EXPECT_TRUE(d->TxtGod[0]->isEnabled());
}

} // namespace
} // namespace kb::payroll::test
