/*
 * Asks for the year and month of payment in a modal dialog that starts from the caller's values.
 * The current period in z.oOb supplies both the month named in the prompt and the earliest period
 * finish() lets through. lRet carries the outcome: it turns true just before accept(), while a
 * refusal or cancel() sets it to false.
 */
#include "annual/ui/frm_nat_god.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"

namespace kb::annual::ui {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

} // namespace

FrmNatGod::FrmNatGod(frame::ZFormc& z, int year, int month, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_z(z)
{
    const frame::ZPbl& ob = *z.oOb;
    setModal(true);
    setWindowTitle(q("Натрупване на облагаемия доход за годишно облагане"));
    // CurMes counts from 1 and Mesec from 0. A CurMes outside 1 to 12 leaves the name blank
    // instead of becoming an index.
    const std::string current =
        ob.CurMes >= 1 && ob.CurMes <= 12 ? ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)] : std::string();
    m_label = new QLabel(q("Въведете годината и месеца, в който са изплатени заплатите за месец " + current + "'" +
                           std::to_string(ob.CurGod)),
                         this);
    m_label->setWordWrap(true);
    setMinimumWidth(440);
    m_year = new QSpinBox(this);
    m_year->setRange(1990, 2099);
    m_year->setValue(year);
    m_month = new QComboBox(this);
    for (const std::string& name : ob.Mesec)
        m_month->addItem(q(name));
    m_month->setCurrentIndex(month >= 1 && month <= 12 ? month - 1 : 0);
    auto* done = new QPushButton(q("Край"), this);
    auto* cancelButton = new QPushButton(q("Отказ"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] { finish(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_label, 0, 0, 1, 2);
    grid->addWidget(m_year, 1, 0);
    grid->addWidget(m_month, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(done);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
}

int FrmNatGod::year() const { return m_year->value(); }
int FrmNatGod::month() const { return m_month->currentIndex() + 1; }

void FrmNatGod::finish()
{
    const frame::ZPbl& ob = *m_z.oOb;
    // Year times 12 plus month puts periods on one scale across a new year: December 2004 gives
    // 24060, January 2005 gives 24061. The current month itself passes, as only a smaller number
    // is refused.
    if (year() * 12 + month() < ob.CurGod * 12 + ob.CurMes) {
        m_z.prompter().message("Грешно въведени месец или година. Коригирайте ги!", frame::Icon::Stop);
        lRet = false;
        return;
    }
    lRet = true;
    accept();
}

void FrmNatGod::cancel()
{
    lRet = false;
    reject();
}

} // namespace kb::annual::ui
