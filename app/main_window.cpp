/*
 * Runs the payroll main window: a person tree beside a frame of pages, tied together by callbacks
 * that the window hands to each page. At start-up Init opens the firm in m_z, makes the shared
 * objects and fills the tree; Activate then deals with login, rights and caption, and runs again
 * after a firm switch or a return to the window. Page changes go through PageframeClick, which
 * holds the user on a page with unsaved changes. m_busy keeps activations out of a running Init or
 * Activate, and m_ended marks that the program is closing.
 */
#include "app/main_window.h"

#include <algorithm>
#include <QBoxLayout>

#include "app/report_dialogs.h"
#include "app/archive_mail.h"
#include "app/firm_data_page.h"
#include "benefits/ui/noi_xml_cfg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "annual/civil_certificate.h"
#include "annual/ui/annual_ops.h"
#include "annual/ui/frm_slbel.h"
#include "benefits/ui/frm_bol_dialog.h"
#include "benefits/ui/ppis_noi_dialog.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
#include "data/table_access.h"
#include "declarations/osg_prf.h"
#include "declarations/ui/agency_ops.h"
#include "declarations/ui/declaration_ops.h"
#include "declarations/ui/frm_ng2005.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "app/structure_upgrade_fills.h"
#include "frame/structure_upgrade.h"
#include "calendar/ui/month_calendar_widget.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/euro_crossing.h"
#include "monthcycle/ui/archive_ops.h"
#include "monthcycle/ui/close_ops.h"
#include "monthcycle/ui/frm_inst.h"
#include "monthcycle/help.h"
#include "monthcycle/ui/help_run.h"
#include "frame/ui/modal_slot.h"
#include "frame/ui/qt_folder_chooser.h"
#include "frame/ui/frm_firma.h"
#include "app/pages.h"
#include "frame/ui/search_person.h"
#include "app/z_user.h"
#include "frame/ui/z_usr_reg.h"
#include "frame/users.h"
#include "frame/zpbl.h"
#include "payments/iban_tools.h"
#include "payments/ui/bank_ops.h"
#include "payments/booking.h"
#include "payments/ui/booking_ops.h"
#include "payments/ui/frm_pl_nr.h"
#include "annual/statistics_run.h"
#include "annual/ui/up_dialogs.h"
#include "payroll/bindings.h"
#include "payroll/obst_sum.h"
#include "monthcycle/month_ops.h"
#include "personnel/checks.h"
#include "personnel/ui/frm_tree.h"
#include "platform/dbf/dbf_error.h"
#include "platform/paths.h"
#include "report/list_preview.h"
#include "reports/print_preview.h"
#include "reports/report_services.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/desktop_reports.h"
#include "reports/ui/reports_page.h"
#include "platform/text.h"

namespace kb::app {

using namespace kb::frame;
using namespace kb::frame::ui;

namespace {

// The ids 0 to 3 of the sort buttons index both arrays, so the two must keep the same order. Entry
// 0 is also the order Init takes when none has been chosen.
constexpr const char* SortFields[4] = {"zpEgn", "zkName", "zkfamil", "zdkod"};
constexpr const char* SortCaptions[4] = {"ЕГН", "Име", "Фамилия", "Длъжност"};

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// A field the record lacks and a value that is not text both give an empty string, so callers can
// compare results without testing first.
std::string textOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return {};
    const data::Value& v = r.get(field);
    return v.isText() ? v.asText() : std::string();
}

bool fileInFirm(const ZFormc& z, std::string_view name)
{
    return !z.firmFolder.empty() && paths::findFile(z.firmFolder, name).has_value();
}

} // namespace

MainWindow::MainWindow(Prompter& prompter, Shell& shell, StartOptions options, QWidget* parent)
    : QMainWindow(parent)
    , m_z(prompter, shell)
    , m_options(std::move(options))
{
    setObjectName("zFormc");
    // A firm left by an interrupted month closing is put back when opened.
    monthcycle::installCloseRecovery();
    // No firm is open yet: oPath and oOb are still null. The callbacks set up from here therefore
    // capture the window and look these up when they are called, rather than holding their values.
    buildWindow();
}

MainWindow::~MainWindow()
{
    // Runs while m_z and the child widgets still exist; the members go after this body, and the
    // children only in the base class's destructor.
    closeFirm(m_z);
}

// The tree side: the sort options over the unit tree.
QWidget* MainWindow::buildTreeSide(QSplitter* splitter)
{
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    auto* sortBox = new QGroupBox(left);
    sortBox->setObjectName("Optiongroup1");
    auto* sortLayout = new QHBoxLayout(sortBox);
    m_sort = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(SortCaptions[i]), sortBox);
        option->setFocusPolicy(Qt::NoFocus); // choosing a sort never takes the focus from the tree
        m_sort->addButton(option, i);
        sortLayout->addWidget(option);
    }
    // The group's idClicked follows clicks, not setChecked, so marking the first option does not
    // reach sortBy, which would rebuild the persons before a firm is open.
    m_sort->button(0)->setChecked(true);
    connect(m_sort, &QButtonGroup::idClicked, this, &MainWindow::sortBy);
    leftLayout->addWidget(sortBox);
    m_tree = new Ole1(*this, left);
    leftLayout->addWidget(m_tree, 1);
    return left;
}

