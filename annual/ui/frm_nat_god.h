#pragma once

// FrmNatGod: the year and month in which the month's pay was paid, asked by
// the accumulation for the years before 2005. The caller passes the month
// after the current one; "Край" refuses a period before the current month.

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;

namespace kb::frame {
class ZFormc;
}

namespace kb::annual::ui {

class FrmNatGod final : public QDialog {
public:
    FrmNatGod(frame::ZFormc& z, int year, int month, QWidget* parent = nullptr);

    bool lRet = false;
    int year() const;
    int month() const; // 1 to 12

    // The buttons, also for the tests.
    void finish(); // "Край"
    void cancel(); // "Отказ"

    QLabel* label() const { return m_label; }
    QSpinBox* yearBox() const { return m_year; }
    QComboBox* monthList() const { return m_month; }

private:
    frame::ZFormc& m_z;
    QLabel* m_label;
    QSpinBox* m_year;
    QComboBox* m_month;
};

} // namespace kb::annual::ui
