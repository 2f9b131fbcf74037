#pragma once

// FrmPrOsg's rule: replacing an old contribution percentage by a new one in
// the current month's records of zMesIzm, for every record or for the
// selected unit and the units below it.

#include <array>
#include <string_view>

namespace kb::frame {

class ZFormc;

inline constexpr std::string_view PercentCaption = "Промяна на процентите за осигуряване";
inline constexpr std::string_view PercentHelpText =
    "Промяната става след въвеждане на стар процент и срущу него - нов процет. Ако не се въведе стойност за нов "
    "процент, то промяна няма да бъде извършена.";
inline constexpr std::string_view PercentAllRecords = "Всички записи независимо от избраната структурна единица";

struct PercentField {
    std::string_view field;
    std::string_view label;
};

// The nine percentage fields of zMesIzm in the dialog's order.
inline constexpr std::array<PercentField, 9> PercentFields{{
    {"ProcFrz", "Осигуровка за фонд пенсии:"},
    {"ProcTzp", "Осигуровка за трудова злополука и професионална болест:"},
    {"ProcOzm", "Осигуровка за общо заболяване и майчинство:"},
    {"ProcZd1", "Задължително допълтително осигуряване при I-ва категория труд:"},
    {"ProcZd2", "Задължително допълтително осигуряване при II-ва категория труд:"},
    {"ProcZzo", "Задължително здравно осигуряване:"},
    {"ProcPkb", "Професионална квалификация и безработица:"},
    {"ProcUpf", "Осигуровка за Универсален пенсионен фонд за родените след 59г."},
    {"ProcGvrs", "Гарантирани вземания на работниците и служителите"},
}};

struct PercentChange {
    std::array<double, 9> oldPct{}; // 0 .. 99.99
    std::array<double, 9> newPct{}; // 0: the field is not changed
    bool allRecords = true;         // false: the selected unit (Par) and the units below it
};

// "Край" is enabled while the new percentages do not sum to 0.
bool percentChangeReady(const PercentChange& change);

// A fault of the boxes (a value outside 0 .. 99.99, or a new percent that
// the month record, N(4,1), cannot hold), empty when none. The dialog shows
// it and stays.
std::string percentChangeFault(const PercentChange& change);

// Runs the replacement over the scope; returns NewIzch: true when the scope
// held at least one row. A field changes only where its new percent is not 0
// and its value equals the old percent exactly (to the field's decimals).
bool replacePercentages(ZFormc& zformc, const PercentChange& change);

} // namespace kb::frame