// The person page and what it asks of the window.
void MainWindow::buildPersonPage()
{
    m_personPage = new PersonPage(m_z, m_insured, this);
    personnel::ui::PersonPageHooks hooks;
    hooks.changeTool = [this](bool on) { ChangeTool(on); };
    hooks.enableTree = [this](bool on) { m_tree->setEnabled(on); };
    hooks.fillTree = [this](bool transfer) { m_tree->FillTree(transfer); };
    // An unknown key gives false and leaves the selection as it was. A known one is marked and
    // then run through the tree's selection handler, as a click by the user would be.
    hooks.selectNode = [this](const std::string& key) {
        const std::optional<int> id = m_tree->nodes().find(key);
        if (!id)
            return false;
        m_tree->selectNode(id);
        m_tree->Click();
        return true;
    };
    // Gives the key of the sibling directly after the selected node, and nothing when no node is
    // selected, the node is the last one, or the next sibling is a unit. With siblings P1, P2 and
    // a unit U, P1 leads to P2 and P2 leads nowhere.
    hooks.nextPersonNode = [this]() -> std::optional<std::string> {
        if (!m_tree->Sel)
            return std::nullopt;
        const auto& nodes = m_tree->nodes();
        const auto& siblings = nodes.childrenOf(nodes.node(*m_tree->Sel).parent);
        const auto at = std::find(siblings.begin(), siblings.end(), *m_tree->Sel);
        if (at == siblings.end() || std::next(at) == siblings.end() || !nodes.node(*std::next(at)).isPerson())
            return std::nullopt;
        return nodes.node(*std::next(at)).key;
    };
    hooks.fillFish = [this] { m_paySheet->FillFish(); };
    // The outcome is read from the save state: if saving is still enabled after save(), the
    // changes were not stored and the caller gets false.
    hooks.saveMonth = [this] {
        m_paySheet->save();
        return !m_paySheet->saveEnabled();
    };
    hooks.preview = [this](const personnel::Print62& p) {
        reports::ui::DesktopReports desktop(m_z, this);
        const reports::CursorRows rows(p.rows);
        // A copy, because p is const here; whatever the preview does to the variables stays out of
        // the caller's data.
        expr::Computation vars = p.vars;
        reports::previewReport(m_z, {p.layout, p.subject, 2, p.cursorName}, rows, desktop.services(), &vars);
    };
    // The toolbar is made only in the first Activate, so its height counts as 0 until then. The
    // same test stands in the hooks of the other pages.
    hooks.toolbarHeight = [this] { return m_tbar ? m_tbar->height() : 0; };
    m_personPage->setHooks(std::move(hooks));
}

// The firm-data page's "Стр. пред.": the unit-tree editor; after a change
// the persons and the tree are built again from the tables.
void MainWindow::registerUnitTreeEditor()
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::UnitTree, [this](ZFormc& z, std::string_view) {
        ChangeTool(false);
        personnel::ui::frmTree dialog(z, this);
        frame::ui::execInSlot(z, dialog);
        ChangeTool(true);
        // Persons first, then the tree, the order that Init and sortBy keep as well. An editor
        // closed without a change skips both rebuilds.
        if (dialog.lRet()) {
            rebuildPersons();
            m_tree->FillTree(false);
        }
        return monthcycle::MonthOpResult{true, dialog.lRet()};
    });
}

void MainWindow::buildPaySheetPage()
{
    m_paySheet = new PaySheetPage(m_z, this);
    // These initialisers are matched by position, so adding or moving a field in PaySheetHooks
    // shifts which callback goes where. The two on/off callbacks have the same signature, and the
    // compiler would not notice them exchanged.
    payroll::ui::PaySheetHooks payHooks{[this](bool on) { ChangeTool(on); }, [this](bool on) { m_tree->setEnabled(on); },
                           [this] { return m_tbar ? m_tbar->height() : 0; },
                           [](std::string_view egn) { return personnel::ValEgn(egn); },
                           [this](bool loaded) {
                               // VKom is true only while the page of m_kom is among the tabs, so a
                               // removed page is neither loaded nor cleared.
                               if (!m_z.VKom)
                                   return;
                               loaded ? m_kom->load() : m_kom->clear();
                           },
                           {}};
    payHooks.benefitDocs = [this](QWidget* parent, const std::function<void(QDialog&)>& run,
                                  const std::function<void()>& reload) {
        return benefits::ui::runFrmBol(m_z, parent, run, reload, m_tbar ? m_tbar->height() : 0);
    };
    m_paySheet->setHooks(std::move(payHooks));
}

void MainWindow::buildReportsPage()
{
    m_reports = new reports::ui::ReportsPage(m_z, this);
    m_reports->setHooks({[this](bool on) { m_tree->setEnabled(on); }, [this](bool on) { ChangeTool(on); },
                         [this] {
                             // With nothing marked, a default MarkedNode is returned. Otherwise
                             // the third value tells whether the node has children, so an empty
                             // unit gives false just as a person does.
                             reports::MarkedNode n;
                             if (m_tree->Sel) {
                                 const TreeNode& node = m_tree->nodes().node(*m_tree->Sel);
                                 n = {node.key, node.text, !node.children.empty()};
                             }
                             return n;
                         },
                         [this] { PozLice(); },
                         [this] {
                             // The table is opened anew at each call, so a report sees the units
                             // as they are stored now, while m_wzTree keeps the rows of the last
                             // readUnits.
                             auto t = data::openTable(m_z.firmFolder, "zTree");
                             return data::readCursor(t, "zTree");
                         }});
}

void MainWindow::buildKomPage()
{
    m_kom = new KomPage(m_z, this);
    // DnTr goes through a lambda because Init works it out for each firm, after this page has been
    // built; a plain value would freeze the state from before any firm was open.
    m_kom->setHooks({[this](bool on) { ChangeTool(on); }, [this](bool on) { m_tree->setEnabled(on); },
                     [this] { return m_tbar ? m_tbar->height() : 0; }, [this] { return DnTr; }, [this] { PozLice(); },
                     [this](std::string_view layout, const data::Cursor& ved) {
                         // The list's caption titles the preview.
                         const QAbstractButton* option = m_kom->Optiongroup1->checkedButton();
                         reports::ui::DesktopReports desk(m_z, this);
                         const reports::CursorRows rows(ved);
                         reports::previewReport(m_z,
                                                {"report\\" + std::string(layout),
                                                 option ? option->text().toStdString() : std::string(), 2,
                                                 ved.name()},
                                                rows, desk.services());
                     }});
}

