/*
 * Asks for the accounting month and the kind of operation for the Olvex journal. The caller passes
 * a starting month, and choosing the bank statements may move it once through
 * olvexMonthAfterOption2(). NextMonth holds that pending step and is cleared when it is used or
 * when the user picks a month. The button accepts, after which the caller reads the results.
 */
#include "payments/ui/trn_gorva_olvex.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/olvex_journal.h"

namespace kb::payments::ui {

namespace {

QString u(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TrnGorvaOlvex::TrnGorvaOlvex(frame::ZFormc& z, int month, QWidget* parent) : QDialog(parent)
{
    setObjectName("TrnGorvaOlvex");
    setWindowTitle(u(OlvexCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    m_month = new QComboBox(this);
    // Without a period object the months are listed as 1 to 12 instead of by name.
    for (int i = 0; i < 12; ++i)
        m_month->addItem(z.oOb ? u(z.oOb->Mesec[static_cast<std::size_t>(i)]) : QString::number(i + 1));
    // Month 12 selects index 11; a value outside 1 to 12 falls back to the first month.
    m_month->setCurrentIndex(month >= 1 && month <= 12 ? month - 1 : 0);
    m_accrual = new QRadioButton(u("Начисляване на заплати"), this);
    m_bank = new QRadioButton(u("Осчетоводяване на банковите извлечения"), this);
    m_accrual->setChecked(true);
    m_make = new QPushButton(u(OlvexButton), this);

    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(new QLabel(u("Счетоводен месец за Олвек:"), this));
    monthRow->addWidget(m_month, 1);
    auto* options = new QGroupBox(this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(m_accrual);
    optionsLayout->addWidget(m_bank);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(monthRow);
    layout->addWidget(options);
    layout->addWidget(m_make);

    // A month picked by hand turns the step off; option 2 applies it once.
    connect(m_month, &QComboBox::activated, this, [this](int) { NextMonth = 0; });
    // toggled also fires when the option is switched off, and that must leave the month alone.
    connect(m_bank, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        // The function works with months from 1 and the list with rows from 0. Setting the row
        // from code does not emit activated, so the step is cleared separately below.
        m_month->setCurrentIndex(olvexMonthAfterOption2(this->month(), NextMonth) - 1);
        NextMonth = 0;
    });
    connect(m_make, &QPushButton::clicked, this, &QDialog::accept);
}

int TrnGorvaOlvex::month() const
{
    return m_month->currentIndex() + 1;
}

int TrnGorvaOlvex::option() const
{
    return m_bank->isChecked() ? 2 : 1;
}

void TrnGorvaOlvex::reject()
{
    // No cancel: Escape does not leave the dialog.
}

} // namespace kb::payments::ui
