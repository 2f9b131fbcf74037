/*
 * Feeds one column of a firm table, row by row, to the caller's visitor; false stands for a
 * missing table, an unknown field or a DbfError.
 */
#include "frame/firm_table_reader.h"

#include "data/table_access.h"
#include "frame/zformc.h"

namespace kb::frame {

bool FirmTableReader::scan(std::string_view table, std::string_view field,
                           const std::function<bool(const expr::Value&)>& visit)
{
    try {
        if (!data::tableExists(m_zformc->firmFolder, table))
            return false;
        auto t = data::openTable(m_zformc->firmFolder, table, {.readOnly = true});
        const int index = t.fieldIndex(field);
        if (index < 0)
            return false;
        bool more = true;
        // Once visit returns false the remaining rows are still walked but no longer passed on,
        // and scan reports true all the same.
        t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>& values) {
            if (more)
                more = visit(expr::Value(values[static_cast<std::size_t>(index)]));
        });
        return true;
    } catch (const dbf::DbfError&) {
        return false;
    }
}

std::vector<expr::TableField> delCenzTables()
{
    return {{"zKadri", "zkObrazov"}, {"zKadri", "zkOkrag"}};
}

} // namespace kb::frame
