#pragma once

// The person-month as stored expressions see it: zFormc.oSm with its
// properties and methods, zFormc.Doo (the contribution profile), and the
// payroll procedures called by name (Izch_DA, Chk_Ots, ChkBolRab, MaxDayM,
// FStrFnd ...).
//
// Writable from a stored text are only the values that expressions own: the
// targets of the field descriptors (OtDate, NewZap, NewRv, DoDate, the
// civil-contract numbers and dates, NorRzPr), the scratch values (WorkX,
// WrgSum, Parva, Ostanali, Marker, Zaem, Izpl, Vnoska, BankSka), the values
// that nothing computes (OtsSt, RabDniNo, BrojMes, DniOts, OtpZaGod, PlOsn,
// PlOsTe, PlKtg), Chisto and NAvans.

#include "data/expr/object.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

const expr::Members& obstSumMembers();

// Adds oSm and Doo to zFormc's members and registers the payroll procedures
// with the context's expression host; safe to call again (a firm switch).
// A procedure that another subsystem registered already under the same name
// is left as it is.
void registerPayroll(frame::ZFormc& z);

} // namespace kb::payroll
