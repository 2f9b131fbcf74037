/*
 * Builds a modal dialog that edits a copy of one month's child aid. Numbers and the note are read
 * from their boxes on demand, while the four dates live in m_dates and change only when takeDates
 * accepts a box's text, so shown() is current only after takeDates. Leaving a box runs both and
 * sets the state of CmdOk. Confirming runs them again, validates the values and only then fills
 * m_result and sets Kor, which the caller reads once the dialog has closed.
 */
#include "payroll/ui/frm_pomd.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calendar/ui/confirm_buttons.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/typed_fields.h"

namespace kb::payroll::ui {

namespace {

// The size is passed explicitly because a string_view need not end in a null character.
QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QDoubleSpinBox* numberBox(const char* name, QWidget* parent, int decimals, double max)
{
    auto* b = new frame::ui::AmountSpinBox(parent);
    b->setObjectName(name);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignRight);
    b->setDecimals(decimals);
    // Symmetric, so the money boxes accept negative sums; a box that must not go below zero
    // narrows the range afterwards.
    b->setRange(-max, max);
    b->setFixedWidth(decimals ? 96 : 36);
    return b;
}

QLineEdit* dateBox(const char* name, QWidget* parent, const Date& d)
{
    auto* e = new QLineEdit(u(d.toText()), parent);
    e->setObjectName(name);
    e->setInputMask("99.99.9999;_");
    e->setFixedWidth(96);
    // An empty date has to leave just the blank mask, whatever text toText gave for it.
    if (d.isEmpty())
        e->clear();
    return e;
}

} // namespace

