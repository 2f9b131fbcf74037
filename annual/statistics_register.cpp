/*
 * Turns the year's register rows into StatRow values grouped by month and hands them to God_Stat
 * for the yearly counting. Ex_Nsi_Count first loads the lookups (accrual and deduction kinds,
 * persons, position hours), then the calendar, and only then reads the register, because statRowOf
 * resolves each row against those lookups. A person or position that is not found does not stop a
 * row: the fields that depend on it keep their defaults, and positionFound records a missing
 * position.
 */
#include "annual/statistics_register.h"

#include <cstdlib>

#include "annual/register_items.h"
#include "calendar/annual_items.h"
#include "calendar/zapfnc.h"
#include "frame/firm_cursor.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

// Tests for membership in a list whose codes each end in a comma. The length check is needed
// because this is a substring search: without it "20" would match inside "020,".
bool in(std::string_view list, const std::string& code)
{
    return code.size() == 3 && list.find(code + ",") != std::string_view::npos;
}

} // namespace

StatRow statRowOf(const data::Record& row, const StatSources& s)
{
    StatRow r;
    r.who = trimmedOf(row, "Egn");
    r.month = std::atoi(trimmedOf(row, "ZaMes").c_str());
    r.VidOsig = trimmedOf(row, "VidOsig");
    const std::string kateg = trimmedOf(row, "Kateg");
    // The category is the last character read as a digit, so "03" gives 3; an empty field gives 0.
    r.category = kateg.empty() ? 0 : kateg.back() - '0';
    r.h = numericOf(row, "RabVrem");
    const auto pos = s.positionHours.find(trimmedOf(row, "Dlag"));
    r.positionFound = pos != s.positionHours.end();
    r.H = r.positionFound ? pos->second : 0;
    r.DataPost = dateField(row, "DataPost");
    r.DataNap = dateField(row, "DataNap");
    r.OtDnMs = numericOf(row, "OtDnMs");
    r.IzvTrud = numericOf(row, "IzvTrud");
    r.Spec_g = numericOf(row, "Spec_g");
    r.Spec_m = numericOf(row, "Spec_m");
    r.items = static_cast<int>(numericOf(row, "Nach") + numericOf(row, "Udrag"));
    if (const auto p = s.persons.find(r.who); p != s.persons.end()) {
        r.woman = !frame::logicalOf(*p->second, "zkPol");
        r.serviceMonths = numericOf(*p->second, "zkStag_G") * 12 + numericOf(*p->second, "zkStag_M");
    }
    for (const Item& it : accrualsOf(row, s.accruals)) {
        // An accrual without a known kind has no fund or Vid to sort by, so it adds to none of the
        // sums.
        if (!it.kind)
            continue;
        const std::string fund(text::trim(it.kind->Fnd));
        const std::string& vid = it.kind->Vid;
        if (fund == "01")
            r.fund01 += it.amount;
        else if (fund == "03")
            r.fund03 += it.amount;
        else if (fund == "05")
            r.fund05 += it.amount;
        // These sums are independent of the fund sums above: an item of fund 01 with Vid "001"
        // counts in both fund01 and pay95_001.
        if (vid == " 95" || vid == "001")
            r.pay95_001 += it.amount;
        if (vid == "020" || vid == "025")
            r.pay020_025 += it.amount;
        if (vid == "222")
            r.pay222 += it.amount;
        if (in("020,025,100,104,106,108,", it.code))
            r.leaveDays += it.days;
        if (in("103,183,110,190,", it.code))
            r.maternityDays += it.days;
    }
    // Each base is multiplied by its percentage rates and divided by 100: a KzoOb of 1000 with six
    // rates adding up to 20 contributes 200. The further ZzoOb, ZzoBb and ZzoMz parts go into
    // employer only, so employerSocial stays a part of it.
    const double social = numericOf(row, "KzoOb") *
                              (numericOf(row, "RabDrw") + numericOf(row, "RabFpk") + numericOf(row, "RabPrff") +
                               numericOf(row, "RabUnf") + numericOf(row, "Pr_Tzpb") + numericOf(row, "PtGvrs")) /
                              100 +
                          numericOf(row, "KzoBb") * numericOf(row, "RabSrb") / 100 +
                          numericOf(row, "KzoSR") * numericOf(row, "RabSol") / 100;
    r.employerSocial = social;
    r.employer = social + numericOf(row, "ZzoOb") * numericOf(row, "RabZsr1") / 100 +
                 numericOf(row, "ZzoBb") * numericOf(row, "RabZsr2") / 100 +
                 numericOf(row, "ZzoMz") * numericOf(row, "RabZsr3") / 100;
    const calendar::AnnualRecord a = calendar::annualRecordOf(row);
    r.deductions57 = calendar::fNatrTyp(a, a.GodDatU, true, " 57,", s.accruals, s.deductions);
    for (const std::string& code : deductionCodesOf(row))
        if (code == " 96")
            r.disabledPensioner = true;
    // The two pensioner marks exclude each other: deduction code " 96" decides first, and the
    // rates are examined only without it. Then all six listed rates must be zero while RabZsr1 is
    // not.
    if (!r.disabledPensioner)
        r.workingPensioner = numericOf(row, "RabDrw") == 0 && numericOf(row, "RabSol") == 0 &&
                             numericOf(row, "RabSrb") == 0 && numericOf(row, "RabFpk") == 0 &&
                             numericOf(row, "RabPrff") == 0 && numericOf(row, "RabUnf") == 0 &&
                             numericOf(row, "RabZsr1") != 0;
    return r;
}

