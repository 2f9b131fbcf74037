/*
 * Collects a payroll run's contributions and tax into D6Run and turns them into the rows of three
 * tables. The add functions sum person by person or kind by kind; amounts owed for other months
 * are noted beside the main sums, not yet taken out of them. d6Rows then moves those amounts to
 * rows of their own, separates the tax and settles kinds and dates, so it has to run after all the
 * adding. storeD6 writes the result over what the tables hold for the same month.
 */
#include "declarations/d6_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/osg_prf.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

using data::Value;
using frame::numericOf;

// `p` percent of `x`, rounded at once: callers add shares already rounded to 2 decimals, so
// R(1000, 14.8) is 148.00.
double R(double x, double p) { return roundHalfAway(x * p / 100.0, 2); }
// Adding 0.0 turns a negative zero into a plain zero.
double r2(double v) { return roundHalfAway(v, 2) + 0.0; }

bool isKind(const std::string& kind, std::initializer_list<const char*> kinds)
{
    return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return kind == k; });
}

// January steps back into the year before: (2015, 1) gives (2014, 12).
std::pair<int, int> previousMonth(int year, int month) { return month == 1 ? std::pair(year - 1, 12) : std::pair(year, month - 1); }

Value dateValue(const Date& d) { return Value(d); }

// Rounding to 2 decimals happens here, on the way into the row; the sums themselves stay
// unrounded.
void putSums(data::Record& r, const D6Sums& s, const std::string& suffix)
{
    r.set("Doo" + suffix, Value(r2(s.Doo)));
    r.set("Unff" + suffix, Value(r2(s.Unff)));
    r.set("UchF" + suffix, Value(r2(s.UchF)));
    r.set("Ppf" + suffix, Value(r2(s.Ppf)));
    r.set("Zzo" + suffix, Value(r2(s.Zzo)));
    r.set("Gvz" + suffix, Value(r2(s.Gvz)));
    r.set("Dan38" + suffix, Value(r2(s.Dan38)));
}

data::Record blankRow(std::string_view table) { return data::Record(data::tableDef(table).recordFields); }

} // namespace

// An empty date stays empty; 10 February 2024 gives the 29th.
Date lastDayOfMonth(const Date& d)
{
    if (d.isEmpty())
        return {};
    using namespace std::chrono;
    return Date(year_month_day(year_month_day_last(d.ymd().year(), month_day_last(d.ymd().month()))));
}

Date D6Run::dDatPlL() const { return lastDayOfMonth(dDatPl); }

// Adds the employer's and employee's parts of each profile row together. Kind 14 goes to the civil
// sums, every other kind to the main ones. The profile's amounts are read before NulObN is called
// on it at the end.
void addFundSums(D6Run& run, OsgPrf& profile, const std::string& kind)
{
    const bool civil = kind == "14";
    D6Sums& s = civil ? run.civil : run.main;
    const std::string dzpo = profile.TrnVidPl("080123", "ДЗПО");
    for (int i = 0; i < profile.Br && i < static_cast<int>(profile.Prf.size()); ++i) {
        const ProfileRow& row = profile.Prf[i];
        if (text::trim(row.Vid) != "0")
            continue;
        const double v = row.groupEr + row.groupEe;
        // Counted before the fund is looked at, so an amount of a fund not named below still
        // enters this total.
        run.nPredSt += v;
        const std::string fund(text::trim(row.Fond));
        if (fund == "ДОО")
            s.Doo += v;
        else if (fund == "ЗЗО" || (profile.PoFondove && fund == "НЗОК")) // the fund rows keep "ЗЗО" by payment kinds
            s.Zzo += v;
        else if (fund == "ДЗПО")
            (std::string(text::trim(row.Paragraf)) == dzpo ? s.Unff : s.Ppf) += v;
        else if (fund == "ГВРС")
            s.Gvz += v;
        else if (fund == "УчПФ")
            s.UchF += v;
    }
    profile.NulObN();
}

// Nothing is added up to 2004 or in an erasing run. RzDod counts from 2007 and is also kept in
// nDod49, so d6Rows can take it out again: IzDod 100 and RzDod 20 put 120 into the tax and 20 into
// nDod49.
void addTax(D6Run& run, const payroll::ObstSum& sm, const std::string& kind, int year)
{
    if (year <= 2004 || run.erase)
        return;
    const double rz = year >= 2007 ? sm.RzDod : 0.0;
    if (isKind(kind, {"01", "02", "03", "04", "08", "11", "16", "27"}) || (year >= 2008 && kind == "10") ||
        (kind == "12" && sm.Ob > 0)) {
        run.main.Dan38 += sm.IzDod + rz;
        if (rz > 0)
            run.nDod49 += rz;
    } else if (kind == "90" && year >= 2008) {
        // A non-zero Dod_Duk is taken off the tax, and RzDod is then not added.
        run.main.Dan38 += sm.Dod_Duk != 0 ? sm.IzDod - sm.Dod_Duk : sm.IzDod + rz;
    }
}

