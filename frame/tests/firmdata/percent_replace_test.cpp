/*
 * Runs replacePercentages on a four-row zMesIzm table and compares the rows read back, then checks
 * the two functions that judge a PercentChange. A field changes when its record is in scope, its
 * value equals the old percentage and the new percentage is not zero. The scope is the unit in
 * Par, unless all records are asked for or Par is empty.
 */
#include <gtest/gtest.h>

#include "frame/percent_replace.h"
#include "frame/tests/firmdata/fixture.h"

namespace kb::firmdata::test {
namespace {

struct Rec {
    const char* parent;
    double frz;
    double ozm;
};

TEST(PercentReplace, ScopeAndExactOldValue)
{
    struct Case {
        const char* name;
        bool all;
        const char* par;
        double oldFrz, newFrz, oldOzm, newOzm;
        std::vector<std::pair<double, double>> after; // (ProcFrz, ProcOzm) per row
        // The expected return value: false where Par "9" matches no row, true where some row was
        // changed.
        bool newIzch;
    } cases[] = {
        {"zero_to_12_8_everywhere", true, "1", 0, 12.8, 0, 0, {{12.8, 3.5}, {12.7, 3.5}, {12.8, 0}, {12.8, 3.5}}, true},
        {"new_zero_never_changes", true, "", 12.7, 0, 3.5, 4.0, {{0, 4.0}, {12.7, 4.0}, {12.8, 0}, {0, 4.0}}, true},
        {"near_value_kept", true, "", 12.8, 14.0, 0, 0, {{0, 3.5}, {12.7, 3.5}, {14.0, 0}, {0, 3.5}}, true},
        {"unit_and_below", false, "1", 0, 12.8, 0, 0, {{12.8, 3.5}, {12.7, 3.5}, {12.8, 0}, {0, 3.5}}, true},
        {"unit_without_rows", false, "9", 0, 12.8, 0, 0, {{0, 3.5}, {12.7, 3.5}, {12.8, 0}, {0, 3.5}}, false},
        // No unit selected: every record, whatever the box says.
        {"no_unit_means_all", false, "", 0, 12.8, 0, 0, {{12.8, 3.5}, {12.7, 3.5}, {12.8, 0}, {12.8, 3.5}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        params::test::createEmpty(f.folder, "zMesIzm");
        // The values 12.7 and 12.8 test the exact match: replacing 12.8 by 14.0 touches the third
        // row and not the second. With Par "1", replacing 0 by 12.8 changes the first row, while
        // the fourth, under "2", stays 0.
        for (const Rec& r : {Rec{"1", 0, 3.5}, Rec{"12", 12.7, 3.5}, Rec{"1", 12.8, 0}, Rec{"2", 0, 3.5}})
            params::test::appendRow(f.folder, "zMesIzm",
                                    {{"zmParent", r.parent}, {"ProcFrz", r.frz}, {"ProcOzm", r.ozm}, {"ProcTzp", 0.7}});
        f.z.Par = c.par;
        frame::PercentChange change;
        change.allRecords = c.all;
        // Slot 0 holds the percentages for ProcFrz and slot 2 those for ProcOzm; old and new
        // values are paired by index.
        change.oldPct[0] = c.oldFrz;
        change.newPct[0] = c.newFrz;
        change.oldPct[2] = c.oldOzm;
        change.newPct[2] = c.newOzm;
        ASSERT_TRUE(frame::percentChangeReady(change));
        EXPECT_EQ(frame::replacePercentages(f.z, change), c.newIzch);
        std::vector<std::pair<double, double>> after;
        for (const auto& r : params::test::rowsOf(f.folder, "zMesIzm")) {
            after.emplace_back(r.get("ProcFrz").asNumber(), r.get("ProcOzm").asNumber());
            EXPECT_EQ(r.get("ProcTzp").asNumber(), 0.7); // other fields keep their values
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST(PercentReplace, ReadinessAndFaults)
{
    frame::PercentChange c;
    EXPECT_FALSE(frame::percentChangeReady(c));
    c.oldPct[3] = 12.5;
    EXPECT_FALSE(frame::percentChangeReady(c)); // old boxes alone do not count
    // One new value is enough to make the change ready, and its slot need not be the one that has
    // an old value.
    c.newPct[8] = 0.5;
    EXPECT_TRUE(frame::percentChangeReady(c));
    EXPECT_EQ(frame::percentChangeFault(c), "");
    // Faults are told as text: empty means none, and 99.99 in this slot gives a message.
    c.newPct[0] = 99.99;
    EXPECT_NE(frame::percentChangeFault(c), "");
}

} // namespace
} // namespace kb::firmdata::test
