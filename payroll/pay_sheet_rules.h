#pragma once

// The rules of the pay-sheet page and its item editor that need no window:
// the deductions that an accrual brings with it, the kinds the editor
// offers, the checks when a kind is chosen, the input masks, the taking of
// the editor's values into a line (with the absence that awaits the
// previous-month correction), the civil-contract counters, and the texts of
// the questions and messages. The page and the editor (payroll/ui) ask these.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "payroll/line.h"
#include "payroll/month_correction.h"

namespace kb::frame {
class ZFormc;
class ZPbl;
class RekU;
} // namespace kb::frame

namespace kb::payroll {

class ObstSum;

// --- Texts ------------------------------------------------------------------

inline constexpr std::string_view MsgAccrualOnSheet =
    "Начислението което се опитвате да добавите вече е въведено. Ако желаете да го промените опитайте с бутон "
    "Корекция.";
inline constexpr std::string_view MsgDeductionOnSheet =
    "Удръжката която се опитвате да добавите вече е въведена. Ако желаете да я промените опитайте с бутон "
    "Корекция.";
inline constexpr std::string_view MsgPrintContract =
    "След като запишете данните, не забравяйте да разпечатите Сметката за изплатени суми и служебната бележка "
    "преди да сте въвели друг договор, защото програмата допуска разпечатване само на последния въведен договор";
inline constexpr std::string_view MsgNoPreviousMonthChange =
    "Не се допуска коригиране на отсъствие от предходен месец. Ако желаете корекция, трябва да го направите с "
    "изтриване и ново въвеждане!";
inline constexpr std::string_view MsgCorrectionLineRemoval =
    "Изтриването на корекция за предходен месец се прави като се изтрие отсъствието за предходения месец и това "
    "перо ще се изтрие автоматично!";
inline constexpr std::string_view RemovalCorrectionWarning =
    "ВНИМАНИЕ! Изтриването на отсъствието може да доведе до преизчисляване на предходния месец и генериране на "
    "Декларация 1 с код корекция за предходния месец! ";

// The message when the editor slot is held by another dialog: side 0
// accruals, 1 deductions; mode 0 adding, 1 changing.
std::string busyMessage(int side, int mode);
// The question before a line is removed.
std::string removalQuestion(int side, std::string_view name, bool correction);

// --- Pairs ------------------------------------------------------------------

// The standard kinds of the deductions offered after an accrual of the
// standard kind `accrualVid`, in the order they are offered.
std::vector<std::string_view> pairedKinds(std::string_view accrualVid);
// The own code of the first deduction kind of the standard kind, unless the
// sheet already holds a line of it; empty when none is to be offered.
std::string pairedDeduction(const frame::RekU& kinds, const std::vector<Line>& Aku, std::string_view deductionVid);

// --- The editor's kinds and fields ------------------------------------------

struct KindChoice {
    int id = 0; // the kind's index (from 1) in oN or oU
    std::string name;
};
// The kinds the editor lists: all but the retired ones ('-  ') and those
// whose standard kind is in the code list 'OB'.
std::vector<KindChoice> editorKinds(const std::vector<std::string>& vid, const std::vector<std::string>& ime,
                                    std::string_view obList);

bool isCivilContract(std::string_view vid); // ' 90' or ' 89'

// Choosing kind `index` (from 1) while adding: empty when its fields may be
// built, else the message (already on the sheet, or the line would not fit
// the item data string). A civil-contract accrual sets GrDogN and GrSkaN of
// the month to the next numbers and `civilContract` true.
std::string chooseKind(frame::ZFormc& z, int side, int index, bool* civilContract = nullptr);

// The descriptor's mask lengthened to the stored width by its last character.
std::string inputMask(std::string_view pic, int width);
// The width of a deduction field that stands 20 further left and wider; 0
// for the others.
int widenedDeductionField(std::string_view fieldCode);

// --- Taking the editor's values ---------------------------------------------

// What the editor holds when it closed with OK: the value of a control by
// name (nothing when it has no such control).
using EditorValue = std::function<std::optional<data::Value>(std::string_view controlName)>;

// The line the editor's values make: adding, appended (the lists re-sorted
// on column 1); changing, line `item` (from 1). For an absence, its from-date
// in the closed month before the current one names the line in `pending`
// while adding; while changing the new dates are refused with a message and
// the old ones stay. Returns the line's index (from 1) after the re-sort.
int takeEditorValues(frame::ZFormc& z, int side, int mode, int item, int kindIndex, const EditorValue& value,
                     PendingAbsence& pending);

// Lines in ascending order of own code (the addition's re-sort).
void sortLines(std::vector<Line>& lines);

// --- Removal ----------------------------------------------------------------

// Whether the accrual line needs the previous-month correction when removed.
bool removalNeedsCorrection(frame::ZFormc& z, const Line& line);
// A civil-contract line removed: the firm's counters go back by one where
// the line holds the last issued number.
void giveBackCounters(frame::ZFormc& z, const Line& line);

} // namespace kb::payroll
