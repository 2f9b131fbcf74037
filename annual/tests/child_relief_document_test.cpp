// The child relief declaration filled into the shipped templates: the
// cells, check boxes and per-cell characters of each table, the blocks of
// four children, and the document's file in ZapWord\<personal number>\ of a
// temporary firm, read back through LibreOffice.

#include <gtest/gtest.h>

#include <filesystem>

#include "annual/child_relief_document.h"
#include "platform/docx.h"
#include "tests/support/office_convert.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::annual {
namespace {

namespace fs = std::filesystem;

// The tests run on the templates in the build tree's Empty\NewData, so every table, row and column
// number below is a position in those documents.
const fs::path Templates = fs::path(KB_BINARY_DIR) / "Empty" / "NewData";
const OtherParent Mother{"8807051235", 1, "Мария", "Георгиева", "Николова"};
const DeclarationFirm Firm{"Демо ООД", "121212121", "Иван Петров", "главен счетоводител"};
// The last member marks a foreigner: true here gives "3" in cell (4, 1, 14) and ticks the second
// box of row 4, while the false in the art. 22г test gives "1" and the first box.
const Declarant Peter{"7503120443", {"Петър", "Иванов", "Стоянов", true}};

// Opens a fresh copy in memory for each test, so cells filled by one test never show in another;
// the stem alone chooses the article's template.
docx::Document blank(bool cl22g)
{
    return docx::Document::open(Templates / "WordDoc" / (declarationStem(cl22g) + ".docx"));
}

// Builds a child whose fields agree with each other: the birth date comes from the personal
// number, and with another parent the situation is "01" and egn2 repeats that parent's number.
// Without one the situation is "75" and egn2 stays empty.
ListedChild child(const std::string& egn, const std::string& name, const std::optional<OtherParent>& parent)
{
    ListedChild l;
    l.child.egnD = egn;
    l.child.imeD = name;
    l.child.prezD = "Петров";
    l.child.famD = "Стоянов";
    l.child.rd = childBirthDate(egn);
    l.child.typR = "01";
    l.child.drVid = parent ? "01" : "75";
    if (parent)
        l.child.egn2 = parent->egn;
    l.parent = parent;
    return l;
}

// The characters of `n` cells from `column` on.
std::string chars(const docx::Document& d, int table, int row, int column, int n)
{
    std::string s;
    // Each character sits in a cell of its own. Empty cells add nothing to the result, so an
    // expected "" means that all `n` cells are empty.
    for (int c = column; c < column + n; ++c)
        s += d.cell(table, row, c);
    return s;
}

// The declaration's date, 12.01.2016, differs from the form's own, 20.01.2016, so a mix-up of the
// two would show in tables 7 and 9.
DeclarationForm form(bool cl22g)
{
    DeclarationForm f;
    f.year = 2015;
    f.declaration.cl22g = cl22g;
    f.declaration.brTelk = cl22g ? 1 : 0;
    f.declaration.brDekDR = 1;
    f.declaration.dkDt = *Date::fromYmd(2016, 1, 12);
    f.date = *Date::fromYmd(2016, 1, 20);
    f.declaring = Mother;
    f.declaringRole = 1;
    return f;
}

TEST(ChildReliefDocument, FourChildrenUnderArticle22v)
{
    // In these numbers the month carries 40 for births from 2000 on: "104512..." is 12.05.2010,
    // which the first block must show as 12052010.
    std::vector<ListedChild> kids{child("1045120001", "Иван", Mother), child("1245120002", "Елена", Mother),
                                  child("1345120003", "Петя", Mother), child("1445120004", "Георги", Mother)};
    // Each child departs from the defaults in one field only, so a ticked or empty box further
    // down can be traced to one block and one field.
    kids[0].child.mld = false;
    kids[1].child.typR = "04";
    kids[2].child.priRod = false;
    kids[3].child.drVid = "77";
    DeclarationForm f = form(false);
    f.extraRows = 4;
    docx::Document d = blank(false);
    fillDeclaration(d, Firm, Peter, f, kids);

    // The other checks address tables by number, so a different count stops the test here.
    ASSERT_EQ(d.tableCount(), 9);
    // The employer and the declarant.
    EXPECT_EQ(d.cell(2, 2, 2), "Демо ООД");
    EXPECT_EQ(chars(d, 2, 3, 2, 9), "121212121");
    EXPECT_EQ(d.cell(2, 5, 2), "Иван Петров, главен счетоводител");
    EXPECT_EQ(chars(d, 4, 1, 3, 10), "7503120443");
    EXPECT_EQ(d.cell(4, 1, 14), "3") << "a foreigner";
    EXPECT_EQ(d.cell(4, 3, 4), "Стоянов");
    EXPECT_TRUE(d.cellCheckBoxTicked(4, 4, 2, 2));
    EXPECT_FALSE(d.cellCheckBoxTicked(4, 4, 2, 1));

    // Four blocks of twelve rows, each keeping the block's cells.
    ASSERT_EQ(d.rowCount(5), 48);
    EXPECT_EQ(d.cell(5, 1, 1), "Таблица 1");
    EXPECT_EQ(d.cell(5, 37, 1), "Таблица 4");
    EXPECT_EQ(d.cell(5, 3, 1), "Иван");
    // The label shares its row with the name; the digits go into the row below, so filling them
    // must leave the label as it was.
    EXPECT_EQ(d.cell(5, 3, 4), "6.4. EГН");
    EXPECT_EQ(chars(d, 5, 16, 4, 10), "1245120002") << "the second child's number from column 4";
    EXPECT_EQ(chars(d, 5, 6, 1, 8), "12052010");
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 5, 2, 2)) << "not resident";
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 17, 2, 1));
    // Row 13 is the second block's first row, 12 + 1; relation "04" ticks the fourth box, and the
    // first one, which "01" would tick, stays empty.
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 13, 3, 4)) << "relation 04";
    EXPECT_FALSE(d.cellCheckBoxTicked(5, 13, 3, 1));
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 7, 1, 1));
    EXPECT_FALSE(d.cellCheckBoxTicked(5, 31, 1, 1)) << "the third child is maintained by the state";
    EXPECT_EQ(d.cell(5, 9, 2), "Георгиева");
    EXPECT_EQ(chars(d, 5, 10, 4, 10), "8807051235");
    // Row 47 is row 11 of the fourth block, 36 + 11, and 77 - 74 = 3 picks the box. The first
    // child's "01" has no box of its own.
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 47, 1, 3)) << "situation 77: its check box 77 - 74";
    EXPECT_FALSE(d.cellCheckBoxTicked(5, 11, 1, 1)) << "situation 01 ticks none";

    // Part III under art. 22в starts with the other parent's declaration.
    EXPECT_TRUE(d.cellCheckBoxTicked(6, 2, 3, 1));
    EXPECT_EQ(d.cell(6, 2, 4), "1");
    EXPECT_FALSE(d.cellCheckBoxTicked(6, 3, 3, 1));
    EXPECT_EQ(d.cell(6, 3, 4), "0");
    EXPECT_TRUE(d.cellCheckBoxTicked(6, 4, 3, 1)) << "four children: the additional rows";
    EXPECT_EQ(d.cell(6, 4, 4), "4");
    EXPECT_EQ(chars(d, 7, 2, 2, 8), "20012016");

    // The other parent's declaration lists three of its four children.
    EXPECT_EQ(d.cell(8, 1, 1), "Мария");
    EXPECT_EQ(d.cell(8, 1, 4), "4. EГН");
    EXPECT_EQ(chars(d, 8, 2, 4, 10), "8807051235");
    EXPECT_TRUE(d.cellCheckBoxTicked(8, 3, 1, 1));
    // The children of table 8 begin in rows 5, 7 and 9, each with its number one row lower. The
    // third child is therefore the last that fits, and the fourth only ticks the box in row 11.
    EXPECT_EQ(d.cell(8, 9, 1), "Петя");
    EXPECT_EQ(d.cell(8, 9, 4), "8.4. EГН");
    EXPECT_EQ(chars(d, 8, 10, 4, 10), "1345120003");
    EXPECT_TRUE(d.cellCheckBoxTicked(8, 11, 1, 1)) << "more than three";
    EXPECT_EQ(chars(d, 9, 2, 2, 8), "12012016");

    const std::string text = d.text();
    EXPECT_NE(text.find("за 2015 г."), std::string::npos);
    EXPECT_EQ(text.find('~'), std::string::npos);
}

