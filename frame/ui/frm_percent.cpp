/*
 * Lays out a grid of old and new percentages, gathers it into a PercentChange and hands that to
 * replacePercentages. Leaving a new box runs checkReady(), which opens or closes the end button;
 * pressing the button runs run(), which tests the values again, reports a fault or does the
 * replacement. The caller learns the outcome from NewIzch.
 */
#include "frame/ui/frm_percent.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/percent_replace.h"
#include "frame/prompter.h"
#include "frame/ui/amount_spin_box.h"
#include "frame/ui/help_button.h"
#include "frame/ui/ui_action.h"
#include "frame/zformc.h"
#include "platform/text.h"

namespace kb::frame::ui {

namespace {

QString u(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

FrmPercent::FrmPercent(ZFormc& zformc, QWidget* parent) : QDialog(parent), m_z(&zformc)
{
    setWindowTitle(u(PercentCaption));
    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(u(PercentHelpText), this);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u("Стар Процент"), this), 0, 1);
    grid->addWidget(new QLabel(u("Нов процент"), this), 0, 2);
    // checkReady() and run() read nine boxes of each kind, so PercentFields must have exactly nine
    // entries: fewer would leave null pointers there, more would run past the arrays.
    for (std::size_t i = 0; i < PercentFields.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(new QLabel(u(PercentFields[i].label), this), row, 0);
        for (auto* boxes : {&oldBoxes, &newBoxes}) {
            auto* b = new AmountSpinBox(this);
            b->setRange(0, 99.99);
            b->setDecimals(2);
            b->setButtonSymbols(QAbstractSpinBox::NoButtons);
            (*boxes)[i] = b;
            grid->addWidget(b, row, boxes == &oldBoxes ? 1 : 2);
        }
        // Only the new boxes are watched; the old percentages are first read in run().
        connect(newBoxes[i], &QDoubleSpinBox::editingFinished, this, &FrmPercent::checkReady);
    }
    layout->addLayout(grid);
    allRecords = new QCheckBox(u(PercentAllRecords), this);
    allRecords->setChecked(true);
    // With a blank Par the box stays ticked and locked, so the change then covers all records.
    allRecords->setEnabled(!text::trim(zformc.Par).empty());
    layout->addWidget(allRecords);
    auto* buttons = new QHBoxLayout;
    btnEnd = new QPushButton(u("Край"), this);
    btnCancel = new QPushButton(u("Отказ"), this);
    btnEnd->setEnabled(false);
    buttons->addWidget(helpButton(*this, HelpContextID));
    buttons->addStretch();
    buttons->addWidget(btnEnd);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnEnd, &QPushButton::clicked, this, &FrmPercent::run);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        NewIzch = false;
        reject();
    });
}

void FrmPercent::checkReady()
{
    // Only the new percentages are filled in here, so readiness is judged without the old ones.
    PercentChange c;
    for (std::size_t i = 0; i < 9; ++i)
        c.newPct[i] = newBoxes[i]->value();
    btnEnd->setEnabled(percentChangeReady(c));
}

void FrmPercent::run()
{
    PercentChange c;
    for (std::size_t i = 0; i < 9; ++i) {
        c.oldPct[i] = oldBoxes[i]->value();
        c.newPct[i] = newBoxes[i]->value();
    }
    c.allRecords = allRecords->isChecked();
    // Asked again on the values as they are now, since the button's state dates from the last time
    // a new box was left.
    if (!percentChangeReady(c))
        return;
    const std::string fault = percentChangeFault(c);
    if (!fault.empty()) {
        m_z->prompter().message(fault, Icon::Stop, TitleAttention);
        return;
    }
    bool replaced = false;
    if (!uiAction(m_z->prompter(), [&] { replaced = replacePercentages(*m_z, c); }))
        return; // nothing replaced: the dialog stays for another try or "Отказ"
    // Closing depends on what uiAction returned, NewIzch on what replacePercentages returned; the
    // caller should go by NewIzch.
    NewIzch = replaced;
    accept();
}

} // namespace kb::frame::ui
