#pragma once

// "Осигурени лица": up to six personal numbers of co-insured persons with
// their foreigner marks, for the item of the item editor whose count box cBr
// says how many. Opened by the procedure Frm6Egn of the core through
// CoInsuredForm.

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "payroll/co_insured.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::payroll::ui {

class Frm6Egn final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Осигурени лица";

    // `valEgn` checks a personal number's check digit (empty: length only).
    Frm6Egn(int count, std::string_view zzoEgn, std::string_view zzoLnch, std::function<bool(std::string_view)> valEgn,
            frame::Prompter& prompter, QWidget* parent = nullptr);

    std::array<QLineEdit*, 6> TxtEgn{};
    std::array<QCheckBox*, 6> ChkLnch{};
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;
    bool confirmed = false;
    PackedCoInsured result;

    // Leaving a number box: the check of the first `count` entries.
    void leaveBox();
    void confirm();

private:
    std::vector<CoInsured> entries() const;

    int m_count;
    std::function<bool(std::string_view)> m_valEgn;
    frame::Prompter* m_prompter; // not owned
};

// The form the core opens, over this dialog; `valEgn` as above.
CoInsuredFormOf coInsuredDialogs(std::function<bool(std::string_view)> valEgn, QWidget* parent);

} // namespace kb::payroll::ui
