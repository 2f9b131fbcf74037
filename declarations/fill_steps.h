#pragma once

// The numbered steps of the contribution rules, shared by the rules years.
// The rules of 2016 are the steps as they stand (fill_2016.cpp); each older
// year's source runs the same steps and brings only its own changes: what a
// step does differently is a flag of Rules, a step that a year replaces is a
// function of that year's source.
//
// Notation of the steps: ePct(k) and eAmt(k) are the sums of column 5 and
// column 20 of the person's deduction lines of the standard kinds k
// (NatrKods); R2 and R3 round to 2 and 3 decimals, halves away from zero. A
// row named by its payment code is the row SeekP finds; a rules year that
// lacks it skips it.

#include <string>
#include <vector>
#include <string_view>

#include "declarations/osg_prf.h"

namespace kb::calendar {
class Kalen;
class Fondove;
}
namespace kb::frame {
class ZPbl;
class RekN;
}
namespace kb::data {
class Record;
}
namespace kb::payroll {
class ObstSum;
}

namespace kb::declarations::Internal {

class Steps;
using Step = void (*)(Steps&);

// How the rows of the steps are named: by their codes of the IBAN era; by the
// older codes ('080...', '100...') through TrnVidPl with the step's fund
// (2006 to 2009); by the older codes as written (2003 to 2005).
enum class Coding { New, ThroughTrnVidPl, AsWritten };

// Whether step 8.1.1 marks a person reported in Declaration 6 alone.
enum class Declaration6Only { WithDayGroups, WithoutDayGroups, Never };

// What a rules year does differently on the shared steps. The defaults are
// the rules of 2016; each older year's source starts from the rules of the
// year after it and names its changes.
struct Rules {
    // Step 4: month digits above 12 mark a person born from 2000 (from 2016).
    bool sled59ByMonthDigits = true;
    // Step 6.2: kind "27" keeps its daily hours without insured days (from 2016).
    bool kind27KeepsHours = true;
    // Step 7: the last days of the periods are cleared (from 2016).
    bool kind27ClearsEnds = true;
    // The earlier-month parts (KObMM ...) take part in the row amounts and in
    // the health rates of step 10 (from 2015).
    bool corrections = true;

    // Step 1: SamoD6 and lNpBezStag are reset (SamoD6 from 2010, lNpBezStag from 2009).
    bool resetSamoD6 = true;
    bool resetNpBezStag = true;
    // From 2014 the employee's sickness and unemployment part belongs to
    // ' 50' (step 2 takes it back out); up to 2013 it is ' 58', a deduction
    // of its own, and there is no step 2.
    bool employeeShareIn50 = true;
    // Step 5: the day groups counted (0: BrNoiDn of them); the count taken to
    // a whole number first (up to 2008).
    int insuredGroups = 0;
    bool wholeDays = false;
    // Step 6.1: the kinds without daily hours.
    std::vector<std::string> noHoursKinds{"10", "12", "14", "28", "90", ""};
    // Step 6.2 (up to 2008 there is none); its case of the allowance used in
    // earlier months (from 2011).
    bool noDaysStep = true;
    bool noDaysAfterAllowance = true;
    // Step 6.3: Total4 from the position's legal hours (else "8", up to
    // 2008); Total5 from the averaged working time after a change (from 2012).
    bool legalHours = true;
    bool averagedHours = true;
    // Steps 6.4 and 6.5, replaced by a year that scans otherwise.
    Step periods = nullptr;
    // Step 8: the kinds of step 8.3 ("12" and "90" from 2010, "12" alone up
    // to 2005; none in 2003 and 2004, which rate "12" as an employee).
    std::vector<std::string> selfInsuredKinds{"12", "90"};
    Declaration6Only declaration6Only = Declaration6Only::WithDayGroups;
    // 8.1.2, replaced by a year that rates otherwise.
    Step general = nullptr;
    // Step 8.2 and 8.3 with SamoZzo: the totals blank (up to 2010) instead of zeros.
    bool blankTotalsWhenHealthOnly = false;
    // Up to 2008 the employer's rates are the general share PrR of the
    // statutory percents (8.2, 13).
    bool byShare = false;
    // Up to 2008 kind "12" needs a contract date for its main row, its
    // employee rates and its health row.
    bool selfInsuredNeedsContract = false;
    // 8.3: SamoZzo when the person has no percent but health (from 2007).
    bool selfInsuredHealthOnlyTest = true;
    // 8.2: PrPpf in FrzR (from 2005); SamoZzo of kind "28" as well as "14" (from 2005).
    bool ppfInFrzR = true;
    bool kind28HealthOnlyTest = true;
    // Step 8: FrzR, OzmR, PkbR and TzpR (none in 2003).
    bool partRates = true;
    // Step 9: kind "27" rates FrzR on ' 54' (from 2010).
    bool kind27FrzROn54 = true;
    // Step 10, replaced by a year that rates health otherwise.
    Step health = nullptr;
    // Step 11.2: the employer's percent to 3 decimals (from 2006); the
    // employee's percent written whatever its amount (up to 2005), likewise
    // in 17.1.
    bool mainRowR3 = true;
    bool eePctAlways = false;
    // Step 12, the work-accident row (from 2005; before it the percent is in Drw).
    bool workAccidentRow = true;
    // Step 15, replaced by a year that writes the health rows otherwise.
    Step healthRows = nullptr;
    // Step 15.3: the employer's health part of kind "12" on '560AAA' (from
    // 2010), else on the benefit row '560104'.
    bool selfInsuredOnAAA = true;
    // Step 16: the professional fund on KzoSr as well as KzoOb (from 2014).
    bool ppfOnSocialAid = true;
    // Step 19 (from 2009).
    bool teachersFund = true;
    // The row names of steps 11 to 19.
    Coding coding = Coding::New;
    // Step 15 of 2005 to 2008: kind "10" has the benefit row (from 2006) and
    // the row of the days without income (2008).
    bool kind10Row104 = true;
    bool kind10Row109 = true;
    // 2003: the third day group's amount moves from the health base of the
    // benefits to that of the income (steps 10 and 15).
    bool thirdGroupInIncome = false;
    // Steps after 19 (the benefit rows up to 2009; step 21 in 2003 and 2004).
    Step after = nullptr;
    // Step 20: the days in column 6 (from 2005); the row of kind "109" (from
    // 2005); the kinds of '420801': those of the day group 3 ('N3', from 2004)
    // and the further kind ("126" in 2006 to 2009, "110" alone in 2003).
    bool benefitDays = true;
    bool benefitRow109 = true;
    bool group3FromN3 = true;
    std::string group3Extra = "126";
};

// The employee's state social insurance kinds the rules read. From 2014 the
// employee's part of sickness, maternity and unemployment (' 58') belongs to
// ' 50'; the template keeps ' 58' a line of its own, so the rules of those
// years read it wherever they read ' 50' (a firm whose ' 50' holds both gets
// the same figures). Up to 2013 ' 58' is a deduction of its own.
inline constexpr std::string_view Kinds5051 = " 50 51 58";

class Steps {
public:
    // The objects of the context that the rules read; ok() is false when one
    // of them is missing (the rules then leave the zeros of Izch).
    Steps(OsgPrf& prf, const Rules& rules);
    bool ok() const { return m_ok; }

