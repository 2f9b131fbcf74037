// The certificate's input dialogs on the demo installation: report kind 4 of
// the reports page for Мария (7503120443) with a stored art. 22в declaration
// of two children, a final recalculation taken through FrmSlBelVid and
// frmSlBel07. The dialogs are saved as build/tests/annual/frm_slbel_vid.png
// and frm_slbel07.png.

#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QTest>

#include <filesystem>

#include "annual/child_relief.h"
#include "annual/slbel_inputs.h"
#include "annual/ui/frm_deca.h"
#include "annual/ui/frm_slbel.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "desk.h"
#include "frame/multi_firm.h"
#include "platform/docx.h"
#include "platform/settings_file.h"
#include "platform/typed_input.h"
#include "reports/tax_certificate.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/reports_page.h"
#include "tests/support/office_convert.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::annual::ui {
namespace {

namespace fs = std::filesystem;

// Plays the user through the certificate's dialogs and then checks what reached the report
// variables, the settings file, the tables and the Word document. The Certificate fixture builds a
// demo installation in a temporary folder, starts a session on it and registers the dialogs. Two
// tests go through the reports page: they queue one step per expected window in the modal script,
// then click the button that opens the first. The two frmDeca tests construct the dialog directly
// on a ChildRelief core and call its widgets without a script. Data is keyed by person and year,
// so this identifier and the fixture's year recur in both the setup and the checks.
constexpr const char* Person = "7503120443";

// Narrows the plain widget that the modal script passes in to the dialog a step expects. On a
// mismatch the failure carries the title of the window that did come up, which shows where the
// sequence went astray.
template <class D>
D& dialog(QWidget& w)
{
    auto* d = qobject_cast<D*>(&w);
    EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
    return *d;
}

// As a user types: over the box's whole text.
void type(QLineEdit& box, const QString& text)
{
    // Key clicks go through the box's own input handling and emit textEdited, which setText does
    // not. Selecting first makes the first key replace the old text instead of adding to it.
    box.selectAll();
    QTest::keyClicks(&box, text);
}

// Saves the widget as it looks at the moment of the call, so a call belongs before the click that
// closes the dialog or changes what the picture should show.
void shoot(QWidget& w, const char* name)
{
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "annual" / name;
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(w.grab().save(QString::fromStdString(png.string())));
}

// Googletest makes a new fixture object for each test, so the installation, the stored children
// and the settings file of one test are not seen by the next.
struct Certificate : public ::testing::Test {
    void SetUp() override
    {
        // The skip returns from SetUp at once and the test body is not run. The page pointer is
        // still null then, and TearDown does not touch it.
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        reports::test::makeDemo(program);
        fs::create_directories(program / "report");
        // The report files are copied over those the demo may already hold, and before the session
        // starts. Subfolders are passed over.
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), program / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
        session.startUp(program);
        page = std::make_unique<reports::ui::ReportsPage>(session.z);
        page->setKind(4);
        registerCertificateInputs(nullptr);
        // Read after startUp, which sets up the firm object, and before addRegisterMonths, which
        // writes the year into its rows.
        year = session.z.oOb->CurGod;
        addRegisterMonths();
    }
    // The registration lives outside the fixture, so it is replaced with empty callbacks to keep
    // it from reaching into a later test.
    void TearDown() override { reports::registerCertificateDialogs({}, {}); }

