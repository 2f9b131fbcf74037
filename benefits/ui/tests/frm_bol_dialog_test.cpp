// The benefit-document dialog in the main window on the demo installation:
// opened from the pay sheet of Иван Стефанов Колев, a maternity sheet
// registered and its absence put on the sheet. The dialog is saved as
// build/tests/benefits/frm_bol.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>

#include "benefits/register.h"
#include "benefits/word_appendices.h"
#include "benefits/ui/frm_bol_dialog.h"
#include "data/table_access.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/ui/pay_sheet_page.h"
#include "payroll/ui/tests/demo_desk.h"
#include "frame/multi_firm.h"
#include "platform/docx.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/typed_input.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>

namespace kb::benefits::ui {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests below. SetUp opens the demo firm's main window and clicks the person whose
// Egn is 8002031601, so a test starts with that pay sheet current, and two of them assert it. The
// tests answer and read messages through prompter; the first also drives a modally opened dialog
// through modal.
class Demo : public payroll::test::DemoDesk {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, but gtest still calls
        // TearDown. The window may then be null, which is why TearDown checks it before use.
        if (!makeDemo())
            GTEST_SKIP() << "the build made no template firm";
        startProgram();
        window->resize(1280, 820);
        window->show();
        window->Pageframe1()->setCurrentIndex(1);
        click("8002031601_2");
    }
    void TearDown() override
    {
        // A test may leave the pay sheet changed but unsaved, as the first one does with its new
        // absence. The change is cancelled while the window still exists; the window is destroyed
        // after that.
        if (window && !window->ended() && window->paySheetPage()->saveEnabled())
            window->paySheetPage()->cancel();
        window.reset();
    }
    // QLineEdit::setText does not emit editingFinished, so the signal is sent by hand to make the
    // dialog react as if the user had left the box.
    void type(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        emit box->editingFinished();
    }
};

