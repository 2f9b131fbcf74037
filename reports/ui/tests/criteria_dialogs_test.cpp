/*
 * Drives the criteria dialogs directly, without the reports page, and checks what they return and
 * which controls they offer. Most tests share a fixture that creates a demo firm in a temporary
 * folder and starts a session on it, so expected values are taken from the firm's own registers
 * instead of being fixed. The tests set controls, click the buttons and read the results, and save
 * pictures of the dialogs on the way. The last test needs no firm and checks where execPlaced()
 * puts a dialog.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMainWindow>
#include <QRadioButton>
#include <QToolBar>

#include <filesystem>

#include "desk.h"
#include "frame/zpbl.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// The criteria dialogs on the demo firm.
struct DemoCriteria : public ::testing::Test {
    // Without the template firm the tests are skipped, not failed. The demo files must be in place
    // before startUp() opens them.
    void SetUp() override
    {
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        test::makeDemo(program);
        session.startUp(program);
    }
    // Also checks what each pictured dialog must keep: it is modal and has no close button in its
    // frame, so it is left through its own buttons. The dialog is shown before the grab, and the
    // picture goes under the build folder.
    static void screenshot(QDialog& d, const char* name)
    {
        EXPECT_TRUE(d.isModal());
        EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
        d.show();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "reports" / name;
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(d.grab().save(QString::fromStdString(shot.string())));
    }
    frame::ZFormc& z() { return session.z; }

    // Declared before the session, so the session is destroyed first, while its folder is still
    // there.
    kb::testing::TempDir root;
    fs::path program;
    test::DemoSession session;
};

// Two dialogs are opened in turn on the same firm folder. The first is accepted with a bank and a
// bearer; the second must start with both, which shows that they were stored for the firm and not
// kept in the object.
TEST_F(DemoCriteria, BDecFillsTheBearerAndRemembersPerFirm)
{
    std::vector<BDecBearer> bearers = bDecBearers(*z().wzPerson);
    ASSERT_FALSE(bearers.empty());
    {
        BDecDialog d(z().firmFolder, bearers);
        EXPECT_EQ(d.declarationDate(), Date::today());
        EXPECT_TRUE(d.Text3->text().isEmpty());
        // The spaces around the name are deliberate: the second dialog must show it trimmed.
        d.Text3->setText(QStringLiteral(" Банка ДСК "));
        d.Combo1->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user.
        // The test emits it by hand so that the bearer's number and position are filled in.
        emit d.Combo1->activated(0);
        EXPECT_EQ(d.Text5->text().toStdString(), bearers[0].egn);
        EXPECT_EQ(d.Text4->text().toStdString(), bearers[0].position);
        screenshot(d, "frmBDec.png");
        d.btnOk->click();
        EXPECT_TRUE(d.lRet);
    }
    BDecDialog again(z().firmFolder, bearers);
    EXPECT_EQ(again.Text3->text().toStdString(), "Банка ДСК");
    EXPECT_EQ(again.Combo1->currentText().toStdString(), bearers[0].caption);
    again.btnCancel->click();
    EXPECT_FALSE(again.lRet);
}

// The values of Old are those the branch of kind 11 relies on: 0 ends it without a list, and 2 is
// passed on as true.
TEST_F(DemoCriteria, OldBolAndSpis)
{
    {
        OldBolDialog d;
        screenshot(d, "frmOldBol.png");
        d.btnCancel->click();
        EXPECT_EQ(d.Old, 0);
    }
    {
        OldBolDialog d;
        d.Option2->click();
        d.btnOk->click();
        EXPECT_EQ(d.Old, 2);
    }
    SpisDialog d;
    EXPECT_EQ(d.List1->count(), 23);
    d.List1->item(5)->setSelected(true); // "Адрес"
    d.moves[1]->click();
    ASSERT_EQ(d.List2->count(), 1);
    // One line of the list can stand for several fields: moving the address brings three field
    // names, joined by commas in the item's user data.
    EXPECT_EQ(d.List2->item(0)->data(Qt::UserRole).toString().toStdString(), "zkNasm,zkPKod,zkAdres");
    d.List1->item(0)->setSelected(true);
    // A double click moves a line just as the button does, so the second list grows from one to
    // two.
    emit d.List1->itemDoubleClicked(d.List1->item(0));
    EXPECT_EQ(d.List2->count(), 2);
    screenshot(d, "frmSpis.png");
    d.btnOk->click();
    EXPECT_TRUE(d.lRet);
}

// Follows the variant box through its three states: enabled with two variants, visible but
// disabled with one, hidden with none. The demo registers may hold no years or leavers, so those
// checks allow for empty lists.
TEST_F(DemoCriteria, DodGodYearLeaverAndStatistics)
{
    const data::Cursor reg = firmCursor(z(), "zDodGod");
    const auto years = registerYears(reg);
    const auto gone = leavers(firmCursor(z(), "zKadri"), firmCursor(z(), "zPerson"), reg);
    {
        YearDialog d(years, gone, {"Вариант 1", "Вариант 2"});
        EXPECT_EQ(d.windowTitle().toStdString(), "Избор на година");
        EXPECT_TRUE(d.Combo3->isVisibleTo(&d) && d.Combo3->isEnabled());
        EXPECT_FALSE(d.Option1->isVisibleTo(&d));
        if (!years.empty())
            d.Combo1->setCurrentIndex(0);
        // The first line of the box stands for no leaver, hence one line more than there are
        // leavers. It also shifts the positions: gone[0] is at index 1.
        EXPECT_EQ(d.Combo2->count(), static_cast<int>(gone.size()) + 1);
        EXPECT_EQ(d.leaver(), "");
        if (!gone.empty()) {
            d.Combo2->setCurrentIndex(1);
            EXPECT_EQ(d.leaver(), gone[0].egn);
            EXPECT_EQ(d.Combo2->currentText().toStdString(), gone[0].egn);
        }
        screenshot(d, "frmDodGod.png");
        d.btnOk->click();
        EXPECT_TRUE(d.lRet);
        // With no years in the register the dialog returns no year at all, not a zero.
        EXPECT_EQ(d.year(), years.empty() ? std::nullopt : std::optional<int>(years[0]));
        EXPECT_EQ(d.variant(), "Вариант 1");
    }
    {
        YearDialog d(years, gone, {"Единствен"});
        EXPECT_FALSE(d.Combo3->isEnabled()); // one variant: nothing to choose
        d.btnCancel->click();
        EXPECT_FALSE(d.lRet);
    }
    {
        // A leaver is shown in four columns and read as the personal number.
        YearDialog d({2016, 2015}, {{"8001010000", "Иван", "Петров", "Иванов"}}, {});
        d.Combo2->setCurrentIndex(1);
        EXPECT_EQ(d.leaver(), "8001010000");
        EXPECT_EQ(d.Combo2->currentText().toStdString(), "8001010000");
        EXPECT_EQ(d.Combo2->model()->columnCount(), 4);
        EXPECT_FALSE(d.Combo3->isVisibleTo(&d)); // no document output
    }
    YearDialog d(years, gone, {}, YearDialog::Mode::Statistics);
    EXPECT_TRUE(d.Option1->isVisibleTo(&d));
    EXPECT_FALSE(d.Combo2->isVisibleTo(&d) || d.Combo3->isVisibleTo(&d));
    d.Option2->click();
    EXPECT_EQ(d.option(), 2);
    screenshot(d, "frmDodGod_statistics.png");
}

// The period fields depend on the year: they are shown up to 2013 and hidden after it. The first
// block follows the demo firm's year, whichever side it falls on, and the second passes 2013
// itself so that the older form is always tested.
TEST_F(DemoCriteria, SrokGrOnlyFinishesAndXroGrDefaults)
{
    const frame::ZPbl& o = *z().oOb;
    {
        SrokGrDialog d(srokGrDefaults(z()), {});
        EXPECT_EQ(d.windowTitle().toStdString(),
                  o.CurGod > 2013 ? "Данни за лицето" : "Сумата е изплатена за периода");
        EXPECT_EQ(d.Text1->isVisibleTo(&d), o.CurGod <= 2013);
        EXPECT_FALSE(d.Check1->isChecked());
        EXPECT_FALSE(d.Combo1->isEnabled());
        EXPECT_EQ(d.findChildren<QPushButton*>().size(), 1); // only "Край"
        screenshot(d, "frmSrokGr.png");
        d.btnOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        // The older years ask for the period, which starts as the current month.
        SrokGrDialog d(reports::srokGrDefaults(o.BegDat, o.EndDat, 2013, false, 0), {"А", "Б"});
        // Two entries are passed here, which enables Combo1; the empty list above left it
        // disabled.
        EXPECT_TRUE(d.Text1->isVisibleTo(&d) && d.Combo1->isEnabled());
        EXPECT_EQ(d.from(), o.BegDat);
        EXPECT_EQ(d.to(), o.EndDat);
        screenshot(d, "frmSrokGr_2013.png");
    }
    XroGrDialog d(xroGrDefaults(z(), false));
    EXPECT_EQ(d.from(), o.BegGod);
    EXPECT_EQ(d.to(), o.EndGod);
    EXPECT_FALSE(d.Check2->isEnabled() || d.Check2->isChecked());
    screenshot(d, "frmXroGr.png");
    d.btnCancel->click();
    EXPECT_FALSE(d.lRet);
    // The flag given to xroGrDefaults() decides Check2: false leaves it disabled and clear, true
    // ticks it.
    XroGrDialog one(xroGrDefaults(z(), true));
    EXPECT_TRUE(one.Check2->isChecked());
    one.btnOk->click();
    EXPECT_TRUE(one.lRet);
}

// The box first offers the years of the leave register without the current one, in the register's
// order. Option3 then puts the current year in the first line.
TEST_F(DemoCriteria, Otp19ReadsTheLeaveRegister)
{
    const auto d = makeOtp19Dialog(z());
    const int current = z().oOb->CurGod;
    std::vector<int> expected;
    for (const int y : registerYears(firmCursor(z(), "NachOtp")))
        if (y != current)
            expected.push_back(y);
    ASSERT_EQ(d->Combo1->count(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(d->Combo1->itemText(static_cast<int>(i)).toInt(), expected[i]);
    d->Option3->click();
    EXPECT_EQ(d->Combo1->itemText(0).toInt(), current);
    screenshot(*d, "frmOtp19.png");
}

TEST(ReportDialogs, ShownAtTheMainWindowsBottomRightAboveTheToolbar)
{
    QMainWindow main;
    main.resize(800, 600);
    auto* bar = new QToolBar(&main);
    bar->setFixedHeight(30);
    main.addToolBar(Qt::BottomToolBarArea, bar);
    auto* page = new QWidget(&main);
    main.setCentralWidget(page);
    main.show();
    QDialog dlg(page);
    dlg.setFixedSize(200, 100);
    // execPlaced() blocks until the dialog closes, so the step that reads the position and closes
    // it is queued beforehand. A count of 0 steps left afterwards proves that the dialog really
    // appeared.
    kb::test::ModalScript modal;
    QPoint at;
    modal.then([&](QWidget& w) {
        at = w.pos();
        w.close();
    });
    execPlaced(dlg);
    EXPECT_EQ(modal.left(), 0u);
    // Within the windows' frames (a pixel or two on the offscreen screen).
    const QPoint expected = main.mapToGlobal(QPoint(800 - 200 - 10, 600 - 100 - 30));
    EXPECT_NEAR(at.x(), expected.x(), 2);
    EXPECT_NEAR(at.y(), expected.y(), 2);
}

} // namespace
} // namespace kb::reports::ui
