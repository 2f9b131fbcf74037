#pragma once

// frmDek6 "Коригиране, създаване, разпечатване  и текстови файлове": looks
// at, corrects and creates the Declaration 6 rows of any stored month, lists
// the declarations made, and leaves the saved rows in its cursor Dekl6 for
// Make_D6 and the printout.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/record.h"
#include "declarations/d6_editor.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations::ui {

class FrmDek6 final : public QDialog {
public:
    // Prints the list of declarations (the layout Deklar_6) over its rows.
    using ListPrinter = std::function<void(const std::vector<data::Record>& rows)>;

    FrmDek6(frame::ZFormc& z, ListPrinter listPrinter = {}, QWidget* parent = nullptr);

    bool Dod8 = false;
    bool lRet = false;
    std::vector<data::Record> Dekl6; // stays after the dialog is gone

    // The controls, also for tests.
    QComboBox* yearBox() const { return m_year; }
    QComboBox* monthList() const { return m_month; }
    QComboBox* kindList() const { return m_kind; }
    QSpinBox* corrBox() const { return m_kor; }
    QDoubleSpinBox* left(int i) const { return m_left[i]; }   // Doo, UchF, Unff, Ppf, Zzo, Gvz, Dan38
    QDoubleSpinBox* right(int i) const { return m_right[i]; }
    QLineEdit* leftDate() const { return m_dateL; }
    QLineEdit* rightDate() const { return m_dateR; }
    QPushButton* civilButton() const { return m_civil; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* saveButton() const { return m_save; }

    // The actions of the buttons and of leaving the date boxes.
    void yearChanged();
    void monthChanged();
    void kindChanged();
    void civil();    // "Гражд. догов. - 4"
    void next();     // ">>"
    void save();     // "Запис и Разпечатване"
    void list();     // "Справка"
    bool checkLeftDate();
    bool checkRightDate();

    // The choice as the boxes hold it.
    D6Choice choice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkDod8();
    void load(bool withKind); // checkval
    void fill();              // filldek
    void enableBoxes();       // enabdiseb
    void reset();
    void setRight(bool enabled);
    // The amounts shown with the two payment dates as read.
    D6Values values(const Date& paid, const Date& paidCivil) const;

    frame::ZFormc& m_z;
    ListPrinter m_print;
    std::filesystem::path m_firm;
    std::size_t m_at = 0;
    bool m_filling = false;
    QComboBox* m_year;
    QComboBox* m_month;
    QComboBox* m_kind;
    QSpinBox* m_kor;
    QDoubleSpinBox* m_left[7];
    QDoubleSpinBox* m_right[7];
    QLineEdit* m_dateL;
    QLineEdit* m_dateR;
    QPushButton* m_civil;
    QPushButton* m_next;
    QPushButton* m_save;
};

} // namespace kb::declarations::ui
