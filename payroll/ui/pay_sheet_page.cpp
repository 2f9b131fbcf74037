/*
 * Shows one person's monthly pay sheet and edits it: the accrual and deduction lists, nine
 * insurance percentages and the computed figures. The data live in the month object m_z->oSm; the
 * two list models point into its line vectors, and SayIzch fills the boxes when the month reports
 * a finished computation. Selecting a person runs FillFish, selecting a unit runs ClearP2. Edits
 * are written straight into the month and then pass through compute and markUnsaved; the enabled
 * save button is itself the unsaved flag, and reloaded ends that state. listen has to run before a
 * computation, or a replaced month object would not report to the page.
 */
#include "payroll/ui/pay_sheet_page.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "calendar/nach_otp.h"
#include "calendar/ui/frm_bbol.h"
#include "calendar/ui/frm_gotp.h"
#include "calendar/ui/frm_notp.h"
#include "calendar/zformc_calendar.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/guards.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/pay_sheet_rules.h"
#include "payroll/other_employers.h"
#include "payroll/ui/frm_6egn.h"
#include "payroll/ui/frm_drrab.h"
#include "payroll/ui/frm_pera.h"
#include "payroll/ui/frm_pomd.h"
#include "payroll/zero_hints.h"
#include "platform/text.h"

namespace kb::payroll::ui {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Text passes through as it is and numbers get two decimals, so 12.5 is shown as "12.50"; a value
// of another kind gives an empty cell.
QString textOf(const data::Value& v)
{
    if (v.isText())
        return qs(v.asText());
    if (v.isNumber())
        return QString::number(v.asNumber(), 'f', 2);
    return {};
}

// Auto default is turned off so that Enter does not press the button if the page is placed inside
// a dialog.
QPushButton* button(const char* caption, QWidget* parent, QBoxLayout* layout)
{
    auto* b = new QPushButton(u(caption), parent);
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

// The percentage boxes: name, caption, tooltip.
struct PercentBox {
    // Becomes the object name of the spin box, so code that looks a box up by name depends on it.
    const char* name;
    const char* caption;
    const char* tip;
};
// The position in this table is the box index used throughout the page. percentOf, boxes and the
// value array in SayIzch list the month's fields in the same order, so a row moved here must be
// moved in those three places too.
constexpr std::array<PercentBox, 9> PercentBoxes{{
    {"TxtPrFRZ", "Пенсии", "Общ процент за фонд Пенсии"},
    {"TxtPrTZP", "ТЗПБ", "Общ процент за фонд Трудови злополуки и професионални болести"},
    {"TxtPrOZM", "ОЗМ", "Общ процент за фонд Общо заболяване и майчинство"},
    {"TxtPrZD1", "ДО-I кат.", "Задължително допълнително осигуряване за Първа категория труд"},
    {"TxtPrZD2", "ДО-II кат.", "Задължително допълнително осигуряване за Втора категория труд"},
    {"TxtPrZZO", "НЗОК%", "Общ процент за Задължително здравно осигуряване"},
    {"TxtPrPKB", "ПКБ %", "Общ процент за Професионална квалификация и безработица"},
    {"TxtPrUPF", "Унив. ПФ", "Общ процент за Универсален пенсионен фонд"},
    {"TxtPrGVRS", "ГВРС %", "Процент за фонд Гарантирани вземания на работници и служители от работодател"},
}};

// The position is the number that subDialog receives. The last caption is just the initial one,
// since applyEra replaces it.
constexpr std::array<const char*, 4> SubDialogs{"База болнични", "База отпуски", "Др. работодат.", "Помощи деца"};

} // namespace

// --- LinesModel -----------------------------------------------------------------

LinesModel::LinesModel(QString heading, QObject* parent)
    : QAbstractTableModel(parent)
    , m_heading(std::move(heading))
{
}

// Keeps the pointer and copies no lines, so the vector must stay alive until the next call;
// FillFish and ClearP2 call this again after the month object may have changed. A null vector or a
// negative count gives an empty list. The reset also drops the selection in the attached view,
// which is why refreshLists remembers and restores it.
void LinesModel::show(const std::vector<Line>* lines, int count, std::vector<QString> hints)
{
    beginResetModel();
    m_lines = lines;
    m_count = lines ? std::max(0, count) : 0;
    m_hints = std::move(hints);
    endResetModel();
}

// A flat table: a valid parent is a cell, and cells have no children.
int LinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int LinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

// Guards each access to the lines. It refuses -1, which selectedRow gives when nothing is
// selected, and also a row that the month's count still includes after the vector itself has
// become shorter.
bool LinesModel::holdsLine(int row) const
{
    return m_lines && row >= 0 && row < m_count && static_cast<std::size_t>(row) < m_lines->size();
}

QVariant LinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !holdsLine(index.row()))
        return {};
    const Line& l = (*m_lines)[static_cast<std::size_t>(index.row())];
    // Fields of a line are numbered from 1 and columns from 0, so column 1, the name, reads l(2)
    // and column 3, the sum, reads l(4).
    if (role == Qt::DisplayRole)
        return textOf(l(index.column() + 1));
    if (role == Qt::TextAlignmentRole && index.column() == 3)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The hints may be fewer than the lines, or missing altogether as in the deduction list, so
    // the index is checked against their own size.
    if (role == Qt::ToolTipRole && static_cast<std::size_t>(index.row()) < m_hints.size() &&
        !m_hints[static_cast<std::size_t>(index.row())].isEmpty())
        return m_hints[static_cast<std::size_t>(index.row())];
    return {};
}

QVariant LinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // Column 0 is hidden in both lists and therefore has no heading.
    switch (section) {
    case 1: return m_heading;
    case 2: return u("  База за пресмятане");
    case 3: return u("  Суми");
    default: return {};
    }
}