// Adds tax only where the first aNoiDn entry is non-zero and the three bases together round to
// zero; an empty aNoiDn ends it before the entry is read.
void addFailedTax(D6Run& run, const payroll::ObstSum& sm, const std::string& kind, int year)
{
    if (kind == "12" || kind == "14" || year <= 2007 || sm.SprAvans)
        return;
    if (sm.aNoiDn.empty() || sm.aNoiDn[0] == 0 || roundHalfAway(sm.KzoOb + sm.ZzoOb + sm.Kzo22, 2) != 0)
        return;
    run.main.Dan38 += kind == "10" && sm.Dod_Duk != 0 ? sm.IzDod - sm.Dod_Duk : sm.IzDod;
}

// Only notes the shares; the main sums still contain them until d6Rows subtracts them. Both parts
// can apply to the same person.
void addEarlierShares(D6Run& run, const OsgPrf& p, const payroll::ObstSum& sm, const frame::ZPbl& ob,
                      const std::string& kind)
{
    if (ob.CurGod <= 2008 || run.erase || run.lSamoDek6)
        return;
    if (kind == "27" && sm.Dny27_O > 0) {
        run.nDoo27 += R(sm.Kzo22_O, p.Drw) + R(sm.Kzo22_O, p.Ol3);
        run.nUnff27 += R(sm.Kzo22_O, p.Unf) + R(sm.Kzo22_O, p.Ol5);
    }
    // The date must lie in the current year; its month picks the entry, which starts at zero when
    // first used.
    if (ob.CurGod >= 2015 && sm.KObMM > 0 && !sm.OtDateMM.isEmpty() && sm.OtDateMM.year() == ob.CurGod) {
        D6Earlier& e = run.earlier[{sm.OtDateMM.year(), static_cast<int>(sm.OtDateMM.month())}];
        const double k = sm.KObMM;
        e.Doo += R(k, p.Drw) + R(k, p.Ol3) + R(k, p.TzpR) + R(k, sm.ProcGvrs);
        e.Unff += R(k, p.Unf) + R(k, p.Ol5);
        if (sm.Uchitel)
            e.UchF += R(k, ob.PrUchF);
        e.Zzo += R(k, p.Zsr1) + R(k, p.Zso1);
    }
}

// Recomputes the shares from the MM bases and books them on the month before the current one, in
// the same map addEarlierShares fills, so amounts for one month add up.
void addPreviousMonthCorrection(D6Run& run, const OsgPrf& p, const payroll::ObstSum& sm, const frame::ZPbl& ob,
                                const std::string& kind)
{
    if (ob.CurGod <= 2008 || run.erase || run.lSamoDek6)
        return;
    // The employee's percents of the deduction kinds; " 50" takes " 58" too.
    const double p50 = p.NatrKods(false, " 50 58", 5), p52 = p.NatrKods(false, " 52", 5),
                 p53 = p.NatrKods(false, " 53", 5), p55 = p.NatrKods(false, " 55", 5);
    const bool self = kind == "12";
    const double kob = sm.KObMM, ksr = sm.KSrMM, zob = sm.ZObMM;
    D6Earlier& e = run.earlier[previousMonth(ob.CurGod, ob.CurMes)];
    e.Doo += R(kob, p.Drw) + R(ksr, p.Sol) + R(kob, sm.ProcGvrs) + R(kob, p.TzpR) + R(kob, p50) + R(ksr, p53);
    // Kind 12 takes its share from the profile's Ol5, the other kinds from the deduction percents
    // of " 52".
    e.Unff += self ? R(kob, p.Unf) + R(kob, p.Ol5) : R(kob, p.Unf) + R(kob, p52);
    if (sm.Uchitel)
        e.UchF += R(kob + (ob.CurGod >= 2014 ? ksr : 0.0), ob.PrUchF);
    e.Zzo += R(zob, self ? p.Zso1 : p.Zsr1) + R(sm.ZMzMM, p.Zsr3) + R(sm.ZBBMM, p.Zsr2) +
             (self ? R(zob, p.Zsr1) : 0.0) + R(zob, p55);
}