// The pages in the page frame, their help numbers and their signals.
void MainWindow::addPages()
{
    // This order fixes the page numbers: person page 1, pay sheet 2, reports 3, firm data 4, m_kom
    // 5. Activate relies on 4 and personPageEditing on 1. m_kom stands last, so removing it does
    // not renumber the others.
    for (Page* page : std::initializer_list<Page*>{m_personPage, m_paySheet, m_reports, m_firmData, m_kom})
        addPage(*page);
    // F1's help numbers of the pages that carry one (the others give 0).
    m_personPage->widget()->setProperty(monthcycle::ui::HelpProperty, monthcycle::HelpPersonPage);
    m_firmData->widget()->setProperty(monthcycle::ui::HelpProperty, monthcycle::HelpFirmDataPage);
    m_pages->setTabEnabled(m_pages->indexOf(m_kom), false); // until a person is loaded
    // Connected only after the tabs are in, since adding the first tab already emits
    // currentChanged. Qt sends the signal once the tab has changed, so the guard cannot stop a
    // switch, only lead back from it. m_pageGuarding keeps the window's own changes out, and an
    // index of -1 means there is no tab.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_pageGuarding && index >= 0)
            PageframeClick(index + 1);
    });
    connect(m_firmData->btnUsers, &QPushButton::clicked, this, &MainWindow::openUsers);
}

// The firm-data page's view and what it asks of the window.
void MainWindow::buildFirmDataView()
{
    FirmDataHooks hooks;
    hooks.changeTool = [this](bool on) { ChangeTool(on); };
    // The argument is true while the calendar is edited, the opposite sense of the enabling calls,
    // hence the negations.
    hooks.lockWindow = [this](bool editing) {
        m_tree->setEnabled(!editing);
        for (QAbstractButton* option : m_sort->buttons())
            option->setEnabled(!editing);
        ChangeTool(!editing);
    };
    hooks.toolbarHeight = [this] { return m_tbar ? m_tbar->height() : 0; };
    hooks.rebuildPersons = [this] { rebuildPersons(); };
    hooks.pozLice = [this] { PozLice(); };
    hooks.selectionChanged = [this] { m_tree->Click(); };
    hooks.personPagesEnabled = [this](bool on) {
        m_personPage->setEnabled(on);
        m_paySheet->setEnabled(on);
        m_reports->setAdvanceMode(!on); // kind 7 reads "Авансова", kind 6 is off
    };
    m_firmView = new FirmDataView(m_z, *m_firmData, std::move(hooks), m_firmData);
}

// The archive and the month's closing, with the firm they release and reopen.
void MainWindow::registerArchiveAndClosing()
{
    monthcycle::ui::ArchiveWindow archive;
    archive.parent = this;
    archive.setToolbar = [this](bool on) { ChangeTool(on); };
    // The pages and the tree let go of the firm before zdata is reset, so they do not stand on
    // data that has been released.
    archive.prepareFirm = [this] {
        beforeSwitch(m_z.oPath && m_z.oPath->isNetworkPath(m_z.oPath->DirData));
        m_z.zdata.reset();
    };
    // Reopening is a switch to the position that is already current. The 1 given when there is no
    // registry has no effect, because switchFirm returns at once in that case.
    archive.reopenFirm = [this] { switchFirm(m_z.oPath ? m_z.oPath->DirData : 1); };
    archive.enableMonthClosing = [this] {
        m_firmView->calendar->refreshClosing();
        m_firmView->shownAsTarget();
    };
    auto mailer = std::make_shared<OfficeArchiveMailer>(m_z, this);
    // The address callback keeps its own share of the mailer, so it has to be set before the line
    // below moves the pointer away.
    archive.archiveMailAddress = [mailer] { return mailer->archiveAddress(); };
    archive.mailer = std::move(mailer);
    // Copied before archive is moved from in the next line, because the month closing releases the
    // firm in the same way.
    std::function<void()> releaseFirm = archive.prepareFirm;
    monthcycle::ui::registerArchiveOps(std::move(archive));
    monthcycle::ui::CloseWindow closing;
    closing.parent = this;
    closing.setToolbar = [this](bool on) { ChangeTool(on); };
    closing.reopenFirm = [this] { switchFirm(m_z.oPath ? m_z.oPath->DirData : 1); };
    closing.setTree = [this](bool on) { m_tree->setEnabled(on); };
    // A pointer to the window's own m_insured, the same object the person page works with, so the
    // window must outlive the registered closing.
    closing.insured = &m_insured;
    closing.releaseFirm = std::move(releaseFirm);
    monthcycle::ui::registerCloseOps(std::move(closing));
}

