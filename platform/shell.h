#pragma once

// Opening a file, a folder or a web page with the desktop's own handler
// (the file explorer, the viewer registered for the extension, the browser,
// the mail program). The handler is `xdg-open`, run with the target as its one
// argument and waited for; xdg-open itself returns once the handler has started.

#include <filesystem>
#include <string>
#include <string_view>

namespace kb::shell {

inline constexpr std::string_view DefaultOpener = "xdg-open";

struct Result {
    bool ok = false;
    std::string message; // when not ok: what went wrong, in Bulgarian
};

// The checks every opener makes before anything runs: the file or folder must
// exist; a web address must be http, https or mailto and hold no blanks or
// control characters.
Result checkPath(const std::filesystem::path& target);
Result checkUrl(std::string_view url);

// "Не мога да отворя \"<target>\"!": the handler refused or failed.
std::string cannotOpenMessage(std::string_view target);

// `opener` is the program that hands the target to the desktop; a caller
// passes another one only to stand in for the desktop.
Result openPath(const std::filesystem::path& target, std::string_view opener = DefaultOpener);
Result openUrl(std::string_view url, std::string_view opener = DefaultOpener);

} // namespace kb::shell
