/*
 * Checks the dispatcher that every report run passes through, first its helper functions and then
 * whole runs. A run checks that there are persons, disables toolbar and tree, prepares the month
 * text and the unit list, calls the branch registered for the report kind, and passes a filled
 * ReportRun to the output stage. Afterwards it enables the tree and toolbar again. The branches
 * here are small lambdas, and a recording host and prompter show the order of calls and the
 * messages.
 */
#include <gtest/gtest.h>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::reports {
namespace {

TEST(Dispatcher, OutputButtonsByKindAndYear)
{
    // The rows come in pairs that change one condition. Kind 7 loses its second button without
    // isEx, kind 22 loses its third without isW, and the third button appears for kind 29 from
    // 2012 and for kind 27 from 2013.
    struct Row {
        int kind, year;
        bool isEx, isW;
        OutputButtons expected;
    } rows[] = {
        {1, 2016, true, true, {true, false, false}},
        {7, 2016, true, true, {true, true, false}},
        {7, 2016, false, true, {true, false, false}},
        {34, 2016, true, true, {false, true, false}},
        {22, 2016, true, true, {true, false, true}},
        {22, 2016, true, false, {true, false, false}},
        {29, 2011, true, true, {true, false, false}},
        {29, 2012, true, true, {true, false, true}},
        {27, 2012, true, true, {true, false, false}},
        {27, 2013, true, true, {true, false, true}},
        {28, 2016, true, true, {true, true, false}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(outputButtons(r.kind, r.year, r.isEx, r.isW), r.expected) << r.kind << " " << r.year;
    EXPECT_EQ(reportKinds().size(), 37u);
    // The list is ordered by kind number and starts at kind 1, so kind 7 stands at index 6.
    EXPECT_EQ(reportKinds()[6].subject, std::string("Ведомост заплати"));
}

TEST(Dispatcher, ScopeBeginsWithTheScopeKey)
{
    EXPECT_TRUE(inScope("_12", "_1"));   // a unit below the scope
    EXPECT_FALSE(inScope("_1", "_12"));  // not above it, as "the shorter of the two" would have it
    // Trailing blanks of a fixed-width key must not count, or a unit would fall outside its own
    // scope.
    EXPECT_TRUE(inScope("_1  ", "_1"));
    EXPECT_TRUE(inScope("_2", ""));      // the whole firm
    EXPECT_FALSE(inScope("_2", "_1"));

    auto name = [](std::string_view key) { return "Звено " + std::string(key); };
    // With the first argument false the marked unit is ignored and the scope is the whole firm: an
    // empty key, whose filter is a pair of quotes.
    const Scope firm = scopeOf(false, {"_1", "Цех", true}, false, "_1", name);
    EXPECT_EQ(firm.cParSel, "");
    EXPECT_EQ(firm.cFilter, "\"\"");
    // The marked node is a person, and its key begins with the personal number. The scope
    // therefore uses the person's unit _11, with the unit's name from the lookup; a marked unit,
    // as below, brings its own text.
    const Scope person = scopeOf(true, {"7501011234_11", "Иван", false}, true, "_11", name);
    EXPECT_EQ(person.cParSel, "_11");
    EXPECT_EQ(person.cFilter, "\"_11\"");
    EXPECT_EQ(person.cZveno, "Звено _11");
    const Scope branch = scopeOf(true, {"_1", "Цех", true}, false, "_1", name);
    EXPECT_EQ(branch.cFilter, "\"_1\"");
    EXPECT_EQ(branch.cZveno, "Цех");
}

data::Cursor unitTree()
{
    using dbf::FieldDef;
    data::Cursor t("zTree", data::makeFields({FieldDef::C("ztKey", 6), FieldDef::C("ztParent", 6),
                                              FieldDef::C("ztText", 30), FieldDef::C("ztSort", 6)}));
    // The first entry fixes the element type as a tuple, and the braces after it convert to that
    // type. The units are out of key order on purpose, so that the sorted result below proves
    // something.
    for (auto [key, parent, text] : {std::tuple{"_2", "", "Склад"}, {"_11", "_1", "Цех 1"}, {"_1", "", "Производство"},
                                     {"", "", "Общо за предприятието"}, {"_3", "", "Празно"}}) {
        data::Record& r = t.append();
        r.set("ztKey", std::string(key));
        r.set("ztParent", std::string(parent));
        r.set("ztText", std::string(text));
    }
    return t;
}

TEST(Dispatcher, UnitsToList)
{
    const data::Cursor tree = unitTree();
    // Keys are padded to the field's width, as they come from the person cursor. Unit _1 has no
    // persons of its own.
    const std::vector<std::string> persons = {"_11   ", "_2    "};
    struct Row {
        const char* name;
        bool unitScope, sbor;
        const char* parSel;
        std::vector<std::string> keys;
    } rows[] = {
        {"firm", false, false, "", {""}},
        {"firm with sums by unit", false, true, "", {"", "_1", "_11", "_2"}},
        {"unit", true, false, "_1", {"_1"}},
        {"unit with sums by unit", true, true, "_1", {"_1", "_11"}},
        {"unit without persons", true, false, "_3", {}},
    };
    for (const Row& r : rows) {
        const data::Cursor w = buildWrzTree(tree, persons, r.unitScope, r.sbor, r.parSel);
        std::vector<std::string> keys;
        for (const data::Record& x : w)
            keys.emplace_back(text::trim(x["ztKey"].asText()));
        EXPECT_EQ(keys, r.keys) << r.name;
    }
}

// Writes the calls into one text in the order they arrive, so a test can compare the whole
// sequence at once.
class Host final : public DispatcherHost {
public:
    void enableTree(bool on) override { log += on ? "tree+ " : "tree- "; }
    void enableToolbar(bool on) override { log += on ? "tool+ " : "tool- "; }
    MarkedNode markedNode() const override { return node; }
    void locatePerson() override { log += "locate "; }
    std::string log;
    MarkedNode node;
};

class Run : public ::testing::Test {
protected:
    Run()
    {
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->CurGod = 2016;
        z.oOb->CurMes = 3;
        // Months count from 1 and Mesec from 0, so month 3 is at index 2.
        z.oOb->Mesec[2] = "Март";
    }
    void persons(std::initializer_list<const char*> units)
    {
        using dbf::FieldDef;
        z.wzPerson = std::make_unique<data::Cursor>(
            "wzPerson", data::makeFields({FieldDef::C("zpEgn", 10), FieldDef::C("zpParent", 6)}));
        for (const char* u : units)
            z.wzPerson->append().set("zpParent", std::string(u));
    }
    // The order of these members matters: z is built from prompter and shell, and d from z and
    // host, and members are initialised in the order they are declared.
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
    Host host;
    Dispatcher d{z, host};
};

TEST_F(Run, NoPersonsEndsAtOnce)
{
    d.run(7, Output::Print, false, false, unitTree);
    EXPECT_EQ(prompter.last().text, MsgNoData);
    EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);
    // The empty log shows that the check for persons comes before anything is disabled, so there
    // is nothing to enable again.
    EXPECT_EQ(host.log, "");
}

TEST_F(Run, HeadBranchOutputAndEnd)
{
    persons({"_11", "_2"});
    std::string seen;
    d.addBranch(7, [&](ReportRun& r) {
        seen = r.cMesec + " " + std::to_string(r.wrzTree.size()) + " " + r.vars.find("cMesec")->asText();
        r.cRep = "report\\VedZapl";
        r.cSubject = "Ведомост заплати";
    });
    int outputs = 0;
    d.setOutputStage(Output::Print, [&](ReportRun& r) { outputs += r.cRep == "report\\VedZapl"; });
    d.run(7, Output::Print, false, true, unitTree);
    // Sums by unit are on, so the four units are the whole firm, _1, _11 and _2. The month text
    // must reach the branch both as a field and as a variable for the layout.
    EXPECT_EQ(seen, "Март'2016г. 4 Март'2016г.");
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(host.log, "tool- tree- tree+ locate tool+ ");
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(Run, NothingToOutputCancelledMissingAndFailingBranches)
{
    persons({"_1"});
    // An empty cRep means there is nothing to print. With lIzbor left as it was, the user is told
    // so; with lIzbor false the run ends silently, since the user cancelled.
    d.addBranch(9, [](ReportRun&) {});                          // went ahead, nothing found
    d.addBranch(11, [](ReportRun& r) { r.lIzbor = false; });    // cancelled dialog
    d.addBranch(13, [](ReportRun&) { throw std::runtime_error("Грешка в данните."); });
    d.run(9, Output::Print, false, false, unitTree);
    EXPECT_EQ(prompter.last().text, MsgNothingInLimits);
    prompter.clear();
    d.run(11, Output::Print, false, false, unitTree);
    EXPECT_TRUE(prompter.shown().empty());
    // The exception must not leave run: its text becomes the message, and the tree and toolbar are
    // still enabled again.
    d.run(13, Output::Print, false, false, unitTree);
    EXPECT_EQ(prompter.last().text, "Грешка в данните.");
    // No branch is registered for kind 5, so the message names the report and says that it is not
    // included.
    d.run(5, Output::Print, false, false, unitTree);
    EXPECT_EQ(prompter.last().text,
              "Удостоверение за болнични: операцията още не е включена в тази версия на програмата. Нищо не е променено.");
    // Every run that got past the head gave the tree and the toolbar back.
    EXPECT_EQ(host.log, std::string("tool- tree- tree+ locate tool+ ").append(
                            "tool- tree- tree+ locate tool+ tool- tree- tree+ locate tool+ tool- tree- tree+ locate tool+ "));
}

TEST_F(Run, Kind29InTheYearsOfTheMonthlyCertificate)
{
    persons({"_1"});
    int ran = 0;
    // Adds 1 only if the branch of kind 4 runs with lSlBlMs set, while the branch of kind 29 adds
    // 10.
    d.addBranch(4, [&](ReportRun& r) { ran += r.vars.find("lSlBlMs")->asLogical(); });
    d.addBranch(29, [&](ReportRun&) { ran += 10; });
    d.run(29, Output::Print, false, false, unitTree); // 2016: its own branch
    z.oOb->CurGod = 2013;
    d.run(29, Output::Print, false, false, unitTree);
    // 10 from 2016 and 1 from 2013. A second run of the kind 29 branch would give 20, and a
    // missing flag would give 10.
    EXPECT_EQ(ran, 11);
}

} // namespace
} // namespace kb::reports
