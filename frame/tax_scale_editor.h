#pragma once

// FrmDod: the income-tax scale editor's rules (bands, the band refresh, the
// change of the band count, the check at "Запис"), and the firm-data page's
// storing of a returned scale. The dialog in ui/ shows Gr and Dod.

#include <array>
#include <string_view>
#include <vector>

namespace kb::frame {

class Prompter;
class ZFormc;
class ZPbl;

inline constexpr std::string_view TaxScaleCaption = "таблица за данък общ доход";
inline constexpr std::string_view MsgScaleAskChange = "Внимание опитвате се да промените таблицата за Данък общ доход.\n"
                                                      "Наистина ли желаете това.?";
inline constexpr std::string_view MsgScaleInvalid = "Некоректно въведени граници или проценти!\n"
                                                    "Направете необходимите корекции и опитайте пак.";

class FrmDod {
public:
    // One band: upper bound, fixed tax at the lower bound, rate in whole
    // percent, lower bound as loaded.
    using Band = std::array<double, 4>;

    // 'M' the monthly scale, 'G' the annual one; with `load` the bands come
    // from oOb (rates times 100, rounded; the last upper bound 0).
    FrmDod(const ZPbl& oOb, char letter, bool load = true);

    char letter() const { return m_letter; }
    int Gr = 0;
    std::vector<Band> Dod;
    bool NewIzch = false;

    // The lower bound shown for band i (from 1): band i-1's upper bound, 0 for band 1.
    double lowerShown(int i) const;
    // "необлагаеми" for band 1, else "за горницата над " + lower bound rounded + " лв.".
    std::string bandCaption(int i) const;

    // The band refresh when band i's upper-bound box is left (i > 1).
    void saynad(int i);

    // A new band count (3..9): rows kept, new rows zero.
    void setCount(int count);

    // "Запис": true (and NewIzch) when the bounds and rates rise; otherwise
    // the stop message and false.
    bool save(Prompter& prompter);

private:
    char m_letter;
    std::vector<double> m_lowerShown; // what the lower-bound boxes show, by the last refresh
};

// Stores a scale returned by the editor: the scale string as the Formula of
// zTablicy's row '10' (monthly) or '11' (annual) when that row exists, and the
// bands in oOb as a load would decode them (for the monthly scale also
// NeobMes and NeobGod). `bands` rates are whole percent. Throws
// TaxScaleError when the bands cannot be written as a scale, before
// anything changes.
void applyTaxScale(ZFormc& zformc, char letter, const std::vector<FrmDod::Band>& bands);

} // namespace kb::frame