// The operations of the subsystems and the report services they supply.
void MainWindow::registerSubsystemOps()
{
    declarations::ui::registerDeclarationOps(this);
    annual::ui::AnnualWindow annualWindow;
    annualWindow.parent = this;
    annualWindow.changeTool = [this](bool on) { ChangeTool(on); };
    annualWindow.pozLice = [this] { PozLice(); };
    // Uses the FrmNG2005 dialog as a plain date question by replacing the text of the first label
    // found in it. The date counts only when lRet is set; a dismissed dialog gives no date.
    annualWindow.askPaymentDate = [this]() -> std::optional<Date> {
        declarations::ui::FrmNG2005 dlg(m_z, true, false, this);
        if (QLabel* label = dlg.findChild<QLabel*>())
            label->setText(QStringLiteral("Въведете дата на начисляване/изплащане на заплати:"));
        dlg.exec();
        return dlg.lRet ? std::optional<Date>(dlg.date()) : std::nullopt;
    };
    annual::ui::registerAnnualOps(std::move(annualWindow));
    // Kind 32: the civil-contract income certificate.
    reports::reportServices().Ex_GodOblGr = [](ZFormc& z, const data::Cursor& payments, const Date& end) {
        annual::Ex_GodOblGr(z, payments, end);
    };
    payments::ui::registerBankOps(this);
    payments::ui::registerBookingOps(this, [this] { PozLice(); });
    payments::ui::registerPayOrderOps(this);
    annual::ui::registerPensionOps(m_z, this, [this] { return m_tbar ? m_tbar->height() : 0; });
    // Kind 34: the annual statistics, the year chosen in the reports page's year dialog.
    reports::reportServices().Ex_Nsi_Izb = [this](ZFormc& z, const std::string& unit) {
        // The callback receives the years on offer and answers with the choice. When no year was
        // picked it sends 0, so the first value, lRet, decides whether the rest means anything.
        annual::Ex_Nsi_Izb(z, unit, [this](const std::vector<int>& years) {
            reports::ui::YearDialog dlg(years, {}, {}, reports::ui::YearDialog::Mode::Statistics, this);
            dlg.exec();
            return annual::NsiChoice{dlg.lRet, dlg.year().value_or(0), dlg.option()};
        });
    };
    // The lists that dialogs of the subsystems show (a bank's payees).
    report::setListPreviewer([this](frame::ZFormc& z, const report::ListReport& r, const report::RowSource& rows) {
        reports::ui::DesktopReports desk(z, this);
        reports::PrintJob job;
        job.layout = r.layout;
        job.subject = r.title;
        job.nSpr = r.kind;
        job.cursorName = r.cursorName;
        return reports::previewReport(z, job, rows, desk.services());
    });
    declarations::ui::registerAgencyOps(this);
    benefits::ui::registerNoiBenefitsOps(this, [this] { return m_tbar ? m_tbar->height() : 0; },
                                         [this] { PozLice(); });
    annual::ui::registerCertificateInputs(this, [this] { return m_tbar ? m_tbar->height() : 0; });
}

void MainWindow::buildWindow()
{
    auto* splitter = new QSplitter(this);
    QWidget* left = buildTreeSide(splitter);

    m_pages = new QTabWidget(splitter);
    m_pages->setObjectName("Pageframe1");
    buildPersonPage();
    registerReportDialogs(this);
    registerUnitTreeEditor();
    buildPaySheetPage();
    buildReportsPage();
    m_firmData = new FirmDataPage(this);
    buildKomPage();
    // Each of the five pages is dereferenced as it is added, so all must exist by now. The
    // firm-data page goes in without its view, which needs the page as a constructor argument and
    // is made in the next step.
    addPages();
    buildFirmDataView();
    registerArchiveAndClosing();
    registerSubsystemOps();
    m_firmData->view = m_firmView;
    // The view takes the second place in the page's layout. If that layout were not a box, the
    // view would stay an unplaced child of the page.
    if (auto* box = qobject_cast<QBoxLayout*>(m_firmData->layout()))
        box->insertWidget(1, m_firmView);

    // Widgets made with the splitter as parent are already in it; addWidget moves each to the end,
    // which fixes the tree at position 0 and the pages at 1. The stretch factors go by these
    // positions and give the pages twice the tree's share of extra width.
    splitter->addWidget(left);
    splitter->addWidget(m_pages);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);
}

// Pages count from 1 and tabs from 0. With no current tab Qt gives -1, so this returns 0, which
// PageframeClick turns into page 1.
int MainWindow::activePage() const
{
    return m_pages->currentIndex() + 1;
}

void MainWindow::addPage(Page& page)
{
    // m_pageList runs parallel to the tabs: entry i belongs to tab i and is page i + 1.
    // PageframeClick depends on this, so both must change together.
    m_pageList.push_back(&page);
    m_pages->addTab(page.widget(), page.caption());
}

void MainWindow::removeKomPage()
{
    // A second call finds no tab and does nothing. removeTab takes the page out of the frame
    // without deleting it, so m_kom stays a valid pointer for the hooks that use it.
    const int at = m_pages->indexOf(m_kom);
    if (at < 0)
        return;
    m_pages->removeTab(at);
    m_pageList.erase(m_pageList.begin() + at);
}

void MainWindow::showPageNoGuard(int page)
{
    // setCurrentIndex emits currentChanged before it returns, so the flag needs to stand only
    // around this one call.
    m_pageGuarding = true;
    m_pages->setCurrentIndex(page - 1);
    m_pageGuarding = false;
    // Kept apart from the tab index because, after a click, the index already names the new page;
    // PageframeClick needs this value to know which page to hide.
    m_shownPage = page;
}

void MainWindow::fitToScreen()
{
    // 762/800 of the screen's width and 460/600 of its height, centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // Multiplying before dividing keeps the integer results close: an available area of 1920
        // by 1080 gives 1828 by 828.
        resize(avail.width() * 762 / 800, avail.height() * 460 / 600);
        // rect().center() is measured from the window's own corner, so the difference is the
        // top-left position at which both centres meet.
        move(avail.center() - rect().center());
    } else {
        resize(762, 460);
    }
}

void MainWindow::endProgram()
{
    if (m_ended)
        return;
    // Set before close(), since closeEvent accepts at once when it finds the flag. Otherwise the
    // close would ask the pages about unsaved changes again and come back here.
    m_ended = true;
    emit programEnded();
    close();
}

// --- Start-up --------------------------------------------------------------------

bool MainWindow::start()
{
    // True for the first Init only, so a later firm switch leaves the login to Activate instead of
    // showing it during the load.
    m_loginEarly = true;
    const FirmOpen opened = Init(m_options.argument);
    m_loginEarly = false;
    if (opened != FirmOpen::Opened || m_ended) {
        m_earlyLogin.reset();
        endProgram();
        return false;
    }
    show();
    Activate();
    // Activate can end the program, for example after a refused login, so the flag is read after
    // it; on false, main skips the event loop.
    return !m_ended;
}

