/*
 * Turns the rows of two kind tables into parallel arrays in own-code order and accumulates
 * amounts, days and headcounts against them. Each load fills a new object and moves it over the
 * old one, so a reload also zeroes the sums. StorSum finds its kind through SeekKod and adds to
 * the group and the run figures at once; the two drift apart because NulSum clears the group side
 * and NulNat the run side. The StorStat overload with a flag gathers a StatPerson from one of two
 * sources, and the other overload decides whether that person counts.
 */
#include "frame/kinds.h"

#include <algorithm>
#include <stdexcept>

#include "data/expr/environment.h"
#include "frame/params_internal.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

using Internal::logicalField;
using Internal::rawText;
using Internal::trimmedText;

// The standard and own codes are 3 characters; a value read from a C(3)
// field keeps its blanks.
std::string code3(const data::Record& row, std::string_view field)
{
    return text::padRight(rawText(row, field), 3);
}

// The result points into rows, so it is valid just as long as that vector lives unchanged. The
// sort is stable: rows with the same zrKod keep their table order, and seek then finds the earlier
// one.
std::vector<const data::Record*> byCode(const std::vector<data::Record>& rows)
{
    std::vector<const data::Record*> sorted;
    sorted.reserve(rows.size());
    for (const auto& r : rows)
        sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record* a, const data::Record* b) {
        return rawText(*a, "zrKod") < rawText(*b, "zrKod");
    });
    return sorted;
}

// The columns the accrual and the deduction kinds' tables have alike.
template <class Rek>
void readSharedColumns(Rek& fresh, const data::Record& r, const std::string& vid)
{
    // Each column gets exactly one entry per row, even for a blank field. That keeps the arrays
    // equally long, so one index describes the same kind in all of them.
    fresh.Kod.push_back(code3(r, "zrKod"));
    fresh.Vid.push_back(vid);
    fresh.Ime.push_back(rawText(r, "zrIme"));
    fresh.Mak.push_back(trimmedText(r, "zrAtrib"));
    fresh.Fnd.push_back(rawText(r, "zrFond"));
    fresh.Vhd.push_back(trimmedText(r, "zrVhPol"));
    fresh.Prk.push_back(rawText(r, "zrPrik"));
    fresh.Cbz.push_back(trimmedText(r, "zrExFish"));
    fresh.PrE.push_back(trimmedText(r, "zrZaPrk"));
    fresh.Hlp.push_back(trimmedText(r, "zrTekst"));
}

// Blanks are cut from both sides of the comparison, so "12" finds a stored "12 ". With the codes
// "010" and "020", seeking "020" returns 2; the shift by one leaves 0 free to mean not found. Of
// duplicate codes the first wins.
int seek(const std::vector<std::string>& codes, std::string_view code)
{
    const std::string_view c = text::trimRight(code);
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (text::trimRight(codes[i]) == c)
            return static_cast<int>(i) + 1;
    return 0;
}

[[noreturn]] void noKind(std::string_view what, std::string_view code)
{
    throw std::invalid_argument("Няма вид " + std::string(what) + " с код \"" + std::string(code) + "\"!");
}

bool isFlatTaxExempt(std::string_view vid)
{
    return vid == "100" || vid == "104" || vid == "106" || vid == "108";
}

// Both columns receive the same value here. They differ later because NulSum resets index 0 and
// NulNat index 1.
void addBoth(GroupRun& stat, double value)
{
    stat[0] += value;
    stat[1] += value;
}

// Values of a row given as a field source (the annual register row, the
// current row of wzPerson); a missing field reads as nothing.
expr::Value fieldOf(const expr::FieldSource& row, std::string_view upperName)
{
    expr::Value v;
    if (!row.get(upperName, v))
        return {};
    return v;
}

// A null or a value of another type becomes a default Date, which StorStat treats as no date
// given.
Date dateOf(const expr::Value& v)
{
    return v.isDate() ? v.asDate() : Date();
}

double numberOf(const expr::Value& v)
{
    return v.isNumber() ? v.asNumber() : 0.0;
}

