#pragma once

// The paid-leave base dialogs of the pay sheet. LeaveBaseDialog holds their
// common current-year part: the base month (year, month list, working and
// worked days, gross, daily hours), the coefficient and the leave counters,
// filled from the person-month. "Край" is enabled by leaving a box whose
// value differs from the employment's stored row; the opener reads NewIzch
// and result() afterwards, so the person-month changes only at "Край".
// FrmGOtp, without the register, adds the past years' two totals.

#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "calendar/leave_base.h"

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::calendar::ui {

// A field of the current-year part.
enum class LeaveField {
    GOtpGod, GOtpRabD, GOtpOtrD, GOtpBrut, GOtpRabVr, RPlOtp, GOtpDopal, IPlOtp,
    RNpOtp, NOtpDopal, INpOtp, MinOtp, Brut11
};

class LeaveBaseDialog : public QDialog {
    Q_OBJECT
public:
    struct Opening {
        LeaveBase month;  // the fields of the person-month (oSm)
        LeaveBase stored; // the employment's stored row (wzPerson)
        int RabDni = 0;   // working days of the current month
        std::array<std::string, 12> months{};
    };

    bool NewIzch = false;
    const LeaveBase& result() const { return m_result; }

    QDoubleSpinBox* box(LeaveField f) const { return m_boxes.at(f); }
    QComboBox* CboMes = nullptr;   // "Месец:"
    QLineEdit* TxtKoef = nullptr;  // "К-т раб. д.:"
    QPushButton* CmdOk = nullptr;  // "Край"
    QPushButton* CmdCancel = nullptr; // "Отказ"

    // Leaving a box: false (the box keeps the focus) for a base year below
    // 1000; otherwise enables "Край" when the value differs from the stored
    // row (never for the year) and, for the working days, recomputes the
    // coefficient.
    bool leaveBox(LeaveField f);
    // Leaving the month list: false while no month is chosen.
    bool leaveMonth();
    void confirm();

protected:
    LeaveBaseDialog(Opening opening, const char* caption, QWidget* parent);
    // A box of the field in the grid, filled from the person-month.
    QDoubleSpinBox* addBox(LeaveField f, QGridLayout* grid, int row, int column, int digits, int decimals = 0);
    QComboBox* addMonthList(QGridLayout* grid, int row, int column);
    QLineEdit* addCoefficient(QGridLayout* grid, int row, int column);
    void addButtons(QGridLayout* grid, int row, int column);
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCoefficient();

    Opening m_opening;
    LeaveBase m_result;
    std::map<LeaveField, QDoubleSpinBox*> m_boxes; // owned by the dialog
};

class FrmGOtp final : public LeaveBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "База за изчисляване на годишен платен отпуск";
    explicit FrmGOtp(Opening opening, QWidget* parent = nullptr);
};

// The values of a field in a LeaveBase.
double leaveField(const LeaveBase& b, LeaveField f);
void setLeaveField(LeaveBase& b, LeaveField f, double v);

} // namespace kb::calendar::ui
