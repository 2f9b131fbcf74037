// What stored expressions reach of the context itself: the tree's selection
// under zFormc.Ole1 and the open dialog under zFormc.oVh.

#include <gtest/gtest.h>

#include "data/expr/eval_error.h"
#include "data/expr/object.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::frame::test {
namespace {

// A dialog's boxes as a dialog lends them.
struct Boxes {
    double cDn = 0;
    std::string cBr;
};

const expr::Members& boxesMembers()
{
    static const expr::Members table = expr::ClassMembers<Boxes>()
                                           .field("cDn", &Boxes::cDn, expr::Access::Writable)
                                           .field("cBr", &Boxes::cBr)
                                           .build();
    return table;
}

struct Context : ::testing::Test {
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    ZFormc z{prompter, shell};
    ExpressionHost& host = expressions(z);

    expr::Value eval(const char* text) { return host.evaluator().evaluate(text, host.environment()); }
    expr::ErrorKind failure(const char* text)
    {
        try {
            eval(text);
        } catch (const expr::EvalError& e) {
            return e.kind();
        }
        ADD_FAILURE() << text << " evaluated";
        return expr::ErrorKind::Syntax;
    }
};

TEST_F(Context, TheTreeSelectionAsOle1)
{
    z.Egn = "8001010000";
    z.Par = "_2";
    EXPECT_EQ(eval("zFormc.Ole1.Egn").asText(), "8001010000");
    EXPECT_EQ(eval("zformc.ole1.PAR").asText(), "_2");
    // A unit selected: no person; the change is seen by the next evaluation.
    z.Egn.clear();
    EXPECT_TRUE(eval("EMPTY(zFormc.Ole1.Egn)").asLogical());
    EXPECT_EQ(eval("zFormc.Ole1.Sel").asText(), "_2");
    z.SelUnit = "_1"; // a unit with sub-units: Par stays empty
    z.Par.clear();
    EXPECT_EQ(eval("zFormc.Ole1.Sel").asText(), "_1");
    z.SelUnit.clear();
    z.Egn = "8001010000";
    z.Par = "_2";
    EXPECT_EQ(eval("zFormc.Ole1.Sel").asText(), "8001010000_2");
    z.Egn.clear();
    // Not writable from a stored text.
    EXPECT_THROW(host.evaluator().assign("zFormc.Ole1.Egn", expr::Value(std::string("7001010000")), host.environment()),
                 expr::EvalError);
    EXPECT_EQ(z.Egn, "");
}

TEST_F(Context, TheOpenDialogAsOVh)
{
    EXPECT_EQ(failure("zFormc.oVh.cDn"), expr::ErrorKind::UnknownMember); // no dialog open
    Boxes editor{3, "2"};
    expr::Bound<Boxes> editorObject(editor, boxesMembers());
    {
        DialogSlot open(z, editorObject);
        EXPECT_DOUBLE_EQ(eval("zFormc.oVh.cDn + 1").asNumber(), 4);
        host.evaluator().assign("zFormc.oVh.cDn", expr::Value(5.0), host.environment());
        EXPECT_DOUBLE_EQ(editor.cDn, 5);
        Boxes inner{0, "7"};
        expr::Bound<Boxes> innerObject(inner, boxesMembers());
        {
            DialogSlot nested(z, innerObject); // a dialog opened from the editor
            EXPECT_EQ(eval("zFormc.oVh.cBr").asText(), "7");
        }
        EXPECT_EQ(eval("zFormc.oVh.cBr").asText(), "2"); // the editor's again
    }
    EXPECT_EQ(z.oVh, nullptr);
    EXPECT_EQ(failure("zFormc.oVh.cBr"), expr::ErrorKind::UnknownMember);
}

} // namespace
} // namespace kb::frame::test
