/*
 * Extends the leave base dialog with a register of past years' leave: one balance line per year
 * and, below it, the usage rows of that year shown one at a time. chooseYear() is the centre: it
 * reads the year into m_view through PastLeave, fills both lines and decides which buttons are
 * enabled, and the save and delete actions lead back to it. m_pos is the index of the shown usage
 * row in m_view, or -1 for none. The register's changes go to PastLeave from their own buttons,
 * separately from confirm(), which handles only the base fields. Actions that reach PastLeave run
 * inside guarded().
 */
#include "calendar/ui/frm_notp.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/help_button.h"

namespace kb::calendar::ui {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr const char* Heading = "Дни          Сума       ДОО  ТЗП  ОЗМ  ПКБ   УПФ   ЗО    ДЗПО(I,II)";

// The boxes of a register line: name, whole digits, decimals, tool tip.
struct LineBox {
    const char* name;
    int digits;
    int decimals;
    const char* tip;
};
// The order is a contract: index 0 is the days, 1 the sum, and 2 to 9 the percentages in the order
// that putPercents() and percentsOf() use. Moving an entry means changing both of them.
constexpr std::array<LineBox, 10> LineBoxes{{
    {"Dni", 3, 0, nullptr},
    {"Suma", 5, 2, nullptr},
    {"Pns", 2, 1, "Общ процент за фонд Пенсии"},
    {"Tzp", 1, 1, "Процент за фонд Трудова злополука и професионална болест"},
    {"Ozm", 1, 1, "Общ процент за фонд Общо заболяване и майчинство"},
    {"Pkb", 1, 1, "Общ процент за фонд Професионална квалификация и безработица"},
    {"Upf", 1, 1, "Общ процент за Универсален пенсионен фонд"},
    {"Zzo", 1, 1, "Общ процент за Здравно осигуряване"},
    {"ZD1", 2, 0, "Процент Допълнително задължително пенсионно осигуряване ( I-ва Категорея труд )"},
    {"ZD2", 2, 0, "Процент Допълнително задължително пенсионно осигуряване ( II-ва Категорея труд )"},
}};

QPushButton* button(const char* caption, const char* name, QWidget* parent, QHBoxLayout* row)
{
    auto* b = new QPushButton(u(caption), parent);
    b->setObjectName(name);
    // Keeps Enter in one of the boxes from clicking a register button.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

QSpinBox* wholeBox(const char* name, int max, QWidget* parent)
{
    auto* b = new QSpinBox(parent);
    b->setObjectName(name);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignRight);
    b->setRange(0, max);
    // The year box (9999) gets the wide form and the month box (99) the narrow one.
    b->setFixedWidth(max > 99 ? 48 : 30);
    return b;
}

} // namespace

