// Archive and restore from the firm-data page of a running main window.

#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>

#include "app/firm_data_page.h"
#include "app/pages.h"
#include "desk.h"
#include "monthcycle/archive_commands.h"
#include "monthcycle/ui/my_save_form.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

bool archivedMark(const fs::path& firm)
{
    dbf::Table t = dbf::Table::open(*paths::findFile(firm, "zCnfg.DBF"));
    return std::get<bool>(t.readAllLive().front().values[static_cast<std::size_t>(t.requireField("c_Prik"))]);
}

ModalScript::Action runTheJob()
{
    return [](QWidget& dialog) {
        auto* form = qobject_cast<monthcycle::ui::MySaveForm*>(&dialog);
        ASSERT_NE(form, nullptr) << "the archive form";
        form->Act_Button()->click();
    };
}

class ArchiveFromThePage : public Desk {
protected:
    void SetUp() override
    {
        firm1 = inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
    }
    fs::path firm1;
};

TEST_F(ArchiveFromThePage, ArchiveAndRestoreEnableTheMonthClosing)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    window().Pageframe1()->setCurrentIndex(3);
    app::FirmDataView& view = *window().firmDataView();

    modal.then(runTheJob());
    prompter.clear();
    prompter.script({frame::Answer::No}); // not remembering ARXIVY\ in place of A:
    view.btnArchive->click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().front().text, monthcycle::MsgArchiveDone);
    EXPECT_FALSE(paths::glob(firm1, "ARXIVY\\VL_F001_*.ZIP").empty());
    EXPECT_TRUE(archivedMark(firm1));
    EXPECT_TRUE(window().firmDataPage()->btnClose->isEnabled());

    modal.then(runTheJob());
    prompter.clear();
    prompter.script({frame::Answer::Yes});
    view.btnRestore->click();
    EXPECT_EQ(prompter.shown().size(), 1u) << "only the question; a restore is not confirmed";
    EXPECT_FALSE(paths::glob(firm1, "BackUp\\BackUp_*.ZIP").empty());
    EXPECT_TRUE(archivedMark(firm1));
    EXPECT_TRUE(window().firmDataPage()->btnClose->isEnabled());
    EXPECT_TRUE(z().zdata) << "the firm is open again";
    EXPECT_TRUE(window().close());
}

} // namespace
} // namespace kb::test