// Changes `run` as it goes: amounts are subtracted from its sums and its kind and flags are set.
// Call it once for a collected run, since a second call would subtract again.
std::optional<D6Rows> d6Rows(D6Run& run, const frame::ZPbl& ob)
{
    const int god = ob.CurGod, mes = ob.CurMes;
    // With nothing transferred, positive tax alone is enough to make rows from 2008; without it
    // the result is empty.
    if (run.transferred == 0 && god > 2007 && run.main.Dan38 > 0)
        run.lSamoDek6 = true;
    if (run.transferred == 0 && !run.lSamoDek6)
        return std::nullopt;
    // The nDod49 part leaves first, then the correction, never below zero: 120 with nDod49 20 and
    // nDodKor 30 leaves 70.
    if (run.nDod49 > 0)
        run.main.Dan38 -= run.nDod49;
    run.main.Dan38 = std::max(run.main.Dan38 - run.nDodKor, 0.0);

    D6Rows out;
    // An empty payment date gives year 0, which fails every later test on the payment year.
    const int payYear = run.dDatPl.isEmpty() ? 0 : run.dDatPl.year();
    const Date rowDate = god > 2015 ? run.dDatPlL() : run.dDatPl;
    // zaGod and zaMes hold the month of the run, God and Mes the month the amounts belong to;
    // replaceD6Rows finds old rows by the first pair.
    auto earlierRow = [&](std::pair<int, int> month, const D6Earlier& e) {
        data::Record r = blankRow("Zap_Dek627");
        r.set("zaGod", Value(god));
        r.set("zaMes", Value(mes));
        r.set("God", Value(month.first));
        r.set("Mes", Value(month.second));
        r.set("KKor", Value(0));
        r.set("VidPl", Value(D6Kind::Month));
        r.set("Doo", Value(r2(e.Doo)));
        r.set("Unff", Value(r2(e.Unff)));
        r.set("UchF", Value(r2(e.UchF)));
        r.set("Zzo", Value(r2(e.Zzo)));
        r.set("DatPl", dateValue(rowDate));
        return r;
    };
    if (payYear > 2013) {
        std::map<std::pair<int, int>, D6Earlier> months;
        if (run.nDoo27 != 0) {
            // What leaves the main sums enters the month's entry, so the total is kept: Doo 500
            // with nDoo27 30 becomes 470 here and 30 for the previous month.
            run.main.Doo -= run.nDoo27;
            run.main.Unff -= run.nUnff27;
            D6Earlier& e = months[previousMonth(god, mes)];
            e.Doo += run.nDoo27;
            e.Unff += run.nUnff27;
        }
        for (const auto& [month, e] : run.earlier) {
            // Entries are created even when their shares are zero; skipping them avoids empty
            // rows.
            if (std::abs(e.Doo) + std::abs(e.Unff) + std::abs(e.UchF) + std::abs(e.Zzo) == 0)
                continue;
            run.main.Doo -= e.Doo;
            run.main.Unff -= e.Unff;
            run.main.UchF -= e.UchF;
            run.main.Zzo -= e.Zzo;
            // Uses the entry already made for kind 27 when the month is the same, so each month
            // gives one row.
            D6Earlier& m = months[month];
            m.Doo += e.Doo;
            m.Unff += e.Unff;
            m.UchF += e.UchF;
            m.Zzo += e.Zzo;
        }
        for (const auto& [month, e] : months)
            out.dek627.push_back(earlierRow(month, e));
    }

    auto monthRow = [&] {
        data::Record r = blankRow("Zap_Dek6");
        r.set("God", Value(god));
        r.set("Mes", Value(mes));
        r.set("KKor", Value(0));
        r.set("KKorGr", Value(0));
        r.set("VidPl", Value(0));
        r.set("VidPlGr", Value(0));
        return r;
    };
    data::Record row = monthRow();
    // Kind 0 marks a half whose total rounds to zero. The main sums must already be reduced by the
    // earlier months here.
    row.set("VidPl", Value(r2(run.main.total()) != 0 ? run.nVidPl : 0));
    putSums(row, run.main, "");
    row.set("DatPl", dateValue(rowDate));
    row.set("VidPlGr", Value(r2(run.civil.total()) > 0 ? D6Kind::Civil : 0));
    putSums(row, run.civil, "Gr");
    row.set("DatPlGr", dateValue(payYear > 2014 ? ob.EndDat : run.dDatPl));
    out.dek6.push_back(row);

    const double tax = r2(run.main.Dan38 + run.civil.Dan38);
    if (payYear > 2013) {
        if (tax != 0) {
            // The tax of both halves moves into one Zap_Dek6D row, so it is cleared here to be
            // stored once.
            for (data::Record& r : out.dek6) {
                r.set("Dan38", Value(0.0));
                r.set("Dan38Gr", Value(0.0));
            }
            data::Record d = blankRow("Zap_Dek6D");
            d.set("God", Value(god));
            d.set("Mes", Value(mes));
            d.set("GodDod", Value(payYear));
            d.set("MesDod", Value(static_cast<int>(run.dDatPl.month())));
            d.set("KKorDod", Value(0));
            d.set("VidPlDod", Value(D6Kind::Tax));
            d.set("Dan38Dod", Value(tax));
            d.set("MarkDod", Value(0));
            // Reads nVidPl before it is overwritten further down. An accrued run leaves the tax
            // row undated and reports that through the flag.
            if (run.nVidPl == D6Kind::Accrued)
                run.taxWithoutDate = true;
            else
                d.set("DatPlDod", dateValue(run.dDatPlL()));
            out.dek6d.push_back(d);
        }
    } else if (numericOf(row, "VidPl") == D6Kind::Accrued) {
        // For payment years up to 2013 the tax of an accrued row gets a second row of kind Paid,
        // with the other sums zero and no date; the loop below clears it from the accrued row.
        data::Record t = monthRow();
        t.set("VidPl", Value(D6Kind::Paid));
        putSums(t, D6Sums{.Dan38 = run.main.Dan38}, "");
        t.set("VidPlGr", Value(run.civil.Dan38 != 0 ? D6Kind::Civil : 0));
        putSums(t, D6Sums{.Dan38 = run.civil.Dan38}, "Gr");
        out.dek6.push_back(t);
        run.taxWithoutDate = true;
    }
    for (data::Record& r : out.dek6)
        if (numericOf(r, "VidPl") == D6Kind::Accrued) {
            r.set("Dan38", Value(0.0));
            r.set("Dan38Gr", Value(0.0));
        }
    // Has to follow the tests for the accrued kind, which need the kinds as first set. Zero and
    // Tax stay; the rest become Month.
    if (god > 2012) {
        run.nVidPl = D6Kind::Month;
        for (data::Record& r : out.dek6) {
            const double k = numericOf(r, "VidPl");
            if (k != 0 && k != D6Kind::Tax)
                r.set("VidPl", Value(D6Kind::Month));
        }
        // Added after the loops above, so it keeps its own kind and its tax is not cleared.
        if (run.nDod49 > 0) {
            data::Record a = monthRow();
            a.set("VidPl", Value(D6Kind::Art49));
            putSums(a, D6Sums{.Dan38 = run.nDod49}, "");
            putSums(a, D6Sums{}, "Gr");
            out.dek6.push_back(a);
            run.art49WithoutDate = true;
        }
    }
    return out;
}