    // Gives Person three months of income in the register, so that the certificate has something
    // to report. The table is created first if the demo firm lacks it, and closed again before
    // being opened for appending.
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
            // Months are text two characters wide; a single leading blank is enough here because
            // the loop stops at 3.
            r.set("Mes", data::Value(" " + std::to_string(mes)));
            r.set("ZaMes", data::Value(" " + std::to_string(mes)));
            r.set("OblDoh", data::Value(2000.0));
            r.set("Lov", data::Value(277.8));
            // The tax agrees with the two amounts above it: 2000 less 277.80 leaves 1722.20, and a
            // tenth of that is 172.22.
            r.set("DodMes", data::Value(172.22));
            data::appendRecord(t, r);
        }
    }
    // Writes the declaration's row straight into the table, without child rows and without going
    // through ChildRelief. The count of 2 in Deca4R is what frmSlBel07 later turns into its
    // default relief. The year is a number here, unlike the text years of the register.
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
    // Looks the year up by the item's data rather than by its position in the list. A year that is
    // not offered gives index -1, which would leave the box with no selection.
    void confirmYear(QWidget& w)
    {
        auto& d = dialog<reports::ui::YearDialog>(w);
        d.Combo1->setCurrentIndex(d.Combo1->findData(year));
        d.btnOk->click();
    }
    // Takes the final recalculation path through FrmSlBelVid. It is used twice in one test, and
    // `shot` keeps the second pass from saving the picture again.
    void finalRecalc(QWidget& w, bool shot)
    {
        auto& d = dialog<FrmSlBelVid>(w);
        EXPECT_EQ(d.windowTitle().toStdString(), FrmSlBelVid::Caption);
        EXPECT_FALSE(d.Check2->isVisible()) << "hidden after 2014";
        EXPECT_TRUE(d.Command2->isVisible());
        // The option is chosen before Check1 is ticked, because ticking it disables the option, as
        // the check below shows.
        d.Option[1]->setChecked(true);
        d.Check1->setChecked(true);
        EXPECT_FALSE(d.Option[1]->isEnabled());
        if (shot)
            shoot(d, "frm_slbel_vid.png");
        d.Command1->click();
    }

    // Members are destroyed in reverse order, so the page goes before the session it refers to,
    // and the session before the temporary folder that holds its files.
    kb::testing::TempDir root;
    fs::path program;
    reports::test::DemoSession session;
    kb::test::ModalScript modal;
    std::unique_ptr<reports::ui::ReportsPage> page;
    int year = 0;
};

