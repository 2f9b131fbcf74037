/*
 * Builds a modal dialog in which six months of figures are edited, one row per month, with totals
 * and two averages below. The figures live in m_grid, loaded from the opening data; the boxes only
 * show and feed it. Leaving a box stores its value there through leaveBox, and SumCol then
 * refreshes the column's total and both averages and enables "Край". confirm() reads the boxes
 * once more, takes the grid's result into m_result and sets NewIzch before accepting. Cancelling
 * or closing leaves m_result as it was built from the opening data.
 */
#include "calendar/ui/frm_bbol.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "calendar/ui/confirm_buttons.h"
#include "frame/ui/amount_spin_box.h"
namespace kb::calendar::ui {

namespace {

using Column = SickBaseGrid::Column;

QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

struct ColumnText {
    const char* prefix; // the boxes' names: prefix and row number
    const char* caption;
    const char* statusTip;
};
// Indexed by the numeric value of SickBaseGrid::Column, so the order must follow that enum. Too
// few entries would still compile and leave null texts. The prefix names the boxes: "TxtOtrD"
// gives "TxtOtrD3" in row 3 and "TxtOtrDSum" for the total.
constexpr std::array<ColumnText, SickBaseGrid::ColumnCount> Columns{{
    {"TxtOtrD", "Отр\nдни", "Въвеждат се отработените дни, включително дните на платен отпуск"},
    {"TxtBrut", "Осигурите-\nлен доход", "Въвежда се брутното възнаграждение,  включително за дните на платен отпуск"},
    {"TxtOsnZ", "Нетно въз-\nнагражден.", "Въвежда се нетното възнаграждение, включително за дните на платен отпуск"},
    {"TxtBolD", "Бол\nдни", "Въвеждат се общо дните във временна неработоспособност и бременност и майчинство"},
    {"TxtBlDr", "Бол\nР-л", "Въвеждат се дните във временна неработоспособност за сметка на работодателя"},
    {"TxtBolS", "Сума на\nобезщет.", "Въвежда се сумата на паричното обезщетение"},
    {"TxtDrD", "Мин\nдни", "Въвеждат се дните през които лицето не е осигурявано за всички осигурителни случаи"},
    {"TxtMinZ", "Минимална\nзаплата", "Въвежда се сумата на минималната работна заплата за месеца"},
}};
constexpr const char* BolDooTip = "Изплатени обезщетения за сметка на работодателя от началото на годината";

QLineEdit* readOnly(QWidget* parent, int width)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    // Keeps Tab moving among the boxes that can be edited.
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    return e;
}

} // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without the usual system menu
// and close button.
FrmBBol::FrmBBol(Opening opening, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_grid(opening.base)
    , m_result(opening.base)
{
    setObjectName("FrmBBol");
    setWindowTitle(u(Caption));
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->addWidget(new QLabel(u("Месец"), this), 0, 0, Qt::AlignBottom);
    for (int c = 0; c < SickBaseGrid::ColumnCount; ++c) {
        auto* head = new QLabel(u(Columns[c].caption), this);
        head->setAlignment(Qt::AlignCenter);
        grid->addWidget(head, 0, c + 1);
    }
    for (int r = 1; r <= 6; ++r) {
        // Rows and months count from 1 while the array of names counts from 0: month 5 takes its
        // label from months[4].
        const int month = SickBaseGrid::monthOfRow(r, opening.currentMonth);
        auto* label = new QLabel(u(opening.months[static_cast<std::size_t>(month - 1)]), this);
        m_monthLabels[r - 1] = label;
        grid->addWidget(label, r, 0);
        for (int c = 0; c < SickBaseGrid::ColumnCount; ++c) {
            const auto col = static_cast<Column>(c);
            const bool days = SickBaseGrid::isDayColumn(col);
            auto* b = new frame::ui::AmountSpinBox(this);
            b->setObjectName(QStringLiteral("%1%2").arg(Columns[c].prefix).arg(r));
            b->setButtonSymbols(QAbstractSpinBox::NoButtons);
            b->setAlignment(Qt::AlignRight);
            b->setDecimals(days ? 0 : 2);
            b->setRange(0, days ? 99 : 99999.99);
            b->setFixedWidth(days ? 36 : 84);
            b->setStatusTip(u(Columns[c].statusTip));
            b->setToolTip(u(Columns[c].statusTip));
            // Must follow setDecimals and setRange, because a spin box rounds to its current
            // decimals and clamps to its current range. In a day column a stored 120 would show as
            // 99.
            b->setValue(m_grid.value(r, col));
            // The lambda keeps its own copies of r and col, so each box reports its own cell. The
            // signal comes on Enter or loss of focus, not from setValue, so leaveBox can write to
            // the box without calling itself.
            connect(b, &QDoubleSpinBox::editingFinished, this, [this, r, col] { leaveBox(r, col); });
            m_boxes[r - 1][c] = b;
            grid->addWidget(b, r, c + 1);
        }
    }
    grid->addWidget(new QLabel(u("Общо"), this), 7, 0);
    for (int c = 0; c < SickBaseGrid::ColumnCount; ++c) {
        const bool days = SickBaseGrid::isDayColumn(static_cast<Column>(c));
        m_totals[c] = readOnly(this, days ? 36 : 84);
        m_totals[c]->setObjectName(QStringLiteral("%1Sum").arg(Columns[c].prefix));
        // Column 0 holds the month labels, so grid column c sits at c + 1, under its heading.
        grid->addWidget(m_totals[c], 7, c + 1);
    }

    TxtBolOtRab = new QSpinBox(this);
    TxtBolOtRab->setObjectName("TxtBolOtRab");
    TxtBolOtRab->setButtonSymbols(QAbstractSpinBox::NoButtons);
    TxtBolOtRab->setAlignment(Qt::AlignRight);
    TxtBolOtRab->setRange(0, 999);
    TxtBolOtRab->setFixedWidth(48);
    TxtBolOtRab->setStatusTip(u(BolDooTip));
    TxtBolOtRab->setToolTip(u(BolDooTip));
    TxtBolOtRab->setValue(opening.base.BolDoo);

    TxtSr80 = readOnly(this, 84);
    TxtSr80->setObjectName("TxtSr80");
    TxtSr90 = readOnly(this, 84);
    TxtSr90->setObjectName("TxtSr90");

    auto* lower = new QHBoxLayout;
    lower->addWidget(new QLabel(u("Дни обезщетения за сметка на работодателя:"), this));
    lower->addWidget(TxtBolOtRab);
    lower->addStretch();
    lower->addWidget(new QLabel(u("Среднодневно 80% / 90%:"), this));
    lower->addWidget(TxtSr80);
    lower->addWidget(TxtSr90);

    const ConfirmButtons confirmCancel = confirmButtons(*this);
    CmdOk = confirmCancel.ok;
    CmdCancel = confirmCancel.cancel;
    // confirmButtons has already connected "Отказ" to reject, so only "Край" needs wiring here.
    connect(CmdOk, &QPushButton::clicked, this, &FrmBBol::confirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOk);
    buttons->addWidget(CmdCancel);

    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(lower);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);

    // Init: the totals, then the averages of the person-month at 80 % and
    // 90 % (each may bring the service message); "Край" waits for a box.
    for (int c = 0; c < SickBaseGrid::ColumnCount; ++c)
        showTotal(static_cast<Column>(c));
    // The first averages come from the caller's function, later ones from m_grid in SumCol.
    // Without that function both boxes stay blank until a grid box is left.
    if (opening.srBolN) {
        TxtSr80->setText(QString::number(opening.srBolN(0.8), 'f', 2));
        TxtSr90->setText(QString::number(opening.srBolN(0.9), 'f', 2));
    }
    CmdOk->setEnabled(false);
}

