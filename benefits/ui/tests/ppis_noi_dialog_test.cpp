// "НОИ" of the demo firm without the institute's desktop program: the
// benefit text files dialog over two pending documents of Петър Иванов
// Стоянов, an earlier month's sick leave and a maternity document. The
// dialog is saved as build/tests/benefits/ppis_noi.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <filesystem>

#include "benefits/register.h"
#include "benefits/ui/ppis_noi_dialog.h"
#include "data/table_access.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "payroll/ui/tests/demo_desk.h"
#include "report/list_preview.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits::ui {
namespace {

namespace fs = std::filesystem;
using data::Value;

// Each test starts with the demo firm and can add the documents that its dialog is to list.
class PPisDemo : public payroll::test::DemoDesk {
protected:
    // Writes straight into the firm's document table, so it must run after startProgram, when the
    // window knows its firm folder, and before the dialog opens. The two rows are the source of
    // the later counts: two pending documents, two list rows and two POP files.
    void pendingDocuments()
    {
        const fs::path folder = window->zformc().firmFolder;
        dbf::Table t = data::openTable(folder, DocTable);
        const Date start = *Date::fromYmd(window->zformc().oOb->CurGod, 1, 12);
        // Starts each row from an empty record of the table's own fields and sets just the named
        // ones. The second document therefore has no year, month, sheet number or dates of its
        // own.
        const auto add = [&t](const data::Changes& values) {
            data::Record row(data::fieldsOf(t));
            for (const auto& [name, value] : values)
                row.set(name, value);
            data::appendRecord(t, row);
        };
        // BolOt and BolDo get the same date, so this sick leave lasts one day.
        add({{"God", Value("2025")}, {"Mes", Value("12")}, {"EGN", Value("7503120443")}, {"VDoc", Value("1")},
             {"DDoc", Value("0")}, {"BolNo", Value("Е20250012345")}, {"BolOt", Value(start)},
             {"BolDo", Value(start)}, {"KdDoc", Value("001002")}});
        add({{"EGN", Value("7503120443")}, {"VDoc", Value("2")}, {"DDoc", Value("0")}, {"KdDoc", Value("003")}});
    }
};

std::string s(const QString& q)
{
    return q.toStdString();
}

TEST_F(PPisDemo, TheNoiButtonOpensTheTextFilesDialog)
{
    if (!makeDemo())
        GTEST_SKIP() << "the build made no template firm";
    startProgram();
    frame::ZFormc& z = window->zformc();
    ASSERT_TRUE(z.oOb->NoiPath.empty());
    z.oOb->E15 = false;
    z.oOb->Is_W = false; // the letter previewed
    pendingDocuments();
    std::vector<std::string> previews;
    // Stands in for the preview window and notes layout, title and row count of each list. It
    // writes to the local vector by reference, so it has to be taken off again before the test
    // ends.
    report::setListPreviewer([&](frame::ZFormc&, const report::ListReport& r, const report::RowSource& rows) {
        previews.push_back(r.layout + " " + r.title + " " + std::to_string(rows.size()));
        return true;
    });

    const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "benefits" / "ppis_noi.png";
    fs::create_directories(png.parent_path());
    bool shot = false;
    // Queued before runMonthOp because that call opens the dialog; the checks inside run while it
    // is shown.
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PPisNoiDialog*>(&w);
        // A failed ASSERT leaves just this handler, not the test, so the checks after runMonthOp
        // still run.
        ASSERT_NE(d, nullptr) << w.metaObject()->className();
        EXPECT_EQ(s(d->windowTitle()), PPisNoiDialog::Caption);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        // The manager's name split, the capacity, the pending set of both months.
        EXPECT_EQ(s(d->repFirst->text()), "Петър");
        EXPECT_EQ(s(d->repFamily->text()), "Стоянов");
        EXPECT_EQ(s(d->repCapacity->text()), "Управител");
        EXPECT_EQ(d->pending().size(), 2u);
        EXPECT_TRUE(d->filesButton->isEnabled());
        EXPECT_FALSE(d->payList->isEnabled()); // today is after 2012
        // A personal number of the firm fills the bearer's names.
        d->bearerEgn->setEditText("8807051235");
        EXPECT_EQ(s(d->bearerFirst->text()), "Мария");
        EXPECT_EQ(s(d->bearerFamily->text()), "Николова");
        d->bearerCard->setText("640000002");
        d->bearerCardDate->setText("02.01.2020");
        d->bearerOffice->setText("МВР София");
        d->repEgn->setEditText("7503120443");
        d->repCard->setText("640000001");
        d->repCardDate->setText("05.03.2019");
        d->repOffice->setText("МВР София");
        // Lets waiting layout and paint events finish, so that the picture shows the boxes as just
        // filled.
        QApplication::processEvents();
        shot = d->grab().save(QString::fromStdString(png.string()));
        // The list is asked for before the files, which fixes the order of the previews: the list
        // first, the letter second.
        d->listButton->click();
        d->filesButton->click();
    });
    monthcycle::runMonthOp(z, monthcycle::MonthOp::NoiProgram, "noi");
    report::setListPreviewer({});
    EXPECT_TRUE(shot);
    // Nothing left in the queue proves that the dialog did open and the handler was used.
    EXPECT_EQ(modal.left(), 0u);
    for (const auto& m : prompter.shown())
        EXPECT_NE(m.title, "ВНИМАНИЕ") << m.text; // no refusal
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, MsgRunDone);
    ASSERT_EQ(previews.size(), 2u);
    // The closing 2 is the row count added by the previewer, one row for each pending document.
    EXPECT_EQ(previews[0], "report\\OpisBol Списък на обезщетенията за предаване в НОИ 2");
    EXPECT_TRUE(previews[1].starts_with("report\\Pr_Pis_Bol")) << previews[1];
    int files = 0;
    for (const auto& e : fs::directory_iterator(z.firmFolder / "NOI"))
        files += e.path().filename().string().starts_with("POP") ? 1 : 0;
    EXPECT_EQ(files, 2);
    // The diary of the year filled, and named in the completion text.
    EXPECT_TRUE(fs::exists(z.firmFolder / "NOI" / ("OpisBol_" + std::to_string(z.oOb->CurGod) + ".xlsx")));
    // The completion text comes just before MsgRunDone, hence the last message but one.
    EXPECT_EQ(prompter.shown()[prompter.shown().size() - 2].text,
              completionText(std::to_string(z.oOb->CurGod)));

    // Again the same day, the letter in the word processor: the day's files
    // replaced after the question, the letter made from its template.
    prompter.clear();
    z.oOb->Is_W = true;
    // The single Yes answers MsgDayFiles, asked because the first run has already made files for
    // this day.
    prompter.script({frame::Answer::Yes});
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PPisNoiDialog*>(&w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->wordOption->isChecked());
        d->diaryOption->setChecked(false);
        d->filesButton->click();
    });
    // This menu operation differs from the first run's NoiProgram but must open the same dialog.
    monthcycle::runMonthOp(z, monthcycle::MonthOp::NoiBenefits);
    EXPECT_EQ(prompter.shown().front().text, MsgDayFiles);
    ASSERT_FALSE(shell.opened().empty());
    // The test shell keeps the paths it was asked to open; the last one is the letter.
    const fs::path letter(shell.opened().back().target);
    EXPECT_TRUE(letter.filename().string().starts_with("NOI_PPISMO_2015__")) << letter;
    EXPECT_EQ(letter.parent_path().filename(), "NOI");
    EXPECT_TRUE(fs::exists(letter));

    // Marking: No keeps both pending and the dialog open; Yes marks them.
    prompter.clear();
    // The answers are used in order: No for the first click of the mark button, Yes for the
    // second.
    prompter.script({frame::Answer::No, frame::Answer::Yes});
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PPisNoiDialog*>(&w);
        ASSERT_NE(d, nullptr);
        d->markButton->click();
        EXPECT_TRUE(d->isVisible());
        d->markButton->click();
    });
    monthcycle::runMonthOp(z, monthcycle::MonthOp::NoiBenefits);
    // A new register is read from the firm folder, so the marks are checked in the stored table
    // and not in the dialog's own list.
    EXPECT_TRUE(BenefitRegister(z.firmFolder).pending().empty());
    // The question itself is the last message, so nothing more is said after the Yes.
    EXPECT_EQ(prompter.last().text, MsgAskMark);

    // Nothing pending: only "Отказ" works.
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PPisNoiDialog*>(&w);
        ASSERT_NE(d, nullptr);
        // With nothing pending the dialog still opens, but its working buttons must be off.
        EXPECT_FALSE(d->filesButton->isEnabled());
        EXPECT_FALSE(d->listButton->isEnabled());
        EXPECT_FALSE(d->markButton->isEnabled());
        d->cancelButton->click();
    });
    monthcycle::runMonthOp(z, monthcycle::MonthOp::NoiBenefits);
    EXPECT_EQ(modal.left(), 0u);
}

} // namespace
} // namespace kb::benefits::ui
