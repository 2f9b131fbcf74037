/*
 * Shows and edits the real pay and travel allowance figures of the selected employment, and prints
 * lists from them. m_boxes holds the working figures and m_stored those of the person's row; their
 * difference enables saving. A finished entry goes through takeBoxes, komCompute, checkChanges and
 * show, in that order. Once the user has caused a difference the page is guarding: the tree,
 * printing and the firm-wide change are off until a save or cancel. The hooks link the page to its
 * surroundings, and each is tested before it is called.
 */
#include "payroll/ui/kom_page.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <optional>

#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "payroll/context_access.h"
#include "payroll/kom_store.h"
#include "payroll/obst_sum.h"

namespace kb::payroll::ui {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Two decimals and a point whatever the locale: 1234.5 becomes "1234.50".
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

QPushButton* button(const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(u(caption), parent);
    // Inside a dialog push buttons are auto-default, and Enter in an amount box would press one of
    // them.
    b->setAutoDefault(false);
    return b;
}

QDoubleSpinBox* amountBox(const char* name, double max, QWidget* parent)
{
    auto* box = new frame::ui::AmountSpinBox(parent);
    box->setObjectName(u(name));
    box->setDecimals(2);
    box->setRange(0.0, max);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without tracking, valueChanged is not emitted for each typed digit, only when the entry is
    // finished.
    box->setKeyboardTracking(false);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// For derived figures: read-only and without focus, so Tab moves between the input boxes alone.
QLineEdit* shownBox(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(u(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignRight);
    return box;
}

constexpr double MaxAmount = 99999999.99; // N(11,2)
constexpr double MaxPerDay = 999.99;       // N(7,2), up to 3 integer digits

// The position plus one is the button id that print() hands to komListLayout: "Каса" at index 1
// has id 2. Reordering the captions alone would make them select other layouts.
constexpr std::array<const char*, 6> Lists{"Ведомост",    "Каса", "Каса разлика", "Каса Кеш",
                                           "Ведомост счетоводство", "Каса пълна"};

} // namespace

// --- FrmKomDen ------------------------------------------------------------------

FrmKomDen::FrmKomDen(double value, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("frmkomden");
    setWindowTitle(u("Промяна на камандировъчните"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u("Командировъчни на ден:"), this));
    Text1 = amountBox("Text1", MaxPerDay, this);
    Text1->setValue(value);
    row->addWidget(Text1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = button("Край", this);
    btnCancel = button("Отказ", this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // Turns text still being typed into the value before value() is read.
        Text1->interpretText();
        lRet = true;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Limited by the box to 0..999.99 with two decimals, so a starting value of 1200 would come back
// as 999.99. The caller can read it after exec() because the box lives as long as the dialog.
double FrmKomDen::value() const
{
    return Text1->value();
}

// --- KomPage --------------------------------------------------------------------

KomPage::KomPage(frame::ZFormc& z, QWidget* parent)
    : QWidget(parent)
    , m_z(&z)
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Each logical column covers two grid columns, caption then box: TxtDni at (0, 1) has its
    // label in grid column 2 and its box in 3. An empty caption leaves the label cell free.
    auto put = [&](int row, int column, const char* caption, QWidget* box) {
        if (*caption)
            grid->addWidget(new QLabel(u(caption), this), row, column * 2, Qt::AlignRight);
        grid->addWidget(box, row, column * 2 + 1);
    };
    TxtRealMes = amountBox("TxtRealMes", MaxAmount, this);
    TxtRealZapl = shownBox("TxtRealZapl", this);
    TxtRealKom = amountBox("TxtRealKom", MaxAmount, this);
    TxtRealTotal = shownBox("TxtRealTotal", this);
    TxtVed = shownBox("TxtVed", this);
    TxtDni = new QSpinBox(this);
    TxtDni->setObjectName("TxtDni");
    TxtDni->setRange(0, 99);
    TxtDni->setButtonSymbols(QAbstractSpinBox::NoButtons);
    TxtDni->setKeyboardTracking(false);
    TxtDni->setAlignment(Qt::AlignRight);
    TxtKomDen = amountBox("TxtKomDen", MaxPerDay, this);
    TxtDniNeed = shownBox("TxtDniNeed", this);
    TxtKomSum = amountBox("TxtKomSum", MaxAmount, this);
    TxtVedTotal = shownBox("TxtVedTotal", this);
    TxtCard = shownBox("TxtCard", this);
    TxtCash = shownBox("TxtCash", this);
    TxtDiff = shownBox("TxtDiff", this);
    TxtNoCard = shownBox("TxtNoCard", this);
    TxtSka = shownBox("TxtSka", this);
    // Account and bank code are text, so they drop the right alignment that shownBox gives to
    // amounts.
    TxtSka->setAlignment(Qt::AlignLeft);
    TxtBae = shownBox("TxtBae", this);
    TxtBae->setAlignment(Qt::AlignLeft);

    put(0, 0, "Реал. заплата за месец:", TxtRealMes);
    put(1, 0, "Реална заплата:", TxtRealZapl);
    put(2, 0, "Реални командировки", TxtRealKom);
    put(3, 0, "", TxtRealTotal);
    put(4, 0, "Заплата ведомост", TxtVed);
    put(0, 1, "Дни изравнителни: ", TxtDni);
    put(1, 1, "Командировъчни на ден:", TxtKomDen);
    put(2, 1, "", TxtDniNeed);
    put(3, 1, "Командировачни:", TxtKomSum);
    put(4, 1, "", TxtVedTotal);
    put(6, 0, "Сума за дебитни карти:", TxtCard);
    put(7, 0, "Кеш от каса:", TxtCash);
    put(8, 0, "Разлика реал. заплата:", TxtDiff);
    put(9, 0, "Ведомост без деб.карт.:", TxtNoCard);
    put(6, 1, "Картова сметка:", TxtSka);
    put(7, 1, "Код БАЕ:", TxtBae);
    // Row 5 holds no boxes; its height separates the entries above from the payment figures below.
    grid->setRowMinimumHeight(5, 12);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    btnPerDay = button("Командировъчни на ден - промяна", this);
    btnPerDay->setObjectName("btnPerDay");
    auto* perDayRow = new QHBoxLayout;
    perDayRow->addStretch();
    perDayRow->addWidget(btnPerDay);
    layout->addLayout(perDayRow);

    auto* lists = new QGroupBox(this);
    lists->setObjectName("Optiongroup1");
    auto* listsLayout = new QHBoxLayout(lists);
    Optiongroup1 = new QButtonGroup(this);
    for (std::size_t i = 0; i < Lists.size(); ++i) {
        auto* option = new QRadioButton(u(Lists[i]), lists);
        Optiongroup1->addButton(option, static_cast<int>(i) + 1);
        listsLayout->addWidget(option);
    }
    // One option is checked from the start, so checkedId() does not return -1 in print().
    Optiongroup1->button(1)->setChecked(true);
    listsLayout->addStretch();
    btnPrint = button("Печат", lists);
    btnPrint->setObjectName("btnPrint");
    listsLayout->addWidget(btnPrint);
    layout->addWidget(lists);
    layout->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnSave = button("Запис", this);
    btnSave->setObjectName("btnSave");
    btnCancel = button("Отказ", this);
    btnCancel->setObjectName("btnCancel");
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    // setValue does not emit editingFinished, so filling the boxes from code does not start a
    // computation this way. The signal also comes when a box is left unchanged, which compute()
    // has to tolerate.
    for (QDoubleSpinBox* box : {TxtRealMes, TxtRealKom, TxtKomDen, TxtKomSum})
        connect(box, &QDoubleSpinBox::editingFinished, this, &KomPage::compute);
    connect(TxtDni, &QSpinBox::editingFinished, this, &KomPage::compute);
    connect(btnSave, &QPushButton::clicked, this, &KomPage::save);
    connect(btnCancel, &QPushButton::clicked, this, &KomPage::cancel);
    connect(btnPerDay, &QPushButton::clicked, this, &KomPage::changePerDay);
    connect(btnPrint, &QPushButton::clicked, this, &KomPage::print);

    // Must come last, since it touches the widgets created above. The page stays disabled until
    // load() succeeds.
    clear();
}

// Asks the hook on every call, so a changed setting takes effect at the next use. Without a hook
// the mode is PerDay.
KomMode KomPage::mode() const
{
    return m_hooks.directMode && m_hooks.directMode() ? KomMode::Direct : KomMode::PerDay;
}

// Gives 0 in Direct mode, and also when no firm-wide amount can be read.
double KomPage::komNaDen() const
{
    return mode() == KomMode::PerDay ? readKomNaDen(m_z->firmFolder).value_or(0) : 0.0;
}

// Follows the guard and not the save button: a difference that came from loading alone gives no
// message.
std::string KomPage::unsavedMessage() const
{
    return m_guarding ? std::string(MsgKomChanged) : std::string();
}

void KomPage::load()
{
    if (!m_z->oSm || !Internal::personRow(*m_z)) {
        clear();
        return;
    }
    // If either read fails the page is cleared, so figures of one employment are not left beside
    // the baseline of another.
    const bool ok = frame::ui::uiAction(m_z->prompter(), [this] {
        // The baseline comes straight from the row while the boxes come from komLoad, so the two
        // can differ before the user has typed anything.
        m_stored = KomStored::of(*Internal::personRow(*m_z));
        m_boxes = komLoad(*m_z, mode(), komNaDen());
    });
    if (!ok) {
        clear();
        return;
    }
    m_loaded = true;
    m_edited = false;
    setEnabled(true);
    // show() sets the buttons by the guard as it stood before, for example still on after a
    // cancel; checkChanges() then settles guard and buttons for the loaded figures.
    show(m_boxes);
    checkChanges();
}

// Boxes and baseline are reset together, so no difference remains, and dropping the guard gives
// the tree back.
void KomPage::clear()
{
    m_loaded = false;
    m_edited = false;
    m_boxes = KomBoxes();
    m_stored = KomStored();
    show(m_boxes);
    TxtSka->clear();
    TxtBae->clear();
    btnSave->setEnabled(false);
    setGuarding(false);
    setEnabled(false);
}

void KomPage::show(const KomBoxes& b)
{
    // compute() returns while this is set. Disabling a box that has the focus can emit
    // editingFinished, which would otherwise read half-filled boxes back.
    m_showing = true;
    const bool perDay = mode() == KomMode::PerDay;
    TxtRealMes->setValue(b.realMonthly);
    TxtRealZapl->setText(money(b.realWorked));
    TxtRealKom->setValue(b.realTrips);
    TxtRealTotal->setText(money(b.realTotal));
    TxtVed->setText(money(b.payrollPay));
    TxtDni->setValue(b.days);
    TxtKomDen->setValue(b.perDay);
    TxtDniNeed->setText(money(b.daysNeeded));
    TxtKomSum->setValue(b.tripSum);
    TxtVedTotal->setText(money(b.payrollTotal));
    TxtCard->setText(money(b.card));
    TxtCash->setText(money(b.cash));
    TxtDiff->setText(money(b.difference));
    TxtNoCard->setText(money(b.payrollNoCard));
    TxtSka->setText(QString::fromStdString(b.account));
    TxtBae->setText(QString::fromStdString(b.bankCode));
    // Just one side is open for entry: the sum itself in Direct mode, or days and daily amount in
    // PerDay mode.
    TxtKomSum->setEnabled(!perDay);
    TxtDni->setEnabled(perDay);
    TxtKomDen->setEnabled(perDay);
    btnPerDay->setEnabled(perDay && !m_guarding);
    btnPrint->setEnabled(!m_guarding);
    m_showing = false;
}

// Reads the inputs that are open in the current mode. The closed side keeps its figure in m_boxes
// instead of the two-decimal value shown in its box.
void KomPage::takeBoxes()
{
    m_boxes.realMonthly = TxtRealMes->value();
    m_boxes.realTrips = TxtRealKom->value();
    if (mode() == KomMode::PerDay) {
        m_boxes.days = TxtDni->value();
        m_boxes.perDay = TxtKomDen->value();
    } else {
        m_boxes.tripSum = TxtKomSum->value();
    }
}

void KomPage::compute()
{
    if (!m_loaded || m_showing)
        return;
    // The user's edit is measured against the figures before it, not against m_stored, which may
    // differ already after loading.
    const KomStored before = m_boxes.stored();
    takeBoxes();
    // Set but not reset here; load(), clear() and a successful save() reset it.
    if (komChanged(m_boxes, before))
        m_edited = true;
    frame::ui::uiAction(m_z->prompter(), [this] { komCompute(*m_z, m_boxes, mode(), komNaDen()); });
    // Before show(), which enables its buttons by the guard that is decided here.
    checkChanges();
    show(m_boxes);
}

// With 100 stored and 120 computed on loading, saving is enabled but nothing is guarded, and
// printing stays possible. When the user then enters 130, m_edited is set and the guard comes on
// as well.
void KomPage::checkChanges()
{
    const bool changed = m_loaded && komChanged(m_boxes, m_stored);
    btnSave->setEnabled(changed);
    setGuarding(changed && m_edited);
    btnPerDay->setEnabled(mode() == KomMode::PerDay && m_loaded && !m_guarding);
    btnPrint->setEnabled(m_loaded && !m_guarding);
}

void KomPage::setGuarding(bool on)
{
    // The tree hook is called only when the state really changes, not after each computation.
    if (m_guarding == on)
        return;
    m_guarding = on;
    if (m_hooks.treeEnabled)
        m_hooks.treeEnabled(!on);
}

void KomPage::save()
{
    if (!m_loaded)
        return;
    takeBoxes();
    // Stays false when the action fails or komSave gives another result; the edits and the guard
    // then remain, and the user can try again or cancel.
    bool stored = false;
    frame::ui::uiAction(m_z->prompter(),
                        [&] { stored = komSave(*m_z, m_boxes.stored()) == KomStoreResult::Stored; });
    if (!stored)
        return;
    // The guard is released before the reload, so the tree is enabled and unsavedMessage() is
    // empty by the time pozLice runs.
    m_edited = false;
    setGuarding(false);
    if (m_hooks.pozLice)
        m_hooks.pozLice(); // the pay sheet and this page loaded again
    else
        load();
}

void KomPage::cancel()
{
    if (!m_loaded)
        return;
    // Reads the row again, which drops the edits; with m_edited false, checkChanges() then lifts
    // the guard.
    load();
}

void KomPage::changePerDay()
{
    // Refused while guarding because the change ends in a reload, which would discard the unsaved
    // entries.
    if (!m_loaded || mode() != KomMode::PerDay || m_guarding)
        return;
    const double old = readKomNaDen(m_z->firmFolder).value_or(0);
    FrmKomDen dialog(old, window());
    if (m_hooks.changeTool)
        m_hooks.changeTool(false);
    dialog.adjustSize();
    frame::ui::placeDialog(dialog, *window(), m_hooks.toolbarHeight ? m_hooks.toolbarHeight() : 0);
    dialog.exec();
    if (m_hooks.changeTool)
        m_hooks.changeTool(true);
    // Half of the smallest step, so only a real change goes on: 40.00 against 40.00 stops here,
    // 40.00 against 40.01 continues.
    if (!dialog.lRet || std::fabs(dialog.value() - old) < 0.005)
        return;
    // Empty means the action failed and nothing is reloaded. A count of 0 is a success and still
    // reloads this page.
    std::optional<int> changed;
    frame::ui::uiAction(m_z->prompter(), [&] { changed = komChangePerDay(*m_z, old, dialog.value()); });
    if (!changed)
        return;
    if (*changed > 0 && m_hooks.pozLice)
        m_hooks.pozLice();
    else
        load(); // the firm-wide amount is the default of a per-day amount of 0
}

void KomPage::print()
{
    if (!m_loaded || m_guarding)
        return;
    frame::ZFormc& z = *m_z;
    const std::string_view layout = komListLayout(Optiongroup1->checkedId());
    frame::ui::uiAction(z.prompter(), [&] {
        // A destructor does this so that it happens on every way out of the lambda: the early
        // return without data, an exception and the normal end.
        struct Restore {
            KomPage* page;
            ~Restore()
            {
                // The selected employment back on the cursor and its sheet loaded.
                if (page->m_hooks.pozLice)
                    page->m_hooks.pozLice();
            }
        } restore{this};
        const data::Cursor ved = wzVed(z);
        if (ved.empty()) {
            z.prompter().message(MsgNoListData, frame::Icon::Stop);
            return;
        }
        // Keeps lActivRep on just for the preview, also if that throws. Being declared after
        // `restore` it is destroyed first, so the flag is off again before pozLice reloads the
        // sheet.
        struct Preview {
            frame::ZFormc& z;
            explicit Preview(frame::ZFormc& c) : z(c) { z.lActivRep = true; }
            ~Preview() { z.lActivRep = false; }
        } preview(z);
        if (m_hooks.preview)
            m_hooks.preview(layout, ved);
    });
}

} // namespace kb::payroll::ui
