#pragma once

// The payslips of the reports page: the monthly payslips (kind 1) built by
// MakeFish as person rows and line rows (FishNacUdr) joined into wzFish, the
// annual payslip (kind 2) and the payslip of a period (kind 3) from the
// annual-taxation register, and the layout each of them prints with.
//
// FishNacUdr's line types (Typ, case-sensitive; A B C M X Y Z are Latin,
// Ж З И Й К Л Т У Ф Х Cyrillic):
//   "0" accrual item, "3" taxable base, "5" deduction, "7" card-transfer
//   deduction, "A" "B" "C" social-insurance incomes, "X" "Y" "Z" health-
//   insurance incomes; with the employer option "Ж" … "Х": the employer's
//   percents, "M" the guaranteed-claims base and "Ф" the health contribution
//   on unpaid leave.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "frame/firm_cursor.h"
#include "frame/record_text.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

// The month of a listed person could not be computed: the run stops with
// this message and nothing of it is printed.
class MonthFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- Shared by the report kinds that list persons ---------------------------

// Positions wzPerson on the row and computes the employment's month (SumD,
// SumA); MonthFailure naming the person when the month fails.
void computeListed(frame::ZFormc& z, std::size_t row);
// A value of the contribution profile as stored expressions read it
// (zFormc.Doo.<name>); null when the profile has no such value.
data::Value profileValue(frame::ZFormc& z, std::string_view name);
// A date field of a row; the empty date when it holds none.
Date dateOf(const data::Record& r, std::string_view field);
using frame::wholeNumberOf;
// First, father's and family name, each trimmed, one blank between.
std::string fullName(const data::Record& p);

// --- Monthly payslips --------------------------------------------------------

data::FieldsPtr fishLineFields();   // FishNacUdr
data::FieldsPtr fishPersonFields(); // the person rows

struct FishCursors {
    data::Cursor persons{"wzFishPerson", fishPersonFields()};
    data::Cursor lines{"FishNacUdr", fishLineFields()};
    data::Cursor wzFish{"wzFish", nullptr};
};

// The lines of the employment computed last in oSm (and, with the employer
// option, in Doo after its Izch), appended to `lines`.
void fishLines(frame::ZFormc& z, bool lPrnOsg, const data::Record& person, data::Cursor& lines);

// Builds the monthly payslip cursors from wzPerson. `cFter`: the unit filter
// key ("" the whole firm); `cEgn`: the selected person ("" none); `zTree`: the
// unit table. Throws MonthFailure for a person whose month fails.
FishCursors MakeFish(frame::ZFormc& z, std::string_view cFter, bool lPrnOsg, std::string_view cEgn,
                     const data::Cursor& zTree);

// A budget organisation's payslips: the column PorNom, the record number of
// the person's row in zKadri left-padded with zeros to six digits ("000042").
// `recnoOf` gives the record number of a personal number (0: none).
data::Cursor withPorNom(const data::Cursor& wzFish, const std::function<std::uint32_t(const std::string& egn)>& recnoOf);
std::string porNom(std::uint32_t recno);

// Two payslips side by side (the "TC" layouts): the rows of each pair of
// persons interleaved, each person's lines preceded by a heading row (Red 0)
// and the shorter one padded with blank rows (Red -1), then a closing row
// (Red -2), so that a layout of two columns puts one person in each. Red
// counts the lines of a person; NachS, UdrS and KartaS carry the person's
// accrued, deducted and card-transfer sums. `keep`: the lines printed (all when empty).
data::Cursor twoAcross(const data::Cursor& wzFish, const std::function<bool(const data::Record&)>& keep = {});

// The layout names.
std::string fishGodLayout(std::optional<int> year); // kind 2: "report\FishGod05" / "report\FishGod"
std::string fishPerLayout(bool detailed);            // kind 3: "report\FishPerH" / "report\FishPerN"
// Kind 3's period text: " 1'2016- 3'2016".
std::string periodRangeText(int fromYear, int fromMonth, int toYear, int toMonth);

// Kinds 2 and 3: the register rows of zDodGod with zkName, zkTate, zkFamil of
// zKadri and zdIme of zDlagnos.
struct RegisterChoice {
    // kind 2: the year (none: every year); kind 3: the period numbers
    // (year * 12 + month) of the work period
    std::optional<int> year;
    int fromPeriod = 0, toPeriod = 0;
    std::string leaver;    // the leaver chosen in the dialog
    std::string selected;  // the report's selected person
    std::string unitFilter; // the report's unit filter key
    bool unitScope = false; // kind 3, "За текущото звено": Zveno begins with the selected unit
    std::string selectedUnit;
};
data::Cursor fishGodCursor(const data::Cursor& zDodGod, const data::Cursor& zKadri, const data::Cursor& zDlagnos,
                           const data::Cursor& wzPerson, std::optional<std::size_t> currentPerson,
                           const RegisterChoice& c);
data::Cursor fishPerCursor(const data::Cursor& zDodGod, const data::Cursor& zKadri, const data::Cursor& zDlagnos,
                           const data::Cursor& wzPerson, const RegisterChoice& c);

} // namespace kb::reports

namespace kb::reports {

struct ReportRun;
class RepoFish;

// Kind 1 after the payslip options: `layout` is their answer ("" when
// cancelled: nothing is prepared and nothing shown). Fills the run's cursor,
// layout, subject and the options the layouts read (lPrnZveno, lEnvelop,
// lEnvelopL); the employer lines with PrnOsgRab. The unit table is read from
// the firm folder.
void runMonthlyPayslips(frame::ZFormc& z, ReportRun& run, const std::string& layout, const RepoFish* options);

// Kinds 2 and 3 after their dialog, from the firm folder's register.
void runAnnualPayslip(frame::ZFormc& z, ReportRun& run, RegisterChoice choice);
void runPeriodPayslip(frame::ZFormc& z, ReportRun& run, RegisterChoice choice, bool detailed, int fromYear,
                      int fromMonth, int toYear, int toMonth);

} // namespace kb::reports

namespace kb::reports {

// The leavers' box of the year and period dialogs: the persons of zKadri
// with no row in zPerson and a row in zDodGod, as "personal number, first
// name, father's name, family name".
struct Leaver {
    std::string egn, name, tate, famil;
};
std::vector<Leaver> leavers(const data::Cursor& zKadri, const data::Cursor& zPerson, const data::Cursor& zDodGod);
using frame::firmCursor;
using frame::registerYears;

} // namespace kb::reports
