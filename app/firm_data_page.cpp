/*
 * Builds the firm data view and ties its boxes, buttons, bank list and calendar to the shared
 * context. pageShown() loads the boxes from oOb; each edit goes through checkChanged(), which
 * writes the form back to oOb at once and compares it with the stored record to enable the save
 * button. save() stores the form and cancel() returns both oOb and the boxes to the stored record.
 * The month buttons go through runMonthOp(), with the toolbar hook called before and after. Two
 * modes change what is enabled: calendar editing locks the button groups, and the advance mode
 * renames an item and switches the person pages off.
 */
#include "app/firm_data_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

#include "calendar/kalen.h"
#include "calendar/ui/month_calendar_widget.h"
#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "calendar/fondove.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/emp_gvrs.h"
#include "frame/ui/frm_percent.h"
#include "frame/ui/frm_tax_scale.h"
#include "frame/ui/frm_upgr.h"
#include "app/pages.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "payroll/ui/trn_doo_dod.h"
#include "payroll/unit_transfer.h"
#include "frame/iban.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"
#include "reports/ui/desktop_reports.h"

namespace kb::app {

using namespace kb::frame;
using namespace kb::frame::ui;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString u(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Runs an action when the watched widget (a label) is clicked.
class ClickAction final : public QObject {
public:
    // The watched widget is also the parent, so the filter is deleted with it and needs no other
    // owner.
    ClickAction(QWidget* watched, std::function<void()> action) : QObject(watched), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease)
            m_action();
        // Returning false lets the label still handle the event itself.
        return false;
    }

private:
    std::function<void()> m_action;
};

// `property` serves three times: as object name, as key in `texts`, and in the name of the label
// ("lbl_" + property). `width` is the longest text in characters, and `upper` turns typed text
// into capitals.
struct TextBox {
    const char* property;
    const char* label;
    int width;
    bool upper;
};

// The order here is the order in the grid. fill(), form() and applyEra() look the boxes up by
// these names, so a name changed here must change there too. An empty label still takes its grid
// cell, which keeps the pairs aligned.
constexpr TextBox TextBoxes[] = {
    {"FirmAdr", "Адрес:", 40, false},   {"Bulstat", "Булстат:", 14, false}, {"DanNom", "ДН:", 10, false},
    {"DanSl", "ДП:", 20, false},        {"DanTDD", "ТД:", 40, false},       {"VidBos", "", 20, false},
    {"Boss", "", 20, false},            {"VidCh", "", 20, false},           {"Schety", "", 20, false},
    {"Id_Rab", "Ик.д-ст:", 2, false},   {"DanSka", "Сметка за преведен ДОД", 22, true},
    {"FirmGr", "Гр./с.:", 25, false},   {"TpNoi", "ТП НОИ:", 25, true},     {"PostKod", "ПК:", 4, false},
    {"Telefon", "Тел:", 15, false},     {"eMail_Pass", "е-mail:", 80, false},
};

struct NumberBox {
    const char* property;
    const char* label;
    double max;
    int decimals;
    const char* tip;
};

// These follow the text boxes in the same grid and use the same naming rule, with `numbers` as
// their map.
constexpr NumberBox NumberBoxes[] = {
    {"MinZapl", "Мин. запл.:", 99999999.99, 2, ""},
    {"PrKlas", "Процент за клас:", 999.99, 2, ""},
    {"ZoMin", "Мин./Макс.осг.доход:", 99999.99, 2, ""},
    {"ZoMax", "", 999999.99, 2, ""},
    {"GlDete", "Дете 2г.:", 99999999.99, 2, ""},
    {"NostChas", "Нощен час:", 99.99, 2, ""},
    {"PrTzPb", "", 9.99, 2, "Процент за фонд Трудова Злополука и Професионална Болест от 2005 год."},
    {"PlosDan", "Ставка ДОД:", 0.999, 3, "Въвежда се процент за месечен ДОД"},
    {"PlosDanG", "", 0.999, 3, "Въвежда се процента на ДОД за годишно преизчисление"},
};

// Ties a flag of RekU to the dialog and settings file that the transfer needs. `flag` is a pointer
// to member, so bankRows() can test the flags of whichever RekU it is given.
struct BankFlag {
    bool RekU::*flag;
    const char* name;
    const char* dialog;
    const char* file;
};

