// The pay sheet in the main window on the demo installation, made afresh in
// the test's folder as kb_mkdemo makes it: the person on sick leave shown,
// a percentage changed, and the guards of the tree, the page frame and the
// closing while the sheet holds the change. The page is saved as
// build/tests/payroll/pay_sheet.png, the item editor as frmpera.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "Empty/tool/demo_build.h"
#include "calendar/ui/frm_bbol.h"
#include "calendar/ui/frm_gotp.h"
#include "calendar/ui/frm_notp.h"
#include "frame/ui/emp_gvrs.h"
#include "app/main_window.h"
#include "demo_desk.h"
#include "desk.h"
#include "frame/ui/guards.h"
#include "frame/ui/ole1.h"
#include "frame/ui/tree_nodes.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "frame/kinds.h"
#include "payroll/ui/frm_cistas.h"
#include "payroll/ui/frm_6egn.h"
#include "payroll/ui/frm_pera.h"
#include "payroll/ui/frm_pomd.h"
#include "payroll/ui/pay_sheet_page.h"
#include "app/firm_data_page.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/ui/frm_percent.h"
#include "payroll/ui/frm_drrab.h"
#include "payroll/ui/trn_doo_dod.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

namespace fs = std::filesystem;
using app::MainWindow;

class Demo : public DemoDesk {
protected:
    void SetUp() override
    {
        if (!makeDemo())
            GTEST_SKIP() << "the build made no template firm";
        startProgram();
    }
    void TearDown() override
    {
        if (window && !window->ended() && window->paySheetPage()->saveEnabled())
            window->paySheetPage()->cancel();
        window.reset();
    }
    // The pay sheet of the employment with the tree key.
    void showSheetOf(const std::string& key)
    {
        window->resize(1280, 820);
        window->show();
        window->Pageframe1()->setCurrentIndex(1);
        click(key);
    }
};

TEST_F(Demo, ThePersonOnSickLeaveAndTheGuardsOfAChangedSheet)
{
    showSheetOf("8002031601_2");
    frame::ZFormc& z = window->zformc();
    payroll::ui::PaySheetPage& sheet = *window->paySheetPage();
    ASSERT_EQ(z.Egn, "8002031601");
    EXPECT_EQ(window->activePage(), 2);
    EXPECT_GT(sheet.accrualModel->rowCount(), 0);
    EXPECT_EQ(sheet.accrualModel->rowCount(), z.oSm->Broj_N);
    EXPECT_TRUE(sheet.CommandGroup1[0]->isEnabled());
    EXPECT_FALSE(sheet.btnSave->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());
    const std::string node = window->Ole1Tree()->nodes().node(*window->Ole1Tree()->nodes().find("8002031601_2")).text;
    EXPECT_NE(node.find("Иван Стефанов Колев"), std::string::npos);

    QApplication::processEvents();
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "payroll" / "pay_sheet.png";
    fs::create_directories(png.parent_path());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(png.string())));

    // The item editor on an absence, as the user sees it; cancelled.
    const fs::path editorPng = png.parent_path() / "frmpera.png";
    bool shot = false;
    modal.then([&](QWidget& w) {
        auto* e = dynamic_cast<payroll::ui::FrmPera*>(&w);
        ASSERT_NE(e, nullptr);
        const int row = e->Combo1->findData(z.oN->SeekKod("030"));
        ASSERT_GE(row, 0);
        e->Combo1->setCurrentIndex(row);
        emit e->Combo1->activated(row);
        e->Command1->click(); // the help text
        QApplication::processEvents();
        shot = e->grab().save(QString::fromStdString(editorPng.string()));
        e->btnCancel->click();
    });
    sheet.CommandGroup1[0]->click();
    EXPECT_TRUE(shot);
    EXPECT_FALSE(sheet.btnSave->isEnabled());

    // A changed percentage: the tree is off, and the page change and the
    // closing are refused with the pay sheet's message.
    QDoubleSpinBox* box = sheet.percentBoxes[1];
    box->setValue(box->value() + 0.4);
    emit box->editingFinished();
    ASSERT_TRUE(sheet.btnSave->isEnabled());
    EXPECT_FALSE(window->Ole1Tree()->isEnabled());
    window->Pageframe1()->setCurrentIndex(0);
    EXPECT_EQ(window->activePage(), 2);
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, frame::ui::guards::PaySheetChanged);
    prompter.clear();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompter.last().text, frame::ui::guards::PaySheetChanged);
    // A tree selection fired from elsewhere is refused the same way.
    prompter.clear();
    window->Ole1Tree()->Click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, frame::ui::guards::PaySheetChanged);
    EXPECT_EQ(z.Egn, "8002031601");

    // "Отказ" drops the change and lets the tree work again.
    sheet.CommandGroup3[1]->click();
    EXPECT_FALSE(sheet.btnSave->isEnabled());
    EXPECT_TRUE(window->Ole1Tree()->isEnabled());
}

