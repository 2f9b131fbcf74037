#pragma once

// frmPlNr, "Платежни нареждания": the payer account, the tax accounts, the
// date, the e-banking file and the options of a run of the budget payment
// orders. It only collects the choices: the run presets it and reads it
// back (payments/budget_orders.h). Also the registration of the run as the
// firm-data page's operation PaymentOrders.

#include <QDialog>

#include "payments/budget_orders.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kb::payments::ui {

inline constexpr int PlNrHelpNumber = 40700;

class FrmPlNr : public QDialog {
public:
    FrmPlNr(const PlNrPresets& presets, QWidget* parent = nullptr);

    // lRet and the choices as they stand.
    PlNrChoice choice() const;

    QLabel* label = nullptr;
    QComboBox *cmbBanki = nullptr, *cmbDT = nullptr, *cmbDG = nullptr;
    QDateEdit* dtDate = nullptr;
    QLineEdit* txtFolder = nullptr;
    QCheckBox *chkDeposit = nullptr, *chkTexts = nullptr, *chkCivil = nullptr, *chkPeriod = nullptr;
    QPushButton *btnHelp = nullptr, *btnEnd = nullptr, *btnCancel = nullptr;

private:
    bool m_ret = false;
};

// The run of "Платеж.нар." with the dialog over `parent` (not owned).
void registerPayOrderOps(QWidget* parent);

} // namespace kb::payments::ui
