// The pay sheet's rules without a window: the deductions an accrual brings,
// the editor's kind list, the masks, the choice of a kind and the counters
// of a removed civil contract, on the fixture's own firm.

#include <gtest/gtest.h>

#include "frame/kinds.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/pay_sheet_rules.h"
#include "payroll/tests/fixture.h"

namespace kb::payroll::test {
namespace {

using data::Value;
using V = std::vector<std::string_view>;

// The first tests call the rules on literals; the Rules tests compute one person's month and hand
// the resulting sheet to them. A kind is passed as its position in the firm's list, found from a
// three-character code whose leading blank counts, while the sheet's lines stand in Akn for
// accruals and Aku for deductions. The civil-contract counters in oOb are shared state: choosing a
// contract reads them to propose the next numbers, and removing one may lower them.
TEST(PaySheetRules, PairsInTheirOrder)
{
    EXPECT_EQ(pairedKinds("083"), (V{" 53", "083"}));
    EXPECT_EQ(pairedKinds("222"), (V{" 54", " 52", "001"}));
    EXPECT_EQ(pairedKinds("089"), (V{" 90"}));
    EXPECT_EQ(pairedKinds("01H"), (V{"001"}));
    EXPECT_EQ(pairedKinds(" 83"), V{}); // blanks count
    EXPECT_EQ(pairedKinds("001"), V{});
}

// An id is the 1-based position in the full list, not in the filtered one: with positions 2, 3 and
// 4 left out, the ids are 1, 5 and 6.
TEST(PaySheetRules, TheKindListLeavesOutRetiredAndListedKindsAndKeepsTheirIndexes)
{
    const std::vector<std::string> vid{"001", "-  ", "020", " 60", "050", "   "};
    const std::vector<std::string> ime{"А", "Б", "В", "Г", "Д", "Е"};
    const std::vector<KindChoice> kinds = editorKinds(vid, ime, "' 60','020'");
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0].id, 1);
    EXPECT_EQ(kinds[1].id, 5);
    EXPECT_EQ(kinds[1].name, "Д");
    EXPECT_EQ(kinds[2].id, 6); // a blank standard kind is in no list
}

TEST(PaySheetRules, MasksLengthenedByTheirLastCharacter)
{
    struct Case {
        const char* pic;
        int width;
        const char* mask;
    };
    // Width counts characters, not bytes: "ЯX" is three bytes in UTF-8 but two characters, so a
    // width of 4 adds two X. "XЯ" repeats the whole letter, and an empty mask has no last
    // character to repeat and stays empty.
    for (const Case& c : {Case{"99", 5, "99999"}, Case{"999999.99", 9, "999999.99"}, Case{"", 8, ""},
                          Case{"9.99", 6, "9.9999"}, Case{"ЯX", 4, "ЯXXX"}, Case{"XЯ", 3, "XЯЯ"}})
        EXPECT_EQ(inputMask(c.pic, c.width), c.mask) << c.pic;
    EXPECT_EQ(widenedDeductionField("063"), 350);
    EXPECT_EQ(widenedDeductionField("036"), 180);
    // A kind without a widened field gives 0.
    EXPECT_EQ(widenedDeductionField("047"), 0);
}

TEST(PaySheetRules, RemovalAndBusyTexts)
{
    EXPECT_EQ(removalQuestion(1, "  Заем  ", false), "Сигурен ли сте че искате да изтриете удръжката\r\nЗаем?");
    // rfind from position 0 can match only at the start, so this checks that the warning comes
    // first.
    EXPECT_EQ(removalQuestion(0, "Неплатен", true).rfind(RemovalCorrectionWarning, 0), 0u);
    EXPECT_EQ(busyMessage(1, 1), "Преди да коригирате удръжка е небходимо да затворите прозореца с който работите!"
                                 "\r\nАко наистина се отказвате от операцията натиснете бутон Отказ.");
    EXPECT_EQ(busyMessage(1, 0).rfind("Преди да добавите нова удръжка", 0), 0u);
}

class Rules : public ::testing::Test {
public:
    // The firm is opened before the person is added, and the month is computed last, so each test
    // finds a finished sheet. The contract line holds 7 in column 6 and 9 in column 8, the numbers
    // that the removal test compares with the counters.
    void SetUp() override
    {
        firm.open();
        Person p;
        p.akn = {line("001"), absence("030", 1, ymd(2024, 5, 6), ymd(2024, 5, 6)),
                 line(" 90", {{6, Value("7")}, {8, Value("9")}})};
        p.aku = {line(" 60")};
        firm.compute(firm.addPerson(p));
    }
    int accrual(const char* code) { return firm.z().oN->SeekKod(code); }
    int deduction(const char* code) { return firm.z().oU->SeekKod(code); }
    Firm firm;
};

