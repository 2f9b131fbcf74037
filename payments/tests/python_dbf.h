#pragma once

// Debian's Python with its DBF modules as the independent writer and reader
// of the booking tests: the peer's tables are made with python3-dbf, what
// the transfer wrote is read back with python3-dbfread.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kb::payments::test {

// Runs the script with the arguments; its output. A failing script fails the test.
inline std::string python(const std::string& script, const std::vector<std::string>& args)
{
    kb::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "s.py";
    std::ofstream(file) << script;
    std::string cmd = "/usr/bin/python3 '" + file.string() + "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int rc = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(rc), 0) << out;
    return out;
}

// Every live row as "value|value..." lines of the named fields, as
// python3-dbfread reads them (numbers with 2 decimals, text without trailing blanks).
inline std::string dbfreadRows(const std::filesystem::path& table, const std::string& fields)
{
    return python(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
fields = sys.argv[2].split(',')
for r in t:
    out = []
    for f in fields:
        v = r[f.upper()]
        if isinstance(v, float):
            v = '%.2f' % v
        elif isinstance(v, str):
            v = v.rstrip()
        out.append(str(v))
    print('|'.join(out))
)",
                  {table.string(), fields});
}

} // namespace kb::payments::test
