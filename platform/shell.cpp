/*
 * Hands a path or web address to an external opener program and reports how that went as a Result.
 * openPath and openUrl run their check first and return its refusal unchanged, so the opener
 * starts only for a target that passed. runOpener then tells an opener that did not start from one
 * that ended badly.
 */
#include "platform/shell.h"

#include <array>
#include <system_error>

#include "platform/process.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace kb::shell {

namespace {

std::string inQuotes(std::string_view s)
{
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

Result refused(std::string message)
{
    return Result{false, std::move(message)};
}

Result runOpener(std::string_view opener, const std::string& target)
{
    const process::Result r = process::run(std::string(opener), {target});
    // Only a failed start brings a message of its own in r.error; a bad exit gets the general text
    // naming the target.
    if (r.status == process::Result::Status::NotStarted)
        return refused(r.error);
    if (!r.succeeded())
        return refused(cannotOpenMessage(target));
    return Result{true, {}};
}

} // namespace

std::string cannotOpenMessage(std::string_view target)
{
    return "Не мога да отворя " + inQuotes(target) + "!";
}

Result checkPath(const fs::path& target)
{
    std::error_code ec;
    // With the error code, exists returns false instead of throwing, so a path that cannot be
    // examined is refused like a missing one.
    if (target.empty() || !fs::exists(target, ec))
        return refused("Файлът или папката " + inQuotes(target.string()) + " не съществува!");
    return Result{true, {}};
}

Result checkUrl(std::string_view url)
{
    const Result bad = refused("Адресът " + inQuotes(url) + " не може да бъде отворен!");
    static constexpr std::array<std::string_view, 3> schemes = {"http://", "https://", "mailto:"};
    bool known = false;
    for (std::string_view s : schemes) {
        if (url.size() > s.size() && text::equalsNoCase(url.substr(0, s.size()), s))
            known = true;
    }
    if (!known)
        return bad;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F)
            return bad;
    }
    return Result{true, {}};
}

Result openPath(const fs::path& target, std::string_view opener)
{
    Result check = checkPath(target);
    if (!check.ok)
        return check;
    // An absolute path never begins with '-', so the opener cannot read it as an option.
    std::error_code ec;
    return runOpener(opener, fs::absolute(target, ec).string());
}

Result openUrl(std::string_view url, std::string_view opener)
{
    Result check = checkUrl(url);
    if (!check.ok)
        return check;
    return runOpener(opener, std::string(url));
}

} // namespace kb::shell
