#pragma once

// The quarterly labour statistics form EE01022 filled on the accumulation's
// pass: ZAPEXCEL\G<yyyy><q>\EE01022.xlsx, made from the year's template on
// the quarter's first run and reused by its other months, each month in its
// own column of sheets "p1" and "p2"; the title page "zagl_str" carries the
// firm's data.

#include <filesystem>
#include <optional>
#include <string>

#include "annual/budget_report.h"
#include "annual/god_obl.h"
#include "annual/labour_statistics.h"
#include "platform/date.h"

namespace kb::xlsx {
class Workbook;
}

namespace kb::annual {

// What the title page shows of the firm.
struct LabourFormHeader {
    std::string bulstat, firmName, town, boss, accountant, phone;
    std::string district; // before 2007: the institute program's district name
    Date today;
};

// The indicator codes of sheet "p1" in the year's form.
const std::vector<std::string>& labourCodes(int year);

// Writes one month's figures and the title page into the open form; the
// month's column of "p1" is cleared first, so a month filled again gives the
// same figures. Nothing is saved.
void fillLabourForm(xlsx::Workbook& wb, const LabourFigures& f, const LabourFormHeader& h, int year, int month);

// "ZAPEXCEL\G20163" for months 7 to 9 of 2016.
std::string labourFormFolder(int year, int month);

class LabourForm final : public AccumWorkbooks {
public:
    explicit LabourForm(Date today = Date::today()) : m_today(today) {}
    // The form's conditions tested silently; the figures set to 0.
    void prepare(frame::ZFormc& z) override;
    void addPerson(frame::ZFormc& z) override;
    // The quarter's workbook made or reused, filled and saved.
    std::string finish(frame::ZFormc& z) override;

private:
    Date m_today;
    std::optional<std::filesystem::path> m_template;
    std::optional<LabourStatistics> m_stats;
};

// The two workbooks of the pass, each on its own: one that fails is told no
// more but does not stop the other; finish() returns what went wrong.
class MonthWorkbooks final : public AccumWorkbooks {
public:
    explicit MonthWorkbooks(Date today = Date::today()) : m_budget(today), m_labour(today) {}
    void prepare(frame::ZFormc& z) override;
    void addPerson(frame::ZFormc& z) override;
    std::string finish(frame::ZFormc& z) override;

private:
    BudgetReport m_budget;
    LabourForm m_labour;
    std::string m_trouble[2];
};

} // namespace kb::annual