// Only the addresses of past and prompter are kept, so both must outlive the dialog.
FrmNOtp::FrmNOtp(Opening opening, PastLeave& past, frame::Prompter& prompter, QWidget* parent)
    : LeaveBaseDialog(std::move(opening), Caption, parent)
    , m_past(&past)
    , m_prompter(&prompter)
{
    setObjectName("FrmNOtp");

    // MinOtp and Brut11 get no box in this dialog, so confirm() hands them back with their opening
    // values.
    auto* upper = new QGridLayout;
    auto label = [this, upper](const char* text, int row, int column) {
        upper->addWidget(new QLabel(u(text), this), row, column, Qt::AlignRight);
    };
    upper->addWidget(new QLabel(u("Текуща година"), this), 0, 0, 1, 2);
    label("Година:", 1, 0);
    addBox(LeaveField::GOtpGod, upper, 1, 1, 4);
    label("Месец:", 2, 0);
    addMonthList(upper, 2, 1);
    label("Раб. дни:", 3, 0);
    addBox(LeaveField::GOtpRabD, upper, 3, 1, 2);
    label("Отраб. дни:", 4, 0);
    addBox(LeaveField::GOtpOtrD, upper, 4, 1, 2);
    label("Брутна сума:", 5, 0);
    addBox(LeaveField::GOtpBrut, upper, 5, 1, 8, 2);
    label("Раб. време:", 6, 0);
    addBox(LeaveField::GOtpRabVr, upper, 6, 1, 3, 2);
    label("К-т раб. д.:", 7, 0);
    addCoefficient(upper, 7, 1);

    upper->addWidget(new QLabel(u("Разрешени отпуски"), this), 0, 2, 1, 4, Qt::AlignCenter);
    upper->addWidget(new QLabel(u("Платен"), this), 1, 2, 1, 2, Qt::AlignCenter);
    upper->addWidget(new QLabel(u("Неплатен"), this), 1, 4, 1, 2, Qt::AlignCenter);
    label("Дни разрешен отпуск:", 2, 2);
    addBox(LeaveField::RPlOtp, upper, 2, 3, 3);
    label("използвани:", 3, 2);
    addBox(LeaveField::IPlOtp, upper, 3, 3, 3);
    label("в т.ч. допълнителен:", 4, 2);
    addBox(LeaveField::GOtpDopal, upper, 4, 3, 2);
    label("Дни разрешен:", 2, 4);
    addBox(LeaveField::RNpOtp, upper, 2, 5, 3);
    label("използвани:", 3, 4);
    addBox(LeaveField::INpOtp, upper, 3, 5, 3);
    label("допълнителен:", 4, 4);
    addBox(LeaveField::NOtpDopal, upper, 4, 5, 3);
    upper->addWidget(frame::ui::helpButton(*this, HelpContextID), 7, 3);
    addButtons(upper, 7, 4);

    auto* all = new QVBoxLayout(this);
    all->addLayout(upper);
    // registerPart() creates the controls that the opening steps below use, so it has to run
    // before them.
    all->addWidget(registerPart());
    all->setSizeConstraint(QLayout::SetFixedSize);

    // Opening: the years of the balance rows; the register part waits for a year.
    guarded([this] { readYears(); });
    CboGod->setCurrentIndex(-1);
    CboGod->setEditText({});
    // The parts are disabled explicitly because clearing a text that is already empty emits no
    // editTextChanged, and chooseYear() may therefore not have run.
    enableBalance(false);
    enableLine(usage, false);
    TxtVGod->setEnabled(false);
    TxtVMes->setEnabled(false);
    enableUsageButtons(false);
    UsePrev->setEnabled(false);
    UseNext->setEnabled(false);
    // Written last, since chooseYear() blanks the label when it does run.
    LblPos->setText("0/0");
}

// Builds the ten boxes of one line in the order of LineBoxes. The prefix keeps object names unique
// between the lines: the sum is TxtBSuma in the balance and TxtUSuma in the usage.
FrmNOtp::Line FrmNOtp::lineBoxes(QWidget* parent, bool usageLine)
{
    Line line{};
    for (std::size_t i = 0; i < LineBoxes.size(); ++i) {
        const LineBox& d = LineBoxes[i];
        auto* b = new frame::ui::AmountSpinBox(parent);
        b->setObjectName(QString::fromUtf8(usageLine ? "TxtU" : "TxtB") + d.name);
        b->setButtonSymbols(QAbstractSpinBox::NoButtons);
        b->setAlignment(Qt::AlignRight);
        b->setDecimals(d.decimals);
        const int digits = usageLine && i == 7 ? 2 : d.digits; // the health box of the usage line takes 99.9
        // The largest number that fits: the sum with 5 digits and 2 decimals goes up to 100000 -
        // 0.01 = 99999.99, the pension percentage up to 99.9.
        b->setRange(0, std::pow(10.0, digits) - std::pow(10.0, -d.decimals));
        b->setFixedWidth(i == 1 ? 72 : 40);
        if (d.tip)
            b->setToolTip(u(d.tip));
        line[i] = b;
    }
    return line;
}

