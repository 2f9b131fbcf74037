#pragma once

// "Въвеждане на социални помощи за деца": the child aid of the person's
// month before 2009. The nine values of the person-month; "Край" checks them
// and puts them into it (Kor), the pay sheet recomputes and its save stores
// them in zSpd.

#include <QDialog>
#include <array>
#include <utility>

#include "payroll/child_aid.h"

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::payroll::ui {

class FrmPomD final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Въвеждане на социални помощи за деца";

    // `month` is the person-month's values, `begDat` the first day of the
    // current month; `prompter` is not owned.
    FrmPomD(const ChildAid& month, Date begDat, frame::Prompter& prompter, QWidget* parent = nullptr);

    bool Kor = false;
    const ChildAid& result() const { return m_result; }

    QDoubleSpinBox *TxtBrDeca = nullptr, *TxtSum6 = nullptr, *TxtSum7 = nullptr, *TxtSumOld = nullptr;
    QLineEdit *TxtOtOld = nullptr, *TxtDoOld = nullptr, *TxtBelIz = nullptr, *TxtOtDec = nullptr,
              *TxtDoDec = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;

    // What the boxes hold now; a date box stands for the last date it took.
    ChildAid shown() const;
    // Leaving a box: "Край" on when a value differs from the person-month.
    void leaveBox();
    // Each date box's text into its date; false after the first refusal,
    // which puts that box's date back.
    bool takeDates();
    void confirm();

private:
    ChildAid m_month;
    ChildAid m_result;
    Date m_begDat;
    std::array<std::pair<QLineEdit*, Date>, 4> m_dates{}; // the date boxes and the dates they took
    frame::Prompter* m_prompter; // not owned
};

} // namespace kb::payroll::ui
