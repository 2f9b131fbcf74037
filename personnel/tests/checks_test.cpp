/*
 * Pins the rules for personal numbers, mail addresses and re-hiring, first by direct calls with
 * tables of cases and then through the expression evaluator. The last test registers the functions
 * with a ZFormc and calls three of them by name from text, which also covers arguments of a wrong
 * type or number.
 */
#include "personnel/checks.h"

#include <gtest/gtest.h>

#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"

namespace kb::personnel {
namespace {

// Dereferences the result unchecked, so only real calendar dates may be passed.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

// Weighted sum of the first nine digits, mod 11, against the tenth. The wrong digit case has the
// same sum as the one before it, 30, so it needs 8 and its 7 fails.
TEST(ValEgn, CheckDigit)
{
    struct Case {
        const char* name;
        const char* egn;
        bool valid;
    } cases[] = {
        // 7*2+5*4+0+1*5+0+1*9+0+0+1*6 = 54, 54 mod 11 = 10, counted as 0.
        {"remainder 10 wants 0", "7501010010", true},
        {"remainder 10 refuses 1", "7501010011", false},
        // 8*2+1*5+1*9 = 30, 30 mod 11 = 8.
        {"plain digit", "8001010008", true},
        {"wrong digit", "8001010007", false},
        {"empty text passes: the callers test the length", "", true},
        // 'A' counts 0 in place of the 8: 1*5+1*9 = 14, mod 11 = 3.
        {"a letter counts 0", "A001010003", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValEgn(c.egn), c.valid) << c.name;
}

// Outer blanks are ignored. The ending after the last dot needs at least two letters and no digit,
// and '+' is accepted before the '@' only.
TEST(ValidMail, Forms)
{
    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        {"ivan.petrov@firm.bg", true},
        {"  a@b.bg  ", true},
        {"name@firm.online", true},  // an ending longer than 4 letters
        {"ivan+pay@firm.com", true}, // '+' in the local part
        {"ivan@firm+x.com", false},
        {"ivan@firmbg", false},
        {"ivan@firm.b1", false},
        {"ivan@firm.b", false},
        {"@firm.bg", false},
        {"ivan@@firm.bg", false},
        {"iv@an@firm.bg", false},
        {"иван@firm.bg", false},
        {"ivan@firm.bg.", false},
        {"-ivan@firm.bg", false},
        {"ivan.petrov@firm", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidMail(c.address), c.valid) << c.address;
}

// The calendar month decides, not the number of days: leaving on 31 January, a hire on 3 February
// counts and one on 1 April does not. December to January must carry the year.
TEST(Nap_Post_2, ReHire)
{
    struct Case {
        const char* name;
        Date hire, leave;
        bool result;
    } cases[] = {
        {"the following month", ymd(2024, 2, 3), ymd(2024, 1, 31), true},
        {"two months later", ymd(2024, 4, 1), ymd(2024, 1, 31), false},
        {"the same day", ymd(2024, 1, 31), ymd(2024, 1, 31), false},
        {"over the new year", ymd(2025, 1, 2), ymd(2024, 12, 20), true},
        {"no leaving date", ymd(2024, 2, 3), Date(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Nap_Post_2(c.hire, c.leave), c.result) << c.name;
}

TEST(PersonNumber, SexAndBirthPeriod)
{
    EXPECT_TRUE(maleByNumber("8001010008"));  // ninth digit 0
    EXPECT_FALSE(maleByNumber("8001010017")); // ninth digit 1
    // A month field above 40 means the 2000s: 41 less 40 is January, and 01 is then 2001 rather
    // than 1901.
    EXPECT_TRUE(bornAfter1959("0141012345", false, Date()));  // month field 41: January 2001
    EXPECT_FALSE(bornAfter1959("4507123456", false, Date())); // 1945
    EXPECT_TRUE(bornAfter1959("6503151234", false, Date()));
    // The number alone would say 1965 and give true; the flag makes the 1958 birth date win. The
    // next line is the reverse, 1945 against 1970.
    EXPECT_FALSE(bornAfter1959("6503151234", true, ymd(1958, 5, 1))); // a foreigner: the birth date counts
    EXPECT_TRUE(bornAfter1959("4507123456", true, ymd(1970, 5, 1)));
}

TEST(PersonChecks, CalledFromStoredExpressions)
{
    // Declared before z, so both are destroyed after it.
    test::RecordingPrompter prompter;
    test::RecordingShell shell;
    frame::ZFormc z(prompter, shell);
    registerPersonnel(z);
    registerPersonnel(z); // a firm switch registers again
    auto& host = frame::expressions(z);
    auto eval = [&](const char* text) { return host.evaluator().evaluate(text, host.environment()); };
    EXPECT_TRUE(eval("ValEgn('7501010010')").asLogical());
    // A number in place of text gives false instead of an error, and so does the missing argument
    // below. The capitals show that the case of the name does not matter.
    EXPECT_FALSE(eval("VALIDMAIL(123)").asLogical());
    EXPECT_FALSE(eval("ValidMail()").asLogical());
    EXPECT_TRUE(eval("ValidMail('a@b.bg')").asLogical());
    // The same pair of dates as the first re-hire case, written as date literals of the expression
    // language.
    EXPECT_TRUE(eval("Nap_Post_2({^2024-02-03}, {^2024-01-31})").asLogical());
}

} // namespace
} // namespace kb::personnel
