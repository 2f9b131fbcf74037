#pragma once

// Lends the reports' procedures to stored expressions and report layouts:
// the text functions of layouts, Slvo and s2, the group sums of the kinds.
// Registered once per context's evaluator.

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

void registerReportProcedures(frame::ZFormc& z);

} // namespace kb::reports
