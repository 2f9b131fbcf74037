#pragma once

// Files a killed writer leaves in a firm folder or the installation folder,
// copies of personal data among them: the new file of a table's pack,
// restructure or repair (`ZMESIZM.DBF.~kb<pid>_<n>`, a whole copy of the
// table), the temporary file of a settings write (`.UPGFILL.MEM.tmp<pid>-<n>`,
// `.CURFIRM.MEM.tmp<pid>-<n>`) and a restore's extraction folder
// (`.kbrestore-<pid>-XXXXXX`, the archive's tables) name the writer's
// process. The work file of an upgrade's table copy (`ZKOD.$RP`, `X.$CP`) and
// an extraction folder of an earlier release (`.kbrestore-XXXXXX`) name none:
// their writers hold the firm alone, so they are gone whenever the caller
// holds the firm lock.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/dbf/io.h"

namespace kb::dbf {

// Removes the leftovers directly in `folder` whose writer is gone: its process
// has ended on this machine and no one holds a lock on the file (a writer on
// another machine of a shared folder keeps its lock while it writes). Files
// it cannot tell about stay. With `firmHeld` the caller holds the firm lock
// of the folder (shared will do), and the leftovers that name no writer go
// too. Returns the files and folders removed.
std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& folder, std::shared_ptr<Io> io = {},
                                                   bool firmHeld = true);

} // namespace kb::dbf
