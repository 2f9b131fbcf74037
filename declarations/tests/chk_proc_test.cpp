// The checks of a person's month before the declarations, on months
// computed by the payroll fixture and then changed in place where a case is
// about one value (a percent, the days, an income, the year).

#include <gtest/gtest.h>

#include <functional>

#include "calendar/kalen.h"
#include "declarations/osg_prf.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "declarations/tests/person_month.h"

namespace kb::declarations::test {
namespace {

using data::Value;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;
using payroll::test::ymd;
using Checked = PersonMonth;

// One run of chkProc. `before` changes the person before payroll computes the month, `after`
// changes the computed month, for values that payroll itself would not produce. `passes` and
// `messages` are independent: a month can be refused with no message, as for somebody hired later.
// The single text "percent" is a marker for the test loop and not a message.
struct Case {
    const char* what;
    int year;
    std::function<void(Person&)> before;
    std::function<void(Checked&)> after;
    bool passes;
    std::vector<std::string> messages; // exactly these, in order
};

// Clears the days and the amounts together, so that amounts left without days don't bring messages
// of their own. Total2 isn't touched here: a case that needs it at "00" sets it afterwards.
void noDays(Checked& c)
{
    std::fill(c.sm().aNoiDn.begin(), c.sm().aNoiDn.end(), 0.0);
    c.sm().KzoOb = c.sm().ZzoOb = c.sm().Kzo22 = c.sm().KzoSr = c.sm().KzoBB = 0;
    c.sm().NachisSt = c.sm().IzDod = 0;
    c.sm().OsgDoo = c.sm().OsgZzo = c.sm().OsgZoC = c.sm().OsgDob = c.sm().OsgDobZ = c.sm().OsgPkb = c.sm().OsgDzpo = 0;
}

// Finds the first row that the employer alone pays, where erPct by itself must make up Procent, so
// a case can disturb one number. Throws when there is none, which fails the test instead of
// letting it change an unsuitable row. The reference points into doo.Prf and holds as long as the
// rows do.
const ProfileRow& paid(OsgPrf& doo)
{
    for (const ProfileRow& r : doo.Prf)
        if (r.Procent > 0 && r.erAmt != 0 && r.eeAmt == 0)
            return r;
    throw std::logic_error("no employer-only row");
}

TEST(ChkProc, Cases)
{
    const std::string latinName = "- некоректно въведено име,";
    // A civil contract of June 2016 (the fixture's minimum wage 933.00) with
    // 25 % recognised expenses: the pay less expenses below it leaves the
    // month uninsured, which only the message about Declaration 1 reports.
    auto civilContract = [](double gross) {
        // Captures gross by value, since the inner function is kept in a Case after this call is
        // over. With 25 % off, 1000 leaves 750, below 933, and 1500 leaves 1125, above it.
        return [gross](Person& p) {
            p.vidOsig = "14";
            p.osnZap = 0;
            p.percents = {{"ProcFrz", Value(12.8)}, {"ProcUpf", Value(5.0)}, {"ProcZzo", Value(8.0)}};
            p.akn = {line(" 90", {{6, Value("1")},
                                  {7, Value(ymd(2016, 6, 1))},
                                  {8, Value("1")},
                                  {9, Value(ymd(2016, 6, 30))},
                                  {10, Value(25.0)},
                                  {11, Value(gross)}})};
            p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 95")};
        };
    };
    const std::string postCode = "- грешен или не въведен пощенски код,";
    const std::vector<Case> cases = {
        {"a complete month", 2016, nullptr, nullptr, true, {}},
        {"a complete month of 2014", 2014, nullptr, nullptr, true, {}},
        {"a percent a thousandth off, worked days without insurable income excused",
         2016, nullptr,
         [](Checked& c) {
             // The cast is allowed because the rows belong to a month that isn't const; paid()
             // merely returns them as const.
             ProfileRow& r = const_cast<ProfileRow&>(paid(c.doo()));
             // A thousandth must be reported, while the 1e-12 of the next case must not, so the
             // tolerance of the comparison lies between the two.
             r.erPct += 0.001;
             // Days without income would be a second failure. The expected list has the percent
             // alone, which shows that this one is excused.
             c.sm().KzoOb = c.sm().ZzoOb = c.sm().Kzo22 = 0;
         },
         false, {"percent"}},
        {"percents that add up with binary noise", 2016, nullptr,
         [](Checked& c) {
             ProfileRow& r = const_cast<ProfileRow&>(paid(c.doo()));
             // Gives the employer the whole percent of the row, apart from the rounding of binary
             // fractions and the tiny surplus.
             r.erPct = r.Procent - 0.1 + 0.1 + 1e-12;
         },
         true, {}},
        {"hired after the month", 2016, [](Person& p) { p.post = ymd(2016, 7, 4); }, nullptr, false, {}},
        {"uninsured without accrual lines", 2016,
         [](Person& p) {
             // The accrual lines decide whether the refusal is silent: without them nothing is
             // reported, and with them, in the next case, two messages come.
             p.trNoi = false;
             p.akn.clear();
         },
         nullptr, false, {}},
        {"uninsured with accrual lines", 2016, [](Person& p) { p.trNoi = false; }, nullptr, false,
         {"- нe e предвидено за предаване в програмата на НОИ,",
          "- няма да участва в сборовете по видове плащания за осигуряване,"}},
        {"a civil contract below the minimum wage", 2016, civilContract(1000), nullptr, false,
         {"-  дохода от граждански договор е по-нисък от МРЗ и няма да участва в Декларация 1,"}},
        {"a civil contract above the minimum wage", 2016, civilContract(1500), nullptr, true, {}},
        {"a Latin family name", 2016, [](Person& p) { p.famil = "Smith"; }, nullptr, false, {latinName}},
        {"a hyphenated Cyrillic family name", 2016, [](Person& p) { p.famil = "Иванова-Петрова"; }, nullptr, true, {}},
        {"a Latin first name before 2014", 2014, [](Person& p) { p.name = "John"; },
         [](Checked& c) { c.ob().CurGod = 2013; }, false, {latinName}},
        {"a Latin first name from 2014", 2014, [](Person& p) { p.name = "John"; }, nullptr, true, {}},
        {"a Latin first name of a foreigner before 2014", 2014,
         [](Person& p) { p.name = "John"; },
         [](Checked& c) {
             // The month was computed as one of 2014; the year is changed afterwards, so chkProc
             // alone applies the rule of 2013.
             c.ob().CurGod = 2013;
             // This flag on the person excuses the Latin first name, which is refused without it
             // two cases above.
             c.person().set("zkLnch", Value(true));
         },
         true, {}},
        {"Latin first and father's names", 2016,
         [](Person& p) {
             // One Latin name passes from 2014, as the case of John alone shows; together with a
             // Latin father's name it fails in 2016 too.
             p.name = "John";
             p.tate = "Paul";
         },
         nullptr, false, {latinName}},
        {"post code 999", 2016, [](Person& p) { p.pKod = "999"; }, nullptr, false, {postCode}},
        {"post code 1000", 2016, [](Person& p) { p.pKod = "1000"; }, nullptr, true, {}},
        {"a tax refund above the month's tax in November 2015", 2015, nullptr,
         [](Checked& c) {
             // A refund of 5 against a tax of 0 is refused in November. The next two cases keep
             // the same amounts and pass, one because the month is December, the other because the
             // year is 2013.
             c.ob().CurMes = 11;
             c.sm().IzDod = -5;
             c.sm().RzDod = 0;
         },
         false,
         {"- възстановения ДОД е по-голям от месечния", "  използвайте удръжката с месечно прихващане до 0 ДОД,"}},
        {"the same in December 2015", 2015, nullptr,
         [](Checked& c) {
             c.ob().CurMes = 12;
             c.sm().IzDod = -5;
             c.sm().RzDod = 0;
         },
         true, {}},
        {"the same in 2013", 2014, nullptr,
         [](Checked& c) {
             c.ob().CurGod = 2013;
             c.sm().IzDod = -5;
             c.sm().RzDod = 0;
         },
         true, {}},
        {"left in the month without insured days", 2016, nullptr,
         [](Checked& c) {
             c.person().set("zpDataNap", Value(ymd(2016, 6, 3)));
             // Izch works the month out again with the leaving date. The clearing has to follow
             // it, so that chkProc sees the empty month and not one computed anew.
             c.doo().Izch();
             noDays(c);
             c.doo().Total2 = "00";
         },
         true, {}},
        {"no insured days and no leaving", 2016, nullptr,
         [](Checked& c) {
             noDays(c);
             c.doo().Total2 = "00";
             // No leaving date is set here, so the same empty month is reported twice, for the
             // days and for the income.
             c.doo().Total1 = "0";
         },
         false, {"- няма дни зачетени за осигурителен стаж,", "- няма доход за здравно осигуряване,"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new month for each case, since `after` and chkProc change it and nothing may carry
        // over to the next one.
        Checked c(k.year, k.before);
        if (k.after)
            k.after(c);
        const bool ok = c.doo().chkProc("InfoErr");
        EXPECT_EQ(ok, k.passes);
        std::vector<std::string> got = c.doo().errors;
        // The message names a paragraph that depends on the row paid() found, so its beginning is
        // compared and the rest left open.
        if (k.messages == std::vector<std::string>{"percent"}) {
            ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(got);
            EXPECT_TRUE(got[0].starts_with("- грешен процент за параграф ")) << got[0];
        } else {
            EXPECT_EQ(got, k.messages);
        }
        // A person gets one row however many messages there are, and none when refused silently.
        // With a cursor named, no box is shown either.
        EXPECT_EQ(c.doo().errorCursor("InfoErr").size(), got.empty() ? 0u : 1u);
        EXPECT_TRUE(c.firm.prompter.shown().empty());
        // The case is recognised by its text, which has to stay equal to the one in the list
        // above.
        if (std::string(k.what) == "left in the month without insured days") {
            EXPECT_EQ(c.doo().Total1, "0");
            EXPECT_EQ(c.doo().Total4, "0");
            EXPECT_EQ(c.doo().Total5, "0");
        }
    }
}

TEST(ChkProc, KindElevenByDaysHasAtMostFiveDaysBefore2015)
{
    const std::string five = "- въведени са повече от 5 работни дни за вид осигурен 11,";
    // The same six days are too many in 2014 and accepted in 2015. The result of chkProc isn't
    // looked at, because other checks may have their say; the list is searched for this message
    // alone.
    for (const auto& [year, fails] : {std::pair{2014, true}, std::pair{2015, false}}) {
        SCOPED_TRACE(year);
        Checked c(year, [](Person& p) { p.vidOsig = "11"; });
        c.sm().V11_Po_Dni = true;
        c.doo().Total2 = "06";
        c.doo().chkProc("InfoErr");
        const auto& e = c.doo().errors;
        EXPECT_EQ(std::find(e.begin(), e.end(), five) != e.end(), fails) << ::testing::PrintToString(e);
    }
}

TEST(ChkProc, TwoFailuresInTheRowAndInTheBox)
{
    // Two faults from different checks, to show how their messages are joined.
    auto bad = [](Person& p) {
        p.pKod = "999";
        p.adres = "12/3";
    };
    {
        Checked c(2016, bad);
        EXPECT_FALSE(c.doo().chkProc("InfoErr"));
        const data::Cursor& err = c.doo().errorCursor("InfoErr");
        ASSERT_EQ(err.size(), 1u);
        EXPECT_EQ(frame::trimmedOf(err[0], "Zveno"), "Счетоводство");
        EXPECT_EQ(frame::trimmedOf(err[0], "Egn"), "8001010000");
        EXPECT_EQ(frame::trimmedOf(err[0], "Ime"), "Иван Петров Иванов");
        // In the row the messages are separated by CR LF and the comma of the last one is dropped;
        // in the box below they are separated by LF and the last ends in a full stop.
        EXPECT_EQ(err[0].get("FInfo").asText(), "- грешен или не въведен пощенски код,\r\n- некоректно въведен адрес");
        EXPECT_TRUE(c.firm.prompter.shown().empty());
    }
    {
        Checked c(2016, bad);
        // Without a cursor name the same errors go to a single message box, headed by the person,
        // the number and the kind of insured.
        EXPECT_FALSE(c.doo().chkProc());
        ASSERT_EQ(c.firm.prompter.shown().size(), 1u);
        EXPECT_EQ(c.firm.prompter.last().title, "ВНИМАНИЕ!");
        EXPECT_EQ(c.firm.prompter.last().icon, frame::Icon::Exclamation);
        EXPECT_EQ(c.firm.prompter.last().text,
                  "За лицето Иван Петров Иванов 8001010000 с код за вид осигурен 01 са открити следните грешки:\n"
                  "- грешен или не въведен пощенски код,\n"
                  "- некоректно въведен адрес.\n"
                  "Данните на лицето няма да бъдат предадени в програмата на НОИ!");
    }
}

} // namespace
} // namespace kb::declarations::test
