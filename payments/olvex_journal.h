#pragma once

// The journal of the accounting product Olvex, made by the booking transfer
// from the month's booking rows when the firm folder holds Zap_Olvex: the
// definitions' amounts, the accounting operations of the salary accrual or
// of the bank statements that pay it, and the peer's two tables R3Hron4d
// (lines) and R3txt4d (document texts), filled in place.
//
// Everything is computed first (stored expressions included); the tables
// are written only afterwards, by the step that planOlvexJournal returns.
// Before anything is computed the peer's tables and Hron_Olvex.MEM are
// tested: one missing or held by another user refuses the journal with a
// message naming it, and the previous journal stays.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "payments/booking.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view OlvexCaption = "Автоматично осчетоводяване за Олвек";
inline constexpr std::string_view OlvexButton = "Направи файлове R3hron4d.dbf и R3txt4d.dbf";

// The choices of the dialog TrnGorvaOlvex: the accounting month (1 to 12)
// and the operations, 1 the salary accrual, 2 the bank statements.
struct OlvexChoice {
    int month = 1;
    int option = 1;
};
using OlvexAsk = std::function<OlvexChoice(int currentMonth)>;

// The dialog's month rule without the dialog: option 2 moves the month on by
// `nextMonth` (December to January).
int olvexMonthAfterOption2(int month, int nextMonth);

// The journal as planned: step 1 to 8 computed. An empty function when the
// journal was refused (with its message shown).
std::function<void()> planOlvexJournal(frame::ZFormc& z, const std::vector<BookingRow>& rows, const OlvexAsk& ask);

// The journal step of the transfer with this dialog.
JournalStep olvexJournalStep(frame::ZFormc& z, OlvexAsk ask);

} // namespace kb::payments
