/*
 * Edits an income-tax scale as a working copy with rates in whole percent, and stores an accepted
 * scale. The constructor copies the bands from the shared object, saynad() carries a changed bound
 * into the following band, and save() checks the order and raises NewIzch without storing
 * anything. Storing is a separate call, applyTaxScale(), which encodes the bands first and then
 * updates the table row, the bands in memory and the formula text held beside them.
 */
#include "frame/tax_scale_editor.h"

#include <cmath>
#include <string>

#include "data/table_access.h"
#include "frame/keyed_formulas.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::frame {

FrmDod::FrmDod(const ZPbl& o, char letter, bool load) : m_letter(letter)
{
    if (!load)
        return;
    const std::vector<TaxBand>& bands = letter == 'M' ? o.DodM : o.DodG;
    Gr = letter == 'M' ? o.DodGrM : o.DodGrG;
    // A stored count that is not positive or exceeds the bands present falls back to all of them,
    // which keeps the loop within range.
    if (Gr <= 0 || Gr > static_cast<int>(bands.size()))
        Gr = static_cast<int>(bands.size());
    for (int i = 0; i < Gr; ++i) {
        const TaxBand& b = bands[static_cast<std::size_t>(i)];
        // Rounding removes the binary remainder of the product: 0.29 * 100 comes out just under
        // 29.
        Dod.push_back({b.upper, b.fixed, roundHalfAway(b.rate * 100, 0), b.lower});
    }
    if (!Dod.empty())
        Dod.back()[0] = 0; // never shown
}

double FrmDod::lowerShown(int i) const
{
    if (i <= 1 || i > static_cast<int>(Dod.size()))
        return 0;
    return Dod[static_cast<std::size_t>(i - 2)][0];
}

std::string FrmDod::bandCaption(int i) const
{
    if (i <= 1)
        return "необлагаеми";
    const double lower = roundHalfAway(lowerShown(i), 0);
    return "за горницата над " + std::to_string(static_cast<long long>(lower)) + " лв.";
}

void FrmDod::saynad(int i)
{
    if (i <= 1 || i > static_cast<int>(Dod.size()))
        return;
    const Band& prev = Dod[static_cast<std::size_t>(i - 2)];
    Band& band = Dod[static_cast<std::size_t>(i - 1)];
    // The previous band's lower bound as its box shows it.
    const double prevLower = lowerShown(i - 1);
    // Band i is built from band i-1, including its fixed tax, so after an early change the bands
    // must be refreshed in rising order. With band 1 up to 180 at 0% and band 2 up to 250 at 20%,
    // band 3 gets (250 - 180) * 20 / 100 + 0 = 14.
    band[3] = prev[0];
    band[1] = (prev[0] - prevLower) * prev[2] / 100 + prev[1];
}

void FrmDod::setCount(int count)
{
    if (count < MinTaxBands || count > MaxTaxBands || count == Gr)
        return;
    // Shrinking drops bands from the end. An added zero row fails save() until it is filled in,
    // since its rate lies below that of a taxed band before it.
    Dod.resize(static_cast<std::size_t>(count), Band{0, 0, 0, 0});
    Gr = count;
}

bool FrmDod::save(Prompter& prompter)
{
    if (Dod.empty())
        return false;
    Dod.back()[0] = OpenUpperBound;
    double prevUpper = 0, prevRate = 0;
    bool valid = true;
    for (const Band& b : Dod) {
        // Equal neighbours pass and only a drop is refused. Both comparisons start from 0, so a
        // negative first bound or rate is refused too.
        if (b[0] < prevUpper || b[2] < prevRate) {
            valid = false;
            break;
        }
        prevUpper = b[0];
        prevRate = b[2];
    }
    if (!valid) {
        prompter.message(MsgScaleInvalid, Icon::Stop, TitleAttention);
        return false;
    }
    NewIzch = true;
    return true;
}

void applyTaxScale(ZFormc& z, char letter, const std::vector<FrmDod::Band>& in)
{
    std::vector<TaxBand> bands;
    double lower = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        TaxBand b;
        b.upper = i + 1 == in.size() ? OpenUpperBound : in[i][0];
        // The lower bound is rebuilt from the band before; the one in the input is not read.
        b.fixed = in[i][1];
        b.rate = roundHalfAway(in[i][2], 0) / 100;
        b.lower = lower;
        lower = b.upper;
        bands.push_back(b);
    }
    // The stored form first: a scale that cannot be written changes nothing.
    const std::string formula = encodeTaxScale(bands);
    // In memory exactly what a load will decode from the stored string.
    if (auto decoded = decodeTaxScale(formula))
        bands = std::move(*decoded);
    const std::string key = letter == 'M' ? "10" : "11";
    // Without the table or the row nothing is added to the database, but the scale in memory still
    // changes.
    if (data::tableExists(z.firmFolder, "zTablicy")) {
        auto table = data::openTable(z.firmFolder, "zTablicy");
        for (const auto& row : data::readRows(table)) {
            const data::Value& kod = row.record.get("Kod");
            if (kod.isText() && text::trim(kod.asText()) == key) {
                data::replaceFields(table, row.recno, {{"Formula", data::Value(formula)}});
                break;
            }
        }
    }
    ZPbl& o = *z.oOb;
    const int count = static_cast<int>(bands.size());
    if (letter == 'M') {
        o.DodM = bands;
        o.DodGrM = count;
        // The first band is the untaxed one, so its upper bound is the monthly exempt amount: 180
        // gives 2160 a year.
        o.NeobMes = bands.front().upper;
        o.NeobGod = o.NeobMes * 12;
    } else {
        o.DodG = bands;
        o.DodGrG = count;
    }
    // The cached formula text is replaced as well, so a later lookup by key finds the new scale.
    for (std::size_t i = 0; i < o.aTablK.size() && i < o.aTablF.size(); ++i)
        if (text::trim(o.aTablK[i]) == key) {
            o.aTablF[i] = formula;
            break;
        }
}

} // namespace kb::frame
