/*
 * Drives the person page on the demo firm through its own widgets and checks button states, locked
 * fields, address lists and what a save stores. A test usually selects a unit or a person in the
 * tree, presses New or Edit, fills boxes and reads the result from the page, the tree or the
 * table. Setting a widget's value in code does not raise the signals of a user's action, so the
 * helpers and tests emit them by hand. Modal dialogs hold the click that opens them, so their
 * steps are queued beforehand. Several tests also save a picture under build/tests/personnel.
 */
#include "personnel/ui/person_page.h"
#include "personnel/ui/frm_add_dlg.h"
#include "personnel/ui/frm_tree.h"
#include "payroll/ui/frm_cistas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>

#include <filesystem>
#include <set>

#include "data/table_access.h"
#include "desk.h"
#include "frame/ui/guards.h"
#include "platform/text.h"

namespace kb::test {
namespace {

using personnel::PageState;
using personnel::ui::PersonPage;

class PersonPageDesk : public Desk {
protected:
    // Filled by startOnDemoFirm; the tests that read a table back from disk open it in this
    // folder.
    std::filesystem::path firm;
    void SetUp() override { startOnDemoFirm(firm); }
    PersonPage& page() { return *window().personPage(); }
    // Selects the node and then runs the click's handling directly. The page may refuse the
    // selection, so a test must not take the new node for granted.
    void click(const std::string& key)
    {
        auto& tree = *window().Ole1Tree();
        const auto id = tree.nodes().find(key);
        ASSERT_TRUE(id.has_value()) << key;
        tree.selectNode(id);
        tree.Click();
    }
    // Gives null when the page has no control of that name or when it is not a line edit; combo()
    // works alike for combo boxes.
    QLineEdit* edit(const char* name) { return qobject_cast<QLineEdit*>(page().control(name)); }
    QComboBox* combo(const char* name) { return qobject_cast<QComboBox*>(page().control(name)); }
    // The order is fixed: New, Edit, Delete, Save, Cancel, Notice. The expected lists in the tests
    // are read by position, so a change here changes them all.
    std::vector<bool> buttons()
    {
        std::vector<bool> out;
        for (QPushButton* b : {page().btnNew, page().btnEdit, page().btnDelete, page().btnSave, page().btnCancel,
                               page().btnNotice})
            out.push_back(b->isEnabled());
        return out;
    }
    // Stands in for a user's typing. setText() clears the modified flag and does not emit
    // editingFinished, so the flag is set after the text and the signal is sent last.
    void type(const char* name, const QString& text)
    {
        QLineEdit* e = edit(name);
        ASSERT_TRUE(e);
        e->setText(text);
        e->setModified(true);
        emit e->editingFinished();
    }
};

TEST_F(PersonPageDesk, SelectionsSetTheStatesAndShowThePerson)
{
    using B = std::vector<bool>;
    struct Row {
        const char* key;
        // In the order of buttons(): the leaf "_22" allows New alone, while a person allows New,
        // Edit, Delete and Notice. A unit with sub-units allows none of them, not even New.
        B buttons;
        const char* name;
    } rows[] = {
        {"_2", B{false, false, false, false, false, false}, ""},  // a unit with sub-units
        {"_22", B{true, false, false, false, false, false}, ""},  // an empty leaf
        {"7501010010_21", B{true, true, true, false, false, true}, "Иван"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        click(r.key);
        EXPECT_EQ(buttons(), r.buttons);
        EXPECT_EQ(edit("TxtName")->text().toStdString(), r.name);
        // Selecting only shows the person; the boxes open with New or Edit.
        EXPECT_FALSE(edit("TxtName")->isEnabled());
    }
    EXPECT_EQ(edit("TxtEgn")->text(), QStringLiteral("7501010010"));
    page().resize(1100, 640);
    page().show();
    // Runs the event loop for a moment so that the page is laid out and painted before it is
    // grabbed.
    QTest::qWait(20);
    const std::filesystem::path dir = std::filesystem::path(KB_BINARY_DIR) / "tests" / "personnel";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(page().grab().save(QString::fromStdString((dir / "person_page.png").string())));
}

// A new entry leaves the tree enabled and turns a selection down with a message, whereas an edit
// disables the tree itself.
TEST_F(PersonPageDesk, NewRefusesTreeSelectionsUntilCancel)
{
    click("_22");
    page().btnNew->click();
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_TRUE(edit("TxtName")->isEnabled());
    // For a new person this box is not set by hand: it follows from the ninth digit of the EGN, as
    // the save test below shows. An edit does open it.
    EXPECT_FALSE(page().control("ChkPol")->isEnabled());
    EXPECT_EQ(page().unsavedMessage(), frame::ui::guards::PersonEditing);
    // The page refuses with the same text that unsavedMessage() gives, and the entry stays open.
    click("7501010010_21");
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, frame::ui::guards::PersonEditing);
    EXPECT_EQ(page().form().state(), PageState::NewEntry);
    page().btnCancel->click();
    // Cancel returns to the buttons of the empty leaf "_22", so the refused click did not move the
    // page to the person.
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_FALSE(edit("TxtName")->isEnabled());
}

TEST_F(PersonPageDesk, EditDisablesTheTreeAndSaveStoresTheCorrection)
{
    click("7501010010_21");
    page().btnEdit->click();
    EXPECT_FALSE(window().Ole1Tree()->isEnabled());
    EXPECT_FALSE(edit("TxtEgn")->isEnabled());
    EXPECT_TRUE(page().control("ChkPol")->isEnabled());
    type("TxtAdres", QStringLiteral("ул. Нова 5"));
    // The fixture's position does not match its category: the question, Yes.
    prompter.script({frame::Answer::Yes});
    page().btnSave->click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().front().text, personnel::AskCategory);
    EXPECT_TRUE(window().Ole1Tree()->isEnabled());
    EXPECT_EQ(page().form().state(), PageState::Idle);
    // Read back from the table on disk, since the page would show the typed address even if
    // nothing had been stored.
    auto t = data::openTable(firm, "zKadri", {.readOnly = true});
    bool found = false;
    for (const auto& r : data::readRows(t))
        if (text::trim(r.record.get("zkEgn").asText()) == "7501010010")
            found = text::trim(r.record.get("zkAdres").asText()) == "ул. Нова 5";
    EXPECT_TRUE(found);
    // Besides the question only the pay sheet's own report on the fixture's
    // month may come (its check of the institute's data).
    for (std::size_t i = 1; i < prompter.shown().size(); ++i)
        EXPECT_EQ(prompter.shown()[i].kind, Shown::Kind::Message);
}

// The codes nest: settlement 68134 gives area 2246, whose first two digits are district 22. The
// second half goes the other way, from a city district up to 1622, 56784 and 16.
TEST_F(PersonPageDesk, TheAddressCascadeFromTheSettlement)
{
    click("_22");
    page().btnNew->click();
    auto* settlement = combo("CmbNasMs");
    auto* area = combo("CmbOblast");
    auto* district = combo("CmbOkrag");
    const int sofia = settlement->findData(QStringLiteral("68134"));
    ASSERT_GE(sofia, 0);
    settlement->setCurrentIndex(sofia);
    // setCurrentIndex() does not emit activated, the signal of a user's choice, so it is sent by
    // hand to start the cascade.
    emit settlement->activated(sofia);
    EXPECT_EQ(area->currentData().toString(), QStringLiteral("2246"));
    EXPECT_EQ(district->currentData().toString(), QStringLiteral("22"));
    EXPECT_EQ(edit("TxtNasm")->text(), QStringLiteral("гр. София"));

    // A city district of another area chosen first: its settlement and area.
    page().btnCancel->click();
    // Cancel and New give an entry without the Sofia choice, so the codes checked below can come
    // only from the city district.
    page().btnNew->click();
    auto* raion = combo("CmbRaion");
    int plovdiv = -1;
    // An item's own code is its user data and its area stands one role further, so the area is
    // looked up there. Whichever district of 1622 is found will do.
    for (int i = 0; i < raion->count(); ++i)
        if (raion->itemData(i, Qt::UserRole + 1).toString() == QStringLiteral("1622"))
            plovdiv = i;
    ASSERT_GE(plovdiv, 0);
    raion->setCurrentIndex(plovdiv);
    emit raion->activated(plovdiv);
    EXPECT_EQ(settlement->currentData().toString(), QStringLiteral("56784"));
    EXPECT_EQ(area->currentData().toString(), QStringLiteral("1622"));
    EXPECT_EQ(district->currentData().toString(), QStringLiteral("16"));
}

// Focus coming in narrows a combo to what fits the other choices, and focus going out restores the
// full list. Both must keep the current choice, although its index changes with the list.
TEST_F(PersonPageDesk, EnteringAnAddressComboShowsTheNarrowedList)
{
    click("_22");
    page().btnNew->click();
    auto* settlement = combo("CmbNasMs");
    auto* area = combo("CmbOblast");
    auto* raion = combo("CmbRaion");
    // The event is sent straight to the combo, so the page needs no visible or active window.
    auto focus = [](QComboBox* c, QEvent::Type type) {
        QFocusEvent e(type, Qt::TabFocusReason);
        QApplication::sendEvent(c, &e);
    };
    auto codes = [](QComboBox* c, int role) {
        std::set<QString> out;
        for (int i = 0; i < c->count(); ++i)
            out.insert(c->itemData(i, role).toString());
        return out;
    };
    // Taken before anything is chosen, as the measure for both the narrowed and the restored
    // lists.
    const int fullSettlements = settlement->count(), fullAreas = area->count(), fullRaions = raion->count();
    // Nothing chosen yet: entering offers the full list.
    focus(settlement, QEvent::FocusIn);
    EXPECT_EQ(settlement->count(), fullSettlements);
    focus(settlement, QEvent::FocusOut);

    // Plovdiv chosen: the city districts offered are Plovdiv's alone, and
    // leaving brings back every one with the choice kept.
    const int plovdiv = settlement->findData(QStringLiteral("56784"));
    ASSERT_GE(plovdiv, 0);
    settlement->setCurrentIndex(plovdiv);
    emit settlement->activated(plovdiv);
    focus(raion, QEvent::FocusIn);
    ASSERT_GT(raion->count(), 0);
    EXPECT_LT(raion->count(), fullRaions);
    // A set with this single code shows that no offered district belongs to another area.
    EXPECT_EQ(codes(raion, Qt::UserRole + 1), std::set<QString>{QStringLiteral("1622")});
    emit raion->activated(0);
    // Read while the list is still narrowed: once the full list is back, index 0 may be a
    // different district.
    const QString chosen = raion->itemData(0).toString();
    focus(raion, QEvent::FocusOut);
    EXPECT_EQ(raion->count(), fullRaions);
    EXPECT_EQ(raion->currentData().toString(), chosen);
    EXPECT_EQ(raion->currentData(Qt::UserRole + 1).toString(), QStringLiteral("1622"));

    // The settlements of the chosen area; the areas of the district's region.
    focus(settlement, QEvent::FocusIn);
    EXPECT_LT(settlement->count(), fullSettlements);
    // The narrowed list must still contain Plovdiv and keep it current, or merely entering the box
    // would lose the choice.
    EXPECT_EQ(settlement->currentData().toString(), QStringLiteral("56784"));
    focus(settlement, QEvent::FocusOut);
    EXPECT_EQ(settlement->count(), fullSettlements);
    focus(area, QEvent::FocusIn);
    EXPECT_LT(area->count(), fullAreas);
    // Area 1622 lies in district 16, so the areas offered must all begin with these two digits.
    for (const QString& code : codes(area, Qt::UserRole))
        EXPECT_TRUE(code.startsWith(QStringLiteral("16"))) << code.toStdString();
    focus(area, QEvent::FocusOut);
    EXPECT_EQ(area->count(), fullAreas);
    EXPECT_EQ(area->currentData().toString(), QStringLiteral("1622"));
}

TEST_F(PersonPageDesk, NewPersonSavedFromThePageIsSelectedInTheTree)
{
    click("_22");
    page().btnNew->click();
    // Typed through the helper, because it is the end of editing that makes the page work out
    // ChkPol from the number.
    type("TxtEgn", QStringLiteral("6503150003"));
    EXPECT_TRUE(page().control("ChkPol")->property("checked").toBool()); // the ninth digit 0
    type("TxtName", QStringLiteral("Мария"));
    type("TxtTate", QStringLiteral("Петрова"));
    type("TxtFamil", QStringLiteral("Иванова"));
    type("TxtDataPost", QStringLiteral("01.03.2024"));
    // Picks by position and emits activated as a click would. The count is checked first, so an
    // empty list fails here with the combo's name.
    auto choose = [&](const char* name, int index) {
        auto* c = combo(name);
        ASSERT_TRUE(c && c->count() > index) << name;
        c->setCurrentIndex(index);
        emit c->activated(index);
    };
    choose("CmbObrazov", 0);
    choose("CmbDlag", 0);
    choose("CmbVidOsig", 0);
    choose("CmbOkrag", 0);
    auto* activity = combo("CmbIkDs");
    ASSERT_GT(activity->count(), 0);
    choose("CmbIkDs", 0);
    prompter.clear();
    page().btnSave->click();
    // Messages may come with a good save; only one that begins with the head of the error list
    // would mean a refusal.
    for (const auto& s : prompter.shown())
        EXPECT_NE(s.text.rfind(personnel::MsgErrorsHead, 0), 0u) << s.text;
    EXPECT_EQ(z().Egn, "6503150003");
    EXPECT_EQ(z().Par, "_22");
    ASSERT_TRUE(window().Ole1Tree()->Sel);
    // A person's key is the EGN followed by the unit's key: "6503150003" and "_22" give
    // "6503150003_22".
    EXPECT_EQ(window().Ole1Tree()->nodes().node(*window().Ole1Tree()->Sel).key, "6503150003_22");
    EXPECT_EQ(page().form().state(), PageState::Idle);
    EXPECT_EQ(edit("TxtName")->text(), QStringLiteral("Мария"));
}

TEST_F(PersonPageDesk, PositionsDialogAddsAPositionAndRebindsTheCombo)
{
    click("7501010010_21");
    // Set by the queued step, so that a dialog that never opens fails the test instead of skipping
    // its checks.
    bool seen = false;
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<personnel::ui::frmAddDlg*>(&w);
        ASSERT_TRUE(d);
        seen = true;
        EXPECT_EQ(d->windowTitle().toStdString(), personnel::ui::frmAddDlg::Caption);
        const int before = d->List1->topLevelItemCount();
        EXPECT_FALSE(d->btnEdit->isEnabled());
        d->btnAdd->click();
        d->Combo1->setEditText(QStringLiteral("51000009"));
        d->Combo2->setEditText(QStringLiteral("Пробна длъжност"));
        d->Text3->setText(QStringLiteral("07.50"));
        EXPECT_TRUE(d->btnSave->isEnabled());
        d->btnSave->click();
        EXPECT_EQ(d->List1->topLevelItemCount(), before + 1);
        const std::filesystem::path dir = std::filesystem::path(KB_BINARY_DIR) / "tests" / "personnel";
        std::filesystem::create_directories(dir);
        d->grab().save(QString::fromStdString((dir / "frm_add_dlg.png").string()));
        d->btnEnd->click();
    });
    prompter.clear();
    // The positions dialog is opened here from a person being edited; Command1 returns once btnEnd
    // has closed it.
    page().btnEdit->click();
    page().Command1->click();
    EXPECT_TRUE(seen);
    auto* positions = combo("CmbDlag");
    // The combo must know the new code without the page being loaded again.
    EXPECT_GE(positions->findData(QStringLiteral("51000009")), 0);
    // The code is not in the classification: its message came when typed.
    EXPECT_EQ(prompter.last().text, personnel::MsgNkpNone);
}

