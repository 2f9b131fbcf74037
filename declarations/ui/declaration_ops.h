#pragma once

// The declaration run as a monthly operation of the firm-data page: the
// payment-date dialog, the run, the result dialog and the Declaration 6 file.

#include "declarations/ui/declaration_print.h"

class QWidget;

#include "declarations/d6_file.h"

namespace kb::declarations {
struct DeclarationResult;
} // namespace kb::declarations

namespace kb::declarations::ui {

// Registers MonthOp::Declarations for the run; `parent` (the main window,
// not owned) parents the dialogs. The run's reports go to `print` (the
// desktop preview when empty).
void registerDeclarationOps(QWidget* parent, LayoutPrint print = {});

// The run's printouts: the error list, the list of the Declaration 1 file,
// the cover letter (cursor cEmployen with the letter texts), the
// Declaration 6 printout.
report::RowList errorListRows(const data::Cursor& infoErr);
// Before 2009 `program` holds the rows of the institute program's Employen,
// read by the same field names (a field it lacks is empty).
report::RowList coverLetterRows(const frame::ZFormc& z, const std::vector<data::Record>* program = nullptr);
// The cover letter's layout for the firm's year and the payment year.
std::string coverLetterLayout(int year, int payYear);
report::RowList d6PrintoutRows(const std::vector<D6PrintLine>& lines);

class FrmNoi;
// The result dialog as the run leaves it: the Declaration 6 box hidden after
// an erasure and disabled without amounts, the letter box off in
// Declaration-6-only mode or without the letter's data.
void prepareResult(FrmNoi& dlg, const DeclarationResult& r);

} // namespace kb::declarations::ui
