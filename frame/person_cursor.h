#pragma once

// The person cursor wzPerson: one row per employment (zPerson) with its
// person (zKadri), month record (zMesIzm), position (zDlagnos) and the names
// of its codes; an employment that lacks any of the joined rows is left out.
// Every page, report and dialog reads it; it is rebuilt, never updated in
// place, after every change of personnel or monthly data.
//
// Also here: putting the cursor back on the tree's selection (PozLice), the
// node lookup of the tree, the most frequent value of a field for presets
// (zPersMaxItem) and moving a person's employment to another unit.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::frame {

class ZFormc;

inline constexpr std::string_view PersonCursorName = "wzPerson";
inline constexpr int ActivityNameWidth = 180; // zIdIme

// The sort orders of the tree's option group.
inline constexpr std::string_view SortByEgn = "zpEgn";
inline constexpr std::string_view SortByName = "zkName";
inline constexpr std::string_view SortBySurname = "zkfamil";
inline constexpr std::string_view SortByPosition = "zdkod";

inline constexpr std::string_view MsgPersonAlreadyInUnit =
    "Лицето което истате да преместите вече съществума в указаното звено! Такава операция не се допуска.";
// AskMovePerson + the dragged node's text + AskMovePersonEnd.
inline constexpr std::string_view AskMovePerson = "Сигурно ли е, че желаете преместването на ";
inline constexpr std::string_view AskMovePersonEnd = " в посоченото звено?";

// Rebuilds zformc.wzPerson from the open firm's tables, ordered by the field
// `cOrd` (stable: equal values keep the employments' table order), and
// returns its row count. The activity names zIdIme come from `crBulNok`
// (fields Nok1, Nok2) only when `cDir`, the institute folder, is not empty;
// otherwise zIdIme is 180 blanks. The region, settlement and city-district
// names are added when the template firm holds NasMesta.
// Throws kb::dbf::DbfError when a table cannot be read (the old cursor then
// stays), std::invalid_argument for a sort field the cursor does not have.
int spwperson(ZFormc& zformc, std::string_view cOrd, std::string_view cDir, const data::Cursor* crBulNok = nullptr);

enum class PozResult {
    Positioned, // wzPersonRow stands on the selected employment: load its pay sheet
    NotFound,   // the selected employment is not in the cursor (wzPersonRow empty)
    NoPerson,   // no person selected: the tree's click is to run
};
// Puts wzPerson back on the tree's selection (Egn, Par), matched exactly.
PozResult PozLice(ZFormc& zformc);

// The 1-based index of the first key equal to `key`, or 0.
int FindNodeKey(std::span<const std::string> keys, std::string_view key);

// The 1-based index of the first row of `list` whose column `column`
// (1-based) equals the most frequent value of `field` in the table `file` of
// `folder`, blank values counted too; 0 when the table has no rows or no row
// of the list holds that value. Of equally frequent values the one met first
// in the table wins.
int zPersMaxItem(const std::filesystem::path& folder, std::string_view file, std::string_view field,
                 const std::vector<std::vector<std::string>>& list, int column);

enum class MoveResult {
    Moved,    // every row was moved; rebuild wzPerson
    Nothing,  // no person selected, or the target is the person's own unit
    Refused,  // the person already works in the target unit (message shown)
    Declined, // the user answered No
    Failed,   // a table refused the change; nothing was changed (message shown)
};

// Moves the selected employment (Egn, Par) to `targetUnit` after the
// question, in this order: zpParent of zPerson; zParent of Honorar and Zveno
// of zDodGod in the rows of the current year and month (`year`, `month`);
// uParent of every UVED62 row; zmParent of zMesIzm. Only rows whose unit key
// equals Par exactly move. The leave register, the child data and the
// earlier months keep the old unit. The caller rebuilds wzPerson.
MoveResult movePerson(ZFormc& zformc, std::string_view targetUnit, std::string_view draggedText, int year,
                      int month);

} // namespace kb::frame
