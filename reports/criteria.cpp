/*
 * Turns dialog choices into stored settings, year lists and list contents, with no widget
 * involved. The contract and period choices are read from a settings file in the firm folder and
 * go back to the same file on confirm, so the two sides must agree on entry names. A period is
 * checked before anything is written. The payment item picker keeps its full lists apart from the
 * four displayed ones, and its moves end in one common step that sets the dependent check boxes.
 */
#include "reports/criteria.h"

#include <algorithm>

#include "frame/prompter.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::reports {

VedZapChoice readVedZap(const std::filesystem::path& firm)
{
    const SettingsFile f = SettingsFile::read(firm / "FILT_VED.MEM");
    // With no stored entry, civil contracts default to left out and management contracts to
    // included, matching the defaults of VedZapChoice.
    return {f.number("N_FVed_Gr", 0) != 0, f.number("N_FVed_Up", 1) != 0};
}

std::string confirmVedZap(const std::filesystem::path& firm, const VedZapChoice& c)
{
    // Starting from the stored file lets the two entries be replaced in what is already there.
    SettingsFile f = SettingsFile::read(firm / "FILT_VED.MEM");
    f.set("N_FVed_Gr", Scalar(c.civil ? 1.0 : 0.0));
    f.set("N_FVed_Up", Scalar(c.management ? 1.0 : 0.0));
    f.write(firm / "FILT_VED.MEM");
    // The result lists exclusions, each code with a trailing comma: both choices off gives
    // "14,10,", both on gives an empty string.
    std::string out;
    if (!c.civil)
        out += "14,";
    if (!c.management)
        out += "10,";
    return out;
}

PeriodChoice readPeriod(const std::filesystem::path& firm)
{
    const SettingsFile f = SettingsFile::read(firm / "OgrPeriod.MEM");
    PeriodChoice c;
    c.fromYear = static_cast<int>(f.number("OgrGodOt"));
    c.fromMonth = static_cast<int>(f.number("OgrMesOt"));
    c.toYear = static_cast<int>(f.number("OgrGodDo"));
    c.toMonth = static_cast<int>(f.number("OgrMesDo"));
    c.detailed = f.logical("OgrLM");
    // The text is stored padded to 70 characters, so the padding is trimmed here; a missing entry
    // becomes an empty string.
    c.text = std::string(text::trimRight(f.text("OgrBNB", std::string(70, ' '))));
    return c;
}

bool confirmPeriod(const std::filesystem::path& firm, const PeriodChoice& c, frame::Prompter& prompter)
{
    // Year * 12 + month puts both ends on one month scale: December 2023 is 24288 and January 2024
    // is 24289, so that order passes. Equal ends pass too, giving a period of one month.
    const bool valid = c.fromYear > 0 && c.toYear > 0 && c.fromMonth >= 1 && c.fromMonth <= 12 && c.toMonth >= 1 &&
                       c.toMonth <= 12 && c.fromYear * 12 + c.fromMonth <= c.toYear * 12 + c.toMonth;
    if (!valid) {
        prompter.message("Некоректен зададен период!", frame::Icon::Stop, "ВНИМАНИЕ");
        return false;
    }
    SettingsFile f = SettingsFile::read(firm / "OgrPeriod.MEM");
    f.set("OgrGodOt", Scalar(static_cast<double>(c.fromYear)));
    f.set("OgrMesOt", Scalar(static_cast<double>(c.fromMonth)));
    f.set("OgrGodDo", Scalar(static_cast<double>(c.toYear)));
    f.set("OgrMesDo", Scalar(static_cast<double>(c.toMonth)));
    f.set("OgrLM", Scalar(c.detailed));
    f.set("OgrBNB", Scalar(text::padRight(c.text, 70)));
    f.write(firm / "OgrPeriod.MEM");
    return true;
}

