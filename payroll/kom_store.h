#pragma once

// What the client real-salary page stores and lists: the five fields of the
// employment's zMesIzm row, the firm-wide per-day trip allowance Kom_Na_Den
// of KOM_DEN.MEM with the rewrite of every row that follows it, and the
// cursor wzVed of the page's six lists.
//
// Both stores test the right ZZMI first and clear the archived mark c_Prik
// (the pay sheet's configuration write), as every stored change of a
// person's month does; a failed write puts back what was written.

#include <filesystem>
#include <optional>
#include <string_view>

#include "data/record.h"
#include "payroll/kom_salary.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

inline constexpr std::string_view KomDenFile = "KOM_DEN.MEM";
inline constexpr std::string_view KomNaDenKey = "Kom_Na_Den";
inline constexpr std::string_view VedCursorName = "wzVed";
inline constexpr std::string_view MsgNoListData = "Няма данни в зададените ограничения!";

// KOM_DEN.MEM of the firm folder: nothing when the file does not exist; a
// file without the value reads 0.
std::optional<double> readKomNaDen(const std::filesystem::path& firmFolder);
// Replaces the file whole (SettingsError, the old file kept).
void writeKomNaDen(const std::filesystem::path& firmFolder, double komNaDen);

enum class KomStoreResult {
    Stored,
    Refused, // no right, no row, stored meanwhile, a failed write: its message shown, nothing stored
};

// "Запис": the boxes' RealZapl, RealKom, Kom_Den, Dni_Kom_F, KomSum into the
// row of the tree's employment (Egn, Par exactly), then wzPerson rebuilt
// (the caller puts it back on the employment and loads the page). Refused
// when another user stored those fields after the page was loaded.
KomStoreResult komSave(frame::ZFormc& z, const KomStored& values);

// "Командировъчни на ден - промяна" after the dialog gave `now` for `old`:
// Kom_Na_Den := now into KOM_DEN.MEM, and every zMesIzm row of the firm
// whose Kom_Den is `old` takes Kom_Den = now and KomSum = now * Dni_Kom_F.
// Returns how many rows changed (wzPerson rebuilt when any did), or nothing
// when refused (the message shown, the file and the rows as they were).
std::optional<int> komChangePerDay(frame::ZFormc& z, double old, double now);

// One row per employment of wzPerson with at least one accrual or a non-zero
// RealZapl + RealKom, each computed first (Izch_DA), joined with its own
// unit's zTree row and ordered by the unit's ztSort: zpparent, zpegn,
// zveno, Egn, ime, Izplateno, Ska, Bae, RealZapl (the real salary for the
// worked days), RealKom, Kom_Den, Dni_Kom_F, KomSum, zpOsnZap, zpStag_G, the
// percentages, then every column of the zTree row. oSm and the wzPerson row
// are left on the last employment computed.
data::Cursor wzVed(frame::ZFormc& z);

// The layout of each option of the page's lists, 1 to 6.
std::string_view komListLayout(int option);

} // namespace kb::payroll
