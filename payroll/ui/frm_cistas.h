#pragma once

// "Изчиляване на заплата": the basic salary that yields a desired net pay for
// the selected person's month. The person page's basic-salary box opens it
// through grossFromNetInto; the result goes into the box when accepted, and
// the page's own save stores it.

#include <QDialog>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll::ui {

class FrmCistas final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Изчиляване на заплата";

    explicit FrmCistas(frame::ZFormc& z, QWidget* parent = nullptr);

    double Zap = 0;    // the salary accepted
    bool lRet = false; // "Запомни" pressed

    QDoubleSpinBox* TxtNet = nullptr;  // "Чиста сума:"
    QDoubleSpinBox* TxtPrag = nullptr; // "Праг:"
    QCheckBox* ChkKlas = nullptr;      // "Изчисляване на клас"
    QDoubleSpinBox* TxtStag = nullptr; // "Стаж години:"
    QLabel* LblZap = nullptr;
    QDoubleSpinBox* TxtZap = nullptr;  // "Заплата:", hidden until computed
    QPushButton* CmdCalc = nullptr;    // "Изчисли"
    QPushButton* CmdTake = nullptr;    // "Запомни"
    QPushButton* CmdCancel = nullptr;  // "Отказ"

    void calculate();
    void take();

private:
    // A changed input: "Изчисли" only with a net above 0; the result hidden.
    void inputChanged();

    frame::ZFormc* m_z; // not owned
};

// The person page's routine: with a person selected, the toolbar off, the
// dialog modal, the toolbar on again; `intoBox` gets Zap when it was accepted.
// True when a salary was put into the box.
bool grossFromNetInto(frame::ZFormc& z, QWidget* parent, const std::function<void(bool)>& changeTool,
                      const std::function<void(double)>& intoBox);

} // namespace kb::payroll::ui
