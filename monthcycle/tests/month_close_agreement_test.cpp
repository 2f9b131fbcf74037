// The month closing applies an additional agreement of the new month once
// the employment's new month is stored.

#include "monthcycle/month_close.h"

#include <gtest/gtest.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/zformc.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"

namespace kb::monthcycle {
namespace {

using data::Value;
using payroll::test::Firm;
using payroll::test::ymd;

// Stands in for the user at the calendar step: the proposed day map goes back unchanged, so the
// new month has the calendar the closing itself worked out.
class CalendarAsProposed final : public CloseHost {
public:
    void setToolbar(bool) override {}
    void reopenFirm() override {}
    std::string nextCalendar(const CalendarProposal& p) override { return p.vidDen; }
};

// Opens zPerson anew on each call, so the result is what the closing has stored. The first row
// with this zpEgn decides; when there is none, the empty text looks the same as a blank field.
std::string employmentText(const Firm& f, std::string_view field, const std::string& egn)
{
    kb::dbf::Table t = data::openTable(f.folder(), "zPerson");
    for (const auto& r : data::readRows(t))
        if (std::string(text::trim(r.record.get("zpEgn").asText())) == egn) {
            // Number fields are cut to their whole part, so 2300.0 comes back as "2300".
            const Value& v = r.record.get(field);
            return v.isText() ? std::string(text::trim(v.asText())) : std::to_string(int(v.asNumber()));
        }
    return {};
}

TEST(CloseAgreement, TheNewMonthsAgreementTakesThePositionAndSalary)
{
    if (Firm::builtTemplate().empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm f(payroll::test::december2026());
    f.useTemplate(Firm::builtTemplate());
    f.open();
    payroll::test::Person p;
    p.egn = "8001010000";
    p.percents = payroll::test::percents2024();
    p.akn = {payroll::test::line("001")};
    p.post = ymd(2020, 3, 2);
    f.storePerson(p);
    f.buildCursor();
    data::createTable(f.folder(), data::tableDef("UVED62")).close();
    kb::dbf::Table t = data::openTable(f.folder(), "UVED62");
    // The agreement is dated 11 January 2027, inside the month that closing December 2026 opens.
    kb::testing::appendNamedRows(
        t, {{{"uParent", Value(p.parent)}, {"Egn", Value(p.egn)}, {"KKor", Value("0")}, {"TDoc", Value("2")},
             {"Ch_Dlg", Value(true)}, {"ODog", Value(" 1")}, {"DataDpSp", Value(ymd(2027, 1, 11))},
             {"NewZap", Value(2300.0)}, {"NewDlg", Value("25126003")}}});
    t.close();

    CalendarAsProposed host;
    // One Yes is for the closing's confirmation, the other for the question about the agreement.
    f.prompter.script({frame::Answer::Yes, frame::Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    // Searched among all the texts shown, so the question's place between the closing's other
    // messages does not matter.
    bool asked = false;
    for (const auto& s : f.prompter.shown())
        asked = asked || s.text == "Желаете ли да отразя промените на Иван Петров Иванов направени в "
                                   "допълнителното споразумение?";
    EXPECT_TRUE(asked);
    EXPECT_EQ(employmentText(f, "zpDlag", p.egn), "25126003");
    EXPECT_EQ(employmentText(f, "zpOsnZap", p.egn), "2300");
}

} // namespace
} // namespace kb::monthcycle
