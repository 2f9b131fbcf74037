#pragma once

// The procedures that the data upgrade applies to a firm folder: the upgrade
// scripts (NewProc), the recoding of positions (Upd_NKP), the removal of a
// kind from the monthly records (Remove_Pero), the copying of newer template
// files (Cop_New_File) and the replacing of a firm table by its template.
//
// A script is data, never code: its conditions and '&' values go through the
// stored-expression evaluator against the row of the named table, with the
// standard functions and the upgrade's own table procedures (Remove_Pero,
// Upd_NKP, ChangePrag, confined to the firm and template folders) only: no
// macro, file or shell access.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kb::expr {
class Object;
} // namespace kb::expr

namespace kb::dbf {
class Database;
}

namespace kb::monthcycle {

struct ScriptResult {
    int effective = 0;                // rows that took effect
    std::vector<std::string> errors;  // one text per failing row: script, row and the evaluator's error
    bool ok() const { return errors.empty(); }
};

// NewProc: applies the script table `script` to the tables of `firmFolder`,
// row by row in stored order. A row whose table is missing is skipped; a row
// that cannot be applied is named in the result and the rows after it are
// applied. `zformc`, when given, is what the name zFormc reaches (the main
// program); the updater passes none, so a row naming it fails.
ScriptResult NewProc(const std::filesystem::path& firmFolder, const std::filesystem::path& script,
                     kb::expr::Object* zformc = nullptr);

// The message of a script's failed rows, for the prompter.
std::string scriptFailureMessage(const std::filesystem::path& script, const ScriptResult& result);

// Upd_NKP: recodes zDodGod.Dlag, zPerson.zpDlag (and zpKateg) and
// zDlagnos.zdKod by the change table `changeTable` (e.g. "NKP2011UK") of
// `templateFolder`; merges positions that end with one code. Returns the
// count of annual-register rows recoded.
int Upd_NKP(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder,
            std::string_view changeTable);

// The stored width of a kind's input values: the sum of ziLen of the fields
// of `vhPol` (3-character codes) that zInCnts stores (ziVhd and empty ziIn).
int LenVhPl(const std::filesystem::path& firmFolder, std::string_view vhPol);

// The item data string without the slice of `kod`: `codes` is the part's code
// list (3 characters a code), `widths` each code's stored width.
std::string Remove_Data(std::string_view data, std::string_view codes, const std::vector<int>& widths,
                        std::string_view kod);
// The code list without every `kod` on a code boundary, and how many remain.
std::string Remove_Kod(std::string_view codes, std::string_view kod, int& left);

// Remove_Pero: removes kind `kod` of side `side` (0 accruals, 1 deductions)
// with its input values from every record of zMesIzm. Any other table name
// does nothing. Returns the count of records changed.
int Remove_Pero(const std::filesystem::path& firmFolder, std::string_view table, int side, std::string_view kod);

// Cop_New_File: copies each name of `names` ("a.dat,b.dat,") from `source`
// to `target` when the target folder exists and lacks the file or holds it
// with an earlier day. A missing source file or target folder is skipped.
void Cop_New_File(const std::filesystem::path& source, const std::filesystem::path& target, std::string_view names);

// Replaces firm table `name` of `database` by the template table `templateFile`:
// the copy is written beside the old file, given the container's back-link,
// renamed over it and listed in the container, so a failure leaves the old
// table in place.
void replaceTable(kb::dbf::Database& database, std::string_view name, const std::filesystem::path& templateFile);

// A bare table name of a firm folder: no folder, drive or "..".
bool bareTableName(std::string_view name);

} // namespace kb::monthcycle