// Gives the width in average characters of the font and not in pixels: a text 120 pixels wide in a
// font averaging 6 pixels gives 20. A size of zero or less is taken as 9 points, and a font
// without an average width falls back to the number of characters.
double FontMeasure::width(std::string_view text, std::string_view font, double size) const
{
    QFont f(qs(font));
    f.setPointSizeF(size > 0 ? size : 9);
    const QFontMetricsF fm(f);
    const double avg = fm.averageCharWidth();
    return avg > 0 ? fm.horizontalAdvance(qs(text)) / avg : static_cast<double>(qs(text).size());
}

// --- PaySheetPage ---------------------------------------------------------------

PaySheetPage::PaySheetPage(frame::ZFormc& z, QWidget* parent)
    : QWidget(parent)
    , m_z(&z)
{
    // The co-insured persons' dialog, which an item of the item editor opens.
    QPointer<PaySheetPage> self(this);
    // The provider can outlive the page, so it holds a guarded pointer, which Qt sets to null when
    // the page is destroyed; from then on it returns no dialog.
    provideCoInsuredForm([self](frame::ZFormc& context) -> std::unique_ptr<CoInsuredForm> {
        return self ? coInsuredDialogs(self->m_hooks.valEgn, self->window())(context) : nullptr;
    });
    auto* layout = new QVBoxLayout(this);

    auto makeList = [this](const char* name, LinesModel* model) {
        auto* list = new QTableView(this);
        list->setObjectName(u(name));
        list->setModel(model);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->verticalHeader()->hide();
        list->setColumnHidden(0, true);
        list->horizontalHeader()->setStretchLastSection(false);
        list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        list->setColumnWidth(2, 150);
        list->setColumnWidth(3, 110);
        // The month may not exist yet when the page is built, hence the fallback font. The font is
        // read once here and does not follow a later month.
        QFont f(qs(m_z->oSm ? m_z->oSm->listFont : std::string("Arial")));
        f.setPointSizeF(9);
        list->setFont(f);
        return list;
    };
    accrualModel = new LinesModel(u("  Начисления"), this);
    deductionModel = new LinesModel(u("  Удръжки"), this);

    auto* lists = new QHBoxLayout;
    // Fills the list pointer and the three buttons through references, so the members are set once
    // the call returns. The buttons stand in the order add, change, delete, which the other
    // methods rely on when they index the group, and are named with suffixes 1 to 3.
    auto column = [&](QTableView*& list, const char* name, LinesModel* model, std::array<QPushButton*, 3>& group,
                      const char* groupName) {
        auto* box = new QVBoxLayout;
        list = makeList(name, model);
        box->addWidget(list, 1);
        auto* buttons = new QHBoxLayout;
        group[0] = button("Добавяне", this, buttons);
        group[1] = button("Корекция", this, buttons);
        group[2] = button("Изтриване", this, buttons);
        for (std::size_t i = 0; i < group.size(); ++i)
            group[i]->setObjectName(QString::fromLatin1(groupName) + QString::number(i + 1));
        box->addLayout(buttons);
        lists->addLayout(box, 1);
    };
    column(LstNach, "LstNach", accrualModel, CommandGroup1, "CommandGroup1_");
    column(LstUdr, "LstUdr", deductionModel, CommandGroup2, "CommandGroup2_");
    layout->addLayout(lists, 1);
    hintLabel = new QLabel(this);
    hintLabel->setObjectName("hintLabel");
    hintLabel->setWordWrap(true);
    hintLabel->hide();
    layout->addWidget(hintLabel);

    // Percentages with the split of the total percentage beside them.
    auto* percents = new QGridLayout;
    for (std::size_t i = 0; i < PercentBoxes.size(); ++i) {
        auto* label = new QLabel(u(PercentBoxes[i].caption), this);
        label->setToolTip(u(PercentBoxes[i].tip));
        auto* box = new frame::ui::AmountSpinBox(this);
        box->setObjectName(u(PercentBoxes[i].name));
        box->setToolTip(u(PercentBoxes[i].tip));
        box->setDecimals(1);
        box->setRange(0.0, 99.9);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setKeyboardTracking(false);
        percents->addWidget(label, 0, static_cast<int>(i));
        percents->addWidget(box, 1, static_cast<int>(i));
        percentBoxes[i] = box;
        // Fires on Enter or when the box loses the focus, so a half-typed number does not reach
        // the month. The second signal of one edit finds the value already stored and percentLeft
        // ignores it.
        connect(box, &QDoubleSpinBox::editingFinished, this, [this, i] { percentLeft(static_cast<int>(i)); });
    }
    {
        auto* label = new QLabel(u("Праг "), this);
        label->setToolTip(u("Полето отгоре е прага за съответната икономическа дейност и длъжност"));
        TxtPrag = new QLineEdit(this);
        TxtPrag->setObjectName("TxtPrag");
        TxtPrag->setToolTip(u("Осигурителен праг определен от категорията персонал и ик. дейност на предприятието"));
        percents->addWidget(label, 0, 9);
        percents->addWidget(TxtPrag, 1, 9);
    }
    layout->addLayout(percents);
    auto* split = new QHBoxLayout;
    employerFrame = new QGroupBox(this);
    employerLabel = new QLabel(employerFrame);
    employerLabel->setToolTip(u("Частта от общия процент за осигуряване за сметка на работодателя"));
    (new QHBoxLayout(employerFrame))->addWidget(employerLabel);
    employeeFrame = new QGroupBox(this);
    employeeLabel = new QLabel(employeeFrame);
    employeeLabel->setToolTip(u("Частта от общия процент за осигуряване за сметка на работника"));
    (new QHBoxLayout(employeeFrame))->addWidget(employeeLabel);
    split->addWidget(employerFrame);
    split->addWidget(employeeFrame);
    split->addStretch();
    layout->addLayout(split);

    // Days, totals and incomes.
    auto* figures = new QGridLayout;
    int at = 0;
    // Places a caption with its box below it, seven pairs across. The counter gives the cell: for
    // 8 the caption goes to row 8 / 7 * 2 = 2, column 1, and the box to row 3 of the same column.
    auto figure = [&](QLineEdit*& box, const char* name, const char* caption, const char* tip) {
        box = new QLineEdit(this);
        box->setObjectName(u(name));
        box->setReadOnly(true);
        box->setEnabled(false);
        box->setAlignment(Qt::AlignRight);
        if (*tip)
            box->setToolTip(u(tip));
        auto* label = new QLabel(u(caption), this);
        if (*tip)
            label->setToolTip(u(tip));
        figures->addWidget(label, at / 7 * 2, at % 7);
        figures->addWidget(box, at / 7 * 2 + 1, at % 7);
        ++at;
    };
    figure(TxtRabDni, "TxtRabDni", "Работни дни", "");
    figure(TxtOtrabDni, "TxtOtrabDni", "Отраб. дни", "");
    figure(TxtNachisSt, "TxtNachisSt", "Начислено", "");
    figure(TxtUdrSt, "TxtUdrSt", "Удържано", "");
    figure(TxtOb, "TxtOb", "Превод сметка", "");
    figure(TxtPoluch, "TxtPoluch", "Получено в брой", "");
    // Skips the seventh cell of the first band. The counter goes from 6 to 7, so the insurance
    // incomes start at the left of the second band.
    ++at;
    figure(TxtKzoOB, "TxtKzoOB", "ДОО доход", "Осигурителен доход, върху който се дължат вноски за сметка на ДОО");
    figure(TxtKzoBB, "TxtKzoBB", "ДОО обезщ.",
           "Парично обезщетение, върху което се дължат осигурителни вноски на ДОО");
    figure(TxtKzoSR, "TxtKzoSR", "ДОО соц.", "Сума за социални разходи, върху която се дължат осиг. вноски на ДОО");
    figure(TxtZzoOb, "TxtZzoOb", "ЗО доход",
           "Доход, върху който се дължат осигурителни вноски за Здравно осигуряване");
    figure(TxtZzoBB, "TxtZzoBB", "ЗО обезщ.",
           "Обезщетения, върху които се дължат осигурителни вноски за Здравно осигуряване");
    figure(TxtZzoMz, "TxtZzoMz", "ЗО неплатен", "Доход за периода на неплатен отпуск за Здравно осигуряване");
    TxtPrag->setReadOnly(true);
    TxtPrag->setEnabled(false);
    TxtPrag->setAlignment(Qt::AlignRight);
    layout->addLayout(figures);

    auto* bottom = new QHBoxLayout;
    for (std::size_t i = 0; i < SubDialogs.size(); ++i) {
        CommandGroup4[i] = button(SubDialogs[i], this, bottom);
        CommandGroup4[i]->setObjectName(QStringLiteral("CommandGroup4_%1").arg(i + 1));
        // The index is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(CommandGroup4[i], &QPushButton::clicked, this, [this, i] { subDialog(static_cast<int>(i)); });
    }
    button4 = CommandGroup4[3];
    bottom->addStretch();
    CommandGroup3[0] = button("Запис", this, bottom);
    CommandGroup3[1] = button("Отказ", this, bottom);
    CommandGroup3[0]->setObjectName("btnSave");
    CommandGroup3[1]->setObjectName("btnCancel");
    btnSave = CommandGroup3[0];
    layout->addLayout(bottom);

    connect(CommandGroup1[0], &QPushButton::clicked, this, &PaySheetPage::addAccrual);
    connect(CommandGroup1[1], &QPushButton::clicked, this, [this] { change(0); });
    connect(CommandGroup1[2], &QPushButton::clicked, this, &PaySheetPage::removeAccrual);
    connect(CommandGroup2[0], &QPushButton::clicked, this, &PaySheetPage::addDeduction);
    connect(CommandGroup2[1], &QPushButton::clicked, this, [this] { change(1); });
    connect(CommandGroup2[2], &QPushButton::clicked, this, &PaySheetPage::removeDeduction);
    connect(btnSave, &QPushButton::clicked, this, &PaySheetPage::save);
    connect(CommandGroup3[1], &QPushButton::clicked, this, &PaySheetPage::cancel);
    for (QTableView* list : {LstNach, LstUdr}) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { refreshItemButtons(); });
        // A double click does the same as the change button and respects its enabled state, so it
        // cannot open the editor when the button could not.
        connect(list, &QTableView::doubleClicked, this, [this, list](const QModelIndex& index) {
            const LinesModel* model = list == LstNach ? accrualModel : deductionModel;
            if (model->holdsLine(index.row()) && (list == LstNach ? CommandGroup1 : CommandGroup2)[1]->isEnabled())
                change(list == LstNach ? 0 : 1);
        });
    }
    // No person is loaded yet, so the sheet starts closed; SayIzch opens it after the first
    // computation.
    btnSave->setEnabled(false);
    enableSheet(false);
    refreshItemButtons();
}

