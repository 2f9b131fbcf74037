#pragma once

// The previous-month correction: an absence entered on the current sheet
// that starts in the closed month before it changes that month as the
// month-closing snapshot AllPerson holds it. CheckOtsMM tells whether an
// absence needs it; AddKorMO recomputes the snapshot month without and with
// the absence, stores it back and books the differences in the current month
// as the correction line '990'.
//
// AddKorMO is all or nothing: the right ZZMI is tested once, the current
// month, the corrected month before and after the change and the '990' line
// are computed first, and only then are the snapshot row and the current
// month's row written, under both tables' locks, each compared with the
// values it was loaded from (another user's save in between refuses). A
// failed write puts both rows back as they were read.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace kb::dbf {
class Io;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

inline constexpr std::string_view CorrectionCode = "990";
inline constexpr std::string_view AskDropAbsence =
    "Няма данни за лицето в указания период. Да изтривя ли отсъствието?";

// The absence of the sheet that starts in the previous month and awaits the
// correction: own code, from-date and to-date; empty when there is none.
struct PendingAbsence {
    std::string MOKod;
    Date MOOt, MODo;

    bool empty() const { return MOKod.empty(); }
    void clear() { *this = PendingAbsence(); }
};

// Whether an absence starting on dOtOts needs the correction: the accrual
// kinds have '990', the firm folder has AllPerson, the employment (cEgn,
// cParent, both without blanks around them) has exactly one snapshot row of
// the month of dOtOts, dOtOts is before dBegDt (the first day of the current
// month) and its month is the one just before.
bool CheckOtsMM(frame::ZFormc& z, Date dOtOts, Date dBegDt, std::string_view cEgn, std::string_view cParent);

enum class CorrectionResult {
    Booked,     // the snapshot month and the current month are stored: reload the sheet
    NoSnapshot, // no snapshot row: the addition asked whether to drop the absence (see AddKorMO)
    Refused,    // nothing stored (no right, a month that cannot be computed or stored, a
                // save in between, a failed write): the message was shown
};

// The correction for the employment of the tree (Egn, Par) whose month is in
// oSm. Without nDel, the addition form: `pending` names the absence just
// added to the accruals. With nDel, the removal form for accrual line nDel
// (from 1): the line is removed here, from the snapshot month and from the
// current month, and both are stored.
//
// With no snapshot row the addition asks AskDropAbsence: Yes removes the new
// absence line from oSm (the caller reloads, dropping the addition); No
// empties `pending.MOKod` (the absence stays on the unsaved sheet without a
// correction). The removal form then does nothing.
//
// The person cursor is the one given, positioned on the employment, when it
// returns. `io` replaces the files' I/O (tests).
CorrectionResult AddKorMO(frame::ZFormc& z, PendingAbsence& pending, std::optional<int> nDel = std::nullopt,
                          std::shared_ptr<dbf::Io> io = {});

} // namespace kb::payroll
