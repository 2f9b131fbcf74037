// The month closing from the firm-data page of a running main window, on the
// demo firm: archive (which enables the closing), then the closing with its
// calendar dialog for every calendar kind.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <filesystem>

#include "app/firm_data_page.h"
#include "app/pages.h"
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
    return std::get<double>(t.readAllLive().front().values[static_cast<std::size_t>(t.requireField(field))]);
}

class CloseFromThePage : public Desk {
protected:
    void SetUp() override
    {
        firm1 = inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
    }
    fs::path firm1;
};

TEST_F(CloseFromThePage, TheDemoFirmClosesItsMonth)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    window().Pageframe1()->setCurrentIndex(3);
    app::FirmDataView& view = *window().firmDataView();
    const double month = configured(firm1, "c_Month");

    modal.then([](QWidget& dialog) {
        auto* form = qobject_cast<monthcycle::ui::MySaveForm*>(&dialog);
        ASSERT_NE(form, nullptr) << "the archive form";
        form->Act_Button()->click();
    });
    prompter.clear();
    prompter.script({frame::Answer::No});
    view.btnArchive->click();
    ASSERT_TRUE(view.calendar->Command1->isEnabled());

    bool shot = false;
    int dialogs = 0;
    const auto frmPrik = [&](QWidget& dialog) {
        auto* form = qobject_cast<monthcycle::ui::FrmPrik*>(&dialog);
        ASSERT_NE(form, nullptr) << "the calendar dialog of the next month";
        ++dialogs;
        EXPECT_EQ(form->windowTitle().toStdString(), std::string(monthcycle::CaptionFrmPrik));
        EXPECT_FALSE(form->Conkalen->Combo1->isEnabled());
        EXPECT_FALSE(form->Conkalen->btnCancel->isEnabled());
        EXPECT_TRUE(form->Conkalen->btnSave->isEnabled());
        EXPECT_FALSE(form->Conkalen->Command1->isVisible());
        // Escape does not leave it.
        QMetaObject::invokeMethod(form, "reject");
        EXPECT_TRUE(form->isVisible());
        // A day turned over changes the count.
        const int before = form->Conkalen->core().workingDays();
        QPushButton* day = form->Conkalen->dayButton(2, 2);
        ASSERT_NE(day, nullptr);
        day->click();
        EXPECT_NE(form->Conkalen->core().workingDays(), before);
        if (!shot) {
            const fs::path png = fs::path(KB_BINARY_DIR) / "tests" / "frm_prik.png";
            fs::create_directories(png.parent_path());
            EXPECT_TRUE(form->grab().save(QString::fromStdString(png.string())));
            shot = true;
        }
        form->Conkalen->btnSave->click();
    };
    // One dialog per calendar kind of the demo firm.
    const std::size_t kinds = dbf::Table::open(*paths::findFile(firm1, "zNomKal.DBF")).readAllLive().size();
    ASSERT_GE(kinds, 1u);
    for (std::size_t i = 0; i < kinds; ++i)
        modal.then(frmPrik);
    prompter.clear();
    prompter.script({frame::Answer::Yes});
    view.calendar->Command1->click();
    EXPECT_EQ(dialogs, static_cast<int>(kinds));
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().back().text.rfind(std::string(monthcycle::MsgCloseDone), 0), 0u)
        << prompter.shown().back().text;
    EXPECT_EQ(configured(firm1, "c_Month"), month == 12 ? 1 : month + 1);
    EXPECT_FALSE(monthcycle::closeInterrupted(firm1));
    EXPECT_TRUE(z().zdata) << "the firm is open again";
    EXPECT_TRUE(window().close());
}

} // namespace
} // namespace kb::test
