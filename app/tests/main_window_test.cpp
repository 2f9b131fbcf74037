/*
 * Drives the whole main window against an installation written to disk: start-up and login, the
 * guards on unsaved pages, plugged-in pages, monthly operations and the switch between firms.
 * SetUp writes the firm folders and the firm list; a test then queues its answers to the modal
 * dialogs, starts the window and works the widgets directly. An answer has to be queued before the
 * call that opens its dialog, because that call waits for the dialog to end. Messages are read
 * back from the recording prompter, and the state from z() and the files.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "data/table_access.h"
#include "desk.h"
#include "frame/multi_firm.h"
#include "frame/ui/page.h"
#include "monthcycle/month_ops.h"
#include "calendar/ui/month_calendar_widget.h"
#include "app/firm_data_page.h"
#include "frame/ui/guards.h"
#include "app/pages.h"
#include "app/z_user.h"
#include "platform/dbf/table.h"
#include "platform/settings_file.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;
using app::MainWindow;

void makeFreeTable(const fs::path& file)
{
    // Closed at once, so that the table is complete on disk before the window looks for it.
    dbf::Table::create(file, {dbf::FieldDef::C("X", 1)}).close();
}

// Name and month both differ from demoFirm(), so the caption alone tells which firm is open: "Юг
// ЕООД   Април'2024" against "Демо ООД   Март'2024". The name also sorts second, which makes this
// firm number 2 in the switches.
FirmSetup secondFirm()
{
    FirmSetup f = demoFirm();
    f.name = "Юг ЕООД";
    f.month = 4;
    return f;
}

// One firm in the list, and no window yet: each test starts it, so it can first change the firm's
// folder or queue a different login.
class MainWindowStart : public Desk {
protected:
    fs::path firm1;
    void SetUp() override
    {
        firm1 = inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
    }
    // Logged in to a firm whose data has been saved once (no new-firm marker).
    bool startSaved()
    {
        modal.then(loginAs("Счетоводител", "parola"));
        if (!start())
            return false;
        // A marker left here would bring every later activation back to the firm-data page and
        // upset tests that move to another one.
        fs::remove(firm1 / "FStart.mem");
        return true;
    }
    // The same, on "Общи данни".
    bool startOnFirmData()
    {
        if (!startSaved())
            return false;
        // Tabs count from 0 and activePage() from 1, so tab 3 is page 4. The comparison below also
        // fails if the change of page was refused.
        window().Pageframe1()->setCurrentIndex(3);
        return window().activePage() == 4;
    }
};

TEST_F(MainWindowStart, OpensTheFirmAfterTheLoginAndShowsItInTheCaption)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    EXPECT_EQ(window().windowTitle().toStdString(), "Демо ООД   Март'2024     Счетоводител");
    EXPECT_EQ(window().Pageframe1()->count(), 4);
    EXPECT_EQ(window().Pageframe1()->tabText(0).toStdString(), "Кадрови  данни");
    EXPECT_EQ(z().UsrIme, "Счетоводител");
    EXPECT_EQ(z().SortLica, "zpEgn");
    ASSERT_NE(window().TBar(), nullptr);
    EXPECT_EQ(window().TBar()->ChFrm, nullptr); // one firm in the list
    EXPECT_EQ(window().TBar()->bHlp, nullptr);  // no help site
    EXPECT_EQ(window().toolBarArea(window().TBar()), Qt::BottomToolBarArea);
    EXPECT_EQ(window().Ole1Tree()->nodes().inTreeOrder().size(), 8u); // four units, four employments
    EXPECT_TRUE(window().firmDataPage()->btnNoi1->isEnabled());
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

// The fifth page needs both an argument that begins with VKOM, in capitals, and the table in the
// firm's folder. "VKOM2" passes and "vkom" does not; either condition alone leaves four pages.
TEST_F(MainWindowStart, TheArgumentAndZvedkomDecideTheFifthPage)
{
    struct Row {
        const char* name;
        std::optional<std::string> argument;
        bool zvedkom;
        int pages;
    };
    const Row rows[] = {
        {"VKOM with ZVEDKOM.DBF", "VKOM", true, 5},
        {"an argument that begins with VKOM", "VKOM2", true, 5},
        {"vkom in small letters", "vkom", true, 4},
        {"no argument", std::nullopt, true, 4},
        {"VKOM without ZVEDKOM.DBF", "VKOM", false, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one firm folder, so the table of the row before has to go. Removing a
        // file that is not there is no error.
        fs::remove(firm1 / "ZVEDKOM.DBF");
        if (r.zvedkom)
            makeFreeTable(firm1 / "ZVEDKOM.DBF");
        modal.then(loginAs("Счетоводител", "parola"));
        ASSERT_TRUE(start(r.argument));
        EXPECT_EQ(window().Pageframe1()->count(), r.pages);
        EXPECT_EQ(z().VKom, r.pages == 5);
        EXPECT_EQ(window().DnTr, r.pages == 5); // no KOM_DEN.MEM yet
        // The window goes before the next row changes the folder and starts another one.
        m_window.reset();
    }
}

TEST_F(MainWindowStart, CancellingTheFirstLoginEndsTheProgramWithoutAMessage)
{
    modal.then(cancelDialog());
    EXPECT_FALSE(start());
    EXPECT_TRUE(window().ended());
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(MainWindowStart, ThreeWrongPasswordsEndTheFirstLogin)
{
    // One queued action makes all three attempts, so nothing more has to be queued.
    modal.then(wrongPasswords("Счетоводител", 3));
    EXPECT_FALSE(start());
    EXPECT_TRUE(window().ended());
}

// Acts on the login dialog the moment it comes on the screen, noting how far
// the start-up had got.
class OnLoginShown final : public QObject {
public:
    OnLoginShown(app::MainWindow& window, ModalScript::Action act) : m_window(window), m_act(std::move(act))
    {
        // start() creates the login dialog itself and does not return while it is up, so the test
        // has no pointer to watch. A filter on the application sees the events of every object in
        // the GUI thread, the new dialog included.
        qApp->installEventFilter(this);
    }
    ~OnLoginShown() override { qApp->removeEventFilter(this); }
    int shown = 0;
    bool firmLoaded = false, windowShown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* login = dynamic_cast<app::ZUser*>(watched);
        // The counter moves only when the first two conditions hold, so it counts the times a
        // login dialog was shown. The action runs at the first of them; a second dialog would
        // raise shown to 2 and get no answer from here.
        if (login && event->type() == QEvent::Show && shown++ == 0) {
            // The state is copied before the action runs, since the answer may let the start-up go
            // further. A null oSm is taken to mean that no firm is loaded yet.
            firmLoaded = m_window.zformc().oSm != nullptr;
            windowShown = m_window.isVisible();
            // Empty in the row that answers only after the start-up.
            if (m_act)
                m_act(*login);
        }
        // The event is only watched; true would keep it from the dialog.
        return false;
    }

private:
    app::MainWindow& m_window;
    ModalScript::Action m_act;
};

TEST_F(MainWindowStart, TheFirstLoginIsOnTheScreenWhileTheFirmLoads)
{
    struct Row {
        const char* name;
        ModalScript::Action atOnce; // answered as soon as it shows, while the firm loads
        ModalScript::Action later;  // or when the start-up is done
        bool started;
    };
    // Each row sets exactly one of the two answers. A login given early must carry over to the
    // activation, and a refusal given early must still end the program once the loading is done.
    const Row rows[] = {
        {"answered after the start-up", {}, loginAs("Счетоводител", "parola"), true},
        {"answered while the firm loads", loginAs("Счетоводител", "parola"), {}, true},
        {"cancelled while the firm loads", cancelDialog(), {}, false},
        {"three wrong passwords while the firm loads", wrongPasswords("Счетоводител", 3), {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        app::StartOptions options;
        options.startDir = inst.root();
        options.installRoot = inst.root();
        // Built here and not through the fixture's start(), because the filter needs the window
        // before its start() runs.
        m_window = std::make_unique<app::MainWindow>(hook, shell, options);
        OnLoginShown user(window(), r.atOnce);
        // An empty action must not be queued: the row has already answered through the filter.
        if (r.later)
            modal.then(r.later);
        EXPECT_EQ(window().start(), r.started);
        EXPECT_EQ(user.shown, 1); // one dialog, taken over by the activation
        EXPECT_FALSE(user.firmLoaded);
        EXPECT_FALSE(user.windowShown);
        EXPECT_EQ(window().ended(), !r.started);
        if (r.started)
            EXPECT_EQ(window().windowTitle().toStdString(), "Демо ООД   Март'2024     Счетоводител");
        EXPECT_EQ(texts(), std::vector<std::string>{});
        m_window.reset();
    }
}

TEST_F(MainWindowStart, AFirmFolderWithoutDataEndsTheProgram)
{
    // The folder itself stays in the firm list; without this one file it counts as a folder with
    // no payroll data.
    fs::remove(firm1 / "ZDATA.DBC");
    EXPECT_FALSE(start());
    EXPECT_TRUE(window().ended());
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.last().text, frame::MsgNoPayrollData);
    EXPECT_EQ(prompter.last().title, "КРАЙ!");
}

TEST_F(MainWindowStart, AUserOnlyForARightsTableCannotWorkInAFirmWithoutOne)
{
    // The number's last character in the field's full width has the code 255.
    FirmSetup setup = demoFirm();
    // Three blanks put the letter in the fifth and last place of the number. With "1" alone that
    // place would hold a blank, and the user would not be one for a rights table only.
    setup.users = {{"1   я", "Ограничен", ""}};
    // SetUp has already built this folder with the default users, so it is removed and made again.
    fs::remove_all(firm1);
    firm1 = inst.addFirm("Firma1", setup);
    modal.then(loginAs("Ограничен", ""));
    EXPECT_FALSE(start());
    EXPECT_TRUE(window().ended());
    EXPECT_EQ(z().UsrIme, "Ограничен"); // the login itself succeeded
}

TEST_F(MainWindowStart, ANewFirmOpensOnItsFirmDataAtEveryActivation)
{
    // An empty settings file is enough: the marker works by being there, not by what it holds.
    kb::SettingsFile().write(firm1 / "FStart.mem");
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    EXPECT_EQ(window().activePage(), 4);
    // The help number follows the page: 40000 on page 4, as it is 30000 on page 3 and 50000 on
    // page 5 in the tests below.
    EXPECT_EQ(window().toolbarHelpId, 40000);
    window().Pageframe1()->setCurrentIndex(0);
    EXPECT_EQ(window().activePage(), 1);
    // Called directly, as if the window had become active again. The marker is still there, so the
    // choice of page 1 does not last.
    window().Activate();
    EXPECT_EQ(window().activePage(), 4);
    // Once the firm data is saved (the marker gone) the page stays.
    fs::remove(firm1 / "FStart.mem");
    window().Pageframe1()->setCurrentIndex(0);
    window().Activate();
    EXPECT_EQ(window().activePage(), 1);
}

// Each kind of unsaved work must stop both the closing and a change of page, with its own message,
// and bring the user to the page that holds it.
TEST_F(MainWindowStart, ClosingAndPageChangesAreRefusedWhileAPageHoldsChanges)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    app::PersonPage& person = *window().personPage();
    app::PaySheetPage& sheet = *window().paySheetPage();
    app::FirmDataPage& firmData = *window().firmDataPage();

    struct Row {
        const char* name;
        // Puts a page into its editing state, or out of it, by switching its buttons. The guards
        // go by which buttons are enabled, so no data has to be entered.
        std::function<void(bool)> edit;
        const char* message;
        int page;
    };
    const Row rows[] = {
        {"the person page adds a person",
         [&](bool on) {
             person.btnNew->setEnabled(!on);
             person.btnEdit->setEnabled(!on);
             person.btnSave->setEnabled(on);
             person.btnCancel->setEnabled(on);
         },
         frame::ui::guards::PersonEditing, 1},
        {"the pay sheet holds changes", [&](bool on) { sheet.btnSave->setEnabled(on); },
         frame::ui::guards::PaySheetChanged, 2},
        {"the calendar is edited", [&](bool on) { firmData.btnCalendarSave->setEnabled(on); },
         frame::ui::guards::CalendarEditing, 4},
        {"the firm data holds changes", [&](bool on) { firmData.btnSave->setEnabled(on); },
         frame::ui::guards::FirmDataChanged, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Tab 2 is page 3, which is none of the pages in the rows. Ending on r.page therefore
        // proves that the guard moved there: for the pay sheet, from 3 to 2.
        window().Pageframe1()->setCurrentIndex(2);
        r.edit(true);
        prompter.clear();
        EXPECT_FALSE(window().close());
        EXPECT_FALSE(window().ended());
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.last().text, r.message);
        EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ!");
        EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);
        EXPECT_EQ(window().activePage(), r.page);
        // Stays false after a refusal and is true again once a change of page goes through, as
        // checked after the loop.
        EXPECT_FALSE(z().lChPage);
        // Choosing another page is refused the same way.
        prompter.clear();
        window().Pageframe1()->setCurrentIndex(2);
        EXPECT_EQ(window().activePage(), r.page);
        // Putting the old tab back is itself a change of tab, and it must not ask a second time.
        EXPECT_EQ(prompter.shown().size(), 1u);
        // Taken back before the next row, or two kinds of changes would be pending at once and the
        // message could be the wrong one.
        r.edit(false);
    }
    prompter.clear();
    window().Pageframe1()->setCurrentIndex(2);
    EXPECT_TRUE(z().lChPage);
    EXPECT_EQ(window().toolbarHelpId, 30000);
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(window().ended());
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(MainWindowStart, UnsavedFirmDataOnItsOwnPageIsGuardedAndOutlivesACalendarEdit)
{
    ASSERT_TRUE(startOnFirmData());
    app::FirmDataView& view = *window().firmDataView();
    app::FirmDataPage& page = *window().firmDataPage();
    QLineEdit* adr = view.texts["FirmAdr"];
    adr->setText(QString::fromUtf8("ул. Нова 5"));
    // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand to make the page see an edit.
    emit adr->textEdited(adr->text());
    ASSERT_TRUE(page.btnSave->isEnabled());

    // A calendar edit, begun and given up, leaves the firm data as typed.
    view.calendar->btnChange->click();
    view.calendar->btnCancel->click();
    EXPECT_TRUE(page.btnSave->isEnabled());

    // A refusal must leave the typed text and the save button as they were; the second way
    // therefore starts from the same state as the first.
    for (const char* how : {"closing", "another page"}) {
        SCOPED_TRACE(how);
        prompter.clear();
        if (std::string_view(how) == "closing")
            EXPECT_FALSE(window().close());
        else
            window().Pageframe1()->setCurrentIndex(0);
        EXPECT_FALSE(window().ended());
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.last().text, frame::ui::guards::FirmDataChanged);
        EXPECT_EQ(window().activePage(), 4);
        EXPECT_EQ(adr->text(), QString::fromUtf8("ул. Нова 5"));
        EXPECT_TRUE(page.btnSave->isEnabled());
    }
    // Cancel gives the changes up, and with them the reason to refuse the closing.
    view.btnCancel->click();
    EXPECT_TRUE(window().close());
}

TEST_F(MainWindowStart, ACalendarEditLocksEverythingThatCouldDropIt)
{
    ASSERT_TRUE(startOnFirmData());
    app::FirmDataView& view = *window().firmDataView();
    app::FirmDataPage& page = *window().firmDataPage();
    // The list reaches beyond the page itself: the tree, the sort buttons and the toolbar search
    // can also move the user away from the calendar. A new control that could do so belongs here
    // too.
    const std::vector<std::pair<const char*, QWidget*>> locked = {
        {"tree", window().Ole1Tree()},
        {"sort ЕГН", window().Optiongroup1()->button(0)},
        {"sort Длъжност", window().Optiongroup1()->button(3)},
        {"toolbar search", window().TBar()->bSrc},
        {"users", page.btnUsers},
        {"firm data save", page.btnSave},
        {"firm data cancel", view.btnCancel},
        {"tax scale", view.btnMonthly},
        {"percentages", view.btnPercent},
        {"archive", view.btnArchive},
        {"restore", view.btnRestore},
        {"payment items", view.btnItems},
        {"annual", view.btnAnnualAcc},
        {"units", view.btnUnits},
        {"first monthly button", page.btnMonthly1},
        {"НОИ", page.btnNoi1},
        {"second НОИ", page.btnNoi2},
        {"booking transfer", page.btnBooking},
        {"payment orders", page.btnPayOrder},
        {"bank list", view.banks},
        {"bank transfer", view.btnBank},
    };
    // A control may be off before the edit, such as the save button while nothing is typed. Each
    // must get its own earlier state back, so the states are kept in the order of the list and
    // compared by index.
    std::vector<bool> before;
    for (const auto& [name, w] : locked)
        before.push_back(w->isEnabled());

    view.calendar->btnChange->click();
    for (const auto& [name, w] : locked)
        EXPECT_FALSE(w->isEnabled()) << name;
    view.calendar->btnCancel->click();
    for (std::size_t i = 0; i < locked.size(); ++i)
        EXPECT_EQ(locked[i].second->isEnabled(), before[i]) << locked[i].first;
}

TEST_F(MainWindowStart, AnUnreadableRightsTableIsReportedOnce)
{
    {
        // The inner block closes the stream, so the text is on disk before the start opens the
        // file.
        std::ofstream bad(firm1 / "VidDoc.Dbf", std::ios::binary);
        bad << "not a table";
    }
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    const auto reports = [&] {
        int n = 0;
        // Either spelling of the file name counts, and a message with both still adds only 1,
        // because the whole condition is one bool.
        for (const std::string& t : texts())
            n += t.find("VidDoc") != std::string::npos || t.find("VIDDOC") != std::string::npos;
        return n;
    };
    EXPECT_EQ(reports(), 1);
    EXPECT_FALSE(z().FullDos); // rights that cannot be read are not full rights
    // Activations after the first must not repeat the message, so the count below is still 1.
    window().Activate();
    window().Activate();
    EXPECT_EQ(reports(), 1);
}

TEST_F(MainWindowStart, DialogsOfTheFirmDataPageStandAboveTheToolbar)
{
    ASSERT_TRUE(startOnFirmData());
    const int toolbar = window().TBar()->height();
    ASSERT_GT(toolbar, 0);
    QRect placed;
    // Runs while the dialog is up, the only time its place can be measured. It must also close the
    // dialog, or the click below would not return.
    modal.then([&](QWidget& d) {
        // pos() includes the window frame, so it is paired with the size of the frame and not with
        // that of the inner area.
        placed = QRect(d.pos(), d.frameGeometry().size());
        d.close();
    });
    window().firmDataView()->btnPercent->click();
    ASSERT_TRUE(placed.isValid());
    const QPoint origin = window().mapToGlobal(QPoint(0, 0));
    // Within a few pixels: the window system may frame the dialog once shown.
    EXPECT_NEAR(placed.bottom() + 1, origin.y() + window().height() - toolbar, 6);
    // The right edge is 10 pixels inside the window's, with the same correction by one.
    EXPECT_NEAR(placed.right() + 1, origin.x() + window().width() - 10, 6);
}

// A page that another subsystem would bring, plugged in through the page interface.
class TestPage final : public frame::ui::Page {
public:
    static constexpr const char* Message = "Имате незаписани данни на страницата!\nАко наистина се отказвате натиснете бутон Отказ.";
    // The test's switch between a page that may be left and one that may not.
    bool unsaved = false;
    int shownCount = 0, hiddenCount = 0, switches = 0;
    std::vector<frame::ui::PageSelection::Kind> selections;

    QWidget* widget() override { return &m_widget; }
    QString caption() const override { return QStringLiteral("Проба"); }
    // An empty text means that nothing is unsaved. Any other text both refuses the leaving and is
    // the message shown.
    std::string unsavedMessage() const override { return unsaved ? Message : std::string(); }
    void shown() override { ++shownCount; }
    void hidden() override { ++hiddenCount; }
    void firmSwitched() override { ++switches; }
    void selectionChanged(const frame::ui::PageSelection& s) override { selections.push_back(s.kind); }

private:
    QWidget m_widget;
};

TEST_F(MainWindowStart, APluggedInPageIsGuardedLikeTheBuiltOnes)
{
    ASSERT_TRUE(startSaved());
    TestPage page;
    // Added after the start, behind the four built pages, so it is tab 4 and page 5.
    window().addPage(page);
    ASSERT_EQ(window().Pageframe1()->count(), 5);
    EXPECT_EQ(window().Pageframe1()->tabText(4), QStringLiteral("Проба"));

    window().Pageframe1()->setCurrentIndex(4);
    EXPECT_EQ(page.shownCount, 1);
    EXPECT_EQ(window().toolbarHelpId, 50000);
    page.unsaved = true;
    prompter.clear();
    window().Pageframe1()->setCurrentIndex(0); // refused: the page holds changes
    EXPECT_EQ(window().activePage(), 5);
    EXPECT_FALSE(z().lChPage);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, TestPage::Message);
    EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ!");
    EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);
    prompter.clear();
    EXPECT_FALSE(window().close());
    EXPECT_FALSE(window().ended());
    EXPECT_EQ(prompter.last().text, TestPage::Message);
    // Two refusals so far, and the page was never told that it had been left: hidden() belongs to
    // a change that really takes place.
    EXPECT_EQ(page.hiddenCount, 0);

    // The tree's selection reaches it as it reaches the built pages.
    frame::ui::Ole1& tree = *window().Ole1Tree();
    // The node with the key "_22" is a unit, hence the kind expected below.
    tree.selectNode(tree.nodes().find("_22"));
    tree.Click();
    ASSERT_FALSE(page.selections.empty());
    EXPECT_EQ(page.selections.back(), frame::ui::PageSelection::Kind::Unit);

    page.unsaved = false;
    prompter.clear();
    window().Pageframe1()->setCurrentIndex(0);
    EXPECT_EQ(window().activePage(), 1);
    EXPECT_EQ(page.hiddenCount, 1);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_TRUE(window().close());
}

// One operation goes through three states under the same button: registered and working,
// registered and throwing, and not registered at all.
TEST_F(MainWindowStart, ARegisteredMonthlyOperationRunsFromTheFirmDataPage)
{
    ASSERT_TRUE(startOnFirmData());
    app::FirmDataView& view = *window().firmDataView();

    int runs = 0;
    bool toolbarOff = false;
    frame::ZFormc* seen = nullptr;
    // The registration is not tied to this window, and the function refers to locals of the test.
    // It is therefore replaced and finally emptied before the test ends.
    monthcycle::registerMonthOp(monthcycle::MonthOp::Archive, [&](frame::ZFormc& zf, std::string_view) {
        ++runs;
        seen = &zf;
        toolbarOff = !window().TBar()->bSrc->isEnabled(); // no second dialog meanwhile
        return monthcycle::MonthOpResult{true, false};
    });
    prompter.clear();
    view.btnArchive->click();
    EXPECT_EQ(runs, 1);
    // The operation works on the window's own object and not on a copy.
    EXPECT_EQ(seen, &z());
    EXPECT_TRUE(toolbarOff);
    EXPECT_TRUE(window().TBar()->bSrc->isEnabled());
    EXPECT_TRUE(prompter.shown().empty());

    // What the operation throws is shown, and the page goes on.
    monthcycle::registerMonthOp(monthcycle::MonthOp::Archive, [](frame::ZFormc&, std::string_view) -> monthcycle::MonthOpResult {
        throw std::runtime_error("Архивът не може да бъде записан.");
    });
    view.btnArchive->click();
    EXPECT_EQ(prompter.last().title, "ГРЕШКА!");
    EXPECT_EQ(prompter.last().text, "Архивът не може да бъде записан.");

    // Taken out again, the operation is one this build does not have.
    monthcycle::registerMonthOp(monthcycle::MonthOp::Archive, {});
    prompter.clear();
    view.btnArchive->click();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, monthcycle::notBuiltMessage(monthcycle::MonthOp::Archive));
    EXPECT_TRUE(window().close());
}

// --- Firm switches ------------------------------------------------------------------

class FirmSwitch : public Desk {
protected:
    fs::path firm1, firm2;
    void SetUp() override
    {
        firm1 = inst.addFirm("Firma1", demoFirm());
        FirmSetup second = secondFirm();
        // The demo users are not needed here, because the copied table below replaces this firm's
        // own.
        second.users.clear();
        firm2 = inst.addFirm("Firma2", second);
        // The same users table, stored values and all.
        fs::copy_file(data::tablePath(firm1, "Usrs"), firm2 / "USRS.DBF", fs::copy_options::overwrite_existing);
        inst.firmList({{"Демо ООД", "Firma1\\"}, {"Юг ЕООД", "Firma2\\"}});
    }
    void startInFirm1()
    {
        modal.then(loginAs("Счетоводител", "parola"));
        // The assertion needs a function that returns void. On failure it leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(start());
    }
    int rememberedFirm() const
    {
        // Read from disk, so it shows what the next start would find and not what the window has
        // in memory.
        return static_cast<int>(kb::SettingsFile::read(inst.root() / "CURFIRM.MEM").number("nCurFirm"));
    }
};

TEST_F(FirmSwitch, TheSameUserNeedsNoNewLogin)
{
    startInFirm1();
    ASSERT_NE(window().TBar()->ChFrm, nullptr); // two firms
    // Kept to compare afterwards: an unchanged count proves that no dialog came up during the
    // switch.
    const int dialogs = modal.dialogsSeen();
    window().switchFirm(2);
    EXPECT_EQ(modal.dialogsSeen(), dialogs);
    EXPECT_EQ(z().oPath->DirData, 2);
    EXPECT_EQ(z().oPath->LastFirm, 1);
    EXPECT_EQ(rememberedFirm(), 2);
    EXPECT_EQ(window().windowTitle().toStdString(), "Юг ЕООД   Април'2024     Счетоводител");
    EXPECT_EQ(window().activePage(), 1);
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

TEST_F(FirmSwitch, AChangedStoredPasswordAsksAgainAndCancelGoesBack)
{
    // Only the second firm is changed, and before the start, so the login to the first still works
    // with the old password.
    Installation::setPassword(firm2, "1", "друга");
    startInFirm1();
    // One cancel for one dialog. Unlike the cancel at the first login it does not end the program,
    // because there is a firm to go back to.
    modal.then(cancelDialog());
    window().switchFirm(2);
    EXPECT_FALSE(window().ended());
    EXPECT_EQ(z().oPath->DirData, 1);
    EXPECT_EQ(z().firmFolder, firm1);
    EXPECT_EQ(window().windowTitle().toStdString(), "Демо ООД   Март'2024     Счетоводител");
    EXPECT_EQ(modal.left(), 0u); // no second login at the firm it went back to

    // With the new firm's password the switch holds.
    modal.then(loginAs("Счетоводител", "друга"));
    window().switchFirm(2);
    EXPECT_EQ(z().oPath->DirData, 2);
    EXPECT_EQ(window().windowTitle().toStdString(), "Юг ЕООД   Април'2024     Счетоводител");
}

TEST_F(FirmSwitch, AFirmOnANetworkPathTurnsTheNoiButtonsOff)
{
    inst.firmList({{"Демо ООД", "Firma1\\"}, {"Мрежа АД", "\\\\server\\share\\Firma3\\"}});
    startInFirm1();
    // Stays empty if the message never comes, so a missing message fails the test instead of
    // passing as "buttons off".
    std::optional<bool> noiWhileTried;
    // The buttons have to be looked at while the message is up: by the time switchFirm() returns,
    // the first firm is back and they are on again.
    hook.onMessage = [&](std::string_view text) {
        if (text == frame::MsgNoPayrollData)
            noiWhileTried = window().firmDataPage()->btnNoi1->isEnabled() ||
                            window().firmDataPage()->btnNoi2->isEnabled();
    };
    window().switchFirm(2); // "Мрежа АД" sorts after "Демо ООД"
    ASSERT_TRUE(noiWhileTried.has_value());
    EXPECT_FALSE(*noiWhileTried);
    // It cannot be reached here: the program goes back to the firm it had.
    EXPECT_EQ(z().oPath->DirData, 1);
    EXPECT_TRUE(window().firmDataPage()->btnNoi1->isEnabled());
}

TEST_F(FirmSwitch, TheFifthPageOnceRemovedStaysRemoved)
{
    // Only the first firm has the table, so the switch to the second removes the page. Back in the
    // first the argument and the table are both still there, and yet the page does not return.
    makeFreeTable(firm1 / "ZVEDKOM.DBF");
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start("VKOM"));
    EXPECT_EQ(window().Pageframe1()->count(), 5);
    window().switchFirm(2);
    EXPECT_EQ(window().Pageframe1()->count(), 4);
    window().switchFirm(1);
    EXPECT_EQ(window().Pageframe1()->count(), 4);
    EXPECT_FALSE(z().VKom);
}

TEST_F(FirmSwitch, TheFirmButtonIsRefusedWhileAPageHoldsChanges)
{
    startInFirm1();
    // An enabled save button is what the guard takes for unsaved changes; the pay sheet itself is
    // untouched.
    window().paySheetPage()->btnSave->setEnabled(true);
    prompter.clear();
    window().TBar()->ChFrm->click(); // no chooser comes up
    EXPECT_EQ(texts(), std::vector<std::string>{frame::ui::guards::PaySheetChanged});
    EXPECT_EQ(z().oPath->DirData, 1);
}

} // namespace
} // namespace kb::test
