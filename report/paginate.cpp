/*
 * Turns a layout and its rows into positioned pages in one forward pass. The run walks the rows,
 * closes and opens groups where keys change, updates the variables and hands body bands to a
 * routine that renders them on the current row, then appends them to the last page or breaks the
 * page first. Rendering gives coordinates relative to the band; placing makes them page
 * coordinates. Page numbers are noted on the way and filled in at the end, when the total is
 * known.
 */
#include "report/paginate.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "data/expr/eval_error.h"
#include "data/expr/evaluator.h"
#include "data/expr/object.h"

namespace kb::report {

namespace {

using data::Value;

// A band evaluated on the current row: its items relative to the band's top
// left and its height after stretching.
struct Rendered {
    std::vector<PlacedItem> items;
    std::vector<std::string> pageFormats; // per item: the {p}/{n} format of a page number, else empty
    double height = 0;
};

// Serves a single run: the result is moved out at the end and the environment may point at a
// member, so an instance must be neither copied nor reused.
class Paginator {
public:
    Paginator(const Layout& layout, const RowSource& rows, expr::Evaluator& evaluator,
              const expr::Environment& env, const TextMetrics& metrics)
        : m_layout(layout), m_rows(rows), m_evaluator(evaluator), m_env(env), m_metrics(metrics)
    {
        // The own store serves only when the caller brought none; otherwise the layout's variables
        // and _PAGENO are written into the caller's and remain there after the run.
        if (!m_env.computation())
            m_env.setComputation(&m_ownVars);
        const PageSetup& pg = layout.page;
        const int n = std::max(1, layout.columns);
        // Gaps lie only between columns: a 210 mm page with margins of 10, 2 columns and gap 5
        // gives (210 - 10 - 10 - 5) / 2 = 92.5.
        m_columnWidth = (pg.width - pg.left - pg.right - layout.columnGap * (n - 1)) / n;
        if (const Band* f = layout.band(BandKind::PageFooter))
            m_footerHeight = f->height;
    }

    Document run()
    {
        m_doc.page = m_layout.page;
        const std::size_t n = m_rows.size();
        const std::size_t levels = m_layout.groups.size();
        std::vector<Value> keys(levels), lastKeys(levels);

        resetVariables({});
        // The first row is made current before the title and page header are rendered, so they can
        // read its fields. With no rows these bands and the summary still run, without a row being
        // set.
        if (n > 0)
            setRow(0);
        startPage(true);

        for (std::size_t i = 0; i < n; ++i) {
            setRow(i);
            for (std::size_t g = 0; g < levels; ++g)
                keys[g] = eval(m_layout.groups[g].key);
            // Index of the outermost group whose key differs; the levels inside it restart too,
            // even with equal keys. Going from (A, 1) to (B, 1) gives 0, so both groups close and
            // open again; a value of levels means no change.
            std::size_t changed = levels;
            if (i == 0)
                changed = 0;
            else
                for (std::size_t g = 0; g < levels; ++g)
                    if (!(keys[g] == lastKeys[g])) {
                        changed = g;
                        break;
                    }
            if (i > 0 && changed < levels) {
                // Footers belong to the groups that end, so they are evaluated on the previous
                // row, innermost first, before variables are reset or the new row is added to the
                // totals.
                setRow(i - 1);
                for (std::size_t g = levels; g-- > changed;)
                    groupFooter(g);
                setRow(i);
            }
            for (std::size_t g = changed; g < levels; ++g) {
                const Group& grp = m_layout.groups[g];
                // The header sees this group's sums and counts at 0, since the row is added only
                // after the headers.
                resetVariables(grp.name);
                if (grp.newPage && m_pageHasBody)
                    breakPage();
                if (const Band* b = m_layout.band(BandKind::GroupHeader, grp.name))
                    place(*b, false);
            }
            lastKeys = keys;
            // Runs once per row and before the detail band, so a running sum printed there
            // includes its own row, and rendering the band again after a page break adds nothing
            // twice.
            accumulate();
            if (const Band* b = m_layout.band(BandKind::Detail))
                place(*b, true);
        }
        if (n > 0)
            for (std::size_t g = levels; g-- > 0;)
                groupFooter(g);
        if (const Band* b = m_layout.band(BandKind::Summary))
            place(*b, false);
        endPage();
        resolvePageNumbers();
        return std::move(m_doc);
    }

private:
    [[noreturn]] void fail(const Expr& e, const std::string& error) const
    {
        throw LayoutError(m_layout.name, e.line, e.text, error);
    }