std::map<int, std::vector<StatRow>> statRowsOf(const data::Cursor& zDodGod, int year, const StatSources& s)
{
    std::map<int, std::vector<StatRow>> out;
    const std::string y = std::to_string(year);
    for (const data::Record& row : zDodGod) {
        if (trimmedOf(row, "ZaGod") != y)
            continue;
        StatRow r = statRowOf(row, s);
        // Rows whose month is outside 1 to 12 are dropped, so the map holds only real months, and
        // a month without rows has no key.
        if (r.month >= 1 && r.month <= 12)
            out[r.month].push_back(std::move(r));
    }
    return out;
}

YearStatistics Ex_Nsi_Count(const frame::ZFormc& z, int year)
{
    StatSources s;
    s.accruals = accrualKinds(z);
    s.deductions = deductionKinds(z);
    // The persons map stores the addresses of these rows, so the cursor must stay alive and
    // unchanged until the counting at the end is done. For a repeated number, emplace keeps the
    // first row.
    const data::Cursor kadri = frame::firmCursor(z, "zKadri");
    for (const data::Record& k : kadri)
        s.persons.emplace(trimmedOf(k, "zkEgn"), &k);
    for (const data::Record& d : frame::firmCursor(z, "zDlagnos"))
        s.positionHours.emplace(trimmedOf(d, "zdKod"), numericOf(d, "zdChas"));
    std::map<int, StatCalendar> calendar;
    for (const data::Record& k : frame::firmCursor(z, "zKalen")) {
        if (std::atoi(trimmedOf(k, "God").c_str()) != year)
            continue;
        const int m = std::atoi(trimmedOf(k, "Mes").c_str());
        // The second value is the length of Vid_Den without its trailing blanks. The first row of
        // a month wins if the calendar repeats it.
        calendar.emplace(m, StatCalendar{numericOf(k, "RabDni"),
                                         static_cast<int>(text::width(text::trimRight(textOf(k, "Vid_Den"))))});
    }
    // Months are numbered as year * 12 + month, so March 2009 is 24111 and periods compare across
    // years. Without firm data the period is December of the requested year.
    const int period = z.oOb ? z.oOb->CurGod * 12 + z.oOb->CurMes : year * 12 + 12;
    return God_Stat(year, statRowsOf(frame::firmCursor(z, "zDodGod"), year, s), calendar, period);
}

} // namespace kb::annual
