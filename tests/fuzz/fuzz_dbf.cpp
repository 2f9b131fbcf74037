// The table reader under damaged files: each input is a table and its memo
// file, written to a folder of their own and read through the store's public
// interface, every row and every field, memo fields included. A damaged file
// must be refused with a DbfError, never crash or read out of bounds, and
// every number read from it is finite, whatever the field holds. The bulk
// reads give the rows the row-by-row read gives, value for value.
//
// Input: a 4-byte little-endian length n, then n bytes of the table, then the
// memo file (written under each memo name the store may look for).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/dbf/table.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& folder()
{
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "kb-fuzz-dbf-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return fs::path(tmpl);
    }();
    return dir;
}

void requireFinite(const std::vector<kb::Scalar>& values)
{
    for (const kb::Scalar& v : values)
        if (const auto* d = std::get_if<double>(&v); d && !std::isfinite(*d))
            std::abort();
}

void readAll(const fs::path& table)
{
    kb::dbf::OpenOptions options;
    options.readOnly = true;
    kb::dbf::Table t = kb::dbf::Table::open(table, options);
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        try {
            t.isDeleted(recno);
            requireFinite(t.read(recno));
        } catch (const kb::dbf::DbfError&) {
            // a damaged row: the others must still be readable
        }
    }
    std::vector<kb::dbf::Record> live;
    t.forEachLive([&](std::uint32_t recno, const std::vector<kb::Scalar>& values) {
        requireFinite(values);
        live.push_back({recno, values});
    });
    // A row of a bulk read against the row read one by one.
    std::size_t k = 0;
    const auto same = [&](const kb::dbf::RowView& row) {
        if (k >= live.size() || row.recno() != live[k].recno || row.size() != live[k].values.size())
            std::abort();
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row.value(i) != live[k].values[i])
                std::abort();
        ++k;
    };
    for (const kb::dbf::RowView& row : t.readLiveRows())
        same(row);
    if (k != live.size())
        std::abort();
    k = 0;
    t.forEachLiveRow(same);
    if (k != live.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.size() < 4)
        return 0;
    std::size_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = n * 256 + static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    const std::string_view rest = in.substr(4);
    n = std::min(n, rest.size());
    const fs::path table = folder() / "T.DBF";
    write(table, rest.substr(0, n));
    for (const char* memo : {"T.FPT", "T.DBT"})
        write(folder() / memo, rest.substr(n));
    try {
        readAll(table);
    } catch (const kb::dbf::DbfError&) {
    }
    return 0;
}
