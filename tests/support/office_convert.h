#pragma once

// Workbooks as an office program reads them: LibreOffice converts a file
// headless (each sheet to CSV, or the whole file to PDF) with a private
// profile, so tests running at the same time never share one.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace kb::testing {

inline bool officeAvailable()
{
    return std::filesystem::exists("/usr/bin/soffice");
}

// Converts `file` into `outFolder` with the filter; false when soffice failed.
inline bool officeConvert(const std::filesystem::path& file, const std::string& filter,
                          const std::filesystem::path& outFolder)
{
    TempDir profile;
    const auto r = process::run("soffice", {"-env:UserInstallation=file://" + profile.path().string(), "--headless",
                                            "--norestore", "--convert-to", filter, "--outdir", outFolder.string(),
                                            file.string()},
                                {{}, true});
    return r.succeeded();
}

// Every sheet of the workbook as rows of cells (UTF-8, the raw values, formulas by
// their computed values), keyed by sheet name.
inline std::map<std::string, std::vector<std::vector<std::string>>> officeSheets(const std::filesystem::path& file)
{
    TempDir out;
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
    // 44 comma, 34 quote, 76 UTF-8, … , -1: every sheet into <name>-<sheet>.csv.
    if (!officeConvert(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                       out.path()))
        return sheets;
    const std::string stem = file.stem().string() + "-";
    for (const auto& e : std::filesystem::directory_iterator(out.path())) {
        std::string name = e.path().stem().string();
        if (name.rfind(stem, 0) != 0)
            continue;
        name = name.substr(stem.size());
        std::vector<std::vector<std::string>> rows;
        const std::string text = readFile(e.path());
        std::vector<std::string> row;
        std::string cell;
        bool quoted = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted) {
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cell += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                row.push_back(cell);
                cell.clear();
            } else if (c == '\n') {
                row.push_back(cell);
                cell.clear();
                rows.push_back(row);
                row.clear();
            } else if (c != '\r') {
                cell += c;
            }
        }
        if (!cell.empty() || !row.empty()) {
            row.push_back(cell);
            rows.push_back(row);
        }
        sheets[name] = rows;
    }
    return sheets;
}

// A cell of such a sheet (row and column from 1), "" outside it.
inline std::string officeCell(const std::vector<std::vector<std::string>>& rows, int row, int col)
{
    if (row < 1 || static_cast<std::size_t>(row) > rows.size())
        return {};
    const auto& r = rows[static_cast<std::size_t>(row - 1)];
    return col >= 1 && static_cast<std::size_t>(col) <= r.size() ? r[static_cast<std::size_t>(col - 1)] : std::string();
}

// The PDF of the workbook, read back with pdftotext -layout.
inline std::string officePdfText(const std::filesystem::path& file)
{
    TempDir out;
    if (!officeConvert(file, "pdf", out.path()))
        return {};
    const std::filesystem::path pdf = out.path() / (file.stem().string() + ".pdf");
    const auto r = process::run("pdftotext", {"-layout", pdf.string(), "-"}, {{}, true});
    return r.succeeded() ? r.output : std::string();
}

} // namespace kb::testing