// Several banks share one dialog and differ by the file: frmPB appears with OPIS_PB.MEM and with
// Opis_AB.MEM, so the dialog name alone does not identify the bank. The order is the order of the
// bank list.
const BankFlag BankFlags[] = {
    {&RekU::SkaPB, "Пощенска банка", "frmPB", "OPIS_PB.MEM"},
    {&RekU::SkaBB, "Булбанк", "frmBBank", "Opis_BB.MEM"},
    {&RekU::SkaOB, "Общинска банка", "frmObank", ""},
    {&RekU::SkaFIB, "Първа Инвестиционна Банка", "frmFIBank", ""},
    {&RekU::SkaDsk, "Банка ДСК", "frmDsk", ""},
    {&RekU::SkaCkb, "Централна Кооперативна Банка", "frmCkb", ""},
    {&RekU::SkaPir, "Банка Пиреос", "frmPir", ""},
    {&RekU::SkaAB, "ТБ Алианц България", "frmPB", "Opis_AB.MEM"},
    {&RekU::SkaRai, "Райфайзен БАНК", "frmBBank", "Opis_RF.MEM"},
    {&RekU::SkaObb, "Обединена Българска Банка", "frmObb", ""},
    {&RekU::SkaCT, "Сити Банк", "frmBCiti", ""},
    {&RekU::SkaBX, "Ейч Ви Би Банк Биохим", "frmBioHim", ""},
    {&RekU::SkaING, "ING Банк", "frmING", ""},
};

QPushButton* opButton(const char* caption, const char* tip, QWidget* parent, QLayout* row)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setToolTip(QString::fromUtf8(tip));
    row->addWidget(b);
    return b;
}

} // namespace

// Gives the banks whose flag is set, in table order. Without oU the list is empty, not an error.
std::vector<BankRow> bankRows(const ZFormc& z)
{
    std::vector<BankRow> out;
    if (!z.oU)
        return out;
    for (const BankFlag& b : BankFlags)
        if ((*z.oU).*(b.flag))
            out.push_back({b.name, b.dialog, b.file});
    return out;
}