    // The steps in their order, with the replacements that the rules name.
    void run();

    void flags();          // 1
    void employeeShare();  // 2
    void ppf();            // 3
    void sled59();         // 4
    void insuredDays();    // 5
    void dailyHours();     // 6.1 to 6.3
    void periods();        // 6.4 and 6.5
    void kind27();         // 7
    void rates();          // 8
    void ratesGeneral();   // 8.1.2
    void vos();            // 9
    void healthRates();    // 10
    void rows();           // 11 to 19
    void healthRows();     // 15

    // The inputs, for the steps of the year sources.
    OsgPrf& o;
    const Rules& rules;
    payroll::ObstSum* sm = nullptr;
    const frame::ZPbl* ob = nullptr;
    const calendar::Kalen* kal = nullptr;
    const data::Record* person = nullptr;
    std::string kind;      // zpVidOsig, trimmed
    double oo = 0, oz = 0; // TablM('OO'), TablM('OZ'); 0 when the key is missing

    bool isKind(std::initializer_list<std::string_view> kinds) const;
    // Kind "12" (and "90") with rules of its own (step 8.3).
    bool selfInsured() const;
    // The employment has a contract date.
    bool hasContract() const;
    // The kinds of E%(" 50"): with ' 58' from 2014.
    std::string_view kinds50() const { return rules.employeeShareIn50 ? " 50 58" : " 50"; }
    double ePct(std::string_view kinds) const;
    double eAmt(std::string_view kinds) const;
    double pct(std::string_view field) const; // a percentage of wzPerson
    // The unpaid-leave allowance left after u days of this month.
    double allowanceLeft(double u) const;
    // The unpaid-leave allowance is exceeded this month, or a day is unauthorised.
    bool cutsInsurance() const;
    // R2(income x rate / 100), plus R2(correction x rate / 100) in the years of corrections.
    double amount(double income, double rate, double correction) const;
    // The SamoZzo totals: zeros, or blanks up to 2010.
    void healthOnlyTotals();
    // The row of the code named in the older coding with its fund (Coding),
    // nullptr when the rules year has none.
    ProfileRow* row(std::string_view oldCode, std::string_view fund) const;
    // The first code for a person born up to 1959, the second for one born after.
    ProfileRow* row(std::string_view before1960, std::string_view after1959, std::string_view fund) const;
    // R2 and R3, halves away from zero.
    static double R2(double v);
    static double R3(double v);

private:
    double m_pkbOzmL = 0;
    bool m_ok = false;
};

// The gap scan of 2015 (fill_2015.cpp), which keeps no periods of its own,
// only EndDt and StDt, and how older years scan otherwise.
struct GapScan {
    // Unauthorised absence ("03H") starts the scan and is a gap (from 2013).
    bool unauthorised = true;
    // EndDt is the first gap day itself (2011 and before), not the day before it.
    bool endOnGapDay = false;
    // Any unpaid day restarts a period at the next day, within the allowance
    // too (2011 and before).
    bool restartAfterAnyUnpaid = false;
};
void gapScan(Steps& s, const GapScan& g);

// Steps that older years share, each in the source of the year that brings it.
void gapScanWithoutPeriods(Steps& s); // 2015 (fill_2015.cpp)
void ratesKind11(Steps& s);           // 2014 (fill_2014.cpp): 8.1.2 of kind "11"
void benefitRows(Steps& s);           // 2009 (fill_2009.cpp): step 20
void rates2008(Steps& s);             // 2008 (fill_2008.cpp): 8.1.2

// The rules of each year, as the next older year starts from them.
const Rules& rules2016();
const Rules& rules2015();
const Rules& rules2014();
const Rules& rules2013();
const Rules& rules2012();
const Rules& rules2011();
const Rules& rules2010();
const Rules& rules2009();
const Rules& rules2008();
const Rules& rules2007();
const Rules& rules2006();
const Rules& rules2005();
const Rules& rules2004();

} // namespace kb::declarations::Internal
