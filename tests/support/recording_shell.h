#pragma once

// A Shell for tests: it makes the same checks as the real one (the file or
// folder must exist, the address must be http, https or mailto) and records
// what it would have opened instead of starting the desktop's handler.

#include <optional>
#include <string>
#include <vector>

#include "frame/shell.h"

namespace kb::test {

struct Opened {
    enum class Kind { Path, Url };
    Kind kind = Kind::Path;
    std::string target; // the path as given, or the address

    friend bool operator==(const Opened&, const Opened&) = default;
};

class RecordingShell final : public frame::Shell {
public:
    shell::Result openPath(const std::filesystem::path& target) override;
    shell::Result openUrl(std::string_view url) override;

    // From now on a target that passes the checks is not opened and the
    // handler's failure `message` is returned, as when the desktop has no handler.
    void failWith(std::string message) { m_failure = std::move(message); }

    const std::vector<Opened>& opened() const { return m_opened; }

private:
    shell::Result record(Opened::Kind kind, std::string target);

    std::vector<Opened> m_opened;
    std::optional<std::string> m_failure;
};

} // namespace kb::test
