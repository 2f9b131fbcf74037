#pragma once

// The program's main window zFormc: the structure tree Ole1 with its sort
// options on the left, the page frame Pageframe1 on the right and the
// toolbar TBar at the bottom. It owns the shared context of the core and
// drives the start-up (Init, again on every firm switch), the activation
// (toolbar, login, rights, caption), the page-switch guard and closing.
// Pages show and edit what the core holds; every message goes through the
// context's Prompter.

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/ui/firm_picker_data.h"
#include "data/record.h"
#include "frame/multi_firm.h"
#include "frame/ui/era_switches.h"
#include "benefits/noi_xml.h"
#include "personnel/person_form.h"
#include "frame/ui/ole1.h"
#include "frame/ui/page.h"
#include "app/tol_lenta.h"
#include "frame/zformc.h"

class QButtonGroup;
class QTabWidget;
class QSplitter;

namespace kb::reports::ui {
class ReportsPage;
}

namespace kb::payroll::ui {
class KomPage;
class PaySheetPage;
}

namespace kb::frame {
class Shell;
}

namespace kb::personnel::ui {
class PersonPage;
}

namespace kb::app {

using PaySheetPage = payroll::ui::PaySheetPage;
using PersonPage = personnel::ui::PersonPage;
class FirmDataPage;
class FirmDataView;
using KomPage = payroll::ui::KomPage;
class ZUser;

struct StartOptions {
    // The folder the program starts in: it holds the firm list FCONFIG.DBF
    // and the remembered firm CURFIRM.MEM.
    std::filesystem::path startDir;
    // The installation root that holds the template firm Empty\ (the
    // program's own folder or a setting).
    std::filesystem::path installRoot;
    // The program's argument; "VKOM" keeps the fifth page.
    std::optional<std::string> argument;
    // The maker's help site answered and the help links are present.
    bool onlineHelp = false;
};

class MainWindow final : public QMainWindow, public frame::FirmHost, public frame::ui::TreeHost, public ToolbarHost {
    Q_OBJECT
public:
    // Prompter and Shell are not owned and outlive the window.
    MainWindow(frame::Prompter& prompter, frame::Shell& shell, StartOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up with the program's argument, then the window is shown and
    // activated. False when the program ends at once (no data, the first
    // login refused); the reason has been shown where there is one.
    bool start();
    // The program has ended (the window is closing or closed).
    bool ended() const { return m_ended; }

    frame::ZFormc& zformc() { return m_z; }

    // --- The window's routines ----------------------------------------------
    // The start-up: the first run with the argument, every firm switch without.
    frame::FirmOpen Init(std::optional<std::string> cFrstSt);
    // The activation: toolbar, login when needed, rights, caption.
    void Activate();
    // The page-switch guard for the chosen page (1..); leaves its verdict in
    // lChPage and shows the page it decides.
    bool PageframeClick(int chosenPage);
    // Adds a page after the others (not owned; it outlives the window). The
    // guard, the firm switch and the tree's selection reach it as they reach
    // the built pages.
    void addPage(frame::ui::Page& page);
    // The pages in the frame, in their order (page n at [n - 1]).
    const std::vector<frame::ui::Page*>& pages() const { return m_pageList; }
    // Closing: refused while a page holds unsaved changes.
    bool QueryUnload();
    // The toolbar's dialog buttons off (false) around every modal dialog.
    void ChangeTool(bool enabled);
    // Switches to firm `pos` of the registry and activates the window again.
    void switchFirm(int pos);
    // The firm-data page's "Потребители": the register of users.
    void openUsers();
    // The sort option group: 0 "ЕГН", 1 "Име", 2 "Фамилия", 3 "Длъжност".
    void sortBy(int option);

    bool FirstStart = true;
    std::string StartRo; // the institute's folder at start-up
    bool DnTr = false;   // with the fifth page: KOM_DEN.MEM does not exist yet
    int HelpContextID = 0;
    int toolbarHelpId = 0;
    // The caption of the start-up (the activation adds the user).
    std::string startCaption;
    const frame::ui::EraSwitches& era() const { return m_era; }

    // --- Widgets ------------------------------------------------------------
    frame::ui::Ole1* Ole1Tree() const { return m_tree; }
    TolLenta* TBar() const { return m_tbar; }
    QTabWidget* Pageframe1() const { return m_pages; }
    QButtonGroup* Optiongroup1() const { return m_sort; }
    PersonPage* personPage() const { return m_personPage; }
    PaySheetPage* paySheetPage() const { return m_paySheet; }
    reports::ui::ReportsPage* reportsPage() const { return m_reports; }
    FirmDataPage* firmDataPage() const { return m_firmData; }
    FirmDataView* firmDataView() const { return m_firmView; } // the page's contents
    KomPage* komPage() const { return m_kom; }
    // The page shown, 1..5.
    int activePage() const;

    // --- FirmHost -----------------------------------------------------------
    void beforeSwitch(bool networkFolder) override;
    frame::FirmOpen startUp(frame::ZFormc& zformc) override;
    void enableTree() override;

    // --- TreeHost -----------------------------------------------------------
    frame::ZFormc& context() override { return m_z; }
    void resetHelp() override { toolbarHelpId = 0; }
    bool personPageEditing() const override;
    bool paySheetUnsaved() const override;
    void showPerson() override;
    void showUnit(bool newAllowed) override;
    void showNothing() override;
    bool movePerson(const std::string& unitKey, const std::string& draggedText) override;
    void rebuildPersons() override;
    void PozLice() override;
    std::vector<data::Record> unitRows() override { return m_wzTree; }

    // --- ToolbarHost --------------------------------------------------------
    bool reportPreviewOpen() const override { return m_z.lActivRep; }
    void chooseFirm() override;
    void openFirmFolder() override;
    void help(int helpId) override;
    bool dragMode() const override { return m_tree->dragMode(); }
    void setDragMode(bool on) override { m_tree->setDragMode(on); }
    void searchPerson() override;
    calendar::ui::PickerData& pickerData() override { return *m_picker; }
    frame::Prompter& prompter() override { return m_z.prompter(); }

signals:
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildTreeSide(QSplitter* splitter);
    void buildPersonPage();
    void registerUnitTreeEditor();
    void buildPaySheetPage();
    void buildReportsPage();
    void buildKomPage();
    void addPages();
    void buildFirmDataView();
    void registerArchiveAndClosing();
    void registerSubsystemOps();
    void endProgram();
    void readUnits();
    bool createOrInitObjects();
    void afterPersonsObjects();
    void applyEra();
    void showPageNoGuard(int page);
    void removeKomPage();
    void select(const frame::ui::PageSelection& selection);
    void refreshCaption();
    void fitToScreen();
    void showLoginEarly();
    void selectFirstUnit();
    void linkNoiProgram();

    frame::ZFormc m_z;
    benefits::NoiInsured m_insured{m_z}; // Insured.xml of the desktop program
    std::string m_noiRefused;           // the firm told its folder could not be made
    StartOptions m_options;
    frame::ui::EraSwitches m_era;
    std::vector<data::Record> m_wzTree; // zTree ordered by parent key, then key
    std::unique_ptr<calendar::ui::FirmPickerData> m_picker;

    // Widgets, owned by the window.
    frame::ui::Ole1* m_tree = nullptr;
    QButtonGroup* m_sort = nullptr;
    QTabWidget* m_pages = nullptr;
    TolLenta* m_tbar = nullptr;
    PersonPage* m_personPage = nullptr;
    PaySheetPage* m_paySheet = nullptr;
    reports::ui::ReportsPage* m_reports = nullptr;
    FirmDataPage* m_firmData = nullptr;
    FirmDataView* m_firmView = nullptr; // inside m_firmData
    KomPage* m_kom = nullptr;
    std::vector<frame::ui::Page*> m_pageList; // in the frame's order; not owned
    int m_shownPage = 1;           // the page the guard (or the shell) last showed

    bool m_ended = false;
    bool m_busy = false;        // inside the start-up or an activation
    bool m_pageGuarding = false;
    bool m_activationQueued = false;
    bool m_rightsDue = true; // a login or a start-up since the rights were loaded
    // The first login, shown as soon as the firm's database is open and
    // answered while the rest of the firm loads; the first activation takes
    // its result. Owned.
    std::unique_ptr<ZUser> m_earlyLogin;
    bool m_loginEarly = false; // inside the program's first start-up
};

} // namespace kb::app