QWidget* FrmNOtp::registerPart()
{
    auto* part = new QWidget(this);
    auto* v = new QVBoxLayout(part);
    v->setContentsMargins(0, 8, 0, 0);

    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(u("Начислен отпуск за"), part));
    CboGod = new QComboBox(part);
    CboGod->setObjectName("CboGod");
    CboGod->setEditable(true);
    // Without this, Enter on a typed year would add it to the list, which should hold only the
    // years that readYears() takes from PastLeave.
    CboGod->setInsertPolicy(QComboBox::NoInsert);
    CboGod->setFixedWidth(72);
    yearRow->addWidget(CboGod);
    yearRow->addStretch();
    v->addLayout(yearRow);
    // The signal comes with every keystroke, not only with a choice from the list: typing 2019
    // runs chooseYear() for 2, 20, 201 and 2019. acceptsYear() turns away texts that are not a
    // year yet.
    connect(CboGod, &QComboBox::editTextChanged, this, [this] { guarded([this] { chooseYear(); }); });

    v->addWidget(new QLabel(u(Heading), part));
    auto* balRow = new QHBoxLayout;
    balance = lineBoxes(part, false);
    for (QDoubleSpinBox* b : balance)
        balRow->addWidget(b);
    BalDelete = button("Изтриване", "BalDelete", part, balRow);
    BalSave = button("Запис", "BalSave", part, balRow);
    BalCancel = button("Отказ", "BalCancel", part, balRow);
    balRow->addWidget(new QLabel(u("Остатък дни:"), part));
    TxtOstatak = new QLineEdit(part);
    TxtOstatak->setObjectName("TxtOstatak");
    TxtOstatak->setReadOnly(true);
    TxtOstatak->setFocusPolicy(Qt::NoFocus);
    TxtOstatak->setAlignment(Qt::AlignRight);
    TxtOstatak->setFixedWidth(40);
    balRow->addWidget(TxtOstatak);
    v->addLayout(balRow);
    connect(BalDelete, &QPushButton::clicked, this, [this] { guarded([this] { deleteBalance(); }); });
    connect(BalSave, &QPushButton::clicked, this, [this] { guarded([this] { saveBalance(); }); });
    connect(BalCancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelBalance(); }); });

    auto* useHead = new QHBoxLayout;
    useHead->addWidget(new QLabel(u("Ползван отпуск минали години през"), part));
    TxtVGod = wholeBox("TxtVGod", 9999, part);
    useHead->addWidget(TxtVGod);
    useHead->addWidget(new QLabel(u("г."), part));
    // The box allows up to 99, so a wrong month such as 13 can be typed; leaveUseMonth() then
    // refuses it.
    TxtVMes = wholeBox("TxtVMes", 99, part);
    useHead->addWidget(TxtVMes);
    useHead->addWidget(new QLabel(u("м."), part));
    useHead->addStretch();
    v->addLayout(useHead);
    connect(TxtVGod, &QSpinBox::editingFinished, this, [this] { guarded([this] { leaveUseYear(); }); });
    connect(TxtVMes, &QSpinBox::editingFinished, this, [this] {
        // The focus is taken back in the next turn of the event loop, since it is still moving
        // while editingFinished is handled.
        if (!leaveUseMonth())
            QTimer::singleShot(0, TxtVMes, [this] { TxtVMes->setFocus(); });
    });

    v->addWidget(new QLabel(u(Heading), part));
    auto* useRow = new QHBoxLayout;
    usage = lineBoxes(part, true);
    for (QDoubleSpinBox* b : usage)
        useRow->addWidget(b);
    UsePrev = button("<<", "UsePrev", part, useRow);
    UseNext = button(">>", "UseNext", part, useRow);
    LblPos = new QLabel("0/0", part);
    LblPos->setObjectName("LblPos");
    useRow->addWidget(LblPos);
    v->addLayout(useRow);
    auto* useButtons = new QHBoxLayout;
    useButtons->addStretch();
    UseNew = button("Нов", "UseNew", part, useButtons);
    UseEdit = button("Корекция", "UseEdit", part, useButtons);
    UseDelete = button("Изтриване", "UseDelete", part, useButtons);
    UseSave = button("Запис", "UseSave", part, useButtons);
    UseCancel = button("Отказ", "UseCancel", part, useButtons);
    v->addLayout(useButtons);
    for (QPushButton* b : {UsePrev, UseNext})
        b->setFixedWidth(32);
    // Paging needs no guard, as it reads only the rows already held in m_view.
    connect(UsePrev, &QPushButton::clicked, this, [this] { move(-1); });
    connect(UseNext, &QPushButton::clicked, this, [this] { move(1); });
    connect(UseNew, &QPushButton::clicked, this, [this] { guarded([this] { newUsage(); }); });
    connect(UseEdit, &QPushButton::clicked, this, [this] { guarded([this] { editUsage(); }); });
    connect(UseDelete, &QPushButton::clicked, this, [this] { guarded([this] { deleteUsage(); }); });
    connect(UseSave, &QPushButton::clicked, this, [this] { guarded([this] { saveUsage(); }); });
    connect(UseCancel, &QPushButton::clicked, this, [this] { guarded([this] { cancelUsage(); }); });
    return part;
}

// An exception must not leave a slot and run through Qt's event loop, so it ends here as a
// message. What the action did before the throw stays done, so actions should put the controls
// into a consistent state before calling PastLeave.
void FrmNOtp::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        m_prompter->message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

int FrmNOtp::year() const
{
    // The register's buttons are enabled only after acceptsYear() has passed the text, so the
    // actions can use this number without checking it again.
    return static_cast<int>(textNumber(CboGod->currentText().toStdString()));
}