std::string textOf(const expr::Value& v)
{
    return v.isText() ? v.asText() : std::string();
}

} // namespace

// --- RekN ---------------------------------------------------------------------

RekN::RekN(ZFormc& zformc) : m_zformc(&zformc) {}

void RekN::Init()
{
    // Without oOb the kinds keep the taxable flag that the table gives them.
    const bool flatTax = m_zformc->oOb && m_zformc->oOb->lPlosDan;
    load(Internal::readTable(m_zformc->firmFolder, "zRekwN"), flatTax);
}

void RekN::load(const std::vector<data::Record>& rows, bool flatTax)
{
    // Built aside so that an exception halfway through the rows leaves the present arrays as they
    // were. The final move replaces the counters, totals and headcounts too.
    RekN fresh(*m_zformc);
    for (const data::Record* r : byCode(rows)) {
        const std::string vid = code3(*r, "zrVid");
        readSharedColumns(fresh, *r, vid);
        fresh.Oz.push_back(logicalField(*r, "zrOz"));
        // A kind '104' with zrObl set is stored as not taxable under the flat tax and as taxable
        // otherwise; a kind with zrObl clear stays not taxable in both cases.
        fresh.Obl.push_back(logicalField(*r, "zrObl") && !(flatTax && isFlatTaxExempt(vid)));
        fresh.Ots.push_back(logicalField(*r, "zrOtsas"));
        fresh.Bol.push_back(logicalField(*r, "zrBol"));
        fresh.F76.push_back(trimmedText(*r, "zrTip"));
    }
    fresh.Br = static_cast<int>(fresh.Kod.size());
    // The sums get the length of Kod, because StorSum indexes them with the position found there.
    fresh.Suma.assign(fresh.Kod.size(), 0.0);
    fresh.Dni.assign(fresh.Kod.size(), 0.0);
    fresh.Nats.assign(fresh.Kod.size(), 0.0);
    fresh.NDni.assign(fresh.Kod.size(), 0.0);
    *this = std::move(fresh);
}

int RekN::SeekKod(std::string_view code) const
{
    return seek(Kod, code);
}

// Starts a new group and leaves the run figures alone. With amounts 100 and 50 for one kind and a
// NulSum between them, Suma ends at 50 and Nats at 150.
void RekN::NulSum()
{
    std::fill(Suma.begin(), Suma.end(), 0.0);
    std::fill(Dni.begin(), Dni.end(), 0.0);
    BrSm = 0;
    ObD = 0;
    ObS = 0;
    for (GroupRun* s : {&BrPerson, &SpisSast, &BrDn, &KalenDn, &OtrabDn, &BrMen})
        (*s)[0] = 0;
}

void RekN::NulNat()
{
    std::fill(Nats.begin(), Nats.end(), 0.0);
    std::fill(NDni.begin(), NDni.end(), 0.0);
    BrNat = 0;
    NtD = 0;
    NtS = 0;
    for (GroupRun* s : {&BrPerson, &SpisSast, &BrDn, &KalenDn, &OtrabDn, &BrMen})
        (*s)[1] = 0;
}

void RekN::StorSum(std::string_view code, double amount, double days)
{
    const int i = SeekKod(code);
    if (i == 0)
        noKind("начисление", code);
    const auto k = static_cast<std::size_t>(i - 1);
    // The counters are tested before the sums change, since a zero sum marks a kind as not yet
    // counted. A first amount of 100 raises BrSm by one; a further 50 for the same kind does not.
    const bool adds = amount + days != 0;
    if (adds && Suma[k] + Dni[k] == 0)
        ++BrSm;
    if (adds && Nats[k] + NDni[k] == 0)
        ++BrNat;
    // The totals take the days of each line, absence kind or not, so ObD can differ from the sum
    // of Dni.
    ObD += days;
    NtD += days;
    ObS += amount;
    NtS += amount;
    Suma[k] += amount;
    Nats[k] += amount;
    if (Ots[k]) {
        Dni[k] += days;
        NDni[k] += days;
    }
}