TEST_F(Demo, AMaternitySheetFromThePaySheet)
{
    frame::ZFormc& z = window->zformc();
    payroll::ui::PaySheetPage& sheet = *window->paySheetPage();
    ASSERT_EQ(z.Egn, "8002031601");
    ASSERT_EQ(z.oOb->CurGod, 2026);
    // Taken before the dialog opens, because the absence is proved at the end by a count one
    // higher.
    const int linesBefore = z.oSm->Broj_N;
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "benefits" / "frm_bol.png";
    fs::create_directories(png.parent_path());
    bool shot = false;
    // Queued before the click that opens the dialog, since the dialog runs inside that click. An
    // ASSERT in here leaves the lambda alone, not the test; the picture is then never taken and
    // the check on shot fails after the click.
    modal.then([&](QWidget& w) {
        auto* d = dynamic_cast<FrmBolDialog*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        EXPECT_EQ(d->windowTitle().toStdString(), FrmBolDialog::Caption);
        EXPECT_FALSE(d->Command1->isEnabled());
        EXPECT_FALSE(d->Command2->isEnabled());
        EXPECT_FALSE(d->panel->isVisible());

        // Section IV: the count in place of the codes, no account.
        d->Combo1->setCurrentIndex(3);
        // Changing the index from code does not emit activated, which Qt keeps for a user's
        // choice, so it is emitted separately here and at the later combo boxes.
        emit d->Combo1->activated(3);
        EXPECT_TRUE(d->Text22->isVisible());
        EXPECT_FALSE(d->Text6->isVisible());
        EXPECT_FALSE(d->Check2->isEnabled());
        EXPECT_FALSE(d->Text7->isEnabled());
        EXPECT_FALSE(d->Check1->isEnabled());

        d->Combo1->setCurrentIndex(0);
        emit d->Combo1->activated(0);
        EXPECT_TRUE(d->panel->isVisible());
        EXPECT_EQ(d->endLabel->text().toStdString(), "до:");
        // Typed in lower case on purpose: the box must turn it into "A", the letter the register
        // number starts with.
        type(d->Text2, "a");
        type(d->Text3, "2026");
        type(d->Text1, "4567");
        EXPECT_EQ(d->Text2->text().toStdString(), "A");
        type(d->Text4, "14.12.2026");
        type(d->Text5, "18.12.2026");
        const int kind = d->Combo3->findData(QStringLiteral("183"));
        // findData gives -1 for an unknown code, and setting index -1 would clear the choice, so
        // the test stops here instead.
        ASSERT_GE(kind, 0);
        d->Combo3->setCurrentIndex(kind);
        emit d->Combo3->activated(kind);
        EXPECT_TRUE(d->Text11->isEnabled());
        // The start date typed above reappears here once the kind is chosen, so the dates are
        // entered before the kind.
        EXPECT_EQ(d->Text11->text().toStdString(), "14.12.2026");
        EXPECT_EQ(d->Text12->text().toStdString(), "2");
        EXPECT_EQ(d->Text10->text().toStdString(), "01");
        EXPECT_EQ(d->Combo5->currentText().toStdString(), "непопълнено");
        EXPECT_EQ(d->Combo4->currentText().toStdString(), "да");
        // The answer has to be waiting before the question is put. Selecting a row does not emit
        // itemClicked either, so that signal follows by hand.
        prompter.script({frame::Answer::Yes});
        d->List1->setCurrentRow(0);
        emit d->List1->itemClicked(d->List1->item(0));
        EXPECT_EQ(d->Text6->text().toStdString(), "01;");
        QApplication::processEvents();
        // The dialog over the main window, where it stands on the screen.
        QPixmap picture = window->grab();
        // Grabbing the main window does not include the dialog, which is a window of its own, so
        // it is grabbed separately and painted on top.
        const QPixmap dialog = d->grab();
        QPoint at = d->geometry().topLeft() - window->geometry().topLeft();
        // Keeps the dialog inside the picture. With a picture 1280 wide and a dialog 900 wide, x =
        // 500 becomes 380. For a dialog wider than the picture the inner max gives 0, as
        // std::clamp needs an upper bound not below the lower one.
        at.setX(std::clamp(at.x(), 0, std::max(0, picture.width() - dialog.width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, picture.height() - dialog.height())));
        QPainter painter(&picture);
        painter.drawPixmap(at, dialog);
        // Painting is ended before the pixmap is saved, while the painter object itself lives on
        // to the end of the lambda.
        painter.end();
        shot = picture.save(QString::fromStdString(png.string()));
        d->Command1->click();
    });
    sheet.CommandGroup4[3]->click();
    EXPECT_TRUE(shot);
    EXPECT_EQ(modal.left(), 0u);
    // A message of another kind, such as a refusal, would mean the entry did not go through
    // cleanly.
    for (const auto& s : prompter.shown())
        EXPECT_EQ(s.kind, kb::test::Shown::Kind::Question) << s.text;

    // The register holds the sheet, and the pay sheet its absence, to be saved.
    BenefitRegister reg(z.firmFolder);
    const auto pending = reg.pending();
    ASSERT_EQ(pending.size(), 1u);
    // The letter, the year and the number padded to seven digits: "A" + "2026" + "0004567".
    EXPECT_EQ(pending[0].BolNo, "A20260004567");
    EXPECT_EQ(pending[0].OKod, "183");
    EXPECT_EQ(reg.appendices("8002031601", "A20260004567").size(), 1u);
    EXPECT_EQ(z.oSm->Broj_N, linesBefore + 1);
    EXPECT_EQ(z.oSm->Item_Akn("183") > 0, true);
    EXPECT_TRUE(sheet.btnSave->isEnabled());
    EXPECT_EQ(sheet.accrualModel->rowCount(), z.oSm->Broj_N);
}

