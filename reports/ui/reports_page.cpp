/*
 * Builds the reports page and turns a click on one of its three output buttons into a dispatcher
 * run. The constructor creates the controls, gives the dispatcher its report branches and its
 * print and spreadsheet output stages, and ends with applyFirm(), which brings the controls in
 * line with the open firm. From then on a change of kind passes through kindChanged(), which
 * decides which buttons are enabled, and run() reads the controls at the moment of the click. The
 * main window is reached through m_hooks alone, which may be partly or wholly unset.
 */
#include "reports/ui/reports_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "data/expr/object.h"
#include "data/expr/procedures.h"
#include "frame/prompter.h"
#include "frame/zformc_binding.h"
#include "report/ui/qt_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/trash.h"
#include "reports/excel.h"
#include "reports/output_stage.h"
#include "reports/print_options.h"
#include "reports/procedures.h"
#include "reports/ui/desktop_reports.h"
#include "reports/ui/list_branches.h"
#include "reports/ui/document_branches.h"
#include "reports/ui/excel_branches.h"
#include "reports/ui/payslip_branches.h"
#include "reports/ui/sheet_branches.h"
#include "reports/ui/word_branches.h"

namespace kb::reports::ui {

using report::qs;

namespace {

struct Heading {
    const char* text;
    std::vector<int> kinds;
};

// Which kinds stand under which heading of the page.
const std::vector<Heading>& headings()
{
    // The kinds 1 to 37 each stand here exactly once. The constructor creates radio buttons from
    // this table alone, so a kind left out would keep a null slot in m_kinds, and setKind() and
    // applyFirm() use those slots without a null check.
    static const std::vector<Heading> h = {
        {"Месечни документи", {1, 4, 5, 20, 21, 26, 27, 29, 36}},
        {"Ведомости", {6, 7, 8, 18, 13, 15, 16, 19}},
        {"По разплащателни пера", {9, 11, 12}},
        {"Годишно облагане", {2, 17, 31, 33, 34, 35}},
        {"Граждански договори", {30, 32}},
        {"За избран период", {3, 10, 14}},
        {"Назначаване-Напускане", {22, 23, 24, 25, 28, 37}},
    };
    return h;
}

} // namespace

// Passes the dispatcher's requests on to the page's hooks. Each call looks at m_hooks anew, so
// hooks set after construction are still seen by the dispatcher built before them. An unset hook
// does nothing, or yields a default MarkedNode.
class ReportsPage::Host final : public DispatcherHost {
public:
    explicit Host(ReportsPage& page) : m_page(page) {}
    void enableTree(bool on) override
    {
        if (m_page.m_hooks.enableTree)
            m_page.m_hooks.enableTree(on);
    }
    void enableToolbar(bool on) override
    {
        if (m_page.m_hooks.enableToolbar)
            m_page.m_hooks.enableToolbar(on);
    }
    MarkedNode markedNode() const override
    {
        return m_page.m_hooks.markedNode ? m_page.m_hooks.markedNode() : MarkedNode{};
    }
    void locatePerson() override
    {
        if (m_page.m_hooks.locatePerson)
            m_page.m_hooks.locatePerson();
    }

private:
    ReportsPage& m_page;
};

// The header declares m_host before m_dispatcher, so the host exists when the dispatcher receives
// a reference to it and is destroyed after it. Keep that order of members.
ReportsPage::ReportsPage(frame::ZFormc& z, QWidget* parent)
    : QWidget(parent), m_z(z), m_host(std::make_unique<Host>(*this)), m_dispatcher(std::make_unique<Dispatcher>(z, *m_host))
{
    auto* layout = new QVBoxLayout(this);

    auto* scope = new QHBoxLayout;
    Option1 = new QRadioButton(qs("За цялото предприятие"), this);
    Option2 = new QRadioButton(qs("За текущото звено"), this);
    Option1->setChecked(true);
    scope->addWidget(Option1);
    scope->addWidget(Option2);
    scope->addStretch();
    layout->addLayout(scope);
    // Reacts only when the unit scope is switched on. When scopeChanged() falls back to Option1,
    // Option2 is toggled off, and that signal is ignored here.
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            scopeChanged();
    });

    // The kind buttons have different group boxes as parents, and Qt's automatic exclusivity
    // covers only siblings. The button group makes all 37 exclude each other.
    m_kindGroup = new QButtonGroup(this);
    auto* grid = new QGridLayout;
    int column = 0, row = 0;
    for (const Heading& h : headings()) {
        auto* box = new QGroupBox(qs(h.text), this);
        auto* v = new QVBoxLayout(box);
        v->setSpacing(2);
        for (const int k : h.kinds) {
            // Captions and m_kinds are indexed from zero while kinds count from one, so kind 37
            // uses slot 36. The group id below is the kind itself, which lets kind() return
            // checkedId() unchanged.
            auto* b = new QRadioButton(qs(reportKinds()[static_cast<std::size_t>(k - 1)].caption), box);
            b->setObjectName(QStringLiteral("kind%1").arg(k));
            m_kinds[static_cast<std::size_t>(k - 1)] = b;
            m_kindGroup->addButton(b, k);
            v->addWidget(b);
        }
        v->addStretch();
        grid->addWidget(box, row, column);
        // Four boxes fill a row: the seven headings give four in row 0 and three in row 1.
        if (++column == 4) {
            column = 0;
            ++row;
        }
    }
    layout->addLayout(grid);
    // Checked before the signal is connected, because kindChanged() uses Command1 to Command3,
    // which are still null here. The first refresh of the buttons comes from applyFirm().
    m_kinds[0]->setChecked(true);
    // A change of kind toggles two buttons, the old one off and the new one on. Filtering on the
    // second gives one refresh per change.
    connect(m_kindGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            kindChanged();
    });

    auto* options = new QHBoxLayout;
    Check1 = new QCheckBox(qs("Сборове по звена"), this);
    Check2 = new QCheckBox(qs("Печат компютърна дата"), this);
    Check2->setToolTip(qs("Разпечатване на компютърната дата в справките"));
    Check3 = new QCheckBox(qs("Печат удръжки преводи"), this);
    Check3->setToolTip(qs("Разпечатване на удръжките за масово плащане в рекапитулации и фишове"));
    Check4 = new QCheckBox(qs("Автоматичeн email адрес"), this);
    Check4->setToolTip(qs("Автоматично зареждане на имейл адреса на лицето от кадрови данни или на въведения в общи "
                         "данни в зависимост от вида на справката"));
    for (QCheckBox* c : {Check1, Check2, Check3, Check4})
        options->addWidget(c);
    options->addStretch();
    layout->addLayout(options);
    // These listen to clicked, which setChecked() does not emit. Loading the boxes in applyFirm()
    // or turning one back in printOption() therefore stores nothing.
    connect(Check2, &QCheckBox::clicked, this, [this](bool on) { printOption(0, on); });
    connect(Check3, &QCheckBox::clicked, this, [this](bool on) { printOption(1, on); });
    connect(Check4, &QCheckBox::clicked, this, [this](bool on) { printOption(2, on); });

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    Command2 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogListView), QString(), this);
    Command3 = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QString(), this);
    Command1->setToolTip(qs("Печат"));
    Command2->setToolTip(qs("Електронна таблица"));
    Command3->setToolTip(qs("Документ"));
    buttons->addStretch();
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setIconSize(QSize(32, 32));
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    layout->addStretch();
    connect(Command1, &QPushButton::clicked, this, [this] { run(Output::Print); });
    connect(Command2, &QPushButton::clicked, this, [this] { run(Output::Spreadsheet); });
    connect(Command3, &QPushButton::clicked, this, [this] { run(Output::Document); });

    registerReportProcedures(z);
    // The printer test of layouts and exports: true when no default printer answers.
    frame::expressions(z).registerOnce("reports-printer", [](expr::Procedures& p) {
        // A Printer_ERR that is already registered is kept.
        if (!p.find(expr::foldName("Printer_ERR")))
            p.add(
                "Printer_ERR", 0, 0,
                [](expr::CallContext&, const expr::Args&) { return expr::Value(QPrinterInfo::defaultPrinter().isNull()); },
                expr::Effects::None);
    });
    m_desktop = std::make_unique<DesktopReports>(z, this);
    // The stage uses m_payslips, which is created only further down. That works because the lambda
    // reads the member when a print run reaches it, not when it is set. The payslip options are
    // handed to printOutput() before release() is called.
    m_dispatcher->setOutputStage(Output::Print, [this](ReportRun& r) {
        PdfRunServices pdf;
        pdf.send = m_desktop->payslipSender();
        pdf.trash = [this](const std::filesystem::path& file) { return trash::moveToTrash(file); };
        printOutput(m_z, r, m_desktop->services(), m_payslips->options(), std::move(pdf));
        m_payslips->release();
    });
    m_payslips = std::make_unique<PayslipBranches>(z, this);
    m_payslips->addTo(*m_dispatcher);
    addSheetBranches(z, *m_dispatcher, this);
    m_lists = std::make_unique<ListBranches>(z, this);
    m_lists->addTo(*m_dispatcher);
    m_words = std::make_unique<WordBranches>(z, this);
    m_words->setPrintServices([this] { return m_desktop->services(); });
    m_words->addTo(*m_dispatcher);
    m_excel = std::make_unique<ExcelBranches>(z, this);
    m_excel->addTo(*m_dispatcher);
    addDocumentBranches(z, *m_dispatcher, this);
    m_dispatcher->setOutputStage(Output::Spreadsheet, [this](ReportRun& r) { excelOutput(m_z, r, m_excel->services()); });
    // Must stay last: it uses the boxes, the kind buttons and the output buttons created above.
    applyFirm();
}

