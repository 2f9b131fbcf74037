#pragma once

// The Declaration 6 editor's work on the store: the payment kinds offered
// for a year, the rows of a chosen month, kind and correction code (with the
// tax rows of Zap_Dek6D and the yearly row of a self-insured person), their
// save, the list of all declarations made, and Make_D6, the file of one
// stored row. Years are compared as 4-character texts, as the dialog keeps
// them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/record.h"
#include "declarations/d1_file.h"
#include "declarations/d6_file.h"
#include "platform/date.h"

namespace kb::frame {
class Prompter;
class ZPbl;
} // namespace kb::frame

namespace kb::declarations {

// The kind-8 entry (tax under art. 42) is offered: the year after "2013" or
// Zap_Dek6D rows of the year and month.
bool d6Dod8(const std::filesystem::path& firm, const std::string& year, int month);

// The entries of the payment-kind list for a year; `dod8` adds the fifth
// entry from "2013".
std::vector<std::string> d6KindEntries(const std::string& year, bool dod8);
// The default entry (1-based) of the list.
int d6DefaultEntry(const std::string& year);
// The kind of a 1-based entry, and the entry of a row's kind.
int d6KindOfEntry(const std::string& year, int entry);
int d6EntryOfKind(const std::string& year, int kind, bool dod8);

// What the dialog chose.
struct D6Choice {
    std::string year;   // 4 characters; empty: none
    int month = 0;      // 1..12, 13 the yearly row; 0 none
    int entry = 0;      // 1-based entry of the kind list; 0 none
    int kkor = 0;
    bool dod8 = false;
    std::string egn;    // the selected person (month 13)
    bool complete() const { return month > 0 && !year.empty() && (month == 13 || entry > 0); }
};

// A row of the editor's cursor Dekl6: the fields of Zap_Dek6; tax rows of
// Zap_Dek6D mapped onto them.
data::Record d6BlankRow();

// The load (checkval): the rows of the choice; `withKind` false loads every
// kind of the month (from 2013). Month 13 without a stored row computes one
// from the person's Employed rows of kind 12.
std::vector<data::Record> loadDekl6(const std::filesystem::path& firm, const D6Choice& c, bool withKind);

// The boxes of the dialog: left amounts and date, right (civil contract)
// amounts and date.
struct D6Values {
    double Doo = 0, UchF = 0, Unff = 0, Ppf = 0, Zzo = 0, Gvz = 0, Dan38 = 0;
    double DooGr = 0, UchFGr = 0, UnffGr = 0, PpfGr = 0, ZzoGr = 0, GvzGr = 0, Dan38Gr = 0;
    Date DatPl, DatPlGr;
};

// The values of a loaded row.
D6Values valuesOf(const data::Record& row);

struct D6Saved {
    std::vector<data::Record> dekl6; // the cursor loaded again with the saved rows
    bool inserted = false;
};

// The save: the rows of the choice get the values (from 2013 the loaded row
// `current`, found by its kind, correction code and stored date), or a row
// is inserted; then the cursor is loaded again with the saved rows. The
// tables are opened exclusively (DbfError when another user has one).
D6Saved saveDekl6(const std::filesystem::path& firm, const D6Choice& c, const D6Values& v,
                  const data::Record* current, bool rightEnabled);

// The zDodGod rows of the work month whose payment month differs from the
// saved row's date (asked before they are moved); empty when none is due.
// From 2013 only for exactly one saved row of kind 5 with only its tax.
std::optional<Date> d6PaymentMonthToMove(const std::filesystem::path& firm, const D6Choice& c,
                                         const std::vector<data::Record>& saved);
// Sets God and Mes of the work month's zDodGod rows to the month of `date`.
void moveDodGodPayment(const std::filesystem::path& firm, const D6Choice& c, const Date& date);

// The list of declarations ("Справка"): deletes every all-zero Zap_Dek6 row
// of any year, then gives the blocks of the chosen year (every year when it
// is empty) ordered by God, Mes, DatPl, VidPl, KKor; month 13 the person's
// rows of every year.
std::vector<data::Record> d6List(const std::filesystem::path& firm, const D6Choice& c);

// Make_D6: the file of the first row of the editor's cursor. A month-13 row
// carries the person's number and names (`personEgn`, `personName`). False
// when the file could not be made (the message was shown).
struct MakeD6Input {
    data::Record row = d6BlankRow();
    std::string personEgn, personName;
    bool withKind = true;
};
D6File makeD6(frame::Prompter& prompter, const std::filesystem::path& firm, const frame::ZPbl& ob,
              const MakeD6Input& in, const Date& today, std::string_view producerId = DefaultProducerId);

} // namespace kb::declarations