void RekN::StorStat(const StatPerson& p)
{
    const std::string_view kind = text::trim(p.insuredKind);
    if (kind == "14" || kind == "27" || p.accruals == 0)
        return;
    // With no month known nobody is counted, and the day arithmetic below never meets an empty
    // month border.
    if (p.monthBegin.isEmpty() || p.monthEnd.isEmpty())
        return;
    // An empty hiring date counts as earlier than any day.
    if (!p.start.isEmpty() && p.start > p.monthEnd)
        return;
    if (!p.end.isEmpty() && p.end < p.monthBegin)
        return;
    // The employment is cut to the month. Hired on 10 April with no leaving date, a person gives
    // 10 to 30 April: 21 days for BrDn and 30 for KalenDn. The + 1 counts both end days.
    const Date from = (!p.start.isEmpty() && p.start > p.monthBegin) ? p.start : p.monthBegin;
    const Date to = (!p.end.isEmpty() && p.end < p.monthEnd) ? p.end : p.monthEnd;
    const auto days = static_cast<double>((to.days() - from.days()).count() + 1);
    const auto monthDays = static_cast<double>((p.monthEnd.days() - p.monthBegin.days()).count() + 1);
    addBoth(BrDn, days);
    addBoth(KalenDn, monthDays);
    addBoth(BrPerson, 1);
    addBoth(SpisSast, 1);
    addBoth(OtrabDn, p.workedDays);
    if (p.male)
        addBoth(BrMen, 1);
}

namespace {

DayMapMonthOf& dayMapMonthSource()
{
    // Created on first use, so a source can be provided at any point of start-up. It stays empty
    // until then, which the caller tests for.
    static DayMapMonthOf source;
    return source;
}

} // namespace

void provideDayMapMonth(DayMapMonthOf source)
{
    dayMapMonthSource() = std::move(source);
}

void RekN::StorStat(bool flag, const expr::FieldSource* annualRow)
{
    StatPerson p;
    if (flag) {
        if (!annualRow)
            throw std::invalid_argument("StorStat: няма текущ ред на годишния регистър");
        const expr::FieldSource& row = *annualRow;
        const int year = static_cast<int>(Internal::textNumber(textOf(fieldOf(row, "ZAGOD"))));
        const int month = static_cast<int>(Internal::textNumber(textOf(fieldOf(row, "ZAMES"))));
        // An impossible year or month leaves both month borders empty, and the person is then not
        // counted.
        if (auto first = Date::fromYmd(year, static_cast<unsigned>(month), 1)) {
            p.monthBegin = *first;
            p.monthEnd = Internal::lastDayOfMonth(*first);
        }
        p.start = dateOf(fieldOf(row, "DATAPOST"));
        p.end = dateOf(fieldOf(row, "DATANAP"));
        p.insuredKind = textOf(fieldOf(row, "VIDOSIG"));
        p.accruals = static_cast<int>(numberOf(fieldOf(row, "NACH")));
        // OTDNMS stands in when OTRABDNMS is missing or null. A worked value of 0 is not null and
        // is kept.
        expr::Value worked = fieldOf(row, "OTRABDNMS");
        if (worked.isNull())
            worked = fieldOf(row, "OTDNMS");
        p.workedDays = numberOf(worked);
        const auto pol = fieldOf(row, "POL");
        p.male = pol.isLogical() && pol.asLogical();
    } else {
        const ZFormc& z = *m_zformc;
        if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
            throw std::invalid_argument("StorStat: няма избрано лице");
        const data::Record& row = (*z.wzPerson)[*z.wzPersonRow];
        // A field the record lacks reads as null, which the converters turn into an empty or zero
        // value.
        auto get = [&row](std::string_view f) { return row.has(f) ? row[f] : expr::Value(); };
        // The month held by the day map; before any month is loaded there,
        // the firm's current month.
        if (const auto held = dayMapMonthSource() ? dayMapMonthSource()(z) : std::nullopt) {
            p.monthBegin = held->first;
            p.monthEnd = held->second;
        } else if (z.oOb) {
            p.monthBegin = z.oOb->BegDat;
            p.monthEnd = z.oOb->EndDat;
        }
        p.start = dateOf(get("zpDataPost"));
        p.end = dateOf(get("zpDataNap"));
        p.insuredKind = textOf(get("zpVidOsig"));
        p.accruals = static_cast<int>(numberOf(get("Broj_N")));
        p.workedDays = numberOf(get("OtrabDni"));
        const auto pol = get("zkPol");
        p.male = pol.isLogical() && pol.asLogical();
    }
    StorStat(p);
}

