#pragma once

// Pagination of a layout over the rows of a report cursor: a pure function
// from the layout, the rows and the names the expressions see to pages of
// positioned items, which the UI draws (preview, printer, PDF) and tests dump
// as text. Nothing here needs a display or a printer.

#include <cstddef>
#include <string>
#include <vector>

#include "data/expr/environment.h"
#include "report/layout.h"
#include "report/text_metrics.h"

namespace kb::expr {
class Evaluator;
}

namespace kb::report {

// An item as it stands on its page, in millimetres from the page's top left.
struct PlacedItem {
    ItemKind kind = ItemKind::Text; // PageNumber items are resolved to Text
    double x = 0, y = 0, w = 0, h = 0;
    double x2 = 0, y2 = 0; // Line: the end point
    double penWidth = 0;
    Font font;
    Align align = Align::Left;
    double lineHeight = 0;
    std::vector<std::string> lines; // Text: the broken lines, top to bottom
};

struct Page {
    std::vector<PlacedItem> items;
};

struct Document {
    PageSetup page;
    std::vector<Page> pages;
};

// The rows of the report cursor, in their order. Bare names of the layout's
// expressions read the current row.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::size_t size() const = 0;
    virtual const expr::FieldSource& row(std::size_t i) const = 0;
};

// Rows held in memory.
class RowList final : public RowSource {
public:
    std::vector<expr::FieldMap> rows;
    std::size_t size() const override { return rows.size(); }
    const expr::FieldSource& row(std::size_t i) const override { return rows[i]; }
};

// Runs the layout over the rows. `env` gives the bound objects, named cursors
// and the run's report variables (its computation, which the layout's own
// variables join; a computation of the call's own when it has none). Throws
// LayoutError naming the layout, the line and the expression that failed.
Document paginate(const Layout& layout, const RowSource& rows, expr::Evaluator& evaluator,
                  const expr::Environment& env, const TextMetrics& metrics);

// The pages as text, one item a line, for golden files:
//     page 1
//     text 10.0 20.0 40.0 5.0 L "DejaVu Sans" 10 b | first line | second line
//     line 10.0 30.0 200.0 30.0 0.3
//     box 10.0 20.0 190.0 6.0 0.2
std::string dumpPages(const Document& doc);

} // namespace kb::report
