// The appendix templates by rule period and sheet year, the bank texts of
// the declaration of the account and the 2016 mode's check of the account,
// over a template folder of a few banks.

#include <gtest/gtest.h>

#include "benefits/word_appendices.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits {
namespace {

// Rows count from 1. For appendix 15 the section and both rule flags are weighed before the year:
// 2013 takes the 2012 form, and 2015 without the later rules falls back to the undated one. For
// maternity a year of 0 acts like 2014.
TEST(WordAppendices, TemplateOfEachRow)
{
    struct Case {
        const char* name;
        int row;
        AppendixRules rules;
        const char* expected;
    } cases[] = {
        {"the bank declaration", 1, {}, "DEKLARACIA_SMETKA_NOI_"},
        {"maternity of a 2015 sheet", 2, {3, true, true, 2015}, "BREMENNOST_RAJDANE_2015_50_"},
        {"maternity of 2014", 2, {3, true, true, 2014}, "BREMENNOST_RAJDANE_50_"},
        {"maternity without the year box", 2, {3, true, true, 0}, "BREMENNOST_RAJDANE_50_"},
        {"appendix 15 of 2015", 8, {1, true, true, 2015}, "PRILOGENIE_15_2015_"},
        {"appendix 15 of 2013", 8, {1, true, true, 2013}, "PRILOGENIE_15_2012_"},
        {"appendix 15 before its rules", 8, {1, true, false, 2015}, "PRILOGENIE_15_"},
        {"section I before the 2011 rules", 8, {1, false, true, 2015}, "GLEDANE_DETE_15_DNI_"},
        {"section II", 8, {2, true, true, 2015}, "GLEDANE_DETE_15_DNI_"},
        {"art. 50 par. 7 has no trailing underscore", 9, {}, "BREMENNOST_RAJDANE_50_AL_7"},
        {"art. 39", 10, {}, "DECLARACIA_39_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appendixTemplate(c.row, c.rules), c.expected) << c.name;
    // The boxes are indexed from 0, unlike the rows above, and the number in a control's name does
    // not follow the index: the tenth is Check12.
    EXPECT_STREQ(appendixBoxes()[0].section, "DEKL_SKA");
    EXPECT_STREQ(appendixBoxes()[9].control, "Check12");
}

// Two small tables stand in for the bank lists: Bank_Kod gives the BIC and the name of a branch
// code, Bank_Bic the known BICs. Two of the four banks are left out of the second one on purpose.
// Both tables are closed before a test reads them.
class Banks : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto k = data::createTable(dir.path(), data::tableDef("Bank_Kod"));
        auto row = [](const char* code, const char* bic, const char* name) {
            return data::Changes{{"B_Kod", data::Value(std::string(code))},
                                 {"B_Bic", data::Value(std::string(bic))},
                                 {"B_Ime", data::Value(std::string(name))}};
        };
        testing::appendNamedRows(k, {row("STSA9300", "STSABGSF", "БАНКА ДСК - КЛ. ВАРНА"),
                                     row("UNCR7000", "UNCRBGSF", "УНИКРЕДИТ БУЛБАНК - фин.ОФ. ЛОЗЕНЕЦ"),
                                     row("BNBG9661", "BNBGBGSF", "БНБ - ЦЕНТРАЛНО УПРАВЛЕНИЕ"),
                                     row("FINV9150", "FINVBGSF", "ПИБ - ЦЕНТРАЛНО УПРАВЛЕНИЕ")});
        k.close();
        auto b = data::createTable(dir.path(), data::tableDef("Bank_Bic"));
        testing::appendNamedRows(b, {{{"Bic", data::Value(std::string("STSABGSF"))}},
                                     {{"Bic", data::Value(std::string("BNBGBGSF"))}}});
        b.close();
    }
    testing::TempDir dir;
};

// The branch code is characters 5 to 12 of the IBAN, so BG21STSA9300... looks up STSA9300. If its
// bank has another BIC than the one chosen, the dotted line stays, even for a Sofia firm. Check
// digits of 00 do not matter here.
TEST_F(Banks, BranchTexts)
{
    struct Case {
        const char* name;
        const char* bic;
        const char* iban;
        const char* town;
        const char* klon;
    } cases[] = {
        {"no bank chosen", "", "", "София", "гр. ................................"},
        {"a branch named with КЛ.", "STSABGSF", "BG21STSA93000012345678", "Варна", "КЛ. ВАРНА"},
        {"one with ОФ. (upper-cased to find it)", "UNCRBGSF", "BG00UNCR70000000000000", "Варна", "ОФ. ЛОЗЕНЕЦ"},
        {"neither, a Sofia firm", "BNBGBGSF", "BG00BNBG96610000000000", "гр. София", "гр. София"},
        {"neither, elsewhere", "BNBGBGSF", "BG00BNBG96610000000000", "Русе", "гр. ................................"},
        {"the IBAN's code of another bank", "STSABGSF", "BG00BNBG96610000000000", "София",
         "гр. ................................"},
    };
    for (const Case& c : cases) {
        // The blanks around the IBAN must be gone from the result.
        const BankTexts t = bankTexts(*c.bic ? "Банка" : "", c.bic, std::string(" ") + c.iban + " ", dir.path(), c.town);
        EXPECT_EQ(t.cDek_Klon, c.klon) << c.name;
        EXPECT_EQ(t.cDek_Iban, c.iban) << c.name;
        EXPECT_EQ(t.cDek_Bic, c.bic) << c.name;
    }
}

// An empty account gives its line without a prompt. Changing the check digits from 21 to 22 is
// enough to fail the IBAN check, which prompts by itself besides the returned line.
TEST_F(Banks, CheckSkaLines)
{
    test::RecordingPrompter prompter;
    EXPECT_EQ(CheckSka("", dir.path(), &prompter), SkaEmpty);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(CheckSka("BG21STSA93000012345678", dir.path(), &prompter), "");
    EXPECT_EQ(CheckSka("BG22STSA93000012345678", dir.path(), &prompter), SkaWrong);
    EXPECT_EQ(prompter.shown().size(), 1u) << "the IBAN check says its own message";
    prompter.clear();
    // A code whose BIC is not in Bank_Bic, and a wrong check digit besides.
    EXPECT_EQ(CheckSka("BG00FINV91500000000000", dir.path(), &prompter), std::string(SkaWrong) + std::string(SkaNoBank));
}

// The button needs a ticked box and a word processor together. The empty braces set every box to
// false; without them the array would hold undefined values.
TEST(WordAppendices, WordButton)
{
    std::array<bool, AppendixCount> none{}, one{};
    one[4] = true;
    EXPECT_FALSE(ImaWord(none, true));
    EXPECT_TRUE(ImaWord(one, true));
    EXPECT_FALSE(ImaWord(one, false)) << "no word processor";
}

} // namespace
} // namespace kb::benefits
