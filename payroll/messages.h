#pragma once

// The payroll computation's own messages. The texts that the system gives
// exactly are constants; the rest are built by the functions below in the
// same style.

#include <string>
#include <string_view>

namespace kb::payroll {

inline constexpr std::string_view MsgNoSickRight =
    "Лицето има общ стаж към момента по-малък от 6 месеца и няма право на обезщетение!";

inline constexpr std::string_view MsgTooManyItems = "Едно лице може да има най-много 30 пера за месеца!";

// The side's name in the genitive used by the messages below.
std::string_view sideName(bool deductions);

// A stored item code without a kind: the month cannot be read.
std::string msgNoKind(bool deductions, std::string_view code);
// A field code of a kind's list without a descriptor.
std::string msgNoDescriptor(std::string_view kind, std::string_view field);
// The stored fields end before the layout of the kinds does.
std::string msgLayoutMismatch(bool deductions);
// A side's stored fields would pass 508 characters.
std::string msgSideFull(bool deductions);
// A value that does not fit its stored field.
std::string msgValueTooWide(std::string_view kind, std::string_view field, int width);
// A formula of a kind (or an expression of a field) failed.
std::string msgFormulaFailed(std::string_view kind, std::string_view name, std::string_view formula,
                             std::string_view error);
// Any other failure of the computation.
std::string msgMonthNotComputed(std::string_view reason);
// The save of a month that was not read or not computed whole.
std::string msgMonthNotSaved(std::string_view reason);

} // namespace kb::payroll
