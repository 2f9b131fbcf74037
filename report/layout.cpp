/*
 * Turns a line-based text description of a report into a Layout, and finds such files by name in
 * the library's folders. LayoutLibrary::load() reads a file and hands its text to parseLayout(),
 * which splits a line into a Statement with LineParser, checks its parameters through Attrs and
 * collects page, groups, variables and bands. A `base` line calls back into loadChain(), so the
 * base is complete before the derived file overrides parts of it. Errors surface as LayoutError.
 */
#include "report/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/paths.h"

namespace kb::report {

namespace {

std::string describe(const std::string& layout, int line, const std::string& expression, const std::string& error)
{
    std::string s = "Грешка в справка „" + layout + "“";
    if (line > 0)
        s += ", ред " + std::to_string(line);
    if (!expression.empty())
        s += ", израз „" + expression + "“";
    return s + ": " + error;
}

// Only a to z change; other bytes, Cyrillic letters included, pass as they are, so names that
// differ in the case of such letters count as different.
std::string upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// '\r' counts as a blank because parseLayout() cuts lines at '\n' alone, so a CRLF file leaves one
// at the line's end.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One statement: its keyword, its attributes in order and the expression
// after the first ':' that stands outside quotes and parentheses.
struct Statement {
    std::string keyword; // upper case
    std::vector<std::pair<std::string, std::string>> attrs; // upper-case name, value
    std::string expression;
    bool hasExpression = false;
    int line = 0;
};

class LineParser {
public:
    LineParser(const std::string& layout, int line) : m_layout(layout), m_line(line) {}

    [[noreturn]] void fail(const std::string& error) const { throw LayoutError(m_layout, m_line, {}, error); }

    // `text x=1 w=20 bold : name` gives the keyword TEXT, the pairs X "1", W "20" and BOLD with an
    // empty value, and the expression `name`. Repeated parameters are kept here; Attrs then takes
    // the first.
    Statement parse(std::string_view s)
    {
        Statement st;
        st.line = m_line;
        std::size_t i = 0;
        auto skipBlanks = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
        };
        auto word = [&] {
            const std::size_t b = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '=' && s[i] != ':')
                ++i;
            return std::string(s.substr(b, i - b));
        };
        skipBlanks();
        st.keyword = upper(word());
        for (;;) {
            skipBlanks();
            if (i >= s.size())
                break;
            if (s[i] == ':') {
                st.hasExpression = true;
                st.expression = std::string(trim(s.substr(i + 1)));
                break;
            }
            std::string name = upper(word());
            if (name.empty())
                fail("непознат знак '" + std::string(1, s[i]) + "'");
            std::string value;
            if (i < s.size() && s[i] == '=') {
                ++i;
                value = readValue(s, i);
            }
            st.attrs.emplace_back(std::move(name), std::move(value));
        }
        return st;
    }

private:
    // A quoted text (without its quotes), a parenthesised expression (without
    // the outer parentheses) or a word.
    std::string readValue(std::string_view s, std::size_t& i) const
    {
        if (i >= s.size())
            return {};
        if (s[i] == '"') {
            const std::size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos)
                fail("незатворени кавички");
            std::string v(s.substr(i + 1, end - i - 1));
            i = end + 1;
            return v;
        }
        if (s[i] == '(') {
            int depth = 0;
            const std::size_t b = i;
            for (; i < s.size(); ++i) {
                const char c = s[i];
                // Quoted text inside the parentheses is skipped whole, so a ')' in a string does
                // not close the expression; i stops on the closing quote and the loop steps past
                // it.
                if (c == '"' || c == '\'') {
                    const std::size_t end = s.find(c, i + 1);
                    if (end == std::string_view::npos)
                        fail("незатворени кавички");
                    i = end;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')' && --depth == 0) {
                    // i now stands after the outer ')', hence the 2 below: `(a+b)` with b = 0 ends
                    // at i = 5, and 3 characters from position 1 give `a+b`.
                    ++i;
                    return std::string(s.substr(b + 1, i - b - 2));
                }
            }
            fail("незатворена скоба");
        }
        // A bare word runs to the next blank and keeps a ':' in it, so the expression's colon
        // needs a blank before it: `size=9: x` yields the value `9:`. A blank right after '='
        // yields empty text.
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        return std::string(s.substr(b, i - b));
    }

    const std::string& m_layout;
    int m_line;
};

