#pragma once

// The DSK Bank mass-payment file: every employment with a deduction of
// standard code 975 and an amount above zero, in the order of wzPerson; a
// header line with the employer's account and the totals, then a line per
// payee, fixed width, Windows-1251, every line ended by CR LF.

#include <filesystem>
#include <string>
#include <vector>

#include "payments/mass_payment.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view DskSettingsFile = "OPIS_DSK.MEM";
inline constexpr std::string_view DskVid = "975";
inline constexpr std::string_view DskCaption = "Предаване на данни за Банка ДСК";
inline constexpr std::string_view DskNoPayees = "Няма лица с картови сметки в Банка ДСК!";
inline constexpr std::string_view DskListLayout = "SpisDsk";

struct DskSettings {
    double VidMPl = 1;              // PB_VidMPl, kept only
    std::string Ctg = "       ";    // PB_Ctg, kept only
    std::string SkaPl = std::string(22, ' '); // PB_SkaPl, the employer's IBAN
    std::string Inf = "MASPL_#Z.TXT"; // PB_Inf, the file-name template
    std::string Path = "Banki";     // PB_Path, the output folder
};

// The settings of OPIS_DSK.MEM in the firm folder, each missing one at its
// default; a missing or empty folder derived from the file name.
DskSettings loadDskSettings(const std::filesystem::path& firmFolder);
// Throws SettingsError when the file cannot be written.
void saveDskSettings(const std::filesystem::path& firmFolder, const DskSettings& s);

// The file's bytes: the header line with `today` and the firm name, a line
// per payee with the period's month and year.
std::string dskFile(const std::vector<Payee>& payees, const DskSettings& s, std::string_view firmName,
                    const Date& today, int month, int year);

enum class RunOutcome {
    Written,    // the file is written; the dialog closes
    NoPayees,   // nobody to pay (message shown); the dialog closes
    Duplicate,  // a doubled IBAN (message shown, list shown); nothing written; the dialog closes
    NotMade,    // the file could not be made (message shown); the dialog stays open
};

struct DskRun {
    RunOutcome outcome = RunOutcome::NoPayees;
    bool keepOpen = false; // the dialog stays open for another try
    std::filesystem::path file;
    std::vector<Payee> payees;
    RunNotes notes; // the payees left out, the names written otherwise
};

// The make-file run: the settings saved, the payees gathered and checked,
// the file written whole (an older file of the name is replaced only by a
// complete one), the list shown. Messages go to the context's prompter. A
// month that cannot be computed throws (std::runtime_error naming the
// person); nothing is written then.
DskRun runDsk(frame::ZFormc& z, const DskSettings& s);

} // namespace kb::payments
