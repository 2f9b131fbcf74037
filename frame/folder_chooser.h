#pragma once

// The system's folder dialog, as the core asks for it (the archive folder,
// the payslip PDF folder). The UI implements it with Qt; tests with a
// recorder that answers from a script.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kb::frame {

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The folder the user picked, starting at `start`; nothing when cancelled.
    // `allowCreate`: the dialog lets the user make a new folder.
    virtual std::optional<std::filesystem::path> choose(const std::filesystem::path& start, std::string_view text,
                                                        std::string_view title, bool allowCreate) = 0;
};

} // namespace kb::frame
