#pragma once

// Used_Table: the system's test against other users. True when the table
// cannot be opened exclusively: another user holds it, or it is missing or
// unreadable. The table is closed again at once; nothing is shown, each
// caller words its own refusal.

#include <filesystem>
#include <string_view>

namespace kb::monthcycle {

// `table` may carry a folder ("Firma1\zKadri") and may omit ".DBF"; it is
// resolved under `folder` without regard to case.
bool Used_Table(const std::filesystem::path& folder, std::string_view table);

} // namespace kb::monthcycle
