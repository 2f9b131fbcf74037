/*
 * Checks how layout text becomes a Layout, which faults such text raises, and how a text is broken
 * into lines. Some tests hand the text straight to parseLayout; others write files into a
 * temporary folder and load them through a LayoutLibrary, which is what lets a base statement find
 * its layout. Faults arrive as LayoutError. Line breaking needs no layout: it takes a font and
 * FixedTextMetrics, so the expected breaks can be counted by hand.
 */
#include <gtest/gtest.h>

#include "report/layout.h"
#include "report/text_metrics.h"
#include "tests/support/temp_dir.h"

namespace kb::report {
namespace {

TEST(Layout, ReadsPageGroupsVariablesAndBands)
{
    const Layout l = parseLayout("Vedom", R"(* a comment
page width=297 height=210 left=5 right=5 top=8 bottom=8
columns count=2 gap=4
group name=unit newpage : zpParent
var name=nSum calc=sum reset=unit : zuSuma
band groupheader group=unit height=7
  text x=0 y=1 w=80 h=5 font="DejaVu Serif" size=12 bold align=center when=(.NOT. EMPTY(zpParent)) : "Звено: " + zpParent
end
band detail height=5
  line x=0 y=5 x2=100 y2=5 width=0.3
  box x=0 y=0 w=100 h=5
  text x=1 y=0 w=30 h=5 wrap stretch align=right : TRANSFORM(zuSuma, "999.99")
end
band pagefooter height=5
  pageno x=0 y=0 w=50 h=5 : "стр. {p} от {n}"
end
)");
    EXPECT_EQ(l.page, (PageSetup{297, 210, 5, 5, 8, 8}));
    EXPECT_EQ(l.columns, 2);
    EXPECT_DOUBLE_EQ(l.columnGap, 4);
    ASSERT_EQ(l.groups.size(), 1u);
    EXPECT_TRUE(l.groups[0].newPage);
    EXPECT_EQ(l.groups[0].key.text, "zpParent");
    ASSERT_EQ(l.variables.size(), 1u);
    EXPECT_EQ(l.variables[0].calc, Calc::Sum);
    EXPECT_EQ(l.variables[0].reset, "unit");

    // The group is declared as unit and asked for as UNIT, so band lookup ignores case.
    const Band* h = l.band(BandKind::GroupHeader, "UNIT");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->items.size(), 1u);
    const Item& t = h->items[0];
    EXPECT_EQ(t.font, (Font{"DejaVu Serif", 12, true, false}));
    EXPECT_EQ(t.align, Align::Center);
    // Only the outer brackets of when=(...) are dropped. The inner pair of EMPTY(zpParent) stays,
    // so the condition runs to its matching bracket and may hold blanks.
    EXPECT_EQ(t.when.text, ".NOT. EMPTY(zpParent)");
    EXPECT_EQ(t.value.text, "\"Звено: \" + zpParent");
    EXPECT_EQ(t.value.line, 7);

    const Band* d = l.band(BandKind::Detail);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->items.size(), 3u);
    EXPECT_EQ(d->items[0].kind, ItemKind::Line);
    EXPECT_DOUBLE_EQ(d->items[0].x2, 100);
    EXPECT_DOUBLE_EQ(d->items[0].penWidth, 0.3);
    EXPECT_EQ(d->items[1].kind, ItemKind::Box);
    EXPECT_TRUE(d->items[2].wrap && d->items[2].stretch);
    EXPECT_EQ(l.band(BandKind::PageFooter)->items[0].kind, ItemKind::PageNumber);
    EXPECT_EQ(l.band(BandKind::Title), nullptr);
}

TEST(Layout, FaultsNameTheLayoutAndTheLine)
{
    // Messages are compared whole, line number included. A band left open is reported at the line
    // that opened it, not where the text ran out.
    struct Row {
        const char* name;
        const char* text;
        const char* message;
    } rows[] = {
        {"unknown statement", "page\nfoo x=1", "Грешка в справка „L“, ред 2: непознат ред FOO"},
        {"band not closed", "band detail height=5\n text x=0 y=0 w=1 h=1 : 1",
         "Грешка в справка „L“, ред 1: лентата не е затворена с end"},
        {"item outside a band", "text x=0 y=0 w=1 h=1 : 1", "Грешка в справка „L“, ред 1: непознат ред TEXT"},
        {"missing position", "band detail height=5\ntext y=0 w=1 h=1 : 1\nend",
         "Грешка в справка „L“, ред 2: липсва параметър X"},
        {"text without expression", "band detail height=5\ntext x=0 y=0 w=1 h=1\nend",
         "Грешка в справка „L“, ред 2: липсва израз след ':'"},
        {"not a number", "page width=abc", "Грешка в справка „L“, ред 1: параметърът WIDTH не е число: abc"},
        {"unknown attribute", "page colour=red", "Грешка в справка „L“, ред 1: непознат параметър COLOUR"},
        {"footer of a missing group", "band groupfooter group=x height=5\nend",
         "Грешка в справка „L“, ред 1: няма група x"},
        {"margins eat the page", "page width=20 left=10 right=10",
         "Грешка в справка „L“, ред 1: полетата не оставят място на страницата"},
        {"base without a library", "base Other", "Грешка в справка „L“, ред 1: няма откъде да се вземе основата Other"},
        {"unclosed quote", "band detail height=5\ntext x=0 y=0 w=1 h=1 font=\"Dej : 1\nend",
         "Грешка в справка „L“, ред 2: незатворени кавички"},
    };
    for (const Row& r : rows) {
        try {
            parseLayout("L", r.text);
            // Reached only when parsing succeeds; it records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << r.name << ": no error";
        } catch (const LayoutError& e) {
            EXPECT_STREQ(e.what(), r.message) << r.name;
        }
    }
}