TEST_F(Rules, ChoosingAKindRefusesASecondOfAKindThatMayOccurOnce)
{
    frame::ZFormc& z = firm.z();
    // The refusal is the returned text; an empty string means the kind may be added.
    EXPECT_EQ(chooseKind(z, 0, accrual("001")), MsgAccrualOnSheet);
    EXPECT_EQ(chooseKind(z, 0, accrual("030")), ""); // a second absence
    EXPECT_EQ(chooseKind(z, 1, deduction(" 60")), MsgDeductionOnSheet);
    EXPECT_EQ(chooseKind(z, 1, deduction("400")), "");
    // A second contract takes the next numbers.
    z.oOb->GrDog = 7;
    z.oOb->GrSka = 9;
    // Starts false, so a true afterwards can only come from the call.
    bool civil = false;
    EXPECT_EQ(chooseKind(z, 0, accrual(" 90"), &civil), "");
    EXPECT_TRUE(civil);
    EXPECT_EQ(firm.sm().GrDogN, "8");
    EXPECT_EQ(firm.sm().GrSkaN, "10");
}

TEST_F(Rules, PairedDeductionsAreSkippedWhenOnTheSheetOrMissing)
{
    const frame::RekU& ku = *firm.z().oU;
    // The result is the code to add, or an empty string when nothing is to be added.
    EXPECT_EQ(pairedDeduction(ku, firm.sm().Aku, " 53"), " 53");
    EXPECT_EQ(pairedDeduction(ku, firm.sm().Aku, " 60"), "");
    EXPECT_EQ(pairedDeduction(ku, firm.sm().Aku, "083"), ""); // the firm has no such deduction
}

TEST_F(Rules, ACivilContractRemovedGivesBackOnlyTheLastNumbers)
{
    frame::ZFormc& z = firm.z();
    // Item_Akn counts from 1, hence the subtraction. The reference stays valid because this test
    // adds no line to Akn.
    const Line& contract = firm.sm().Akn[static_cast<std::size_t>(firm.sm().Item_Akn(" 90") - 1)];
    struct Case {
        long long dog, ska, dogAfter, skaAfter;
    };
    // Each counter drops by one only if it equals the contract's own number, 7 or 9, and each is
    // judged apart. With 7 and 12 only the first falls, to 6, since 12 was given out later; with 8
    // and 10 neither moves.
    for (const Case& c : {Case{7, 9, 6, 8}, Case{7, 12, 6, 12}, Case{8, 10, 8, 10}}) {
        z.oOb->GrDog = c.dog;
        z.oOb->GrSka = c.ska;
        giveBackCounters(z, contract);
        EXPECT_EQ(z.oOb->GrDog, c.dogAfter);
        EXPECT_EQ(z.oOb->GrSka, c.skaAfter);
    }
    // Another kind's line never touches them.
    z.oOb->GrDog = 7;
    // The counter stands at the contract's own number again, so a rule that ignored the line's
    // kind would lower it to 6.
    giveBackCounters(z, firm.sm().Akn[0]);
    EXPECT_EQ(z.oOb->GrDog, 7);
}

TEST_F(Rules, TakenValuesGoToTheirColumnsAndAnAdditionIsSorted)
{
    frame::ZFormc& z = firm.z();
    PendingAbsence pending;
    // The fixture's descriptors name no controls: every field reads the one value.
    const auto values = [](std::string_view) -> std::optional<Value> { return Value(250.0); };
    // The returned position counts from 1 and is the line's place after sorting, so the new line
    // is reached through it and not as the last element.
    const int at = takeEditorValues(z, 0, 0, 0, accrual("050"), values, pending);
    const std::vector<Line>& akn = firm.sm().Akn;
    // Three lines from SetUp and the new one; Broj_N has to keep step with the size of the vector.
    ASSERT_EQ(akn.size(), 4u);
    EXPECT_EQ(firm.sm().Broj_N, 4);
    EXPECT_EQ(akn[static_cast<std::size_t>(at - 1)].code(), "050");
    EXPECT_EQ(akn[static_cast<std::size_t>(at - 1)](5), Value(250.0));
    EXPECT_EQ(akn[0].code(), " 90"); // a leading blank sorts first
    EXPECT_TRUE(pending.empty());     // no absence, no correction
}

} // namespace
} // namespace kb::payroll::test
