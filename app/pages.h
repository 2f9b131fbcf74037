#pragma once

// The four pages of the page frame (and the fifth of the "VKOM" mode) as the
// main window sees them. Their contents belong to their own subsystems; here
// each page holds only the controls that the main window's start-up,
// activation, guards and tree set or read, and meets the shell through the
// page interface (frame/ui/page.h).

#include <QWidget>

#include "frame/ui/era_switches.h"
#include "frame/ui/page.h"
#include "payroll/ui/kom_page.h"
#include "payroll/ui/pay_sheet_page.h"
#include "personnel/ui/person_page.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kb::app {

// "Кадрови  данни": the person page (personnel/ui/person_page.h).
using PersonPage = personnel::ui::PersonPage;

// "Месечни изменения": the person's pay sheet (payroll/ui/pay_sheet_page.h).
using PaySheetPage = payroll::ui::PaySheetPage;

// "Командировки": the client's real-salary page of the "VKOM" mode (payroll/ui/kom_page.h).
using KomPage = payroll::ui::KomPage;

// "Общи данни": the firm data, the calendar and the monthly operations.
class FirmDataView;

class FirmDataPage final : public QWidget, public frame::ui::Page {
    Q_OBJECT
public:
    explicit FirmDataPage(QWidget* parent = nullptr);

    static constexpr const char* Caption = "Общи данни";

    QWidget* widget() override { return this; }
    QString caption() const override { return QString::fromUtf8(Caption); }
    // The calendar edited, else the firm data changed.
    std::string unsavedMessage() const override;
    // The page's set-up (unless the calendar is edited).
    void chosen() override;
    // The agencies' controls and the month closing as the period stands.
    void shown() override;
    void firmSwitched() override;

    // The page's contents (firm_data_page.h); not owned, set by the shell.
    FirmDataView* view = nullptr;

    QPushButton* btnNoi1 = nullptr;   // "НОИ": the institute's program
    QPushButton* btnNoi2 = nullptr;   // "НОИ": the contract-notification program
    QCheckBox* chkNotices = nullptr;  // "Уведомления за"
    QCheckBox* chkDataFor = nullptr;  // "Данни за"
    QLabel* sickLabel = nullptr;      // "Болнични"
    QPushButton* btnMonthly1 = nullptr; // the first monthly button
    QPushButton* btnUsers = nullptr;  // "Потребители"
    QPushButton* btnSave = nullptr;   // "Запис": enabled while the firm data holds changes
    QPushButton* btnCalendarSave = nullptr; // the calendar's Save: enabled while it is edited
    QPushButton* btnClose = nullptr;  // the calendar's month closing
    QPushButton* btnBooking = nullptr;
    QPushButton* btnPayOrder = nullptr;
    QLabel* folderLabel = nullptr;

    void applyEra(const frame::ui::EraSwitches& e);
    // The two "НОИ" buttons: off for a firm on a network folder.
    void setNoiButtons(bool networkFolder);
};

} // namespace kb::app
