#pragma once

// "Въвеждане и корекции на база за изчислявани на платен отпуск за текуща и
// минали години": the current-year part of the paid-leave base with the
// unpaid-leave allowances, and the register of past years' leave of the
// employment (balance line and usage line). Register changes go through
// PastLeave, which writes them at once: they survive the dialog's "Отказ".

#include <array>
#include <functional>
#include <vector>

#include "calendar/leave_base.h"
#include "calendar/ui/frm_gotp.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kb::frame {
class Prompter;
}

namespace kb::calendar::ui {

class FrmNOtp final : public LeaveBaseDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption =
        "Въвеждане и корекции на база за изчислявани на платен отпуск за текуща и минали години";
    static constexpr int HelpContextID = 20100;

    // `past` and `prompter` are not owned and must outlive the dialog; the
    // prompter shows what a register action throws.
    FrmNOtp(Opening opening, PastLeave& past, frame::Prompter& prompter, QWidget* parent = nullptr);

    // The ten boxes of a register line: days, sum, then the percentages
    // (pension, accident, sickness and maternity, unemployment, universal
    // pension fund, health, supplementary I and II).
    using Line = std::array<QDoubleSpinBox*, 10>;

    QComboBox* CboGod = nullptr; // "Начислен отпуск за"
    Line balance{};
    QPushButton *BalDelete = nullptr, *BalSave = nullptr, *BalCancel = nullptr;
    QLineEdit* TxtOstatak = nullptr; // "Остатък дни:"
    QSpinBox* TxtVGod = nullptr;     // year of use
    QSpinBox* TxtVMes = nullptr;     // month of use
    Line usage{};
    QPushButton *UsePrev = nullptr, *UseNext = nullptr;
    QLabel* LblPos = nullptr;
    QPushButton *UseNew = nullptr, *UseEdit = nullptr, *UseDelete = nullptr, *UseSave = nullptr,
                *UseCancel = nullptr;

    // Every change of the year box.
    void chooseYear();
    void saveBalance();
    void deleteBalance();
    void cancelBalance();
    void newUsage();
    void editUsage();
    void deleteUsage();
    void saveUsage();
    void cancelUsage();
    void move(int step);
    // Leaving the year of use: proposes the percentages while the line is all 0.
    void leaveUseYear();
    // Leaving the month of use: false while it is not 1 to 12.
    bool leaveUseMonth();

private:
    QWidget* registerPart();
    Line lineBoxes(QWidget* parent, bool usageLine);
    void readYears();
    void enableLine(const Line& line, bool on);
    void enableBalance(bool on);
    void enableUsageButtons(bool on);
    void clearUsage();
    void showUsage(int index);
    void putPercents(const Line& line, const FundPercents& p);
    FundPercents percentsOf(const Line& line) const;
    int year() const;
    void guarded(const std::function<void()>& action);

    PastLeave* m_past;          // not owned
    frame::Prompter* m_prompter; // not owned
    PastLeave::YearView m_view;
    int m_pos = -1; // the usage row shown
};

} // namespace kb::calendar::ui
