/*
 * Flattens each record of a Declaration 1 file into one report row, in the order of the file; an
 * empty file gives no rows.
 */
#include "declarations/spis_d1.h"

#include "frame/record_text.h"

namespace kb::declarations {

report::RowList spisD1Rows(const D1File& file)
{
    report::RowList rows;
    for (const D1FileRecord& rec : file.records) {
        expr::FieldMap& r = rows.rows.emplace_back();
        // The head goes second, so that its value replaces the body's in a field both have.
        for (const data::Record* table : {&rec.body, &rec.head})
            for (std::size_t i = 0; i < table->size(); ++i)
                r.set(table->fields()[i].name, table->at(i));
        r.set("Dni", frame::textOf(rec.body, "Dob1") + frame::textOf(rec.body, "Dob2") +
                         frame::textOf(rec.body, "Dob3") + frame::textOf(rec.body, "Dob4"));
    }
    return rows;
}

} // namespace kb::declarations
