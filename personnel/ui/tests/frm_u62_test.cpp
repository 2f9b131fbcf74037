// The notifications dialog opened from the person page of the demo firm: its
// enabling rules, the save, and the four printouts through the real preview.

#include "personnel/ui/frm_u62.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "Empty/tool/demo_build.h"
#include "app/main_window.h"
#include "desk.h"
#include "frame/ui/ole1.h"
#include "frame/zpbl.h"
#include "personnel/ui/person_page.h"
#include "platform/process.h"
#include "report/ui/report_preview.h"
#include "tests/support/temp_dir.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;
using personnel::ui::frmU62;

// The same constant goes to buildDemo and to the scripted login; with two different values the
// login would not fit the firm just built.
constexpr const char* Password = "Demo-2026q";

// The main window on the demo installation, made afresh for each test.
class U62Desk : public ::testing::Test {
protected:
    // The order matters: the firm is built, the layouts are copied into it, the login is queued,
    // and only then does the window start. The firm folder is read from the started window, not
    // put together from root.
    void SetUp() override
    {
        const fs::path templateDir = fs::path(KB_BINARY_DIR) / "Empty";
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does;
        // m_window is then null and resetting it does nothing.
        if (!fs::exists(templateDir / "ZDATA.DBC"))
            GTEST_SKIP() << "the build made no template firm";
        root = dir.path() / "demo";
        tmpl::buildDemo(templateDir, fs::path(KB_SOURCE_DIR) / "Empty" / "demo", root, Password);
        // The layouts stand in the program folder, as an installation has them.
        fs::create_directories(root / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), root / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
        app::StartOptions options;
        options.startDir = root;
        options.installRoot = root;
        // Queued before start(), because the login dialog is modal and holds start() until it is
        // answered.
        modal.then(loginAs(std::string(tmpl::DemoUserName), Password));
        m_window = std::make_unique<app::MainWindow>(prompter, shell, options);
        ASSERT_TRUE(m_window->start());
        firm = m_window->zformc().firmFolder;
        // Drops whatever the start had to say, so that a test sees the messages of its own steps
        // alone.
        prompter.clear();
    }
    // The window was given prompter and shell, so it goes while they still exist. The member order
    // keeps the same rule: m_window is declared last and would be destroyed first.
    void TearDown() override { m_window.reset(); }
    app::MainWindow& window() { return *m_window; }
    frame::ZFormc& z() { return m_window->zformc(); }
    personnel::ui::PersonPage& page() { return *window().personPage(); }
    // selectNode sets the selection and Click() then runs the handling of a click. A missing key
    // ends this helper alone; the test body goes on.
    void click(const std::string& key)
    {
        auto& tree = *window().Ole1Tree();
        const auto id = tree.nodes().find(key);
        ASSERT_TRUE(id.has_value()) << key;
        tree.selectNode(*id);
        tree.Click();
    }

    kb::testing::TempDir dir;
    fs::path root, firm;
    RecordingPrompter prompter;
    RecordingShell shell;
    ModalScript modal;
    std::unique_ptr<app::MainWindow> m_window;

    static frmU62& dialog(QWidget& w)
    {
        auto* d = qobject_cast<frmU62*>(&w);
        EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
        return *d;
    }
    // The next preview: its title begins with `subject`; its PDF's text.
    void previewInto(const std::string& subject, std::string& text)
    {
        // The step runs later, when the preview opens. So subject is copied, while text is written
        // through its reference, and the caller's string must live until then.
        modal.then([this, subject, &text](QWidget& w) {
            auto* preview = qobject_cast<report::ReportPreview*>(&w);
            ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
            EXPECT_EQ(preview->windowTitle().toStdString().rfind(subject, 0), 0u)
                << preview->windowTitle().toStdString();
            const fs::path pdf = firm / "u62.pdf";
            EXPECT_TRUE(preview->savePdf(pdf));
            process::Options o;
            o.captureOutput = true;
            // The dash sends the text to standard output, where captureOutput picks it up, and
            // -layout keeps the columns as printed. It is read at once, since the next preview
            // writes the same u62.pdf.
            text = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o).output;
            // Closing the preview ends its modal loop and lets the click that opened it return.
            w.close();
        });
    }
    std::string today() { return z().oOb->now().date.toText(); }
};