// The month can outlive the page while still pointing to it as listener and to its m_measure
// member, so both links are cut here. If the month is already gone, lock gives null and there is
// nothing to undo.
PaySheetPage::~PaySheetPage()
{
    if (const std::shared_ptr<ObstSum> month = m_listening.lock()) {
        month->removeListener(this);
        month->setTextMeasure(nullptr);
    }
}

// Moves the page's registration to the current month object. Nothing happens when it is the same
// object or when there is none before and after. Otherwise the old month, if still alive, loses
// both its listener and its text measure before the new one gets them.
void PaySheetPage::listen()
{
    const std::shared_ptr<ObstSum>& now = m_z->oSm;
    const std::shared_ptr<ObstSum> before = m_listening.lock();
    if (now == before)
        return;
    if (before) {
        before->removeListener(this);
        before->setTextMeasure(nullptr);
    }
    // A weak reference, so the page does not keep a replaced month alive.
    m_listening = now;
    if (now) {
        now->addListener(this);
        now->setTextMeasure(&m_measure);
    }
}

// An empty string means that there is nothing to lose and the page may be left.
std::string PaySheetPage::unsavedMessage() const
{
    return saveEnabled() ? frame::ui::guards::PaySheetChanged : std::string();
}

// Selections of another kind leave the sheet as it is.
void PaySheetPage::selectionChanged(const frame::ui::PageSelection& s)
{
    if (s.kind == frame::ui::PageSelection::Kind::Person)
        FillFish(s.personText);
    else if (s.kind == frame::ui::PageSelection::Kind::Unit)
        ClearP2();
}