void FrmNOtp::readYears()
{
    const QString text = CboGod->currentText();
    // Clearing and refilling would otherwise emit editTextChanged and start chooseYear() in the
    // middle of the rebuild.
    const QSignalBlocker block(CboGod);
    CboGod->clear();
    for (int y : m_past->years())
        CboGod->addItem(QString::number(y));
    // A typed year that is not in the list must survive: with 2021 and 2022 listed and 2020 typed,
    // findText() gives -1, which empties the edit field, and the next call writes 2020 back. The
    // order of the two calls therefore matters.
    CboGod->setCurrentIndex(CboGod->findText(text));
    CboGod->setEditText(text);
}

void FrmNOtp::enableLine(const Line& line, bool on)
{
    for (QDoubleSpinBox* b : line)
        b->setEnabled(on);
}

void FrmNOtp::enableBalance(bool on)
{
    enableLine(balance, on);
    for (QPushButton* b : {BalDelete, BalSave, BalCancel})
        b->setEnabled(on);
}

void FrmNOtp::enableUsageButtons(bool on)
{
    for (QPushButton* b : {UseNew, UseEdit, UseDelete, UseSave, UseCancel})
        b->setEnabled(on);
}

void FrmNOtp::putPercents(const Line& line, const FundPercents& p)
{
    const double values[8] = {p.pension, p.accident, p.sickness, p.unemployment, p.upf, p.health, p.zd1, p.zd2};
    // The percentages start at box 2, after days and sum, so health at position 5 lands in box 7.
    for (int i = 0; i < 8; ++i)
        line[static_cast<std::size_t>(i) + 2]->setValue(values[i]);
}

// The inverse of putPercents(), with the same box numbers; the two must change together.
FundPercents FrmNOtp::percentsOf(const Line& line) const
{
    FundPercents p;
    p.pension = line[2]->value();
    p.accident = line[3]->value();
    p.sickness = line[4]->value();
    p.unemployment = line[5]->value();
    p.upf = line[6]->value();
    p.health = line[7]->value();
    p.zd1 = line[8]->value();
    p.zd2 = line[9]->value();
    return p;
}

// Also sets the line to the all-zero state in which leaveUseYear() proposes percentages.
void FrmNOtp::clearUsage()
{
    TxtVGod->setValue(0);
    TxtVMes->setValue(0);
    for (QDoubleSpinBox* b : usage)
        b->setValue(0);
}

// index must be a valid position in m_view.usage; nothing is checked here. For index 0 of three
// rows the label reads 1/3, with only the forward button enabled.
void FrmNOtp::showUsage(int index)
{
    m_pos = index;
    const NachOtpRow& r = m_view.usage[static_cast<std::size_t>(index)];
    TxtVGod->setValue(static_cast<int>(textNumber(r.vGod)));
    TxtVMes->setValue(static_cast<int>(textNumber(r.vMes)));
    usage[0]->setValue(r.DniRazh);
    usage[1]->setValue(r.Suma);
    putPercents(usage, joinedPercents(r.pct));
    const int count = static_cast<int>(m_view.usage.size());
    LblPos->setText(QStringLiteral("%1/%2").arg(index + 1).arg(count));
    UsePrev->setEnabled(index > 0);
    UseNext->setEnabled(index + 1 < count);
}

void FrmNOtp::chooseYear()
{
    UsePrev->setEnabled(false);
    UseNext->setEnabled(false);
    LblPos->clear();
    // Reset before the early return and before PastLeave is read, so no earlier position is left
    // pointing into other rows.
    m_pos = -1;
    if (!m_past->acceptsYear(CboGod->currentText().toStdString())) {
        enableBalance(false);
        enableLine(usage, false);
        TxtVGod->setEnabled(false);
        TxtVMes->setEnabled(false);
        enableUsageButtons(false);
        return;
    }
    enableUsageButtons(false);
    enableLine(usage, false);
    TxtVGod->setEnabled(false);
    TxtVMes->setEnabled(false);
    // Everything is disabled and the old view dropped before show() is called, so if it throws,
    // the register stays closed instead of offering the previous year's rows for editing.
    m_view = {};
    enableBalance(false);
    m_view = m_past->show(year());
    balance[0]->setValue(m_view.days);
    balance[1]->setValue(m_view.sum);
    putPercents(balance, m_view.pct);
    clearUsage();
    // Usage can be entered only under a saved balance. With rows present the first is shown and
    // may be corrected or deleted; with none, only a new one can be started.
    if (m_view.hasBalance) {
        if (!m_view.usage.empty()) {
            showUsage(0);
            for (QPushButton* b : {UseNew, UseEdit, UseDelete})
                b->setEnabled(true);
        } else {
            UseNew->setEnabled(true);
        }
        TxtOstatak->setText(QString::number(m_view.remaining()));
        enableBalance(true);
    } else {
        TxtOstatak->setText(QString::number(m_view.remaining()));
        // Without a balance the line opens for entering one. enableBalance() switches on all three
        // buttons, so the delete button has to be switched off after it.
        enableBalance(true);
        BalDelete->setEnabled(false);
    }
}

