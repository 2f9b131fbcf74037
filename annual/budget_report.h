#pragma once

// The budget organisations' monthly report of contributions, filled on the
// accumulation's pass: ZAPEXCEL\<yyyy>\SPRAVKA-69-05-2004-<mm>-3517-VOR.xlsx
// starts from the previous month's file (January and a month without one
// from the firm's template), so its amounts run on through the year. Each
// accumulated person's profile rows add their employer and employee amounts
// to the rows of their budget codes.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "annual/god_obl.h"
#include "platform/date.h"
#include "platform/xlsx.h"

namespace kb::annual {

inline constexpr std::string_view BudgetSheet = "69-05-2004";
inline constexpr std::string_view BudgetTemplate = "_DDS-11-2004-Monthly-Report--1.xlsx";

// "ZAPEXCEL\2016\SPRAVKA-69-05-2004-03-3517-VOR.xlsx" for March 2016.
std::string budgetReportName(int year, int month);

class BudgetReport final : public AccumWorkbooks {
public:
    explicit BudgetReport(Date today = Date::today()) : m_today(today) {}
    // Only for a budget organisation: the month's file copied and opened,
    // its header written and the amount cells given the format "0.00".
    void prepare(frame::ZFormc& z) override;
    void addPerson(frame::ZFormc& z) override;
    // The amount cells' format put back, the file saved and the user told.
    std::string finish(frame::ZFormc& z) override;

private:
    Date m_today;
    std::optional<xlsx::Workbook> m_wb;
    std::size_t m_sheet = 0;
    std::filesystem::path m_file;
    std::string m_name, m_format;
    std::vector<std::pair<int, std::string>> m_codes; // row, budget code as text
    std::set<std::pair<int, int>> m_blocked;          // cells of the text format "x"
};

// A date as the office programs keep it: days since 30.12.1899.
double spreadsheetDate(const Date& d);

} // namespace kb::annual