bool PaySheetPage::saveEnabled() const
{
    return btnSave->isEnabled();
}

// Changes the caption alone. Which dialog the fourth button opens is decided by the year in
// subDialog.
void PaySheetPage::applyEra(const frame::ui::EraSwitches& e)
{
    button4->setText(QString::fromStdString(e.paySheetButton4));
}

void PaySheetPage::showSplit(const QString& employer, const QString& employee, bool visible)
{
    employerLabel->setText(employer);
    employeeLabel->setText(employee);
    employerFrame->setVisible(visible);
    employeeFrame->setVisible(visible);
}

// Leaves out the save button, which follows the edits, and the change and delete buttons, which
// follow the selected line through refreshItemButtons.
void PaySheetPage::enableSheet(bool on)
{
    for (QPushButton* b : {CommandGroup1[0], CommandGroup2[0], CommandGroup3[1]})
        b->setEnabled(on);
    for (QPushButton* b : CommandGroup4)
        b->setEnabled(on);
    LstNach->setEnabled(on);
    LstUdr->setEnabled(on);
    for (QDoubleSpinBox* box : percentBoxes)
        box->setEnabled(on);
}

void PaySheetPage::FillFish(const QString&)
{
    m_childAid.reset();
    // Must come before the computation below, because the figures reach the boxes through the
    // listener.
    listen();
    if (!m_z->oSm)
        return;
    // refreshLists selects the same row number again after filling a list. Without this, the row
    // chosen for the previous person would be selected on the new person's sheet.
    LstNach->clearSelection();
    LstUdr->clearSelection();
    try {
        m_loading = true;
        m_z->oSm->SumD();
        m_z->oSm->SumA(); // ends with SayIzch through the listener
        m_loading = false;
        // Made after the computation has succeeded, so loaded() meets a month whose lines and
        // totals are ready.
        m_store = std::make_unique<MonthStore>(*m_z, this);
        m_store->loaded();
    } catch (const std::exception& e) {
        m_loading = false;
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    refreshLists();
    for (QPushButton* b : {CommandGroup1[1], CommandGroup1[2], CommandGroup2[1], CommandGroup2[2]})
        b->setEnabled(false);
    if (m_hooks.clientPage)
        m_hooks.clientPage(true);
}

void PaySheetPage::ClearP2()
{
    m_childAid.reset();
    listen();
    // The store belongs to the person being left; store() makes a new one when it is next needed.
    m_store.reset();
    if (ObstSum* m = m_z->oSm.get()) {
        m->Init();
        // The line vectors and their counters are emptied together, because refreshLists reads
        // both.
        m->Akn.clear();
        m->Aku.clear();
        m->Broj_N = 0;
        m->Broj_U = 0;
    }
    accrualModel->show(nullptr, 0);
    deductionModel->show(nullptr, 0);
    hintLabel->hide();
    for (QPushButton* b : {CommandGroup1[1], CommandGroup1[2], CommandGroup2[1], CommandGroup2[2]})
        b->setEnabled(false);
    enableSheet(false);
    btnSave->setEnabled(false);
    for (QLineEdit* box : {TxtRabDni, TxtOtrabDni, TxtNachisSt, TxtUdrSt, TxtOb, TxtPoluch, TxtKzoOB, TxtKzoBB,
                           TxtKzoSR, TxtZzoOb, TxtZzoBB, TxtZzoMz})
        box->setText(QStringLiteral("0"));
    if (m_hooks.clientPage)
        m_hooks.clientPage(false);
}

void PaySheetPage::monthChanged(const ObstSum&, MonthChange change)
{
    // Other changes are ignored; the figures are redrawn when a computation has finished.
    if (change == MonthChange::Computed)
        SayIzch();
}

void PaySheetPage::SayIzch()
{
    const ObstSum* m = m_z->oSm.get();
    if (!m)
        return;
    // Comes first because refreshItemButtons, reached through refreshLists, turns the line buttons
    // off while the lists are disabled.
    enableSheet(true);
    refreshLists();
    const std::array<double, 9> values{m->ProcFrz, m->ProcTzp, m->ProcOzm, m->ProcZd1, m->ProcZd2,
                                       m->ProcZzo, m->ProcPkb, m->ProcUpf, m->ProcGvrs};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Keeps a value set by the program from being signalled as if the user had typed it.
        const QSignalBlocker block(percentBoxes[i]);
        percentBoxes[i]->setValue(values[i]);
    }
    auto money = [](double v) { return QString::number(v, 'f', 2); };
    // Up to four significant digits without trailing zeros: 21 is shown as "21" and 20.5 as
    // "20.5".
    auto days = [](double v) { return QString::number(v, 'g', 4); };
    TxtPrag->setText(money(m->OMin));
    TxtRabDni->setText(days(m->RabDni));
    TxtOtrabDni->setText(days(m->OtrabDni));
    TxtNachisSt->setText(money(m->NachisSt));
    // The bank transfer is part of the deductions in the month but has a box of its own here. With
    // 1000 accrued, 700 deducted and 500 of that transferred, the boxes show 200 deducted, 500
    // transferred and 300 in cash, which add up to the 1000.
    TxtUdrSt->setText(money(m->UdrSt - m->PrevDK));
    TxtOb->setText(money(m->PrevDK));
    TxtPoluch->setText(money(m->NachisSt - m->UdrSt));
    TxtKzoOB->setText(money(m->KzoOb + m->Kzo22 + m->Avans));
    // Without oOb the year counts as 0, so the next line takes KzoBB, the figure used up to 2004.
    const int year = m_z->oOb ? m_z->oOb->CurGod : 0;
    TxtKzoBB->setText(money(year > 2004 ? m->Boln_Noi : m->KzoBB));
    TxtKzoSR->setText(money(m->KzoSr));
    TxtZzoOb->setText(money(m->ZzoOb + m->Avans));
    TxtZzoBB->setText(money(m->ZzoBB));
    TxtZzoMz->setText(money(m->ZzoMz));
}

