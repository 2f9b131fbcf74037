#pragma once

// The co-insured persons of an employment's month: up to six personal
// numbers kept one after another in ZzoEgn (10 characters each, in entry
// order) and one mark each in ZzoLnch ('2' a foreigner's number, '0'
// otherwise; on reading, any digit above 0 marks a foreigner).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

inline constexpr std::string_view MsgCoInsuredLength =
    "ЕГН/ЛНЧ трябва да съдържа 10 цифри за да може да бъде записано!";

struct CoInsured {
    std::string number; // as entered
    bool foreigner = false;
};

// The first `count` entries (1 to 6) of the stored texts.
std::vector<CoInsured> coInsuredOf(std::string_view zzoEgn, std::string_view zzoLnch, int count);

// The check of the entries as the dialog makes it when a box is left.
struct CoInsuredCheck {
    bool valid = true;       // every entry a valid number
    bool wrongLength = false; // a non-empty entry that is not 10 characters long
};
// A 10-character entry is valid when marked a foreigner's or when it passes
// `valEgn`, the personal-number check digit (without one, on its length);
// an empty one is not valid.
CoInsuredCheck checkCoInsured(const std::vector<CoInsured>& entries,
                              const std::function<bool(std::string_view)>& valEgn);

// ZzoEgn and ZzoLnch of the entries: the trimmed numbers joined, one mark each.
struct PackedCoInsured {
    std::string ZzoEgn, ZzoLnch;
};
PackedCoInsured packCoInsured(const std::vector<CoInsured>& entries);

// The dialog "Осигурени лица" as the core opens it; the UI implements it.
class CoInsuredForm {
public:
    virtual ~CoInsuredForm() = default;
    // Shows the first `count` persons of the texts modally; at "Край" puts
    // the entries into them and returns true.
    virtual bool edit(int count, std::string& zzoEgn, std::string& zzoLnch) = 0;
};
using CoInsuredFormOf = std::function<std::unique_ptr<CoInsuredForm>(frame::ZFormc&)>;
void provideCoInsuredForm(CoInsuredFormOf source);

// Frm6Egn, the procedure an item's entry expression calls while the item
// editor (oVh) is open: the count from its box cBr, the numbers of oSm; at
// "Край" oSm takes them and the editor's NewIzch becomes true. False when
// nothing was changed (no editor, no count box, no form, "Отказ").
bool Frm6Egn(frame::ZFormc& z);

} // namespace kb::payroll