// The dialog drawn over the main window where it stands, as one picture.
bool saveOver(QWidget& window, QWidget& dialog, const fs::path& png)
{
    QApplication::processEvents();
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    painter.drawPixmap(frame::ui::dialogPosition(window.size(), dialog.size(), 0), dialog.grab());
    painter.end();
    fs::create_directories(png.parent_path());
    return shot.save(QString::fromStdString(png.string()));
}

TEST_F(Demo, TheSickAndLeaveBasesOfThePersonOnSickLeave)
{
    showSheetOf("8002031601_2");
    frame::ZFormc& z = window->zformc();
    payroll::ui::PaySheetPage& sheet = *window->paySheetPage();
    ASSERT_EQ(z.Egn, "8002031601");
    const fs::path shots = fs::path(KB_BINARY_DIR) / "tests" / "calendar";

    // "База болнични": the demo's six closed months; a box left and "Край".
    bool shot = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<calendar::ui::FrmBBol*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        for (int r = 1; r <= 6; ++r)
            EXPECT_GT(d->box(r, calendar::SickBaseGrid::Doh)->value(), 0) << "row " << r;
        EXPECT_NE(d->TxtSr80->text(), "0.00");
        shot = saveOver(*window, *d, shots / "frm_bbol.png");
        emit d->box(1, calendar::SickBaseGrid::OtrD)->editingFinished();
        d->TxtBolOtRab->setValue(4);
        d->CmdOk->click();
    });
    z.oSm->Ob = -1; // a mark that only a computation of the month clears
    sheet.CommandGroup4[0]->click();
    EXPECT_TRUE(shot);
    EXPECT_DOUBLE_EQ(z.oSm->Ob, -1) << "no computation after the sickness base";
    EXPECT_DOUBLE_EQ(z.oSm->BolDoo, 4);
    EXPECT_TRUE(sheet.btnSave->isEnabled());
    EXPECT_FALSE(window->Ole1Tree()->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());
    sheet.CommandGroup3[1]->click();

    // "База отпуски" with the demo's register: FrmNOtp on a year of it.
    shot = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<calendar::ui::FrmNOtp*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        // A year of the register, or last year with the proposed percentages.
        d->CboGod->setEditText(d->CboGod->count() > 0 ? d->CboGod->itemText(0)
                                                      : QString::number(z.oOb->CurGod - 1));
        EXPECT_TRUE(d->BalSave->isEnabled());
        shot = saveOver(*window, *d, shots / "frm_notp.png");
        d->CmdCancel->click();
    });
    sheet.CommandGroup4[1]->click();
    EXPECT_TRUE(shot);
    EXPECT_FALSE(sheet.btnSave->isEnabled());

    // Without the register, FrmGOtp; "Край" recomputes and enables "Запис".
    for (const auto& e : fs::directory_iterator(z.firmFolder))
        if (e.path().stem().string() == "NACHOTP" || e.path().stem().string() == "NachOtp")
            fs::remove(e.path());
    shot = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<calendar::ui::FrmGOtp*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        shot = saveOver(*window, *d, shots / "frm_gotp.png");
        QDoubleSpinBox* days = d->box(calendar::ui::LeaveField::RPlOtp);
        days->setValue(days->value() + 1);
        emit days->editingFinished();
        d->CmdOk->click();
    });
    const double allowed = z.oSm->RPlOtp;
    z.oSm->Ob = -1;
    sheet.CommandGroup4[1]->click();
    EXPECT_TRUE(shot);
    EXPECT_GT(z.oSm->Ob, 0) << "the month computed again";
    EXPECT_DOUBLE_EQ(z.oSm->RPlOtp, allowed + 1);
    EXPECT_TRUE(sheet.btnSave->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(Demo, GrossFromNetOfAPersonWithTheClass)
{
    showSheetOf("7503120443_1");
    frame::ZFormc& z = window->zformc();
    ASSERT_EQ(z.Egn, "7503120443");
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "payroll" / "frm_cistas.png";
    fs::create_directories(png.parent_path());
    bool shot = false;
    double computed = 0;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<payroll::ui::FrmCistas*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        EXPECT_TRUE(d->ChkKlas->isChecked()) << "the month holds the class accrual";
        EXPECT_TRUE(d->TxtStag->isEnabled());
        EXPECT_GT(d->TxtPrag->value(), 0);
        EXPECT_FALSE(d->CmdCalc->isEnabled());
        EXPECT_FALSE(d->CmdTake->isEnabled());
        d->TxtPrag->setValue(d->TxtPrag->value() + 10);
        d->TxtStag->setValue(d->TxtStag->value() + 1);
        EXPECT_FALSE(d->CmdCalc->isEnabled()) << "no net, no computation";
        d->TxtNet->setValue(1500);
        d->CmdCalc->click();
        const double first = d->TxtZap->value();
        d->TxtStag->setValue(d->TxtStag->value() - 1);
        EXPECT_FALSE(d->TxtZap->isVisible()) << "a changed input hides the result";
        EXPECT_FALSE(d->CmdTake->isEnabled());
        d->TxtPrag->setValue(d->TxtPrag->value() - 10);
        d->CmdCalc->click();
        ASSERT_TRUE(d->TxtZap->isVisible());
        EXPECT_FALSE(d->CmdCalc->isEnabled());
        computed = d->TxtZap->value();
        EXPECT_LT(first, computed) << "one more year of class needs less salary";
        QApplication::processEvents();
        shot = d->grab().save(QString::fromStdString(png.string()));
        d->TxtZap->setValue(computed + 19); // overwritten before it is taken
        d->CmdTake->click();
    });
    double box = 0;
    EXPECT_TRUE(payroll::ui::grossFromNetInto(z, window.get(), {}, [&box](double v) { box = v; }));
    EXPECT_TRUE(shot);
    EXPECT_GT(computed, 1500);
    EXPECT_DOUBLE_EQ(box, computed + 19);
    EXPECT_TRUE(prompter.shown().empty());

    // The child-aid dialog on the same month (the demo year's fourth button
    // is the benefit documents' form, so it is opened directly).
    payroll::ui::FrmPomD aid(payroll::ChildAid::of(*z.oSm), z.oOb->BegDat, prompter, window.get());
    aid.TxtBrDeca->setValue(1);
    aid.TxtSum7->setValue(35);
    aid.setModal(false); // shown for the picture, not run
    aid.show();
    QApplication::processEvents();
    EXPECT_TRUE(aid.grab().save(QString::fromStdString((png.parent_path() / "frm_pomd.png").string())));
    aid.CmdCancel->click();

    // The co-insured persons' dialog for two persons.
    payroll::ui::Frm6Egn coInsured(2, "8002031601", "0", {}, prompter, window.get());
    coInsured.setModal(false);
    coInsured.show();
    QApplication::processEvents();
    EXPECT_TRUE(coInsured.grab().save(QString::fromStdString((png.parent_path() / "frm_6egn.png").string())));
    coInsured.CmdCancel->click();
}

