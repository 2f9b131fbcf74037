#pragma once

// A firm folder in a temporary directory with the tables the parameter
// object, the kinds and the descriptors read, and a context opened on it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "platform/date.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::params::test {

using TempDir = kb::testing::TempDir;

// A date that exists, given as year, month and day.
inline Date d(int y, unsigned m, unsigned day)
{
    return *Date::fromYmd(y, m, day);
}

// Writes a file with the given bytes, making its folders.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

// Creates the empty table of its definition in `folder`.
void createEmpty(const std::filesystem::path& folder, std::string_view table);
// Appends a row given by field name (the others blank).
void appendRow(const std::filesystem::path& folder, std::string_view table, const data::Changes& values);
// The live rows of a table.
std::vector<data::Record> rowsOf(const std::filesystem::path& folder, std::string_view table);

// The template firm the build made, or an empty path when there is none.
std::filesystem::path templateFirm();

struct Firm {
    // root/Inst/Firma1 (two levels down, as firms lie beside the sibling
    // products) with empty zCnfg, zTablicy, zKateg, zDlagnos, zRekwN, zRekwU,
    // zInCnts and zFondove; the context's folder is the firm's.
    Firm();
    // Copies the template firm's tables over the firm's; an empty path
    // when the build made no template firm.
    static std::filesystem::path copyTemplate(const std::filesystem::path& firm);

    // Writes the zCnfg row (appended the first time, replaced after).
    void cnfg(const data::Changes& values);

    TempDir root;
    std::filesystem::path folder;
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
};

} // namespace kb::params::test
