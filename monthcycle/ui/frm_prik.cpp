/*
 * Lets the user adjust the proposed calendar of the next month and returns its day digits. The
 * constructor loads the proposal into the context's oKal and then sets up the calendar widget for
 * the month closing. Pressing the save button copies the shown days to m_days, and a saved signal
 * that asks for closing ends the dialog.
 */
#include "monthcycle/ui/frm_prik.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "calendar/kalen.h"
#include "calendar/ui/month_calendar_widget.h"
#include "frame/zformc.h"
#include "platform/date.h"

namespace kb::monthcycle::ui {

FrmPrik::FrmPrik(frame::ZFormc& z, const CalendarProposal& p, QWidget* parent)
    : QDialog(parent), m_z(z), m_days(p.vidDen)
{
    setObjectName("FrmPrik");
    setWindowTitle(QString::fromUtf8(CaptionFrmPrik.data(), static_cast<int>(CaptionFrmPrik.size())));
    // No close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // The day map takes the proposal.
    calendar::Kalen& kal = *z.oKal;
    // oKal must be set, and vidDen must hold one digit for each day of the month: its length gives
    // BrDni and, through it, EndDate.
    kal.VidDen = p.vidDen;
    kal.BrDni = static_cast<int>(p.vidDen.size());
    kal.aKal.clear(); // day d at d - 1, as a loaded month has it
    kal.RabDni = 0;
    // The digits 0110 give the entries 000, 001, 001, 000 and a RabDni of 2.
    for (char c : p.vidDen) {
        kal.aKal.push_back(std::string("00") + c);
        kal.RabDni += c == '1';
    }
    kal.BegDate = *Date::fromYmd(p.year, static_cast<unsigned>(p.month), 1);
    // The first day counts as well: with 31 days, 30 are added to the 1st.
    kal.EndDate = kal.BegDate.addDays(kal.BrDni - 1);
    kal.God = std::to_string(p.year);
    // Padded to two characters: 3 becomes " 3", while 10 stays "10".
    kal.Mes = (p.month < 10 ? " " : "") + std::to_string(p.month);
    kal.Kod = p.kod;

    Conkalen = new calendar::ui::MonthCalendarWidget(z, this);
    Conkalen->setObjectName("Conkalen");
    Conkalen->core().Mes = p.month;
    Conkalen->core().Prik = true;
    Conkalen->core().Kod = p.kod;
    Conkalen->fillkal(p.year, p.month, p.kod, false);
    Conkalen->Combo1->setEnabled(false);
    Conkalen->EnDsBtn(true);
    Conkalen->btnCancel->setEnabled(false);
    Conkalen->Command1->hide();

    auto* box = new QVBoxLayout(this);
    box->addWidget(Conkalen);

    // What the save stores is what stands before it.
    connect(Conkalen->btnSave, &QPushButton::pressed, this, [this] { m_days = shownDays(); });
    connect(Conkalen, &calendar::ui::MonthCalendarWidget::saved, this,
            [this](const calendar::ConKalen::SaveOutcome& outcome) {
                if (outcome.closeDialog) {
                    Conkalen->EnDsBtn(false);
                    accept();
                }
            });
}

std::string FrmPrik::shownDays() const
{
    // m_days sets the number of days; it keeps its length, as one digit is written for each day.
    std::string d;
    for (int day = 1; day <= static_cast<int>(m_days.size()); ++day)
        d += Conkalen->core().isRest(day) ? '0' : '1';
    return d;
}

std::string runFrmPrik(frame::ZFormc& z, const CalendarProposal& proposal, QWidget* parent)
{
    FrmPrik dialog(z, proposal, parent);
    // The result code is not needed, since reject() does nothing and accept() ends the dialog.
    dialog.exec();
    return dialog.days();
}

} // namespace kb::monthcycle::ui
