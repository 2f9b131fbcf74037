#pragma once

// "Превод Банка" of the firm-data page: the bank dialog of the chosen row,
// registered once by the main window as the monthly operation BankTransfer.

class QWidget;

namespace kb::payments::ui {

// The dialogs open modally over `parent` (the main window; not owned).
void registerBankOps(QWidget* parent);

} // namespace kb::payments::ui
