#pragma once

// The survey of the structure of earnings: the persons who worked or were on
// paid leave in October of a year, each with the year's totals, read from the
// register, the sent contract notices and the leave register, and written
// into the statistics office's workbook SES_<year>.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_types.h"
#include "data/record.h"

namespace kb::frame {
class ZFormc;
}
namespace kb::xlsx {
class Workbook;
}

namespace kb::annual {

// One line of sheet "Част Б".
struct SesLine {
    std::string egn, birthYear, sex, hired, position, education, partTime, contract;
    double hours = 0;       // the person's daily hours
    double annualLeave = 0; // whole days
    double yearPay = 0, yearBonus = 0, yearFund03 = 0, yearDays = 0;
    double octPay = 0, octOvertime = 0, octExtra = 0, octBonus = 0, octFund03 = 0, octHours = 0;
};

struct SesData {
    std::vector<SesLine> lines;
    int employedAtEnd = 0; // the October rows not left by 31 October, basis other than "11"
};

struct SesSources {
    const data::Cursor& zDodGod;
    const data::Cursor& UVED62;
    const data::Cursor& NachOtp;
    const data::Cursor& zKadri;
    const data::Cursor& zDlagnos;
    const calendar::KindList& accruals;
    // The occupation codes before 2011 of today's codes (nkp2011uk, then
    // nkp2009uk: mkod + skod to old_m + old_s).
    const std::map<std::string, std::string>& oldCodes2011;
    const std::map<std::string, std::string>& oldCodes2009;
    int DefOtp = 0;
};

// The lines of `year` for the rows whose unit key begins with `unit` (every
// row for an empty one).
SesData sesData(int year, std::string_view unit, const SesSources& s);

struct SesHeader {
    std::string Bulstat, FirmNm, FirmGr, Boss, Schety, Telefon;
    bool unit = false; // a unit of the firm, not the whole firm
};

// Writes the first sheet's cells and the lines of sheet "Част Б"; returns the
// message of a sheet the form lacks. Nothing is saved.
std::vector<std::string> fillSes(xlsx::Workbook& wb, const SesData& d, const SesHeader& h);

// An occupation-code change table of the template folder as stated above;
// empty when the table is missing. The first row of a code counts.
std::map<std::string, std::string> oldOccupationCodes(const std::filesystem::path& templateFolder,
                                                      std::string_view table);

// Fills ZAPEXCEL\<year>\SES_<year>.xlsx of the firm folder for the unit
// filter, saves it and opens it for the user to complete.
void Ex_Nsi_Ses(frame::ZFormc& z, int year, const std::string& cfilter);

} // namespace kb::annual
