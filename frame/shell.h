#pragma once

// How the core opens a file, a folder or a web page with the desktop's handler.
// The UI implements it with Qt; PlatformShell runs the desktop's handler
// directly; tests record what would have been opened.

#include <filesystem>
#include <string_view>

#include "platform/shell.h"

namespace kb::frame {

class Shell {
public:
    virtual ~Shell() = default;

    // A file or folder that exists; otherwise nothing is opened and the
    // result's message says why.
    virtual shell::Result openPath(const std::filesystem::path& target) = 0;
    // An http, https or mailto address only.
    virtual shell::Result openUrl(std::string_view url) = 0;
};

class PlatformShell final : public Shell {
public:
    shell::Result openPath(const std::filesystem::path& target) override;
    shell::Result openUrl(std::string_view url) override;
};

} // namespace kb::frame
