#pragma once

// "Среднодневно брутно възнаграждение за временна неработоспособност": the
// six closed months of the sickness-benefit base as a grid, newest first,
// with the column totals, the employer-paid days of the year (BolDoo) and
// the averages at 80 % and 90 %. The opener hands in the strings of the
// person-month and reads NewIzch and result() afterwards: nothing reaches the
// person-month before "Край".

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "calendar/sick_base.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kb::calendar::ui {

class FrmBBol final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Среднодневно брутно възнаграждение за временна неработоспособност";

    struct Opening {
        SickBase base;
        int currentMonth = 1;                 // CurMes
        std::array<std::string, 12> months{}; // the month names
        // SrBolN of the person-month at the fraction: the opening averages,
        // with the service message.
        std::function<double(double procBol)> srBolN;
    };
    explicit FrmBBol(Opening opening, QWidget* parent = nullptr);

    bool NewIzch = false;
    // The strings and BolDoo as confirmed (the opening ones until "Край").
    const SickBase& result() const { return m_result; }

    // The column's total; also enables "Край" and refreshes both averages.
    double SumCol(SickBaseGrid::Column c);
    double SrBol89(double nPr) const { return m_grid.SrBol89(nPr); }

    QDoubleSpinBox* box(int row, SickBaseGrid::Column c) const { return m_boxes[row - 1][c]; }
    QLabel* monthLabel(int row) const { return m_monthLabels[row - 1]; }
    QLineEdit* total(SickBaseGrid::Column c) const { return m_totals[c]; }
    QSpinBox* TxtBolOtRab = nullptr;
    QLineEdit* TxtSr80 = nullptr;
    QLineEdit* TxtSr90 = nullptr;
    QPushButton* CmdOk = nullptr;     // "Край"
    QPushButton* CmdCancel = nullptr; // "Отказ"

    // Leaving a box of the grid: its value into the grid, its column's total.
    void leaveBox(int row, SickBaseGrid::Column c);
    void confirm();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showTotal(SickBaseGrid::Column c);

    SickBaseGrid m_grid;
    SickBase m_result;
    std::array<std::array<QDoubleSpinBox*, SickBaseGrid::ColumnCount>, 6> m_boxes{};
    std::array<QLabel*, 6> m_monthLabels{};
    std::array<QLineEdit*, SickBaseGrid::ColumnCount> m_totals{};
};

} // namespace kb::calendar::ui
