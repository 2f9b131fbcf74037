#pragma once

// One column of a DBF table as the store creates, reads and restructures it.

#include <string>

namespace kb::dbf {

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    // Read where another program's table has them; never created by us.
    Integer = 'I',
    Currency = 'Y',
    DateTime = 'T',
    Memo = 'M',
    Double = 'B',
};

struct FieldDef {
    std::string name; // at most 10 characters, ASCII; matched case-insensitively
    FieldType type = FieldType::Character;
    int width = 1;
    int decimals = 0;

    static FieldDef C(std::string name, int width) { return {std::move(name), FieldType::Character, width, 0}; }
    static FieldDef N(std::string name, int width, int decimals = 0) { return {std::move(name), FieldType::Numeric, width, decimals}; }
    static FieldDef D(std::string name) { return {std::move(name), FieldType::Date, 8, 0}; }
    static FieldDef L(std::string name) { return {std::move(name), FieldType::Logical, 1, 0}; }

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

} // namespace kb::dbf