// --- RekU ---------------------------------------------------------------------

RekU::RekU(ZFormc& zformc) : m_zformc(&zformc) {}

void RekU::Init()
{
    load(Internal::readTable(m_zformc->firmFolder, "zRekwU"));
}

void RekU::load(const std::vector<data::Record>& rows)
{
    RekU fresh(*m_zformc); // every bank flag cleared
    for (const data::Record* r : byCode(rows)) {
        const std::string vid = code3(*r, "zrVid");
        readSharedColumns(fresh, *r, vid);
        fresh.Do0.push_back(logicalField(*r, "zrDo0"));
        fresh.Obl.push_back(logicalField(*r, "zrObl"));

        // These tests look at the standard code, not the firm's own code. Several flags can be set
        // by one table, and '954' and '955' share SkaBB.
        if (vid == "950") fresh.SkaPB = true;
        if (vid == "951") fresh.SkaAB = true;
        if (vid == "955" || vid == "954") fresh.SkaBB = true;
        if (vid == "965") fresh.SkaOB = true;
        if (vid == "974") fresh.SkaFIB = true;
        if (vid == "975") fresh.SkaDsk = true;
        if (vid == "945") fresh.SkaCkb = true;
        if (vid == "980") fresh.SkaPir = true;
        if (vid == "967") fresh.SkaRai = true;
        if (vid == "985") fresh.SkaObb = true;
        if (vid == "972") fresh.SkaCT = true;
        if (vid == "970") fresh.SkaBX = true;
        if (vid == "987") fresh.SkaING = true;
    }
    fresh.Br = static_cast<int>(fresh.Kod.size());
    fresh.Suma.assign(fresh.Kod.size(), 0.0);
    fresh.Nats.assign(fresh.Kod.size(), 0.0);
    *this = std::move(fresh);
}

int RekU::SeekKod(std::string_view code) const
{
    return seek(Kod, code);
}

// Of the card figures, BrDkSum and DkSum belong to the group and are cleared here; BrDk and Dk
// belong to the run and are left to NulNat.
void RekU::NulSum()
{
    std::fill(Suma.begin(), Suma.end(), 0.0);
    BrSm = 0;
    ObS = 0;
    BrDkSum = 0;
    DkSum = 0;
}

void RekU::NulNat()
{
    std::fill(Nats.begin(), Nats.end(), 0.0);
    BrNat = 0;
    NtS = 0;
    Dk = 0;
    BrDk = 0;
}

void RekU::StorSum(std::string_view code, double amount)
{
    const int i = SeekKod(code);
    if (i == 0)
        noKind("удръжка", code);
    const auto k = static_cast<std::size_t>(i - 1);
    // Fnd is stored with its blanks, so they are cut before the comparison. The card counters
    // count kinds, not lines: 200 and then 50 for one card kind give DkSum 250 but BrDkSum 1.
    const bool card = text::trimRight(Fnd[k]) == CardTransferFund;
    if (amount != 0 && Suma[k] == 0) {
        ++BrSm;
        if (card)
            ++BrDkSum;
    }
    if (amount != 0 && Nats[k] == 0) {
        ++BrNat;
        if (card)
            ++BrDk;
    }
    Suma[k] += amount;
    Nats[k] += amount;
    ObS += amount;
    NtS += amount;
    if (card) {
        DkSum += amount;
        Dk += amount;
    }
}

} // namespace kb::frame
