#pragma once

// The month's operations that the firm-data page starts and that other
// subsystems carry out: the archive and restore, the month closing, the
// declarations, the annual accumulation, the unit-tree editor, the payment
// orders, the booking transfer and the bank mass-payment dialogs. Each
// subsystem registers its own handler under its operation (once, from the
// shell's start-up); an operation that no subsystem registered tells the
// user plainly that it is not part of this build and changes nothing.

#include <functional>
#include <string>
#include <string_view>

namespace kb::frame {
class ZFormc;
}

namespace kb::monthcycle {

enum class MonthOp {
    Archive,       // "Архивирай"
    Restore,       // "Възстанови"
    CloseMonth,    // the calendar's month-closing button
    Declarations,  // "Данни НОИ" / "Деклар. 1 и 6"
    AnnualAccum,   // "Год. облаг."
    UnitTree,      // "Стр. пред."
    PaymentOrders, // "Платеж.нар."
    BookingTransfer, // "Трн.Горва"
    BankTransfer,  // "Превод Банка"
    NoiProgram,    // the two "НОИ" buttons
    UnitTransfer,  // "Осигурителни проценти" with DAN_EMI.DBF
    ReportPreview, // the preview of a report layout
    NoiBenefits,   // the benefit documents for the institute (PPis_Noi)
};

// What an operation reports back to the page.
struct MonthOpResult {
    bool done = false;    // the operation ran to its end
    bool changed = false; // firm data changed: the firm is to be opened again
};

// Carries out an operation on the context; `argument` as for runMonthOp.
using MonthOpHandler = std::function<MonthOpResult(frame::ZFormc& zformc, std::string_view argument)>;

// Registers the handler of an operation for the whole run, in place of the
// one before; an empty handler takes the operation out again.
void registerMonthOp(MonthOp op, MonthOpHandler handler);
bool monthOpRegistered(MonthOp op);

// The message shown for an operation that this build does not have.
std::string notBuiltMessage(MonthOp op);

// Runs the operation's handler; without one shows notBuiltMessage. `argument`
// is the bank dialog's class and settings file ("frmPB OPIS_PB.MEM") for
// BankTransfer; for NoiProgram what was clicked: "noi", "noi-past" (its
// right click), "notices", "link-data on|off", "link-notices on|off"; empty
// otherwise. What the handler throws goes to the
// caller (a page shows it).
MonthOpResult runMonthOp(frame::ZFormc& zformc, MonthOp op, std::string_view argument = {});

} // namespace kb::monthcycle
