#pragma once

// OsgPrf (held as Doo): the contribution profile of the current employment
// for the rules year, the latest year of zDoo not after the current year (at
// least 2003). The payroll computation and its procedures use what is here:
// Init, Izch, chkProc, the group and run sums and the profile rows.
//
// This is the interim profile of the payroll computation: it loads the
// statutory rows of the rules year and derives the employer's and the
// employee's contribution of each fund of the person (Shares) from the
// insurable incomes and percentages that SumA left in oSm. How the shares
// are laid out on the payment codes of each rules year (the columns 6 to 9 of
// Prf) and the checks of the declarations belong to the contribution
// declarations and are filled in there; until then the columns 6 to 9 of
// every row stay 0 and Shares holds the person's contributions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/object.h"
#include "frame/contribution_profile.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations {

// One row of the profile (Prf): columns 1 to 9 of the Parts, with the row's
// group and run sums.
struct ProfileRow {
    std::string Vid;      // 1: row kind (zDoo.Vid)
    std::string Fond;     // 2: fund (zDoo.Fond)
    std::string Paragraf; // 3: payment code, 6 characters
    std::string Ime;      // 4: name
    double Procent = 0;   // 5: statutory percent
    double erPct = 0;     // 6: employer's percent
    double erAmt = 0;     // 7: employer's amount of the current person
    double eePct = 0;     // 8: employee's percent
    double eeAmt = 0;     // 9: employee's amount of the current person
    double groupEr = 0, groupEe = 0, groupErPct = 0;
    double runEr = 0, runEe = 0, runErPct = 0;

    // Column c (1..9) as expressions read it.
    expr::Value column(int c) const;
};

// A component of the person's contributions.
enum class Component { Pension, Sickness, Unemployment, WorkAccident, Universal, Professional, Health, Guaranteed, Teachers };

// The person's contribution to one component, by side, in leva rounded to 2 decimals.
struct FundShare {
    Component component = Component::Pension;
    std::string name; // as payslips show it
    double base = 0;  // insurable income it is due on
    double erPct = 0, erAmt = 0;
    double eePct = 0, eeAmt = 0;
};

class OsgPrf final : public frame::ContributionProfile {
public:
    // The context outlives the object (it owns it as Doo).
    explicit OsgPrf(frame::ZFormc& zformc);

    // Loads the statutory rows of the rules year from zDoo again; sets Iban of
    // oOb when a row carries the payment code '550101' and replaces PrUchF by
    // the rate of the code '591008' when there is one. Throws
    // kb::dbf::DbfError when zDoo cannot be read.
    void Init() override;

    // Recomputes the profile of the employment at the current row of
    // wzPerson from oSm as SumA left it. The year (4 characters) is accepted
    // and does not change the rules year. Returns the empty text.
    std::string Izch(std::optional<std::string> year = std::nullopt) override;

    // Checks the employment's contribution data of the month. Without a report
    // cursor the errors are shown in one stop message; the result is false
    // when there are any.
    bool chkProc(std::optional<std::string> reportCursor = std::nullopt) override;

    // Columns 7 and 9 of every row into its group and run sums, column 6 into
    // its group and run rate sums.
    void NatrObS() override;
    void NulObS() override;
    void NulObN() override; // the run sums, then the group sums

    // The payment code of the IBAN era: for '080149' and the fund "ДОО" the
    // row of the work-accident fund; otherwise the code as it is.
    std::string TrnVidPl(std::string_view code, std::string_view fund) const override;

    // frame::ContributionProfile's view of the rows (osg_prf_profile.cpp).
    int rowCount() const override { return Br; }
    std::vector<frame::ProfileEntry> entries() const override;
    void setPercent(std::string_view paragraf, double percent) override;
    expr::Object* expressionObject(frame::ZFormc& zformc) override;

    // The share of one component; nullptr when the person has none.
    const FundShare* share(Component c) const;

    int RulesYear = 0;                // 0 when zDoo has no rows
    int Br = 0;                       // rows loaded for the rules year
    std::vector<std::string> P;       // payment codes of the rows
    std::vector<ProfileRow> Prf;
    double PrR = 0;                   // employer's share of a contribution, a fraction
    std::vector<FundShare> Shares;    // the person's contributions by component
    int DenPost = 0, DenNap = 0;      // day of hiring and of leaving inside the month, 0 otherwise

    // The errors of the last chkProc, one per line.
    std::vector<std::string> errors;

private:
    frame::ZFormc* m_z; // not owned
};

// OsgPrf's members for stored expressions: Br, P(i), Prf(i, c), PrR, and the
// methods Izch, chkProc, NatrObS, NulObS, NulObN, TrnVidPl.
const expr::Members& osgPrfMembers();

} // namespace kb::declarations
