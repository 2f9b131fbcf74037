#pragma once

// DelCenz(code, table, field) for stored expressions: true when no row of the
// table has that code in that field (a code may then be deleted). It reads
// only the tables and fields it was given at registration; any other name
// fails, so a stored text cannot read an arbitrary file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/procedures.h"

namespace kb::expr {

// The rows of the firm's tables, as the caller's table store gives them.
class TableReader {
public:
    virtual ~TableReader() = default;
    // Calls `visit` with the value of `field` in each row of `table` that is
    // not deleted, until `visit` returns false. False when the table or the
    // field does not exist or cannot be read.
    virtual bool scan(std::string_view table, std::string_view field,
                      const std::function<bool(const Value&)>& visit) = 0;
};

struct TableField {
    std::string table;
    std::string field;
};

// Registers DelCenz. Tables and fields compare case-insensitively; `reader`
// must outlive `procedures`. Texts compare without their trailing blanks
// ('01' finds a C(3) field holding '01 ').
void addDelCenz(Procedures& procedures, TableReader& reader, std::vector<TableField> allowed);

} // namespace kb::expr