// Only writes the total's box. The constructor uses this rather than SumCol, which would also
// enable "Край" and replace the averages.
void FrmBBol::showTotal(Column c)
{
    m_totals[c]->setText(SickBaseGrid::isDayColumn(c) ? QString::number(m_grid.SumCol(c), 'f', 0)
                                                      : QString::number(m_grid.SumCol(c), 'f', 2));
}

// Refreshes everything that depends on the column and returns its total. The averages are
// recomputed whichever column changed; 0.8 and 0.9 are the 80 % and 90 % of the label.
double FrmBBol::SumCol(Column c)
{
    showTotal(c);
    CmdOk->setEnabled(true);
    TxtSr80->setText(QString::number(m_grid.SrBol89(0.8), 'f', 2));
    TxtSr90->setText(QString::number(m_grid.SrBol89(0.9), 'f', 2));
    return m_grid.SumCol(c);
}

void FrmBBol::leaveBox(int row, Column c)
{
    QDoubleSpinBox* b = box(row, c);
    if (!m_grid.setValue(row, c, b->value()))
        b->setValue(m_grid.value(row, c)); // the box's range keeps this from happening
    // Must come after the value is stored, since the sums and averages are taken from m_grid and
    // not from the boxes.
    SumCol(c);
}

void FrmBBol::confirm()
{
    // A box still being edited counts as left.
    for (int r = 1; r <= 6; ++r)
        for (int c = 0; c < SickBaseGrid::ColumnCount; ++c)
            m_grid.setValue(r, static_cast<Column>(c), box(r, static_cast<Column>(c))->value());
    // BolDoo belongs to no row or column, so leaveBox has not stored it; it has to be in m_grid
    // before the grid's confirm() is called.
    m_grid.BolDoo = TxtBolOtRab->value();
    m_result = m_grid.confirm();
    // Set before accept(), like m_result, because accept() ends a running exec() and the caller
    // may then read both.
    NewIzch = true;
    accept();
}

void FrmBBol::closeEvent(QCloseEvent* e)
{
    // The window's close acts as "Отказ".
    reject();
    e->accept();
}

} // namespace kb::calendar::ui
