#pragma once

// The child social aid of the person's month ("Въвеждане на социални помощи
// за деца"), paid by the employer before 2009: the values the dialog edits,
// their payment-term defaults and the checks of its "Край".

#include <string>
#include <string_view>

#include "platform/date.h"

namespace kb::payroll {

class ObstSum;

inline constexpr std::string_view MsgChildAidHead = "За лицето са открити следните грешки:";
inline constexpr std::string_view MsgChildAidTail = "Отстранете грешките и опитайте пак!";

// The nine values, by the names of the person-month.
struct ChildAid {
    double BrDeca = 0; // number of children
    double SumCl6 = 0; // the month's amount under article 6
    double SumCl7 = 0; // under article 7
    double SumCOl = 0; // unpaid article-7 amount of an earlier period
    Date OtOld, DoOld; // that period
    std::string BelIz; // note
    Date OtDec, DoDec; // the payment term

    static ChildAid of(const ObstSum& m);
    void into(ObstSum& m) const;
    friend bool operator==(const ChildAid&, const ChildAid&) = default;
};

// The values shown at opening: without a payment-term start, the term runs
// from BegDat to the end of the month that holds BegDat + 190 days.
ChildAid childAidOpening(const ChildAid& month, Date begDat);

// How many of the nine values differ.
int childAidChanges(const ChildAid& shown, const ChildAid& month);

// The message of the failed checks ("" when every check passes).
std::string childAidErrors(const ChildAid& a, Date begDat);

} // namespace kb::payroll