ReportsPage::~ReportsPage() = default;

// checkedId() is -1 when no button is checked, and the page then counts as standing on kind 1.
int ReportsPage::kind() const
{
    return m_kindGroup->checkedId() > 0 ? m_kindGroup->checkedId() : 1;
}

// Numbers outside 1 to 37 are ignored. A real change reaches kindChanged() through the group's
// signal; choosing the current kind again emits nothing.
void ReportsPage::setKind(int k)
{
    if (k >= 1 && k <= 37)
        m_kinds[static_cast<std::size_t>(k - 1)]->setChecked(true);
}

bool ReportsPage::unitScope() const
{
    return Option2->isChecked();
}

// Consumes the mark left by firmSwitched(), so the reset of scope and sums happens once per
// switch. Without an oOb the boxes are cleared, kind 37 is hidden and the year counts as 0.
void ReportsPage::applyFirm()
{
    const bool firmSwitched = m_switched;
    m_switched = false;
    const frame::ZPbl* o = m_z.oOb.get();
    Check2->setChecked(o && o->PrnTD == 1);
    Check3->setChecked(o && o->PrnUMP == 1);
    Check4->setChecked(o && o->AutoMl == 1);
    // Counts months as year * 12 + month. January 2011 gives 24132 + 1 = 24133 and July 2011 gives
    // 24139, while December 2010 gives 24132 and falls just outside.
    const int period = o ? o->CurGod * 12 + o->CurMes : 0;
    const bool offer37 = period >= 24133 && period <= 24139;
    kindButton(37)->setVisible(offer37);
    // A hidden button can still be checked, so the selection has to leave kind 37 when it is no
    // longer offered.
    if (!offer37 && kind() == 37)
        setKind(1);
    kindButton(19)->setText(qs(o && o->CurGod > 2006 ? "Форма 76" : "Помощи деца"));
    if (firmSwitched) {
        Option1->setChecked(true);
        Check1->setChecked(false);
    }
    // Called even if the kind stayed the same, since the enabled outputs also depend on the firm's
    // year and flags.
    kindChanged();
}

