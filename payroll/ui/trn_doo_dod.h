#pragma once

// "Трансфер на Осигуровки и  ДОД": one step of the chain of units that
// carries each employment's month into the same person's employment of the
// next unit ("Трансфер"), or the chain started anew ("Нулиране"). Opened by
// the firm-data page's "Осигурителни проценти" while the firm folder holds
// DAN_EMI.DBF; when NewIzch is true afterwards the caller rebuilds the person
// cursor and reloads the pay sheet.

#include <QDialog>
#include <functional>

namespace kb::frame {
class ZFormc;
}

class QComboBox;
class QPushButton;

namespace kb::payroll::ui {

class TrnDooDod final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Трансфер на Осигуровки и  ДОД";

    // The context outlives the dialog. Reads DAN_EMI (filling a table placed
    // without rows); what that throws goes to the caller.
    explicit TrnDooDod(frame::ZFormc& zformc, QWidget* parent = nullptr);

    bool NewIzch = false;

    // Each entry shows the unit's name and carries its key as item data.
    QComboBox* CboOt = nullptr; // "от звено:"
    QComboBox* CboKam = nullptr; // "към звено:"
    QPushButton* CmdTrn = nullptr;
    QPushButton* CmdNul = nullptr;
    QPushButton* CmdCancel = nullptr;

    void transfer();
    void reset();

private:
    void selectionChanged();
    // Runs the step; when it has changed the months the dialog closes with NewIzch.
    void finish(const std::function<bool()>& step);

    frame::ZFormc* m_z; // not owned
};

} // namespace kb::payroll::ui
