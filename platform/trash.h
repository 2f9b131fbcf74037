#pragma once

// The desktop's trash (the freedesktop.org Trash of the user's home): a file
// moved there keeps its name and where it came from in a .trashinfo file and
// can be restored by the file manager.

#include <filesystem>

namespace kb::trash {

// The trash of the user: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::filesystem::path homeTrash();

// Moves the file into the trash (`trash`: the trash folder, the home trash
// by default). False when it could not be moved; the file then stays.
bool moveToTrash(const std::filesystem::path& file, const std::filesystem::path& trash = homeTrash());

} // namespace kb::trash
