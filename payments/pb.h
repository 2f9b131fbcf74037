#pragma once

// The information file of a mass payment through Postal Bank or Allianz
// Bank: a header record and a record per payee, fields ended by ';',
// records separated by CR LF and none after the last, Windows-1251 capitals.

#include <filesystem>
#include <string>
#include <vector>

#include "payments/dsk.h"
#include "payments/mass_payment.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

// Postal Bank for a settings file named OPIS_PB.MEM in any case; Allianz
// for any other.
bool pbIsPostal(std::string_view settingsFile);
std::string pbBankName(bool postal); // after "Предаване на данни за преводи в "
std::string pbKind(bool postal);     // '950', '951'

inline constexpr std::string_view PbNotMade =
    "Проблем при опита да създам текстовия файл. Несъществуващ път или няма достатъчно свободно пространство.";
inline constexpr std::string_view PbNoPayees = "Няма данни за предаване";
inline constexpr std::string_view PbSystems[] = {"БИСЕРА", "РИНГС", ""};

struct PbSettings {
    std::string OpMPl = "OMP";
    std::string VidMPl = "DP";
    std::string ObsBnk = std::string(8, ' ');
    std::string Firma;                       // the first 26 characters of the firm name
    std::string SkaPl = std::string(10, ' ');
    std::string VidVal = "BGN";
    std::string OsnPl = std::string(52, ' ');
    std::string VidPl = "002";
    std::string Inf = "INF.TXT";
    std::string Path;
    int PlSys = 1; // 1 БИСЕРА, 2 РИНГС, 3 none
    int Mem = 1;
};

PbSettings loadPbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile,
                          std::string_view firmName);
void savePbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, const PbSettings& s);

struct PbInputs {
    Date compiled;  // "Дата на съставяне:"
    Date execution; // "Дата на изпълнение:", may be empty
};

// The file's bytes; each payee carries its expanded reason in `reason`.
std::string pbFile(const std::vector<Payee>& payees, const PbSettings& s, const PbInputs& in);

struct PbRun {
    RunOutcome outcome = RunOutcome::NoPayees;
    std::filesystem::path file;
    std::vector<Payee> payees; // in the order of the person loop
    double total = 0;
    RunNotes notes;
};

// The make-file run with the picker's selection; every run ends the dialog.
PbRun runPb(frame::ZFormc& z, bool postal, std::string_view settingsFile, const PbSettings& s, const PbInputs& in,
            std::string_view sstr);

} // namespace kb::payments