// The context and the page are kept as plain pointers and must outlive the view. The hooks are
// optional and are tested before each call. Buttons reached through m_page belong to the page;
// this view only connects, labels and enables them.
FirmDataView::FirmDataView(ZFormc& zformc, FirmDataPage& page, FirmDataHooks hooks, QWidget* parent)
    : QWidget(parent), m_z(&zformc), m_page(&page), m_hooks(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u("Данни за фирмата"), this));
    auto* grid = new QGridLayout;
    int row = 0, col = 0;
    // Lays out label and box pairs, three to a row, so pair `col` takes grid columns col * 2 and
    // col * 2 + 1. The fifth pair lands in row 1, columns 2 and 3. The box must have its object
    // name before this call, because the label's name is made from it.
    auto place = [&](const char* label, QWidget* w) {
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setObjectName(QString::fromUtf8("lbl_") + w->objectName());
        grid->addWidget(l, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
        if (++col == 3) {
            col = 0;
            ++row;
        }
        return l;
    };
    for (const TextBox& t : TextBoxes) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(t.property));
        e->setMaxLength(t.width);
        if (std::string_view(t.property) == "eMail_Pass")
            e->setToolTip(u("Въвежда се email адрес и парола разделени с двуеточие (firma@mail.bg:parola)"));
        if (std::string_view(t.property) == "Id_Rab")
            e->setToolTip(u("Въвежда се пореден номер на икономическа дейност"));
        QLabel* l = place(t.label, e);
        if (std::string_view(t.property) == "DanTDD")
            lblTdd = l;
        texts[t.property] = e;
        // textEdited reports typing only, not setText(), so neither fill() nor the capitals below
        // start this handler again. setText() moves the cursor to the end, hence the saved
        // position: without it, typing in the middle of the text would jump.
        connect(e, &QLineEdit::textEdited, this, [this, e, upper = t.upper](const QString& s) {
            if (upper && s != s.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(s.toUpper());
                e->setCursorPosition(at);
            }
            checkChanged();
        });
    }
    connect(texts["DanSka"], &QLineEdit::editingFinished, this, &FirmDataView::leaveIban);
    for (const NumberBox& n : NumberBoxes) {
        auto* b = new AmountSpinBox(this);
        b->setObjectName(QString::fromUtf8(n.property));
        b->setRange(0, n.max);
        b->setDecimals(n.decimals);
        b->setButtonSymbols(QAbstractSpinBox::NoButtons);
        b->setToolTip(QString::fromUtf8(n.tip));
        place(n.label, b);
        numbers[n.property] = b;
        // Unlike textEdited, valueChanged also fires when the program sets the value. That is why
        // fill() raises m_filling while it loads the boxes.
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { checkChanged(); });
    }
    defOtp = new QSpinBox(this);
    defOtp->setObjectName("DefOtp");
    defOtp->setRange(0, 99);
    place("Дни годишен отпуск:", defOtp);
    connect(defOtp, &QSpinBox::valueChanged, this, [this] { checkChanged(); });
    layout->addLayout(grid);

    auto* scales = new QHBoxLayout;
    btnAnnual = opButton("годишна", "", this, scales);
    btnMonthly = opButton("ДОД-месечна", "", this, scales);
    btnPercent = opButton("Осигурителни проценти", "", this, scales);
    btnCancel = opButton("Отказ", "", this, scales);
    layout->addLayout(scales);

    auto* month = new QHBoxLayout;
    btnArchive = opButton("Архивирай", "Съхраняване на данните към момента на дискета", this, month);
    btnRestore = opButton("Възстанови", "Възстановяване на данни за приключени месеци", this, month);
    btnItems = opButton("Нач. / Удр.", "Въвеждане, корекции и актуализации на начисления и удръжки", this, month);
    btnAnnualAcc = opButton("Год. облаг.", "Натрупване на месечните данни за годишно облагане и справки за период", this, month);
    btnUnits = opButton("Стр. пред.", "Промяна на структурните единици на предприятието", this, month);
    layout->addLayout(month);

    auto* bank = new QHBoxLayout;
    banks = new QComboBox(this);
    btnBank = opButton("Превод Банка", "", this, bank);
    // opButton() has already added the button to the row, so the list is inserted at position 0 to
    // stand before it.
    bank->insertWidget(0, banks);
    btnBank->setEnabled(false);
    chkNoAdvance = new QCheckBox(u("Без Аванс"), this);
    chkNoAdvance->setToolTip(u("Маркирането означава, че справките ще работят без осигуровки върху аванса."));
    chkAdvance = new QCheckBox(u("Аванс "), this);
    chkAdvance->setToolTip(u("Ако маркирате, ще работите с аванса без лични осигуровки върху него."));
    chkAdvanceInsured = new QCheckBox(this);
    chkAdvanceInsured->setToolTip(u("Маркирането ще включи и лични осигуровки към аванса."));
    chkNoAdvance->setChecked(true);
    chkAdvance->setEnabled(false);
    chkAdvanceInsured->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{chkNoAdvance, chkAdvance, chkAdvanceInsured})
        bank->addWidget(w);
    layout->addLayout(bank);

    calendar = new calendar::ui::MonthCalendarWidget(zformc, this);
    layout->addWidget(calendar);

    // The page's own buttons: "Запис" and the monthly ones it already holds.
    connect(m_page->btnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(btnCancel, &QPushButton::clicked, this, &FirmDataView::cancel);
    connect(btnAnnual, &QPushButton::clicked, this, [this] { scale('G'); });
    connect(btnMonthly, &QPushButton::clicked, this, [this] { scale('M'); });
    connect(btnPercent, &QPushButton::clicked, this, &FirmDataView::percentages);
    connect(btnItems, &QPushButton::clicked, this, &FirmDataView::paymentItems);
    // Connects a button to one month operation. The argument is worked out at the click, not here,
    // since the chosen bank is known only then.
    const auto op = [this](QPushButton* b, monthcycle::MonthOp what) {
        connect(b, &QPushButton::clicked, this, [this, what, b] {
            // The bank dialog is told which bank: its class and settings file.
            std::string argument;
            if (what == monthcycle::MonthOp::NoiProgram)
                argument = b == m_page->btnNoi1 ? "noi" : "notices";
            if (what == monthcycle::MonthOp::BankTransfer) {
                const int at = banks->currentIndex();
                // The list and m_banks are filled together in pageShown(), so one index serves
                // both. The argument is dialog, blank, file, as in "frmPB OPIS_PB.MEM"; for a bank
                // without a file, trimRight() drops the blank and leaves "frmDsk".
                if (at >= 0 && static_cast<std::size_t>(at) < m_banks.size())
                    argument = std::string(text::trimRight(m_banks[static_cast<std::size_t>(at)].dialog + " " +
                                               m_banks[static_cast<std::size_t>(at)].settingsFile));
            }
            if (m_hooks.changeTool)
                m_hooks.changeTool(false);
            uiAction(m_z->prompter(), [&] { monthcycle::runMonthOp(*m_z, what, argument); });
            if (m_hooks.changeTool)
                m_hooks.changeTool(true);
        });
    };
    op(btnArchive, monthcycle::MonthOp::Archive);
    op(btnRestore, monthcycle::MonthOp::Restore);
    op(btnAnnualAcc, monthcycle::MonthOp::AnnualAccum);
    op(btnUnits, monthcycle::MonthOp::UnitTree);
    op(m_page->btnMonthly1, monthcycle::MonthOp::Declarations);
    op(m_page->btnNoi1, monthcycle::MonthOp::NoiProgram);
    op(m_page->btnNoi2, monthcycle::MonthOp::NoiProgram);
    m_page->btnBooking->setText(u("Трн.Горва"));
    m_page->btnBooking->setToolTip(u("Предаване на данни за осчетоводяване в програмен продукт ГОРВА"));
    m_page->btnPayOrder->setText(u("Платеж.нар."));
    m_page->btnPayOrder->setToolTip(u("Предаване на данни в програмата за платежни нареждания"));
    m_page->btnBooking->setVisible(true);
    m_page->btnPayOrder->setVisible(true);
    op(m_page->btnBooking, monthcycle::MonthOp::BookingTransfer);
    op(m_page->btnPayOrder, monthcycle::MonthOp::PaymentOrders);
    op(calendar->Command1, monthcycle::MonthOp::CloseMonth);
    op(btnBank, monthcycle::MonthOp::BankTransfer);
    // `activated` comes from the user's choice and not from setCurrentIndex(), so the button stays
    // off until a bank is picked.
    connect(banks, &QComboBox::activated, this, [this](int i) { btnBank->setEnabled(i >= 0); });
    // The agency links: the operation sets NoiDir, TdDir and Id_Rab; the
    // boxes show what it left.
    const auto link = [this](const char* what, bool on) {
        if (!m_z->oOb)
            return;
        // The operation sees the number as the box holds it; only its own
        // change ("-1" after a fresh copy) stays in the parameters.
        const std::string stored = m_z->oOb->Id_Rab, typed = texts["Id_Rab"]->text().toStdString();
        m_z->oOb->Id_Rab = typed;
        uiAction(m_z->prompter(), [&] {
            monthcycle::runMonthOp(*m_z, monthcycle::MonthOp::NoiProgram, std::string(what) + (on ? " on" : " off"));
        });
        const std::string after = m_z->oOb->Id_Rab;
        // An unchanged number means the operation did not set one, so the earlier parameter is put
        // back. With "10" stored and "12" typed, "12" afterwards restores "10" at this point,
        // while "-1" afterwards is kept.
        if (after == typed)
            m_z->oOb->Id_Rab = stored;
        m_page->chkDataFor->setChecked(!m_z->oOb->NoiDir.empty());
        m_page->chkNotices->setChecked(!m_z->oOb->TdDir.empty());
        texts["Id_Rab"]->setText(QString::fromStdString(after));
        checkChanged();
    };
    // `clicked` is not sent by setChecked(), so the check marks that link() sets at its end do not
    // start the operation again.
    connect(m_page->chkDataFor, &QCheckBox::clicked, this, [link](bool on) { link("link-data", on); });
    connect(m_page->chkNotices, &QCheckBox::clicked, this, [link](bool on) { link("link-notices", on); });
    // Found by the name that place() gave it. The label then acts as a link that opens the
    // activity page.
    if (auto* activity = findChild<QLabel*>("lbl_Id_Rab")) {
        activity->setCursor(Qt::PointingHandCursor);
        new ClickAction(activity, [this] {
            uiAction(m_z->prompter(), [&] { monthcycle::runMonthOp(*m_z, monthcycle::MonthOp::NoiProgram, "activity-page"); });
        });
    }
    // With this policy a right click sends the signal connected below, so one button offers two
    // programs: "noi" on a left click and "noi-past" on a right click.
    m_page->btnNoi1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_page->btnNoi1, &QWidget::customContextMenuRequested, this, [this] {
        uiAction(m_z->prompter(), [&] { monthcycle::runMonthOp(*m_z, monthcycle::MonthOp::NoiProgram, "noi-past"); });
    });
    connect(chkNoAdvance, &QCheckBox::clicked, this, &FirmDataView::advanceChanged);
    connect(chkAdvance, &QCheckBox::clicked, this, &FirmDataView::advanceChanged);
    connect(chkAdvanceInsured, &QCheckBox::clicked, this, &FirmDataView::advanceChanged);
    // While the calendar is edited, its save button is on and the other groups are off; the same
    // signal with false undoes both.
    connect(calendar, &calendar::ui::MonthCalendarWidget::editingChanged, this, [this](bool editing) {
        m_page->btnCalendarSave->setEnabled(editing);
        lockForCalendar(editing);
        if (m_hooks.lockWindow)
            m_hooks.lockWindow(editing);
    });
    connect(calendar, &calendar::ui::MonthCalendarWidget::saved, this, [this](const calendar::ConKalen::SaveOutcome& o) {
        if (o.cursorRebuilt && m_hooks.pozLice)
            m_hooks.pozLice();
    });
}

