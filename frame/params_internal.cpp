/*
 * Turns table rows into plain C++ values for the loaders in frame/. The field readers share one
 * pattern: a column the row lacks, or one holding a value of another type, gives the blank value
 * of the wanted type. The number parser, the month-end helper and the whole-table read keep no
 * state between calls.
 */
#include "frame/params_internal.h"

#include <chrono>
#include <filesystem>

#include "data/table_access.h"
#include "platform/text.h"

namespace kb::frame::Internal {

std::string rawText(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const auto& v = row[field];
    return v.isText() ? v.asText() : std::string();
}

std::string trimmedText(const data::Record& row, std::string_view field)
{
    return std::string(text::trim(rawText(row, field)));
}

double numberField(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return 0;
    const auto& v = row[field];
    return v.isNumber() ? v.asNumber() : 0.0;
}

bool logicalField(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return false;
    const auto& v = row[field];
    return v.isLogical() && v.asLogical();
}

Date dateField(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const auto& v = row[field];
    return v.isDate() ? v.asDate() : Date();
}

// Reading stops at the first character that does not fit, a second point included: " -12.5x" gives
// -12.5 and "1.2.3" gives 1.2. Blanks between the sign and the digits also end it, so "- 5" gives
// 0.
double textNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    double value = 0;
    bool point = false;
    double scale = 1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (point) {
                scale /= 10;
                value += (c - '0') * scale;
            } else {
                value = value * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

// The calendar type settles the length of the month, leap years included: 10 February 2024 gives
// 29 February 2024.
Date lastDayOfMonth(const Date& d)
{
    using namespace std::chrono;
    const year_month_day_last last{d.ymd().year() / d.ymd().month() / std::chrono::last};
    return Date(year_month_day{last});
}

std::vector<data::Record> readTable(const std::filesystem::path& folder, std::string_view table)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = data::openTable(folder, table, o);
    std::vector<data::Record> rows;
    // The records are moved out, so the result stays usable after the table closes on return.
    for (auto& r : data::readRows(t))
        rows.push_back(std::move(r.record));
    return rows;
}

} // namespace kb::frame::Internal