class Attrs {
public:
    // A misspelt parameter fails here instead of being silently ignored. The statement and the
    // parser are held by reference and must outlive this object.
    Attrs(const Statement& st, const LineParser& p, std::vector<std::string> known) : m_st(st), m_p(p)
    {
        for (const auto& [name, value] : st.attrs)
            if (std::find(known.begin(), known.end(), name) == known.end())
                p.fail("непознат параметър " + name);
    }

    const std::string* find(const std::string& name) const
    {
        for (const auto& [n, v] : m_st.attrs)
            if (n == name)
                return &v;
        return nullptr;
    }
    // Presence alone decides: `bold=0` still means bold.
    bool flag(const std::string& name) const { return find(name) != nullptr; }
    std::string text(const std::string& name, std::string fallback = {}) const
    {
        const std::string* v = find(name);
        return v ? *v : fallback;
    }
    // The whole text must be a finite number not below zero, with '.' as the decimal sign whatever
    // the locale. `12.5` passes; `12mm`, `-3` and a parameter without a value fail. The fallback
    // serves only an absent parameter.
    double number(const std::string& name, double fallback) const
    {
        const std::string* v = find(name);
        if (!v)
            return fallback;
        double d = 0;
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), d);
        if (ec != std::errc() || end != v->data() + v->size() || !std::isfinite(d) || d < 0)
            m_p.fail("параметърът " + name + " не е число: " + *v);
        return d;
    }
    double required(const std::string& name) const
    {
        if (!find(name))
            m_p.fail("липсва параметър " + name);
        return number(name, 0);
    }

private:
    const Statement& m_st;
    const LineParser& m_p;
};

const std::map<std::string, BandKind>& bandKinds()
{
    static const std::map<std::string, BandKind> kinds = {
        {"TITLE", BandKind::Title},           {"PAGEHEADER", BandKind::PageHeader},
        {"GROUPHEADER", BandKind::GroupHeader}, {"DETAIL", BandKind::Detail},
        {"GROUPFOOTER", BandKind::GroupFooter}, {"PAGEFOOTER", BandKind::PageFooter},
        {"SUMMARY", BandKind::Summary},
    };
    return kinds;
}

// The caller passes only LINE, BOX, TEXT or PAGENO; the last two share the code after the early
// returns, and both need an expression.
Item parseItem(const Statement& st, const LineParser& p)
{
    Item it;
    it.line = st.line;
    if (st.keyword == "LINE") {
        const Attrs a(st, p, {"X", "Y", "X2", "Y2", "WIDTH", "WHEN"});
        it.kind = ItemKind::Line;
        it.x = a.required("X");
        it.y = a.required("Y");
        it.x2 = a.required("X2");
        it.y2 = a.required("Y2");
        it.penWidth = a.number("WIDTH", it.penWidth);
        it.when = {a.text("WHEN"), st.line};
        return it;
    }
    if (st.keyword == "BOX") {
        const Attrs a(st, p, {"X", "Y", "W", "H", "WIDTH", "WHEN"});
        it.kind = ItemKind::Box;
        it.x = a.required("X");
        it.y = a.required("Y");
        it.w = a.required("W");
        it.h = a.required("H");
        it.penWidth = a.number("WIDTH", it.penWidth);
        it.when = {a.text("WHEN"), st.line};
        return it;
    }
    const Attrs a(st, p, {"X", "Y", "W", "H", "FONT", "SIZE", "BOLD", "ITALIC", "ALIGN", "WRAP", "STRETCH", "WHEN"});
    it.kind = st.keyword == "PAGENO" ? ItemKind::PageNumber : ItemKind::Text;
    it.x = a.required("X");
    it.y = a.required("Y");
    it.w = a.required("W");
    it.h = a.required("H");
    it.font.family = a.text("FONT", it.font.family);
    it.font.size = a.number("SIZE", it.font.size);
    if (it.font.size <= 0)
        p.fail("размерът на шрифта трябва да е положителен");
    it.font.bold = a.flag("BOLD");
    it.font.italic = a.flag("ITALIC");
    const std::string align = upper(a.text("ALIGN", "LEFT"));
    if (align == "LEFT")
        it.align = Align::Left;
    else if (align == "CENTER")
        it.align = Align::Center;
    else if (align == "RIGHT")
        it.align = Align::Right;
    else
        p.fail("непознато подравняване " + align);
    it.wrap = a.flag("WRAP");
    it.stretch = a.flag("STRETCH");
    it.when = {a.text("WHEN"), st.line};
    if (!st.hasExpression || st.expression.empty())
        p.fail("липсва израз след ':'");
    it.value = {st.expression, st.line};
    return it;
}