// Turns the button groups off while the calendar is edited and gives them back afterwards. A
// repeated call with the same value does nothing. A second lock must not run, as it would record
// the controls as disabled and the unlock would then leave them so.
void FirmDataView::lockForCalendar(bool editing)
{
    if (editing) {
        if (m_calendarLock)
            return;
        m_calendarLock = true;
        // The page's button groups: tax scales and users, save and cancel,
        // the monthly operations, the institute programs and the banks.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 btnAnnual, btnMonthly, btnPercent, m_page->btnUsers, m_page->btnSave, btnCancel, btnArchive,
                 btnRestore, btnItems, btnAnnualAcc, btnUnits, m_page->btnMonthly1, m_page->btnNoi1,
                 m_page->btnNoi2, m_page->btnBooking, m_page->btnPayOrder, banks, btnBank}) {
            m_lockedStates.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
        return;
    }
    if (!m_calendarLock)
        return;
    m_calendarLock = false;
    // Each control as it was; "Запис" as the boxes now stand.
    for (const auto& [w, enabled] : m_lockedStates)
        w->setEnabled(enabled);
    m_lockedStates.clear();
    // Must follow the clearing of the lock flag, so that setEnabledUnlocked() reaches the save
    // button itself and not a saved state.
    checkChanged();
}