std::vector<int> otp19Years(int option, const std::vector<int>& registerYears, int currentYear)
{
    if (option == 2)
        return {};
    std::vector<int> years;
    // The current year is skipped here even for option 3, which adds it back in front after
    // sorting. With register years 2022, 2024, 2023, 2022 and current year 2024, option 3 gives
    // 2024, 2023, 2022 and option 1 gives 2023, 2022.
    for (const int y : registerYears)
        if (y != currentYear && std::find(years.begin(), years.end(), y) == years.end())
            years.push_back(y);
    std::sort(years.rbegin(), years.rend());
    if (option == 3)
        years.insert(years.begin(), currentYear);
    return years;
}

bool otp19Accepted(int option, bool yearSelected)
{
    return yearSelected || option == 2 || option == 3;
}

// List1 and List3 are declared before m_accruals and m_deductions, so they are copied before the
// parameters are moved from. Reordering the members would leave the displayed lists empty.
PoPera::PoPera(std::vector<std::string> accruals, std::vector<std::string> deductions, int kind)
    : List1(accruals), List3(deductions), m_accruals(std::move(accruals)), m_deductions(std::move(deductions)),
      m_kind(kind)
{
    columnsEnabled = kind != 10;
}

std::string PoPera::codeOf(const std::string& entry)
{
    return entry.size() >= 3 ? entry.substr(entry.size() - 3) : entry;
}

std::string PoPera::nameOf(const std::string& entry)
{
    return std::string(text::trim(text::left(entry, 30)));
}

std::string PoPera::entryOf(const std::string& name, const std::string& code)
{
    // The 50 blanks keep the code outside the first 30 characters that nameOf reads, while codeOf
    // takes it from the end; this relies on codes of three characters.
    return name + std::string(50, ' ') + code;
}

// ">>" (everything chosen) and "<<" (everything available again).
void PoPera::allTo(Side side)
{
    resetSide(side, true);
}

void PoPera::allBack(Side side)
{
    resetSide(side, false);
}

void PoPera::resetSide(Side side, bool chosenAll)
{
    auto& available = side == Side::Accruals ? List1 : List3;
    auto& chosen = side == Side::Accruals ? List2 : List4;
    const auto& all = side == Side::Accruals ? m_accruals : m_deductions;
    // Both lists are rebuilt from the full list, which restores the original order; single moves
    // append at the end instead.
    available = chosenAll ? std::vector<std::string>() : all;
    chosen = chosenAll ? all : std::vector<std::string>();
    afterMove();
}

namespace {

void moveSelected(std::vector<std::string>& from, std::vector<std::string>& to, std::vector<std::size_t> selected)
{
    // Sorted, unique indexes let the copy keep list order and the erase run from the back, where
    // earlier positions stay valid. Selecting 2, 0, 2 in A, B, C, D moves A, C and leaves B, D.
    // Indexes past the end are ignored.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (const std::size_t i : selected)
        if (i < from.size())
            to.push_back(from[i]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it < from.size())
            from.erase(from.begin() + static_cast<std::ptrdiff_t>(*it));
}

} // namespace

void PoPera::moveTo(Side side, const std::vector<std::size_t>& selected)
{
    moveSelected(side == Side::Accruals ? List1 : List3, side == Side::Accruals ? List2 : List4, selected);
    afterMove();
}

void PoPera::moveBack(Side side, const std::vector<std::size_t>& selected)
{
    moveSelected(side == Side::Accruals ? List2 : List4, side == Side::Accruals ? List1 : List3, selected);
    afterMove();
}

void PoPera::afterMove()
{
    // Kind 10 leaves these check boxes as they are, whatever is chosen.
    if (m_kind == 10)
        return;
    if (List2.empty() && List4.empty()) {
        bazaChecked = sumaChecked = false;
        bazaEnabled = sumaEnabled = false;
    } else {
        bazaEnabled = sumaEnabled = true;
        // Every move that leaves something chosen ticks this box again, while bazaChecked keeps
        // its state until both chosen lists are empty.
        sumaChecked = true;
    }
}

} // namespace kb::reports
