#pragma once

// The offer to copy an agency file onto a floppy disk, shared by every run
// that writes a file for an agency.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/drive_copy.h"

namespace kb::frame {

class Prompter;

// The first floppy drive found ("A:", "B:"); this system has none, so the
// text is empty and no copy is offered.
std::string IsFlopy();

// The size of the file in bytes; 0 when it cannot be read.
double FileSize(const std::filesystem::path& file, const drive::DriveCopy& drive = drive::fileSystemDrive());

// Asks `question` (the box style's buttons: 292 is Yes/No, No the default);
// on Yes copies `source` to `targetName` in `driveFolder` when the drive has
// room for it. False only when it has not (the space message is shown); a
// copy that fails after the space test shows err_Flopy's message.
bool CopyToFlopy(Prompter& prompter, const std::filesystem::path& driveFolder, std::string_view question,
                 int boxStyle, const std::filesystem::path& source, std::string_view targetName,
                 const drive::DriveCopy& drive = drive::fileSystemDrive());

// The message of a failed floppy step; the caller goes on with its next step.
void err_Flopy(Prompter& prompter);

} // namespace kb::frame
