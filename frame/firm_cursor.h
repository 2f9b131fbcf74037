#pragma once

// The firm folder's tables read whole as cursors, for the subsystems that
// gather a report's or a dialog's rows from them.

#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::frame {

class ZFormc;

// A table of the firm folder as a cursor (an empty one when it is missing).
data::Cursor firmCursor(const ZFormc& z, std::string_view table);
// The distinct years (God) of the register, newest first.
std::vector<int> registerYears(const data::Cursor& zDodGod);

} // namespace kb::frame
