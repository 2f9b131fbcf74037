#pragma once

// One accrual or deduction line of a person-month: 20 columns, numbered from 1
// as the stored expressions and the other subsystems name them.
//
//   1      own code of the line's kind (3 characters)
//   2      the kind's name when the line was loaded or added
//   3      base text (value of the kind's base-text expression), filled by SumA
//   4      the amount as display text, filled by SumA
//   5..19  the item's fields, each in the column its descriptor names
//   20     the amount in leva, filled by SumA
//
// A column no field uses holds null.

#include <array>
#include <string>
#include <string_view>

#include "data/value.h"

namespace kb::payroll {

inline constexpr int LineColumns = 20;
inline constexpr int FirstFieldColumn = 5;
inline constexpr int LastFieldColumn = 19;
inline constexpr int AmountColumn = 20;

class Line {
public:
    Line();
    Line(std::string code, std::string name);
    // Made again as Line(code, name), in the room this line has.
    void reset(std::string_view code, std::string_view name);

    // Column c, 1 to 20; std::out_of_range outside.
    data::Value& operator()(int c);
    const data::Value& operator()(int c) const;

    // Column 1 as text (blank-padded to 3 characters when it was stored shorter).
    const std::string& code() const;
    // Column 20 as a number, 0 when it holds none yet.
    double amount() const;

    // Column c read as a number: 0 for null, false or a non-number, as the
    // computation reads day counts and percents of a line.
    double number(int c) const;
    // Column c read as a date: the empty date for anything that is not one.
    Date date(int c) const;

    friend bool operator==(const Line&, const Line&) = default;

private:
    std::array<data::Value, LineColumns> m_col;
};

} // namespace kb::payroll
