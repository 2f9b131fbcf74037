#pragma once

// The declaration run as a monthly operation of the firm-data page: the
// payment-date dialog, the run, the result dialog and the Declaration 6 file.

class QWidget;

namespace kb::declarations {
struct DeclarationResult;
}

namespace kb::declarations::ui {

// Registers MonthOp::Declarations for the run; `parent` (the main window,
// not owned) parents the dialogs.
void registerDeclarationOps(QWidget* parent);

class FrmNoi;
// The result dialog as the run leaves it: the Declaration 6 box hidden after
// an erasure and disabled without amounts, the letter box off in
// Declaration-6-only mode.
void prepareResult(FrmNoi& dlg, const DeclarationResult& r);

} // namespace kb::declarations::ui
