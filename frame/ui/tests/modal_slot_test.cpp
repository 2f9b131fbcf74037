// A dialog shown in the slot is what zFormc.oVh reaches while it is open:
// its named boxes by name; the slot is free again when it closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "data/expr/object.h"
#include "frame/ui/modal_slot.h"
#include "frame/zformc.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::frame::ui::test {
namespace {

TEST(ModalSlot, TheOpenDialogsBoxesByName)
{
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    ZFormc z(prompter, shell);
    QDialog dialog;
    auto* text = new QLineEdit("BG80BNBG96611020345678", &dialog);
    text->setObjectName("TxtIban");
    auto* check = new QCheckBox(&dialog);
    check->setObjectName("ChkAll");
    check->setChecked(true);
    auto* list = new QComboBox(&dialog);
    list->setObjectName("CboBank");
    list->addItems({"a", "b"});
    list->setCurrentIndex(1);
    new QLineEdit(&dialog); // no name: not reachable

    std::vector<data::Value> seen;
    std::size_t members = 0;
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_NE(z.oVh, nullptr);
        members = z.oVh->members().size();
        for (const char* name : {"txtiban", "ChkAll", "CboBank"}) {
            const int i = z.oVh->members().find(name);
            ASSERT_GE(i, 0) << name;
            seen.push_back(z.oVh->members().at(i).read(z.oVh->self()));
        }
        dialog.accept();
    });
    EXPECT_EQ(execInSlot(z, dialog), QDialog::Accepted);
    EXPECT_EQ(members, 3u);
    EXPECT_EQ(seen, (std::vector<data::Value>{data::Value("BG80BNBG96611020345678"), data::Value(true),
                                              data::Value(2.0)}));
    EXPECT_EQ(z.oVh, nullptr) << "the slot is free again";
}

} // namespace
} // namespace kb::frame::ui::test