// A date that the calendar does not have is refused when the form next acts
// (on leaving the end date, or at "Запис"): said with the box's caption, the
// box shows the form's date again and the register gets nothing.
TEST_F(Demo, ARefusedDateIsSaidAndKeptAndNothingIsRegistered)
{
    frame::ZFormc& z = window->zformc();
    // Built directly and not run modally, so the test can act and check step by step without a
    // queued handler.
    FrmBolDialog d(z, window.get());
    d.Combo1->setCurrentIndex(0);
    emit d.Combo1->activated(0);
    type(d.Text2, "a");
    type(d.Text3, "2026");
    type(d.Text1, "4567");
    type(d.Text4, "14.12.2026");
    type(d.Text5, "18.12.2026");
    const int kind = d.Combo3->findData(QStringLiteral("183"));
    ASSERT_GE(kind, 0);
    d.Combo3->setCurrentIndex(kind);
    emit d.Combo3->activated(kind);
    // Compared as a count, so documents already pending would not disturb the test.
    const std::size_t registered = BenefitRegister(z.firmFolder).pending().size();

    struct Case {
        const char* name;
        QLineEdit* box;
        const char* typed;
        const char* caption;
        bool save; // else the box is left
    };
    // The cases share one dialog and build on each other: a refused date gives way to the previous
    // one, so at the next save the box under test holds the sole bad date.
    const Case cases[] = {
        {"the end on 32 December, on leaving", d.Text5, "32.12.2026", "до", false},
        {"the start on 31 November, at saving", d.Text4, "31.11.2026", "В отпуск от", true},
        {"the sheet handed over in month 13, at saving", d.Text13, "01.13.2026", "Дата на представяне", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.box->text();
        prompter.clear();
        if (c.save) {
            // Plain setText without editingFinished, so that the date is first judged when the
            // button is clicked.
            c.box->setText(QString::fromUtf8(c.typed));
            d.Command1->click();
        } else {
            type(c.box, QString::fromUtf8(c.typed));
        }
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.last().text, typed::dateRefusal(c.caption, c.typed));
        EXPECT_EQ(c.box->text(), before);
        EXPECT_FALSE(d.Kor()) << "no absence put on the pay sheet";
        EXPECT_EQ(BenefitRegister(z.firmFolder).pending().size(), registered);
    }
    d.show();
    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "benefits" / "frm_bol_refused.png";
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(d.grab().save(QString::fromStdString(png.string())));
}

TEST_F(Demo, The2016ModeOpensOnSectionOne)
{
    frame::ZFormc& z = window->zformc();
    // Set before the dialog is built. A filled path fixes the section at the first one and has
    // Command1 enabled from the start, unlike the first test, where it opens disabled.
    z.oOb->NoiPath = (z.firmFolder / "noi").string();
    FrmBolDialog d(z, window.get());
    EXPECT_EQ(d.Combo1->currentIndex(), 0);
    EXPECT_FALSE(d.Combo1->isEnabled());
    EXPECT_FALSE(d.Check1->isEnabled());
    EXPECT_FALSE(d.List1->isEnabled());
    EXPECT_TRUE(d.Command1->isEnabled());
    z.oOb->NoiPath.clear();
}

// The text LibreOffice's PDF of `doc` holds, in a profile of this process.
std::string pdfText(const fs::path& doc, const fs::path& work)
{
    process::Options o;
    o.captureOutput = true;
    const std::string profile =
        "-env:UserInstallation=file://" + (work / "lo-profile").string() + "-" + std::to_string(::getpid());
    const auto conv =
        process::run("soffice", {profile, "--headless", "--convert-to", "pdf", "--outdir", work.string(), doc.string()}, o);
    // EXPECT and not ASSERT, because gtest's ASSERT needs a function returning void.
    EXPECT_TRUE(conv.succeeded()) << conv.output;
    const auto text = process::run("pdftotext", {(work / (doc.stem().string() + ".pdf")).string(), "-"}, o);
    EXPECT_TRUE(text.succeeded());
    return text.output;
}

