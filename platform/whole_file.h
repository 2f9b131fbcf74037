#pragma once

// Files that are either written whole or not at all: the bytes go to a
// temporary file beside the target, are synced and then renamed over it, so
// an older file stays as it was until the new one is complete.

#include <filesystem>
#include <string>

namespace kb {

// False, with nothing left behind and the target untouched, when a step fails.
bool writeFileWhole(const std::filesystem::path& target, const std::string& bytes);

} // namespace kb
