/*
 * Asks for a net amount, a threshold and optionally the years of service, and works out the salary
 * that grossFromNet finds for them. The buttons lead the user through it: a positive net enables
 * the calculation, a found salary enables taking it, and a changed amount or year count hides the
 * old result again. Taking it leaves the salary in Zap and sets lRet, which grossFromNetInto reads
 * after the dialog closes to pass the value to its caller's callback.
 */
#include "payroll/ui/frm_cistas.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/zformc.h"
#include "payroll/gross_from_net.h"

namespace kb::payroll::ui {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The range starts at 0, so none of the boxes accepts a negative amount. The parent owns the box.
QDoubleSpinBox* amountBox(const char* name, QWidget* parent, int decimals = 2, double max = 99999999.99)
{
    auto* b = new frame::ui::AmountSpinBox(parent);
    b->setObjectName(name);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignRight);
    b->setDecimals(decimals);
    b->setRange(0, max);
    b->setFixedWidth(110);
    return b;
}

} // namespace

FrmCistas::FrmCistas(frame::ZFormc& z, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_z(&z)
{
    setObjectName("frmcistas");
    setWindowTitle(u(Caption));
    setModal(true);

    TxtNet = amountBox("TxtNet", this);
    TxtPrag = amountBox("TxtPrag", this);
    ChkKlas = new QCheckBox(u("Изчисляване на клас"), this);
    ChkKlas->setObjectName("ChkKlas");
    TxtStag = amountBox("TxtStag", this, 0, 99);
    TxtZap = amountBox("TxtZap", this);
    LblZap = new QLabel(u("Заплата:"), this);
    CmdCalc = new QPushButton(u("Изчисли"), this);
    CmdCalc->setObjectName("CmdCalc");
    CmdTake = new QPushButton(u("Запомни"), this);
    CmdTake->setObjectName("CmdTake");
    CmdCancel = new QPushButton(u("Отказ"), this);
    CmdCancel->setObjectName("CmdCancel");
    // Push buttons in a QDialog are auto-default, so without this Enter in an amount box would
    // press one of them.
    for (QPushButton* b : {CmdCalc, CmdTake, CmdCancel})
        b->setAutoDefault(false);

    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(u("Чиста сума:"), this), 0, 0, Qt::AlignRight);
    g->addWidget(TxtNet, 0, 1);
    g->addWidget(new QLabel(u("Праг:"), this), 1, 0, Qt::AlignRight);
    g->addWidget(TxtPrag, 1, 1);
    g->addWidget(ChkKlas, 2, 0, 1, 2);
    g->addWidget(new QLabel(u("Стаж години:"), this), 3, 0, Qt::AlignRight);
    g->addWidget(TxtStag, 3, 1);
    g->addWidget(LblZap, 4, 0, Qt::AlignRight);
    g->addWidget(TxtZap, 4, 1);
    g->addWidget(CmdCalc, 5, 0);
    g->addWidget(CmdTake, 5, 1);
    g->addWidget(CmdCancel, 5, 2);
    g->setSizeConstraint(QLayout::SetFixedSize);

    // Opening: the class box, the years, the threshold, a net of 0.00.
    const CistasOpening o = cistasOpening(z);
    ChkKlas->setChecked(o.withClass);
    TxtStag->setValue(o.years);
    TxtStag->setEnabled(o.withClass);
    TxtPrag->setValue(o.threshold);
    TxtNet->setValue(0);
    LblZap->setVisible(false);
    TxtZap->setVisible(false);
    CmdCalc->setEnabled(false);
    CmdTake->setEnabled(false);

    // Connected after the opening values are set, so filling the boxes does not run inputChanged.
    // TxtZap is left out because calculate() writes to it, and a signal from there would hide the
    // result just found.
    for (QDoubleSpinBox* b : {TxtNet, TxtPrag, TxtStag})
        connect(b, &QDoubleSpinBox::valueChanged, this, &FrmCistas::inputChanged);
    connect(ChkKlas, &QCheckBox::toggled, TxtStag, &QWidget::setEnabled);
    connect(CmdCalc, &QPushButton::clicked, this, &FrmCistas::calculate);
    connect(CmdTake, &QPushButton::clicked, this, &FrmCistas::take);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A salary shown belongs to the inputs it was computed from, so a change withdraws it and blocks
// taking it until the next calculation.
void FrmCistas::inputChanged()
{
    CmdCalc->setEnabled(TxtNet->value() > 0);
    CmdTake->setEnabled(false);
    LblZap->setVisible(false);
    TxtZap->setVisible(false);
}

void FrmCistas::calculate()
{
    // Stays disabled after the run, whatever its outcome, until an input changes.
    CmdCalc->setEnabled(false);
    CmdTake->setEnabled(true);
    try {
        const std::optional<double> s =
            grossFromNet(*m_z, TxtNet->value(), TxtPrag->value(), ChkKlas->isChecked(), TxtStag->value());
        // No salary was found: nothing is shown and there is nothing to take. An exception ends
        // the same way, but with its text in a message.
        if (!s) {
            CmdTake->setEnabled(false);
            return;
        }
        TxtZap->setValue(*s);
        LblZap->setVisible(true);
        TxtZap->setVisible(true);
    } catch (const std::exception& e) {
        CmdTake->setEnabled(false);
        m_z->prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
}

void FrmCistas::take()
{
    // Read from the box, so the salary taken is the displayed one with two decimals: a computed
    // 1234.567 is handed on as 1234.57.
    Zap = TxtZap->value();
    lRet = true;
    accept();
}

bool grossFromNetInto(frame::ZFormc& z, QWidget* parent, const std::function<void(bool)>& changeTool,
                      const std::function<void(double)>& intoBox)
{
    // Without a person and both objects the dialog does not open, and changeTool is not called at
    // all.
    if (z.Egn.empty() || !z.oSm || !z.oOb)
        return false;
    if (changeTool)
        changeTool(false);
    // Becomes true only once intoBox has returned, so a cancelled dialog, a missing callback or an
    // exception gives false.
    bool taken = false;
    try {
        FrmCistas dialog(z, parent);
        dialog.exec();
        if (dialog.lRet && intoBox) {
            intoBox(dialog.Zap);
            taken = true;
        }
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    // Pairs with changeTool(false) above. The catch lets control get here after a std::exception
    // too, so the tool is not left switched off.
    if (changeTool)
        changeTool(true);
    return taken;
}

} // namespace kb::payroll::ui
