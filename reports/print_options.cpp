/*
 * Writes the value to the table before the parameter object, so a write that throws leaves the
 * object as it was.
 */
#include "reports/print_options.h"

#include "data/table_access.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"

namespace kb::reports {

void storePrintOption(frame::ZFormc& z, PrintOption option, bool on)
{
    const char* field = option == PrintOption::PrnTD ? "c_PrnTD" : option == PrintOption::PrnUMP ? "c_PrnUMP" : "c_AutoMl";
    const int value = on ? 1 : 0;
    {
        auto cnfg = data::openTable(z.firmFolder, "zCnfg");
        const auto rows = data::readRows(cnfg);
        // An empty table gets a blank row, so the replace below has a record number to work on;
        // otherwise the first row read is used.
        const auto target =
            rows.empty() ? data::appendRecord(cnfg, data::Record(data::fieldsOf(cnfg))) : rows.front().recno;
        data::replaceFields(cnfg, target, {{field, data::Value(static_cast<double>(value))}});
    }
    if (!z.oOb)
        return;
    (option == PrintOption::PrnTD ? z.oOb->PrnTD : option == PrintOption::PrnUMP ? z.oOb->PrnUMP : z.oOb->AutoMl) = value;
}

} // namespace kb::reports
