#pragma once

// Report kind 34: the statistics chooser and the annual report's workbook.

#include <functional>
#include <string>
#include <vector>

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

// What the year dialog gave.
struct NsiChoice {
    bool lRet = false;
    int year = 0;
    int option = 1; // 1 "Годишен отчет", 2 "Структура на заплатите"
};
using NsiYearDialog = std::function<NsiChoice(const std::vector<int>& years)>;

// The workbook names of the annual report in ZAPEXCEL\<year>: NF_<year, 2008
// from 2008 on>.xlsx and DataS_NF<year - 2000, 8 from 2008 on>.xlsx.
std::string nfName(int year);
std::string dataSName(int year);

// The chooser: the year and the form, the checks of the template and the
// firm's data, the copies into ZAPEXCEL\<year>, then the annual report or the
// structure of earnings (for the unit `cfilter` and the units below it, the
// whole firm when empty) filled, saved and opened for the user to complete.
void Ex_Nsi_Izb(frame::ZFormc& z, const std::string& cfilter, const NsiYearDialog& dialog);

// Fills ZAPEXCEL\<year>\NF_<...>.xlsx of the firm folder.
void Ex_Nsi(frame::ZFormc& z, int year);

} // namespace kb::annual