// Changes only what the page shows. The branch of kind 7 reads SprAvans itself to decide whether
// to open its dialog.
void ReportsPage::setAdvanceMode(bool on)
{
    kindButton(7)->setText(qs(on ? "Авансова" : "Заплати"));
    kindButton(6)->setEnabled(!on);
}

void ReportsPage::kindChanged()
{
    const frame::ZPbl* o = m_z.oOb.get();
    const OutputButtons b = outputButtons(kind(), o ? o->CurGod : 0, o && o->Is_Ex, o && o->Is_W);
    Command1->setEnabled(b.print);
    Command2->setEnabled(b.spreadsheet);
    Command3->setEnabled(b.document);
}

// Needs a marked node with a key. Otherwise the user gets the message and the scope returns to the
// whole firm, so unitScope() is false again.
void ReportsPage::scopeChanged()
{
    const MarkedNode node = m_hooks.markedNode ? m_hooks.markedNode() : MarkedNode{};
    if (node.key.empty()) {
        m_z.prompter().message(MsgNoUnitMarked, frame::Icon::Stop);
        Option1->setChecked(true);
    }
}

// The option number is cast straight to PrintOption, so 0, 1 and 2 must follow the order of that
// enum as well as Check2, Check3 and Check4. If storing throws, the box goes back to its former
// state: ticking Check3 calls printOption(1, true), and a failure unticks it.
void ReportsPage::printOption(int option, bool on)
{
    QCheckBox* box = option == 0 ? Check2 : option == 1 ? Check3 : Check4;
    try {
        storePrintOption(m_z, static_cast<PrintOption>(option), on);
    } catch (const std::exception& e) {
        m_z.prompter().message(e.what(), frame::Icon::Stop);
        box->setChecked(!on);
    }
}

void ReportsPage::run(Output output)
{
    m_dispatcher->run(kind(), output, unitScope(), Check1->isChecked(), m_hooks.unitTree);
}

} // namespace kb::reports::ui
