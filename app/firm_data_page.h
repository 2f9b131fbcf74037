#pragma once

// The firm-data page's contents: the boxes bound to oOb, the change check,
// the save and cancel, the tax-scale, percentage, payment-items and bank
// buttons, the advance mode, the monthly operations and the month calendar.
// It lives inside the main window's FirmDataPage and drives that page's
// "Запис" button and calendar flag, which the window's guards read.

#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <QWidget>

#include "frame/firm_data.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kb::calendar::ui {
class MonthCalendarWidget;
}

namespace kb::app {

class FirmDataPage;

// What the page asks of the main window.
struct FirmDataHooks {
    std::function<void(bool)> changeTool;      // the toolbar's dialog buttons
    std::function<void(bool)> lockWindow;      // tree, sort options and toolbar while the calendar is edited
    std::function<void()> rebuildPersons;      // spwperson in the current order
    std::function<void()> pozLice;             // back to the selected person, pay sheet refilled
    std::function<void()> selectionChanged;    // the tree's selection handler
    std::function<void()> openUsers;           // the users' register
    std::function<void(bool)> personPagesEnabled; // the person page and the pay sheet (advance mode)
    std::function<int()> toolbarHeight;        // the main window's toolbar, which dialogs stand above
};

// One row of the bank list.
struct BankRow {
    std::string name, dialog, settingsFile;
};
// The bank list from the deduction kinds' bank flags.
std::vector<BankRow> bankRows(const frame::ZFormc& zformc);

class FirmDataView final : public QWidget {
    Q_OBJECT
public:
    // The context and the page outlive the view.
    FirmDataView(frame::ZFormc& zformc, FirmDataPage& page, FirmDataHooks hooks, QWidget* parent = nullptr);

    // The page is shown (or the firm switched): boxes, era, lists and calendar.
    void pageShown();
    // The page-switch guard shows this page: the institute's check box and
    // first monthly button, the notices box and the month closing as the
    // period stands.
    void shownAsTarget();
    // Before a firm switch closes the tables: the kind list is detached and
    // the advance mode ends ("Без Аванс" ticked again).
    void beforeSwitch();
    // The boxes as typed.
    frame::FirmForm form() const;
    // The change check.
    void checkChanged();
    // "Запис" and "Отказ".
    bool save();
    void cancel();

    std::map<std::string, QLineEdit*> texts;        // by oOb property
    std::map<std::string, QDoubleSpinBox*> numbers; // by oOb property
    QSpinBox* defOtp = nullptr;
    QPushButton* btnAnnual = nullptr;    // "годишна"
    QPushButton* btnMonthly = nullptr;   // "ДОД-месечна"
    QPushButton* btnPercent = nullptr;   // "Осигурителни проценти"
    QPushButton* btnCancel = nullptr;    // "Отказ"
    QPushButton* btnArchive = nullptr, *btnRestore = nullptr, *btnItems = nullptr, *btnAnnualAcc = nullptr,
                *btnUnits = nullptr;
    QComboBox* banks = nullptr;
    QPushButton* btnBank = nullptr;      // "Превод Банка"
    QCheckBox* chkNoAdvance = nullptr;   // "Без Аванс"
    QCheckBox* chkAdvance = nullptr;     // "Аванс "
    QCheckBox* chkAdvanceInsured = nullptr;
    QLabel* lblTdd = nullptr;
    calendar::ui::MonthCalendarWidget* calendar = nullptr;

private:
    void fill(const frame::FirmForm& f);
    void applyEra();
    void scale(char letter);
    void percentages();
    void paymentItems();
    void advanceChanged();
    void leaveIban();
    void afterSave();
    bool passwordHeld() const;
    // While the calendar is edited the page's other controls are off; each
    // gets back the state it had.
    void lockForCalendar(bool editing);
    // Enables or disables a control, or, while the calendar lock holds, the
    // state it gets back when the lock ends.
    void setEnabledUnlocked(QWidget* w, bool on);
    // A dialog at the main window's bottom right, above the toolbar.
    void place(QWidget& dialog) const;

    frame::ZFormc* m_z;          // not owned
    FirmDataPage* m_page; // not owned
    FirmDataHooks m_hooks;
    std::vector<BankRow> m_banks;
    std::string m_baseName; // the name of kind '001' while the advance mode renames it
    bool m_filling = false;
    bool m_calendarLock = false;
    std::vector<std::pair<QWidget*, bool>> m_lockedStates; // not owned
};

} // namespace kb::app