// Passes through the certificate twice. The first pass tries refused values, corrects them and
// ends with "Край"; the second changes a box and cancels, after which the settings file must read
// exactly as before.
TEST_F(Certificate, AFinalRecalculationWithTheDeclaredChildren)
{
    frame::ZFormc& z = session.z;
    z.Egn = Person;
    z.Par = "";
    declareTwoChildren();
    const fs::path mem = z.firmFolder / std::string(SlBelMemName);
    // The relief of two children in the year: whole amounts without decimals.
    const double twoChildren = 2 * childReliefAmounts(year).perChild;
    // Follows the format of the dialog's box: a whole total such as 500 reads "500", while 511.29
    // keeps its two decimals.
    const QString twoChildrenText =
        QString::number(twoChildren, 'f', twoChildren == std::trunc(twoChildren) ? 0 : 2);

    // The steps are queued before the click further down, since that click does not return until
    // the modal dialogs have been dealt with. They are used in the order queued, and each has to
    // close its own window for the next one to appear.
    modal.then([&](QWidget& w) { confirmYear(w); });
    modal.then([&](QWidget& w) { finalRecalc(w, true); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmSlBel07>(w);
        EXPECT_EQ(d.windowTitle().toStdString(), FrmSlBel07::Caption);
        EXPECT_TRUE(fs::exists(mem)) << "the defaults are written at once";
        EXPECT_EQ(d.Text[15]->text(), twoChildrenText) << "two declared children";
        EXPECT_EQ(d.Text[16]->text(), "0");
        EXPECT_FALSE(d.employers->isVisible());
        EXPECT_TRUE(d.reliefs->isVisible());
        EXPECT_EQ(d.Label10->text().toStdString(), CaptionText10Abroad);
        EXPECT_FALSE(d.Text[12]->isEnabled());
        // A click rather than setChecked, because only a click emits clicked(). Ticking the box
        // fills Text[12] and enables it, and the 7920 is looked for again in the report's
        // variables.
        d.Check1->click();
        EXPECT_EQ(d.Text[12]->text(), "7920.00");
        EXPECT_TRUE(d.Text[12]->isEnabled());
        d.Text[7]->setText("50");
        d.Text[10]->setText("120.50");

        // A relief of 300 is refused, on leaving the box and at "Край".
        d.Text[15]->setText("300");
        // The check is called directly, so the test does not depend on the window system moving
        // the focus.
        EXPECT_FALSE(d.leaveText15());
        EXPECT_EQ(session.prompter.last().text, *checkCl22v(300, year));
        EXPECT_EQ(session.prompter.last().title, TitleCl22);
        // Emptied so that the count after "Край" covers that click alone: a single refusal, with
        // the dialog still open.
        session.prompter.clear();
        d.btnEnd->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(session.prompter.shown().size(), 1u);
        // Two children at the year's amount.
        d.Text[15]->setText(twoChildrenText);
        d.Text[16]->setText("2500");
        EXPECT_FALSE(d.leaveText16());
        EXPECT_EQ(session.prompter.last().text, *checkCl22g(2500, year));
        // Put back to an accepted value, so that the next refusal can come from Text[7] alone.
        d.Text[16]->setText("0");
        // An amount that is not one: "Край" refused, the box as it was.
        type(*d.Text[7], "5O");
        session.prompter.clear();
        d.btnEnd->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(session.prompter.last().text,
                  typed::amountRefusal("Лични вноски за доб. осиг. за безраб. и/или проф.квалиф.", "5O", 2));
        EXPECT_EQ(d.Text[7]->text(), "50");
        session.prompter.clear();
        shoot(d, "frm_slbel07.png");
        d.btnEnd->click();
        EXPECT_FALSE(d.isVisible());
    });
    modal.then([&](QWidget& w) { w.close(); }); // the preview
    page->Command1->click();
    // Nothing left in the script proves that every expected window appeared, the preview included.
    EXPECT_EQ(modal.left(), 0u);
    const reports::ReportRun* run = page->dispatcher().lastRun();
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->cRep.empty());
    // The values come from the boxes filled above: n22v from Text[15], nOsgDoo from Text[7],
    // nGrDogAvs from Text[10] and nLosg from Text[12].
    EXPECT_EQ(run->vars.find("n22v")->asNumber(), twoChildren);
    EXPECT_EQ(run->vars.find("nOsgDoo")->asNumber(), 50);
    EXPECT_EQ(run->vars.find("nGrDogAvs")->asNumber(), 120.5);
    EXPECT_EQ(run->vars.find("nLosg")->asNumber(), 7920);
    // The kind that results from Option[1] together with Check1 in finalRecalc.
    EXPECT_EQ(run->vars.find("nVidBel")->asNumber(), 2);
    // Read back from disk, so the check covers what "Край" stored and not the dialog's memory. The
    // file is marked with the person's identifier and carries the 50 of Text[7].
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
        // Now filled from the stored number and shown with two decimals; in the first pass the box
        // held the text "50" just as it was set.
        EXPECT_EQ(d.Text[7]->text(), "50.00");
        // This 99 must not reach the file.
        d.Text[7]->setText("99");
        d.btnCancel->click();
    });
    // No preview step is queued this time, because cancelling produces no certificate. A run is
    // still recorded, but with an empty cRep.
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());
    EXPECT_EQ(SettingsFile::read(mem).format(), before);
}

