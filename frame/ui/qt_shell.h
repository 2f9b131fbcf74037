#pragma once

// The Shell of the desktop program, through QDesktopServices.

#include "frame/shell.h"

namespace kb::frame {

class QtShell final : public Shell {
public:
    shell::Result openPath(const std::filesystem::path& target) override;
    shell::Result openUrl(std::string_view url) override;
};

} // namespace kb::frame
