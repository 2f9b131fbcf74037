/*
 * Lays out the firm-data page's own controls and passes page events on to the contents in view.
 * The enabled state of the two save buttons doubles as the record of unsaved edits, so whatever
 * enables or disables them also decides what unsavedMessage reports and whether chosen reaches the
 * contents. The contents may be absent, hence the null test before each call to view.
 */
#include "app/pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/firm_data_page.h"
#include "frame/ui/guards.h"

namespace kb::app {

using namespace kb::frame;
using namespace kb::frame::ui;

namespace {

// The captions are Cyrillic literals decoded as UTF-8, so this source must stay saved in that
// encoding.
QString u(const char* s)
{
    return QString::fromUtf8(s);
}

QPushButton* button(const char* caption, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(u(caption), parent);
    // Inside a QDialog, Enter could otherwise press such a button.
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

} // namespace

// --- FirmDataPage --------------------------------------------------------------

FirmDataPage::FirmDataPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    folderLabel = new QLabel(this);
    layout->addWidget(folderLabel);
    auto* agencies = new QHBoxLayout;
    btnNoi1 = button("НОИ", this, agencies);
    btnNoi1->setToolTip(u("Стартира програма НОИ. Ляв бутон - текуща година, десен - минали години."));
    btnNoi2 = button("НОИ", this, agencies);
    chkDataFor = new QCheckBox(u("Данни за"), this);
    agencies->addWidget(chkDataFor);
    chkNotices = new QCheckBox(u("Уведомления за"), this);
    agencies->addWidget(chkNotices);
    agencies->addStretch();
    layout->addLayout(agencies);
    auto* monthly = new QHBoxLayout;
    btnMonthly1 = button("", this, monthly);
    sickLabel = new QLabel(u("Болнични"), this);
    monthly->addWidget(sickLabel);
    // Buttons whose captions are the firm-data page's own: kept for their
    // enabled states, shown when that page is built.
    btnBooking = button("", this, monthly);
    btnPayOrder = button("", this, monthly);
    btnClose = button("", this, monthly);
    for (QPushButton* b : {btnBooking, btnPayOrder, btnClose})
        b->setVisible(false);
    monthly->addStretch();
    layout->addLayout(monthly);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    btnUsers = button("Потребители", this, buttons);
    buttons->addStretch();
    btnCalendarSave = button("Запис", this, buttons);
    // Hidden, yet its enabled state still counts in unsavedMessage and chosen.
    btnCalendarSave->setVisible(false);
    btnSave = button("Запис", this, buttons);
    // Qt creates buttons enabled; left so, a fresh page would at once report unsaved changes.
    btnCalendarSave->setEnabled(false);
    btnSave->setEnabled(false);
    layout->addLayout(buttons);
}

// An empty result means nothing is unsaved. With both buttons enabled only the calendar's message
// is returned.
std::string FirmDataPage::unsavedMessage() const
{
    if (btnCalendarSave->isEnabled())
        return guards::CalendarEditing;
    if (btnSave->isEnabled())
        return guards::FirmDataChanged;
    return {};
}

// A calendar edit in progress keeps pageShown from being called; an enabled btnSave does not.
void FirmDataPage::chosen()
{
    if (view && !btnCalendarSave->isEnabled())
        view->pageShown();
}

void FirmDataPage::shown()
{
    if (view)
        view->shownAsTarget();
}

void FirmDataPage::firmSwitched()
{
    if (view)
        view->beforeSwitch();
}

// Changes texts and visibility only, so a hidden checkbox keeps its tick.
void FirmDataPage::applyEra(const EraSwitches& e)
{
    btnMonthly1->setText(QString::fromStdString(e.firstMonthly));
    btnMonthly1->setToolTip(QString::fromStdString(e.firstMonthlyTip));
    chkDataFor->setVisible(e.showDataFor);
    sickLabel->setVisible(e.showSickLabel);
    btnNoi2->setVisible(e.secondNoiAndNotices);
    chkNotices->setVisible(e.secondNoiAndNotices);
}

// Sets btnNoi2 even while applyEra has it hidden, so its state is right once it is shown.
void FirmDataPage::setNoiButtons(bool networkFolder)
{
    btnNoi1->setEnabled(!networkFolder);
    btnNoi2->setEnabled(!networkFolder);
}

} // namespace kb::app