TEST(ChildReliefDocument, Article22gNotToTheEmployer)
{
    // Only the first child has another parent, so the same document shows both a filled and an
    // empty set of parent cells.
    std::vector<ListedChild> kids{child("1045120001", "Иван", Mother), child("1245120002", "Елена", std::nullopt)};
    DeclarationForm f = form(true);
    f.declaration.zaRab = false;
    f.extraRows = 2;
    docx::Document d = blank(true);
    fillDeclaration(d, Firm, {"7503120443", {"Петър", "Иванов", "Стоянов", false}}, f, kids);

    EXPECT_EQ(d.cell(2, 2, 2), "") << "the employer only when the declaration goes to it";
    EXPECT_EQ(d.cell(4, 1, 14), "1");
    EXPECT_TRUE(d.cellCheckBoxTicked(4, 4, 2, 1));
    ASSERT_EQ(d.rowCount(5), 24);
    // Rows 21 and 22 are rows 9 and 10 of the second block, where the other parent's name and
    // number would stand.
    EXPECT_EQ(d.cell(5, 21, 1), "") << "no other parent: its rows stay empty";
    EXPECT_EQ(chars(d, 5, 22, 4, 10), "");
    EXPECT_TRUE(d.cellCheckBoxTicked(5, 23, 1, 1)) << "situation 75";
    // Part III under art. 22г: the disability decisions first.
    EXPECT_TRUE(d.cellCheckBoxTicked(6, 2, 3, 1));
    EXPECT_EQ(d.cell(6, 2, 4), "1");
    EXPECT_EQ(d.cell(6, 3, 4), "1");
    // extraRows is 2 here, yet nothing is written: the number alone does not make the row appear.
    EXPECT_EQ(d.cell(6, 5, 4), "") << "two children need no additional rows under art. 22г";
    EXPECT_EQ(d.cell(8, 5, 1), "Иван");
    EXPECT_EQ(d.cell(8, 7, 1), "") << "the second child has no other parent";
    EXPECT_FALSE(d.cellCheckBoxTicked(8, 9, 1, 1));
}

