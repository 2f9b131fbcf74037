// The firm folder for the institute's desktop program made at the first
// activation of the demo firm once the program is found beside the firms:
// the dialog asks the sender's kind and office, and its choices go into
// the Company file. The dialog is saved as build/tests/benefits/noi_xml_cfg.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "benefits/ui/noi_xml_cfg.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/ui/tests/demo_desk.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits::ui {
namespace {

namespace fs = std::filesystem;

class NoiDemo : public payroll::test::DemoDesk {};

using kb::testing::readFile;

TEST_F(NoiDemo, TheFirstActivationMakesTheFirmFolderOnce)
{
    if (!makeDemo())
        GTEST_SKIP() << "the build made no template firm";
    startProgram();
    frame::ZPbl& ob = *window->zformc().oOb;
    EXPECT_FALSE(ob.lNoiXml);
    EXPECT_TRUE(ob.NoiPath.empty());
    // The desktop program installed beside the firms, as the firm's start finds it.
    const fs::path noi = firm.parent_path() / "NOI";
    fs::create_directories(noi);
    std::ofstream(noi / "NSSI.DeskTop.exe") << "";
    ob.lNoiXml = true;

    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "benefits" / "noi_xml_cfg.png";
    fs::create_directories(png.parent_path());
    bool shot = false;
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<NoiXmlCfg*>(&w);
        ASSERT_NE(d, nullptr) << w.metaObject()->className() << " " << w.windowTitle().toStdString();
        EXPECT_EQ(d->windowTitle().toStdString(), NoiXmlCfg::Caption);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(d->Option1->isChecked());
        EXPECT_EQ(d->Combo1->currentText().toStdString(), "София-град"); // the persons' district
        QApplication::processEvents();
        shot = d->grab().save(QString::fromStdString(png.string()));
        static_cast<QDialog*>(d)->reject(); // Escape leaves it open
        EXPECT_TRUE(d->isVisible());
        d->Option2->setChecked(true);
        d->Command1->click();
    });
    window->Activate();
    EXPECT_TRUE(shot);
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_EQ(ob.NoiPath, "..\\NOI\\c_205123457");
    const fs::path folder = noi / "c_205123457";
    const std::string company = readFile(folder / "c_205123457.xml");
    EXPECT_NE(company.find("<FlagDelegated>true</FlagDelegated>"), std::string::npos) << company;
    EXPECT_NE(company.find("<NSSI_RO>22</NSSI_RO><NSSI_RO_Name>София-град</NSSI_RO_Name>"), std::string::npos);
    EXPECT_NE(readFile(folder / "Insured.xml").find("<Insured>"), std::string::npos);
    for (const auto& s : prompter.shown())
        ADD_FAILURE() << s.text;

    // The next activation finds the path set: nothing asked.
    window->Activate();
    EXPECT_EQ(modal.dialogsSeen(), 2);
}

} // namespace
} // namespace kb::benefits::ui
