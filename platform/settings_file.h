#pragma once

// Settings files (.MEM): a dialog's last inputs, CURFIRM.MEM, marker files.
//
// The file is UTF-8 text, one `key=value` a line. Keys are compared without
// regard to case and keep the spelling they were first set with. The value is
// written as an xBase literal, so it carries its type:
//   text     "Иванов \"ООД\""   double quotes; \" \\ \n \r \t are escaped
//   number   2.5                shortest form that reads back to the same double
//   logical  .T. or .F.
//   date     {^2010-12-31}, or {} for the empty date
//   null     .NULL.
// Reading never fails: a missing file is empty, and a line without '=' or with
// a value of no known form is skipped. A key read twice keeps the last value.
//
// Writing goes to a temporary file in the same folder, which is flushed to the
// disk and then renamed over the old file, so a reader (another user of the
// firm folder) sees either the old settings or the new ones, never a part.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scalar.h"

namespace kb {

// A settings file that could not be written; what() is a message in Bulgarian.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsFile {
public:
    using Entry = std::pair<std::string, Scalar>;

    // The settings in `file`; empty when it does not exist or cannot be read.
    static SettingsFile read(const std::filesystem::path& file);
    // Replaces `file` as a whole. Throws SettingsError; the old file then stays
    // as it was and no temporary file is left behind.
    void write(const std::filesystem::path& file) const;

    // The file text and its parse, apart from the disk.
    static SettingsFile parse(std::string_view text);
    std::string format() const;

    bool contains(std::string_view key) const;
    std::optional<Scalar> get(std::string_view key) const;

    // The value when it is present and of the asked type, else `fallback`.
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    double number(std::string_view key, double fallback = 0) const;
    bool logical(std::string_view key, bool fallback = false) const;
    Date date(std::string_view key, Date fallback = {}) const;

    // A key must be non-empty and hold no '=', no line break and no blank at
    // either end; std::invalid_argument otherwise.
    void set(std::string_view key, Scalar value);
    bool remove(std::string_view key);

    // In the order first set or read.
    const std::vector<Entry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t indexOf(std::string_view key) const;
    const Entry* find(std::string_view key) const;

    std::vector<Entry> m_entries;
};

} // namespace kb
