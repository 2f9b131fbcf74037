// The certificate's input dialogs on the demo installation: report kind 4 of
// the reports page for Мария (7503120443) with a stored art. 22в declaration
// of two children, a final recalculation taken through FrmSlBelVid and
// frmSlBel07. The dialogs are saved as build/tests/annual/frm_slbel_vid.png
// and frm_slbel07.png.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "annual/child_relief.h"
#include "annual/slbel_inputs.h"
#include "annual/ui/frm_deca.h"
#include "annual/ui/frm_slbel.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "desk.h"
#include "platform/settings_file.h"
#include "reports/tax_certificate.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/reports_page.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::annual::ui {
namespace {

namespace fs = std::filesystem;

constexpr const char* Person = "7503120443";

template <class D>
D& dialog(QWidget& w)
{
    auto* d = qobject_cast<D*>(&w);
    EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
    return *d;
}

void shoot(QWidget& w, const char* name)
{
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "annual" / name;
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(w.grab().save(QString::fromStdString(png.string())));
}

struct Certificate : public ::testing::Test {
    void SetUp() override
    {
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        reports::test::makeDemo(program);
        fs::create_directories(program / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), program / "report" / e.path().filename());
        session.startUp(program);
        page = std::make_unique<reports::ui::ReportsPage>(session.z);
        page->setKind(4);
        registerCertificateInputs(nullptr);
        year = session.z.oOb->CurGod;
        addRegisterMonths();
    }
    void TearDown() override { reports::registerCertificateDialogs({}, {}); }

    void addRegisterMonths()
    {
        const fs::path firm = session.z.firmFolder;
        if (!data::tableExists(firm, "zDodGod"))
            data::createTable(firm, data::tableDef("zDodGod")).close();
        auto t = data::openTable(firm, "zDodGod");
        for (int mes = 1; mes <= 3; ++mes) {
            data::Record r(data::fieldsOf(t));
            r.set("Egn", data::Value(std::string(Person)));
            r.set("VidOsig", data::Value(std::string("01")));
            r.set("God", data::Value(std::to_string(year)));
            r.set("ZaGod", data::Value(std::to_string(year)));
            r.set("Mes", data::Value(" " + std::to_string(mes)));
            r.set("ZaMes", data::Value(" " + std::to_string(mes)));
            r.set("OblDoh", data::Value(2000.0));
            r.set("Lov", data::Value(277.8));
            r.set("DodMes", data::Value(172.22));
            data::appendRecord(t, r);
        }
    }
    void declareTwoChildren()
    {
        const fs::path firm = session.z.firmFolder;
        if (!data::tableExists(firm, "Dekl_22"))
            data::createTable(firm, data::tableDef("Dekl_22")).close();
        auto t = data::openTable(firm, "Dekl_22");
        kb::testing::appendNamedRows(t, {{{"DkEgn", data::Value(std::string(Person))},
                                          {"DGod", data::Value(static_cast<double>(year))},
                                          {"Cl22G", data::Value(false)},
                                          {"Deca4R", data::Value(2.0)}}});
    }
    void confirmYear(QWidget& w)
    {
        auto& d = dialog<reports::ui::YearDialog>(w);
        d.Combo1->setCurrentIndex(d.Combo1->findData(year));
        d.btnOk->click();
    }
    void finalRecalc(QWidget& w, bool shot)
    {
        auto& d = dialog<FrmSlBelVid>(w);
        EXPECT_EQ(d.windowTitle().toStdString(), FrmSlBelVid::Caption);
        EXPECT_FALSE(d.Check2->isVisible()) << "hidden after 2014";
        EXPECT_TRUE(d.Command2->isVisible());
        d.Option[1]->setChecked(true);
        d.Check1->setChecked(true);
        EXPECT_FALSE(d.Option[1]->isEnabled());
        if (shot)
            shoot(d, "frm_slbel_vid.png");
        d.Command1->click();
    }

    kb::testing::TempDir root;
    fs::path program;
    reports::test::DemoSession session;
    kb::test::ModalScript modal;
    std::unique_ptr<reports::ui::ReportsPage> page;
    int year = 0;
};

