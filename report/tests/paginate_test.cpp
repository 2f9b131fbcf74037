/*
 * Runs layouts over rows held in memory and checks the pages that come out. A test sets variables
 * in vars and calls the fixture's run, which parses the layout text and hands it with the rows,
 * the evaluator and the metrics to paginate. The resulting Document is compared with a stored
 * golden dump, with exact positions in millimetres, or with both. Failing expressions are expected
 * as LayoutError from the same run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "report/layout.h"
#include "report/paginate.h"

namespace kb::report {
namespace {

// The golden dump of a test, or the actual dump written beside the test
// program (to compare or to take over) when it differs.
void expectGolden(const std::string& name, const std::string& actual)
{
    // The golden file is looked up in the source tree, so the working folder does not matter for
    // reading; the actual dump goes to the working folder.
    const std::filesystem::path golden = std::filesystem::path(KB_SOURCE_DIR) / "report/tests/golden" / (name + ".txt");
    std::ifstream in(golden, std::ios::binary);
    std::ostringstream expected;
    // A golden file that cannot be opened leaves the expected text empty, so a new test fails once
    // and leaves its dump ready to be taken over. Both streams are binary, which makes line
    // endings part of the comparison.
    expected << in.rdbuf();
    if (expected.str() != actual) {
        std::ofstream(name + ".actual.txt", std::ios::binary) << actual;
        ADD_FAILURE() << "page dump differs from " << golden << "; actual in " << name << ".actual.txt";
    }
}

struct Person {
    const char* unit;
    const char* name;
    double sum;
};

// Keeps the order given; the tests list the people of one unit next to each other.
RowList rowsOf(std::initializer_list<Person> persons)
{
    RowList rows;
    for (const Person& p : persons) {
        expr::FieldMap& r = rows.rows.emplace_back();
        r.set("zpParent", std::string(p.unit));
        r.set("zkName", std::string(p.name));
        r.set("nSuma", p.sum);
    }
    return rows;
}

class Paginate : public ::testing::Test {
protected:
    Document run(const std::string& text, const RowSource& rows)
    {
        // The name Vedom is what the failing expressions test expects back from the error.
        const Layout layout = parseLayout("Vedom", text);
        expr::Environment env;
        // The environment gets the address of vars, so what a test sets before run is visible to
        // the expressions.
        env.setComputation(&vars);
        return paginate(layout, rows, evaluator, env, metrics);
    }

    // Must stay above evaluator, which is constructed from it; members are built in order of
    // declaration. It is left empty, so an expression that calls a procedure such as Izch_DA
    // fails.
    expr::Procedures procedures;
    expr::Evaluator evaluator{procedures};
    expr::Computation vars;
    FixedTextMetrics metrics; // 10 points: 2 mm characters, 4 mm lines
};

// Leaves 70 mm of height between the margins. nSum and nCnt start again with each unit, while nAll
// has no reset and runs over the whole report.
const char* const GroupedSheet = R"(page width=100 height=80 left=10 right=10 top=5 bottom=5
group name=unit : zpParent
var name=nSum calc=sum reset=unit : nSuma
var name=nAll calc=sum : nSuma
var name=nCnt calc=count reset=unit
band title height=8
  text x=0 y=0 w=80 h=6 size=12 bold align=center : "Ведомост " + cMesec
end
band pageheader height=5
  text x=0 y=0 w=40 h=4 : "Име"
  text x=40 y=0 w=40 h=4 align=right : "Сума"
  line x=0 y=4.5 x2=80 y2=4.5 width=0.3
end
band groupheader group=unit height=5
  text x=0 y=0 w=80 h=4 bold : "Звено " + zpParent
end
band detail height=4
  text x=0 y=0 w=30 h=4 wrap stretch : zkName
  text x=40 y=0 w=40 h=4 align=right : STR(nSuma, 8, 2)
  text x=36 y=0 w=4 h=4 when=(nSuma > 100) : "*"
end
band groupfooter group=unit height=5
  box x=0 y=0 w=80 h=5
  text x=0 y=0.5 w=80 h=4 align=right : "Общо " + ALLTRIM(STR(nCnt)) + ": " + STR(nSum, 8, 2)
end
band pagefooter height=5
  pageno x=0 y=0 w=80 h=4 align=center : "стр. {p} от {n}"
end
band summary height=5
  text x=0 y=0 w=80 h=4 align=right : "Всичко: " + STR(nAll, 8, 2)
end
)";

TEST_F(Paginate, GroupedSheetOverTwoPages)
{
    vars.set("cMesec", "Март'2016г.");
    // Unit _1 has 6 rows adding up to 450.50 and unit _2 has 5 adding up to 15.00, together
    // 465.50. The long name has 32 characters where its 30 mm column holds 15, so that row
    // stretches to three lines, 12 mm. All bands together need 95 mm against the 70 available,
    // hence two pages.
    const RowList rows = rowsOf({
        {"_1", "Иван Петров", 100},
        {"_1", "Мария Иванова Георгиева-Стоянова", 250.5},
        {"_1", "Петър", 10},
        {"_1", "Стоян", 20},
        {"_1", "Георги", 30},
        {"_1", "Елена", 40},
        {"_2", "Анна", 1},
        {"_2", "Борис", 2},
        {"_2", "Васил", 3},
        {"_2", "Галя", 4},
        {"_2", "Деси", 5},
    });
    const Document doc = run(GroupedSheet, rows);
    ASSERT_EQ(doc.pages.size(), 2u);
    expectGolden("grouped_sheet", dumpPages(doc));
}

TEST_F(Paginate, NoRowsGivesTitleHeadersAndSummary)
{
    vars.set("cMesec", "Март'2016г.");
    const Document doc = run(GroupedSheet, RowList());
    ASSERT_EQ(doc.pages.size(), 1u);
    expectGolden("grouped_sheet_empty", dumpPages(doc));
}

TEST_F(Paginate, GroupOnNewPageAndColumnsAcross)
{
    const Document doc = run(R"(page width=100 height=100 left=10 right=10 top=10 bottom=10
columns count=2 gap=4
group name=unit newpage : zpParent
band pageheader height=5
  text x=0 y=0 w=80 h=4 : "Фишове"
end
band groupheader group=unit height=6
  text x=0 y=0 w=80 h=4 : zpParent
end
band detail height=20
  box x=0 y=0 w=38 h=20
  text x=1 y=1 w=36 h=4 : zkName
end
)",
                             rowsOf({{"_1", "А", 1}, {"_1", "Б", 1}, {"_1", "В", 1}, {"_2", "Г", 1}}));
    // Compared before the page count is asserted, so a differing dump is written even when the
    // number of pages is wrong.
    expectGolden("columns_new_page", dumpPages(doc));
    ASSERT_EQ(doc.pages.size(), 2u);
    // Two payslips a row, 38 mm wide with a 4 mm gap; the third starts a new row.
    const auto& p1 = doc.pages[0].items;
    // Items 0 and 1 are the page header and the group header; each payslip then adds a box and a
    // text, so the boxes are items 2, 4 and 6. The second box stands at 10 + 38 + 4 = 52. The
    // first row begins at 10 + 5 + 6 = 21 and the next at 21 + 20 = 41.
    EXPECT_DOUBLE_EQ(p1[2].x, 10);
    EXPECT_DOUBLE_EQ(p1[4].x, 52);
    EXPECT_DOUBLE_EQ(p1[4].y, 21);
    EXPECT_DOUBLE_EQ(p1[6].x, 10);
    EXPECT_DOUBLE_EQ(p1[6].y, 41);
}

TEST_F(Paginate, BandWhenAndDetailTallerThanThePageStillPrints)
{
    const Document doc = run(R"(page width=100 height=50 left=0 right=0 top=0 bottom=0
band detail height=80 when=(nSuma > 0)
  text x=0 y=0 w=80 h=4 : zkName
end
)",
                             rowsOf({{"", "А", 1}, {"", "Б", 0}, {"", "В", 2}}));
    // A band of 80 mm fits no page of 50 mm, so it is placed on a page of its own instead of being
    // put off again and again. The row with sum 0 fails the condition and takes no page.
    ASSERT_EQ(doc.pages.size(), 2u);
    ASSERT_EQ(doc.pages[0].items.size(), 1u);
    EXPECT_EQ(doc.pages[0].items[0].lines, std::vector<std::string>{"А"});
    EXPECT_EQ(doc.pages[1].items[0].lines, std::vector<std::string>{"В"});
}

// A stretched text of three lines (4 mm each) pushes what lies below it down
// by 8 mm, the line under that too, and the band grows; the text beside it stays.
TEST_F(Paginate, AStretchedTextPushesDownWhatLiesBelowIt)
{
    const Document doc = run(R"(page width=100 height=80 left=0 right=0 top=0 bottom=0
band detail height=10
  text x=0 y=0 w=20 h=4 wrap stretch : zkName
  text x=40 y=0 w=20 h=4 : "до"
  text x=0 y=5 w=40 h=4 : "под"
  line x=0 y=9.5 x2=40 y2=9.5
end
)",
                             rowsOf({{"", "Клас за прослужено време", 1}, {"", "Б", 2}}));
    ASSERT_EQ(doc.pages.size(), 1u);
    const std::vector<PlacedItem>& items = doc.pages[0].items;
    ASSERT_EQ(items.size(), 8u);
    // The 20 mm column holds ten characters, so the breaks fall after "Клас за" and after
    // "прослужено". Every row places four items, which makes items 4 to 7 the second row.
    EXPECT_EQ(items[0].lines.size(), 3u);
    EXPECT_DOUBLE_EQ(items[1].y, 0);    // beside: not moved
    EXPECT_DOUBLE_EQ(items[2].y, 13);   // 5 + 8
    EXPECT_DOUBLE_EQ(items[3].y, 17.5); // 9.5 + 8
    EXPECT_DOUBLE_EQ(items[4].y, 18);   // the next row after a band of 10 + 8
    EXPECT_DOUBLE_EQ(items[6].y, 23);   // one line: nothing moved
}

TEST_F(Paginate, FailingExpressionStopsWithLayoutLineAndExpression)
{
    // The line is that of the statement holding the expression, counted from 1. A number is not
    // accepted as a condition: nSuma is 1 here and still fails.
    struct Row {
        const char* name;
        const char* text;
        int line;
        const char* expression;
    } rows[] = {
        {"type mismatch in an item", "band detail height=4\n text x=0 y=0 w=9 h=4 : zkName + 1\nend", 2, "zkName + 1"},
        {"unknown name in a condition", "band detail height=4\n text x=0 y=0 w=9 h=4 when=(nNone > 1) : zkName\nend",
         2, "nNone > 1"},
        {"condition not logical", "band detail height=4 when=(nSuma)\nend", 1, "nSuma"},
        {"group key", "group name=g : zkName(\nband detail height=4\nend", 1, "zkName("},
        {"unregistered procedure", "band detail height=4\n text x=0 y=0 w=9 h=4 : Izch_DA()\nend", 2, "Izch_DA()"},
        {"sum of a text", "var name=s calc=sum : zkName\nband detail height=4\nend", 1, "zkName"},
    };
    for (const Row& r : rows) {
        try {
            // One row is supplied so that the detail expressions, the group key and the sum have
            // something to be evaluated on.
            run(r.text, rowsOf({{"_1", "Иван", 1}}));
            ADD_FAILURE() << r.name << ": no error";
        } catch (const LayoutError& e) {
            EXPECT_EQ(e.layout(), "Vedom") << r.name;
            EXPECT_EQ(e.line(), r.line) << r.name;
            EXPECT_EQ(e.expression(), r.expression) << r.name;
            EXPECT_FALSE(e.error().empty()) << r.name;
            EXPECT_NE(std::string(e.what()).find(r.expression), std::string::npos) << r.name;
        }
    }
}

} // namespace
} // namespace kb::report
