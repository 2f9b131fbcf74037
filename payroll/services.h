#pragma once

// The person-month services and the payroll procedures that stored
// expressions call by name (registered by payroll/bindings.h): computing any
// person on demand, the checks of the item editor's field expressions, the
// fund and profile accumulators of payslips and recapitulations, and a few
// value procedures.
//
// Reports compute each person by calling Izch_DA in a loop (or as a query
// over wzPerson reaches each row), never from inside a filter of their own.

#include <string>
#include <string_view>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

// Moves wzPerson to the first row whose zpEgn (10) followed by zpParent (6)
// equals the key, runs SumD and SumA of oSm for it and returns the empty
// text. A key without a row leaves the cursor and oSm as they were.
std::string Izch_DA(frame::ZFormc& z, std::string_view key);

// --- Checks of the item editor (oVh): its boxes cOt, cDo, cDn, cSr --------

// When the day map accepts the period cOt..cDo (with its own messages), cDn
// takes the working days of the period within the month. With
// `everyDayWorking` every day of the month counts as a working day during
// the check (the calendar's day string is restored afterwards).
bool Chk_Ots(frame::ZFormc& z, bool everyDayWorking = false);
// cDn := the leave days of the year still due to the person; true.
bool Chk_PlN(frame::ZFormc& z, std::string_view egn, std::string_view god);
// WorkX of oSm and cSr := SrBolN (with its message); true.
bool ChkSrBol(frame::ZFormc& z);
// WorkX and cSr := the paid-leave daily average; true.
bool ChkSrGot(frame::ZFormc& z);
// DniNePL + DniNePR + DniNePD of oSm.
double SumNpl(frame::ZFormc& z);

// --- Accumulators for payslips and recapitulations -----------------------

void FNatrFnd(frame::ZFormc& z); // person sums of every fund into the group and run sums
void FNulFndS(frame::ZFormc& z); // group sums := 0
void FNulFndN(frame::ZFormc& z); // group and run sums := 0
// One line per fund of the side ('0' accruals, '1' deductions) whose sum in
// the array ("FndS" person, "ObS" group, "ObSN" run) is not 0: the name,
// 7 blanks (accruals) or 1 blank (deductions), the sum in 11 positions with 2
// decimals, CR LF. An unknown array name is an error (std::invalid_argument).
std::string FStrFnd(frame::ZFormc& z, std::string_view array, std::string_view side);
// The employer sum plus the employee sum of the profile rows of the kind
// whose payment code is one of the n 6-character codes of the list, or, when
// n is 0, whose fund equals the list.
double fNatrDec(frame::ZFormc& z, std::string_view kind, int n, std::string_view list);
// When the profile has rows: Izch for the current person and NatrObS.
void FNatrPrf(frame::ZFormc& z);
// n > 1: the profile's run and group sums := 0; otherwise its group sums.
void FNulPrf(frame::ZFormc& z, int n);

// The days of a month (the firm's current month and year when omitted), by
// the Gregorian calendar.
int MaxDayM(frame::ZFormc& z, int month = 0, int year = 0);

} // namespace kb::payroll
