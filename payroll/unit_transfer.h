#pragma once

// The transfer of contributions and tax between units, on while the firm
// folder holds the free table DAN_EMI.DBF (one row per leaf unit with the
// columns of zTree and the chain's flags Trn and Lst). Each step carries
// every employment's computed month of a source unit into the same person's
// employment in a target unit, as that employment's other employers' data;
// the target of the next step adds the stored values of its own source, so
// the amounts accumulate along the chain. "Нулиране" starts a chain anew.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/other_employers.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class ObstSum;

inline constexpr std::string_view UnitTransferTable = "DAN_EMI";

inline constexpr std::string_view AskTransferEmptyUnit =
    "Няма намерени записи за обобщаване. Да продължа ли все пак?";
inline constexpr std::string_view AskResetTransfers =
    "Всички данни от друг работодател ще бъдат изтрити.Сигурени ли сте, че искате да повторите процедурата по "
    "разнасянето на осигуровките и ДОД?";

bool unitTransferOn(const frame::ZFormc& z);

// The unit that the tree's selection designates for the reports, the
// declarations and the payment orders: the selected person's unit, or the
// selected unit; empty when nothing is selected.
std::string FDanEmi(const frame::ZFormc& z);

// A unit as the dialog's lists offer it.
struct TransferUnit {
    std::string key;  // ztKey, trimmed
    std::string name; // ztText, trimmed
    bool Trn = false;
    bool Lst = false;
};

// The rows of DAN_EMI ordered by key. A table placed without rows is filled
// first from zTree as a reset fills it (the months are left alone).
std::vector<TransferUnit> transferUnits(frame::ZFormc& z);

// What the dialog offers at its opening.
struct TransferOpening {
    std::vector<TransferUnit> sources, targets;
    bool sourceFixed = false; // a chain has begun: the source is its last target
    bool resetOn = false;     // "Нулиране"
};
TransferOpening transferOpening(const std::vector<TransferUnit>& units);

// The amounts that an employment's month carries into the same person's
// employment of the next unit: the source row's stored other employers'
// values plus what the month computed. `zoMax` is the ceiling of insurable
// income.
OtherEmployers transferAmounts(const OtherEmployers& stored, const ObstSum& computed, double zoMax);

// "Трансфер" from unit `source` to unit `target`. Tests the right to change
// monthly data, computes every employment of the source (a month that cannot
// be computed stops it, with the computation's message), checks that every
// sum fits its field (else a message naming the person and the field), then
// writes the target employments and last the chain's flags, and clears the
// archived mark. An empty source unit asks first. True when the chain moved
// on; false when nothing was written. A failed write puts back what it
// wrote and throws.
bool transferUnit(frame::ZFormc& z, std::string_view source, std::string_view target);

// "Нулиране": asks, tests the right, sets the eight fields of every month of
// the firm to 0 and writes DAN_EMI anew from zTree with every flag false.
// True when done.
bool resetTransfers(frame::ZFormc& z);

} // namespace kb::payroll
