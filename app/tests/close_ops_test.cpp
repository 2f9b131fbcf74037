// The month closing from the firm-data page of a running main window, on the
// demo firm: archive (which enables the closing), then the closing with its
// calendar dialog for every calendar kind.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/firm_data_page.h"
#include "app/pages.h"
#include "calendar/law_holidays.h"
#include "calendar/ui/month_calendar_widget.h"
#include "desk.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/month_close.h"
#include "monthcycle/ui/frm_prik.h"
#include "monthcycle/ui/my_save_form.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

double configured(const fs::path& firm, const char* field)
{
    dbf::Table t = dbf::Table::open(*paths::findFile(firm, "zCnfg.DBF"));
    return std::get<double>(t.readLiveRows()[0].value(static_cast<std::size_t>(t.requireField(field))));
}

class CloseFromThePage : public Desk {
protected:
    void SetUp() override { setUpFirm(demoFirm()); }
    void setUpFirm(const FirmSetup& setup)
    {
        firm1 = inst.addFirm("Firma1", setup);
        inst.firmList({{setup.name, "Firma1\\"}});
    }
    // Logged in, on the firm-data page, the month archived (which enables the closing).
    void archived()
    {
        modal.then(loginAs("Счетоводител", "parola"));
        ASSERT_TRUE(start());
        window().Pageframe1()->setCurrentIndex(3);
        modal.then([](QWidget& dialog) {
            auto* form = qobject_cast<monthcycle::ui::MySaveForm*>(&dialog);
            ASSERT_NE(form, nullptr) << "the archive form";
            form->Act_Button()->click();
        });
        prompter.clear();
        prompter.script({frame::Answer::No});
        window().firmDataView()->btnArchive->click();
        ASSERT_TRUE(window().firmDataView()->calendar->Command1->isEnabled());
    }
    // The closing's button, confirmed, with `onDialog` on each calendar dialog
    // before its "Запис"; returns the number of dialogs (one per calendar kind).
    int closeMonth(const std::function<void(monthcycle::ui::FrmPrik&)>& onDialog = {})
    {
        int dialogs = 0;
        const auto frmPrik = [&](QWidget& dialog) {
            auto* form = qobject_cast<monthcycle::ui::FrmPrik*>(&dialog);
            ASSERT_NE(form, nullptr) << "the calendar dialog of the next month";
            ++dialogs;
            // The structure tree is off while the dialog is open.
            EXPECT_FALSE(window().Ole1Tree()->isEnabled());
            if (onDialog)
                onDialog(*form);
            form->Conkalen->btnSave->click();
        };
        const std::size_t kinds = dbf::Table::open(*paths::findFile(firm1, "zNomKal.DBF")).readLiveRows().size();
        EXPECT_GE(kinds, 1u);
        for (std::size_t i = 0; i < kinds; ++i)
            modal.then(frmPrik);
        prompter.clear();
        prompter.script({frame::Answer::Yes});
        window().firmDataView()->calendar->Command1->click();
        EXPECT_EQ(dialogs, static_cast<int>(kinds));
        EXPECT_TRUE(window().Ole1Tree()->isEnabled());
        return dialogs;
    }
    fs::path firm1;
};

TEST_F(CloseFromThePage, TheDemoFirmClosesItsMonth)
{
    archived();
    const double month = configured(firm1, "c_Month");
    bool shot = false;
    closeMonth([&](monthcycle::ui::FrmPrik& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), std::string(monthcycle::CaptionFrmPrik));
        EXPECT_FALSE(form.Conkalen->Combo1->isEnabled());
        EXPECT_FALSE(form.Conkalen->btnCancel->isEnabled());
        EXPECT_TRUE(form.Conkalen->btnSave->isEnabled());
        EXPECT_FALSE(form.Conkalen->Command1->isVisible());
        // Escape, as a key on the dialog or on a day, does not leave it.
        QMetaObject::invokeMethod(&form, "reject");
        QTest::keyClick(&form, Qt::Key_Escape);
        QTest::keyClick(form.Conkalen->dayButton(3, 3), Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        // A day turned over changes the count.
        const int before = form.Conkalen->core().workingDays();
        QPushButton* day = form.Conkalen->dayButton(2, 2);
        ASSERT_NE(day, nullptr);
        day->click();
        EXPECT_NE(form.Conkalen->core().workingDays(), before);
        if (!shot) {
            const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "frm_prik.png";
            fs::create_directories(png.parent_path());
            EXPECT_TRUE(form.grab().save(QString::fromStdString(png.string())));
            shot = true;
        }
    });
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().back().text.rfind(std::string(monthcycle::MsgCloseDone), 0), 0u)
        << prompter.shown().back().text;
    EXPECT_EQ(configured(firm1, "c_Month"), month == 12 ? 1 : month + 1);
    EXPECT_FALSE(monthcycle::closeInterrupted(firm1));
    EXPECT_TRUE(z().zdata) << "the firm is open again";
    EXPECT_TRUE(window().close());
}