// A later entry of the same name, whatever the case of its Latin letters, takes the earlier one's
// place in the list, so a file can redefine a group or variable of its base without changing their
// order.
template <class T>
void putByName(std::vector<T>& list, T value)
{
    for (T& old : list)
        if (upper(old.name) == upper(value.name)) {
            old = std::move(value);
            return;
        }
    list.push_back(std::move(value));
}

} // namespace

// The base class is initialised before the members, so describe() reads the strings before they
// are moved from.
LayoutError::LayoutError(std::string layout, int line, std::string expression, std::string error)
    : std::runtime_error(describe(layout, line, expression, error))
    , m_layout(std::move(layout))
    , m_line(line)
    , m_expression(std::move(expression))
    , m_error(std::move(error))
{
}

// Bands outside groups carry an empty group name and are found by passing one. The pointer leads
// into `bands` and holds until that vector changes.
const Band* Layout::band(BandKind kind, std::string_view group) const
{
    const std::string g = upper(group);
    for (const Band& b : bands)
        if (b.kind == kind && upper(b.group) == g)
            return &b;
    return nullptr;
}

const Group* Layout::findGroup(std::string_view name) const
{
    const std::string n = upper(name);
    for (const Group& g : groups)
        if (upper(g.name) == n)
            return &g;
    return nullptr;
}