// m_result starts as a copy of `month`, so result() returns unchanged values when the dialog is
// cancelled. The prompter is kept as a pointer and must outlive the dialog.
FrmPomD::FrmPomD(const ChildAid& month, Date begDat, frame::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_month(month)
    , m_result(month)
    , m_begDat(begDat)
    , m_prompter(&prompter)
{
    setObjectName("frmpomd");
    setWindowTitle(u(Caption));
    setModal(true);
    // The boxes open with these values, but leaveBox compares with m_month, so whatever
    // childAidOpening altered counts as a change.
    const ChildAid a = childAidOpening(month, begDat);

    TxtBrDeca = numberBox("TxtBrDeca", this, 0, 99);
    TxtBrDeca->setRange(0, 99);
    TxtSum6 = numberBox("TxtSum6", this, 2, 99999999.99);
    TxtSum7 = numberBox("TxtSum7", this, 2, 99999999.99);
    TxtSumOld = numberBox("TxtSumOld", this, 2, 99999999.99);
    TxtBrDeca->setValue(a.BrDeca);
    TxtSum6->setValue(a.SumCl6);
    TxtSum7->setValue(a.SumCl7);
    TxtSumOld->setValue(a.SumCOl);
    TxtOtOld = dateBox("TxtOtOld", this, a.OtOld);
    TxtDoOld = dateBox("TxtDoOld", this, a.DoOld);
    TxtBelIz = new QLineEdit(u(a.BelIz), this);
    TxtBelIz->setObjectName("TxtBelIz");
    TxtOtDec = dateBox("TxtOtDec", this, a.OtDec);
    TxtDoDec = dateBox("TxtDoDec", this, a.DoDec);
    // shown() reads these pairs by position, 0 to 3, so their order must match the indexes there.
    m_dates = {{{TxtOtOld, a.OtOld}, {TxtDoOld, a.DoOld}, {TxtOtDec, a.OtDec}, {TxtDoDec, a.DoDec}}};
    // The labels beside these boxes ("до") do not name them alone.
    TxtOtOld->setProperty("caption", u("Неизплатени суми по чл.7 за периода от"));
    TxtDoOld->setProperty("caption", u("Неизплатени суми по чл.7 за периода до"));
    TxtOtDec->setProperty("caption", u("Срок за изплащане от"));
    TxtDoDec->setProperty("caption", u("Срок за изплащане до"));
    const calendar::ui::ConfirmButtons confirmCancel = calendar::ui::confirmButtons(*this);
    CmdOk = confirmCancel.ok;
    CmdCancel = confirmCancel.cancel;

    auto* g = new QGridLayout(this);
    auto label = [this, g](const char* text, int row, int column) {
        g->addWidget(new QLabel(u(text), this), row, column, Qt::AlignRight);
    };
    label("Брой деца:", 0, 0);
    g->addWidget(TxtBrDeca, 0, 1);
    label("Сума по чл.6 от ЗСПД:", 1, 0);
    g->addWidget(TxtSum6, 1, 1);
    label("Сума по чл.7 от ЗСПД:", 2, 0);
    g->addWidget(TxtSum7, 2, 1);
    label("Неизплатени суми по чл.7:", 3, 0);
    g->addWidget(TxtSumOld, 3, 1);
    label("за периода от", 3, 2);
    g->addWidget(TxtOtOld, 3, 3);
    label("до", 3, 4);
    g->addWidget(TxtDoOld, 3, 5);
    label("Забележка :", 4, 0);
    g->addWidget(TxtBelIz, 4, 1, 1, 5);
    label("Срок за изплащане от", 5, 0);
    g->addWidget(TxtOtDec, 5, 1);
    label("до", 5, 2);
    g->addWidget(TxtDoDec, 5, 3);
    g->addWidget(CmdOk, 6, 4);
    g->addWidget(CmdCancel, 6, 5);
    // Ties the dialog to the layout's size hint; the user cannot resize it.
    g->setSizeConstraint(QLayout::SetFixedSize);

    // editingFinished comes on Enter or loss of focus, so CmdOk follows finished entries and not
    // single keystrokes.
    for (QDoubleSpinBox* b : {TxtBrDeca, TxtSum6, TxtSum7, TxtSumOld})
        connect(b, &QDoubleSpinBox::editingFinished, this, &FrmPomD::leaveBox);
    for (QLineEdit* e : {TxtOtOld, TxtDoOld, TxtBelIz, TxtOtDec, TxtDoDec})
        connect(e, &QLineEdit::editingFinished, this, &FrmPomD::leaveBox);
    connect(CmdOk, &QPushButton::clicked, this, &FrmPomD::confirm);
}

ChildAid FrmPomD::shown() const
{
    ChildAid a;
    a.BrDeca = TxtBrDeca->value();
    a.SumCl6 = TxtSum6->value();
    a.SumCl7 = TxtSum7->value();
    a.SumCOl = TxtSumOld->value();
    a.OtOld = m_dates[0].second;
    a.DoOld = m_dates[1].second;
    a.BelIz = TxtBelIz->text().toStdString();
    a.OtDec = m_dates[2].second;
    a.DoDec = m_dates[3].second;
    return a;
}

bool FrmPomD::takeDates()
{
    // Bound by reference because the accepted date must land in m_dates itself. After a refusal
    // the later boxes are not looked at and keep their earlier dates.
    for (auto& [box, date] : m_dates)
        if (!frame::ui::takeDate(*box, date, *m_prompter))
            return false;
    return true;
}

void FrmPomD::leaveBox()
{
    // The result can be ignored: a refused box falls back to its last date, so shown() still gives
    // a consistent set to compare.
    takeDates();
    CmdOk->setEnabled(childAidChanges(shown(), m_month) > 0);
}

void FrmPomD::confirm()
{
    // Taken again because confirm() may run while a box holds text that has not been taken yet.
    if (!takeDates())
        return;
    const ChildAid a = shown();
    // An empty string means the values passed. Otherwise the dialog stays open, with m_result and
    // Kor untouched.
    if (const std::string errors = childAidErrors(a, m_begDat); !errors.empty()) {
        m_prompter->message(errors, frame::Icon::Stop);
        return;
    }
    // Result and flag are set before accept(), which ends the modal loop and hands control back to
    // the caller.
    m_result = a;
    Kor = true;
    accept();
}

} // namespace kb::payroll::ui