    Value eval(const Expr& e)
    {
        try {
            return m_evaluator.evaluate(e.text, m_env);
        } catch (const expr::EvalError& err) {
            std::string detail = err.detail();
            if (err.position() > 0)
                detail += " (позиция " + std::to_string(err.position()) + ")";
            fail(e, detail);
        } catch (const data::TypeError& err) {
            fail(e, err.what());
        }
    }

    // An empty condition counts as true; a result that is not logical ends the run instead of
    // being taken as false.
    bool test(const Expr& e)
    {
        if (e.empty())
            return true;
        const Value v = eval(e);
        if (!v.isLogical())
            fail(e, "условието не дава логическа стойност");
        return v.asLogical();
    }

    void setRow(std::size_t i) { m_env.setCurrentRow(&m_rows.row(i)); }

    // At the report's start (no group) every variable starts again; at a
    // group's start those reset by that group.
    void resetVariables(const std::string& group)
    {
        for (const Variable& v : m_layout.variables)
            if (group.empty() || expr::foldName(v.reset) == expr::foldName(group))
                m_env.computation()->set(v.name, v.calc == Calc::Value ? Value() : Value(0.0));
    }

    // Works in layout order, so an expression can use the new value of a variable declared earlier
    // but the previous value of one declared later. A count adds 1 per row without evaluating its
    // expression; summing 10 and then 20 leaves 10, then 30.
    void accumulate()
    {
        expr::Computation& vars = *m_env.computation();
        for (const Variable& v : m_layout.variables) {
            if (v.calc == Calc::Value) {
                vars.set(v.name, eval(v.value));
                continue;
            }
            const Value* old = vars.find(v.name);
            double total = old && old->isNumber() ? old->asNumber() : 0;
            if (v.calc == Calc::Count) {
                total += 1;
            } else {
                const Value add = eval(v.value);
                if (!add.isNumber())
                    fail(v.value, "сумира се число, а изразът дава " + std::string(data::typeName(add.type())));
                total += add.asNumber();
            }
            vars.set(v.name, total);
        }
    }

    // Evaluates the band without touching the page or the position on it, so the caller can drop
    // the result and render again. No result means the band takes no space.
    std::optional<Rendered> render(const Band& band)
    {
        if (!test(band.when))
            return std::nullopt;
        Rendered r;
        r.height = band.height;
        std::vector<const Item*> shown; // the band item of each placed item
        for (const Item& it : band.items) {
            if (!test(it.when))
                continue;
            shown.push_back(&it);
            PlacedItem p;
            p.kind = it.kind;
            p.x = it.x;
            p.y = it.y;
            p.w = it.w;
            p.h = it.h;
            p.x2 = it.x2;
            p.y2 = it.y2;
            p.penWidth = it.penWidth;
            p.font = it.font;
            p.align = it.align;
            std::string format;
            if (it.kind == ItemKind::Text) {
                const Value v = eval(it.value);
                const std::string text = v.isNull() ? std::string() : v.isText() ? v.asText() : v.toDisplay();
                p.lineHeight = m_metrics.lineHeight(it.font);
                p.lines = breakLines(text, it.w, it.font, m_metrics, it.wrap);
                if (it.stretch)
                    p.h = std::max(it.h, p.lineHeight * static_cast<double>(p.lines.size()));
            } else if (it.kind == ItemKind::PageNumber) {
                const Value v = eval(it.value);
                if (!v.isText())
                    fail(it.value, "номерът на страница иска текст");
                format = v.asText();
                p.kind = ItemKind::Text;
                p.lineHeight = m_metrics.lineHeight(it.font);
            }
            const double bottom = it.kind == ItemKind::Line ? std::max(p.y, p.y2) : p.y + p.h;
            // In a band 8 mm high with the item at y=1, h=5, the 2 mm below it are kept: stretched
            // to 12 it ends at 13 and the band becomes 15.
            if (it.stretch) // the band keeps the space it had below the item
                r.height = std::max(r.height, bottom + std::max(0.0, band.height - (it.y + it.h)));
            r.items.push_back(std::move(p));
            r.pageFormats.push_back(std::move(format));
        }
        pushDownBelowStretched(r, shown, band.height);
        return r;
    }