void MainWindow::readUnits()
{
    // Emptied before the table is looked for, so a firm without zTree, or one whose table fails to
    // open, does not keep the units of the firm before it.
    m_wzTree.clear();
    try {
        if (data::tableExists(m_z.firmFolder, "zTree")) {
            auto table = data::openTable(m_z.firmFolder, "zTree", frame::readOnlyOpen());
            for (data::Row& row : data::readRows(table))
                m_wzTree.push_back(std::move(row.record));
        }
    } catch (const dbf::DbfError& e) {
        m_z.prompter().message(e.what(), Icon::Stop);
    }
    // Parent first, then key: parent 01 with key 0102 comes after 01 with 0101 and before 02 with
    // 0201. A missing parent counts as empty text and sorts first.
    std::stable_sort(m_wzTree.begin(), m_wzTree.end(), [](const data::Record& a, const data::Record& b) {
        const std::string pa = textOf(a, "ztParent"), pb = textOf(b, "ztParent");
        return pa != pb ? pa < pb : textOf(a, "ztKey") < textOf(b, "ztKey");
    });
}

bool MainWindow::createOrInitObjects()
{
    ZFormc& z = m_z;
    // oSm is made later than the objects below, in afterPersonsObjects, so finding it means they
    // exist too. They are then initialised in place for the new firm, and pointers to them stay
    // valid. If a run stopped before oSm was made, they are all created anew.
    if (z.oSm) {
        z.oOb->Init();
        z.oFnd->Init(z.firmFolder);
        z.oN->Init();
        z.oU->Init();
        z.Cl->Init();
        z.oKal->Init(z.firmFolder);
        return true;
    }
    auto oOb = std::make_shared<ZPbl>(z);
    // Each object is placed in the context before its Init, so code reached from there can find it
    // through z. The order is the same as in the branch above.
    z.oOb = oOb;
    oOb->Init();
    auto oFnd = std::make_shared<calendar::Fondove>();
    z.oFnd = oFnd;
    oFnd->Init(z.firmFolder);
    auto oN = std::make_shared<RekN>(z);
    z.oN = oN;
    oN->Init();
    auto oU = std::make_shared<RekU>(z);
    z.oU = oU;
    oU->Init();
    auto cl = std::make_shared<InCls>(z);
    z.Cl = cl;
    cl->Init();
    auto oKal = std::make_shared<calendar::Kalen>();
    z.oKal = oKal;
    oKal->Init(z.firmFolder);
    return true;
}

// Init calls this once the person cursor and the tree are built. The first firm creates oSm and
// Doo; later firms initialise the same two again.
void MainWindow::afterPersonsObjects()
{
    ZFormc& z = m_z;
    if (z.oSm) {
        z.oSm->Init();
        z.Doo->Init();
    } else {
        z.oSm = std::make_shared<payroll::ObstSum>(z);
        z.oSm->Init();
        z.Doo = std::make_shared<declarations::OsgPrf>(z);
        z.Doo->Init();
    }
    // The objects and procedures that stored expressions reach (each
    // registers once per context).
    calendar::registerCalendar(z);
    payroll::registerPayroll(z);
    personnel::registerPersonnel(z);
    payments::registerPaymentProcedures(z);
    payments::registerBookingProcedures(z);
}

FirmOpen MainWindow::Init(std::optional<std::string> cFrstSt)
{
    ZFormc& z = m_z;
    m_busy = true;
    // The destructor clears m_busy on each way out, including an exception. While the flag is set,
    // Activate and changeEvent do nothing, so closing a message box during the load cannot start
    // an activation on a half-opened firm.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_busy};

    // 1-3. The help number; on the first run the page count.
    HelpContextID = 0;
    if (FirstStart) {
        // An argument that begins with VKOM keeps the page of m_kom; another one, or none, drops
        // it. compare stops at the end of a shorter text, so an argument such as VK is handled and
        // simply does not match.
        const bool vkom = cFrstSt && cFrstSt->compare(0, 4, "VKOM") == 0;
        if (!vkom)
            removeKomPage();
    }
    FirstStart = false;

    // 4. The first run makes the registry and opens its current firm.
    if (!z.oPath) {
        fitToScreen();
        auto registry = std::make_shared<MultiFirm>();
        if (!registry->Init(m_options.startDir, m_options.installRoot, z.prompter()))
            return FirmOpen::NoData;
        // An empty firm list: a new firm is installed, then the program ends either way.
        if (registry->Br == 1 && registry->Firms[0].empty() && !paths::findFile(registry->firmPath(1), DatabaseFile)) {
            frame::QtFolderChooser chooser(this);
            monthcycle::runNewInst(registry->StartDir, z.prompter(), chooser, this);
            return FirmOpen::NoData;
        }
        // Stored only now, when the registry has loaded and there is a firm to open. The returns
        // above leave oPath null, which is also how this block recognises a first run.
        z.oPath = registry;
        z.firmFolder = registry->firmPath(registry->DirData);
        m_firmData->setNoiButtons(registry->isNetworkPath(registry->DirData));
    }
    if (!m_picker)
        m_picker = std::make_unique<calendar::ui::FirmPickerData>(z.firmFolder, templateFolderOf(z));
    else
        m_picker->setFolders(z.firmFolder, templateFolderOf(z));

    // 5-6. The database, shared.
    const FirmOpen opened = openFirm(z);
    if (opened != FirmOpen::Opened)
        return opened;

    try {
        // 7. The structure, first part.
        upgradeStructure(z); // what it leaves for the next start it has reported itself
        if (m_loginEarly)
            showLoginEarly();
        // 8-9.
        readUnits();
        // An order already chosen is kept when another firm is opened; only an empty one becomes
        // zpEgn, the option that buildTreeSide checks.
        if (z.SortLica.empty())
            z.SortLica = SortFields[0];
        // 10. The shared objects, created or initialised again.
        createOrInitObjects();
        // A firm an earlier release closed into 2026 unconverted comes into the euro here.
        monthcycle::convertLateCrossing(z);
        // 11-14. Era-dependent controls and the insured kind '16'.
        upgradeInsuredKinds(z);
        // Reads the year and month from oOb, so it must come after createOrInitObjects.
        applyEra();
        upgradeDeclaration1(z, z.oOb->CurGod);
        // 15. The reports page: print boxes, kinds of the era, output buttons.
        m_reports->applyFirm();
        // 16. The person cursor and the tree.
        spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
        m_tree->FillTree(m_personPage->Premest());
        m_tree->expandAll();
        // 17. The person-month and the contribution profile.
        afterPersonsObjects();
    } catch (const std::exception& e) {
        // A table that cannot be read leaves the firm unopened.
        z.prompter().message(e.what(), Icon::Stop);
        closeFirm(z);
        return FirmOpen::Broken;
    }

    // 20-22.
    StartRo = z.oOb->NoiDir;
    if (!data::tableExists(z.firmFolder, "ZVEDKOM"))
        removeKomPage();
    z.VKom = m_pages->indexOf(m_kom) >= 0;
    // True only when the page is there and the firm's folder has no KOM_DEN.MEM. The line above
    // must run first, as VKom is taken from the tabs after the table check.
    DnTr = z.VKom && !fileInFirm(z, "KOM_DEN.MEM");
    m_firmData->btnBooking->setEnabled(!z.oOb->Is_Gorva.empty());
    m_firmData->btnPayOrder->setEnabled(!z.oOb->Is_Dorsek.empty());
    m_firmData->folderLabel->setText(QString::fromStdString(z.firmFolder.string()));

    // 23-24. The caption (the activation adds the user).
    const Date begin = z.oOb->BegDat;
    // Mesec counts from 0 and months from 1, so a March date takes Mesec[2]. An empty begin date
    // leaves the month's name out, and the year then comes from CurGod.
    const std::string month = begin.isEmpty() ? std::string() : z.oOb->Mesec[begin.month() - 1];
    startCaption = std::string(text::trim(z.oOb->FirmNm)) + "   " + month + "'" +
                   std::to_string(begin.isEmpty() ? z.oOb->CurGod : begin.year());
    setWindowTitle(qs(startCaption));
    m_personPage->serviceLabel->setText(QString::fromUtf8("Професионален опит:"));

    // Makes the next Activate load the rights of this firm even when no login is asked for.
    m_rightsDue = true;
    // 25. The structure, second part: the fills that need the shared objects.
    try {
        // Has a try of its own because the firm is usable by now: a failure is reported and the
        // firm stays open, while a failure in the block above closes it.
        upgradeFills(z, upgradeServices(z));
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), Icon::Stop);
    }
    selectFirstUnit();
    return FirmOpen::Opened;
}

