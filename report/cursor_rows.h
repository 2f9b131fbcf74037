#pragma once

// A cursor's rows as the rows of a layout, for the subsystems that hand a
// report or a list the rows they gathered.

#include <cstddef>
#include <vector>

#include "data/record.h"
#include "frame/zformc_binding.h"
#include "report/paginate.h"

namespace kb::report {

// The rows of a cursor for a layout; the cursor outlives it.
class CursorRows final : public RowSource {
public:
    explicit CursorRows(const data::Cursor& cursor);
    std::size_t size() const override { return m_rows.size(); }
    const expr::FieldSource& row(std::size_t i) const override { return m_rows[i]; }

private:
    std::vector<frame::RecordFields> m_rows;
};

} // namespace kb::report
