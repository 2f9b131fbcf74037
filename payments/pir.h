#pragma once

// Piraeus Bank: the payees of deduction 980, those at Piraeus ("PIRB") in a
// file of 190-character lines, those at other banks in an XML file of
// credit orders (Windows-1251). A refusal writes nothing; each file is
// written whole.

#include <filesystem>
#include <string>
#include <vector>

#include "payments/mass_payment.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

class BankCodes;
class BankNames;

inline constexpr std::string_view PirSettingsFile = "OPIS_PIR.MEM";
// The installation's settings file naming the program run on the own-bank
// file once it is written (setting Pir_Post; none: nothing is run).
inline constexpr std::string_view PirPostFile = "BANKS.MEM";

struct PirSettings {
    std::string Dog = std::string(4, ' ');   // Pir_Dog
    std::string Ska = std::string(22, ' ');  // Pir_Ska
    std::string Val = "BGN";                 // Pir_Val
    std::string File = "Banki\\BANK.TXT";    // Pir_File
};
PirSettings loadPirSettings(const std::filesystem::path& firmFolder);
void savePirSettings(const std::filesystem::path& firmFolder, const PirSettings& s);

// "ZAPLATI 3 2016", or "AVANS 3 2016" in the advance mode.
std::string pirDescription(const frame::ZFormc& z);
// The file name with the extension of its last part replaced by ".XML".
std::string pirXmlName(std::string_view file);

// The groups carry their amounts in leva (whole stotinki).
std::string pirOwnFile(const std::vector<Payee>& groups, const PirSettings& s, const Date& valueDate,
                       std::string_view description);
std::string pirXml(const std::vector<Payee>& groups, const PirSettings& s, std::string_view description,
                   std::string_view firmName, const BankCodes& codes, const BankNames& names);

struct PirRun {
    std::filesystem::path ownFile, xmlFile; // empty when not written
    std::vector<Payee> own, other;
    bool postRun = false; // the post-processing program was run
    RunNotes notes;
};

PirRun runPir(frame::ZFormc& z, const PirSettings& s, const Date& valueDate, std::string_view description);

} // namespace kb::payments
