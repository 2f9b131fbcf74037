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
#include "frame/floppy.h"
#include "platform/drive_copy.h"

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

namespace kb::declarations {

// The floppy offer lives in the frame, where every agency file's run finds it.
using frame::CopyToFlopy;
using frame::err_Flopy;
using frame::FileSize;
using frame::IsFlopy;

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