TEST_F(PersonPageDesk, UnitTreeDialogAddsRenamesAndRefusesToDeleteAUnitWithPersons)
{
    // Made directly on the frame and not through the page, so its buttons can be pressed without a
    // queued modal step.
    personnel::ui::frmTree dialog(z());
    EXPECT_EQ(dialog.Olecontrol1->topLevelItemCount(), 2); // _1 and _2
    EXPECT_FALSE(dialog.btnDelete->isEnabled());
    QTreeWidgetItem* second = dialog.Olecontrol1->topLevelItem(1);
    dialog.Olecontrol1->setCurrentItem(second);
    // The new unit goes under the selected "_2". With "_21" and "_22" already there, the next key
    // is "_23".
    dialog.btnSubBranch->click();
    ASSERT_TRUE(dialog.Text1->isEnabled());
    dialog.Text1->setText(QStringLiteral("Цех 3"));
    // Ending the edit completes the naming; the dialog then reports the change through lRet() and
    // stands on the new unit.
    emit dialog.Text1->editingFinished();
    EXPECT_TRUE(dialog.lRet());
    EXPECT_EQ(dialog.Olecontrol1->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("_23"));

    // The first top unit has persons in it, so Delete can be pressed but answers with a message.
    dialog.Olecontrol1->setCurrentItem(dialog.Olecontrol1->topLevelItem(0));
    dialog.btnDelete->click();
    EXPECT_EQ(prompter.last().text, personnel::MsgUnitHasPersons);

    dialog.show();
    QTest::qWait(20);
    const std::filesystem::path dir = std::filesystem::path(KB_BINARY_DIR) / "tests" / "personnel";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString((dir / "frm_tree.png").string())));
}

} // namespace
} // namespace kb::test

namespace kb::test {
namespace {

TEST_F(PersonPageDesk, ADoubleClickOnTheBaseSalaryTakesTheGrossFromNet)
{
    click("7501010010_21");
    // The box is disabled until Edit, and a disabled widget would not take the double click.
    page().btnEdit->click();
    // Accepted: the box takes the dialog's salary; cancelled: it keeps it.
    modal.then([](QWidget& w) {
        auto* d = qobject_cast<payroll::ui::FrmCistas*>(&w);
        ASSERT_TRUE(d);
        d->TxtZap->setValue(1234.56);
        // Accepts the dialog with the salary just set; the box then shows it with two decimals, as
        // 1234.56.
        d->take();
    });
    QTest::mouseDClick(edit("TxtOsnZap"), Qt::LeftButton);
    EXPECT_EQ(edit("TxtOsnZap")->text(), QStringLiteral("1234.56"));
    // The second dialog is dismissed, and the box must still hold the amount taken from the first.
    modal.then([](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    QTest::mouseDClick(edit("TxtOsnZap"), Qt::LeftButton);
    EXPECT_EQ(edit("TxtOsnZap")->text(), QStringLiteral("1234.56"));
}

} // namespace
} // namespace kb::test