    // A stretched text pushes down what the layout placed wholly below it
    // (by the growth of every stretched text above, cascading), so a longer
    // text never prints over the items under it; the band grows with it.
    static void pushDownBelowStretched(Rendered& r, const std::vector<const Item*>& shown, double bandHeight)
    {
        const std::size_t n = r.items.size();
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        auto top = [&](std::size_t i) {
            return shown[i]->kind == ItemKind::Line ? std::min(shown[i]->y, shown[i]->y2) : shown[i]->y;
        };
        // Sorted by layout top, an item follows those that lie above it, so their shifts are final
        // when its own is computed.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return top(a) < top(b); });
        std::vector<double> shift(n, 0.0);
        // Takes the largest push, not the sum: texts side by side do not add up, while stacked
        // ones do through their own shift. If A (y=0, h=5) grows by 4 and B (y=5, h=5) by 3, B
        // moves 4 and an item at y=10 moves max(4, 4 + 3) = 7.
        auto pushAt = [&](double top, std::size_t upTo) { // the shift of something whose layout top is `top`
            double d = 0;
            for (std::size_t k = 0; k < upTo; ++k) {
                const std::size_t j = order[k];
                const Item& s = *shown[j];
                const double growth = r.items[j].h - s.h;
                if (s.stretch && s.kind == ItemKind::Text && growth > 0 && top >= s.y + s.h - 1e-9)
                    d = std::max(d, shift[j] + growth);
            }
            return d;
        };
        bool any = false;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = order[k];
            shift[i] = pushAt(top(i), k);
            any = any || shift[i] > 0;
        }
        if (!any)
            return;
        for (std::size_t i = 0; i < n; ++i) {
            PlacedItem& p = r.items[i];
            p.y += shift[i];
            if (p.kind == ItemKind::Line)
                p.y2 += shift[i];
            const double bottom = p.kind == ItemKind::Line ? std::max(p.y, p.y2) : p.y + p.h;
            r.height = std::max(r.height, bottom + std::max(0.0, bandHeight - (shown[i]->kind == ItemKind::Line
                                                                                   ? std::max(shown[i]->y, shown[i]->y2)
                                                                                   : shown[i]->y + shown[i]->h)));
        }
        // The band's lower edge is pushed like an item standing there: a 12 mm band under a push
        // of 7 becomes at least 19.
        r.height = std::max(r.height, bandHeight + pushAt(bandHeight, n));
    }

    double bodyBottom() const { return m_layout.page.height - m_layout.page.bottom - m_footerHeight; }

    void put(Rendered& r, double x, double y)
    {
        Page& page = m_doc.pages.back();
        for (std::size_t i = 0; i < r.items.size(); ++i) {
            PlacedItem& p = r.items[i];
            p.x += x;
            p.y += y;
            if (p.kind == ItemKind::Line) {
                p.x2 += x;
                p.y2 += y;
            }
            // The index is taken before the item is appended; indexes stay valid while the vectors
            // grow, where pointers would not.
            if (!r.pageFormats[i].empty())
                m_pageNumbers.push_back({m_doc.pages.size() - 1, page.items.size(), r.pageFormats[i]});
            page.items.push_back(std::move(p));
        }
    }

    // Ends a row of side-by-side bands by moving the position below the tallest of them; does
    // nothing when no row is open.
    void closeRow()
    {
        if (m_column > 0) {
            m_y = m_rowTop + m_rowHeight;
            m_column = 0;
        }
    }

    // Places a band of the body: on this page when it fits, else on the next.
    void place(const Band& band, bool detail)
    {
        const bool across = detail && m_layout.columns > 1;
        if (!across)
            closeRow();
        std::optional<Rendered> r = render(band);
        if (!r)
            return;
        const double top = across && m_column > 0 ? m_rowTop : m_y;
        // A band too tall for the page is placed anyway when no body band stands there yet. This
        // ends the recursion, since a new page starts with the flag cleared.
        if (top + r->height > bodyBottom() + 1e-9 && m_pageHasBody) {
            closeRow();
            breakPage();
            return place(band, detail); // evaluated again: page variables may have changed
        }
        const PageSetup& pg = m_layout.page;
        if (across) {
            if (m_column == 0) {
                m_rowTop = m_y;
                m_rowHeight = 0;
            }
            // With a left margin of 10, columns of 92.5 and gap 5, the second column starts at 10
            // + 97.5 = 107.5.
            put(*r, pg.left + m_column * (m_columnWidth + m_layout.columnGap), m_rowTop);
            m_rowHeight = std::max(m_rowHeight, r->height);
            if (++m_column == m_layout.columns)
                closeRow();
        } else {
            put(*r, pg.left, m_y);
            m_y += r->height;
        }
        m_pageHasBody = true;
    }

