/*
 * Shows one month as a grid of day buttons, with InitDate as the single state behind it. Choosing
 * a day, month or year, or running the calculator, changes InitDate and calls Init(), which lays
 * the month out anew and rewrites the controls. The constructor only builds the controls, so the
 * opener sets InitDate and calls Init() before showing the window. There are two ways out: take()
 * keeps InitDate, while closing empties it.
 */
#include "calendar/ui/frm_kalen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "calendar/ui/date_target.h"
#include "frame/prompter.h"
#include "platform/typed_input.h"

namespace kb::calendar::ui {

namespace {

// The position carries the meaning: chooseMonth() takes index + 1 as the month number.
constexpr const char* MonthNames[12] = {"Януари", "Февруари", "Март",     "Април",   "Май",      "Юни",
                                        "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
constexpr const char* DayHeads[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Нд"};
// The year list starts here, so year and index convert by subtraction: 2024 stands at index 124.
constexpr int FirstYear = 1900;
constexpr int LastYear = 2100;

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QString dateText(const Date& d)
{
    return qs(d.toText());
}

} // namespace

FrmKalen::FrmKalen(PickerData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_data(data)
{
    setWindowTitle(QString::fromUtf8(Caption));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_month = new QComboBox(this);
    for (const char* m : MonthNames)
        m_month->addItem(QString::fromUtf8(m));
    m_year = new QComboBox(this);
    for (int y = FirstYear; y <= LastYear; ++y)
        m_year->addItem(QString::number(y));
    top->addWidget(m_month, 2);
    top->addWidget(m_year, 1);
    outer->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    for (int c = 0; c < 7; ++c) {
        auto* head = new QPushButton(QString::fromUtf8(DayHeads[c]), this);
        head->setEnabled(false);
        head->setFlat(true);
        grid->addWidget(head, 0, c);
    }
    for (int r = 0; r < MonthView::Rows; ++r)
        for (int c = 0; c < 7; ++c) {
            auto* b = new QPushButton(this);
            b->setFixedSize(34, 26);
            // A push button in a dialog is otherwise an automatic default and would be clicked by
            // Enter pressed in a calculator box.
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, r, c] { chooseDay(r, c); });
            m_dayButtons[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = b;
            // Grid row 0 holds the weekday heads, so the weeks start one row lower.
            grid->addWidget(b, r + 1, c);
        }
    outer->addLayout(grid);

    auto* calc = new QHBoxLayout;
    calc->addWidget(new QLabel(QStringLiteral("+/-"), this));
    m_days = new QLineEdit(QStringLiteral("0"), this);
    // Both limits, -999 and 9999, are four characters long, which is the maximum length set next.
    m_days->setValidator(new QIntValidator(-999, 9999, m_days));
    m_days->setMaxLength(4);
    m_days->setFixedWidth(48);
    calc->addWidget(m_days);
    m_start = new QLineEdit(this);
    m_start->setInputMask(QStringLiteral("99.99.9999;_"));
    calc->addWidget(m_start);
    calc->addWidget(new QLabel(QStringLiteral("="), this));
    m_result = new QLineEdit(this);
    m_result->setInputMask(QStringLiteral("99.99.9999;_"));
    calc->addWidget(m_result);
    m_calc = new QPushButton(QString::fromUtf8("Изчисли"), this);
    m_calc->setAutoDefault(false);
    calc->addWidget(m_calc);
    outer->addLayout(calc);

    // The stored data sits in a widget of its own so that Init() can hide all of it with one call
    // and let the fixed-size layout shrink the window.
    m_dataPanel = new QWidget(this);
    auto* dataGrid = new QGridLayout(m_dataPanel);
    dataGrid->setContentsMargins(0, 0, 0, 0);
    m_calDays = new QLabel(m_dataPanel);
    m_workDays = new QLabel(m_dataPanel);
    m_minWage = new QLabel(m_dataPanel);
    m_limits = new QLabel(m_dataPanel);
    dataGrid->addWidget(new QLabel(QString::fromUtf8("Кал.Дни:"), m_dataPanel), 0, 0);
    dataGrid->addWidget(m_calDays, 0, 1);
    dataGrid->addWidget(new QLabel(QString::fromUtf8("Раб.Дни:"), m_dataPanel), 0, 2);
    dataGrid->addWidget(m_workDays, 0, 3);
    dataGrid->addWidget(new QLabel(QString::fromUtf8("Мин.Заплата:"), m_dataPanel), 1, 0);
    dataGrid->addWidget(m_minWage, 1, 1, 1, 3);
    dataGrid->addWidget(new QLabel(QString::fromUtf8("Мин.-Макс.Осиг.:"), m_dataPanel), 2, 0);
    dataGrid->addWidget(m_limits, 2, 1, 1, 3);
    outer->addWidget(m_dataPanel);

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QString(), this);
    m_take = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QString(), this);
    m_close->setAutoDefault(false);
    m_take->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_take);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize); // taller only while the data panel shows

    // activated is used here, not currentIndexChanged, because Init() sets both lists from code
    // and would otherwise call itself through chooseMonth() and chooseYear().
    connect(m_month, &QComboBox::activated, this, &FrmKalen::chooseMonth);
    connect(m_year, &QComboBox::activated, this, &FrmKalen::chooseYear);
    connect(m_start, &QLineEdit::editingFinished, this, &FrmKalen::leaveStart);
    connect(m_calc, &QPushButton::clicked, this, &FrmKalen::runCalculator);
    connect(m_close, &QPushButton::clicked, this, &FrmKalen::closeWithoutDate);
    connect(m_take, &QPushButton::clicked, this, &FrmKalen::take);
}

