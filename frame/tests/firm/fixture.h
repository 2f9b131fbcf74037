#pragma once

// An installation in a temporary folder for the firm tests: the program
// folder with its template firm, and firm folders holding a real database
// container and real tables made from the definitions of data/ (optionally
// without some columns, as an earlier release left them).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record.h"
#include "frame/zformc.h"
#include "platform/dbf/field_def.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::frame::test {

using Row = std::vector<std::pair<std::string, data::Value>>;
// Per table, the columns an older firm lacks.
using Without = std::map<std::string, std::vector<std::string>>;

class Installation {
public:
    Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    // Empty\NewData\, with template kinds '990' and '991' (iRekwN) and the
    // descriptors '083' to '094' (iInCnts).
    std::filesystem::path templateFolder() const { return m_root / "Empty" / "NewData"; }

    // A firm folder below the root with ZDATA.DBC and the 21 tables of the
    // container (and one zCnfg row of the period); returns its path.
    std::filesystem::path firm(std::string_view name, int year = 2011, int month = 3, const Without& without = {});
    // The firm list of the root: (name, work_path) rows in this order.
    void firmList(const std::vector<std::pair<std::string, std::string>>& rows);

private:
    kb::testing::TempDir m_dir;
    std::filesystem::path m_root;
};

// A table of the system in `folder`, made from its definition without the
// named columns; a table of the container is listed there when the folder
// has one.
void makeTable(const std::filesystem::path& folder, std::string_view table, const std::vector<std::string>& without = {});
// Gives a text column of an existing table another width (values kept).
void setWidth(const std::filesystem::path& folder, std::string_view table, std::string_view field, int width);
// Appends rows, creating the table from its definition first when missing.
void addRows(const std::filesystem::path& folder, std::string_view table, const std::vector<Row>& rows);
std::vector<data::Record> rows(const std::filesystem::path& folder, std::string_view table);
std::vector<std::string> fieldNames(const std::filesystem::path& folder, std::string_view table);
kb::dbf::FieldDef field(const std::filesystem::path& folder, std::string_view table, std::string_view name);
std::string text(const data::Record& row, std::string_view field); // trimmed right
// text() of `field` in every live row of the table, in order.
std::vector<std::string> columnOf(const std::filesystem::path& folder, std::string_view table, std::string_view field);

// Every file below a folder with its bytes, to tell whether anything changed.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& folder);
// The files that differ between two snapshots (added, removed or changed).
std::vector<std::string> changed(const Snapshot& before, const Snapshot& after);

// A context for one session, with recorders.
struct Session {
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    ZFormc z{prompter, shell};
};

// Another process that holds tables of a folder open, shared (or the firm
// lock exclusively) until released: "another user".
class OtherUser {
public:
    enum class Hold { TablesShared, FirmExclusive };
    OtherUser(const std::filesystem::path& folder, std::vector<std::string> tables, Hold hold = Hold::TablesShared);
    ~OtherUser();
    void release();

private:
    int m_pid = -1;
    int m_release = -1;
};

} // namespace kb::frame::test
