#pragma once

// Declaration 6 of a work month: the run's accumulators, which the
// declaration run fills person by person, and the store that then replaces
// the month's rows of Zap_Dek6, Zap_Dek6D and Zap_Dek627 in the firm folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZPbl;
}
namespace kb::payroll {
class ObstSum;
}

namespace kb::declarations {

class OsgPrf;

// Payment kinds of the store's rows.
namespace D6Kind {
inline constexpr int None = 0, Advance = 1, Accrued = 2, Paid = 3, Civil = 4, Month = 5, Extra = 6, Tax = 8,
                     Art49 = 9;
}

// The seven amounts of a block.
struct D6Sums {
    double Doo = 0, Zzo = 0, Unff = 0, Ppf = 0, Gvz = 0, UchF = 0, Dan38 = 0;
    double total() const { return Doo + Zzo + Unff + Ppf + Gvz + UchF + Dan38; }
};

// The contributions of an earlier work month found in the run.
struct D6Earlier {
    double Doo = 0, Unff = 0, UchF = 0, Zzo = 0;
};

struct D6Run {
    D6Sums main, civil;       // nDoo .. nDan38 and their civil-contract twins
    double nPredSt = 0;       // all contributions together
    double nDod49 = 0;        // positive tax of the annual recalculation
    double nDoo27 = 0, nUnff27 = 0; // previous-month share of insured kind "27"
    // Shares of earlier work months by (year, month); each month gets its own
    // Zap_Dek627 row.
    std::map<std::pair<int, int>, D6Earlier> earlier;

    // Inputs of the payment-date dialog.
    Date dDatPl;              // empty: accrued, not paid
    int nVidPl = D6Kind::Paid;
    bool lSamoDek6 = false;   // Declaration 6 only
    double nDodKor = 0;       // art. 49 remainder refunded from the previous month
    bool erase = false;       // the run submits Declaration 1 erase codes

    int transferred = 0;      // persons that counted as transferred

    // Set by the store: a tax row or an art. 49 row was written without date.
    bool taxWithoutDate = false, art49WithoutDate = false;

    // Last day of the month of dDatPl; empty with it.
    Date dDatPlL() const;
};

// The last day of the month of a date; empty for the empty date.
Date lastDayOfMonth(const Date& d);

// Adds the person's contributions of the profile rows (whose run sums the
// caller has just filled with NatrObS) to the fund sums, then clears the
// profile's run sums. `kind` is the insured kind ("01", "14", ...).
void addFundSums(D6Run& run, OsgPrf& profile, const std::string& kind);

// The income tax of a person that counts as transferred.
void addTax(D6Run& run, const payroll::ObstSum& sm, const std::string& kind, int year);

// The income tax of a person whose checks failed.
void addFailedTax(D6Run& run, const payroll::ObstSum& sm, const std::string& kind, int year);

// The shares of another work month of a person that counts as transferred:
// the previous-month part of kind "27" and, from 2015, the earlier month's
// income paid now.
void addEarlierShares(D6Run& run, const OsgPrf& profile, const payroll::ObstSum& sm, const frame::ZPbl& ob,
                      const std::string& kind);

// The share of the previous month after the run rewrote its Declaration 1
// data and computed the person's month again (the correction item "990").
void addPreviousMonthCorrection(D6Run& run, const OsgPrf& profile, const payroll::ObstSum& sm,
                                const frame::ZPbl& ob, const std::string& kind);

// The rows the store writes for the work month.
struct D6Rows {
    std::vector<data::Record> dek6, dek6d, dek627;
};

// The month's rows from the accumulators (which it brings to their final
// values); nothing when no person counted as transferred and the run is not
// Declaration 6 only (it may switch to that mode).
std::optional<D6Rows> d6Rows(D6Run& run, const frame::ZPbl& ob);

// Replaces the work month's rows of the three tables (opened exclusively:
// DbfError when another user has one) with `rows`; the tables are created
// when missing.
void replaceD6Rows(const std::filesystem::path& firm, const frame::ZPbl& ob, const D6Rows& rows);

// d6Rows, then replaceD6Rows when there are rows; true when the store ran.
bool storeD6(const std::filesystem::path& firm, D6Run& run, const frame::ZPbl& ob);

} // namespace kb::declarations
