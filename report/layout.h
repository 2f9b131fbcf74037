#pragma once

// A report layout: the page set-up, the bands and the items placed on them,
// read from a text file of the layout folder. Positions and sizes are in
// millimetres from the top left corner of the band (items) or of the page.
//
// The file, one statement a line ('*' or '#' starts a comment line):
//
//     base  FishMes                       another layout of the folder this one extends
//     page  width=210 height=297 left=10 right=10 top=10 bottom=10
//     columns count=2 gap=5               detail bands side by side, left to right
//     group name=unit newpage : zpParent  a group on an expression, outermost first
//     var   name=nSum calc=sum reset=unit : zuSuma
//     band  detail height=6 [when=(expr)] [group=unit for group header/footer]
//       text  x=0 y=0 w=40 h=5 font="DejaVu Sans" size=9 bold italic align=right wrap stretch when=(expr) : expression
//       line  x=0 y=5 x2=190 y2=5 width=0.3
//       box   x=0 y=0 w=190 h=6 width=0.2
//       pageno x=150 y=0 w=40 h=5 align=right : "стр. {p} от {n}"
//     end
//
// Band kinds: title, pageheader, groupheader, detail, groupfooter,
// pagefooter, summary. In a layout with a base, its page set-up, columns,
// groups and variables replace the base's ones of the same name, and each
// band it defines replaces the base's band of the same kind (and group).

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::report {

// A fault in a layout file or in an expression a layout runs. The message
// names the layout, the line, the expression (when there is one) and the
// error; it ends the output, never the program.
class LayoutError : public std::runtime_error {
public:
    LayoutError(std::string layout, int line, std::string expression, std::string error);

    const std::string& layout() const { return m_layout; }
    int line() const { return m_line; }
    const std::string& expression() const { return m_expression; }
    const std::string& error() const { return m_error; }

private:
    std::string m_layout;
    int m_line;
    std::string m_expression;
    std::string m_error;
};

struct Font {
    std::string family = "DejaVu Sans";
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Align { Left, Center, Right };

// An expression of the layout with the line it stands on, for messages.
struct Expr {
    std::string text;
    int line = 0;
    bool empty() const { return text.empty(); }
};

enum class ItemKind { Text, Line, Box, PageNumber };

struct Item {
    ItemKind kind = ItemKind::Text;
    double x = 0, y = 0, w = 0, h = 0; // Line: from (x, y) to (x2, y2)
    double x2 = 0, y2 = 0;
    double penWidth = 0.2; // mm, lines and boxes
    Font font;
    Align align = Align::Left;
    bool wrap = false;    // break lines to the item's width
    bool stretch = false; // grow downwards with its lines, and the band with it
    Expr value;           // Text: the expression; PageNumber: the format, {p} and {n}
    Expr when;            // printed only when true; empty: always
    int line = 0;
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };

struct Band {
    BandKind kind = BandKind::Detail;
    std::string group; // group header and footer: the group's name
    double height = 0;
    Expr when;
    std::vector<Item> items;
    int line = 0;
};

struct Group {
    std::string name;
    Expr key;
    bool newPage = false;
};

enum class Calc { Value, Sum, Count };

// A report variable: evaluated on every detail row and reset at the start of
// its group (or of the report); read by name in the layout's expressions.
struct Variable {
    std::string name;
    Expr value;
    Calc calc = Calc::Value;
    std::string reset; // a group's name; empty: the whole report
};

struct PageSetup {
    double width = 210, height = 297; // mm, A4 portrait
    double left = 10, right = 10, top = 10, bottom = 10;
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

struct Layout {
    std::string name;
    PageSetup page;
    int columns = 1;
    double columnGap = 0;
    std::vector<Group> groups;
    std::vector<Variable> variables;
    std::vector<Band> bands;

    // The band of a kind (and group), nullptr when the layout has none.
    const Band* band(BandKind kind, std::string_view group = {}) const;
    const Group* findGroup(std::string_view name) const;
};

// Reads one layout text. `baseOf` gives the layout a `base` line names (with
// its own bases applied); without it a `base` line is an error.
using BaseLoader = std::function<Layout(std::string_view name)>;
Layout parseLayout(std::string_view name, std::string_view text, const BaseLoader& baseOf = {});

// The layout folders of an installation, searched in order: a layout named
// "report\PeraNastN" (or "PeraNastN") is the file PeraNastN of the first
// folder that has it, matched without regard to case; its bases are read the
// same way, a cycle of bases is an error.
class LayoutLibrary {
public:
    explicit LayoutLibrary(std::filesystem::path folder) : m_folders{std::move(folder)} {}
    explicit LayoutLibrary(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {}
    Layout load(std::string_view name) const;
    const std::vector<std::filesystem::path>& folders() const { return m_folders; }

private:
    Layout loadChain(std::string_view name, std::vector<std::string>& chain) const;
    std::vector<std::filesystem::path> m_folders;
};

// "report\PeraNastN" -> "PeraNastN": the name of a layout within its folder.
std::string_view layoutName(std::string_view reportName);

} // namespace kb::report
