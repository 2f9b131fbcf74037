#pragma once

// The revenue agency's Declaration 1 text file from the pending records of
// Employee and Employed: NAP\EMPL2015_<identifier>_<yyyymm>_<yyyymmdd>.TXT
// (EMPL2000_ while the firm's year is before 2015), one line per record in
// the layout of the record's year (57 fields from 2015, 97 before), in
// Windows-1251, each line ending CR LF, then the byte 26. The file is written
// under a temporary name and renamed over a file of the same day only when
// whole; exactly the records it took are marked as transferred.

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
    std::string relativeName;        // "NAP\EMPL2015_..."
    std::string floppyName;          // "EMPL2015_<identifier>.TXT"
    std::string resultText;          // what the run's result text begins with
    std::vector<D1FileRecord> records;
};

// One record's line in the layout of its year; `firmYear` decides the
// address fields of the older layout.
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
