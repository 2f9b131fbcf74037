#pragma once

// frmdod: the income-tax scale editor dialog over the core FrmDod. The
// caller prefixes the caption with "Месечна " or "Годишна ", shows it
// modally and reads core().NewIzch, Gr and Dod.

#include <vector>

#include <QDialog>

#include "frame/tax_scale_editor.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kb::frame::ui {

class FrmTaxScale final : public QDialog {
    Q_OBJECT
public:
    // The prompter outlives the dialog.
    FrmTaxScale(const ZPbl& oOb, char letter, Prompter& prompter, QWidget* parent = nullptr);

    FrmDod& core() { return m_core; }

    QSpinBox* count = nullptr;        // "Брой граници"
    QPushButton* btnChange = nullptr; // "Промяна"
    QPushButton* btnSave = nullptr;   // "Запис"
    QPushButton* btnEnd = nullptr;    // "Край"

    struct Row {
        QWidget* holder = nullptr;         // owns the row's controls
        QLabel* caption = nullptr;
        QLineEdit* lower = nullptr;        // bands 2 .. n-1
        QDoubleSpinBox* upper = nullptr;   // every band; the last edits band n-1's bound
        QDoubleSpinBox* fixed = nullptr;   // bands 3 .. n
        QSpinBox* rate = nullptr;          // bands 2 .. n
    };
    const std::vector<Row>& rows() const { return m_rows; }

    // Leaving band i's upper-bound box (from 1).
    void leaveUpper(int band);

private:
    void buildRows(bool enabled);
    void refreshRow(int band);
    void askChange();
    void saveScale();

    FrmDod m_core;
    Prompter* m_prompter; // not owned
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_rowsHost = nullptr;
    std::vector<Row> m_rows;
    bool m_editing = false;
};

} // namespace kb::frame::ui