TEST_F(Certificate, AFinalRecalculationWithTheDeclaredChildren)
{
    frame::ZFormc& z = session.z;
    z.Egn = Person;
    z.Par = "";
    declareTwoChildren();
    const fs::path mem = z.firmFolder / std::string(SlBelMemName);

    modal.then([&](QWidget& w) { confirmYear(w); });
    modal.then([&](QWidget& w) { finalRecalc(w, true); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmSlBel07>(w);
        EXPECT_EQ(d.windowTitle().toStdString(), FrmSlBel07::Caption);
        EXPECT_TRUE(fs::exists(mem)) << "the defaults are written at once";
        EXPECT_EQ(d.Text[15]->text(), "400") << "two declared children";
        EXPECT_EQ(d.Text[16]->text(), "0");
        EXPECT_FALSE(d.employers->isVisible());
        EXPECT_TRUE(d.reliefs->isVisible());
        EXPECT_EQ(d.Label10->text().toStdString(), CaptionText10Abroad);
        EXPECT_FALSE(d.Text[12]->isEnabled());
        d.Check1->click();
        EXPECT_EQ(d.Text[12]->text(), "7920.00");
        EXPECT_TRUE(d.Text[12]->isEnabled());
        d.Text[7]->setText("50");
        d.Text[10]->setText("120.50");

        // A relief of 300 is refused, on leaving the box and at "Край".
        d.Text[15]->setText("300");
        EXPECT_FALSE(d.leaveText15());
        EXPECT_EQ(session.prompter.last().text, MsgCl22v);
        EXPECT_EQ(session.prompter.last().title, TitleCl22);
        session.prompter.clear();
        d.btnEnd->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(session.prompter.shown().size(), 1u);
        d.Text[15]->setText("400");
        d.Text[16]->setText("2500");
        EXPECT_FALSE(d.leaveText16());
        EXPECT_EQ(session.prompter.last().text, MsgCl22g);
        d.Text[16]->setText("0");
        session.prompter.clear();
        shoot(d, "frm_slbel07.png");
        d.btnEnd->click();
        EXPECT_FALSE(d.isVisible());
    });
    modal.then([&](QWidget& w) { w.close(); }); // the preview
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    const reports::ReportRun* run = page->dispatcher().lastRun();
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->cRep.empty());
    EXPECT_EQ(run->vars.find("n22v")->asNumber(), 400);
    EXPECT_EQ(run->vars.find("nOsgDoo")->asNumber(), 50);
    EXPECT_EQ(run->vars.find("nGrDogAvs")->asNumber(), 120.5);
    EXPECT_EQ(run->vars.find("nLosg")->asNumber(), 7920);
    EXPECT_EQ(run->vars.find("nVidBel")->asNumber(), 2);
    const SettingsFile f = SettingsFile::read(mem);
    EXPECT_EQ(f.text("MSlBl_Key"), Person);
    EXPECT_EQ(f.number("MSlBl_PKB"), 50);
    EXPECT_FALSE(f.contains("MSlBl_DataP"));

    // "Отказ": the file unchanged, no certificate.
    const std::string before = f.format();
    modal.then([&](QWidget& w) { confirmYear(w); });
    modal.then([&](QWidget& w) { finalRecalc(w, false); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmSlBel07>(w);
        EXPECT_EQ(d.Text[7]->text(), "50.00");
        d.Text[7]->setText("99");
        d.btnCancel->click();
    });
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());
    EXPECT_EQ(SettingsFile::read(mem).format(), before);
}

TEST_F(Certificate, TheChildReliefOfTwoChildren)
{
    frame::ZFormc& z = session.z;
    z.Egn = Person;
    z.Par = "";
    ChildRelief core(z.firmFolder, {Person, ""}, year);
    for (const auto& [egn, name] : {std::pair{"1545120008", "Иван"}, {"1846011234", "Елена"}}) {
        Child c;
        c.egnD = egn;
        c.imeD = name;
        c.prezD = "Петров";
        c.famD = "Стоянов";
        c.rd = childBirthDate(egn);
        c.typR = "01";
        c.drVid = "75";
        core.saveChild(c, std::nullopt);
    }

    modal.then([&](QWidget& w) { confirmYear(w); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmSlBelVid>(w);
        d.Command2->click();
        d.Command1->click();
    });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmDeca>(w);
        EXPECT_EQ(d.windowTitle().toStdString(), FrmDeca::Caption);
        EXPECT_EQ(d.Label19->text(), "2/2");
        EXPECT_EQ(d.Text[4]->text(), "1846011234") << "the last child shown";
        EXPECT_EQ(d.Text[5]->text(), "01.06.2018");
        EXPECT_TRUE(d.Command2->isEnabled());
        EXPECT_FALSE(d.saveChild->isEnabled());
        shoot(d, "frm_deca.png");

        // A change not saved: ">>", "<<" and "Запис" refused.
        d.Text[2]->setText(QStringLiteral("Петрова"));
        emit d.Text[2]->textEdited(d.Text[2]->text());
        EXPECT_TRUE(d.saveChild->isEnabled()) << "complete without the other parent under '75'";
        session.prompter.clear();
        d.Command1->click();
        d.Command2->click();
        d.btnSave->click();
        ASSERT_EQ(session.prompter.shown().size(), 3u);
        EXPECT_EQ(session.prompter.shown()[0].text, "Не сте записали направенит промени!");
        EXPECT_EQ(session.prompter.shown()[1].text, "Не сте записали направенит промени!");
        EXPECT_EQ(session.prompter.shown()[2].text, "Има незаписани данни за дете. Запишете данните и опитайте пак.");
        d.saveChild->click();
        EXPECT_EQ(d.Label19->text(), "2/2");
        d.Command2->click();
        EXPECT_EQ(d.Label19->text(), "1/2");
        EXPECT_EQ(d.Text[1]->text(), "Иван");

        // The declaration with its other parent's declaration.
        d.Combo4->setCurrentIndex(0);
        d.Text[10]->setText(QStringLiteral("Мария"));
        d.Text[12]->setText(QStringLiteral("Стоянова"));
        d.Text[13]->setText(QStringLiteral("8107150103"));
        session.prompter.clear();
        session.prompter.script({frame::Answer::Yes});
        d.btnSave->click();
        EXPECT_FALSE(d.isVisible());
    });
    modal.then([&](QWidget& w) { w.close(); }); // the plain certificate's preview
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    ChildRelief stored(z.firmFolder, {Person, ""}, year);
    stored.load(false, true);
    ASSERT_TRUE(stored.declaration());
    EXPECT_EQ(stored.declaration()->deca4R, 2);
    EXPECT_EQ(stored.children()[1].child.prezD, "Петрова");
    EXPECT_EQ(declaredReliefs(z.firmFolder, {Person, ""}, year).cl22v, 400);
}

} // namespace
} // namespace kb::annual::ui
