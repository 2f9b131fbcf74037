#pragma once

// The figures of the quarterly labour statistics form EE01022 for one month,
// gathered on the accumulation's pass over the computed months: the running
// value of each indicator code of sheet "p1", the values of sheet "p2" and
// the nine staff-category counts. Writing them into the form's workbook is
// the workbook filler's part.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

struct LabourFigures {
    std::map<std::string, double> p1; // indicator code → value (entries sharing a code add up)
    double otherKinds = 0;            // persons of other insured kinds than "10" and "14" without a guarantee percent
    double civilCount = 0, civilSum = 0;            // insured kind "14" with a positive accrued total
    double managementCount = 0, managementSum = 0;  // insured kind "10" with a positive accrued total
    double civilEmployer = 0;         // employer amounts of profile rows of kind "0", kinds "10" and "14"
    std::array<double, 9> categories{}; // staff categories 1 to 9, employed at the end of the month
};

// Whether the form is filled this month: the firm folder has ZAPEXCEL,
// workbooks can be filled (Is_Ex), the institute program's folder is set,
// the firm's identifier (without blanks) is not 10 characters long and the
// year's template exists in the template folder (OTCHET_<yyyy>, or
// OTCHET_TRZ before 2008). The template found, or nothing.
std::optional<std::filesystem::path> labourStatisticsTemplate(const frame::ZFormc& z);
// The conditions above but the template's.
bool labourFormWanted(const frame::ZFormc& z);
// "OTCHET_2016", "OTCHET_TRZ" before 2008.
std::string labourTemplateStem(int year);

class LabourStatistics {
public:
    // Adds the employment that oSm, Doo and the current row of wzPerson hold.
    void addPerson(frame::ZFormc& z);
    const LabourFigures& figures() const { return m_f; }

private:
    LabourFigures m_f;
};

} // namespace kb::annual
