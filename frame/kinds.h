#pragma once

// The firm's accrual kinds (zRekwN, held as oN) and deduction kinds (zRekwU,
// held as oU) as parallel arrays in own-code order, with the running sums
// that reports fill kind by kind, the headcount statistics of RekN and the
// bank flags of RekU.
//
// Arrays are 0-based vectors; SeekKod gives the 1-based index of the Parts'
// callers (0 when there is no such kind), so kind i is at [i - 1].
//
// The sums and statistics are scratch space of whoever runs a pass over
// persons: the pass zeroes them (NulSum, NulNat) before it starts.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record.h"
#include "frame/tracked.h"
#include "platform/date.h"

namespace kb::expr {
class FieldSource;
}

namespace kb::frame {

class ZFormc;

// One person as StorStat counts them.
struct StatPerson {
    Date monthBegin;        // first and last day of the month counted
    Date monthEnd;
    Date start;             // hiring date (may be empty)
    Date end;               // leaving date (empty: still employed)
    std::string insuredKind;
    int accruals = 0;       // number of the month's accruals
    double workedDays = 0;
    bool male = false;
};

// The first and last day of the month that the day map oKal holds, or
// nothing while it holds none. The calendar, which owns the day map, provides
// it (calendar::registerCalendar); without it the firm's month counts.
using DayMapMonthOf = std::function<std::optional<std::pair<Date, Date>>(const ZFormc&)>;
void provideDayMapMonth(DayMapMonthOf source);

// A statistic of the group (column 1) and of the run (column 2).
using GroupRun = std::array<double, 2>;

class RekN {
public:
    // The context outlives the object (it owns it as oN).
    explicit RekN(ZFormc& zformc);

    // Reads zRekwN of the firm folder ordered by zrKod; the flat-tax era of
    // oOb makes the kinds '100', '104', '106' and '108' not taxable. Throws
    // kb::dbf::DbfError when the table cannot be read (nothing changed then).
    void Init();
    // The same from rows of zRekwN already read (any order).
    void load(const std::vector<data::Record>& rows, bool flatTax);

    // 1-based index of the kind whose own code equals `code` (trailing
    // blanks aside); 0 when none.
    int SeekKod(std::string_view code) const;

    void NulSum();
    void NulNat();
    // Adds one item line to its kind's sums. The days count to the kind's own
    // days only for an absence kind. std::invalid_argument for a code that
    // no kind has.
    void StorSum(std::string_view code, double amount, double days);
    // Adds one person to the statistics of both columns, unless of insured
    // kind '14' or '27', without accruals, or not employed in the month.
    void StorStat(const StatPerson& person);
    // StorStat(flag) of the stored expressions: from the annual register row
    // (flag set) or from the current person of wzPerson in the month of oKal.
    void StorStat(bool flag, const expr::FieldSource* annualRow);

    // Per kind, from the table.
    // Tracked: the caches of the computation keep the generation they read.
    Tracked<std::string> Kod, Vid, Ime, Mak, Fnd, Vhd, Prk, Cbz, PrE, F76, Hlp;
    Tracked<bool> Oz, Obl, Ots, Bol;
    // Running sums per kind: group (Suma, Dni) and run (Nats, NDni).
    std::vector<double> Suma, Dni, Nats, NDni;
    int Br = 0;
    int BrSm = 0, BrNat = 0;
    double ObS = 0, ObD = 0, NtS = 0, NtD = 0;
    // Headcount statistics.
    GroupRun BrPerson{}, SpisSast{}, BrDn{}, KalenDn{}, OtrabDn{}, BrMen{};

private:
    ZFormc* m_zformc; // not owned
};

class RekU {
public:
    explicit RekU(ZFormc& zformc);

    // Reads zRekwU ordered by zrKod and sets the bank flags anew.
    void Init();
    void load(const std::vector<data::Record>& rows);

    int SeekKod(std::string_view code) const;
    void NulSum();
    void NulNat();
    // Adds one deduction line; fund '99' (card transfers) also to the card sums.
    void StorSum(std::string_view code, double amount);

    Tracked<std::string> Kod, Vid, Ime, Mak, Fnd, Vhd, Prk, Cbz, PrE, Hlp;
    Tracked<bool> Do0, Obl;
    std::vector<double> Suma, Nats;
    int Br = 0;
    int BrSm = 0, BrNat = 0;
    double ObS = 0, NtS = 0;
    double DkSum = 0, Dk = 0; // card transfers: group and run amount
    int BrDkSum = 0, BrDk = 0; //                  group and run kind count

    // A deduction kind of the bank's standard code exists.
    bool SkaPB = false, SkaAB = false, SkaBB = false, SkaOB = false, SkaFIB = false, SkaDsk = false,
         SkaCkb = false, SkaPir = false, SkaRai = false, SkaObb = false, SkaCT = false, SkaBX = false,
         SkaING = false;

private:
    ZFormc* m_zformc; // not owned
};

// The fund code of card-account transfers.
inline constexpr std::string_view CardTransferFund = "99";

} // namespace kb::frame
