/*
 * Runs the main window on a real demo firm and checks how clicks, keys, drops, sorting, the search
 * and the toolbar change the tree, the stored tables and the state behind z(). Nodes are addressed
 * by key: a unit by its own key such as _21, a person by number plus unit key such as
 * 7501010010_21, so someone employed in two units has two nodes. Questions and modal dialogs are
 * answered by the prompter and modal helpers, which must be scripted before the action that opens
 * them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QDropEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "data/table_access.h"
#include "desk.h"
#include "frame/person_cursor.h"
#include "payroll/unit_transfer.h"
#include "calendar/ui/entry_controls.h"
#include "frame/ui/guards.h"
#include "app/pages.h"
#include "frame/ui/search_person.h"
#include "platform/text.h"

namespace kb::test {
namespace {

using frame::ui::Ole1;
using frame::ui::TreeNodes;

// Global because Qt's message handler is a plain function pointer and cannot carry state; the test
// that uses it clears it first.
std::vector<std::string> g_warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The test expects an empty list, so a single unrelated message would fail it. Debug and info
    // output and the size hint notice, which concerns windows and not models, are therefore
    // dropped.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QStringLiteral("propagateSizeHints")))
        g_warnings.push_back(message.toStdString());
}

// GoogleTest builds a new object for each test, so a person moved in one test is back in place for
// the next.
class TreeDesk : public Desk {
protected:
    // Empty until SetUp hands it to startOnDemoFirm; later used to read the tables directly and to
    // recognise the folder the toolbar opens.
    std::filesystem::path firm;
    void SetUp() override { startOnDemoFirm(firm); }
    Ole1& tree() { return *window().Ole1Tree(); }
    int node(const std::string& key)
    {
        // A missing key fails the test without stopping it, since the ASSERT macros work only in
        // functions returning void. The caller goes on with -1, which childKeys uses for the top
        // level, so look at this failure first when later ones seem odd.
        const auto id = tree().nodes().find(key);
        EXPECT_TRUE(id.has_value()) << key;
        return id.value_or(-1);
    }
    std::vector<std::string> childKeys(const std::string& key)
    {
        // An empty key asks for the top-level units. The order is kept as childrenOf gives it,
        // because the sorting tests compare it.
        std::vector<std::string> out;
        for (int child : tree().nodes().childrenOf(key.empty() ? -1 : node(key)))
            out.push_back(tree().nodes().node(child).key);
        return out;
    }
    void click(const std::string& key)
    {
        // Click takes no argument, so the node has to be selected before it is called. No mouse
        // event is involved.
        tree().selectNode(node(key));
        tree().Click();
    }
    std::string unitOf(const std::string& egn)
    {
        // Reads the table rather than the tree, so a move that only changed the display would be
        // noticed. Each employment adds its unit and a comma: a person in _1 and _21 gives
        // "_1,_21,".
        auto t = data::openTable(firm, "zPerson", {.readOnly = true});
        std::string units;
        for (const data::Row& r : data::readRows(t))
            if (text::trim(r.record.get("zpEgn").asText()) == egn)
                units += std::string(text::trim(r.record.get("zpParent").asText())) + ",";
        return units;
    }
};

TEST_F(TreeDesk, UnitsListSubUnitsFirstThenPersonsInTheSortOrder)
{
    using V = std::vector<std::string>;
    // Nothing has chosen a sort yet, so this also fixes the starting order: by number, 7501010010
    // before 8002020020.
    EXPECT_EQ(childKeys(""), (V{"_1", "_2"}));
    EXPECT_EQ(childKeys("_1"), (V{"7501010010_1", "8002020020_1"}));
    EXPECT_EQ(childKeys("_2"), (V{"_21", "_22"}));
    EXPECT_EQ(childKeys("_21"), (V{"7501010010_21", "9003030030_21"}));
    EXPECT_EQ(tree().nodes().node(node("7501010010_21")).text, "7501010010 Иван Петров Иванов");
    EXPECT_EQ(tree().nodes().node(node("_21")).text, "Цех 1");

    struct Row {
        int option;
        const char* field;
        V unit1;
    };
    // The first row reverses the starting order under _1. The other two give the same order as
    // each other, so only the check of SortLica tells them apart.
    const Row rows[] = {
        {2, "zkfamil", V{"8002020020_1", "7501010010_1"}}, // Георгиева before Иванов
        {1, "zkName", V{"7501010010_1", "8002020020_1"}},  // Иван before Мария
        {0, "zpEgn", V{"7501010010_1", "8002020020_1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        // The option is the button's id in the group, not its place on the screen.
        window().Optiongroup1()->button(r.option)->click();
        EXPECT_EQ(z().SortLica, r.field);
        EXPECT_EQ(childKeys("_1"), r.unit1);
        EXPECT_EQ(window().toolbarHelpId, 0);
    }
}

TEST_F(TreeDesk, ClickingANodeSetsTheSelectionAndThePersonButtons)
{
    app::PersonPage& page = *window().personPage();
    // One clicked node with the person and unit it must leave in z(), and which of the three
    // buttons it must enable.
    struct Row {
        const char* key;
        const char* egn;
        const char* par;
        bool newOn, editOn, deleteOn;
    };
    // A unit with sub-units takes no persons, so it leaves Par empty and New disabled. A unit
    // without them sets Par and allows New; only a person also allows Edit and Delete. The person
    // comes last because the cursor check after the loop relies on that selection.
    const Row rows[] = {
        {"_2", "", "", false, false, false},   // a unit with sub-units
        {"_22", "", "_22", true, false, false}, // an empty leaf unit
        {"_1", "", "_1", true, false, false},   // a unit whose first child is a person
        {"7501010010_21", "7501010010", "_21", true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        click(r.key);
        EXPECT_EQ(z().Egn, r.egn);
        EXPECT_EQ(z().Par, r.par);
        // Sel follows the click even for _2, where both Egn and Par stay empty.
        EXPECT_EQ(tree().Sel, node(r.key));
        EXPECT_EQ(page.btnNew->isEnabled(), r.newOn);
        EXPECT_EQ(page.btnEdit->isEnabled(), r.editOn);
        EXPECT_EQ(page.btnDelete->isEnabled(), r.deleteOn);
        // Selecting a node starts no edit, so there is nothing to save or cancel.
        EXPECT_FALSE(page.btnSave->isEnabled());
        EXPECT_FALSE(page.btnCancel->isEnabled());
    }
    // The cursor stands on the selected employment.
    ASSERT_TRUE(z().wzPersonRow.has_value());
    // This person has two employments, so the number alone would also match the row of _1; the
    // unit proves that the right one was found.
    const data::Record& row = (*z().wzPerson)[*z().wzPersonRow];
    EXPECT_EQ(text::trim(row.get("zpParent").asText()), "_21");
    EXPECT_EQ(text::trim(row.get("zpEgn").asText()), "7501010010");
}

TEST_F(TreeDesk, AClickIsRefusedWhileThePaySheetHoldsChanges)
{
    click("8002020020_1");
    // An enabled Save button is what marks the sheet as changed, so enabling it is enough and no
    // field has to be edited.
    window().paySheetPage()->btnSave->setEnabled(true);
    click("9003030030_21");
    EXPECT_EQ(texts(), std::vector<std::string>{frame::ui::guards::PaySheetChanged});
    EXPECT_EQ(z().Egn, "8002020020");
    EXPECT_EQ(z().Par, "_1");
    // Selecting the other node has already moved the current index before the refusal, so the tree
    // has to put it back; otherwise the highlighted node and the loaded person would differ.
    EXPECT_EQ(tree().model().idOf(tree().currentIndex()), node("8002020020_1"));
}

TEST_F(TreeDesk, TheKeyboardLoadsEachNode)
{
    click("7501010010_1");
    // Down goes through the visible rows: the second person of _1, then unit _2. Up then returns
    // to that person, whose unit is _1.
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(z().Egn, "8002020020");
    EXPECT_EQ(z().Par, "_1");
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(z().Egn, "");
    EXPECT_EQ(z().Par, ""); // unit _2, which has sub-units
    // The unit the reports and payment orders take is still _2 (with its sub-units).
    EXPECT_EQ(payroll::FDanEmi(z()), "_2");
    QTest::keyClick(&tree(), Qt::Key_Up);
    EXPECT_EQ(payroll::FDanEmi(z()), "_1"); // a person: his unit
}

TEST_F(TreeDesk, TheModelPassesTheTesterThroughFillSortAndMove)
{
    g_warnings.clear();
    // Catches what the tester reports as warnings. The handler serves the whole process, so the
    // previous one is kept and put back below.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
    {
        // Lives in an inner block so that it is gone before the handler is restored. Warning mode
        // collects every breach, where the fatal mode would end the program at the first.
        QAbstractItemModelTester tester(&tree().model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        window().sortBy(2);
        window().sortBy(0);
        // dropOn receives only the target; the person to move is the one selected here.
        click("8002020020_1");
        // Switching the mode directly skips the toolbar's question, so the one scripted answer is
        // left for the move itself.
        window().setDragMode(true);
        prompter.script({frame::Answer::Yes});
        tree().dropOn(node("_22"));
        EXPECT_TRUE(tree().nodes().find("8002020020_22").has_value());
        // Rebuilds the whole tree after the move while the tester is still watching.
        tree().FillTree();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, std::vector<std::string>{});
}

TEST_F(TreeDesk, ADropMovesThePersonToTheUnit)
{
    // The toolbar's button asks first, then the tree accepts drops.
    prompter.script({frame::Answer::Yes});
    // The click handles the question before it returns, so the answer had to be scripted first.
    window().TBar()->bDrag->click();
    ASSERT_TRUE(tree().dragMode());
    EXPECT_EQ(prompter.last().icon, frame::Icon::Exclamation);
    EXPECT_EQ(prompter.last().defaultAnswer, frame::Answer::No);

    click("8002020020_1");
    // An item under a collapsed parent has no rectangle, so _22 must be visible before its centre
    // is taken. Processing the events lets the layout settle.
    tree().expandAll();
    QApplication::processEvents();
    const QModelIndex target = tree().model().indexOf(node("_22"));
    const QPoint at = tree().visualRect(target).center();
    // Makes sure the point really hits _22; otherwise a wrong position would look like a refused
    // drop.
    ASSERT_EQ(tree().indexAt(at), target) << at.x() << "," << at.y() << " visible " << tree().isVisible();
    // The caller owns the mime data and the events keep only a plain pointer, so it has to outlive
    // both of them.
    std::unique_ptr<QMimeData> mime(tree().model().mimeData({tree().model().indexOf(node("8002020020_1"))}));
    prompter.script({frame::Answer::Yes});
    // The drag enters the tree (which makes it the drop's target), then drops.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Item views receive drag and drop events through their viewport, not through the outer
    // widget.
    QApplication::sendEvent(tree().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree().viewport(), &drop);

    EXPECT_EQ(prompter.last().text,
              std::string(frame::AskMovePerson) + "8002020020 Мария Иванова Георгиева" + std::string(frame::AskMovePersonEnd));
    // One unit only: the employment was moved and not added a second time.
    EXPECT_EQ(unitOf("8002020020"), "_22,");
    // The unit is part of the key, so the moved person has a new key and 8002020020_1 no longer
    // exists.
    EXPECT_EQ(childKeys("_22"), std::vector<std::string>{"8002020020_22"});
    EXPECT_EQ(childKeys("_1"), std::vector<std::string>{"7501010010_1"});
    EXPECT_EQ(z().Egn, "8002020020");
    EXPECT_EQ(z().Par, "_22");
    EXPECT_EQ(tree().Sel, node("8002020020_22"));

    // Drops that change nothing.
    click("7501010010_1");
    prompter.clear();
    // A drop target with the answers to script and the texts that must be shown; an empty list
    // means the drop is ignored silently.
    struct Row {
        const char* name;
        const char* target;
        std::vector<frame::Answer> answers;
        std::vector<std::string> shown;
    };
    // The selected person works in _1 and _21. Dropping on another person's node counts as
    // dropping on that person's unit, here _21, and is refused with a message before any question.
    // Only a possible move, to _22, is asked about.
    const Row rows[] = {
        {"a unit with sub-units", "_2", {}, {}},
        {"the person's own unit", "_1", {}, {}},
        {"a unit where the person works already", "9003030030_21", {}, {std::string(frame::MsgPersonAlreadyInUnit)}},
        {"answered No", "_22", {frame::Answer::No},
         {std::string(frame::AskMovePerson) + "7501010010 Иван Петров Иванов" + std::string(frame::AskMovePersonEnd)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        prompter.clear();
        for (frame::Answer a : r.answers)
            prompter.script({a});
        tree().dropOn(node(r.target));
        EXPECT_EQ(texts(), r.shown);
        // Both employments must remain, in table order, after every refused drop.
        EXPECT_EQ(unitOf("7501010010"), "_1,_21,");
        EXPECT_EQ(z().Par, "_1");
    }

    // Leaving the tree ends the mode and shows the persons in order again.
    prompter.clear();
    // Sent straight to the tree, so the test does not depend on another widget taking the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&tree(), &out);
    EXPECT_FALSE(tree().dragMode());
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, Ole1::MsgDragOff);
    EXPECT_EQ(prompter.last().icon, frame::Icon::None);
    EXPECT_FALSE(window().TBar()->bDrag->isChecked() && tree().dragMode());
}

TEST_F(TreeDesk, SearchFindsPersonsByAPartOfTheNameOrNumber)
{
    frame::ui::SearchPerson search(tree());
    EXPECT_FALSE(search.searchButton()->isEnabled());
    struct Row {
        const char* typed;
        std::vector<std::string> found;
    };
    // Matching ignores case and outer blanks and looks inside the text, so "иван" also finds
    // Иванова. There is one result per employment in tree order, which is why 7501010010 appears
    // under _1 and again under _21.
    const Row rows[] = {
        {"иван", {"7501010010 Иван Петров Иванов", "8002020020 Мария Иванова Георгиева", "7501010010 Иван Петров Иванов"}},
        {"  750 ", {"7501010010 Иван Петров Иванов", "7501010010 Иван Петров Иванов"}},
        {"Цех", {}}, // unit nodes are never found
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        search.searchBox()->setText(QString::fromUtf8(r.typed));
        EXPECT_TRUE(search.searchButton()->isEnabled());
        search.searchButton()->click();
        std::vector<std::string> found;
        for (int i = 0; i < search.results()->topLevelItemCount(); ++i)
            found.push_back(search.results()->topLevelItem(i)->text(0).toStdString());
        EXPECT_EQ(found, r.found);
        EXPECT_EQ(search.positionButton()->isEnabled(), !r.found.empty());
        EXPECT_EQ(search.messageLine()->text().isEmpty(), !r.found.empty());
    }
    // The last row of the table found nothing, so its message is still shown.
    EXPECT_EQ(search.messageLine()->text().toStdString(), frame::ui::SearchPerson::NothingFound);

    search.searchBox()->setText(QStringLiteral("9003"));
    search.searchButton()->click();
    EXPECT_EQ(search.results()->topLevelItem(0)->text(1).toStdString(), "Цех 1");
    // No result row is picked first; with a single hit the button goes to that one and selects it
    // in the tree, which sets Egn and Par.
    search.positionButton()->click();
    EXPECT_EQ(z().Egn, "9003030030");
    EXPECT_EQ(z().Par, "_21");
    search.searchBox()->clear();
    // Results of an earlier search must not outlive its text, or the position button would still
    // act on them.
    EXPECT_EQ(search.results()->topLevelItemCount(), 0);
    EXPECT_FALSE(search.searchButton()->isEnabled());
    EXPECT_FALSE(search.positionButton()->isEnabled());
}

TEST_F(TreeDesk, ToolbarDialogButtonsAndTheReportPreview)
{
    app::TolLenta& bar = *window().TBar();
    EXPECT_EQ(bar.ppkk->toolTip().toStdString(), "Календар с работни и почивни дни");
    EXPECT_EQ(bar.bExp->toolTip().toStdString(), "Позициониране в папката на фирмата");
    EXPECT_EQ(bar.bSrc->toolTip().toStdString(), "Търсене на лице от персонала по въведена част от име или егн");
    window().ChangeTool(false);
    EXPECT_FALSE(bar.ppkk->isEnabled());
    EXPECT_FALSE(bar.bDrag->isEnabled());
    EXPECT_FALSE(bar.bSrc->isEnabled());
    // The folder button stays usable while the rest of the toolbar is off.
    EXPECT_TRUE(bar.bExp->isEnabled());
    window().ChangeTool(true);
    EXPECT_TRUE(bar.bSrc->isEnabled());

    // The search opens modally with the toolbar off.
    modal.then([&](QWidget& w) {
        EXPECT_NE(dynamic_cast<frame::ui::SearchPerson*>(&w), nullptr);
        EXPECT_FALSE(bar.bSrc->isEnabled());
        static_cast<QDialog&>(w).reject();
    });
    // The click returns only after the dialog closes, so the step that inspects and rejects it
    // must be queued beforehand.
    bar.bSrc->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(bar.bSrc->isEnabled());

    // While a report preview is open the search does nothing; the folder still opens.
    z().lActivRep = true;
    // The search above was already counted, so the number is compared with this value and not with
    // zero.
    const int dialogs = modal.dialogsSeen();
    bar.bSrc->click();
    bar.bDrag->click();
    bar.ppkk->click();
    EXPECT_EQ(modal.dialogsSeen(), dialogs);
    EXPECT_FALSE(tree().dragMode());
    EXPECT_EQ(bar.picker(), nullptr);
    bar.bExp->click();
    ASSERT_EQ(shell.opened().size(), 1u);
    EXPECT_EQ(shell.opened()[0].target, firm.string());
    z().lActivRep = false;
}

TEST_F(TreeDesk, TheToolbarCalendarWritesIntoTheDateBoxThatHasTheFocus)
{
    app::TolLenta& bar = *window().TBar();
    QWidget form;
    auto* date = new frame::ui::Txt(frame::ui::EntryType::Date, &form);
    date->setDateValue(*Date::fromYmd(2024, 3, 5));
    auto* name = new frame::ui::Txt(frame::ui::EntryType::Text, &form);
    name->move(0, 40);
    form.show();
    QApplication::setActiveWindow(&form);
    date->setFocus();
    QApplication::processEvents();
    // The calendar button writes into the box that has the focus, so the test is meaningless
    // unless the date box really has it.
    ASSERT_EQ(QApplication::focusWidget(), date);

    // A click made in code does not move the focus, so the date box keeps it.
    bar.ppkk->click();
    ASSERT_NE(bar.picker(), nullptr);
    EXPECT_TRUE(bar.picker()->isVisible()); // without blocking
    EXPECT_EQ(bar.picker()->InitDate, *Date::fromYmd(2024, 3, 5));
    // Stands for the user choosing another day; the take button then writes it as day.month.year.
    bar.picker()->InitDate = *Date::fromYmd(2024, 3, 8);
    bar.picker()->takeButton()->click();
    EXPECT_EQ(date->text().toStdString(), "08.03.2024");

    // A text box holds no date: the picker shows its last date and writes nothing.
    name->setText(QStringLiteral("Иван"));
    // The picker is a window of its own and may have become the active one, so the form is
    // activated again before the focus is set.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    name->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), name);
    auto* picker = bar.picker();
    bar.ppkk->click();
    EXPECT_EQ(bar.picker(), picker); // the same picker, kept by the button
    // Still the day taken before, 8 March, because the text box offers no date to start from.
    EXPECT_EQ(picker->InitDate, *Date::fromYmd(2024, 3, 8));
    picker->takeButton()->click();
    EXPECT_EQ(name->text().toStdString(), "Иван");
}

} // namespace
} // namespace kb::test
