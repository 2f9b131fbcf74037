#pragma once

// The inputs of the employment-contract document (frmTrDog): the lists,
// the opening values from the employment, the person-month and the
// notification program's data, and the settings file TRDOGOSN.MEM that
// keeps what recurs from contract to contract.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/value.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr const char* ContractSettingsFile = "TRDOGOSN.MEM";

// The controls of a document dialog by name, as the templates read them.
using Controls = std::vector<std::pair<std::string, data::Value>>;

const std::vector<std::string>& contractBasisEntries();       // Combo1, 17 entries
const std::vector<std::string>& contractTerms();       // Combo2
const std::vector<std::string>& contractWorkingTimes(); // Combo3
const std::vector<std::string>& contractNotices();     // Combo4

// What the opening reads besides the settings file.
struct ContractOpening {
    std::filesystem::path firm;
    Date today;
    std::string unitName;     // ztText of the selected unit
    bool hasEndDate = false;  // zpDataNap
    double dailyHours = 8;    // zpRabVrem
    std::string firmTown;     // FirmGr
    double RPlOtp = 0, GOtpDopal = 0;
    int DefOtp = 0;
    // The last contract notification (TDok = 1) of the person in crRtd.
    std::optional<int> notificationBasis;
    Date notificationHire;
    bool wordOutput = false;
};

// Gathers the opening's values for the employment selected in the tree.
ContractOpening contractOpening(const frame::ZFormc& z, const std::string& unitName, bool wordOutput);

class ContractForm {
public:
    // Opening: writes TRDOGOSN.MEM with its first values when it is missing.
    explicit ContractForm(const ContractOpening& in);

    // Changing the basis sets the term.
    void basisChanged();
    // "Край": stores the settings (throws SettingsError, nothing changed).
    void confirm();

    Controls controls() const;

    Date Text1;           // contract date
    std::string Text2;    // town
    int Combo1 = 1, Combo2 = 1, Combo3 = 1, Combo4 = 1; // entries from 1
    std::string Text3, Text4, Text5, Text7;
    std::string Text11, Text12, Text13; // specialty service: years, months, days
    int Text8 = 0, Text9 = 0;           // basic and additional leave days
    std::string Edit1, Text15, Edit2;
    Date Text6;                         // delivery date
    int Combo5 = 1;                     // variant entry (word-processor output)
    std::string Combo5Text;             // its text, as the variant list shows it
    bool lRet = false;

private:
    ContractOpening m_in;
};

} // namespace kb::personnel