// The steps build on one another in one temporary firm: refused numbers, the first document, the
// question about replacing it, then a missing template.
TEST(ChildReliefDocument, TheFileInThePersonsFolder)
{
    testing::TempDir firm;
    test::RecordingPrompter prompter;
    test::RecordingShell shell;
    const Date today = *Date::fromYmd(2016, 1, 20);
    const std::vector<ListedChild> kids{child("1045120001", "Иван", Mother)};
    // The date is the same in every call, so two calls for one person and article aim at the same
    // file name.
    auto make = [&](const Declarant& who, const DeclarationFirm& data, const fs::path& templates = Templates,
                    bool cl22g = false) {
        return makeDeclarationDocument(firm.path(), templates, prompter, shell, today, data, who, form(cl22g), kids);
    };

    // A number that is not ten digits names no folder.
    for (const char* egn : {"12345", "..\\..\\7503"}) {
        prompter.clear();
        EXPECT_FALSE(make({egn, Peter.person}, Firm)) << egn;
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].text, "ЕГН на декларатора не е от 10 цифри. Документът не е създаден.");
    }
    // The number is checked before any folder is created.
    EXPECT_FALSE(fs::exists(firm.path() / "ZapWord"));

    const auto made = make(Peter, Firm);
    const fs::path file = firm.path() / "ZapWord" / "7503120443" / "dekl-detsa_20160120.docx";
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, file);
    ASSERT_EQ(shell.opened().size(), 1u);
    EXPECT_EQ(shell.opened()[0].target, file.string());
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";

    // The day's document exists: No keeps it, Yes makes it again.
    const DeclarationFirm other{"Друга ЕООД", "131313131", "Анна", "счетоводител"};
    prompter.clear();
    prompter.script({frame::Answer::No});
    EXPECT_FALSE(make(Peter, other));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text,
              "Декларацията вече е създадена. Желаете ли да я изтрия и да я създам отново?");
    EXPECT_EQ(docx::Document::open(file).cell(2, 2, 2), "Демо ООД");
    prompter.script({frame::Answer::Yes});
    EXPECT_TRUE(make(Peter, other));
    EXPECT_EQ(docx::Document::open(file).cell(2, 2, 2), "Друга ЕООД");

    // A missing template is said; nothing is made.
    testing::TempDir none;
    prompter.clear();
    // Art. 22г has a file name not used so far, so the question about an existing document cannot
    // come before the message on the template.
    EXPECT_FALSE(make(Peter, Firm, none.path(), true));
    ASSERT_EQ(prompter.shown().size(), 1u);
    // rfind from position 0 tests the beginning only, since the message ends with a temporary path
    // that changes from run to run.
    EXPECT_EQ(prompter.shown()[0].text.rfind("Липсва макетен файл dekl-detsa22g_.docx в папка ", 0), 0u);
    EXPECT_FALSE(fs::exists(file.parent_path() / "dekl-detsa22g_20160120.docx"));

    // GTEST_SKIP leaves the test, so whatever can be checked without LibreOffice has to stand
    // above it.
    if (!testing::officeAvailable())
        GTEST_SKIP() << "no LibreOffice";
    const std::string pdf = testing::officePdfText(file);
    EXPECT_NE(pdf.find("ДЕКЛАРАЦИЯ"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("Друга ЕООД"), std::string::npos);
    EXPECT_NE(pdf.find("за 2015 г."), std::string::npos);
    EXPECT_EQ(pdf.find('~'), std::string::npos);
}

} // namespace
} // namespace kb::annual
