#pragma once

// "Въвеждане на информация за изплащане на обезщетения от НОИ": the dialog of
// the benefit-document form. It shows the boxes and flags of the core form
// (benefits/frm_bol.h), takes the user's entries back into it before each
// operation and closes when an operation says so. The pay sheet reads Kor
// after the modal showing.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "benefits/frm_bol.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kb::calendar::ui {
class FirmPickerData;
}

namespace kb::benefits::ui {

class FrmBolDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Въвеждане на информация за изплащане на обезщетения от НОИ";
    static constexpr int HelpContextID = 20300;

    // `toolbarHeight` places the dialog at the bottom right of the main
    // window after each change of its width.
    FrmBolDialog(frame::ZFormc& z, QWidget* parent = nullptr, int toolbarHeight = 0,
                 std::function<Date()> today = &Date::today);
    ~FrmBolDialog() override;

    FrmBol& form() { return m_form; }
    bool Kor() const { return m_form.Kor; }

    // The dialog as it stands after an operation of the form (also after a
    // test changed the form directly).
    void showForm();

    // Controls, by the names of the form.
    QComboBox* Combo1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr;
    QLabel* endLabel = nullptr;
    QComboBox* Combo3 = nullptr;
    QListWidget* List1 = nullptr;
    QLabel* codesLabel = nullptr;
    QLineEdit* Text6 = nullptr;
    QLabel* countLabel = nullptr;
    QSpinBox* Text22 = nullptr;
    QCheckBox* Check2 = nullptr;
    QLabel* Label9 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* Text7 = nullptr;
    QGroupBox* panel = nullptr;
    QLineEdit *Text8 = nullptr, *Text9 = nullptr, *Text10 = nullptr, *Text11 = nullptr, *Text12 = nullptr,
              *Text13 = nullptr, *Text14 = nullptr, *Text15 = nullptr, *Text16 = nullptr, *Text17 = nullptr,
              *Text19 = nullptr, *Text20 = nullptr, *Text21 = nullptr;
    QComboBox *Combo4 = nullptr, *Combo5 = nullptr, *Combo6 = nullptr, *Combo7 = nullptr;
    QDoubleSpinBox* Text18 = nullptr;
    QPushButton* calendarButton = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr; // "Запис", "Изтриване", "Отказ"
    // The Word appendices: Check3 .. Check12 and the Word button.
    QCheckBox* Appendix[10] = {};
    QPushButton* wordButton = nullptr;
    std::string KlDt; // the box that last lost the focus

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildSheetBoxes(QGridLayout& grid, int& row);
    void buildBankBoxes(QGridLayout& grid, int& row);
    void buildButtons(QGridLayout& grid, int& row);
    void buildAppendices(QGridLayout& grid, int& row);
    void buildPanel();
    void nameBoxes();
    void connectSheetBoxes();
    void connectButtons();
    // The boxes into the form; false when a date box was refused.
    bool pull();
    // Runs an operation of the form with the boxes taken first and shown after;
    // what the core throws is shown, never passed on.
    void run(const std::function<void()>& op);
    void openPicker();
    void place();
    void ImaWord();

    frame::ZFormc* m_z; // not owned
    FrmBol m_form;
    int m_toolbarHeight = 0;
    bool m_showing = false;
    std::unique_ptr<calendar::ui::FirmPickerData> m_pickerData;
};

// The pay sheet's "Обезщетения за НОИ": the dialog created, shown through
// `run` (the page's modal showing) with the sheet's reload for a booked
// previous-month correction; true when absences were added (Kor).
bool runFrmBol(frame::ZFormc& z, QWidget* parent, const std::function<void(QDialog&)>& run,
               const std::function<void()>& reload, int toolbarHeight);

} // namespace kb::benefits::ui
