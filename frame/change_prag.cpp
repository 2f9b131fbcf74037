/*
 * Copies the nine thresholds of one activity from a year's template table into the firm's staff
 * categories. The template is searched to the end before the firm's table is opened, so a failed
 * lookup leaves the firm untouched. The overload taking the session only resolves the two folders.
 */
#include "frame/change_prag.h"

#include <array>
#include <optional>
#include <string>

#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

double numberOf(const data::Record& r, std::string_view field)
{
    const data::Value& v = r.get(field);
    return v.isNumber() ? v.asNumber() : 0.0;
}

// The staff category a zkKod names ("01" .. "09", or "1" .. "9"); 0 for another code.
int categoryOf(const std::string& code)
{
    // At most two digits reach stoi, so it cannot overflow; codes such as 00 or 10 pass here and
    // are skipped by the caller's range check.
    if (code.empty() || code.size() > 2)
        return 0;
    for (char c : code)
        if (c < '0' || c > '9')
            return 0;
    return std::stoi(code);
}

} // namespace

bool ChangePrag(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder, int activity,
                int year)
{
    // numberOf() reads a PNom that is not a number as 0, so activity 0 could match such a row.
    if (activity == 0)
        return false;
    const std::string name = "Prag" + std::to_string(year);
    if (!data::tableExists(templateFolder, name))
        return false;
    std::optional<std::array<double, 9>> found;
    int matches = 0;
    {
        dbf::OpenOptions ro;
        ro.readOnly = true;
        auto table = data::openTable(templateFolder, name, ro);
        for (const auto& row : data::readRows(table)) {
            if (numberOf(row.record, "PNom") != activity)
                continue;
            ++matches;
            std::array<double, 9> p{};
            for (int i = 0; i < 9; ++i)
                p[static_cast<std::size_t>(i)] = numberOf(row.record, "Prag" + std::to_string(i + 1));
            found = p;
        }
    }
    // A duplicated number is refused like a missing one, since found would merely hold the last
    // match.
    if (matches != 1)
        return false;
    auto kateg = data::openTable(firmFolder, "zKateg");
    for (const auto& row : data::readRows(kateg)) {
        const data::Value& kod = row.record.get("zkKod");
        const std::string code(text::trim(kod.isText() ? kod.asText() : std::string()));
        const int n = categoryOf(code);
        if (n < 1 || n > 9)
            continue;
        // Category n takes slot n - 1: code 03 gets Prag3, held at index 2.
        data::replaceFields(kateg, row.recno,
                            {{"zkPrag", data::Value((*found)[static_cast<std::size_t>(n - 1)])}});
    }
    return true;
}

bool ChangePrag(const ZFormc& zformc, int activity, int year)
{
    return ChangePrag(zformc.firmFolder, templateFolderOf(zformc), activity, year);
}

} // namespace kb::frame
