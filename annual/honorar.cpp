/*
 * Makes the Honorar table from its shared definition and closes it at once, leaving an existing
 * table untouched.
 */
#include "annual/honorar.h"

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"

namespace kb::annual {

bool CreateHon(const std::filesystem::path& firmFolder)
{
    if (data::tableExists(firmFolder, HonorarTable))
        return false;
    data::createTable(firmFolder, data::tableDef(HonorarTable)).close();
    return true;
}

} // namespace kb::annual
