// The annual item string: rows written by hand read by every reading
// operation, and a month of 30 absence items written and read back.

#include <gtest/gtest.h>

#include <functional>

#include "calendar/annual_items.h"
#include "platform/text.h"

namespace kb::calendar {
namespace {

// Own code, standard kind, fund, absence.
KindList accruals()
{
    // The fifth value marks an absence, whose item carries two digits of days before its amount;
    // "020" is the one kind here that has them. The fourth is the fund that fNatrFond selects by.
    // "089" has the standard kind " 89", so its own code and its kind differ.
    return KindList({{"001", "001", "", "01", false, false, true},
                     {"020", "020", "", "01", true, false, true},
                     {" 90", " 90", "", "04", false, false, true},
                     {"089", " 89", "", "04", false, false, true},
                     {"083", "083", "", "03", false, false, false}});
}
KindList deductions()
{
    // The first three share fund "02" and "400" is in "04", which lets the fund sum leave the loan
    // out.
    return KindList({{" 60", " 60", "", "02", false, false, false},
                     {" 95", " 95", "", "02", false, false, false},
                     {" 96", " 96", "", "02", false, false, false},
                     {"400", "400", "", "04", false, false, false}});
}

AnnualRecord row(int nach, int udrag, std::string codes, std::string datN, std::string datU)
{
    // The codes of accruals and deductions stand in one string, three characters per item,
    // accruals first. The counts therefore decide where the deductions begin, while the amounts
    // are kept in two separate texts.
    AnnualRecord r;
    r.Nach = nach;
    r.Udrag = udrag;
    r.GodPer = std::move(codes);
    r.GodDatN = std::move(datN);
    r.GodDatU = std::move(datU);
    return r;
}

struct Case {
    const char* name;
    AnnualRecord record;
    std::function<double(const AnnualItems&)> op;
    double expected;
};

// Runs the reading operations over one hand-written month and one row without items. The lambdas
// hold the two kind lists by reference, so both lists must outlive the table of cases. In fSumPer
// the first list picks accruals and the second deductions, which are subtracted; fNatrTyp and
// fNatrFond give deductions as positive sums.
TEST(AnnualItems, ReadingOperations)
{
    const KindList n = accruals(), u = deductions();
    // Salary 1000, 12 days of leave worth 600, a civil contract 500 and its " 89" part 50;
    // deductions: tax 100, civil tax 50, the minimum " 96" 0.01, a loan 20.
    const AnnualRecord month = row(4, 4, "001020 90089 60 95 96400",
                                   "    1000.00" "12" "     600.00" "     500.00" "      50.00",
                                   "     100.00" "      50.00" "       0.01" "      20.00");
    const AnnualRecord empty = row(0, 0, "", "", "");
    const std::vector<Case> cases = {
        {"an itemless row reads 0", empty, [](const AnnualItems& i) { return fSumPer(i, "001,", " 60,"); }, 0},
        {"12 days: two digits, no blank", month, [](const AnnualItems& i) { return fSumPerDn(i, "020,"); }, 12},
        {"the amount after the days", month, [](const AnnualItems& i) { return fSumPer(i, "020,", ""); }, 600},
        {"no days for a kind that is no absence", month,
         [&](const AnnualItems& i) { return fNatrTyp(i, n, u, "0", "001,", true); }, 0},
        {"days by standard kind", month, [&](const AnnualItems& i) { return fNatrTyp(i, n, u, "0", "020,", true); },
         12},
        {"a list without its last comma misses its last code", month,
         [](const AnnualItems& i) { return fSumPer(i, "001,020", ""); }, 1000},
        {"civil-contract income", month, [](const AnnualItems& i) { return fSumPer(i, " 90, 95,089,", ""); }, 550},
        {"civil-contract tax, negative", month, [](const AnnualItems& i) { return fSumPer(i, "", " 90, 95, 97,"); },
         -50},
        {"a ' 96' deduction shows", month, [](const AnnualItems& i) { return fSumPer(i, ",", " 96,"); }, -0.01},
        {"fNatrFond over accruals", month, [&](const AnnualItems& i) { return fNatrFond(i, n, u, "0", "01,"); }, 1600},
        {"fNatrFond over deductions, 11 apart", month,
         [&](const AnnualItems& i) { return fNatrFond(i, n, u, "1", "02,"); }, 150.01},
        {"fNatrTyp over deductions", month, [&](const AnnualItems& i) { return fNatrTyp(i, n, u, "1", "400,", false); },
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding needs the accrual kinds, because the absence mark tells whether two day digits
        // precede an amount; a wrong mark would shift the items that follow.
        EXPECT_NEAR(c.op(decodeAnnualItems(c.record, n)), c.expected, 1e-9);
    }
    EXPECT_DOUBLE_EQ(annualTaxable(empty, {}), 0);
    AnnualRecord advance = empty;
    advance.OblDoh = 300;
    // Without items the figure in OblDoh stands as the taxable amount.
    EXPECT_DOUBLE_EQ(annualTaxable(advance, sumAnnualAccruals(advance, n, "", "", "")), 300);
    // All four accruals are of taxable kinds: 1000 + 600 + 500 + 50.
    EXPECT_DOUBLE_EQ(sumAnnualAccruals(month, n, "", "", "").taxable, 2150);
}

// Fills the items to their full width, with two-digit days and eleven-character negative amounts,
// so no blank separates them and a shift by one character would spoil the values read back.
TEST(AnnualItems, ThirtyAbsencesCrossIntoTheContinuation)
{
    const KindList n = accruals();
    std::string codes, text;
    for (int i = 0; i < 30; ++i) {
        codes += "020";
        text += *annualDaysText(10 + i % 20) + *annualAmountText(-1234567.89 + i);
    }
    // 30 items of 2 + 11 characters.
    ASSERT_EQ(text.size(), 390u);
    const auto [first, more] = splitAnnualText(text);
    EXPECT_EQ(first.size(), AnnualFieldWidth);
    // The store gives text fields back padded (or trimmed): both read the same.
    for (const std::string& stored : {first, std::string(text::trimRight(first))}) {
        const AnnualRecord r = row(30, 0, codes, joinAnnualText(stored, more), "");
        const AnnualItems items = decodeAnnualItems(r, n);
        // Stops the test before the loop would index past a shorter list.
        ASSERT_EQ(items.accruals.size(), 30u);
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(items.accruals[static_cast<std::size_t>(i)].days, 10 + i % 20);
            EXPECT_NEAR(items.accruals[static_cast<std::size_t>(i)].amount, -1234567.89 + i, 1e-6);
        }
    }
    EXPECT_EQ(*annualAmountText(99999999.99), "99999999.99");
    EXPECT_EQ(*annualAmountText(-9999999.99), "-9999999.99");
    // The limit is eleven characters with two decimals. 100000000.00 needs twelve, and so does
    // -10000000.00, since the sign takes one place; days stop at two digits.
    EXPECT_FALSE(annualAmountText(100000000));
    EXPECT_FALSE(annualAmountText(-10000000));
    EXPECT_FALSE(annualDaysText(100));
}

} // namespace
} // namespace kb::calendar
