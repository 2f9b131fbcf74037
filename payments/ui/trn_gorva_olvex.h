#pragma once

// TrnGorvaOlvex "Автоматично осчетоводяване за Олвек": the accounting month
// and the operations of the Olvex journal. Left only through its one button;
// the caller reads month() and option() afterwards.

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::payments::ui {

class TrnGorvaOlvex final : public QDialog {
public:
    TrnGorvaOlvex(frame::ZFormc& z, int month, QWidget* parent = nullptr);

    int month() const;  // 1 to 12
    int option() const; // 1 salary accrual, 2 bank statements

    QComboBox* monthList() const { return m_month; }
    QRadioButton* accrualOption() const { return m_accrual; }
    QRadioButton* bankOption() const { return m_bank; }
    QPushButton* makeButton() const { return m_make; }

protected:
    void reject() override;

private:
    QComboBox* m_month;
    QRadioButton* m_accrual;
    QRadioButton* m_bank;
    QPushButton* m_make;
    int NextMonth = 1; // the one-month step option 2 may still apply
};

} // namespace kb::payments::ui
