#pragma once

// A firm folder Firma3 under a temporary root, with the template firm's
// tables, the three archive folders and a fixed clock (7 April 2015, 9:05:33).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "monthcycle/archive.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {

inline constexpr LocalTime FixedNow{2015, 4, 7, 9, 5, 33};

struct ArchiveFirm {
    explicit ArchiveFirm(std::string_view name = "Firma3");

    ArchiveEnv env() const;
    // A small table file (bytes only: the engine does not read tables).
    void file(std::string_view name, std::string_view bytes = "data") const;
    std::string read(std::string_view rel) const;
    // Every file of the firm folder (not sub-folders) with its bytes.
    std::vector<std::pair<std::string, std::string>> snapshot() const;

    kb::testing::TempDir root;
    std::filesystem::path folder;
    kb::test::RecordingPrompter prompter;
};

// The bytes of a small real table whose one row holds `text`: what a
// restore accepts as a table.
std::string tableBytes(std::string_view text);

// The golden file's bytes from monthcycle/tests/golden/.
std::string golden(std::string_view name);
// Runs a program with arguments in `cwd`; its exit code.
int runProgram(const std::filesystem::path& cwd, const std::vector<std::string>& args, std::string* output = nullptr);
// The names of a ZIP archive's entries, in order.
std::vector<std::string> entries(const std::filesystem::path& archive);

} // namespace kb::monthcycle::test
