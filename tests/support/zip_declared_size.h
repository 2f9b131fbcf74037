#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kb::testing {

// Sets the uncompressed size that both headers of every entry of a ZIP
// archive declare, as a hostile archive may lie about it.
inline void declareZipEntrySize(const std::filesystem::path& archive, std::uint32_t size)
{
    std::string bytes = readFile(archive);
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    for (std::size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4)
        put(at + 22);
    for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4)
        put(at + 24);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace kb::testing