// December into January runs the firm's real data upgrade of the new year
// (the installation's template holds its yearly script) under the closing's lock.
class JanuaryFromThePage : public CloseFromThePage {
protected:
    void SetUp() override
    {
        FirmSetup december = demoFirm();
        december.month = 12;
        setUpFirm(december);
    }
};

TEST_F(JanuaryFromThePage, TheUpgradeOfTheNewYearRuns)
{
    ASSERT_TRUE(paths::findFile(inst.root() / "Empty" / "NewData", "UPD2025.DBF")) << "the yearly script ships";
    archived();
    closeMonth();
    std::vector<std::string> shown;
    for (const auto& s : prompter.shown())
        shown.push_back(s.text);
    const auto upgradeMessage = std::find_if(shown.begin(), shown.end(), [](const std::string& t) {
        return t.rfind("Направена бе актуализация на фирмата за работа в 2025г.", 0) == 0;
    });
    EXPECT_NE(upgradeMessage, shown.end()) << ::testing::PrintToString(shown);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::string(monthcycle::MsgCloseDone) + "Януари 2025 г.")
        << "no warning of a missing upgrade";
    EXPECT_EQ(configured(firm1, "c_God"), 2025);
    EXPECT_EQ(configured(firm1, "c_Month"), 1);
    EXPECT_TRUE(paths::findFile(firm1, "AUPD2025.MEM")) << "the upgrade marked the firm as upgraded";
    EXPECT_FALSE(monthcycle::closeInterrupted(firm1));
    EXPECT_TRUE(z().zdata);
    EXPECT_TRUE(window().close());
}

// December 2026 into a January the installation has no holiday table of:
// the closing makes it from the law, says that moved days are the user's to
// enter, and offers New Year as a rest day. The calendar dialog is saved as
// build/tests/frm_prik_2027.png.
class January2027FromThePage : public CloseFromThePage {
protected:
    void SetUp() override
    {
        FirmSetup december = demoFirm();
        december.year = 2026;
        december.month = 12;
        setUpFirm(december);
    }
};

TEST_F(January2027FromThePage, NewYearIsARestDayWithoutAShippedTable)
{
    if (const auto np = paths::findFile(inst.root() / "Empty" / "NewData", "NP2027.DBF"))
        fs::remove(*np);
    archived();
    int working = -1;
    bool shot = false;
    closeMonth([&](monthcycle::ui::FrmPrik& form) {
        if (shot)
            return;
        working = form.Conkalen->core().workingDays();
        const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "frm_prik_2027.png";
        fs::create_directories(png.parent_path());
        EXPECT_TRUE(form.grab().save(QString::fromStdString(png.string())));
        shot = true;
    });
    EXPECT_EQ(working, 20) << "January 2027 without New Year has 20 working days";
    const auto made = std::find_if(prompter.shown().begin(), prompter.shown().end(),
                                   [](const Shown& s) { return s.text == calendar::lawTableMadeMessage(2027); });
    EXPECT_NE(made, prompter.shown().end());
    EXPECT_TRUE(paths::findFile(firm1, "NP2027.DBF"));
    EXPECT_EQ(configured(firm1, "c_God"), 2027);
}

} // namespace
} // namespace kb::test