void MainWindow::selectFirstUnit()
{
    // With nothing chosen in the tree, the first unit a person can be added
    // to (one without sub-units) stands selected, so "Нов" is ready.
    if (m_tree->currentIndex().isValid())
        return;
    const frame::ui::TreeNodes& nodes = m_tree->nodes();
    for (int id : nodes.inTreeOrder()) {
        const frame::ui::TreeNode& n = nodes.node(id);
        if (!n.alive || n.isPerson() || n.key.empty())
            continue;
        // Looking at the first child is enough to tell sub-units from persons, and a unit with no
        // children qualifies as well. If unit A holds unit A1 and A1 holds persons, A is passed
        // over and A1 is selected.
        if (n.children.empty() || nodes.node(n.children.front()).isPerson()) {
            m_tree->selectNode(id);
            m_tree->Click();
            return;
        }
    }
}

void MainWindow::showLoginEarly()
{
    // The users are known once the structure is up to date; the dialog is
    // drawn before the long part of the start-up, which keeps the user's
    // typing for it. The first activation shows it (modal) if it is still
    // open, or takes the answer it already has.
    if (!loginNeeded(m_z))
        return;
    auto login = std::make_unique<ZUser>(m_z, this);
    if (!login->hasUsers())
        return; // the activation says so, as it always has
    // show() returns at once, unlike exec(), so the modality is set by hand to keep input from the
    // other windows while the start-up goes on.
    login->setWindowModality(Qt::ApplicationModal);
    login->show();
    m_earlyLogin = std::move(login);
    // Input events stay in the queue rather than being dropped, so no key or click is handled
    // while the firm is half loaded.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::applyEra()
{
    const ZPbl& ob = *m_z.oOb;
    // The second argument numbers the months in one unbroken row, which lets a period be compared
    // across a year's end: December 2025 gives 24312 and January 2026 gives 24313.
    m_era = eraSwitches(ob.CurGod, ob.CurGod * 12 + ob.CurMes);
    m_paySheet->applyEra(m_era);
    m_firmData->applyEra(m_era);
}

// --- Activation --------------------------------------------------------------------

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Every activation (after each modal dialog, too) checks the user again;
    // run after the event, never inside a start-up or another activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_busy && !m_ended &&
        !m_activationQueued && m_tbar) {
        // One queued call stands for several activation events. The conditions are tested again
        // when the timer fires, as a start-up, a modal dialog or the program's end may have come
        // in between. Since m_tbar is required, the first Activate has to come from a direct call.
        m_activationQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_activationQueued = false;
            if (!m_busy && !m_ended && !QApplication::activeModalWidget())
                Activate();
        });
    }
}

