#pragma once

// "Данни от други работодатели  за  текущия месец и данни за годишно
// преизчисляване": the eight amounts of the current month from other
// employers (into the person-month at "Край"; the pay sheet's save stores
// them), and the employment's annual-taxation register row of a month
// worked, stored at once.

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "payroll/other_employers.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kb::frame {
class Prompter;
}

namespace kb::payroll::ui {

class FrmDrRab final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption =
        "Данни от други работодатели  за  текущия месец и данни за годишно преизчисляване";
    static constexpr int HelpContextID = 20200;

    // `month` takes the current-month values at "Край"; `annual` is the
    // employment's register; `months` the twelve month names. None is owned.
    FrmDrRab(ObstSum& month, AnnualRegister& annual, int curGod, const std::array<std::string, 12>& months,
             frame::Prompter& prompter, QWidget* parent = nullptr);

    bool NewGod = true;  // the month worked chosen has no register row
    bool ChNatr = false; // an annual box differs from what was loaded
    bool NewIzch = false;

    // The current-month boxes in the order of OtherEmployersFields, the
    // annual ones in the order of AnnualAmountFields.
    std::array<QDoubleSpinBox*, 8> TxtDr{};
    std::array<QDoubleSpinBox*, 20> TxtGod{};
    QComboBox* CboZaGod = nullptr; // "Доход за год."
    QComboBox* CboZaMes = nullptr;
    QComboBox* CboGod = nullptr;   // "Заплата за год.:"
    QComboBox* CboMes = nullptr;
    QLabel* LblDobD10 = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;

    // Loads the annual part for a month worked.
    void RunGod(int year, int month);
    // Recounts the differences: ChNatr and "Край".
    void Change();
    void confirm();

private:
    OtherEmployers shownMonth() const;
    AnnualRow shownRow() const;
    // A year box left: a year of 1990 or earlier is refused (the text before
    // it comes back); true when the box holds an acceptable year or nothing.
    bool acceptYear(QComboBox* box, QString& accepted);
    void workedChosen();

    ObstSum* m_month;             // not owned
    AnnualRegister* m_annual;     // not owned
    frame::Prompter* m_prompter;  // not owned
    OtherEmployers m_opened;
    AnnualRow m_loaded;           // the row of the month worked loaded last (zeros when NewGod)
    std::optional<std::pair<int, int>> m_loadedWorked; // its year and month
    QString m_zaGodText, m_godText; // the year boxes' last accepted texts
};

} // namespace kb::payroll::ui
