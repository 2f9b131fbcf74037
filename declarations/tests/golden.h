#pragma once

// A written file compared byte for byte with tests/golden/
// (KB_UPDATE_GOLDEN=1 rewrites the golden file instead).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kb::declarations::test {

inline std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record of an agency's text file split at its commas (no text of these
// layouts holds a comma).
inline std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == ',')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

inline void expectGolden(const std::filesystem::path& file, const std::string& golden)
{
    const std::filesystem::path g = std::filesystem::path(KB_SOURCE_DIR) / "tests" / "golden" / golden;
    const std::string got = readAll(file);
    if (std::getenv("KB_UPDATE_GOLDEN")) {
        std::ofstream(g, std::ios::binary) << got;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(g)) << g;
    EXPECT_EQ(got, readAll(g)) << golden;
}

} // namespace kb::declarations::test
