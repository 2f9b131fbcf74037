/*
 * Shows the scale held in m_core as one row of controls per band and writes each edit straight
 * back into m_core.Dod. The rows start locked; askChange() unlocks them after a question, a new
 * band count rebuilds them all, and leaving an upper bound lets the core recompute before the row
 * is shown again. saveScale() passes the result to the core and hides the dialog if the core took
 * it. Row i always stands for Dod[i - 1], except that the last row edits the bound of the one
 * before it.
 */
#include "frame/ui/frm_tax_scale.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frame/keyed_formulas.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"

namespace kb::frame::ui {

namespace {

QString u(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QDoubleSpinBox* amountBox(QWidget* parent)
{
    auto* b = new AmountSpinBox(parent);
    b->setRange(0, 999999.99);
    b->setDecimals(2);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

} // namespace

FrmTaxScale::FrmTaxScale(const ZPbl& oOb, char letter, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_core(oOb, letter),
      m_prompter(&prompter)
{
    setWindowTitle(u(TaxScaleCaption));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u("Брой граници"), this));
    count = new QSpinBox(this);
    count->setRange(MinTaxBands, MaxTaxBands);
    count->setValue(m_core.Gr);
    count->setEnabled(false);
    top->addWidget(count);
    top->addStretch();
    layout->addLayout(top);
    m_rowsHost = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    layout->addWidget(m_rowsHost);
    auto* buttons = new QHBoxLayout;
    btnChange = new QPushButton(u("Промяна"), this);
    btnSave = new QPushButton(u("Запис"), this);
    btnEnd = new QPushButton(u("Край"), this);
    btnSave->setEnabled(false);
    for (QPushButton* b : {btnChange, btnSave, btnEnd})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btnChange, &QPushButton::clicked, this, &FrmTaxScale::askChange);
    connect(btnSave, &QPushButton::clicked, this, &FrmTaxScale::saveScale);
    // Hides without setting a dialog result, as saveScale() does, so the result cannot tell a save
    // from a plain exit.
    connect(btnEnd, &QPushButton::clicked, this, &QDialog::hide);
    // The count acts only while editing and only when it differs from the core's, so the rows are
    // not rebuilt for nothing. They come back enabled, since editing is already on.
    connect(count, &QSpinBox::valueChanged, this, [this](int n) {
        if (!m_editing || n == m_core.Gr)
            return;
        m_core.setCount(n);
        buildRows(true);
    });
    buildRows(false);
}

void FrmTaxScale::buildRows(bool enabled)
{
    // Deleting the holder deletes the row's controls and their connections too. The count box lies
    // outside the rows, so its signal can rebuild them without destroying its own sender.
    for (Row& r : m_rows)
        delete r.holder;
    m_rows.clear();
    const int n = static_cast<int>(m_core.Dod.size());
    for (int i = 1; i <= n; ++i) {
        Row r;
        r.holder = new QWidget(r.holder);
        auto* line = new QHBoxLayout(r.holder);
        if (i >= 2 && i <= n - 1) {
            line->addWidget(new QLabel(u("от"), r.holder));
            r.lower = new QLineEdit(r.holder);
            r.lower->setReadOnly(true);
            r.lower->setEnabled(false);
            line->addWidget(r.lower);
        }
        line->addWidget(new QLabel(i < n ? u("до") : u("над"), r.holder));
        r.upper = amountBox(r.holder);
        line->addWidget(r.upper);
        // The last band has no upper bound and shows the one below it: with n = 5, bands 4 and 5
        // both use index 3. This needs at least two bands, as n - 2 would otherwise be negative.
        const std::size_t boundOf = static_cast<std::size_t>(i < n ? i - 1 : n - 2);
        // The value is set before the signal is connected, so that filling the box does not write
        // its two-decimal rounding back into the core.
        r.upper->setValue(m_core.Dod[boundOf][0]);
        connect(r.upper, &QDoubleSpinBox::valueChanged, this, [this, boundOf](double v) { m_core.Dod[boundOf][0] = v; });
        connect(r.upper, &QDoubleSpinBox::editingFinished, this, [this, i] { leaveUpper(i); });
        if (i >= 3) {
            r.fixed = amountBox(r.holder);
            r.fixed->setValue(m_core.Dod[static_cast<std::size_t>(i - 1)][1]);
            connect(r.fixed, &QDoubleSpinBox::valueChanged, this,
                    [this, i](double v) { m_core.Dod[static_cast<std::size_t>(i - 1)][1] = v; });
            line->addWidget(r.fixed);
            line->addWidget(new QLabel(u("+"), r.holder));
        }
        if (i >= 2) {
            r.rate = new QSpinBox(r.holder);
            r.rate->setRange(0, 99);
            r.rate->setValue(static_cast<int>(m_core.Dod[static_cast<std::size_t>(i - 1)][2]));
            connect(r.rate, &QSpinBox::valueChanged, this,
                    [this, i](int v) { m_core.Dod[static_cast<std::size_t>(i - 1)][2] = v; });
            line->addWidget(r.rate);
        }
        r.caption = new QLabel(r.holder);
        line->addWidget(r.caption);
        for (QWidget* w : std::initializer_list<QWidget*>{r.upper, r.fixed, r.rate})
            if (w)
                w->setEnabled(enabled);
        // The holder was made without a parent; adding it to this layout makes it a child of
        // m_rowsHost, which then owns it.
        m_rowsLayout->addWidget(r.holder);
        m_rows.push_back(r);
        // Must follow push_back, because refreshRow() finds the row in m_rows.
        refreshRow(i);
    }
    adjustSize();
}

void FrmTaxScale::refreshRow(int band)
{
    Row& r = m_rows[static_cast<std::size_t>(band - 1)];
    r.caption->setText(QString::fromStdString(m_core.bandCaption(band)));
    if (r.lower)
        r.lower->setText(QString::number(m_core.lowerShown(band), 'f', 2));
    if (r.fixed) {
        // Without the blocker, setValue would fire valueChanged and store the box's rounded or
        // clamped amount over the core's own.
        const QSignalBlocker block(r.fixed);
        r.fixed->setValue(m_core.Dod[static_cast<std::size_t>(band - 1)][1]);
    }
}

void FrmTaxScale::leaveUpper(int band)
{
    // Band 1 has neither a lower bound nor a fixed amount to bring up to date.
    if (band <= 1 || band > static_cast<int>(m_rows.size()))
        return;
    // The core goes first, since refreshRow() re-reads the caption, the lower bound and the fixed
    // amount from it. Only this band's row is shown anew.
    m_core.saynad(band);
    refreshRow(band);
}

void FrmTaxScale::askChange()
{
    if (m_prompter->ask(MsgScaleAskChange, Answer::No, Icon::Question, TitleAttention) != Answer::Yes)
        return;
    // Nothing here sets this back, so the dialog stays in editing for the rest of its life, even
    // when hidden and shown again.
    m_editing = true;
    btnSave->setEnabled(true);
    btnChange->setEnabled(false);
    count->setEnabled(true);
    for (Row& r : m_rows)
        for (QWidget* w : std::initializer_list<QWidget*>{r.upper, r.fixed, r.rate})
            if (w)
                w->setEnabled(true);
}

void FrmTaxScale::saveScale()
{
    // When the core does not save, the dialog stays open with the entries as they are.
    if (m_core.save(*m_prompter))
        hide();
}

} // namespace kb::frame::ui
