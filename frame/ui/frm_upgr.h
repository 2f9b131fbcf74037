#pragma once

// frmUpgr: the payment-items set-up dialog over the core FrmUpgr. The caller
// shows it modally and reads core().lAktu.

#include <QDialog>
#include <functional>

#include "frame/payment_items.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kb::frame::ui {

class FrmUpgrDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextID = 40100;

    // The context outlives the dialog.
    explicit FrmUpgrDialog(ZFormc& zformc, QWidget* parent = nullptr);

    FrmUpgr& core() { return m_core; }

    QRadioButton* optAccruals = nullptr;   // "Начисления"
    QRadioButton* optDeductions = nullptr; // "Удръжки"
    QComboBox* cmbStandard = nullptr;      // "Стандартен код:"
    QLineEdit* txtCode = nullptr;          // "Вътрешен код:"
    QComboBox* cmbName = nullptr;          // "Наименование:" (editable)
    QComboBox* cmbClosing = nullptr;       // "Приключване:"
    QPlainTextEdit* txtHelp = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnCorrect = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnEnd = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnPrint = nullptr;

    // Shows the list of the payment items that "Печат" prepared; set by the
    // caller (the reports subsystem previews it).
    std::function<void(const data::Cursor& rows)> preview;

private:
    void startState();
    void inputsEnabled(bool on);
    void check(bool codeChanged);
    void startNew();
    void startCorrection();
    void save();
    void update();
    void print();

    FrmUpgr m_core;
    ZFormc* m_z; // not owned
    bool m_filling = false;
};

} // namespace kb::frame::ui