// Takes the other way through FrmSlBelVid: its Command2 leads to frmDeca, where a child is edited
// and the declaration saved. The effects are then checked in the tables, in the relief computed
// from them and in the filled document.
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
        // The birth date comes from the identifier, where 40 is added to the month for births from
        // 2000 on. So 1846011234 gives year 18, month 46 - 40 = 6 and day 01, the 01.06.2018
        // expected in Text[5] below.
        c.rd = childBirthDate(egn);
        c.typR = "01";
        // Under this code a child is complete without another parent, which is why nullopt can be
        // saved with it.
        c.drVid = "75";
        core.saveChild(c, std::nullopt);
    }

    modal.then([&](QWidget& w) { confirmYear(w); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<FrmSlBelVid>(w);
        // The next queued step handles the frmDeca this brings up. No option is touched here, so
        // Command1 goes on to the plain certificate and frmSlBel07 does not appear.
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

        // A change not saved: ">>", "<<" and "Запис" refused.
        d.Text[2]->setText(QStringLiteral("Петрова"));
        // setText does not emit textEdited, so the signal is sent by hand; the dialog relies on it
        // to notice that the user changed something.
        emit d.Text[2]->textEdited(d.Text[2]->text());
        EXPECT_TRUE(d.saveChild->isEnabled()) << "complete without the other parent under '75'";
        // Cleared so that the three clicks below account for exactly the three messages, in the
        // order of the clicks.
        session.prompter.clear();
        d.Command1->click();
        d.Command2->click();
        d.btnSave->click();
        ASSERT_EQ(session.prompter.shown().size(), 3u);
        EXPECT_EQ(session.prompter.shown()[0].text, "Не сте записали направенит промени!");
        EXPECT_EQ(session.prompter.shown()[1].text, "Не сте записали направенит промени!");
        EXPECT_EQ(session.prompter.shown()[2].text, "Има незаписани данни за дете. Запишете данните и опитайте пак.");
        // Saving keeps the position at 2/2 and lifts the refusal, so the following "<<" moves to
        // the first child.
        d.saveChild->click();
        EXPECT_EQ(d.Label19->text(), "2/2");
        d.Command2->click();
        EXPECT_EQ(d.Label19->text(), "1/2");
        EXPECT_EQ(d.Text[1]->text(), "Иван");

        // The other parent found among the staff, and declaring once the
        // child is saved.
        d.Combo6->setCurrentIndex(d.Combo6->findData(QStringLiteral("01")));
        // setCurrentIndex does not emit activated, which is reserved for a choice by the user, so
        // it is sent by hand to enable Text[14].
        emit d.Combo6->activated(d.Combo6->currentIndex());
        EXPECT_TRUE(d.Text[14]->isEnabled());
        d.Text[14]->setText(QStringLiteral("8807051235"));
        // The identifier is found among the staff, and the names in Text[6] and Text[8] are filled
        // in from there without being typed.
        emit d.Text[14]->textEdited(d.Text[14]->text());
        EXPECT_EQ(d.Text[6]->text(), "Мария");
        EXPECT_EQ(d.Text[8]->text(), "Николова");
        EXPECT_EQ(d.Combo5->currentIndex(), 0);
        EXPECT_TRUE(d.saveChild->isEnabled());
        shoot(d, "frm_deca.png");
        d.saveChild->click();
        // Once the child is saved, the declaration's own boxes for the other parent hold the same
        // person.
        EXPECT_EQ(d.Text[13]->text(), "8807051235");
        EXPECT_EQ(d.Text[10]->text(), "Мария");
        EXPECT_EQ(d.Text[12]->text(), "Николова");
        session.prompter.clear();
        // The answer is queued before the click, because saving the declaration asks for
        // confirmation.
        session.prompter.script({frame::Answer::Yes});
        d.btnSave->click();
        EXPECT_FALSE(d.isVisible());
    });
    modal.then([&](QWidget& w) { w.close(); }); // the plain certificate's preview
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    // A new ChildRelief reads the tables afresh, so the checks do not depend on what the dialog or
    // the first core still hold in memory.
    ChildRelief stored(z.firmFolder, {Person, ""}, year);
    stored.load(false, true);
    ASSERT_TRUE(stored.declaration());
    EXPECT_EQ(stored.declaration()->deca4R, 2);
    EXPECT_EQ(stored.children()[1].child.prezD, "Петрова");
    // The same relief as seen by the certificate: two declared children at the year's amount per
    // child.
    EXPECT_DOUBLE_EQ(*declaredReliefs(z.firmFolder, {Person, ""}, year).cl22v, 2 * childReliefAmounts(year).perChild);

    // The declaration's document, opened by the desktop.
    const fs::path doc =
        z.firmFolder / "ZapWord" / Person / ("dekl-detsa_" + Date::today().toDtos() + ".docx");
    ASSERT_TRUE(fs::exists(doc));
    ASSERT_FALSE(session.shell.opened().empty());
    // The path handed to the desktop must be the very file found above.
    EXPECT_EQ(session.shell.opened().back().target, doc.string());
    const docx::Document filled = docx::Document::open(doc);
    // The checks pin the template's layout: the first number is the table, the next two the place
    // in it. A template with rows added or removed would fail here before a user saw values in the
    // wrong cells.
    EXPECT_EQ(filled.cell(4, 3, 2), "Петър") << "the declarant's names from the staff";
    EXPECT_EQ(filled.rowCount(5), 24);
    EXPECT_EQ(filled.cell(5, 15, 1), "Елена");
    EXPECT_EQ(filled.cell(5, 9, 1), "Мария") << "the first child's other parent";
    EXPECT_EQ(filled.cell(8, 5, 1), "Иван") << "the only child the other parent shares";
    // Empty because the second child was saved without another parent.
    EXPECT_EQ(filled.cell(8, 7, 1), "");
    // The checks on the document itself end here; the text of the printed form can be compared
    // only where an office program is installed.
    if (!kb::testing::officeAvailable())
        return;
    const std::string pdf = kb::testing::officePdfText(doc);
    EXPECT_NE(pdf.find("Петър"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find('~'), std::string::npos);
}