// Each table is opened exclusively and created if missing; its rows for the month are removed
// before the new ones are added. An empty list therefore still clears the month, and repeating a
// run leaves no duplicates.
void replaceD6Rows(const std::filesystem::path& firm, const frame::ZPbl& ob, const D6Rows& rows)
{
    kb::dbf::OpenOptions exclusive;
    exclusive.access = kb::dbf::Access::Exclusive;
    auto replace = [&](std::string_view name, const char* godField, const char* mesField,
                       const std::vector<data::Record>& add) {
        if (!data::tableExists(firm, name))
            data::createTable(firm, data::tableDef(name)).close();
        kb::dbf::Table t = data::openTable(firm, name, exclusive);
        for (const data::Row& r : data::readRows(t))
            if (numericOf(r.record, godField) == ob.CurGod && numericOf(r.record, mesField) == ob.CurMes)
                t.remove(r.recno);
        for (const data::Record& r : add)
            data::appendRecord(t, r);
    };
    replace("Zap_Dek6", "God", "Mes", rows.dek6);
    replace("Zap_Dek6D", "God", "Mes", rows.dek6d);
    replace("Zap_Dek627", "zaGod", "zaMes", rows.dek627);
}

// False means there was nothing to declare, and the stored rows of the month are then left as they
// were.
bool storeD6(const std::filesystem::path& firm, D6Run& run, const frame::ZPbl& ob)
{
    const std::optional<D6Rows> rows = d6Rows(run, ob);
    if (!rows)
        return false;
    replaceD6Rows(firm, ob, *rows);
    return true;
}

} // namespace kb::declarations
