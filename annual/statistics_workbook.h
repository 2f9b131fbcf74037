#pragma once

// The annual report's figures written into the statistics office's workbook:
// its sheet "TRUD", each figure in the row of its form code.

#include <filesystem>
#include <string>
#include <vector>

#include "annual/statistics.h"
#include "platform/date.h"

namespace kb::xlsx {
class Workbook;
}
namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

// The firm's data of the header sheets.
struct FirmHeader {
    std::string Bulstat, FirmNm, FirmAdr, Boss, Schety, Telefon, eMail;
    Date today;
};

// The strip set of the manager's and the chief accountant's names: every
// character from 33 to 127 but the hyphen and the digits goes.
std::string stripNames(std::string_view s);
// Capitals without apostrophes and double quotes (the firm's name and town).
std::string plainCapitals(std::string_view s);

// Sheets "Zagl_NF" and "Spr_NF", only when Zagl_NF's cell (5, 6) is empty.
void fillHeaders(xlsx::Workbook& wb, const FirmHeader& f);

// Writes the year's figures; returns the messages of codes the form lacks,
// in order. Nothing is saved.
std::vector<std::string> fillTrud(xlsx::Workbook& wb, const YearStatistics& s, int year);

// The filler's messages shown, the workbook saved over `file` and opened with
// the desktop's handler for the user to complete (no spreadsheet application
// is driven here).
void saveAndOpen(frame::ZFormc& z, xlsx::Workbook& wb, const std::filesystem::path& file,
                 const std::vector<std::string>& messages);

} // namespace kb::annual
