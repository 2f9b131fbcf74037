/*
 * Checks how a child aid record is opened for a month, how many changes that makes, and which
 * complaints an inconsistent record gets. The cases share 1 March 2008 as the first day of the
 * month: it is the default start of the payment term and the last day on which an earlier period
 * may end.
 */
#include <gtest/gtest.h>

#include "payroll/child_aid.h"

namespace kb::payroll {
namespace {

Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

const Date BegDat = ymd(2008, 3, 1);

std::string message(std::string_view lines)
{
    // Each complaint brings its own leading line break and dash, and the commas between complaints
    // stand in the case text; the closing full stop and the tail are added here.
    return std::string(MsgChildAidHead) + std::string(lines) + ".\r\n" + std::string(MsgChildAidTail);
}

TEST(ChildAid, PaymentTermDefaults)
{
    // 1 March 2008 + 190 days is 7 September: the term ends on 30 September.
    const ChildAid a = childAidOpening({}, BegDat);
    EXPECT_EQ(a.OtDec, BegDat);
    EXPECT_EQ(a.DoDec, ymd(2008, 9, 30));
    // Both dates differ from an empty record, hence two changes.
    EXPECT_EQ(childAidChanges(a, {}), 2);
    ChildAid set;
    // The end is left unset on purpose: comparing the whole record shows that it is not filled in
    // either once a start is present.
    set.OtDec = ymd(2008, 1, 15);
    EXPECT_EQ(childAidOpening(set, BegDat), set) << "a start of its own is kept";
}

TEST(ChildAid, Checks)
{
    const Date from = ymd(2008, 2, 1), to = ymd(2008, 6, 30);
    struct Case {
        const char* name;
        ChildAid aid;
        const char* lines; // "" when accepted
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"two children without amounts", {.BrDeca = 2}, "\r\n- има въведени деца без да са въведени суми"},
        {"amounts without children and without a term", {.SumCl6 = 35},
         "\r\n- има въведени суми без да са въведени деца,\r\n"
         "- срока за изплащане на детските е задължителин за въвеждане"},
        {"a term the wrong way round", {.BrDeca = 1, .SumCl7 = 20, .OtDec = to, .DoDec = from},
         "\r\n- въвеждате нална дата по-голям от крайната"},
        {"an unpaid amount without its period", {.BrDeca = 1, .SumCl7 = 20, .SumCOl = 10, .OtDec = from, .DoDec = to},
         "\r\n- има въведена сума за стар период без да е въведен периода"},
        {"the earlier period may end on the first day of the month",
         {.BrDeca = 1, .SumCl7 = 20, .SumCOl = 10, .OtOld = ymd(2007, 10, 1), .DoOld = BegDat, .OtDec = from, .DoDec = to},
         ""},
        {"a day later it may not",
         {.BrDeca = 1, .SumCl7 = 20, .SumCOl = 10, .OtOld = ymd(2007, 10, 1), .DoOld = ymd(2008, 3, 2), .OtDec = from,
          .DoDec = to},
         "\r\n- грешен период за изплащане на стари суми"},
        {"an earlier period without an amount", {.OtOld = ymd(2007, 10, 1)},
         "\r\n- има въведен период за стари суми без да е въведена сума"},
    };
    // An empty expected text means no message at all, not even head and tail.
    for (const Case& c : cases)
        EXPECT_EQ(childAidErrors(c.aid, BegDat), *c.lines ? message(c.lines) : std::string()) << c.name;
    const std::string two = childAidErrors({.BrDeca = 2}, BegDat);
    EXPECT_NE(two.find("суми.\r\n"), std::string::npos) << "ends with a full stop, not a comma";
}

} // namespace
} // namespace kb::payroll
