#pragma once

// The date picker "Календар": one month at a time with its rest days in red
// and official holidays in bold, the month's stored calendar data, and a
// calculator of days. Opened modally by a dialog's calendar button (the
// opener reads InitDate afterwards; the empty date means no date was chosen)
// or without blocking by the toolbar's calendar button (the take button then
// writes the date into ReVal itself).

#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "calendar/ui/month_view.h"
#include "platform/date.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kb::frame {
class Prompter;
}

namespace kb::calendar::ui {

class FrmKalen final : public QDialog {
    Q_OBJECT
public:
    // `data` is not owned and must outlive the picker.
    explicit FrmKalen(PickerData& data, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Календар";

    Date InitDate;          // the shown and chosen date
    QPointer<QWidget> ReVal; // the receiver in the non-blocking use
    // Says why a date typed into the calculator is refused; not owned. The
    // opener sets it; without one a refused date is only put back.
    frame::Prompter* prompter = nullptr;

    // Redraws the picker for InitDate (today when it is empty).
    void Init();

    // What the window shows, for tests and for painting.
    const MonthView& view() const { return m_view; }
    QComboBox* monthList() const { return m_month; }
    QComboBox* yearList() const { return m_year; }
    QPushButton* dayButton(int row, int column) const;
    QLineEdit* daysBox() const { return m_days; }
    QLineEdit* startBox() const { return m_start; }
    QLineEdit* resultBox() const { return m_result; }
    QPushButton* calculateButton() const { return m_calc; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* takeButton() const { return m_take; }
    QWidget* dataPanel() const { return m_dataPanel; }
    QLabel* calendarDaysLabel() const { return m_calDays; }
    QLabel* workingDaysLabel() const { return m_workDays; }
    QLabel* minWageLabel() const { return m_minWage; }
    QLabel* limitsLabel() const { return m_limits; }

    void reject() override; // Escape closes without a date, as the close button does

private:
    void chooseDay(int row, int column);
    // The calculator's date box by the one rule of typed dates; a refusal
    // is said through the prompter and gives nothing.
    std::optional<Date> typedDate(const QLineEdit* box) const;
    void chooseMonth(int index);
    void chooseYear(int index);
    void leaveStart();
    void runCalculator();
    void closeWithoutDate();
    void take();

    PickerData& m_data; // not owned
    MonthView m_view;
    // Controls, owned by the window.
    QComboBox* m_month = nullptr;
    QComboBox* m_year = nullptr;
    std::array<std::array<QPushButton*, 7>, MonthView::Rows> m_dayButtons{};
    QLineEdit* m_days = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_result = nullptr;
    Date m_shownStart, m_shownResult; // what the calculator's boxes last showed
    QPushButton* m_calc = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_take = nullptr;
    QWidget* m_dataPanel = nullptr;
    QLabel* m_calDays = nullptr;
    QLabel* m_workDays = nullptr;
    QLabel* m_minWage = nullptr;
    QLabel* m_limits = nullptr;
    bool m_drawing = false;
};

} // namespace kb::calendar::ui