// Enables or disables a control without breaking the calendar lock. If the control is locked, only
// the remembered state changes, and it takes effect at the unlock: turning btnAnnual off during
// editing leaves it off afterwards. A control outside the locked list is set directly, even during
// the lock.
void FirmDataView::setEnabledUnlocked(QWidget* w, bool on)
{
    if (m_calendarLock)
        for (auto& [locked, enabled] : m_lockedStates)
            if (locked == w) {
                enabled = on;
                return;
            }
    w->setEnabled(on);
}

// Passed to formChanged() and formFromStored(), so that comparing and cancelling work from the
// same answer.
bool FirmDataView::passwordHeld() const
{
    return m_z->oOb && !m_z->oOb->PassMl.empty();
}

// Loads the boxes without treating it as an edit: m_filling makes checkChanged() return at once.
// Otherwise the first number set would write a half-filled form into oOb. The keys must exist in
// the box tables, because operator[] on an unknown key would add a null pointer.
void FirmDataView::fill(const FirmForm& f)
{
    m_filling = true;
    const std::map<std::string, std::string> values = {
        {"FirmAdr", f.FirmAdr}, {"Bulstat", f.Bulstat}, {"DanNom", f.DanNom},   {"DanSl", f.DanSl},
        {"DanTDD", f.DanTDD},   {"VidBos", f.VidBos},   {"Boss", f.Boss},       {"VidCh", f.VidCh},
        {"Schety", f.Schety},   {"Id_Rab", f.Id_Rab},   {"DanSka", f.DanSka},   {"FirmGr", f.FirmGr},
        {"TpNoi", f.TpNoi},     {"PostKod", f.PostKod}, {"Telefon", f.Telefon}, {"eMail_Pass", f.eMailBox},
    };
    for (const auto& [k, v] : values)
        texts[k]->setText(QString::fromStdString(v));
    const std::map<std::string, double> nums = {
        {"MinZapl", f.MinZapl},   {"PrKlas", f.PrKlas}, {"ZoMin", f.ZoMin},     {"ZoMax", f.ZoMax},       {"GlDete", f.GlDete},
        {"NostChas", f.NostChas}, {"PrTzPb", f.PrTzPb}, {"PlosDan", f.PlosDan}, {"PlosDanG", f.PlosDanG},
    };
    for (const auto& [k, v] : nums)
        numbers[k]->setValue(v);
    defOtp->setValue(f.DefOtp);
    m_page->chkDataFor->setChecked(!f.NoiDir.empty());
    m_page->chkNotices->setChecked(!f.TdDir.empty());
    m_filling = false;
}

// Collects the boxes into a form, the reverse of fill(). The two folders come from oOb, because
// their check boxes show only whether a folder is set and not which one.
FirmForm FirmDataView::form() const
{
    FirmForm f;
    const auto t = [this](const char* k) { return texts.at(k)->text().toStdString(); };
    const auto n = [this](const char* k) { return numbers.at(k)->value(); };
    f.FirmAdr = t("FirmAdr");
    f.Bulstat = t("Bulstat");
    f.DanNom = t("DanNom");
    f.DanSl = t("DanSl");
    f.DanTDD = t("DanTDD");
    f.VidBos = t("VidBos");
    f.Boss = t("Boss");
    f.VidCh = t("VidCh");
    f.Schety = t("Schety");
    f.Id_Rab = t("Id_Rab");
    f.DanSka = t("DanSka");
    f.FirmGr = t("FirmGr");
    f.TpNoi = t("TpNoi");
    f.PostKod = t("PostKod");
    f.Telefon = t("Telefon");
    f.eMailBox = t("eMail_Pass");
    f.MinZapl = n("MinZapl");
    f.PrKlas = n("PrKlas");
    f.ZoMin = n("ZoMin");
    f.ZoMax = n("ZoMax");
    f.GlDete = n("GlDete");
    f.NostChas = n("NostChas");
    f.PrTzPb = n("PrTzPb");
    f.PlosDan = n("PlosDan");
    f.PlosDanG = n("PlosDanG");
    f.DefOtp = defOtp->value();
    if (m_z->oOb) {
        f.NoiDir = m_z->oOb->NoiDir;
        f.TdDir = m_z->oOb->TdDir;
    }
    return f;
}

