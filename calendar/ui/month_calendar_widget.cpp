/*
 * Shows one month from the core ConKalen as a grid of day buttons, with its counts and kind list,
 * and turns clicks into calls on the core. Actions run through uiAction, whose false result means
 * the action failed, and draw then repaints from whatever the core holds, so the widget keeps no
 * month data of its own. EnDsBtn switches between viewing and editing for the core and the buttons
 * together and tells the host. fillkal has to run first to load a month and the kinds, and again
 * after detachKinds.
 */
#include "calendar/ui/month_calendar_widget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calendar/kalen.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"

namespace kb::calendar::ui {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace

MonthCalendarWidget::MonthCalendarWidget(frame::ZFormc& zformc, QWidget* parent)
    : QWidget(parent), m_core(zformc), m_z(&zformc)
{
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    Text3 = new QLineEdit(this);
    Text4 = new QLineEdit(this);
    // These two boxes only display the month and year; draw overwrites them from the core.
    for (QLineEdit* e : {Text3, Text4}) {
        e->setReadOnly(true);
        head->addWidget(e);
    }
    Combo1 = new QComboBox(this);
    head->addWidget(Combo1);
    layout->addLayout(head);

    auto* grid = new QGridLayout;
    const char* heads[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Нд"};
    for (int c = 0; c < 7; ++c) {
        auto* h = new QPushButton(u(heads[c]), this);
        h->setEnabled(false);
        grid->addWidget(h, 0, c);
    }
    // A flat index stands for a cell, seven to a week: index 9 is row 1, column 2 of the core, is
    // named Day2_3, and sits in grid row 2 because the weekday heads take row 0. The click handler
    // captures the index by value, since the loop variable is gone by then.
    for (int i = 0; i < 35; ++i) {
        auto* b = new QPushButton(this);
        b->setEnabled(false);
        b->setObjectName(QStringLiteral("Day%1_%2").arg(i / 7 + 1).arg(i % 7 + 1));
        connect(b, &QPushButton::clicked, this, [this, i] { dayClicked(i); });
        m_days[static_cast<std::size_t>(i)] = b;
        grid->addWidget(b, i / 7 + 1, i % 7);
    }
    layout->addLayout(grid);

    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(u("Работни дни:"), this));
    Text1 = new QLineEdit(this);
    counts->addWidget(Text1);
    counts->addWidget(new QLabel(u("Почивни дни:"), this));
    Text2 = new QLineEdit(this);
    counts->addWidget(Text2);
    for (QLineEdit* e : {Text1, Text2})
        e->setReadOnly(true);
    layout->addLayout(counts);

    auto* buttons = new QHBoxLayout;
    btnChange = new QPushButton(u("Промяна"), this);
    btnSave = new QPushButton(u("Запис"), this);
    btnCancel = new QPushButton(u("Отказ"), this);
    Command1 = new QPushButton(u("Приключване на месеца"), this);
    for (QPushButton* b : {btnChange, btnSave, btnCancel, Command1})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);

    connect(btnChange, &QPushButton::clicked, this, &MonthCalendarWidget::change);
    connect(btnSave, &QPushButton::clicked, this, &MonthCalendarWidget::save);
    connect(btnCancel, &QPushButton::clicked, this, &MonthCalendarWidget::cancel);
    // The click is passed on as a signal; closing the month is left to the host.
    connect(Command1, &QPushButton::clicked, this, &MonthCalendarWidget::closingClicked);
    connect(Combo1, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        frame::ui::uiAction(m_z->prompter(),
                            [&] { m_core.chooseKind(Combo1->itemData(index).toString().toStdString()); });
        draw();
    });
}

void MonthCalendarWidget::fillkal(int year, int month, const std::string& kind, bool reload)
{
    frame::ui::uiAction(m_z->prompter(), [&] { m_core.fillkal(year, month, kind, reload); });
    m_filling = true;
    // The kinds are read only while the list is empty. If reading them throws, nothing has been
    // added yet, so the next fillkal tries again.
    if (Combo1->count() == 0)
        frame::ui::uiAction(m_z->prompter(), [&] {
            for (const auto& [code, name] : m_core.kinds())
                Combo1->addItem(QString::fromStdString(name), QString::fromStdString(code));
        });
    // Comes after the filling, because the first item added to an empty combo box becomes the
    // current one. An unlisted code gives -1, which leaves no kind selected.
    const int at = Combo1->findData(QString::fromStdString(m_core.Kod));
    Combo1->setCurrentIndex(at);
    m_filling = false;
    draw();
}

void MonthCalendarWidget::detachKinds()
{
    m_filling = true;
    Combo1->clear();
    m_filling = false;
}

void MonthCalendarWidget::draw()
{
    Text3->setText(QString::fromStdString(m_core.monthName()));
    Text4->setText(QString::number(m_core.Year));
    Text1->setText(QString::number(m_core.workingDays()));
    Text2->setText(QString::number(m_core.restDays()));
    for (int i = 0; i < 35; ++i) {
        QPushButton* b = m_days[static_cast<std::size_t>(i)];
        const int day = m_core.dayAt(i / 7, i % 7);
        b->setText(day ? QStringLiteral("%1").arg(day, 2) : QStringLiteral("  "));
        QFont f = b->font();
        // The core is asked about rest only for a real day; 0 marks an empty cell.
        f.setBold(day && m_core.isRest(day));
        b->setFont(f);
    }
}

void MonthCalendarWidget::dayClicked(int index)
{
    m_core.chcolor(m_core.dayAt(index / 7, index % 7));
    draw();
}

void MonthCalendarWidget::EnDsBtn(bool editing)
{
    // The core must know the new state first, because refreshClosing below asks it whether closing
    // is enabled.
    m_core.EnDsBtn(editing);
    btnChange->setEnabled(!editing);
    btnSave->setEnabled(editing);
    btnCancel->setEnabled(editing);
    for (QPushButton* b : m_days)
        b->setEnabled(editing);
    refreshClosing();
    emit editingChanged(editing);
}

void MonthCalendarWidget::refreshClosing()
{
    Command1->setEnabled(m_core.closingEnabled());
}

void MonthCalendarWidget::change()
{
    if (!frame::ui::uiAction(m_z->prompter(), [&] { m_core.startEdit(); })) {
        // The buttons still stand as for viewing, so only the core is set back, and no
        // editingChanged is sent.
        m_core.EnDsBtn(false);
        draw();
        return;
    }
    EnDsBtn(true);
    draw();
}

void MonthCalendarWidget::cancel()
{
    const bool ended = frame::ui::uiAction(m_z->prompter(), [&] { m_core.cancel(); });
    draw();
    // A failed cancel leaves the widget in editing, so the user can try again.
    if (ended)
        EnDsBtn(false);
}

void MonthCalendarWidget::save()
{
    ConKalen::SaveOutcome out;
    if (!frame::ui::uiAction(m_z->prompter(), [&] { out = m_core.save(); }))
        return; // nothing stored: still editing
    draw();
    // Editing ends only when the month was stored and Prik is not set. The outcome goes to the
    // host in either case, after editingChanged if that was sent.
    if (out.stored && !m_core.Prik)
        EnDsBtn(false);
    emit saved(out);
}

} // namespace kb::calendar::ui
