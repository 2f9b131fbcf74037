/*
 * Runs the sick-leave certificate and the sick-leave list on a small made-up firm, from row
 * selection to laid-out pages. The row functions are checked first for who is listed and in what
 * order, then the branch functions fill a ReportRun whose cursor and layout name go to
 * paginateJob. Layouts are read from the report folder of the build directory, so they must be
 * there before these tests run.
 */
#include <gtest/gtest.h>

#include "report/paginate.h"
#include "reports/certificates.h"
#include "reports/dispatcher.h"
#include "reports/print_preview.h"
#include "reports/procedures.h"
#include "reports/tests/small_firm.h"

namespace kb::reports {
namespace {

using namespace test;

TEST(SickCertificate, RowsOfThoseWhoLeaveInTheMonth)
{
    Person lastDay = employee("8001010001", "_1", "Първи");
    lastDay.nap = ymd(2024, 5, 31);
    Person earlier = employee("8001010002", "_12", "Втори");
    earlier.nap = ymd(2024, 5, 10);
    Person staying = employee("8001010003", "_1", "Трети");
    Person civil = employee("8001010004", "_1", "Граждански");
    civil.vidOsig = "14";
    civil.nap = ymd(2024, 5, 10);
    SmallFirm f({lastDay, earlier, staying, civil});
    auto rows = [](const data::Cursor& c) {
        std::string out;
        for (const data::Record& r : c)
            out += std::string(text::trim(r["zpEgn"].asText())).substr(8) + "/" + r["zpDataNap"].asDate().toText() + " ";
        return out;
    };
    // Leaving on the month's last day gives one dated row. Leaving on the 10th gives a dated row
    // and a second one with an empty date. The staying person and the one of kind 14 are left out.
    EXPECT_EQ(rows(udostovRows(f.z(), "", "", "")), "01/31.05.2024 02/10.05.2024 02/ ");
    EXPECT_EQ(rows(udostovRows(f.z(), "", "", "_12")), "02/10.05.2024 02/ ");
    // A person chosen by personal number gets a row with an empty date even without leaving.
    EXPECT_EQ(rows(udostovRows(f.z(), "8001010003", "_1", "")), "03/ ");

    ReportRun run;
    runSickCertificate(f.z(), run);
    ASSERT_TRUE(run.cursor);
    EXPECT_EQ(run.cRep, "report\\Udostov");
    // PrintServices takes the metrics and layouts by pointer, so both must outlive the pagination.
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    const report::Document doc =
        paginateJob(f.z(), {run.cRep, run.cSubject, 5, "wzFish"}, CursorRows(*run.cursor), s, &run.vars);
    // One page for each of the three rows counted above for the whole firm.
    EXPECT_EQ(doc.pages.size(), 3u);
}

TEST(SickLeaveList, PersonsWithASickLeaveAndBothLayouts)
{
    Person sick = employee("8001010001", "_12", "Болен");
    sick.akn.push_back(absence("010", 2, ymd(2024, 5, 6), ymd(2024, 5, 7)));
    Person well = employee("8001010002", "_1", "Здрав");
    Person sick2 = employee("8001010003", "_1", "Болна");
    sick2.akn.push_back(absence("010", 1, ymd(2024, 5, 2), ymd(2024, 5, 2)));
    SmallFirm f({sick, well, sick2});
    const data::Cursor rows = sickLeaveRows(f.z(), "");
    ASSERT_EQ(rows.size(), 2u);
    // Unit order outranks personal number: 8001010003 in _1 comes before 8001010001 in _12.
    EXPECT_EQ(text::trim(rows[0]["zpEgn"].asText()), "8001010003"); // unit _1 first
    EXPECT_EQ(sickLeaveRows(f.z(), "_12").size(), 1u);

    registerReportProcedures(f.z());
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    for (const bool continuing : {false, true}) {
        ReportRun run;
        // The dispatcher puts cMesec among the variables before it calls a branch; here the branch
        // is called directly, so the test supplies it.
        run.vars.set("cMesec", std::string("Май'2024г."));
        runSickLeaveList(f.z(), run, continuing);
        ASSERT_TRUE(run.cursor);
        EXPECT_EQ(run.cRep, continuing ? "report\\OldBol2" : "report\\OldBol1");
        const std::string dump = report::dumpPages(
            paginateJob(f.z(), {run.cRep, run.cSubject, 11, "wzVed"}, CursorRows(*run.cursor), s, &run.vars));
        EXPECT_NE(dump.find("Болна"), std::string::npos) << dump;
    }
}

} // namespace
} // namespace kb::reports
