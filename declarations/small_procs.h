#pragma once

// Small procedures of the shared library: the offer to copy an agency file
// onto a floppy disk, and value, file and table utilities. None keeps state.
// Rimsko10, fSGV_Doh3, FirstPoz and BolProc exist for stored expressions
// (kind formulas, report layouts, file-name templates): registerSmallProcedures
// lends them, with Ret_Val and SeekFile, to the context's evaluator.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "data/value.h"
#include "platform/date.h"
#include "platform/drive_copy.h"

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

namespace kb::declarations {

// The first floppy drive found ("A:", "B:"); this system has none, so the
// text is empty and no copy is offered.
std::string IsFlopy();

// The size of the file in bytes; 0 when it cannot be read.
double FileSize(const std::filesystem::path& file, const drive::DriveCopy& drive = drive::fileSystemDrive());

// Asks `question` (the box style's buttons: 292 is Yes/No, No the default);
// on Yes copies `source` to `targetName` in `driveFolder` when the drive has
// room for it. False only when it has not (the space message is shown); a
// copy that fails after the space test shows err_Flopy's message.
bool CopyToFlopy(frame::Prompter& prompter, const std::filesystem::path& driveFolder, std::string_view question,
                 int boxStyle, const std::filesystem::path& source, std::string_view targetName,
                 const drive::DriveCopy& drive = drive::fileSystemDrive());

// The message of a failed floppy step; the caller goes on with its next step.
void err_Flopy(frame::Prompter& prompter);

// A number as it is; the leading number of a text (0 without one); 0 for
// any other value.
double Ret_Val(const data::Value& value);

// 1 to 10 as a Roman numeral; above 10 "X"; 0 or less the empty text.
std::string Rimsko10(int n);

// The share of a contribution total falling on one of the month's incomes
// (part 0 salary, 1 leave pay, 2 benefits), each capped in that order under
// zoMax; the last income that is not 0 takes the remainder.
double fSGV_Doh3(int part, double total, double percent, double salary, double leave, double benefits,
                 double zoMax);

// "_" when the position of the template being expanded is after its first
// character and does not follow a backslash; otherwise the empty text.
std::string FirstPoz(std::string_view tmpl, int position);

// The sickness share of a start date: 1 before July 2010, then 0.7.
double BolProc(const Date& start);

// True when a file matches the mask (wildcards in the last component);
// false for a folder that does not exist.
bool SeekFile(const std::filesystem::path& base, std::string_view mask);

// Packs the table (".dbf" added when the name has no extension) when nobody
// else has it open; false when it is in use, missing or cannot be opened
// alone.
bool PackDbf(const std::filesystem::path& base, std::string_view table);

// Copies the folder box of the active dialog into `folder`; always true.
bool GetNewArxDir(std::string& folder, const std::function<std::string()>& activeDialogFolder);

// Lends Rimsko10, fSGV_Doh3 (with oOb.ZoMax), FirstPoz (reading the
// variable TeleFile of the caller), BolProc, Ret_Val and SeekFile to the
// context's evaluator; once per context.
void registerSmallProcedures(frame::ZFormc& z);

} // namespace kb::declarations
