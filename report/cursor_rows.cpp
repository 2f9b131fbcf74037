/*
 * Wraps each cursor record once, in order, so row(i) matches record i.
 */
#include "report/cursor_rows.h"

namespace kb::report {

CursorRows::CursorRows(const data::Cursor& cursor)
{
    m_rows.reserve(cursor.size());
    for (const data::Record& r : cursor)
        m_rows.emplace_back(r);
}

} // namespace kb::report
