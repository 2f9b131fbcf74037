/*
 * Builds one record for each list of name and value pairs and appends it to the table in order.
 */
#include "tests/support/table_rows.h"

namespace kb::testing {

void appendNamedRows(kb::dbf::Table& table, const std::vector<data::Changes>& rows)
{
    const auto fields = data::fieldsOf(table);
    for (const auto& values : rows) {
        data::Record row(fields);
        for (const auto& [name, value] : values)
            row.set(name, value);
        data::appendRecord(table, row);
    }
}

} // namespace kb::testing