// No range check: row must be below MonthView::Rows and column below 7.
QPushButton* FrmKalen::dayButton(int row, int column) const
{
    return m_dayButtons[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void FrmKalen::Init()
{
    if (InitDate.isEmpty())
        InitDate = Date::today();
    // The setFocus() at the end can take the focus from the start box, whose editingFinished leads
    // through leaveStart() back into Init(). The flag stops that second round.
    m_drawing = true;
    m_month->setCurrentIndex(static_cast<int>(InitDate.month()) - 1);
    m_year->setCurrentIndex(InitDate.year() - FirstYear);
    // Kept in step with the box's text, because runCalculator() puts this date back when a typed
    // one is refused.
    m_shownStart = InitDate;
    m_start->setText(dateText(InitDate));
    m_view = layoutMonth(InitDate, m_data);
    for (int r = 0; r < MonthView::Rows; ++r)
        for (int c = 0; c < 7; ++c) {
            const DayCell& cell = m_view.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            QPushButton* b = dayButton(r, c);
            // Day 0 marks a cell with no day of this month; its button stays blank and chooseDay()
            // ignores it.
            b->setText(cell.day ? QString::number(cell.day) : QString());
            QFont f = b->font();
            f.setBold(cell.bold);
            b->setFont(f);
            b->setStyleSheet(cell.red ? QStringLiteral("color: red") : QStringLiteral("color: black"));
        }
    m_dataPanel->setVisible(m_view.hasStored);
    m_calDays->setText(qs(m_view.calendarDays));
    m_workDays->setText(qs(m_view.workingDays));
    m_minWage->setText(qs(m_view.minWage));
    m_limits->setText(qs(m_view.limits));
    dayButton(m_view.focusRow, m_view.focusColumn)->setFocus();
    m_drawing = false;
}

void FrmKalen::chooseDay(int row, int column)
{
    const unsigned day = m_view.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].day;
    if (day == 0)
        return;
    // The optional is read unchecked because the day comes from the view laid out for this very
    // year and month. That holds as long as every change of InitDate is followed by Init().
    InitDate = *Date::fromYmd(InitDate.year(), InitDate.month(), day);
    Init();
}

void FrmKalen::chooseMonth(int index)
{
    // The current day may not exist in the new month, as with 31 January and February; withMonth()
    // decides the day, not this method.
    InitDate = withMonth(InitDate, static_cast<unsigned>(index + 1));
    Init();
}

void FrmKalen::chooseYear(int index)
{
    InitDate = withYear(InitDate, FirstYear + index);
    Init();
}

// Gives nothing for a refused date, but the date it does give may still be the empty one, so
// callers that need a real day test isEmpty() as leaveStart() does. The caption is chosen by
// comparing the pointer with m_start; the other box counts as the end date.
std::optional<Date> FrmKalen::typedDate(const QLineEdit* box) const
{
    const std::string typed = box->text().toStdString();
    const std::optional<Date> d = typed::parseDate(typed);
    if (!d && prompter) {
        const std::string caption = box == m_start ? "Начална дата" : "Крайна дата";
        prompter->message(typed::dateRefusal(caption, typed), frame::Icon::Exclamation, frame::TitleAttention);
    }
    return d;
}

void FrmKalen::leaveStart()
{
    if (m_drawing)
        return;
    const auto d = typedDate(m_start);
    if (d && !d->isEmpty())
        InitDate = *d;
    Init(); // a blank or refused box shows InitDate again
}

void FrmKalen::runCalculator()
{
    // A refused box gets back what it held before, and nothing is counted.
    const auto start = typedDate(m_start);
    if (!start) {
        m_start->setText(dateText(m_shownStart));
        return;
    }
    const auto result = typedDate(m_result);
    if (!result) {
        m_result->setText(dateText(m_shownResult));
        return;
    }
    // toLong() gives 0 for text that is no number, such as an emptied box or a lone minus.
    const Calculation c = calculate(InitDate, m_days->text().toLong(), *start, *result);
    m_days->setText(QString::number(c.days));
    InitDate = c.shown;
    // Init() writes InitDate into the start box and m_shownStart, so the calculated start must be
    // set after it or it would be overwritten. The result box is not touched by Init().
    Init();
    m_shownStart = c.start;
    m_start->setText(dateText(c.start));
    m_shownResult = c.result;
    m_result->setText(dateText(c.result));
}

void FrmKalen::closeWithoutDate()
{
    InitDate = Date();
    hide();
    // The qualified call is needed: plain reject() is the override below, which calls this method
    // again without end.
    QDialog::reject();
}

void FrmKalen::reject()
{
    closeWithoutDate();
}

void FrmKalen::take()
{
    hide();
    // ReVal is a QPointer and turns null when the receiver is destroyed while the picker is open,
    // so nothing is written to a dead widget. In modal use it is not set and the opener reads
    // InitDate.
    if (ReVal)
        putDate(ReVal, InitDate);
    accept();
}

} // namespace kb::calendar::ui