TEST_F(Demo, OtherEmployersAndTheTransferBetweenTheUnitsOfAPerson)
{
    showSheetOf("9512090875_1");
    frame::ZFormc& z = window->zformc();
    payroll::ui::PaySheetPage& sheet = *window->paySheetPage();
    ASSERT_EQ(z.Egn, "9512090875");
    ASSERT_EQ(z.Par, "_1");

    // "Др. работодат.": 300.00 insured elsewhere this month, "Край".
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "payroll" / "frm_drrab.png";
    bool shot = false;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<payroll::ui::FrmDrRab*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        d->TxtDr[2]->setValue(300);
        emit d->TxtDr[2]->editingFinished();
        shot = saveOver(*window, *d, png);
        d->CmdOk->click();
    });
    sheet.CommandGroup4[2]->click();
    EXPECT_TRUE(shot);
    EXPECT_DOUBLE_EQ(z.oSm->ZaplZap, 300);
    EXPECT_TRUE(sheet.btnSave->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());
    sheet.CommandGroup3[1]->click(); // "Отказ"
    EXPECT_DOUBLE_EQ(z.oSm->ZaplZap, 0);

    // Without DAN_EMI.DBF "Осигурителни проценти" opens the percentage replacement.
    window->Pageframe1()->setCurrentIndex(3);
    ASSERT_EQ(window->activePage(), 4);
    bool percentages = false;
    modal.then([&](QWidget& w) {
        percentages = dynamic_cast<frame::ui::FrmPercent*>(&w) != nullptr;
        w.close();
    });
    window->firmDataView()->btnPercent->click();
    EXPECT_TRUE(percentages);

    // With it, the transfer: Администрация to Цех 1, where the person's month
    // then holds the first employment's taxable income.
    data::createTable(z.firmFolder, data::tableDef("DAN_EMI")).close();
    double taxable = 0;
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<payroll::ui::TrnDooDod*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        d->CboOt->setCurrentIndex(d->CboOt->findData(QString("_1")));
        d->CboKam->setCurrentIndex(d->CboKam->findData(QString("_21")));
        ASSERT_TRUE(d->CmdTrn->isEnabled());
        QApplication::processEvents();
        EXPECT_TRUE(saveOver(*window, *d, png.parent_path() / "trn_doo_dod.png"));
        d->CmdTrn->click();
    });
    window->firmDataView()->btnPercent->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(prompter.shown().empty());
    ASSERT_TRUE(z.wzPersonRow);
    EXPECT_EQ(z.Par, "_1") << "the selection and its sheet as they were";
    taxable = z.oSm->OblSum;
    EXPECT_GT(taxable, 0);
    window->Pageframe1()->setCurrentIndex(1);
    click("9512090875_21");
    ASSERT_EQ(z.Par, "_21");
    EXPECT_NEAR(z.oSm->DrOblDoh, taxable, 0.005);
}

} // namespace
} // namespace kb::payroll::test
