/*
 * Builds small archives of highly compressible data, then checks that reading them stops at the
 * given limits and leaves no output behind. The first test drives ZipReader directly, with a table
 * in which each row sets one limit below what the archive holds; the second goes through
 * docx::Document, which must turn the refusal into its own error. Archives are written normally
 * first, and only then is a declared size altered on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/docx.h"
#include "platform/zip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_declared_size.h"

namespace kb::zip {
namespace {

namespace fs = std::filesystem;
using kb::testing::TempDir;

// An archive of (entry, bytes), small on disk however much it holds.
fs::path archiveOf(const TempDir& dir, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& entries)
{
    const fs::path archive = dir.path() / name;
    ZipWriter w(archive, 9);
    // Sources are named part0, part1 and so on, so they never clash with the A.DBF and B.DBF that
    // a test later extracts into the same folder.
    for (std::size_t i = 0; i < entries.size(); ++i)
        w.add(dir.write("part" + std::to_string(i), entries[i].second), entries[i].first);
    w.close();
    return archive;
}

TEST(ZipLimits, WhatPassesTheLimitsIsRefusedAndNothingIsLeft)
{
    const std::string blanks(8 << 20, ' ');
    // Each row must fail for its own reason. In "all entries" the first 8 MiB fit the 12 MiB total
    // and the second entry brings it to 16 MiB. The ratio 1100 lies above what deflate can reach
    // (about 1032 to 1), so it stays out of the way in the rows that test something else.
    struct Row {
        const char* what;
        Limits limits;
        std::uint32_t declared; // 0: as written
        const char* reason;
    } rows[] = {
        {"one entry", {1 << 20, 1 << 30, 1100}, 0, "за един запис"},
        {"all entries", {16 << 20, 12 << 20, 1100}, 0, "за всички записи"},
        {"the ratio", {1 << 30, 1 << 30, 50}, 0, "пъти"},
        // Declares a hundred bytes, inflates to eight MB: held while it inflates.
        {"a size that lies", {1 << 20, 1 << 30, 1u << 30}, 100, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new folder for each row, so that a file left by an earlier row cannot affect the
        // checks below.
        TempDir dir;
        const fs::path archive = archiveOf(dir, "a.zip", {{"A.DBF", blanks}, {"B.DBF", blanks}});
        if (r.declared)
            kb::testing::declareZipEntrySize(archive, r.declared);
        EXPECT_LT(fs::file_size(archive), 100'000u);
        ZipReader reader(archive, r.limits);
        try {
            reader.extract(0, dir.path() / "A.DBF");
            reader.extract(1, dir.path() / "B.DBF");
            ADD_FAILURE() << "not refused";
        } catch (const ZipError& e) {
            EXPECT_NE(e.reason().find(r.reason), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(dir.path() / "B.DBF"));
        // Checked only where one entry alone passes the limit; in "all entries" A.DBF fits and is
        // extracted before B.DBF is refused.
        if (r.limits.entryBytes < blanks.size())
            EXPECT_FALSE(fs::exists(dir.path() / "A.DBF"));
    }

    // Within the limits, read into memory in pieces.
    TempDir dir;
    ZipReader reader(archiveOf(dir, "ok.zip", {{"A.DBF", blanks}}), {16 << 20, 16 << 20, 1100});
    EXPECT_EQ(reader.read(0), blanks);
}

TEST(ZipLimits, ATemplateBombIsRefusedWithoutTakingItsDeclaredSize)
{
    // A document whose main part declares three GiB.
    TempDir dir;
    const std::string xml = "<?xml version=\"1.0\"?><w:document "
                            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                            "<w:body><w:p><w:r><w:t>~a~</w:t></w:r></w:p></w:body></w:document>";
    const fs::path bomb = archiveOf(dir, "bomb.docx", {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
    // Unsigned, because 3 << 30 is 3221225472 and does not fit a 32-bit int.
    kb::testing::declareZipEntrySize(bomb, 3u << 30);
    try {
        docx::Document::open(bomb);
        ADD_FAILURE() << "opened";
    } catch (const docx::DocxError& e) {
        EXPECT_NE(std::string(e.what()).find("bomb.docx"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("допустимото"), std::string::npos) << e.what();
    }
    // A part of 80 MB of blanks in its text: past what a template may hold.
    const fs::path big = archiveOf(dir, "big.docx",
                                   {{"[Content_Types].xml", "<Types/>"},
                                    {"word/document.xml", xml.substr(0, xml.size() - 22) + std::string(80 << 20, ' ') +
                                                              xml.substr(xml.size() - 22)}});
    // The last 22 characters are the closing body and document tags, so the blanks go in before
    // them and the XML stays well formed.
    EXPECT_THROW(docx::Document::open(big), docx::DocxError);
}

} // namespace
} // namespace kb::zip