TEST_F(Demo, TheAppendicesOfTheSheetAsDocuments)
{
    frame::ZFormc& z = window->zformc();
    ASSERT_EQ(z.Egn, "8002031601");
    FrmBolDialog d(z, window.get());
    d.show();
    EXPECT_FALSE(d.wordButton->isEnabled()) << "the form opens with it off";
    EXPECT_EQ(d.Appendix[0]->toolTip().toStdString(), "Приложение № 7 към чл. 8");
    d.Combo2->setCurrentIndex(d.Combo2->findData(QStringLiteral("STSABGSF")));
    d.Text7->setText(QStringLiteral("BG21STSA93000012345678"));
    d.Appendix[2]->click();
    d.Appendix[0]->click();
    EXPECT_TRUE(d.wordButton->isEnabled());
    prompter.clear();
    d.wordButton->click();

    // Two documents, the bank declaration first, each said with its path.
    const std::string date = Date::today().toDtos();
    // The folder as the message spells it, with backslashes; the check on disk builds the same
    // place from path parts.
    const std::string folder = "ZapWord\\8002031601\\";
    const char* names[] = {"DEKLARACIA_SMETKA_NOI__", "GLEDANE_DETE_135_410__"};
    ASSERT_EQ(prompter.shown().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(prompter.shown()[i].text,
                  madeMessage(folder + names[i] + date + ".docx") + std::string(MsgEdit));
        EXPECT_EQ(prompter.shown()[i].title, TitleMade);
        EXPECT_TRUE(fs::exists(z.firmFolder / "ZapWord" / "8002031601" / (names[i] + date + ".docx")));
    }
    testing::TempDir work;
    const std::string text =
        pdfText(z.firmFolder / "ZapWord" / "8002031601" / (std::string(names[0]) + date + ".docx"), work.path());
    EXPECT_NE(text.find("BG21STSA93000012345678"), std::string::npos) << text;
    EXPECT_NE(text.find("STSABGSF"), std::string::npos) << text;
    EXPECT_NE(text.find("8002031601"), std::string::npos) << text;
    // Fields in the templates stand between tildes, so one left over means a field was not filled
    // in.
    EXPECT_EQ(text.find('~'), std::string::npos) << text;

    // Without the word processor neither the boxes nor the button.
    z.oOb->Is_W = false;
    // The flag changed after the dialog was built, so the form is shown again to take it up.
    d.showForm();
    EXPECT_FALSE(d.Appendix[0]->isEnabled());
    EXPECT_FALSE(d.wordButton->isEnabled());
    // Put back first, so that the boxes found off below are due to the 2016 mode.
    z.oOb->Is_W = true;

    // The 2016 mode: the boxes off; an empty account stops the document.
    z.oOb->NoiPath = (z.firmFolder / "noi").string();
    d.form().box.Check2 = true;
    d.form().box.Text7.clear();
    prompter.clear();
    // No box is ticked in the array, yet the empty account is still reported and nothing is made.
    const auto made = makeAppendices(d.form(), {}, Date::today());
    EXPECT_TRUE(made.empty());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text, SkaEmpty);
    EXPECT_EQ(prompter.shown()[0].title, "ВНИМАНИЕ");
    d.showForm();
    EXPECT_FALSE(d.Appendix[0]->isEnabled());
    z.oOb->NoiPath.clear();
}

TEST_F(Demo, TheAppendixFifteenReadsTheInstituteFilesSettings)
{
    frame::ZFormc& z = window->zformc();
    SettingsFile mem;
    mem.set("Popp_BIme", std::string("Петър"));
    mem.set("Popp_BFam", std::string("Стоянов"));
    mem.write(z.firmFolder / "POPP.MEM");
    // A firm's own appendix naming the representative through its code.
    auto codes = data::openTable(frame::templateFolderOf(z), "OpisWd");
    const std::string representative = "ALLTRIM(Popp_BIme)+' '+ALLTRIM(Popp_BFam)";
    kb::testing::appendNamedRows(codes, {{{"sprkod", data::Value(std::string("PRIL_NOI"))},
                                          {"wdkod", data::Value(std::string("PREDST"))},
                                          {"zpobj", data::Value(representative)}}});
    codes.close();
    docx::Document own =
        docx::Document::open(frame::templateFolderOf(z) / "WordDoc" / "PRILOGENIE_15_2015_.docx");
    // Exactly one replacement is required, so the new field stands in one place, beside the
    // document number.
    ASSERT_EQ(own.replace("~BL_NOMER~", "~BL_NOMER~ ~PREDST~"), 1);
    // Saved in the firm's folder under the template's own file name. Just this copy has PREDST, so
    // finding the name in the result proves that it was used.
    own.save(z.firmFolder / "PRILOGENIE_15_2015_.docx");

    FrmBolDialog d(z, window.get());
    d.form().box.Combo1 = 1;
    d.form().box.Text3 = 2015;
    d.form().lP15 = true;
    z.oOb->E15 = true;
    std::array<bool, AppendixCount> ticked{};
    ticked[7] = true;
    prompter.clear();
    const auto made = makeAppendices(d.form(), ticked, Date::today());
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(prompter.shown().size(), 2u) << "the reminder and the document made, no failure";
    EXPECT_EQ(prompter.shown().front().text, MsgReminder15);
    const std::string text = docx::Document::open(made[0]).text();
    EXPECT_NE(text.find("Петър Стоянов"), std::string::npos) << text;
    EXPECT_EQ(text.find('~'), std::string::npos) << text;
}

} // namespace
} // namespace kb::benefits::ui
