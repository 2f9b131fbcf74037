// The tax scale string, the income tax, the keyed formulas, the file-name
// templates and ScanLst.

#include <gtest/gtest.h>

#include <memory>

#include "data/expr/eval_error.h"
#include "frame/tests/params/firm_fixture.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/paths.h"

namespace kb::params::test {
namespace {

using frame::TaxBand;
using frame::ZPbl;

// The scale of the worked example: (200, 0, 0 %), (300, 0, 20 %), (open, 20, 22 %).
const std::vector<TaxBand> Example = {{200, 0, 0, 0}, {300, 0, 0.2, 200}, {99999999.99, 20, 0.22, 300}};
// The text is a two-character band count followed by 24 characters a band: upper bound in 11,
// fixed tax in 11, whole percent in 2. The lower bound is not written; decoding takes it from the
// band before, so 0, 200 and 300 must come back by themselves.
const std::string ExampleText =
    " 3" "     200.00" "       0.00" " 0" "     300.00" "       0.00" "20" "99999999.99" "      20.00" "22";

TEST(TaxScale, ExampleStringBothWays)
{
    // Two characters for the count and 3 x 24 for the bands make 74.
    EXPECT_EQ(ExampleText.size(), 74u);
    EXPECT_EQ(frame::encodeTaxScale(Example), ExampleText);
    EXPECT_EQ(frame::decodeTaxScale(ExampleText), Example);
    // Trailing blanks of the stored formula carry no meaning.
    EXPECT_EQ(frame::decodeTaxScale(ExampleText + "    "), Example);
}

// Nine is the largest count the scale allows, so this is the longest text that must survive both
// ways.
TEST(TaxScale, NineBandsRoundTrip)
{
    std::vector<TaxBand> bands;
    double lower = 0, fixed = 0;
    for (int i = 1; i <= 9; ++i) {
        // The last band takes the open bound instead of 9000, as a scale has to end with an open
        // band.
        const double upper = i == 9 ? frame::OpenUpperBound : i * 1000.0;
        bands.push_back({upper, fixed, (i - 1) * 0.01, lower});
        // Tax gathered below the next band. It is added after the push, so a band holds what is
        // due at its own lower bound: the third gets 1000 x 0.01 = 10, the ninth 280.
        fixed += (upper - lower) * (i - 1) * 0.01;
        lower = upper;
    }
    const std::string text = frame::encodeTaxScale(bands);
    // 2 + 9 x 24 = 218. A one-digit count is padded with a blank in front to keep its two places.
    EXPECT_EQ(text.size(), 218u);
    EXPECT_EQ(text.substr(0, 2), " 9");
    EXPECT_EQ(frame::decodeTaxScale(text), bands);
}

TEST(TaxScale, EqualBoundsMakeAnEmptyBand)
{
    // The editor lets a band end where the one before ends: no amount falls in it.
    const std::vector<TaxBand> bands = {{200, 0, 0, 0}, {200, 0, 0.1, 200}, {frame::OpenUpperBound, 0, 0.2, 200}};
    const std::string text = frame::encodeTaxScale(bands);
    // Skips the count and takes the first two bands, 2 x 24 characters.
    EXPECT_EQ(text.substr(2, 48), "     200.00" "       0.00" " 0" "     200.00" "       0.00" "10");
    EXPECT_EQ(frame::decodeTaxScale(text), bands);
    // A band is taken when its upper bound is greater than the amount, so 200 passes both bands
    // ending at 200 and lands in the third: (200 - 200) x 0.2 + 0 = 0.
    EXPECT_DOUBLE_EQ(frame::scaleTax(bands, 200), 0);
    // (300 - 200) x 0.2 = 20; the 10 % of the empty band adds nothing.
    EXPECT_DOUBLE_EQ(frame::scaleTax(bands, 300), 20);
}

// A text that is no scale gives an empty optional, not an exception, so the caller decides how to
// report it.
TEST(TaxScale, DecodeRefusesWhatIsNotAScale)
{
    const std::string band4 = "    5000.00     100.00 30";
    // The rows mostly spoil one thing in a good text. The asterisks replace exactly the first
    // upper bound, 11 characters after the count, and ".5" replaces the two digits of the last
    // rate, so the total length stays 74 and the field itself has to be refused.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"two_bands", " 2" + ExampleText.substr(2, 48)},
        {"ten_bands", "10" + ExampleText.substr(2)},
        {"count_longer_than_the_bands", " 4" + ExampleText.substr(2)},
        {"something_after", ExampleText + "1"},
        {"asterisks_read_as_nothing", " 3***********" + ExampleText.substr(13)},
        {"bands_not_rising", " 3" "     300.00" "       0.00" " 0" "     200.00" "       0.00" "20" + ExampleText.substr(50)},
        {"rate_with_decimals", ExampleText.substr(0, 72) + ".5"},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(frame::decodeTaxScale(c.text).has_value()) << c.name;
}

// Encoding throws instead of writing a text that decoding would refuse or read as other numbers.
TEST(TaxScale, EncodeRefusesWhatWouldBeCutOrMisread)
{
    // Changes a copy, so the shared Example stays whole for the other rows and tests.
    auto with = [](auto change) {
        auto b = Example;
        change(b);
        return b;
    };
    // 123456789.00 needs 12 characters where the field has 11; 0.205 is 20.5 %, which two digits
    // cannot hold; 1.0 is 100 %, one digit too many; an upper bound of 150 lies below the 200
    // before it.
    struct Case {
        const char* name;
        std::vector<TaxBand> bands;
        const char* message; // nullptr: any
    } cases[] = {
        {"two_bands", {Example[0], Example[2]}, "Данъчната скала трябва да има от 3 до 9 реда, а има 2!"},
        {"ten_bands", std::vector<TaxBand>(10, Example[0]), nullptr},
        {"amount_too_wide", with([](auto& b) { b[1].fixed = 123456789.0; }),
         "Ред 2 на данъчната скала: данъкът 123456789.00 не се побира в 11 знака!"},
        {"rate_not_whole_percent", with([](auto& b) { b[1].rate = 0.205; }), nullptr},
        {"negative_rate", with([](auto& b) { b[1].rate = -0.01; }), nullptr},
        {"rate_of_three_digits", with([](auto& b) { b[2].rate = 1.0; }), nullptr},
        {"not_rising", with([](auto& b) { b[1].upper = 150; }), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            frame::encodeTaxScale(c.bands);
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test too.
            ADD_FAILURE() << "encoded";
        } catch (const frame::TaxScaleError& e) {
            // EXPECT_STREQ treats a null expectation as different from any text, so rows without a
            // message must skip it.
            if (c.message)
                EXPECT_STREQ(e.what(), c.message);
        }
    }
}

struct Params : ::testing::Test {
    Firm f;
    // The assignment yields the shared pointer, so the object belongs to the context and o is a
    // shortcut to it. f has to be declared first, and a test that replaced f.z.oOb would leave o
    // dangling.
    ZPbl& o = *(f.z.oOb = std::make_shared<ZPbl>(f.z));
};

TEST_F(Params, MonthlyTaxByTheScaleInEachBandAndAboveTheLast)
{
    // The tests of this fixture set the period and scales by hand and do not load them from a firm
    // folder.
    o.CurGod = 2007;
    o.DodM = Example;
    // In the last band 350 gives (350 - 300) x 0.22 + 20 = 31. In the second, 299.995 gives 99.995
    // x 0.20 = 19.999, which must not become 20.00: the scale's result stays unrounded.
    struct Case {
        const char* name;
        double amount, tax;
    } cases[] = {
        {"first_band", 150.00, 0},
        // The first band with a greater bound is the second: (200 - 200) x 0.20 + 0.
        {"at_the_first_bound", 200.00, 0},
        {"second_band_not_rounded", 299.995, 19.999},
        {"at_the_second_bound", 300.00, 20.00},
        {"last_band", 350.00, 31.00},
        // At and above the open bound the last band still taxes.
        {"at_the_last_bound", 99999999.99, (99999999.99 - 300) * 0.22 + 20},
        {"above_the_last_bound", 100000100.00, (100000100.00 - 300) * 0.22 + 20},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(o.IDodM(c.amount), c.tax, 1e-6) << c.name;
}

// The switch to the flat rate comes at different months for the two taxes, so the same amount goes
// through both on either side of each boundary.
TEST_F(Params, FlatTaxMonthlyFrom2008AnnualFromOctober2008)
{
    o.DodM = Example;
    o.DodG = Example;
    o.PlosDan = 0.10;
    o.PlosDanG = 0.15;
    // By the scale 350.005 gives 50.005 x 0.22 + 20 = 31.0011, unrounded. The flat tax is rounded
    // to two decimals: 35.0005 becomes 35.00 and 52.50075 becomes 52.50.
    struct Case {
        const char* name;
        int god, mes;
        double monthly, annual; // of 350.005
    } cases[] = {
        {"december_2007_scales", 2007, 12, 31.0011, 31.0011},
        {"january_2008_flat_monthly", 2008, 1, 35.00, 31.0011},
        {"september_2008_annual_scale", 2008, 9, 35.00, 31.0011},
        {"october_2008_annual_flat", 2008, 10, 35.00, 52.50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        o.CurGod = c.god;
        o.CurMes = c.mes;
        // Set by hand because no load runs here; it has to agree with the year.
        o.lPlosDan = c.god > 2007;
        EXPECT_NEAR(o.IDodM(350.005), c.monthly, 1e-9);
        EXPECT_NEAR(o.IDodG(350.005), c.annual, 1e-9);
    }
    o.CurGod = 2007;
    o.lPlosDan = false;
    // Without a scale, a year before the flat tax has no answer: the call throws instead of
    // reporting zero tax.
    o.DodM.clear();
    EXPECT_THROW(o.IDodM(100), frame::TaxScaleError);
}

TEST_F(Params, KeyedFormulasByKey)
{
    // aTablK and aTablF run in parallel: a key's formula stands at the same index. The second OR,
    // with formula 0, would show if a later row won, and OP's text looks up OR itself.
    o.aTablK = {"GP", "OR", "OP", "OR"};
    o.aTablF = {"020,", "IIF(zFormc.oOb.CurGod<2009,0.6,0.56)", "zFormc.oOb.TablM('OR')*10", "0"};
    auto& host = frame::expressions(f.z);

    EXPECT_EQ(o.TablS("GP"), "020,");
    // TablS returns the formula as text and gives an empty string for a missing key, whereas TablM
    // evaluates it and throws.
    EXPECT_EQ(o.TablS("MG"), "");
    o.CurGod = 2008;
    EXPECT_DOUBLE_EQ(o.TablM("OR").asNumber(), 0.6); // the first row of the key
    // The year in oOb at the call decides, as the gross-from-net dialog relies on.
    o.CurGod = 2010;
    EXPECT_DOUBLE_EQ(o.TablM("OR").asNumber(), 0.56);
    // The inner lookup of OR sees the year 2010 as well: 0.56 x 10.
    EXPECT_DOUBLE_EQ(o.TablM("OP").asNumber(), 5.6);
    EXPECT_DOUBLE_EQ(host.evaluator().evaluate("zFormc.oOb.TablM('OP')+1", host.environment()).asNumber(), 6.6);

    // A missing key is an error that names it, in C++ and in a stored text.
    try {
        o.TablM("XX");
        ADD_FAILURE();
    } catch (const expr::EvalError& e) {
        EXPECT_EQ(e.name(), "XX");
        EXPECT_EQ(e.detail(), "няма ключова формула „XX“ в таблицата zTablicy");
    }
    try {
        host.evaluator().evaluate("1+zFormc.oOb.TablM('ZZ')", host.environment());
        ADD_FAILURE();
    } catch (const expr::EvalError& e) {
        EXPECT_EQ(e.kind(), expr::ErrorKind::UnknownName);
        EXPECT_EQ(e.name(), "ZZ");
        // Positions count from 1: "1+zFormc.oOb." takes 13 characters, so TablM starts at 14.
        EXPECT_EQ(e.position(), 14u); // at "TablM"
    }

    // Stored keys padded with blanks match; a key does not match by its start.
    o.aTablK = {"O", "GP  ", "OPX", "OP   ", "  "};
    o.aTablF = {"1", "020,", "2", "3", "4"};
    EXPECT_EQ(o.TablS("GP"), "020,");
    EXPECT_EQ(o.TablS("GP "), "020,");
    EXPECT_EQ(o.TablS("G"), "");
    // Blanks at the start belong to the key; those at the end do not.
    EXPECT_EQ(o.TablS(" GP"), "");
    // An empty key equals the stored key of two blanks once the trailing blanks are dropped.
    EXPECT_EQ(o.TablS(""), "4");
    EXPECT_DOUBLE_EQ(o.TablM("OP").asNumber(), 3);
    EXPECT_DOUBLE_EQ(host.evaluator().evaluate("zFormc.oOb.TablM('O')+1", host.environment()).asNumber(), 2);

    // Keys written in place after those lookups are found as they now stand;
    // keys longer than the packed ones too.
    o.aTablK[0] = "GP";
    // The changed first row now stands before the old "GP  " row, so it wins; an index kept from
    // the earlier lookups would still answer "020,".
    EXPECT_EQ(o.TablS("GP"), "1");
    EXPECT_EQ(o.TablS("O"), "");
    o.aTablK[2] = "DALAG_KLUCH ";
    EXPECT_EQ(o.TablS("DALAG_KLUCH"), "2");
    EXPECT_EQ(o.TablS("DALAG_KLUC"), "");
    o.aTablK.push_back("O");
    // Both lists must grow together, or the new key has no formula.
    o.aTablF.push_back("5");
    EXPECT_EQ(o.TablS("O"), "5");
}

TEST_F(Params, FileNameTemplatesWithEveryPlaceholder)
{
    o.CurGod = 2024;
    o.CurMes = 3;
    o.Bulstat = "123456789";
    o.FirmNm = "ЕТ \"Иван\" 'Петров'";
    // A fixed clock makes the date and time placeholders repeatable; its one-digit parts show that
    // zeros are filled in.
    o.setClock([] { return frame::LocalMoment{*Date::fromYmd(2024, 3, 5), 7, 8, 9}; });
    auto fields = data::makeFields({kb::dbf::FieldDef::C("zkEgn", 10), kb::dbf::FieldDef::C("zkName", 20)});
    f.z.wzPerson = std::make_unique<data::Cursor>("wzPerson", fields);
    f.z.wzPerson->append().set("zkEgn", "8001011234");
    // The current person and the passed row carry different identifiers, so the result tells which
    // one a placeholder read: plain #EGN takes the person, #EGN(...) evaluates over the row.
    f.z.wzPersonRow = 0;
    data::Record row(fields);
    row.set("zkEgn", "7505051234");
    row.set("zkName", " Иван ");
    const frame::RecordFields current(row);

    // #GD2 is the year in two digits and #MC the month in two, so 2024 and 3 give 2403. When #DS
    // occurs, #D is left as it stands. In the firm name quotes vanish and blanks become dashes.
    // The prefix goes before each value put in, not before the fixed text.
    struct Case {
        const char* name;
        const char* pattern;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"year_and_month", "BNK#GD2#MC", "", "BNK2403"},
        {"month_without_zero", "F#GD-#MN", "", "F2024-3"},
        {"month_name", "M#MT", "", "MМарт"},
        {"today_in_digits", "P#DS", "", "P20240305"},
        {"lone_d_kept_beside_ds", "P#DS-#D", "", "P20240305-#D"},
        {"today_with_dashes", "R#D", "", "R2024-03-05"},
        {"time_in_digits", "T#TS", "", "T070809"},
        {"time_with_dashes", "T#T", "", "T07-08-09"},
        {"computer_date", "C#CD", "", "C20240305"},
        {"identifier_and_firm", "#B_#F", "", "123456789_ЕТ-Иван-Петров"},
        {"year_month", "Z#Z", "", "Z2024-03"},
        {"current_person", "E#EGN", "", "E8001011234"},
        {"expression_over_the_row", "PAY#EGN(zkEgn)_#MC", "", "PAY7505051234_03"},
        {"expression_with_parentheses", "PAY#EGN(ALLTRIM(zkName))#MC", "", "PAYИван03"},
        {"grouping_key_removed", "#KEY(zkEgn)PAY#MC", "", "PAY03"},
        {"prefix_before_each_value", "X#GD#MC", "_", "X_2024_03"},
        {"prefix_after_a_separator", "OUT\\#GD", "_", "OUT\\_2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(o.StrModi(c.pattern, c.prefix, &current), c.expected) << c.name;

    auto& host = frame::expressions(f.z);
    EXPECT_EQ(host.evaluator().evaluate("zFormc.oOb.StrModi('BNK#GD2#MC')", host.environment()).asText(), "BNK2403");
}

// Values put into a template come from data, so separators, colons and ".." in them must not
// change the folder of the file.
TEST_F(Params, FileNameValuesCannotLeaveTheChosenFolder)
{
    o.CurGod = 2024;
    o.CurMes = 3;
    o.FirmNm = "C:Фирма";
    auto fields = data::makeFields({kb::dbf::FieldDef::C("zkName", 40)});
    data::Record row(fields);
    row.set("zkName", "..\\..\\..\\etc/passwd");
    const frame::RecordFields current(row);

    const std::string name = o.StrModi("#EGN(zkName)_#F", "", &current);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    EXPECT_EQ(name.find(':'), std::string::npos) << name;

    const auto folder = f.root.path() / "out";
    std::filesystem::create_directories(folder);
    const auto file = o.StrModiPath(folder, "#EGN(zkName)#GD.txt", "", &current);
    // Equality with the folder itself also rules out a subfolder made by a slash in the value.
    EXPECT_EQ(file.parent_path(), std::filesystem::weakly_canonical(folder));
    // A template that itself climbs out is refused.
    EXPECT_THROW(o.StrModiPath(folder, "..\\#GD.txt"), paths::PathError);
    // The expression's value must be text.
    EXPECT_THROW(o.StrModi("#EGN(1+1)"), expr::EvalError);
}

TEST(ScanLst, FirstExactMatchOrOnePastTheEnd)
{
    const frame::ListRows rows = {{"01", "Първа"}, {"02", "Втора"}, {"02", "Трета"}};
    // The result counts rows from 1, and "not found" is the row count plus one: 4 for three rows,
    // 1 for an empty list. A caller must compare it with the size before using it as an index.
    struct Case {
        const char* name;
        frame::ListRows rows;
        const char* value;
        int column, expected;
    } cases[] = {
        {"first_column", rows, "02", 1, 2},
        {"column_one_or_less", rows, "01", 0, 1},
        {"second_column", rows, "Трета", 2, 3},
        {"exact_not_prefix", rows, "0", 1, 4},
        {"trailing_blank_differs", rows, "01 ", 1, 4},
        {"beyond_the_columns", rows, "01", 3, 4},
        {"empty_list", {}, "01", 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZPbl::ScanLst(c.rows, c.value, c.column), c.expected) << c.name;
}

} // namespace
} // namespace kb::params::test