// Shows the month's lines again after they were changed, keeping the selected row where possible.
// The selection is read first because filling the models clears it. Without a month both lists
// become empty.
void PaySheetPage::refreshLists()
{
    const ObstSum* m = m_z->oSm.get();
    const int nach = selectedRow(LstNach), udr = selectedRow(LstUdr);
    std::vector<QString> hints;
    QStringList shown;
    if (m)
        for (int i = 0; i < m->Broj_N && static_cast<std::size_t>(i) < m->Akn.size(); ++i) {
            const Line& line = m->Akn[static_cast<std::size_t>(i)];
            // An empty hint is stored too, so that the hint at a given index belongs to the line
            // in the same row. The label under the lists gets just the lines that have one.
            hints.push_back(qs(zeroHint(*m_z, *m, line)));
            if (!hints.back().isEmpty())
                shown << textOf(line(2)).trimmed() + QStringLiteral(": ") + hints.back();
        }
    accrualModel->show(m ? &m->Akn : nullptr, m ? m->Broj_N : 0, std::move(hints));
    deductionModel->show(m ? &m->Aku : nullptr, m ? m->Broj_U : 0);
    hintLabel->setText(shown.join(QLatin1Char('\n')));
    hintLabel->setVisible(!shown.isEmpty());
    LstNach->setColumnHidden(0, true);
    LstUdr->setColumnHidden(0, true);
    // If the list became shorter, the selection moves to its new last line: row 4 in a list now
    // holding four lines becomes row 3. In an emptied list this gives -1, which selectRow turns
    // into no selection.
    if (nach >= 0)
        selectRow(LstNach, std::min(nach, accrualModel->rowCount() - 1));
    if (udr >= 0)
        selectRow(LstUdr, std::min(udr, deductionModel->rowCount() - 1));
    // Called directly because a model reset clears the selection without a selectionChanged
    // signal, so the connected handler would not run.
    refreshItemButtons();
}