void MainWindow::Activate()
{
    if (m_ended || m_busy || !m_z.oOb)
        return;
    ZFormc& z = m_z;
    m_busy = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_busy};

    // 2. A newly installed firm opens on its firm data.
    if (fileInFirm(z, "FStart.mem")) {
        // showPageNoGuard bypasses the guard, so PageframeClick is called by hand to give the page
        // its chosen() and shown(). The file is only tested here, so this repeats at each
        // activation while it exists.
        showPageNoGuard(4);
        PageframeClick(4);
    }
    // 3. The toolbar, once.
    if (!m_tbar) {
        // Built this late because the second argument needs the registry: it is true when there is
        // more than one firm.
        m_tbar = new TolLenta(*this, z.oPath && z.oPath->Br > 1, m_options.onlineHelp, this);
        addToolBar(Qt::BottomToolBarArea, m_tbar);
        m_tbar->show();
    }
    // 4-5. The login.
    if (m_earlyLogin || loginNeeded(z)) {
        ChangeTool(false);
        bool ok = false;
        {
            std::unique_ptr<ZUser> login = std::move(m_earlyLogin);
            // Three cases follow. An early dialog that is already hidden has its answer and only
            // lRet is read; one still visible is run modally here; without one, a new dialog is
            // made. The inner block destroys the dialog before the toolbar is released and the
            // answer acted on.
            const bool answered = login && !login->isVisible(); // shown early, answered while the firm loaded
            if (!login)
                login = std::make_unique<ZUser>(z, this);
            if (!answered)
                frame::ui::execInSlot(z, *login);
            ok = login->lRet;
        }
        ChangeTool(true);
        m_rightsDue = true;
        if (!ok) {
            if (!z.oPath || z.oPath->LastFirm == 0) {
                m_busy = false;
                QueryUnload();
                // QueryUnload refuses when a page holds unsaved changes, but without a login the
                // program must still end. The failed rights check below does the same.
                if (!m_ended)
                    endProgram(); // at the first firm of the run a refused login ends the program
                return;
            }
            const int back = z.oPath->LastFirm;
            // Cleared by hand, not left to Done, because switchFirm finishes with another
            // Activate, which would return at once while the flag is set.
            m_busy = false;
            switchFirm(back);
            return;
        }
    }
    // 6. The rights of the open firm, after a login or a start-up only (a
    // rights table that cannot be read is reported once).
    if (m_rightsDue && !loadRights(z)) {
        m_busy = false;
        QueryUnload();
        if (!m_ended)
            endProgram();
        return;
    }
    m_rightsDue = false;
    m_firmData->btnUsers->setEnabled(z.UsrRegOn);
    // 7. The caption with the user.
    refreshCaption();
    // 8. Before 2009 the split of the contribution percentage.
    if (m_era.contributionSplit) {
        double share = 0;
        // A share that cannot be read, or is not a number, stays 0, so the split is still shown
        // and the activation goes on.
        try {
            const expr::Value v = z.oOb->TablM("OR");
            share = v.isNumber() ? v.asNumber() : 0;
        } catch (const std::exception&) {
        }
        const auto [employer, employee] = contributionSplit(share);
        m_paySheet->showSplit(qs(employer), qs(employee), true);
    } else {
        m_paySheet->showSplit({}, {}, false);
    }
    // 9. The firm's folder for the institute's desktop program, made once.
    linkNoiProgram();
}

void MainWindow::linkNoiProgram()
{
    frame::ZPbl& ob = *m_z.oOb;
    // Once NoiPath is filled, later activations stop here, so the folder is set up a single time
    // for the loaded firm data.
    if (!ob.lNoiXml || !ob.NoiPath.empty() || ob.Bulstat.empty())
        return;
    // m_noiRefused remembers the folder of the last failure, so the error does not return with
    // each activation, while another firm still gets its own attempt. It holds one folder: after
    // failures in A and then B, A is tried again.
    const std::string firm = m_z.firmFolder.string();
    if (m_noiRefused == firm)
        return; // told once for the firm
    const benefits::NoiFirm values{ob.Bulstat, ob.FirmGr, ob.PostKod, ob.FirmAdr, ob.Telefon, ob.eMail, ob.FirmNm};
    try {
        ob.NoiPath = benefits::NoiPath(m_z, values, [this](const benefits::NoiCfgRequest& request) {
            ChangeTool(false);
            const benefits::NoiCfgChoice choice = benefits::ui::NoiXmlCfg::ask(request, this);
            ChangeTool(true);
            return choice;
        });
    } catch (const std::exception& e) {
        m_noiRefused = firm;
        m_z.prompter().message(e.what(), Icon::Stop);
    }
}

void MainWindow::refreshCaption()
{
    // startCaption itself stays without the user, so repeated calls do not add the name twice.
    setWindowTitle(qs(startCaption + "     " + m_z.UsrIme));
}

// --- Page-switch guard and closing ---------------------------------------------

bool MainWindow::PageframeClick(int chosenPage)
{
    // True means that no page holds changes. If page 3 is chosen while 2 and 4 have changes, both
    // messages appear, page 4 is shown and the result is false.
    Prompter& prompter = m_z.prompter();
    const int count = static_cast<int>(m_pageList.size());
    const int before = m_shownPage;
    int target = chosenPage;
    bool verdict = true;
    if (chosenPage >= 1 && chosenPage <= count)
        m_pageList[static_cast<std::size_t>(chosenPage - 1)]->chosen();
    // Every page that holds changes says so; the last one is shown.
    for (int n = 1; n <= count; ++n) {
        const std::string message = m_pageList[static_cast<std::size_t>(n - 1)]->unsavedMessage();
        if (message.empty())
            continue;
        prompter.message(message, Icon::Stop);
        target = n;
        verdict = false;
    }
    if (target < 1 || target > count)
        target = 1;
    // The verdict is also left in the context, where chooseFirm reads it instead of the return
    // value.
    m_z.lChPage = verdict;
    // A page is hidden only when the target differs, but shown() runs each time, so a guard call
    // on the active page, as from chooseFirm, refreshes it too.
    if (before != target && before >= 1 && before <= count)
        m_pageList[static_cast<std::size_t>(before - 1)]->hidden();
    m_pageList[static_cast<std::size_t>(target - 1)]->shown();
    showPageNoGuard(target);
    toolbarHelpId = target * 10000;
    return verdict;
}

bool MainWindow::QueryUnload()
{
    if (m_ended)
        return true;
    // The guard goes through all listed pages, not just the active one, so changes on a page in
    // the background also stop the closing.
    if (!PageframeClick(activePage()))
        return false;
    endProgram();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_ended || QueryUnload()) {
        event->accept();
        return;
    }
    event->ignore();
}

void MainWindow::ChangeTool(bool enabled)
{
    if (m_tbar)
        m_tbar->setDialogButtonsEnabled(enabled);
}

// --- Firms ------------------------------------------------------------------------

