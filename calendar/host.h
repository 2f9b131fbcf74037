#pragma once

// What the calendar's procedures and the day map's methods reach of the rest
// of the program when stored expressions call them: the firm and period
// (oOb), the accrual kinds (oN), the person-month (oSm), the person cursor's
// current row (wzPerson), the open item editor (oVh) and the user. The frame
// implements these over ZFormc; tests implement them directly.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_types.h"
#include "calendar/leave_base.h"
#include "data/record.h"

namespace kb::frame {
class Prompter;
}

namespace kb::calendar {

class Kalen;

// The person-month object (ObstSum) as the calendar reads and writes it.
class PersonMonth {
public:
    virtual ~PersonMonth() = default;
    virtual std::vector<AccrualLine> accrualLines() const = 0; // Akn: columns 1, 8, 9, 10
    virtual double bolOtrab() const = 0;                      // BolOtrab
    virtual LeaveBase leaveBase() const = 0;                  // the GOtp… fields and counters
    virtual double procFrz() const { return 0; }              // ProcFrz: the pension percent
};

// The open item editor (frmpera) as the absence checks read it.
class ItemEditorView {
public:
    virtual ~ItemEditorView() = default;
    virtual int mode() const = 0;                       // 0 adding, 1 correcting
    virtual int item() const = 0;                       // the line corrected, from 1; 0 adding
    virtual const AccrualKind* chosenKind() const = 0;  // the kind of its kind list
};

class CalendarHost {
public:
    virtual ~CalendarHost() = default;
    virtual std::filesystem::path firmFolder() const = 0;
    virtual FirmPeriod period() const = 0;
    virtual const AccrualKinds& accrualKinds() const = 0;
    // The deduction kinds by own code (Kod, Vid, Fnd, Obl); none by default.
    virtual const AccrualKinds& deductionKinds() const
    {
        static const KindList none;
        return none;
    }
    // A keyed code list of the formula table ('MG', 'N2' ...); empty when missing.
    virtual std::string codeList(std::string_view key) const = 0;
    virtual Kalen& kalen() = 0;
    // Null while nothing of the kind exists.
    virtual PersonMonth* personMonth() = 0;
    virtual const data::Record* currentPerson() const = 0;
    virtual ItemEditorView* itemEditor() = 0;
    virtual frame::Prompter& prompter() = 0;
};

} // namespace kb::calendar