// Groups and variables are merged as their lines are read, bands only after the last line. Group
// names are checked at the very end, so a band or variable may name a group declared further down
// or in the base.
Layout parseLayout(std::string_view name, std::string_view text, const BaseLoader& baseOf)
{
    Layout layout;
    layout.name = std::string(name);
    // A reference to the member stays valid when `layout` is assigned from the base, and reads the
    // same because base.name is set first.
    const std::string& lname = layout.name;
    std::optional<Band> open;
    std::vector<Band> own;
    int lineNo = 0;
    bool sawStatement = false;

    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (raw.empty() || raw.front() == '*' || raw.front() == '#')
            continue;
        LineParser p(lname, lineNo);
        const Statement st = p.parse(raw);

        if (st.keyword == "BASE") {
            if (sawStatement)
                p.fail("base трябва да е първият ред");
            if (!st.hasExpression && st.attrs.size() != 1)
                p.fail("base иска името на една справка");
            // Taken from the raw line because attribute names are upper-cased: `base Fish` must
            // ask for `Fish`, not `FISH`. The 4 is the length of the keyword.
            const std::string baseName(trim(raw.substr(4)));
            if (!baseOf)
                p.fail("няма откъде да се вземе основата " + baseName);
            Layout base = baseOf(baseName);
            base.name = layout.name;
            layout = std::move(base);
            sawStatement = true;
            continue;
        }
        sawStatement = true;

        // An open band takes only items and `end`; another statement fails, so a forgotten `end`
        // shows at the next band or group.
        if (open) {
            if (st.keyword == "END") {
                own.push_back(std::move(*open));
                open.reset();
                continue;
            }
            if (st.keyword == "TEXT" || st.keyword == "LINE" || st.keyword == "BOX" || st.keyword == "PAGENO") {
                open->items.push_back(parseItem(st, p));
                continue;
            }
            p.fail("в лентата се очаква text, line, box, pageno или end, а не " + st.keyword);
        }

        if (st.keyword == "PAGE") {
            const Attrs a(st, p, {"WIDTH", "HEIGHT", "LEFT", "RIGHT", "TOP", "BOTTOM", "LANDSCAPE"});
            // Starts from the base's page or the defaults, so a parameter left out keeps its
            // value.
            PageSetup& pg = layout.page;
            pg.width = a.number("WIDTH", pg.width);
            pg.height = a.number("HEIGHT", pg.height);
            // 210 by 297 becomes 297 by 210; a page already wider than high stays, so LANDSCAPE
            // repeated over a landscape base does not turn it back.
            if (a.flag("LANDSCAPE") && pg.width < pg.height)
                std::swap(pg.width, pg.height);
            pg.left = a.number("LEFT", pg.left);
            pg.right = a.number("RIGHT", pg.right);
            pg.top = a.number("TOP", pg.top);
            pg.bottom = a.number("BOTTOM", pg.bottom);
            if (pg.left + pg.right >= pg.width || pg.top + pg.bottom >= pg.height)
                p.fail("полетата не оставят място на страницата");
        } else if (st.keyword == "COLUMNS") {
            const Attrs a(st, p, {"COUNT", "GAP"});
            const double n = a.required("COUNT");
            if (n < 1 || n != std::floor(n))
                p.fail("броят колони трябва да е цяло число от 1 нагоре");
            layout.columns = static_cast<int>(n);
            // Unlike the page settings, a gap left out becomes 0 even when the base had one.
            layout.columnGap = a.number("GAP", 0);
        } else if (st.keyword == "GROUP") {
            const Attrs a(st, p, {"NAME", "NEWPAGE"});
            Group g;
            g.name = a.text("NAME");
            if (g.name.empty())
                p.fail("групата няма име");
            g.newPage = a.flag("NEWPAGE");
            if (st.expression.empty())
                p.fail("липсва израз на групата след ':'");
            g.key = {st.expression, st.line};
            putByName(layout.groups, std::move(g));
        } else if (st.keyword == "VAR") {
            const Attrs a(st, p, {"NAME", "CALC", "RESET"});
            Variable v;
            v.name = a.text("NAME");
            if (v.name.empty())
                p.fail("променливата няма име");
            const std::string calc = upper(a.text("CALC", "VALUE"));
            if (calc == "VALUE")
                v.calc = Calc::Value;
            else if (calc == "SUM")
                v.calc = Calc::Sum;
            else if (calc == "COUNT")
                v.calc = Calc::Count;
            else
                p.fail("непознато пресмятане " + calc);
            v.reset = a.text("RESET");
            if (st.expression.empty() && v.calc != Calc::Count)
                p.fail("липсва израз на променливата след ':'");
            v.value = {st.expression, st.line};
            putByName(layout.variables, std::move(v));
        } else if (st.keyword == "BAND") {
            if (st.attrs.empty())
                p.fail("липсва вид на лентата");
            // The kind is a bare word and must come first after the keyword, as in `band detail
            // height=5`. A value on it, as in `detail=1`, is refused.
            const auto kind = bandKinds().find(st.attrs.front().first);
            if (kind == bandKinds().end() || !st.attrs.front().second.empty())
                p.fail("непознат вид лента " + st.attrs.front().first);
            // The kind is dropped from a copy, since Attrs would refuse it as an unknown
            // parameter.
            Statement rest = st;
            rest.attrs.erase(rest.attrs.begin());
            const Attrs a(rest, p, {"HEIGHT", "GROUP", "WHEN"});
            open.emplace();
            open->kind = kind->second;
            open->line = st.line;
            open->height = a.required("HEIGHT");
            open->group = a.text("GROUP");
            open->when = {a.text("WHEN"), st.line};
            const bool grouped = open->kind == BandKind::GroupHeader || open->kind == BandKind::GroupFooter;
            // Equal means a conflict: a group band without a group name (both true) or another
            // band with one (both false).
            if (grouped == open->group.empty()) {
                open.reset();
                p.fail(grouped ? "лентата на група иска group=" : "само лентите на група имат group=");
            }
        } else {
            p.fail("непознат ред " + st.keyword);
        }
    }
    if (open) {
        throw LayoutError(lname, open->line, {}, "лентата не е затворена с end");
    }
    // A band takes the position of the one with the same kind and group, whether from the base or
    // from earlier in this file; the others go to the end.
    for (Band& b : own) {
        auto old = std::find_if(layout.bands.begin(), layout.bands.end(), [&](const Band& x) {
            return x.kind == b.kind && upper(x.group) == upper(b.group);
        });
        if (old != layout.bands.end())
            *old = std::move(b);
        else
            layout.bands.push_back(std::move(b));
    }
    for (const Band& b : layout.bands)
        if (!b.group.empty() && !layout.findGroup(b.group))
            throw LayoutError(lname, b.line, {}, "няма група " + b.group);
    for (const Variable& v : layout.variables)
        if (!v.reset.empty() && !layout.findGroup(v.reset))
            throw LayoutError(lname, v.value.line, {}, "няма група " + v.reset);
    return layout;
}