// Runs after each edit. The form goes into oOb straight away, before any save; the stored record
// in crCnfg[0] stays the measure of change. Typing a value and then typing the old one back
// therefore turns the save button off again.
void FirmDataView::checkChanged()
{
    if (m_filling || !m_z->oOb || m_z->oOb->crCnfg.empty())
        return;
    const FirmForm f = form();
    applyForm(*m_z->oOb, f);
    setEnabledUnlocked(m_page->btnSave, formChanged(f, m_z->oOb->crCnfg[0], m_z->oOb->CurGod, passwordHeld()));
}

// Shows the boxes that apply to the current year. The caller must have checked oOb. A hidden box
// keeps its text and is still read by form().
void FirmDataView::applyEra()
{
    const int year = m_z->oOb->CurGod;
    const auto show = [this](const char* property, bool on) {
        // count() is asked first because operator[] would add an empty entry to `texts` for the
        // name of a number box.
        QWidget* w = texts.count(property) ? static_cast<QWidget*>(texts[property]) : numbers[property];
        w->setVisible(on);
        if (auto* l = findChild<QLabel*>(QString::fromUtf8("lbl_") + QString::fromUtf8(property)))
            l->setVisible(on);
    };
    show("DanNom", year < 2007);
    show("DanSl", year < 2007);
    for (const char* p : {"PostKod", "Telefon", "eMail_Pass"})
        show(p, year >= 2007);
    show("PlosDan", year >= 2008);
    show("PlosDanG", year >= 2008);
    lblTdd->setText(year < 2007 ? u("ТДД:") : u("ТД:"));
    // Year and month become one month count, so a limit inside a year is a single comparison. 2008
    // * 12 + 9 = 24105, so the button works up to September 2008 and is off from October, 24106.
    setEnabledUnlocked(btnAnnual, year * 12 + m_z->oOb->CurMes <= 24105);
    setEnabledUnlocked(btnMonthly, year <= 2007);
}

// Refreshes the page each time it is shown. The enabled save button is the sign of unsaved edits,
// so the boxes are reloaded only when it is off. applyEra() runs in both cases, since the period
// may have changed.
void FirmDataView::pageShown()
{
    if (!m_z->oOb)
        return;
    // Unsaved edits stay in the boxes: the page-switch guard is still to
    // see them ("Запис" enabled).
    if (!m_page->btnSave->isEnabled())
        fill(formFromParams(*m_z->oOb));
    applyEra();
    m_banks = bankRows(*m_z);
    banks->clear();
    for (const BankRow& b : m_banks)
        banks->addItem(QString::fromStdString(b.name));
    // Adding the first item to an empty list selects it, so the selection is cleared here and the
    // transfer button goes off with it. The user must pick a bank again after each showing.
    banks->setCurrentIndex(-1);
    btnBank->setEnabled(false);
    // A calendar in the middle of editing is not refilled, which would replace what is being
    // edited.
    if (m_z->oKal && !calendar->core().editing()) {
        calendar->detachKinds();
        calendar->fillkal(m_z->oOb->CurGod, m_z->oOb->CurMes, "", true);
    }
    calendar->refreshClosing();
}

// Sets the check marks and page buttons that depend on oOb. Before 2009 the monthly button follows
// whether NoiDir is set; from 2009 the check box is hidden and the button is left as it was.
void FirmDataView::shownAsTarget()
{
    if (!m_z->oOb)
        return;
    const ZPbl& ob = *m_z->oOb;
    if (ob.CurGod < 2009) {
        m_page->chkDataFor->setVisible(true);
        m_page->chkDataFor->setChecked(!ob.NoiDir.empty());
        setEnabledUnlocked(m_page->btnMonthly1, !ob.NoiDir.empty());
    } else {
        m_page->chkDataFor->setVisible(false);
    }
    m_page->chkNotices->setChecked(!ob.TdDir.empty());
    m_page->btnClose->setEnabled(ob.Prik);
}

