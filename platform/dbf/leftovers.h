#pragma once

// Files a killed writer leaves in a firm folder: the new file of a table's
// pack, restructure or repair (`ZMESIZM.DBF.~kb<pid>_<n>`, a whole copy of
// the table) and the temporary file of a settings write
// (`.UPGFILL.MEM.tmp<pid>-<n>`). Both name the writer's process.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/dbf/io.h"

namespace kb::dbf {

// Removes the leftovers directly in `folder` whose writer is gone: its process
// has ended on this machine and no one holds a lock on the file (a writer on
// another machine of a shared folder keeps its lock while it writes). Files
// it cannot tell about stay. Returns the files removed.
std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& folder, std::shared_ptr<Io> io = {});

} // namespace kb::dbf
