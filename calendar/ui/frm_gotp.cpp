/*
 * Edits the leave base of a person-month: boxes are filled from one LeaveBase, compared with the
 * stored one when they are left, and copied into a separate result on confirmation. A derived
 * dialog builds its window from the add... helpers, and addBox() enters each box in m_boxes, the
 * map that confirm() later walks. A field given no box therefore keeps its opening value in the
 * result. leaveField() and setLeaveField() translate between the struct's members and the doubles
 * of the spin boxes.
 */
#include "calendar/ui/frm_gotp.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "calendar/ui/confirm_buttons.h"
#include "frame/ui/amount_spin_box.h"
namespace kb::calendar::ui {

namespace {

QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Rounds instead of cutting off, because a spin box returns a double: 20.9999999 becomes 21, where
// a plain cast would give 20.
int whole(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

// The switch names every LeaveField and has no default, so a compiler that warns about unhandled
// enumerators points here when a field is added. The 0 at the end is reached only for a value
// outside the enum.
double leaveField(const LeaveBase& b, LeaveField f)
{
    switch (f) {
    case LeaveField::GOtpGod: return b.GOtpGod;
    case LeaveField::GOtpRabD: return b.GOtpRabD;
    case LeaveField::GOtpOtrD: return b.GOtpOtrD;
    case LeaveField::GOtpBrut: return b.GOtpBrut;
    case LeaveField::GOtpRabVr: return b.GOtpRabVr;
    case LeaveField::RPlOtp: return b.RPlOtp;
    case LeaveField::GOtpDopal: return b.GOtpDopal;
    case LeaveField::IPlOtp: return b.IPlOtp;
    case LeaveField::RNpOtp: return b.RNpOtp;
    case LeaveField::NOtpDopal: return b.NOtpDopal;
    case LeaveField::INpOtp: return b.INpOtp;
    case LeaveField::MinOtp: return b.MinOtp;
    case LeaveField::Brut11: return b.Brut11;
    }
    return 0;
}

// The inverse of leaveField(). GOtpBrut, GOtpRabVr and Brut11 keep their fraction; the other
// fields are rounded by whole().
void setLeaveField(LeaveBase& b, LeaveField f, double v)
{
    switch (f) {
    case LeaveField::GOtpGod: b.GOtpGod = whole(v); break;
    case LeaveField::GOtpRabD: b.GOtpRabD = whole(v); break;
    case LeaveField::GOtpOtrD: b.GOtpOtrD = whole(v); break;
    case LeaveField::GOtpBrut: b.GOtpBrut = v; break;
    case LeaveField::GOtpRabVr: b.GOtpRabVr = v; break;
    case LeaveField::RPlOtp: b.RPlOtp = whole(v); break;
    case LeaveField::GOtpDopal: b.GOtpDopal = whole(v); break;
    case LeaveField::IPlOtp: b.IPlOtp = whole(v); break;
    case LeaveField::RNpOtp: b.RNpOtp = whole(v); break;
    case LeaveField::NOtpDopal: b.NOtpDopal = whole(v); break;
    case LeaveField::INpOtp: b.INpOtp = whole(v); break;
    case LeaveField::MinOtp: b.MinOtp = whole(v); break;
    case LeaveField::Brut11: b.Brut11 = v; break;
    }
}

// m_result is copied from m_opening, not from the parameter, which has already been moved from.
// This needs m_opening declared before m_result in the class, since members are initialised in
// that order.
LeaveBaseDialog::LeaveBaseDialog(Opening opening, const char* caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_opening(std::move(opening))
    , m_result(m_opening.month)
{
    setWindowTitle(u(caption));
    setModal(true);
}

QDoubleSpinBox* LeaveBaseDialog::addBox(LeaveField f, QGridLayout* grid, int row, int column, int digits,
                                        int decimals)
{
    static const std::map<LeaveField, const char*> Names{
        {LeaveField::GOtpGod, "TxtGOtpGod"},   {LeaveField::GOtpRabD, "TxtGOtpRabD"},
        {LeaveField::GOtpOtrD, "TxtGOtpOtrD"}, {LeaveField::GOtpBrut, "TxtGOtpBrut"},
        {LeaveField::GOtpRabVr, "TxtGOtpRabVr"}, {LeaveField::RPlOtp, "TxtRPlOtp"},
        {LeaveField::GOtpDopal, "TxtGOtpDopal"}, {LeaveField::IPlOtp, "TxtIPlOtp"},
        {LeaveField::RNpOtp, "TxtRNpOtp"},     {LeaveField::NOtpDopal, "TxtNOtpDopal"},
        {LeaveField::INpOtp, "TxtINpOtp"},     {LeaveField::MinOtp, "TxtMinOtp"},
        {LeaveField::Brut11, "TxtBrut11"},
    };
    auto* b = new frame::ui::AmountSpinBox(this);
    // at() throws for a field missing from Names, so a new LeaveField needs an entry there before
    // it can have a box.
    b->setObjectName(Names.at(f));
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignRight);
    b->setDecimals(decimals);
    // The largest number that fits the digits: 8 digits with 2 decimals give 100000000 - 0.01 =
    // 99999999.99, and 2 digits without decimals give 99. The range must be set before the value,
    // because setValue() clamps and the default upper limit is 99.99.
    b->setRange(0, std::pow(10.0, digits) - std::pow(10.0, -decimals));
    b->setFixedWidth(decimals > 0 ? 96 : 48);
    b->setValue(leaveField(m_opening.month, f));
    connect(b, &QDoubleSpinBox::editingFinished, this, [this, b, f] {
        // The focus is still moving when editingFinished arrives, so taking it back waits for the
        // next turn of the event loop. With the box as context the call is dropped if the box is
        // destroyed first.
        if (!leaveBox(f))
            QTimer::singleShot(0, b, [b] { b->setFocus(); });
    });
    m_boxes[f] = b;
    grid->addWidget(b, row, column);
    return b;
}

QComboBox* LeaveBaseDialog::addMonthList(QGridLayout* grid, int row, int column)
{
    CboMes = new QComboBox(this);
    CboMes->setObjectName("CboMes");
    for (const std::string& name : m_opening.months)
        CboMes->addItem(u(name));
    // Months 1 to 12 become indexes 0 to 11, so month 3 selects index 2. Anything else selects
    // nothing, which leaveMonth() refuses.
    CboMes->setCurrentIndex(m_opening.month.GOtpMes >= 1 && m_opening.month.GOtpMes <= 12 ? m_opening.month.GOtpMes - 1
                                                                                         : -1);
    // activated comes only from the user's own choice, so filling the list from code does not
    // enable the confirm button.
    connect(CboMes, &QComboBox::activated, this, [this] { leaveMonth(); });
    // Leaving the list without a month chosen keeps the focus in it.
    CboMes->installEventFilter(this);
    grid->addWidget(CboMes, row, column);
    return CboMes;
}

QLineEdit* LeaveBaseDialog::addCoefficient(QGridLayout* grid, int row, int column)
{
    TxtKoef = new QLineEdit(this);
    TxtKoef->setObjectName("TxtKoef");
    TxtKoef->setReadOnly(true);
    TxtKoef->setFocusPolicy(Qt::NoFocus);
    TxtKoef->setAlignment(Qt::AlignRight);
    TxtKoef->setFixedWidth(72);
    grid->addWidget(TxtKoef, row, column);
    showCoefficient();
    return TxtKoef;
}

// leaveBox() and leaveMonth() use CmdOk without a null check, so a derived constructor must call
// this before the dialog can be used.
void LeaveBaseDialog::addButtons(QGridLayout* grid, int row, int column)
{
    const ConfirmButtons confirmCancel = confirmButtons(*this);
    CmdOk = confirmCancel.ok;
    CmdCancel = confirmCancel.cancel;
    connect(CmdOk, &QPushButton::clicked, this, &LeaveBaseDialog::confirm);
    grid->addWidget(CmdOk, row, column);
    grid->addWidget(CmdCancel, row, column + 1);
}

void LeaveBaseDialog::showCoefficient()
{
    // The box is preferred because it holds what the user typed; without one the opening value
    // serves.
    const int rabD = m_boxes.count(LeaveField::GOtpRabD) ? whole(box(LeaveField::GOtpRabD)->value())
                                                        : m_opening.month.GOtpRabD;
    TxtKoef->setText(QString::number(workingDaysCoefficient(rabD, m_opening.RabDni), 'f', 4));
}

bool LeaveBaseDialog::leaveBox(LeaveField f)
{
    const double v = box(f)->value();
    if (f == LeaveField::GOtpGod)
        return v >= 1000;
    // Half-cent noise of doubles must not count as a change: the finest box steps by 0.01, ten
    // times the tolerance. The comparison is with the stored row, so an opening value that already
    // differs enables the button as soon as its box is left.
    if (std::abs(v - leaveField(m_opening.stored, f)) > 0.001) {
        CmdOk->setEnabled(true);
        if (f == LeaveField::GOtpRabD && TxtKoef)
            showCoefficient();
    }
    return true;
}

bool LeaveBaseDialog::leaveMonth()
{
    // With nothing chosen the index is -1, which gives month 0 and is refused.
    const int month = CboMes->currentIndex() + 1;
    if (month < 1 || month > 12)
        return false;
    if (month != m_opening.stored.GOtpMes)
        CmdOk->setEnabled(true);
    return true;
}

bool LeaveBaseDialog::eventFilter(QObject* watched, QEvent* event)
{
    // leaveMonth() stands last because it can enable the button and should run only on a real loss
    // of focus. The isVisible() test keeps a closing dialog from calling the focus back.
    if (watched == CboMes && event->type() == QEvent::FocusOut && isVisible() && !leaveMonth())
        QTimer::singleShot(0, CboMes, [this] { CboMes->setFocus(); });
    return QDialog::eventFilter(watched, event);
}

void LeaveBaseDialog::confirm()
{
    // All boxes are copied, changed or not. In FrmGOtp the fields RNpOtp, NOtpDopal and INpOtp
    // have no box and pass through unchanged.
    for (const auto& [f, b] : m_boxes)
        setLeaveField(m_result, f, b->value());
    if (CboMes)
        m_result.GOtpMes = CboMes->currentIndex() + 1; // 0 when nothing is chosen
    // Set before accept(), so the flag is already true when the opener regains control.
    NewIzch = true;
    accept();
}

void LeaveBaseDialog::closeEvent(QCloseEvent* e)
{
    reject(); // the window's close acts as "Отказ"
    e->accept();
}

FrmGOtp::FrmGOtp(Opening opening, QWidget* parent)
    : LeaveBaseDialog(std::move(opening), Caption, parent)
{
    setObjectName("FrmGOtp");
    auto* g = new QGridLayout(this);
    auto label = [this, g](const char* text, int row, int column) {
        g->addWidget(new QLabel(u(text), this), row, column, Qt::AlignRight);
    };
    label("Година:", 0, 0);
    addBox(LeaveField::GOtpGod, g, 0, 1, 4);
    label("Месец:", 0, 2);
    addMonthList(g, 0, 3);
    label("Работни дни:", 1, 0);
    addBox(LeaveField::GOtpRabD, g, 1, 1, 2);
    label("Отработени дни:", 1, 2);
    addBox(LeaveField::GOtpOtrD, g, 1, 3, 2);
    label("Брутна сума:", 2, 0);
    addBox(LeaveField::GOtpBrut, g, 2, 1, 8, 2);
    label("Работно време:", 2, 2);
    addBox(LeaveField::GOtpRabVr, g, 2, 3, 3, 2);
    label("К-т раб. д.:", 3, 2);
    addCoefficient(g, 3, 3);

    g->addWidget(new QLabel(u("Текуща година"), this), 4, 0, 1, 2, Qt::AlignLeft);
    label("Дни разрешен отпуск:", 5, 0);
    addBox(LeaveField::RPlOtp, g, 5, 1, 2);
    label("в т.ч. Допълнителен:", 6, 0);
    addBox(LeaveField::GOtpDopal, g, 6, 1, 2);
    label("иползвани:", 7, 0);
    addBox(LeaveField::IPlOtp, g, 7, 1, 3);
    g->addWidget(new QLabel(u("Минали години"), this), 4, 2, 1, 2, Qt::AlignLeft);
    label("Неизплзвани дни:", 5, 2);
    addBox(LeaveField::MinOtp, g, 5, 3, 3);
    label("сума за тях:", 6, 2);
    addBox(LeaveField::Brut11, g, 6, 3, 8, 2);
    addButtons(g, 8, 2);
    g->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kb::calendar::ui
