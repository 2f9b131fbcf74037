#pragma once

// OsgPrf (held as Doo): the contribution profile of the current employment
// for the rules year, the latest year of zDoo not after the current year (at
// least 2003). Init loads the statutory rows of that year; Izch fills, for
// the person that the caller has just computed into oSm, columns 6 to 9 of
// every row (employer's and employee's percent and amount) and the person's
// Declaration 1 values, by the rules of the rules year (Fill2003 to
// Fill2016; the rules of 2016 serve every later year).
//
// Callers read the rows and the person values and may add the person into the
// group and run sums with NatrObS.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/object.h"
#include "data/record.h"
#include "frame/contribution_profile.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations {

namespace Internal {
class Steps;
}

// One row of the profile (Prf): columns 1 to 10, with the row's group and run
// sums (ObS, ObD).
struct ProfileRow {
    std::string Vid;      // 1: row kind (zDoo.Vid), "0" a contribution row
    std::string Fond;     // 2: fund (zDoo.Fond), trimmed
    std::string Paragraf; // 3: payment code, 6 characters
    std::string Ime;      // 4: name, trimmed
    double Procent = 0;   // 5: statutory percent (the firm's own for the work-accident row)
    double erPct = 0;     // 6: employer's percent of the current person
    double erAmt = 0;     // 7: employer's amount of the current person, leva
    double eePct = 0;     // 8: employee's percent
    double eeAmt = 0;     // 9: employee's amount, leva
    std::string VidPlast; // 10: payment kind (the payment-kind era; else empty)
    double groupEr = 0, groupEe = 0, runEr = 0, runEe = 0; // ObS columns 1 to 4
    double groupErPct = 0, runErPct = 0;                   // ObD columns 1, 2

    // Column c (1..10) as expressions read it.
    expr::Value column(int c) const;
};

class OsgPrf final : public frame::ContributionProfile {
public:
    // The context outlives the object (it owns it as Doo).
    explicit OsgPrf(frame::ZFormc& zformc);

    // Chooses the rules year and loads its rows; clears every person value and
    // all running sums. Sets oOb.Iban at a row '550101' and oOb.PrUchF from
    // the row '591008'. Throws kb::dbf::DbfError when zDoo cannot be read.
    void Init() override;
    void InitStEnd();

    // Recomputes the profile of the employment at the current row of
    // wzPerson from oSm, oKal and oFnd as the month computation left them.
    // The year is accepted and not used. Returns the empty text.
    std::string Izch(std::optional<std::string> year = std::nullopt) override;

    // Checks the employment's month before the declarations (chk_proc.cpp):
    // false when a check failed. The messages go into one stop box, or with
    // a cursor name into one row of that error cursor; a failure without
    // messages reports nothing. A person who left in the month without
    // insured days gets Total1, Total4 and Total5 "0".
    bool chkProc(std::optional<std::string> reportCursor = std::nullopt) override;
    // The error cursor of that name (the run's InfoErr), made on first use
    // with Zveno C(40), Egn C(10), Ime C(50) and FInfo M.
    data::Cursor& errorCursor(const std::string& name);

    // The rules of one rules year; Izch runs them.
    void Fill2003();
    void Fill2004();
    void Fill2005();
    void Fill2006();
    void Fill2007();
    void Fill2008();
    void Fill2009();
    void Fill2010();
    void Fill2011();
    void Fill2012();
    void Fill2013();
    void Fill2014();
    void Fill2015();
    void Fill2016();

    // Row (from 1) of the first payment code that begins with the text; 0 when none.
    int SeekP(std::string_view code) const;
    // Sum of column nIt over the person's accrual (lVid) or deduction lines
    // whose standard kind is one of the 3-character kinds of cStr; unrounded.
    double NatrKods(bool lVid, std::string_view cStr, int nIt) const override;

    // Columns 7 and 9 of every row into its group and run sums, column 6 into
    // its group and run rate sums.
    void NatrObS() override;
    void NulObS() override;
    void NulObN() override; // the run sums, then the group sums

    // The payment code of the IBAN era for a code of the older coding
    // (prefixes '080' and '100'), by fund; otherwise the code as it is.
    std::string TrnVidPl(std::string_view code, std::string_view fund) const override;
    // The text without every character that occurs in `remove` (by characters).
    static std::string TrimChar(std::string_view str, std::string_view remove);
    std::string trimChar(std::string_view str, std::string_view remove) const override
    {
        return TrimChar(str, remove);
    }

    // frame::ContributionProfile's view of the rows (osg_prf_profile.cpp).
    int rowCount() const override { return Br; }
    bool poFondove() const override { return PoFondove; }
    std::vector<frame::ProfileEntry> entries() const override;
    void setPercent(std::string_view paragraf, double percent) override;
    expr::Object* expressionObject(frame::ZFormc& zformc) override;
    std::string total2() const override { return Total2; }
    std::string total4() const override { return Total4; }
    std::string total5() const override { return Total5; }
    double prR() const override { return PrR; }
    int endDt() const override { return EndDt; }

    // --- the rows of the rules year ---
    int RulesYear = 0;          // ParGod as a number; 0 while no year was found
    std::string ParGod;         // keeps its value when no year is found
    int Br = 0;                 // rows loaded for the rules year
    std::vector<std::string> P; // payment codes of the rows
    std::vector<ProfileRow> Prf;
    bool PoFondove = false;     // a row carries the payment kind '551111'

    // --- the person last passed to Izch ---
    std::string Total1, Total2, Total4, Total5;
    int StDt = 0, EndDt = 0;
    std::array<std::array<int, 2>, 5> StEnd{}; // periods: first day, last day (0: month's start / end)
    bool lNpBezStag = false, Sled59 = false, SamoZzo = false, SamoD6 = false;
    double Vos = 0;
    double PrR = 0;   // employer share of a contribution, a fraction
    double PrPpf = 0; // 3 with professional pension fund percentages
    double Srb = 0, Ol1 = 0, Sol = 0, Ol2 = 0, Drw = 0, Ol3 = 0, Ol4 = 0, Unf = 0, Ol5 = 0, Prff = 0, Fpk = 0;
    double Zsr1 = 0, Zso1 = 0, Zsr2 = 0, Zsr3 = 0;
    double FrzR = 0, OzmR = 0, PkbR = 0, TzpR = 0, PtGvrs = 0;

    // The messages of the last chkProc, in order.
    std::vector<std::string> errors;
    std::map<std::string, data::Cursor> errorCursors;

private:
    friend class Internal::Steps;
    void resetPerson();
    frame::ZFormc* m_z; // not owned
};

// OsgPrf's members for stored expressions: the rows (Br, ParGod, P(i),
// Prf(i, c), ObS(i, c), ObD(i, c), PoFondove), the person values and the
// methods Izch, chkProc, InitStEnd, SeekP, NatrKods, NatrObS, NulObS, NulObN,
// TrnVidPl, TrimChar.
const expr::Members& osgPrfMembers();

} // namespace kb::declarations
