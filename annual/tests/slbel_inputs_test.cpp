// The final recalculation's entries over SLBEL07.MEM and the firm's stored
// child relief declarations, in a temporary firm folder.

#include <gtest/gtest.h>

#include "annual/slbel_inputs.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "platform/settings_file.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::annual {
namespace {

namespace fs = std::filesystem;

// The optional is dereferenced unchecked, so the arguments must form a real calendar date.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

// The number and the unit together identify a person. Joined they make the stored key, for example
// 7503120443 and 01 give 750312044301.
const CertificatePerson Ivan{"7503120443", "01"};
const CertificatePerson Maria{"8107150101", "02"};
const Date Today = ymd(2016, 1, 20);

// Each test gets its own temporary folder, empty at first. Within one test the settings file stays
// between calls of make, which is how the tests of remembered values work.
class SlBelInputs : public ::testing::Test {
protected:
    SlBel07 make(int year, const CertificatePerson& p = Ivan)
    {
        // 660 and 2400 are the bases of the yearly amount set by setTelk: 12 x 660 = 7920 after
        // 2007, and 2 x 2400 = 4800 up to 2007.
        SlBel07 s(dir.path(), year, p, 660, 2400, Today);
        s.open();
        return s;
    }
    void declare(const std::vector<data::Changes>& rows)
    {
        // The table is closed before any SlBel07 is opened on it. Until a test calls this, the
        // folder has no Dekl_22 at all, a case that is tested as well.
        auto t = data::createTable(dir.path(), data::tableDef("Dekl_22"));
        testing::appendNamedRows(t, rows);
        t.close();
    }
    static data::Changes declaration(const CertificatePerson& p, int year, bool cl22g, int children)
    {
        // The flag says which relief the number of children counts for: false for the one per
        // child, true for the one per child with disability.
        return {{"DkZveno", data::Value(p.unit)},
                {"DkEgn", data::Value(p.egn)},
                {"DGod", data::Value(static_cast<double>(year))},
                {"Cl22G", data::Value(cl22g)},
                {"Deca4R", data::Value(static_cast<double>(children))}};
    }
    testing::TempDir dir;
};

TEST_F(SlBelInputs, DeclaredChildrenGiveTheReliefs)
{
    // Ivan's 2015 rows go beyond both limits: five children count as 3 x 200 = 600, and three with
    // disability as 2 x 2000 = 4000.
    declare({declaration(Ivan, 2015, false, 5), declaration(Ivan, 2015, true, 3),
             declaration(Maria, 2015, false, 2), declaration(Maria, 2014, true, 1),
             declaration(Maria, 2024, false, 2), declaration(Ivan, 2024, true, 1)});
    struct Case {
        const char* name;
        CertificatePerson person;
        int year;
        double cl22v, cl22g;
    } cases[] = {
        {"five children count as three, three disabled as two", Ivan, 2015, 600, 4000},
        {"two children", Maria, 2015, 400, 0},
        {"a declaration of another year is not taken", Maria, 2016, 0, 0},
        {"another unit is another person", {Ivan.egn, "02"}, 2015, 0, 0},
        // 2024: 6,000 per child and 12,000 per child with disability.
        {"2024, two children", Maria, 2024, 12000, 0},
        {"2024, one child with disability", Ivan, 2024, 0, 12000},
    };
    for (const Case& c : cases) {
        // The file left by the previous case would bring its remembered amounts into this one.
        // Removing a file that is not there is no error, so the first case passes here too.
        fs::remove(dir.path() / std::string(SlBelMemName));
        const SlBel07 s = make(c.year, c.person);
        EXPECT_EQ(s.boxes.cl22v, c.cl22v) << c.name;
        EXPECT_EQ(s.boxes.cl22g, c.cl22g) << c.name;
    }
}

TEST_F(SlBelInputs, ReliefValuesRefused)
{
    for (double ok : {0.0, 200.0, 400.0, 600.0})
        EXPECT_FALSE(checkCl22v(ok, 2015)) << ok;
    // Three different reasons: 300 is no multiple of 200, 800 would be a fourth child, and -200 is
    // negative.
    for (double bad : {300.0, 800.0, -200.0})
        EXPECT_EQ(checkCl22v(bad, 2015), MsgCl22v) << bad;
    for (double ok : {0.0, 2000.0, 4000.0})
        EXPECT_FALSE(checkCl22g(ok, 2015)) << ok;
    // 2500 is no multiple of 2000, and 6000 would be a third child where two are the limit.
    for (double bad : {2500.0, 6000.0})
        EXPECT_EQ(checkCl22g(bad, 2015), MsgCl22g) << bad;
}

// The reliefs by tax year: base reductions per child (up to three) and per
// child with disability.
TEST_F(SlBelInputs, ReliefAmountsOfTheYear)
{
    struct Case {
        int year;
        double perChild, disabled;
        const char* refusal; // of a value that is no multiple
    } cases[] = {
        {2014, 0, 0, nullptr}, // no relief yet (the dialog shows none)
        {2020, 200, 2000, "Валидните стойности за това облекчение са: 0, 200, 400 или 600 лева. Отстранете проблема!"},
        {2021, 4500, 9000,
         "Валидните стойности за това облекчение са: 0, 4500, 9000 или 13500 лева. Отстранете проблема!"},
        {2024, 6000, 12000,
         "Валидните стойности за това облекчение са: 0, 6000, 12000 или 18000 лева. Отстранете проблема!"},
        {2026, 3067.75, 6135.50,
         "Валидните стойности за това облекчение са: 0, 3067.75, 6135.50 или 9203.25 евро. Отстранете проблема!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(childReliefAmounts(c.year).perChild, c.perChild);
        EXPECT_EQ(childReliefAmounts(c.year).perDisabledChild, c.disabled);
        // 250 is a multiple of none of the yearly amounts, so one value serves for each year with
        // a refusal text.
        if (c.refusal)
            EXPECT_EQ(checkCl22v(250, c.year), c.refusal);
        // Two children are within both limits. For 2014 the product is 0, which has to be accepted
        // even though there is no relief to divide by.
        EXPECT_FALSE(checkCl22v(2 * c.perChild, c.year));
        EXPECT_FALSE(checkCl22g(2 * c.disabled, c.year));
    }
    // 6000 is right for one child in 2024, but only half the amount for a child with disability,
    // so this check has to refuse it.
    EXPECT_EQ(checkCl22g(6000, 2024),
              "Валидните стойности за това облекчение са: 0, 12000 или 24000 лева. Отстранете проблема!");
}

// The file holds the entries of one person under that person's key. Opening it for the same key
// brings them back, while another key starts empty and takes the file over only when it is stored.
TEST_F(SlBelInputs, RememberedForThePersonOnly)
{
    // A first opening writes the defaults at once.
    SlBel07 s = make(2015);
    EXPECT_TRUE(fs::exists(s.file()));
    EXPECT_EQ(s.boxes.data, Today);
    EXPECT_EQ(s.boxes.dataP, Today);

    s.boxes.employer[0] = "121212121 Друга ООД";
    s.boxes.income[0] = 1234.5;
    s.boxes.pkb = 10;
    s.boxes.cl22v = 400;
    s.boxes.data = ymd(2015, 12, 28);
    s.boxes.dataP = ymd(2016, 1, 5);
    s.setTelk(true);
    // Switching the flag sets the amount at once: 12 x 660.
    EXPECT_EQ(s.boxes.neobG, 7920); // 660 a month after 2007
    s.store();
    const SettingsFile f = SettingsFile::read(s.file());
    EXPECT_EQ(f.text("MSlBl_Key"), "750312044301");
    EXPECT_FALSE(f.contains("MSlBl_DataP")) << "the date of receipt is not kept";

    // The same person again: everything back, the receipt today.
    SlBel07 again = make(2015);
    EXPECT_EQ(again.boxes.employer[0], "121212121 Друга ООД");
    EXPECT_EQ(again.boxes.income[0], 1234.5);
    EXPECT_TRUE(again.telk);
    EXPECT_EQ(again.boxes.neobG, 7920);
    EXPECT_EQ(again.boxes.cl22v, 400);
    EXPECT_EQ(again.boxes.data, ymd(2015, 12, 28));
    EXPECT_EQ(again.boxes.dataP, Today);

    // Another person: texts and amounts cleared, the dates kept, the file
    // as it was until "Край".
    const std::string before = SettingsFile::read(s.file()).format();
    SlBel07 other = make(2015, Maria);
    EXPECT_EQ(other.boxes.employer[0], "");
    EXPECT_EQ(other.boxes.income[0], 0);
    EXPECT_EQ(other.boxes.pkb, 0);
    EXPECT_EQ(other.boxes.cl22v, 0);
    EXPECT_FALSE(other.telk);
    EXPECT_EQ(other.boxes.neobG, 0);
    EXPECT_EQ(other.boxes.data, ymd(2015, 12, 28));
    EXPECT_EQ(other.boxes.dataP, Today);
    // Opening alone must not replace Ivan's entries: until store is called, the file still holds
    // them and his key.
    EXPECT_EQ(SettingsFile::read(s.file()).format(), before);
    other.store();
    EXPECT_EQ(SettingsFile::read(s.file()).text("MSlBl_Key"), "810715010102");
}

// A declaration replaces only the relief it is about. Ivan's three children turn the remembered
// 200 into 600, while the other amount, for which no row exists, stays at the remembered 2000.
TEST_F(SlBelInputs, ADeclarationOverridesTheRememberedAmount)
{
    SlBel07 s = make(2015);
    s.boxes.cl22v = 200;
    s.boxes.cl22g = 2000;
    s.store();
    EXPECT_EQ(make(2015).boxes.cl22v, 200) << "no Dekl_22: the remembered amounts";
    declare({declaration(Ivan, 2015, false, 3)});
    const SlBel07 t = make(2015);
    EXPECT_EQ(t.boxes.cl22v, 600);
    EXPECT_EQ(t.boxes.cl22g, 2000);
}

TEST_F(SlBelInputs, LayoutAndCaptionsByYear)
{
    SlBel07 y2007 = make(2007);
    EXPECT_FALSE(y2007.text10IsAmount());
    EXPECT_EQ(y2007.text10Caption(), CaptionText10Children);
    EXPECT_EQ(y2007.text13Caption(), CaptionText13Old);
    y2007.setTelk(true);
    EXPECT_EQ(y2007.boxes.neobG, 4800) << "twice the first band up to 2007";
    y2007.setTelk(false);
    EXPECT_EQ(y2007.boxes.neobG, 0);

    SlBel07 y2014 = make(2014);
    EXPECT_EQ(y2014.text10Caption(), CaptionText10Abroad);
    EXPECT_EQ(y2014.text13Caption(), CaptionText13);
    // The tax year is 2014 throughout; the date of the certificate alone turns the reliefs on.
    // Only when that date is empty does the tax year decide.
    y2014.boxes.data = ymd(2014, 12, 30);
    EXPECT_FALSE(y2014.reliefsShown());
    y2014.boxes.data = ymd(2015, 1, 10);
    EXPECT_TRUE(y2014.reliefsShown()) << "a certificate date of 2015 shows the reliefs";
    y2014.boxes.data = {};
    EXPECT_FALSE(y2014.reliefsShown()) << "no date: the tax year";
}

// Texts, amounts and the flag go back to empty, including the amount that depends on the flag.
// Both dates stay as they were.
TEST_F(SlBelInputs, ClearKeepsTheDates)
{
    SlBel07 s = make(2015);
    s.boxes.employer[2] = "x";
    s.boxes.deca = 5;
    s.boxes.cl22g = 4000;
    s.setTelk(true);
    s.boxes.data = ymd(2015, 12, 1);
    s.clear();
    EXPECT_EQ(s.boxes.employer[2], "");
    EXPECT_EQ(s.boxes.deca, 0);
    EXPECT_EQ(s.boxes.cl22g, 0);
    EXPECT_FALSE(s.telk);
    EXPECT_EQ(s.boxes.neobG, 0);
    EXPECT_EQ(s.boxes.data, ymd(2015, 12, 1));
    EXPECT_EQ(s.boxes.dataP, Today);
}

// Two rows with the same number but different units: the first gives the unit. The field is six
// characters wide, so its trailing blanks have to be dropped or the key would not match a stored
// one.
TEST_F(SlBelInputs, TheCertificatesPersonIsItsFirstRow)
{
    data::Cursor fish("wzFish", data::makeFields({kb::dbf::FieldDef::C("Egn", 10), kb::dbf::FieldDef::C("Zveno", 6)}));
    data::Record& r = fish.append();
    r.set("Egn", data::Value(std::string("7503120443")));
    r.set("Zveno", data::Value(std::string("03    ")));
    data::Record& r2 = fish.append();
    r2.set("Egn", data::Value(std::string("7503120443")));
    r2.set("Zveno", data::Value(std::string("05    ")));
    const CertificatePerson p = certificatePerson(fish);
    EXPECT_EQ(p.key(), "750312044303");
}

} // namespace
} // namespace kb::annual
