#pragma once

// Shared helpers of the table-store tests: a temporary folder per test, the
// bytes of a file, and Debian's Python with its DBF modules as an independent
// reader and writer.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/table.h"

namespace kb::dbf::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

std::string fileBytes(const std::filesystem::path& p);

// Every live row as the value reads give it, in record order.
std::vector<Record> liveRecords(Table& table);

// Debian's interpreter, not whichever python3 is first on PATH.
inline constexpr const char* DebianPython = "/usr/bin/python3";

bool pythonHasModule(const std::string& module);

struct PythonResult {
    int exitCode = -1;
    std::string out; // stdout, UTF-8
};
// Runs `script` with the given arguments (each passed as one argument).
PythonResult runPython(const std::string& script, const std::vector<std::string>& args);

} // namespace kb::dbf::test