    void groupFooter(std::size_t g)
    {
        if (const Band* b = m_layout.band(BandKind::GroupFooter, m_layout.groups[g].name))
            place(*b, false);
    }

    // The page is added first, so _PAGENO counts from 1 and the bands land on the new page. Title
    // and page header leave the body flag off, so a band that does not fit below them causes no
    // further break.
    void startPage(bool first)
    {
        m_doc.pages.emplace_back();
        m_y = m_layout.page.top;
        m_column = 0;
        m_pageHasBody = false;
        m_env.computation()->set("_PAGENO", Value(static_cast<double>(m_doc.pages.size())));
        if (first)
            if (const Band* t = m_layout.band(BandKind::Title))
                if (auto r = render(*t)) {
                    put(*r, m_layout.page.left, m_y);
                    m_y += r->height;
                }
        if (const Band* h = m_layout.band(BandKind::PageHeader))
            if (auto r = render(*h)) {
                put(*r, m_layout.page.left, m_y);
                m_y += r->height;
            }
    }

    void endPage()
    {
        closeRow();
        // The footer starts where the body area ends, wherever the last band stopped; its declared
        // height sets the position.
        if (const Band* f = m_layout.band(BandKind::PageFooter))
            if (auto r = render(*f))
                put(*r, m_layout.page.left, m_layout.page.height - m_layout.page.bottom - f->height);
    }

    // The footer is rendered first, while _PAGENO still names the page being closed.
    void breakPage()
    {
        endPage();
        startPage(false);
    }

    // On the second of three pages "стр. {p} от {n}" becomes "стр. 2 от 3", kept as one unwrapped
    // line. The searches end because the inserted digits hold no placeholder.
    void resolvePageNumbers()
    {
        const std::string count = std::to_string(m_doc.pages.size());
        for (const auto& pn : m_pageNumbers) {
            std::string s = pn.format;
            const std::string page = std::to_string(pn.page + 1);
            for (std::size_t at; (at = s.find("{p}")) != std::string::npos;)
                s.replace(at, 3, page);
            for (std::size_t at; (at = s.find("{n}")) != std::string::npos;)
                s.replace(at, 3, count);
            PlacedItem& p = m_doc.pages[pn.page].items[pn.item];
            p.lines = {s};
        }
    }

    struct PageNumberAt {
        std::size_t page, item;
        std::string format;
    };

    const Layout& m_layout;
    const RowSource& m_rows;
    expr::Evaluator& m_evaluator;
    expr::Environment m_env;
    const TextMetrics& m_metrics;
    expr::Computation m_ownVars;
    Document m_doc;
    std::vector<PageNumberAt> m_pageNumbers;
    double m_columnWidth = 0;
    double m_footerHeight = 0;
    double m_y = 0;
    // Meaningful only while a row of columns is open, that is while m_column is above 0.
    double m_rowTop = 0, m_rowHeight = 0;
    int m_column = 0;
    // Set by body bands only; title, page header and page footer do not count.
    bool m_pageHasBody = false;
};

std::string mm(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

Document paginate(const Layout& layout, const RowSource& rows, expr::Evaluator& evaluator,
                  const expr::Environment& env, const TextMetrics& metrics)
{
    return Paginator(layout, rows, evaluator, env, metrics).run();
}

std::string dumpPages(const Document& doc)
{
    std::string s;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        s += "page " + std::to_string(i + 1) + "\n";
        for (const PlacedItem& p : doc.pages[i].items) {
            switch (p.kind) {
            case ItemKind::Line:
                s += "line " + mm(p.x) + " " + mm(p.y) + " " + mm(p.x2) + " " + mm(p.y2) + " " + mm(p.penWidth);
                break;
            case ItemKind::Box:
                s += "box " + mm(p.x) + " " + mm(p.y) + " " + mm(p.w) + " " + mm(p.h) + " " + mm(p.penWidth);
                break;
            default: {
                const char a = p.align == Align::Left ? 'L' : p.align == Align::Center ? 'C' : 'R';
                s += "text " + mm(p.x) + " " + mm(p.y) + " " + mm(p.w) + " " + mm(p.h) + " " + a + " \"" +
                     p.font.family + "\" " + mm(p.font.size);
                if (p.font.bold)
                    s += " b";
                if (p.font.italic)
                    s += " i";
                // The separator precedes the text, so an empty line still shows while an item
                // without lines adds nothing.
                for (const std::string& l : p.lines)
                    s += " | " + l;
            }
            }
            s += "\n";
        }
    }
    return s;
}

} // namespace kb::report
