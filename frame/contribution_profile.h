#pragma once

// The contribution profile Doo of the current employment, as the layers below
// the declarations reach it: the payroll's procedures recompute it, sum its
// rows and clear its sums; the firm-data save sets the work-accident percent
// of its row; stored expressions read it under zFormc.Doo. The contribution
// declarations implement it (declarations::OsgPrf); ZFormc owns it.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::expr {
class Object;
}

namespace kb::frame {

class ZFormc;

// One row of the profile as read from below.
struct ProfileEntry {
    std::string Vid;      // row kind
    std::string Fond;     // fund
    std::string Paragraf; // payment code, 6 characters
    double Procent = 0;   // statutory percent
    double erAmt = 0;     // employer's amount of the current person
    double eeAmt = 0;     // employee's amount of the current person
    std::string Ime;      // name, trimmed
    double erPct = 0;     // employer's percent (benefit rows: the benefit days)
    std::string VidPlast; // budget payment kind (the payment-kind era; else empty)
};

class ContributionProfile {
public:
    virtual ~ContributionProfile() = default;

    // Loads the rows of the rules year again.
    virtual void Init() = 0;
    // Recomputes the profile of the employment at the current row of wzPerson.
    virtual std::string Izch(std::optional<std::string> year = std::nullopt) = 0;
    // Checks the employment's contribution data of the month.
    virtual bool chkProc(std::optional<std::string> reportCursor = std::nullopt) = 0;
    // The group and run sums: add the person's amounts, clear them.
    virtual void NatrObS() = 0;
    virtual void NulObS() = 0;
    virtual void NulObN() = 0;
    // The payment code of the IBAN era for a code and fund.
    virtual std::string TrnVidPl(std::string_view code, std::string_view fund) const = 0;
    // The text without every character that occurs in `remove` (TrimChar);
    // a profile that does not provide it throws std::logic_error.
    virtual std::string trimChar(std::string_view str, std::string_view remove) const
    {
        (void)str;
        (void)remove;
        throw std::logic_error("trimChar");
    }

    // A row of the rules year carries the payment kind '551111'.
    virtual bool poFondove() const { return false; }

    // Rows loaded for the rules year (0 when there are none).
    virtual int rowCount() const = 0;
    // The rows, in their order.
    virtual std::vector<ProfileEntry> entries() const = 0;
    // The statutory percent of the first row with this payment code (compared
    // without blanks); nothing when no row has it.
    virtual void setPercent(std::string_view paragraf, double percent) = 0;
    // The profile as stored expressions see it, lent by the context's host.
    virtual expr::Object* expressionObject(ZFormc& zformc) = 0;

    // What Izch left for the employment's month: the insured days (Total2),
    // the legal daily hours (Total4) and the employment's daily hours
    // (Total5), as text; the employer's share of a contribution (PrR).
    virtual std::string total2() const = 0;
    virtual std::string total4() const = 0;
    virtual std::string total5() const = 0;
    virtual double prR() const = 0;
    // The last insured day of the month that Izch left (the leaving day, or
    // the day before unpaid leave beyond the allowance); 0 to the month's end.
    virtual int endDt() const { return 0; }
    // The sum over the person-month's items of one standard kind: accruals
    // when lVid, else deductions; column nIt of each.
    virtual double NatrKods(bool lVid, std::string_view cStr, int nIt) const = 0;
};

} // namespace kb::frame