// `REPORTS\fish` and `reports/fish` both give `fish`; a name ending in a slash gives empty text,
// which loadChain() refuses.
std::string_view layoutName(std::string_view reportName)
{
    const std::size_t slash = reportName.find_last_of("\\/");
    return slash == std::string_view::npos ? reportName : reportName.substr(slash + 1);
}

Layout LayoutLibrary::load(std::string_view name) const
{
    std::vector<std::string> chain;
    return loadChain(layoutName(name), chain);
}

// `chain` holds the upper-cased names of the layouts being read, from the one asked for down to
// the current base. If A is based on B and B on A, the second A is found there and throws instead
// of recursing without end.
Layout LayoutLibrary::loadChain(std::string_view name, std::vector<std::string>& chain) const
{
    const std::string key = upper(name);
    if (std::find(chain.begin(), chain.end(), key) != chain.end())
        throw LayoutError(std::string(name), 0, {}, "справката е своя собствена основа");
    // A base's name comes here without passing layoutName(), so one with a folder part is refused
    // rather than cut.
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos || name == "." || name == "..")
        throw LayoutError(std::string(name), 0, {}, "недопустимо име на справка");
    std::optional<std::filesystem::path> file;
    // Folders are tried in order and the first hit wins, so a file in an earlier folder hides one
    // of the same name in a later folder.
    for (const auto& folder : m_folders)
        if ((file = paths::findFile(folder, name)))
            break;
    if (!file)
        throw LayoutError(std::string(name), 0, {},
                          "липсва файлът на справката в " + (m_folders.empty() ? std::string() : m_folders.front().string()));
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        throw LayoutError(std::string(name), 0, {}, "файлът на справката не може да се прочете");
    // The loader runs inside parseLayout(), so the name must be in the chain before that call and
    // out after it. A throw skips the removal, which does not matter because load() starts each
    // call with an empty chain.
    chain.push_back(key);
    const BaseLoader base = [&](std::string_view b) { return loadChain(b, chain); };
    Layout l = parseLayout(name, text.str(), base);
    chain.pop_back();
    return l;
}

} // namespace kb::report