void MainWindow::switchFirm(int pos)
{
    if (!m_z.oPath)
        return;
    // Whatever the result, apart from EndProgram, Activate follows, so login, rights and caption
    // match the firm that is open afterwards.
    const SwitchResult result = m_z.oPath->ChFirm(m_z, pos, *this);
    if (result == SwitchResult::EndProgram) {
        endProgram();
        return;
    }
    Activate();
}

void MainWindow::beforeSwitch(bool networkFolder)
{
    m_firmData->setNoiButtons(networkFolder);
    for (Page* page : m_pageList)
        page->firmSwitched();
    m_tree->clearAll();
    // Goes around the guard, which would ask the pages for unsaved changes and call shown() while
    // the firm is being released.
    showPageNoGuard(1);
}

FirmOpen MainWindow::startUp(ZFormc&)
{
    return Init(std::nullopt);
}

void MainWindow::enableTree()
{
    m_tree->setEnabled(true);
}

void MainWindow::chooseFirm()
{
    if (!m_z.oPath)
        return;
    PageframeClick(activePage());
    if (!m_z.lChPage)
        return;
    ChangeTool(false);
    std::optional<int> chosen;
    {
        // The chooser lives in this inner block, so it is gone before the switch, which may show
        // dialogs of its own; the choice is copied out first.
        FrmFirma chooser(*m_z.oPath, m_z.prompter(), this);
        chooser.exec();
        chosen = chooser.chosen();
        if (chooser.newFirmAsked()) {
            frame::QtFolderChooser folders(this);
            // True ends the program and drops any choice; false goes on, and a firm chosen in the
            // list still counts.
            if (monthcycle::runNewInst(m_z.oPath->StartDir, m_z.prompter(), folders, this)) {
                endProgram();
                return;
            }
        }
    }
    ChangeTool(true);
    if (chosen)
        switchFirm(*chosen);
}

void MainWindow::openUsers()
{
    ChangeTool(false);
    if (std::unique_ptr<ZUsrReg> reg = ZUsrReg::open(m_z, this))
        frame::ui::execInSlot(m_z, *reg);
    ChangeTool(true);
    Activate(); // a changed name or password of the user asks for the login again
}

void MainWindow::openFirmFolder()
{
    if (!m_z.firmFolder.empty())
        m_z.shell().openPath(m_z.firmFolder);
}

// The argument is not used: the number comes from toolbarHelpId, which PageframeClick sets to the
// page times 10000, so page 4 gives 40000, and sortBy sets to 0.
void MainWindow::help(int)
{
    // The active page's number, 0 after a click in the tree or on the sort options.
    monthcycle::ui::Help_Run(toolbarHelpId);
}

void MainWindow::searchPerson()
{
    ChangeTool(false);
    {
        SearchPerson search(*m_tree, this);
        search.exec();
    }
    ChangeTool(true);
}

// --- The tree's side of the pages -----------------------------------------------

bool MainWindow::personPageEditing() const
{
    return activePage() == 1 && m_personPage->editing();
}

bool MainWindow::paySheetUnsaved() const
{
    return m_paySheet->saveEnabled();
}

// The qualified call only positions the person; the member of the same name would also refill the
// pay sheet. Its result is not needed, as wzPersonRow shows whether a row is set. Without one the
// pages still get a person selection, but with empty text.
void MainWindow::showPerson()
{
    ::kb::frame::PozLice(m_z);
    QString text;
    if (m_z.wzPerson && m_z.wzPersonRow) {
        const data::Record& row = (*m_z.wzPerson)[*m_z.wzPersonRow];
        text = qs(TreeNodes::personText(row));
    }
    select({PageSelection::Kind::Person, text, false});
    if (const int kom = m_pages->indexOf(m_kom); kom >= 0)
        m_pages->setTabEnabled(kom, true);
}

void MainWindow::showUnit(bool newAllowed)
{
    // Cleared before the pages are told, so that none of them reads the former person while
    // handling the unit.
    m_z.wzPersonRow.reset();
    select({PageSelection::Kind::Unit, QString(), newAllowed});
}

void MainWindow::showNothing()
{
    select({});
}

void MainWindow::select(const PageSelection& selection)
{
    for (Page* page : m_pageList)
        page->selectionChanged(selection);
}

bool MainWindow::movePerson(const std::string& unitKey, const std::string& draggedText)
{
    // Without oOb the period is passed as year 0 and month 0. Of the possible results only Moved
    // counts as success.
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    const int month = m_z.oOb ? m_z.oOb->CurMes : 0;
    return ::kb::frame::movePerson(m_z, unitKey, draggedText, year, month) == MoveResult::Moved;
}

void MainWindow::rebuildPersons()
{
    // A failure is shown but not passed on, so callers such as sortBy still go on to fill the
    // tree.
    try {
        spwperson(m_z, m_z.SortLica, m_z.oOb ? m_z.oOb->NoiDir : std::string(),
                  m_z.oOb ? &m_z.oOb->crBulNok : nullptr);
    } catch (const std::exception& e) {
        m_z.prompter().message(e.what(), Icon::Stop);
    }
}

void MainWindow::PozLice()
{
    // Positioned is taken to mean that wzPerson and its row are set, as both are dereferenced
    // without a test. NotFound leaves the pay sheet as it is, and NoPerson hands over to the
    // tree's selection handler.
    switch (::kb::frame::PozLice(m_z)) {
    case PozResult::Positioned:
        m_paySheet->FillFish(qs(TreeNodes::personText((*m_z.wzPerson)[*m_z.wzPersonRow])));
        break;
    case PozResult::NotFound:
        break;
    case PozResult::NoPerson:
        m_tree->Click();
        break;
    }
}

void MainWindow::sortBy(int option)
{
    if (option < 0 || option > 3)
        return;
    toolbarHelpId = 0;
    // Must be set before rebuildPersons, which reads the order from the context; the tree is then
    // filled from the newly sorted persons.
    m_z.SortLica = SortFields[option];
    rebuildPersons();
    m_tree->FillTree(m_personPage->Premest());
}

} // namespace kb::app
