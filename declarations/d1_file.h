#pragma once

// The revenue agency's Declaration 1 text file from the pending records of
// Employee and Employed: NAP\EMPL<series>_<identifier>_<yyyymm>_<yyyymmdd>.TXT,
// the series by the firm's year (2000 to 2014, 2015, 2017 to 2020, 2021).
// Each line takes the layout of its own record's period (97 fields to 2014,
// 57 in 2015-2016, 53 from 2017), so a correction of an older month keeps
// that month's layout; Windows-1251, each line ending CR LF, then the byte
// 26. The file is written under a temporary name and renamed over a file of
// the same day only when whole; exactly the records it took are marked as
// transferred.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/record.h"
#include "frame/producer_id.h"
#include "platform/date.h"
#include "platform/whole_file.h"

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

namespace kb::declarations {

class D1Records;

// The software producer's identifier the files end with, until a setting
// gives another.
inline constexpr std::string_view DefaultProducerId = frame::DefaultProducerId;

inline constexpr std::string_view MsgD1NoData = "ПРОБЛЕМ. Няма данни за изготвяне на файла.";
inline constexpr std::string_view MsgFileNotCreated =
    "Не мога да създам файла. По всяка вероятност друго приложение работи със файла, който искам да създам. "
    "Отстранете проблема и опитайте пак!";

struct D1FileRecord {
    data::Record head; // Employee
    data::Record body; // Employed
    std::string line;  // as written, without CR LF
};

struct D1File {
    bool written = false;
    std::filesystem::path path;      // the file, when written
    std::string relativeName;        // "NAP\EMPL2021_..."
    std::string floppyName;          // "EMPL2021_<identifier>.TXT"
    std::string resultText;          // what the run's result text begins with
    std::vector<D1FileRecord> records;
};

// One record's line in the layout of its period; `firmYear` decides the
// address fields of the long layout.
std::string d1Line(const data::Record& head, const data::Record& body, int firmYear, std::string_view producerId);

// Writes the file of the pending records of the firm's month (oOb), dated
// `today`, and marks them. Without records no file is written; a file that
// cannot be made shows MsgFileNotCreated under "НЕУСПЕШЕН ОПИТ!" and marks
// nothing.
D1File writeD1File(frame::ZFormc& z, D1Records& records, const Date& today,
                   std::string_view producerId = DefaultProducerId);

// After the cover letter: offers to copy a written file onto the floppy
// drive that IsFlopy finds, under its floppy name; nothing without a drive.
// `driveFolder` gives the folder that stands for a drive letter.
void offerD1FloppyCopy(frame::Prompter& prompter, const D1File& file,
                       const std::function<std::filesystem::path(const std::string&)>& driveFolder);

} // namespace kb::declarations