TEST(Layout, BaseGivesWhatTheLayoutDoesNotReplace)
{
    kb::testing::TempDir dir;
    dir.write("BODY", R"(page width=148 height=210
group name=p : zpEgn
band pageheader height=10
  text x=0 y=0 w=100 h=5 : "Обща шапка"
end
band detail height=5
  text x=0 y=0 w=100 h=5 : "стар ред"
end
)");
    dir.write("Era2016", R"(base body
page left=20
band detail height=6
  text x=0 y=0 w=100 h=5 : "нов ред"
end
)");
    const LayoutLibrary lib(dir.path());
    // The folder part of the name is dropped, and the files Era2016 and BODY are found although
    // asked for as ERA2016 and body.
    const Layout l = lib.load("report\\ERA2016");
    EXPECT_EQ(l.name, "ERA2016");
    // The page is merged attribute by attribute: the width of 148 comes from the base, the left
    // margin of 20 from the layout itself.
    EXPECT_DOUBLE_EQ(l.page.width, 148);
    EXPECT_DOUBLE_EQ(l.page.left, 20);
    ASSERT_EQ(l.groups.size(), 1u);
    EXPECT_EQ(l.band(BandKind::PageHeader)->items[0].value.text, "\"Обща шапка\"");
    // A band of the same kind replaces the base's band whole, height and items together.
    EXPECT_EQ(l.band(BandKind::Detail)->items[0].value.text, "\"нов ред\"");
    EXPECT_DOUBLE_EQ(l.band(BandKind::Detail)->height, 6);
}

TEST(Layout, LibraryRefusesCyclesStrayNamesAndMissingFiles)
{
    kb::testing::TempDir dir;
    // A leads to B and B back to a, so the loop is noticed only if names are compared without
    // regard to case.
    dir.write("A", "base B\n");
    dir.write("B", "base a\n");
    const LayoutLibrary lib(dir.path());
    EXPECT_THROW(lib.load("A"), LayoutError);
    try {
        lib.load("report\\..");
        ADD_FAILURE();
    } catch (const LayoutError& e) {
        EXPECT_EQ(e.error(), "недопустимо име на справка");
    }
    try {
        lib.load("Missing");
        ADD_FAILURE();
    } catch (const LayoutError& e) {
        EXPECT_EQ(e.layout(), "Missing");
    }
}

TEST(TextMetrics, BreaksAtLineEndsAndToTheWidth)
{
    const FixedTextMetrics m;
    const Font f{"DejaVu Sans", 10}; // 2 mm a character
    // At 2 mm a character, a width of 15 takes "aaa bbb" (14 mm) but not the next word, and the
    // blank at the break disappears. A width of 8 takes exactly four characters, counted as
    // letters and not as bytes, which is why the Cyrillic word splits four and four.
    struct Row {
        const char* name;
        const char* text;
        double width;
        bool wrap;
        std::vector<std::string> lines;
    } rows[] = {
        {"CR LF lines", "едно\r\nдве\nтри", 100, false, {"едно", "две", "три"}},
        {"empty line kept", "a\r\n\r\nb", 100, true, {"a", "", "b"}},
        {"no wrap keeps long line", "aaa bbb ccc", 8, false, {"aaa bbb ccc"}},
        {"wrap at blanks", "aaa bbb ccc", 15, true, {"aaa bbb", "ccc"}},
        {"word wider than width", "абвгдежз", 8, true, {"абвг", "дежз"}},
        {"fits exactly", "abcd", 8, true, {"abcd"}},
        {"blanks after a break go", "ab    cd", 4, true, {"ab", "cd"}},
        {"empty text is one empty line", "", 10, true, {""}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(breakLines(r.text, r.width, f, m, r.wrap), r.lines) << r.name;
}

} // namespace
} // namespace kb::report
