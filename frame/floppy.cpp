/*
 * Offers to copy a file to a removable drive, talking to the user through the Prompter: first the
 * question, then a test of free space against the file size, then the copy itself. Sizes, free
 * space and copying all go through the DriveCopy that the caller passes.
 */
#include "frame/floppy.h"

#include "frame/prompter.h"

namespace kb::frame {

namespace {

constexpr std::string_view MsgFloppyProblem =
    "Проблем с дискетното устройството или с дискетата! Отстранете проблема и повторете процедурата!";
constexpr std::string_view MsgNoRoom1 = "Поставете дискета с достатъчно свободно пространство и опитайте пак! Необходими - ";
constexpr std::string_view MsgNoRoom2 = "байта, свободни на дискетата - ";
constexpr std::string_view MsgNoRoom3 = "байта";

// The boxes' style bits: 4 Yes/No, 32 question mark, 256 the second button
// (No) the default.
constexpr int StyleSecondDefault = 256;

std::string bytes(std::uintmax_t n) { return std::to_string(n); }

} // namespace

std::string IsFlopy()
{
    return {};
}

double FileSize(const std::filesystem::path& file, const drive::DriveCopy& drive)
{
    const auto n = drive.fileSize(file);
    return n ? static_cast<double>(*n) : 0.0;
}

bool CopyToFlopy(Prompter& prompter, const std::filesystem::path& driveFolder, std::string_view question,
                 int boxStyle, const std::filesystem::path& source, std::string_view targetName,
                 const drive::DriveCopy& drive)
{
    // An unreadable size counts as 0 bytes needed, so it passes the space test and a failure can
    // show only in the copy step.
    const std::uintmax_t needed = drive.fileSize(source).value_or(0);
    // Only the 256 bit of the style is read: 292 = 256 + 32 + 4 gives No, 36 gives Yes.
    const Answer def = (boxStyle & StyleSecondDefault) ? Answer::No : Answer::Yes;
    // A refusal returns true, since false is kept for a lack of room.
    if (prompter.ask(question, def, Icon::Question, TitleAttention) != Answer::Yes)
        return true;
    const std::uintmax_t free = drive.freeSpace(driveFolder).value_or(0); // unreadable: no room
    if (free < needed) {
        prompter.message(std::string(MsgNoRoom1) + bytes(needed) + std::string(MsgNoRoom2) + bytes(free) +
                             std::string(MsgNoRoom3),
                         Icon::Stop, TitleFailedAttempt);
        return false;
    }
    try {
        drive.copy(source, driveFolder / std::string(targetName));
    } catch (const std::exception&) {
        err_Flopy(prompter);
    }
    return true;
}

void err_Flopy(Prompter& prompter)
{
    prompter.message(MsgFloppyProblem, Icon::Exclamation, TitleAttention);
}

} // namespace kb::frame