// The checks on the dialog sit in a step queued before btnNotice is clicked, because that click
// returns only when the dialog closes. What is judged afterwards is carried out in treeOff and
// printed.
TEST_F(U62Desk, EnablingRulesSaveAndTheNoticesPrintout)
{
    click("7503120443_1");
    std::string printed;
    bool treeOff = false;
    modal.then([&](QWidget& w) {
        frmU62& d = dialog(w);
        treeOff = !window().Ole1Tree()->isEnabled();
        EXPECT_EQ(d.windowTitle().toStdString(), personnel::U62Caption);
        EXPECT_EQ(d.lblEgn->text().toStdString(), "7503120443");
        // No pending notification: the defaults.
        EXPECT_TRUE(d.btnSave->isEnabled());
        EXPECT_FALSE(d.btnDelete->isEnabled());
        EXPECT_FALSE(d.btnPrint->isEnabled());
        EXPECT_FALSE(d.chkChDlg->isEnabled());
        EXPECT_EQ(d.cmbTDoc->currentData().toString(), QStringLiteral("1"));
        // isHidden() tells whether the widget itself was hidden, whatever the state of the windows
        // around it.
        EXPECT_TRUE(d.cmbCode->isHidden());

        // Type 2: the agreement date becomes today and the box is offered.
        d.cmbTDoc->setCurrentIndex(2);
        EXPECT_EQ(d.txtDpSp->text().toStdString(), today());
        EXPECT_TRUE(d.chkChDlg->isEnabled());
        d.chkChDlg->setChecked(true);
        EXPECT_FALSE(d.cmbCode->isHidden());
        EXPECT_FALSE(d.txtZap->isHidden());
        EXPECT_EQ(d.lblCode->text(), QStringLiteral("Осн.Зап.:"));
        // Any other type clears the date and takes the box away.
        d.cmbTDoc->setCurrentIndex(1);
        EXPECT_TRUE(d.txtDpSp->text().isEmpty());
        EXPECT_FALSE(d.chkChDlg->isEnabled());
        EXPECT_FALSE(d.chkChDlg->isChecked());
        EXPECT_TRUE(d.cmbCode->isHidden());
        // A termination filed today names its basis from the list of 64.
        EXPECT_FALSE(d.cmbOPrek->isHidden());
        EXPECT_FALSE(d.cmbOPrek->isEnabled());
        EXPECT_EQ(d.cmbOPrek->count(), 64);
        d.cmbTDoc->setCurrentIndex(3);
        EXPECT_TRUE(d.cmbOPrek->isEnabled());
        // Index 63 is the last of the 64 entries; their numbers start at 1, so the text reads 64.
        d.cmbOPrek->setCurrentIndex(63);
        EXPECT_EQ(d.cmbOPrek->currentText(), QStringLiteral("64-друго основание"));
        d.resize(d.sizeHint());
        QApplication::processEvents();
        const fs::path shots = fs::path(KB_BINARY_DIR) / "tests" / "personnel";
        fs::create_directories(shots);
        EXPECT_TRUE(d.grab().save(QString::fromStdString((shots / "frm_u62_termination.png").string())));
        // Back to type 1 before the save, so the stored notification is not a termination and
        // needs no basis from cmbOPrek.
        d.cmbTDoc->setCurrentIndex(1);
        EXPECT_FALSE(d.cmbOPrek->isEnabled());

        prompter.clear();
        d.btnSave->click();
        EXPECT_TRUE(prompter.shown().empty()) << prompter.last().text;
        EXPECT_FALSE(d.btnSave->isEnabled());
        EXPECT_TRUE(d.btnDelete->isEnabled());
        EXPECT_TRUE(d.btnPrint->isEnabled());
        EXPECT_TRUE(d.btnFiles->isEnabled());
        EXPECT_TRUE(d.btnPendingList->isEnabled());
        // An edit wants a save before the printout.
        d.cmbODog->setCurrentIndex(6);
        EXPECT_TRUE(d.btnSave->isEnabled());
        EXPECT_FALSE(d.btnPrint->isEnabled());
        d.btnSave->click();
        EXPECT_TRUE(d.btnPrint->isEnabled());

        d.resize(d.sizeHint());
        QApplication::processEvents();
        // Hides the fixture's dir of the same name: the picture goes into the build folder, not
        // into the temporary one.
        const fs::path dir = fs::path(KB_BINARY_DIR) / "tests" / "personnel";
        fs::create_directories(dir);
        EXPECT_TRUE(d.grab().save(QString::fromStdString((dir / "frm_u62.png").string())));

        // Queued from inside the running dialog step, right before the print click that opens the
        // preview; queued after the click, it would come too late.
        previewInto(std::string(personnel::SubjectNotice62), printed);
        d.btnPrint->click();
        EXPECT_TRUE(d.isVisible()); // shown again after the preview
        d.btnEnd->click();
    });
    page().btnNotice->click();
    // Nothing left over means that the dialog and the preview both opened. Without this check a
    // window that stayed away would take its expectations with it unnoticed.
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(treeOff);
    EXPECT_TRUE(window().Ole1Tree()->isEnabled());
    EXPECT_NE(printed.find("УВЕДОМЛЕНИЕ"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ПЕТЪР ИВАНОВ СТОЯНОВ"), std::string::npos);
    EXPECT_NE(printed.find("11207023 Управител"), std::string::npos);
    EXPECT_NE(printed.find(" 07\n"), std::string::npos); // the basis chosen last
}

// The steps build on each other: the save gives the pending list its one notification, the file
// run takes it out of the pending ones, and the person's own list still has it afterwards.
TEST_F(U62Desk, TheFileRunPreviewsTheLetterAndTheListsFollow)
{
    click("7503120443_1");
    std::string pending, letter, personal;
    modal.then([&](QWidget& w) {
        frmU62& d = dialog(w);
        // A person without notices.
        prompter.clear();
        // With no notices the button answers with a message instead of a preview, so no preview
        // step is queued for it.
        d.btnPersonList->click();
        EXPECT_EQ(prompter.last().text, personnel::MsgNoPersonNotices);
        d.btnSave->click();

        previewInto(std::string(personnel::SubjectPendingList), pending);
        d.btnPendingList->click();

        d.cmbBEgn->setEditText(QStringLiteral("7503120443"));
        d.txtBIme->setText(QStringLiteral("Иван"));
        d.txtBPrz->setText(QStringLiteral("Петров"));
        d.txtBFam->setText(QStringLiteral("Иванов"));
        d.txtBLkN->setText(QStringLiteral("123456789"));
        d.txtBLkD->setText(QStringLiteral("04.05.2020"));
        previewInto(std::string(personnel::SubjectLetter62), letter);
        prompter.clear();
        d.btnFiles->click();
        // Only the beginning is compared; the rest of the file name is left open.
        EXPECT_EQ(prompter.last().text.rfind("Файл Nap\\UTD2003_", 0), 0u) << prompter.last().text;
        EXPECT_FALSE(d.btnFiles->isEnabled()); // nothing pending any more

        // The same button that gave only a message at the start now opens a preview, because the
        // person has a notice.
        previewInto(std::string(personnel::SubjectPersonNotices), personal);
        d.btnPersonList->click();
        d.btnEnd->click();
    });
    page().btnNotice->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_NE(pending.find("Общо уведомления: 1"), std::string::npos) << pending;
    EXPECT_NE(letter.find("ПРИДРУЖИТЕЛНО ПИСМО"), std::string::npos) << letter;
    EXPECT_NE(letter.find("с редовни данни - 1;"), std::string::npos) << letter;
    EXPECT_NE(personal.find("7503120443"), std::string::npos) << personal;
}

} // namespace
} // namespace kb::test