// Ends the advance mode before the switch. setChecked() does not send `clicked`, so
// advanceChanged() will not run, and its effects are undone here by hand: the flags in oSm, the
// item name and the person pages.
void FirmDataView::beforeSwitch()
{
    calendar->detachKinds();
    // Read before the boxes are cleared. m_baseName holds a name to restore only if the mode was
    // on; without this test an empty or older name could overwrite item "001".
    const bool wasAdvance = chkAdvance->isChecked();
    chkNoAdvance->setChecked(true);
    chkAdvance->setChecked(false);
    chkAdvance->setEnabled(false);
    chkAdvanceInsured->setChecked(false);
    chkAdvanceInsured->setEnabled(false);
    if (payroll::ObstSum* sm = m_z->oSm.get()) {
        sm->BezAvans = true;
        sm->SprAvans = sm->SamoAvs = false;
    }
    if (wasAdvance && m_z->oN)
        for (std::size_t i = 0; i < m_z->oN->Kod.size(); ++i)
            if (m_z->oN->Kod[i] == "001")
                m_z->oN->Ime[i] = m_baseName;
    if (wasAdvance && m_hooks.personPagesEnabled)
        m_hooks.personPagesEnabled(true);
}

// True only when the data was stored. A failed action or any other result gives false and leaves
// the boxes and the save button alone. The outcome of afterSave() does not count, because the data
// is stored by then.
bool FirmDataView::save()
{
    if (!m_z->oOb)
        return false;
    const FirmForm f = form();
    SaveResult r{};
    if (!uiAction(m_z->prompter(), [&] { r = saveFirmData(*m_z, f); }))
        return false;
    if (r != SaveResult::Saved)
        return false;
    uiAction(m_z->prompter(), [&] { afterSave(); });
    return true;
}

// Brings the page in line with what was saved. If the persons must be rebuilt, that comes before
// pozLice, and the boxes are then reloaded from oOb so that they show the stored form of each
// value.
void FirmDataView::afterSave()
{
    const ZPbl& o = *m_z->oOb;
    m_page->btnSave->setEnabled(false);
    m_page->btnMonthly1->setEnabled(!o.NoiDir.empty());
    if (needsCursorRebuild(*m_z)) {
        if (m_hooks.rebuildPersons)
            m_hooks.rebuildPersons();
        if (m_hooks.pozLice)
            m_hooks.pozLice();
    }
    fill(formFromParams(o));
    calendar->refreshClosing();
}

// Goes back to the stored record. Reloading the boxes alone would not do, because checkChanged()
// has already written the edits into oOb. fill() does not update the save button, so it is turned
// off here.
void FirmDataView::cancel()
{
    if (!m_z->oOb)
        return;
    ZPbl& o = *m_z->oOb;
    if (o.crCnfg.empty())
        return;
    FirmForm f = formFromStored(o.crCnfg[0], o.CurGod, passwordHeld());
    applyForm(o, f);
    fill(f);
    m_page->btnSave->setEnabled(false);
}

// Checks the account when its box is left, if oOb->Iban asks for it. An empty box is accepted; a
// rejected number brings the focus back to the box.
void FirmDataView::leaveIban()
{
    if (!m_z->oOb || !m_z->oOb->Iban)
        return;
    const std::string v = texts["DanSka"]->text().trimmed().toStdString();
    if (!v.empty() && !Iban_97(v, &m_z->prompter()))
        texts["DanSka"]->setFocus();
}

// Edits one tax scale: 'G' for the annual one, any other letter gets the monthly title. The scale
// is applied only if the dialog sets NewIzch, so closing it without that changes nothing here.
void FirmDataView::scale(char letter)
{
    if (m_hooks.changeTool)
        m_hooks.changeTool(false);
    FrmTaxScale dialog(*m_z->oOb, letter, m_z->prompter(), this);
    dialog.setWindowTitle((letter == 'G' ? u("Годишна ") : u("Месечна ")) + u(TaxScaleCaption));
    place(dialog);
    dialog.exec();
    if (dialog.core().NewIzch)
        uiAction(m_z->prompter(), [&] { applyTaxScale(*m_z, letter, dialog.core().Dod); });
    if (m_hooks.changeTool)
        m_hooks.changeTool(true);
}

void FirmDataView::percentages()
{
    if (m_hooks.changeTool)
        m_hooks.changeTool(false);
    if (payroll::unitTransferOn(*m_z)) {
        std::unique_ptr<payroll::ui::TrnDooDod> dialog;
        // Built inside uiAction(), so a failing constructor leaves the pointer null. The dialog is
        // then skipped, but the toolbar hook still gets its closing call.
        uiAction(m_z->prompter(), [&] { dialog = std::make_unique<payroll::ui::TrnDooDod>(*m_z, this); });
        if (dialog) {
            place(*dialog);
            dialog->exec();
            if (dialog->NewIzch) {
                if (m_hooks.rebuildPersons)
                    m_hooks.rebuildPersons();
                if (m_hooks.pozLice)
                    m_hooks.pozLice();
            }
        }
    } else {
        FrmPercent dialog(*m_z, this);
        place(dialog);
        dialog.exec();
        if (dialog.NewIzch) {
            if (m_hooks.rebuildPersons)
                m_hooks.rebuildPersons();
            if (m_hooks.pozLice)
                m_hooks.pozLice();
        }
    }
    if (m_hooks.changeTool)
        m_hooks.changeTool(true);
}