// Starts with a child stored under another declarant and follows it into this one's list. The same
// dialog then serves for the focus checks and for saving a declaration, and a second one shows
// what was saved.
TEST_F(Certificate, FrmDecaTakesAChildOfAnotherDeclarantAndChecksIdentifiersOnLeaving)
{
    frame::ZFormc& z = session.z;
    const std::string moved = "0545120120";
    {
        // Kept in its own block so that the other declarant's core is gone before the one under
        // test is created.
        ChildRelief other(z.firmFolder, {"8002031601", ""}, year);
        Child c;
        c.egnD = moved;
        c.egnTypD = 1;
        c.imeD = "Калина";
        c.prezD = "Иванова";
        c.famD = "Колева";
        // Set relative to the session's year, so that the child is of age whatever year the demo
        // uses. The identifier itself encodes 2005, so the date is given here rather than derived
        // from it.
        c.rd = *Date::fromYmd(year - 19, 5, 12);
        c.mld = false;
        c.typR = "02";
        c.drVid = "01";
        c.egn2 = "8807051235";
        c.telk = true;
        other.saveChild(c, OtherParent{"8807051235", 3, "Мария", "Георгиева", "Николова"});
    }
    ChildRelief core(z.firmFolder, {Person, ""}, year);
    FrmDeca d(core, year, frame::templateFolderOf(z), session.prompter);
    QWidget main;
    main.resize(1000, 700);
    // The dialog is placed 10 in from the right edge and just above a toolbar 30 high: 1000 - 10 =
    // 990 and 700 - 30 = 670.
    d.placeOn(&main, 30);
    EXPECT_EQ(d.x() + d.width(), main.mapToGlobal(QPoint(0, 0)).x() + 990) << "at the bottom right";
    EXPECT_EQ(d.y() + d.height(), main.mapToGlobal(QPoint(0, 0)).y() + 670) << "above the toolbar";
    EXPECT_EQ(d.Label19->text(), "0/0");

    session.prompter.clear();
    d.Text[4]->setText(QString::fromStdString(moved));
    // Entering the identifier looks up the child, fills the boxes from the other declarant's
    // record and warns once about its age.
    emit d.Text[4]->textEdited(d.Text[4]->text());
    ASSERT_EQ(session.prompter.shown().size(), 1u);
    EXPECT_EQ(session.prompter.shown()[0].text, "Лицето е пълнолетно! Отстранете проблема!");
    EXPECT_EQ(d.Text[1]->text(), "Калина");
    EXPECT_EQ(d.Text[5]->text(), QString::fromStdString(Date::fromYmd(year - 19, 5, 12)->toText()));
    EXPECT_FALSE(d.Check3->isChecked());
    EXPECT_TRUE(d.Check5->isChecked());
    EXPECT_EQ(d.Combo1->currentData().toString(), "02");
    EXPECT_EQ(d.Combo6->currentData().toString(), "01");
    EXPECT_EQ(d.Text[14]->text(), "8807051235");
    EXPECT_EQ(d.Text[6]->text(), "Мария");
    // The kinds are counted from 1 and the list from 0, so the stored 3 appears at index 2.
    EXPECT_EQ(d.Combo5->currentIndex(), 2) << "its other parent's kind";
    EXPECT_TRUE(d.deleteChild->isEnabled());
    // Setting the text from code does not emit editingFinished, so leaving the box is imitated
    // before the child can be saved.
    emit d.Text[4]->editingFinished();
    ASSERT_TRUE(d.saveChild->isEnabled());
    d.saveChild->click();
    EXPECT_EQ(d.Label19->text(), "1/1");
    // Loaded again after the dialog's save, so the list comes from the tables.
    core.load(false, false);
    ASSERT_EQ(core.children().size(), 1u);
    EXPECT_EQ(core.children()[0].child.famD, "Колева") << "moved to this declarant";

    // A filled identifier that fails the check cannot be left.
    struct Leave {
        QLineEdit* box;
        const char* text;
        Qt::FocusReason reason;
        bool refused;
    };
    // 8807051235 passes the check digit: its weighted sum is 159, which leaves 5 when divided by
    // 11, the last digit. 1234567891 sums to 285, which leaves 10, counted as 0, while its last
    // digit is 1. An empty box may be left, since there is nothing to check.
    const Leave leaves[] = {
        {d.Text[13], "1234567891", Qt::TabFocusReason, true},
        {d.Text[14], "1234567891", Qt::MouseFocusReason, true},
        {d.Text[13], "8807051235", Qt::TabFocusReason, false},
        {d.Text[13], "", Qt::TabFocusReason, false},
        {d.Text[13], "1234567891", Qt::ActiveWindowFocusReason, false}, // another window, not leaving the box
    };
    for (const Leave& l : leaves) {
        session.prompter.clear();
        l.box->setText(QString::fromUtf8(l.text));
        // The event is built by hand to control the reason, which decides whether the check runs.
        // sendEvent delivers it before returning and does not take ownership, so a local object
        // will do.
        QFocusEvent out(QEvent::FocusOut, l.reason);
        QCoreApplication::sendEvent(l.box, &out);
        ASSERT_EQ(session.prompter.shown().size(), l.refused ? 1u : 0u) << l.box->objectName().toStdString() << " "
                                                                         << l.text << " " << l.reason;
        if (l.refused)
            EXPECT_EQ(session.prompter.shown()[0].text, "Грешно въведено ЕГН! Отстранете проблема!");
    }

    // The declaration saved, then shown again with its other parent's kind.
    d.Text[14]->setText(QStringLiteral("8807051235"));
    // The loop left the failing identifier in both boxes, so both are refilled before the
    // declaration is saved.
    d.Text[13]->setText(QStringLiteral("8807051235"));
    d.Text[10]->setText(QStringLiteral("Мария"));
    d.Text[12]->setText(QStringLiteral("Николова"));
    d.Combo3->setCurrentIndex(d.Combo3->findData(QStringLiteral("02")));
    session.prompter.clear();
    session.prompter.script({frame::Answer::Yes});
    d.btnSave->click();
    ASSERT_EQ(session.prompter.shown().size(), 1u);
    EXPECT_EQ(session.prompter.shown()[0].text, "Желаете ли запис на декларацията и разпечатване?");
    // A second dialog on the same core has to show the saved kind and identifier, and can delete
    // the declaration now that there is one.
    FrmDeca again(core, year, frame::templateFolderOf(z), session.prompter);
    EXPECT_EQ(again.Combo3->currentData().toString(), "02");
    EXPECT_EQ(again.Text[13]->text(), "8807051235");
    EXPECT_TRUE(again.btnDelete->isEnabled());

    // Under art. 22г the disabled child is listed; unticking its disability warns.
    again.Check9->click();
    EXPECT_EQ(again.Label19->text(), "1/1");
    EXPECT_EQ(again.Text[16]->text(), "1");
    session.prompter.clear();
    again.Check5->click();
    ASSERT_EQ(session.prompter.shown().size(), 1u);
    EXPECT_EQ(session.prompter.shown()[0].text, "Ако сте направили декларация по чл.22г не забравяйте да я изтриете!");
    EXPECT_FALSE(again.saveChild->isEnabled());
    // The unticked disability is an unsaved change, so a Yes is ready for a question on
    // cancelling.
    session.prompter.script({frame::Answer::Yes});
    again.btnCancel->click();
}

