#pragma once

// The inputs of an annual tax certificate: the kind of certificate
// (FrmSlBelVid) and the data of a final annual recalculation (frmSlBel07),
// remembered for the whole firm in SLBEL07.MEM. The person the remembered
// inputs belong to is the certificate's own (its cursor's personal number and
// the unit of its first row), so a leaver chosen in the report's dialog keys
// the file and the declaration look-up as a person of the tree does.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"
#include "report/certificate_dialogs.h"

namespace kb::data {
class Cursor;
}

namespace kb::annual {

inline constexpr std::string_view SlBelMemName = "SLBEL07.MEM";
// The refusals of the years 2015 to 2020; other years name their own amounts
// in the same words.
inline constexpr std::string_view MsgCl22v =
    "Валидните стойности за това облекчение са: 0, 200, 400 или 600 лева. Отстранете проблема!";
inline constexpr std::string_view MsgCl22g =
    "Валидните стойности за това облекчение са: 0, 2000 или 4000 лева. Отстранете проблема!";
inline constexpr std::string_view TitleCl22 = "ВНИМАНИЕ!";

inline constexpr std::string_view CaptionText10Children = "Данъчно облекчение за деца (брой деца):";
inline constexpr std::string_view CaptionText10Abroad = "Задължителни осигурителни вноски внесени в чужбина:";
inline constexpr std::string_view CaptionText13Old = "Дата на бележката:";
inline constexpr std::string_view CaptionText13 = "Дата на издаване:";

// The person of a certificate: from its cursor wzFish.
struct CertificatePerson {
    std::string egn;  // without blanks
    std::string unit; // unit key of the first row, without trailing blanks
    std::string key() const { return egn + unit; }
};
CertificatePerson certificatePerson(const data::Cursor& wzFish);

// The children counted under art. 22в and 22г.
inline constexpr int Cl22vChildren = 3;
inline constexpr int Cl22gChildren = 2;

// The child reliefs of a tax year (ЗДДФЛ art. 22в and 22г): the annual tax
// base is reduced by `perChild` for each child under age, up to three, and by
// `perDisabledChild` for each child with disability; in the year's currency.
// Both 0 before 2015, when the reliefs began.
struct ChildReliefAmounts {
    double perChild = 0;
    double perDisabledChild = 0;
    bool euro = false;
};
ChildReliefAmounts childReliefAmounts(int taxYear);

// The reliefs a stored declaration gives; nothing where the firm keeps no
// declaration of that kind for the person and year (or no Dekl_22 table).
struct DeclaredReliefs {
    std::optional<double> cl22v, cl22g;
};
DeclaredReliefs declaredReliefs(const std::filesystem::path& firmFolder, const CertificatePerson& person, int year);

// The refusal of a relief box's value for the tax year, naming the year's
// valid values; nothing when it is valid.
std::optional<std::string> checkCl22v(double value, int taxYear);
std::optional<std::string> checkCl22g(double value, int taxYear);

// frmSlBel07's entries over SLBEL07.MEM.
class SlBel07 {
public:
    // `telk` the monthly non-taxable amount of a person with reduced working
    // capacity, `firstBandUpper` the upper bound of the annual scale's first
    // band (years up to 2007 double it).
    SlBel07(std::filesystem::path firmFolder, int taxYear, CertificatePerson person, double telk,
            double firstBandUpper, Date today);

    // Restores the file (writing the defaults when it is missing), clears the
    // entries for another person and takes the declared reliefs. Throws
    // SettingsError when a missing file cannot be written.
    void open();

    report::CertificateInputs boxes; // Text1 to Text16
    bool telk = false;                // Check1

    int taxYear() const { return m_year; }
    const CertificatePerson& person() const { return m_person; }

    // Text10 is an amount after 2007, a 2-digit count of children before.
    bool text10IsAmount() const { return m_year > 2007; }
    std::string_view text10Caption() const;
    std::string_view text13Caption() const;
    // The layout's year: that of the certificate date, or the tax year.
    int layoutYear() const;
    bool reliefsShown() const { return layoutYear() > 2014; } // and the other employers hidden

    // "Изчисти": every text and amount, the dates kept.
    void clear();
    // Check1 changed.
    void setTelk(bool on);
    // "Край": the entries into SLBEL07.MEM, without the date of receipt.
    // Throws SettingsError; the file then stays as it was.
    report::CertificateInputs store() const;

    std::filesystem::path file() const;

private:
    std::filesystem::path m_folder;
    int m_year;
    CertificatePerson m_person;
    double m_telk, m_band;
    Date m_today;
};

// FrmSlBelVid's state: Check1 disables the four options.
struct SlBelVid {
    bool finalRecalc = false;
    bool gross = false;
    int variant = 1;
    bool optionsEnabled() const { return !finalRecalc; }
    report::CertificateKind kind() const { return {finalRecalc, gross, variant}; }
    // Check2 is hidden, and "Данъчно облекчение за деца" shown, after 2014.
    static bool grossShown(int taxYear) { return taxYear <= 2014; }
    static bool childReliefShown(int taxYear) { return taxYear > 2014; }
};

} // namespace kb::annual