void FirmDataView::paymentItems()
{
    if (m_hooks.changeTool)
        m_hooks.changeTool(false);
    bool updated = false;
    {
        FrmUpgrDialog dialog(*m_z, this);
        dialog.preview = [this, &dialog](const data::Cursor& rows) {
            dialog.hide();
            uiAction(m_z->prompter(), [&] {
                reports::ui::DesktopReports(*m_z, this).previewPaymentItems(rows, dialog.core().deductions);
            });
            dialog.show();
        };
        dialog.exec();
        // Copied out because the dialog ends with this block, before the tables it worked on are
        // reloaded.
        updated = dialog.core().lAktu;
    }
    if (updated) {
        // The save reloads oOb; then every object built from the replaced tables.
        uiAction(m_z->prompter(), [&] {
            // The form is taken from oOb and not from the boxes. The save must come first, since
            // the Init() calls below build on what it reloads; all of it is one action, so a
            // failure stops the later steps.
            saveFirmData(*m_z, formFromParams(*m_z->oOb));
            afterSave();
            if (m_z->oN)
                m_z->oN->Init();
            if (m_z->oU)
                m_z->oU->Init();
            if (m_z->Cl)
                m_z->Cl->Init();
            if (m_z->oFnd)
                m_z->oFnd->Init(m_z->firmFolder);
            if (m_z->Doo)
                m_z->Doo->Init();
        });
    }
    if (m_hooks.changeTool)
        m_hooks.changeTool(true);
}

// Positions a dialog against the main window. If the view is itself the top window there is
// nothing to place against, and the dialog keeps its default position. Without the height hook the
// toolbar counts as 0.
void FirmDataView::place(QWidget& dialog) const
{
    if (QWidget* main = window(); main && main != this)
        placeDialog(dialog, *main, m_hooks.toolbarHeight ? m_hooks.toolbarHeight() : 0);
}

// Shared by the three advance boxes. It first makes the boxes agree, then carries the mode into
// oSm and the item names, and last tells the hooks. Ticking "no advance" clears the advance box,
// which in turn clears the insured one.
void FirmDataView::advanceChanged()
{
    payroll::ObstSum* sm = m_z->oSm.get();
    ZPbl* o = m_z->oOb.get();
    if (chkNoAdvance->isChecked()) {
        chkAdvance->setChecked(false);
        chkAdvance->setEnabled(false);
    } else {
        chkAdvance->setEnabled(true);
    }
    const bool advance = chkAdvance->isChecked();
    if (sm) {
        sm->BezAvans = chkNoAdvance->isChecked();
        // The earlier state separates entering the mode from a click inside it. Without it,
        // ticking the insured box during the mode would save the advance title as the base name,
        // and the real name would be lost.
        const bool was = sm->SprAvans;
        sm->SprAvans = advance;
        if (advance && !was && o && m_z->oN) {
            // The base pay is named after the advance month while the mode lasts.
            if (auto last = Date::fromYmd(o->GodAvs, static_cast<unsigned>(o->MesAvs),
                                          static_cast<unsigned>(calendar::Kalen::LDOfM(o->MesAvs, o->GodAvs))))
                o->EndAvs = *last;
            for (std::size_t i = 0; i < m_z->oN->Kod.size(); ++i)
                if (m_z->oN->Kod[i] == "001") {
                    m_baseName = m_z->oN->Ime[i];
                    // Months count from 1 and the name array from 0, so month 3 reads Mesec[2].
                    // The old name is saved just before, for the way back.
                    m_z->oN->Ime[i] = "Аванс за месец " + o->Mesec[static_cast<std::size_t>(o->MesAvs - 1)];
                }
        }
        if (!advance && was && m_z->oN) {
            for (std::size_t i = 0; i < m_z->oN->Kod.size(); ++i)
                if (m_z->oN->Kod[i] == "001")
                    m_z->oN->Ime[i] = m_baseName;
            sm->SamoAvs = false;
        }
        if (!advance)
            chkAdvanceInsured->setChecked(false);
        // Set only when both boxes are ticked, so the insured variant cannot outlast the advance
        // mode.
        sm->SamoAvs = advance && chkAdvanceInsured->isChecked();
    }
    chkAdvanceInsured->setEnabled(advance);
    if (!advance)
        chkAdvanceInsured->setChecked(false);
    // The person pages are off while the mode lasts. This and the next hook run after the flags
    // and names are set, so whoever answers them sees the new state.
    if (m_hooks.personPagesEnabled)
        m_hooks.personPagesEnabled(!advance);
    if (m_hooks.selectionChanged)
        m_hooks.selectionChanged();
}

} // namespace kb::app