// Gives -1 when nothing is selected; holdsLine refuses that value, so callers pass the result
// straight to it.
int PaySheetPage::selectedRow(const QTableView* list) const
{
    const QModelIndexList rows = list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PaySheetPage::selectRow(QTableView* list, int row)
{
    if (row < 0) {
        list->clearSelection();
        return;
    }
    list->selectRow(row);
}

void PaySheetPage::refreshItemButtons()
{
    const bool nach = LstNach->isEnabled() && accrualModel->holdsLine(selectedRow(LstNach));
    const bool udr = LstUdr->isEnabled() && deductionModel->holdsLine(selectedRow(LstUdr));
    CommandGroup1[1]->setEnabled(nach);
    CommandGroup1[2]->setEnabled(nach);
    CommandGroup2[1]->setEnabled(udr);
    CommandGroup2[2]->setEnabled(udr);
}

// Enabling the save button is what marks the sheet as changed, as saveEnabled and unsavedMessage
// read that state. The tree is switched off so that another person cannot be selected over the
// edits; reloaded switches it on again.
void PaySheetPage::markUnsaved()
{
    btnSave->setEnabled(true);
    btnSave->setFocus(Qt::OtherFocusReason);
    if (m_hooks.treeEnabled)
        m_hooks.treeEnabled(false);
}

// Computes the month again after an edit; the boxes follow through monthChanged. Requires a loaded
// month. After an error the lists are still refreshed, since the lines may have been changed
// before the call.
void PaySheetPage::compute()
{
    try {
        m_z->oSm->SumA();
        // The computation reads the child aid from zSpd; what the child-aid
        // dialog gave stays until the sheet is saved or reloaded.
        if (m_childAid)
            m_childAid->into(*m_z->oSm);
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    refreshLists();
}

// Returns a pointer into the month, valid as long as that month object lives. The index must be 0
// to 8 and is not checked here.
double* PaySheetPage::percentOf(int box)
{
    ObstSum& m = *m_z->oSm;
    double* const fields[9] = {&m.ProcFrz, &m.ProcTzp, &m.ProcOzm, &m.ProcZd1, &m.ProcZd2,
                               &m.ProcZzo, &m.ProcPkb, &m.ProcUpf, &m.ProcGvrs};
    return fields[box];
}

void PaySheetPage::percentLeft(int box)
{
    if (!m_z->oSm || !percentBoxes[static_cast<std::size_t>(box)]->isEnabled())
        return;
    double* p = percentOf(box);
    const double v = percentBoxes[static_cast<std::size_t>(box)]->value();
    // The box works in steps of 0.1, so a difference below 0.005 is not something the user typed.
    // Leaving a box untouched therefore does not mark the sheet as changed.
    if (std::abs(v - *p) < 0.005)
        return;
    // Taken as it stands: the totals follow at the next computation.
    *p = v;
    // Comes after the value is stored. Moving the focus to the save button can make the box report
    // its edit again, and that nested call must find no difference.
    markUnsaved();
}

// Reads the boxes and not the month, so the result holds the percentages as the user sees them.
SheetPercents PaySheetPage::boxes() const
{
    SheetPercents p;
    p.ProcFrz = percentBoxes[0]->value();
    p.ProcTzp = percentBoxes[1]->value();
    p.ProcOzm = percentBoxes[2]->value();
    p.ProcZd1 = percentBoxes[3]->value();
    p.ProcZd2 = percentBoxes[4]->value();
    p.ProcZzo = percentBoxes[5]->value();
    p.ProcPkb = percentBoxes[6]->value();
    p.ProcUpf = percentBoxes[7]->value();
    p.ProcGvrs = percentBoxes[8]->value();
    return p;
}

// Brings the page back to the state without edits, the counterpart of markUnsaved. The child aid
// kept from its dialog is dropped first, so a later compute does not put it over the month just
// read.
void PaySheetPage::reloaded()
{
    m_childAid.reset();
    SayIzch();
    for (QPushButton* b : {CommandGroup1[1], CommandGroup1[2], CommandGroup2[1], CommandGroup2[2]})
        b->setEnabled(false);
    // Done after SayIzch, because refreshLists inside it would select the old row again.
    LstNach->clearSelection();
    LstUdr->clearSelection();
    refreshItemButtons();
    btnSave->setEnabled(false);
    if (m_hooks.treeEnabled)
        m_hooks.treeEnabled(true);
    if (m_hooks.clientPage)
        m_hooks.clientPage(true);
}

// --- Editing ----------------------------------------------------------------------

void PaySheetPage::LblEditPer(int nVid, int nMode, int nItem)
{
    // nVid is 0 for accruals and 1 for deductions, nMode is 0 to add and 1 to change. nItem is the
    // line's number counted from 1, or 0 when adding.
    frame::ZFormc& z = *m_z;
    // While oVh is set an editor is already open; the call ends with a message and changes
    // nothing.
    if (z.oVh) {
        z.prompter().message(busyMessage(nVid, nMode), frame::Icon::Stop);
        return;
    }
    // The co-insured numbers that the item's dialog may change go back at
    // the editor's "Отказ": the editor's cancel leaves the month as it was.
    const std::string zzoEgn = z.oSm ? z.oSm->ZzoEgn : std::string();
    const std::string zzoLnch = z.oSm ? z.oSm->ZzoLnch : std::string();
    try {
        FrmPera editor(z, m_hooks.changeTool, window());
        editor.Vid = nVid;
        editor.Mode = nMode;
        editor.Item = nItem;
        // Hands over what was remembered from the accrual just added, so that the editor of a
        // paired deduction knows which accrual started it.
        editor.addNachUdr = AddNachUdr;
        editor.addKod = AddKod;
        bool taken = false;
        int kind = 0;
        {
            // The slot is given up at the end of this inner block, before the month is marked and
            // computed.
            frame::DialogSlot slot(z, editor);
            taken = editor.Show();
            kind = editor.listItemId();
            if (taken && kind > 0) {
                const int line = takeEditorValues(
                    z, nVid, nMode, nItem, kind,
                    [&editor](std::string_view name) { return editor.controlValue(name); }, pending);
                // Remembers what was added, for addAccrual to look up the paired deductions. Kinds
                // are numbered from 1, so kind 3 reads element 2 of the tables. Adding a deduction
                // sets the flag to false.
                if (nMode == 0) {
                    const auto k = static_cast<std::size_t>(kind - 1);
                    AddNachUdr = nVid == 0;
                    AddKod = nVid == 0 ? z.oN->Kod[k] : z.oU->Kod[k];
                    AddVid = nVid == 0 ? z.oN->Vid[k] : z.oU->Vid[k];
                }
                refreshLists();
                // takeEditorValues counts lines from 1 and the list counts rows from 0.
                selectRow(nVid == 0 ? LstNach : LstUdr, line - 1);
                refreshItemButtons();
            }
        }
        if (taken && kind > 0) {
            markUnsaved();
            compute();
        } else if (z.oSm) {
            // Reached when the editor was cancelled or no kind was chosen.
            z.oSm->ZzoEgn = zzoEgn;
            z.oSm->ZzoLnch = zzoLnch;
        }
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

// Adds an accrual and then offers its paired deductions one after another. Absence data collected
// by the editors in pending is passed to AddKorMO once, after the last editor has closed. If the
// first editor is cancelled, AddVid stays empty and no deduction is offered.
void PaySheetPage::addAccrual()
{
    pending.clear();
    LblEditPer(0, 0, 0);
    if (AddNachUdr && !text::trim(AddVid).empty() && m_z->oU && m_z->oSm) {
        const bool keptFlag = AddNachUdr;
        // Copies are needed because LblEditPer overwrites these members when a deduction is added.
        const std::string keptKod = AddKod, keptVid = AddVid;
        for (std::string_view deduction : pairedKinds(keptVid)) {
            const std::string code = pairedDeduction(*m_z->oU, m_z->oSm->Aku, deduction);
            // An empty code means that there is no deduction to offer for this kind, and the loop
            // goes on to the next.
            if (!code.empty()) {
                AddKod = code;
                LblEditPer(1, 0, 0);
            }
            // Restores the accrual's data for the next pair. Without this, the second deduction
            // would be opened with the flag off and the code of the first.
            AddNachUdr = keptFlag;
            AddKod = keptKod;
            AddVid = keptVid;
        }
    }
    AddNachUdr = false;
    AddKod.clear();
    AddVid.clear();
    if (!pending.empty()) {
        try {
            AddKorMO(*m_z, pending);
            // Entries still in pending after the call count as not booked, so the whole edit is
            // dropped by reading the stored month again.
            if (!pending.empty())
                cancel();
        } catch (const std::exception& e) {
            m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
        }
        refreshLists();
    }
    pending.clear();
}

void PaySheetPage::addDeduction()
{
    LblEditPer(1, 0, 0);
    // Cleared so that the next editor does not start with the choice made here; no pairing follows
    // a deduction.
    AddNachUdr = false;
    AddKod.clear();
    AddVid.clear();
}

void PaySheetPage::change(int side)
{
    const int row = selectedRow(side == 0 ? LstNach : LstUdr);
    if (!(side == 0 ? accrualModel : deductionModel)->holdsLine(row))
        return;
    // pending belongs to the adding of an accrual. It is set aside during a change and put back
    // afterwards, so whatever this editor collects is discarded.
    PendingAbsence kept = pending;
    pending.clear();
    LblEditPer(side, 1, row + 1);
    pending = kept;
}

// Removes the selected accrual, either as a plain edit that waits for saving or, when
// removalNeedsCorrection says so, together with a correction that is stored at once. Requires a
// loaded month.
void PaySheetPage::removeAccrual()
{
    frame::ZFormc& z = *m_z;
    ObstSum& m = *z.oSm;
    const int row = selectedRow(LstNach);
    if (!accrualModel->holdsLine(row))
        return;
    // A copy and not a reference, since the list can change while the line is still needed.
    const Line line = m.Akn[static_cast<std::size_t>(row)];
    // A correction line cannot be deleted by hand; the user gets a message and the list stays as
    // it is.
    if (payroll::Internal::sameCode(line.code(), CorrectionCode)) {
        z.prompter().message(MsgCorrectionLineRemoval, frame::Icon::Stop);
        return;
    }
    try {
        // Decided before asking, because the wording of the question depends on it.
        const bool correction = removalNeedsCorrection(z, line);
        const std::string name = line(2).isText() ? line(2).asText() : std::string();
        // No is the default answer, and a reply other than Yes ends the removal before anything
        // has changed.
        if (z.prompter().ask(removalQuestion(0, name, correction), frame::Answer::No) !=
            frame::Answer::Yes)
            return;
        // Done after the user has agreed and while the line is still in the month.
        giveBackCounters(z, line);
        if (correction) {
            PendingAbsence none;
            // AddKorMO takes the line number counted from 1. It gets an empty pending list,
            // because a removal brings no new absence.
            switch (AddKorMO(z, none, row + 1)) {
            case CorrectionResult::Booked:
                store().reload();
                break;
            case CorrectionResult::NoSnapshot:
                // Nothing to correct in the closed month: the line goes all
                // the same, and the month is stored and shown again at once.
                m.Akn.erase(m.Akn.begin() + row);
                m.Broj_N = static_cast<int>(m.Akn.size());
                compute();
                // A refused save has shown why; the reload drops the edit.
                store().save(true);
                store().reload();
                break;
            // The line stays in the list and the month is not saved.
            case CorrectionResult::Refused:
                break;
            }
            refreshLists();
            return;
        }
        dropLine(0, row);
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

// Simpler than removing an accrual: a deduction has no counters to give back here and needs no
// correction, so after the question the line is just dropped and the change waits for saving.
void PaySheetPage::removeDeduction()
{
    frame::ZFormc& z = *m_z;
    const ObstSum& m = *z.oSm;
    const int row = selectedRow(LstUdr);
    if (!deductionModel->holdsLine(row))
        return;
    const Line& line = m.Aku[static_cast<std::size_t>(row)];
    const std::string name = line(2).isText() ? line(2).asText() : std::string();
    if (z.prompter().ask(removalQuestion(1, name, false), frame::Answer::No) !=
        frame::Answer::Yes)
        return;
    dropLine(1, row);
}

// The row must exist; both callers check it with holdsLine. The counter is taken from the vector's
// new size so that the two agree. Removing row 2 of three lines selects row 1, and removing the
// sole line clears the selection.
void PaySheetPage::dropLine(int side, int row)
{
    ObstSum& m = *m_z->oSm;
    std::vector<Line>& lines = side == 0 ? m.Akn : m.Aku;
    lines.erase(lines.begin() + row);
    (side == 0 ? m.Broj_N : m.Broj_U) = static_cast<int>(lines.size());
    refreshLists();
    // The selection stays on the row, or on the new last one.
    selectRow(side == 0 ? LstNach : LstUdr, std::min(row, static_cast<int>(lines.size()) - 1));
    refreshItemButtons();
    compute();
    markUnsaved();
}

// An error is shown to the user and the save button is not touched here, so after a failure the
// sheet still counts as changed.
void PaySheetPage::save()
{
    try {
        store().save();
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

// Drops the edits by reading the stored month again.
void PaySheetPage::cancel()
{
    try {
        store().reload();
    } catch (const std::exception& e) {
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

// Makes the store on first need, as after ClearP2 has dropped it, and calls loaded() on it just as
// FillFish does.
MonthStore& PaySheetPage::store()
{
    if (!m_store) {
        m_store = std::make_unique<MonthStore>(*m_z, this);
        m_store->loaded();
    }
    return *m_store;
}

// Runs a dialog over the page with the toolbar's dialog buttons switched for its duration. If the
// dialog throws, the last step here is skipped and subDialog does it instead.
void PaySheetPage::runDialog(QDialog& dialog)
{
    if (m_hooks.changeTool)
        m_hooks.changeTool(false);
    frame::ui::placeDialog(dialog, *window(), m_hooks.toolbarHeight ? m_hooks.toolbarHeight() : 0);
    dialog.exec();
    if (m_hooks.changeTool)
        m_hooks.changeTool(true);
}

// Requires both the month and oOb, which subDialog checks before calling, as it does for the other
// dialogs below.
void PaySheetPage::sickBase()
{
    frame::ZFormc& z = *m_z;
    ObstSum& m = *z.oSm;
    calendar::ui::FrmBBol::Opening o;
    // Filled by position, so the order must match the fields of the base. BolDoo is a
    // floating-point value in the month and is rounded to the nearest whole number for the dialog.
    o.base = {m.OsigOtrD, m.OsigDoh, m.OsigZap, m.OsigBolD, m.OsigBlDr, m.OsigBol, m.OsigDrD, m.OsigMinZ,
              static_cast<int>(std::lround(m.BolDoo))};
    o.currentMonth = z.oOb->CurMes;
    o.months = z.oOb->Mesec;
    // The opening averages leave the benefit percent at 0.9.
    o.srBolN = [&m](double procBol) {
        // Set before the call so that the month holds the asked percent while the average is
        // worked out.
        m.ProcBol = procBol;
        return m.SrBolN(false);
    };
    calendar::ui::FrmBBol dialog(std::move(o), window());
    runDialog(dialog);
    // Closed without a new base: the nine fields below keep their values.
    if (!dialog.NewIzch)
        return;
    const calendar::SickBase& b = dialog.result();
    m.OsigOtrD = b.OsigOtrD;
    m.OsigDoh = b.OsigDoh;
    m.OsigZap = b.OsigZap;
    m.OsigBolD = b.OsigBolD;
    m.OsigBlDr = b.OsigBlDr;
    m.OsigBol = b.OsigBol;
    m.OsigDrD = b.OsigDrD;
    m.OsigMinZ = b.OsigMinZ;
    m.BolDoo = b.BolDoo;
    // The month is marked as changed but not computed here, so the totals follow at the next
    // computation.
    markUnsaved();
}

void PaySheetPage::leaveBase()
{
    frame::ZFormc& z = *m_z;
    ObstSum& m = *z.oSm;
    calendar::ui::LeaveBaseDialog::Opening o;
    // The dialog is offered two starting bases, the month's own and the one in the person's row.
    // Either can be missing, and then its place in the opening keeps its initial value.
    if (auto host = calendar::contextHost(z); auto* month = host->personMonth())
        o.month = month->leaveBase();
    if (const data::Record* row = payroll::Internal::personRow(z))
        o.stored = calendar::LeaveBase::of(*row);
    o.RabDni = static_cast<int>(std::lround(m.RabDni));
    o.months = z.oOb->Mesec;

    std::unique_ptr<calendar::ui::LeaveBaseDialog> dialog;
    std::unique_ptr<calendar::KeyedValues> keyed;
    std::unique_ptr<calendar::PastLeave> past;
    if (calendar::registerExists(z.firmFolder)) {
        // The past leave reads through these keyed values and the dialog through the past leave,
        // so both are held by this function while the dialog runs.
        keyed = calendar::contextKeyedValues(z);
        past = std::make_unique<calendar::PastLeave>(calendar::pastLeaveSetup(z), *keyed, z.prompter());
        dialog = std::make_unique<calendar::ui::FrmNOtp>(std::move(o), *past, z.prompter(), window());
    } else {
        // Without a register there is no past leave to look up, so this dialog gets the opening
        // bases alone.
        dialog = std::make_unique<calendar::ui::FrmGOtp>(std::move(o), window());
    }
    runDialog(*dialog);
    if (!dialog->NewIzch)
        return;
    const calendar::LeaveBase& b = dialog->result();
    m.GOtpMes = b.GOtpMes;
    m.GOtpGod = b.GOtpGod;
    m.GOtpRabD = b.GOtpRabD;
    m.GOtpOtrD = b.GOtpOtrD;
    m.GOtpBrut = b.GOtpBrut;
    m.GOtpRabVr = b.GOtpRabVr;
    m.RPlOtp = b.RPlOtp;
    m.GOtpDopal = b.GOtpDopal;
    m.IPlOtp = b.IPlOtp;
    m.RNpOtp = b.RNpOtp;
    m.NOtpDopal = b.NOtpDopal;
    m.INpOtp = b.INpOtp;
    m.MinOtp = b.MinOtp;
    m.Brut11 = b.Brut11;
    markUnsaved();
    // Unlike the sick-pay base, a new leave base is carried into the totals at once.
    compute();
}

// The result is written into the month and also kept in m_childAid. compute runs SumA, which would
// replace the aid with the figures from zSpd, and then writes the kept copy over them.
void PaySheetPage::childAid()
{
    frame::ZFormc& z = *m_z;
    ObstSum& m = *z.oSm;
    FrmPomD dialog(ChildAid::of(m), z.oOb->BegDat, z.prompter(), window());
    runDialog(dialog);
    if (!dialog.Kor)
        return;
    dialog.result().into(m);
    m_childAid = dialog.result();
    compute();
    markUnsaved();
}

void PaySheetPage::otherEmployers()
{
    frame::ZFormc& z = *m_z;
    const data::Record* row = payroll::Internal::personRow(z);
    // A missing row, a missing field or a value that is not text gives an empty string.
    const std::string vidOsig =
        row && row->has("zpVidOsig") && row->get("zpVidOsig").isText() ? row->get("zpVidOsig").asText() : "";
    AnnualRegister annual(z, z.Egn, z.Par, vidOsig);
    // The dialog works on the month itself, so there is no result to copy back afterwards.
    FrmDrRab dialog(*z.oSm, annual, z.oOb->CurGod, z.oOb->Mesec, z.prompter(), window());
    runDialog(dialog);
    if (!dialog.NewIzch)
        return;
    markUnsaved();
    compute();
}

void PaySheetPage::benefitDocs()
{
    // The hook runs the form and gets two callbacks: one shows a dialog in the page's usual way,
    // the other reads the month again. It returns true when the sheet has to be computed and
    // marked as changed. subDialog checks that the hook is set.
    const bool kor = m_hooks.benefitDocs(
        window(), [this](QDialog& dialog) { runDialog(dialog); }, [this] { store().reload(); });
    if (!kor)
        return;
    refreshLists();
    compute();
    markUnsaved();
}

// Opens the dialog of one of the four lower buttons, numbered from 0. If the month or oOb is
// missing, or the fourth button has no hook from 2009 on, control falls through to the message at
// the end and nothing is changed.
void PaySheetPage::subDialog(int which)
{
    try {
        if (m_z->oSm && m_z->oOb && which == 0)
            return sickBase();
        if (m_z->oSm && m_z->oOb && which == 1)
            return leaveBase();
        if (m_z->oSm && m_z->oOb && which == 2)
            return otherEmployers();
        // From 2009 the fourth button is the benefit documents' form.
        if (m_z->oSm && m_z->oOb && which == 3 && m_z->oOb->CurGod < 2009)
            return childAid();
        if (m_z->oSm && m_z->oOb && which == 3 && m_hooks.benefitDocs)
            return benefitDocs();
    } catch (const std::exception& e) {
        // An error leaves runDialog before it switches the toolbar back, so this is done here.
        if (m_hooks.changeTool)
            m_hooks.changeTool(true);
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
        return;
    }
    // Taken from the button and not from SubDialogs, since applyEra may have given the fourth
    // button another caption.
    const QString caption = CommandGroup4[static_cast<std::size_t>(which)]->text();
    m_z->prompter().message(caption.toStdString() +
                                ": диалогът още не е включен в тази версия на програмата. Нищо не е променено.",
                            frame::Icon::Information);
}

} // namespace kb::payroll::ui