void FrmNOtp::saveBalance()
{
    const int y = year();
    // A refusal returns with the boxes still open and the typed values in place.
    if (!m_past->saveBalance(y, static_cast<int>(std::lround(balance[0]->value())), balance[1]->value(),
                             percentsOf(balance)))
        return;
    cancelBalance();
    // Reads the list again so that a newly saved year appears in it. The typed year is kept, and
    // chooseYear() then reopens the line with the saved values.
    readYears();
    chooseYear();
}

void FrmNOtp::deleteBalance()
{
    if (m_past->deleteBalance(year())) {
        // The year is emptied before readYears(), which restores whatever text it finds and would
        // bring the deleted year back. Signals are blocked so that chooseYear() runs once, from
        // the call below, and not also from the text change.
        const QSignalBlocker block(CboGod);
        CboGod->setCurrentIndex(-1);
        CboGod->setEditText({});
    }
    readYears();
    chooseYear();
    enableBalance(false);
    clearUsage();
}

// Only closes the line: the typed values stay visible until chooseYear() fills it again.
void FrmNOtp::cancelBalance()
{
    enableBalance(false);
}

void FrmNOtp::newUsage()
{
    clearUsage();
    enableLine(usage, true);
    TxtVGod->setEnabled(true);
    TxtVMes->setEnabled(true);
    // Paging is switched off too, because move() would overwrite the half-typed row through
    // showUsage().
    for (QPushButton* b : {UseNew, UseEdit, UseDelete, UsePrev, UseNext})
        b->setEnabled(false);
    UseSave->setEnabled(true);
    UseCancel->setEnabled(true);
}

void FrmNOtp::editUsage()
{
    // Puts the stored values back into the boxes first. This can enable the paging buttons, so
    // they are disabled only after it.
    if (m_pos >= 0)
        showUsage(m_pos);
    enableLine(usage, true);
    // Year and month stay locked during a correction, because together with the balance year they
    // identify the row, as the call in deleteUsage() shows.
    TxtVGod->setEnabled(false);
    TxtVMes->setEnabled(false);
    for (QPushButton* b : {UseNew, UseEdit, UseDelete, UsePrev, UseNext})
        b->setEnabled(false);
    UseSave->setEnabled(true);
    UseCancel->setEnabled(true);
}

void FrmNOtp::deleteUsage()
{
    if (m_pos < 0)
        return;
    // A copy, so the year and month handed over do not depend on m_view, which chooseYear()
    // replaces afterwards.
    const NachOtpRow r = m_view.usage[static_cast<std::size_t>(m_pos)];
    m_past->deleteUsage(year(), r.vGod, r.vMes);
    chooseYear();
}

void FrmNOtp::saveUsage()
{
    // New and corrected rows take the same path; the year and month boxes say which row is meant.
    if (!m_past->saveUsage(year(), TxtVGod->value(), TxtVMes->value(), static_cast<int>(std::lround(usage[0]->value())),
                           usage[1]->value(), percentsOf(usage)))
        return; // the boxes stay open for correction
    // Not an undo at this point: the row is already saved, and cancelUsage() serves to close the
    // boxes and read the register again.
    cancelUsage();
}

void FrmNOtp::cancelUsage()
{
    enableUsageButtons(false);
    enableLine(usage, false);
    TxtVGod->setEnabled(false);
    TxtVMes->setEnabled(false);
    readYears();
    chooseYear();
}

void FrmNOtp::move(int step)
{
    const int next = m_pos + step;
    // Steps past either end are ignored. With no row shown m_pos is -1, and an empty list still
    // fails the upper test.
    if (next >= 0 && next < static_cast<int>(m_view.usage.size()))
        showUsage(next);
}

void FrmNOtp::leaveUseYear()
{
    double total = 0;
    for (QDoubleSpinBox* b : usage)
        total += b->value();
    // Percentages are proposed only for an untouched line, so typed or stored values are never
    // replaced. The boxes cannot go below 0, so a zero total means that each of them is zero. Days
    // and sum are left for the user.
    if (total == 0)
        putPercents(usage, m_past->proposeForUse(TxtVGod->value()));
}

bool FrmNOtp::leaveUseMonth()
{
    return TxtVMes->value() >= 1 && TxtVMes->value() <= 12;
}

} // namespace kb::calendar::ui