// Fills a declaration that could be saved and then spoils one box at a time. Each refusal must
// come before the confirmation, restore the box and leave nothing stored; at the end, corrected
// values go through.
TEST_F(Certificate, FrmDecaRefusesACountOrADateThatIsNotOneAndStoresNothing)
{
    frame::ZFormc& z = session.z;
    ChildRelief core(z.firmFolder, {Person, ""}, year);
    Child c;
    c.egnD = "1545120008";
    c.imeD = "Иван";
    c.famD = "Стоянов";
    c.rd = childBirthDate(c.egnD);
    c.typR = "01";
    c.drVid = "75";
    core.saveChild(c, std::nullopt);
    FrmDeca d(core, year, frame::templateFolderOf(z), session.prompter);
    d.Text[13]->setText(QStringLiteral("8807051235"));
    d.Text[10]->setText(QStringLiteral("Мария"));
    d.Text[12]->setText(QStringLiteral("Николова"));
    d.Text[19]->setText(QStringLiteral("0"));
    // Both date boxes start with today's date, so this is what they must return to after a
    // refusal.
    const QString today = QString::fromStdString(Date::today().toText());

    // `typed` is what goes into the box numbered `box`, and `kept` is the text that must stand
    // there after the refusal.
    struct Case {
        const char* name;
        int box;
        const char* typed;
        std::string refusal;
        QString kept;
    };
    // The counts take no decimals, hence the 0 passed to amountRefusal. Dates typed as bare digits
    // are read as day, month and year: 29022027 is refused as 29.02.2027, and 01132026 as
    // 01.13.2026.
    const Case cases[] = {
        {"a count with a letter", 17, "1a",
         typed::amountRefusal("Декларация от другия родител, че няма да ползва данъчното облекчение по чл. 22в от ЗДДФЛ",
                              "1a", 0),
         "1"},
        {"a count with a fraction", 19, "1,5",
         typed::amountRefusal("Копия на официални документи, доказващи наличието на условията за ползване на данъчното "
                              "облекчение",
                              "1,5", 0),
         "0"},
        // 2027 is not a leap year.
        {"the other parent's date on 29 February 2027", 15, "29022027",
         typed::dateRefusal("Дата на декларацията от другия родител", "29.02.2027"), today},
        {"the declaration's date in month 13", 9, "01132026", typed::dateRefusal("Дата на декларацията", "01.13.2026"),
         today},
    };
    // A refused box returns to its former text, so every case starts from a form with nothing else
    // wrong in it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        type(*d.Text[k.box], QString::fromUtf8(k.typed));
        session.prompter.clear();
        d.btnSave->click();
        ASSERT_FALSE(session.prompter.shown().empty());
        EXPECT_EQ(session.prompter.shown()[0].text, k.refusal) << "said before the question, which is not asked";
        EXPECT_EQ(session.prompter.shown().size(), 1u);
        EXPECT_EQ(d.Text[k.box]->text(), k.kept);
        if (k.box == 9)
            shoot(d, "frm_deca_refused.png");
        // Read through a new core, so that a declaration written in spite of the refusal would be
        // found.
        ChildRelief stored(z.firmFolder, {Person, ""}, year);
        stored.load(false, false);
        EXPECT_FALSE(stored.declared());
    }

    // Typed as accountants do, the same declaration is stored.
    type(*d.Text[17], "2");
    // A one-digit day with points is accepted and stored as 1 December 2026.
    type(*d.Text[15], "1.12.2026");
    session.prompter.clear();
    // This time the form is accepted, so the confirmation does appear and needs its answer.
    session.prompter.script({frame::Answer::Yes});
    d.btnSave->click();
    ASSERT_EQ(session.prompter.shown().size(), 1u) << session.prompter.shown()[0].text;
    ChildRelief stored(z.firmFolder, {Person, ""}, year);
    stored.load(false, false);
    ASSERT_TRUE(stored.declaration());
    EXPECT_EQ(stored.declaration()->brDekDR, 2);
    EXPECT_EQ(stored.declaration()->dkDt, *Date::fromYmd(2026, 12, 1));
}

} // namespace
} // namespace kb::annual::ui
