// The structure of earnings: who is listed, the year's totals beside the
// October figures, the unit filter, and the workbook's cells.

#include "annual/statistics_ses.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "data/table_defs.h"
#include "declarations/tests/golden.h"
#include "platform/xlsx.h"
#include "platform/zip.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::annual {
namespace {

using data::Value;
using Fields = std::vector<std::pair<std::string, Value>>;

// Builds a cursor with the table's own field layout and fills each record by field name. Names a
// row leaves out keep the record's initial value, so the rows below state only what their case
// needs. A name given twice is set twice in order, so the later value wins.
data::Cursor cursorOf(std::string_view table, const std::vector<Fields>& rows)
{
    data::Cursor c{std::string(table), data::makeFields(data::tableDef(table).fields)};
    for (const Fields& f : rows) {
        data::Record r(c.fieldsPtr());
        for (const auto& [name, v] : f)
            r.set(name, v);
        c.append(std::move(r));
    }
    return c;
}

// The accrual kinds used by the rows below. The fourth value tells the 083 pay, expected in the
// fund 03 figures, from the rest. The last flag marks 020 and 100, the kinds whose packed data
// begins with a day count, so a row must give days for exactly these two.
calendar::KindList kinds()
{
    calendar::KindList k;
    k.add({"001", "001", "", "01", false});
    k.add({"020", "020", "", "01", true});
    k.add({"100", "100", "", "01", true}); // sick pay of the employer
    k.add({"040", "040", "", "01", false});
    k.add({"043", "043", "", "01", false});
    k.add({"050", "050", "", "01", false});
    k.add({"083", "083", "", "03", false});
    return k;
}

// One accrual of a register row. A day count of zero still counts as an absence and is packed;
// only a negative one leaves the two day characters out.
struct It {
    const char* code;
    int days; // -1: not an absence
    double amount;
};

// A register row of the month worked with its items packed as the register
// packs them: days in 2 characters for absences, amounts in 11.
Fields reg(const char* unit, const char* egn, int month, double worked, std::vector<It> items,
           const char* kind = "01", const char* position = "11206001", double hours = 8)
{
    // Codes and data go into two parallel strings without separators, so the order of the items
    // alone ties them together. The items 020 with 3 days and 150, then 050 with 100, give the
    // codes "020050" and the data " 3", "150.00" padded to 11 characters, then "100.00" padded to
    // 11. One wrong width would shift everything after it.
    std::string per, dat;
    for (const It& i : items) {
        per += i.code;
        char buf[32];
        if (i.days >= 0) {
            std::snprintf(buf, sizeof buf, "%2d", i.days);
            dat += buf;
        }
        std::snprintf(buf, sizeof buf, "%11.2f", i.amount);
        dat += buf;
    }
    // Months are two characters padded with a space, so September is " 9" and October "10". The
    // same text serves as the month the pay is for and the month of the register.
    const std::string m = (month < 10 ? " " : "") + std::to_string(month);
    return {{"Zveno", Value(unit)}, {"Egn", Value(egn)}, {"ZaGod", Value("2012")}, {"ZaMes", Value(m)},
            {"God", Value("2012")}, {"Mes", Value(m)}, {"VidOsig", Value(kind)}, {"Dlag", Value(position)},
            {"RabVrem", Value(hours)}, {"OtDnMs", Value(worked)}, {"Nach", Value(static_cast<int>(items.size()))},
            {"GodPer", Value(per)}, {"GodDatN", Value(dat)}};
}

// Appends extra fields to a finished row. As cursorOf sets the fields in order, an appended field
// could also replace one that reg has already given.
Fields with(Fields f, Fields more)
{
    for (auto& m : more)
        f.push_back(std::move(m));
    return f;
}

// The date must exist, since the result is dereferenced without a check.
Date d(int y, unsigned m, unsigned day) { return *Date::fromYmd(y, m, day); }

// Owns the source tables of one case, so that a test can alter them between runs. Its initialisers
// in firm() go by position and must follow the order of the members.
struct Firm {
    data::Cursor zDodGod, UVED62, NachOtp, zKadri, zDlagnos;
    calendar::KindList accruals = kinds();
    std::map<std::string, std::string> old2011, old2009;

    SesData run(int year, std::string_view unit) const
    {
        // The sources are matched by position, so their order matters. The closing 20 is the
        // firm's default annual leave, which the test expects for a person without a balance row
        // for the year.
        return sesData(year, unit, {zDodGod, UVED62, NachOtp, zKadri, zDlagnos, accruals, old2011, old2009, 20});
    }
};

// Units _2 and _21 below it, and _1 beside them.
Firm firm()
{
    // The hire date is shared by both of the man's rows. It later gives "042012" as the month
    // hired and shortens the period over which his leave due is spread.
    const Fields oct = {{"DataPost", Value(d(2012, 4, 1))}};
    return Firm{
        cursorOf("zDodGod",
                 {
                     // A man in _2 hired on 1 April: a full month and October with every kind of pay.
                     with(reg("_2", "7503120443", 9, 21, {{"001", -1, 1000}, {"050", -1, 50}, {"083", -1, 10}}), oct),
                     with(reg("_2", "7503120443", 10, 15,
                              {{"001", -1, 800}, {"020", 3, 150}, {"100", 2, 60}, {"040", -1, 40},
                               {"043", -1, 30}, {"050", -1, 100}, {"083", -1, 20}}),
                          oct),
                     // In _21, on paid leave only in October, part time; left on 15 October.
                     with(reg("_21", "8509172410", 10, 0, {{"020", 21, 700}}, "02", "41103003", 4),
                          {{"DataNap", Value(d(2012, 10, 15))}}),
                     // No work and no leave in October: counts in no line and not in the employed.
                     reg("_2", "9211210867", 3, 20, {{"001", -1, 900}}),
                     reg("_2", "9211210867", 10, 0, {{"001", -1, 0}}),
                     // A basis "11" contract: listed, not among the employed.
                     reg("_21", "0542150000", 10, 10, {{"001", -1, 500}}),
                     // Position not found: not listed, yet employed.
                     reg("_2", "8002031601", 10, 20, {{"001", -1, 900}}, "01", "99999999"),
                     // Outside the unit; and an insured kind the survey leaves out.
                     reg("_1", "8807051235", 10, 20, {{"001", -1, 900}}),
                     reg("_2", "9004283029", 10, 20, {{"001", -1, 900}}, "14"),
                 }),
        cursorOf("UVED62",
                 {
                     {{"uParent", Value("_2")}, {"Egn", Value("7503120443")}, {"ODog", Value(" 1")},
                      {"Pred", Value(d(2012, 3, 30))}},
                     {{"uParent", Value("_2")}, {"Egn", Value("7503120443")}, {"ODog", Value("12")},
                      {"Pred", Value(d(2012, 4, 2))}},
                     // Sent on 31 October or not sent: not taken.
                     {{"uParent", Value("_2")}, {"Egn", Value("7503120443")}, {"ODog", Value("17")},
                      {"Pred", Value(d(2012, 10, 31))}},
                     {{"uParent", Value("_2")}, {"Egn", Value("7503120443")}, {"ODog", Value("16")}},
                     {{"uParent", Value("_21")}, {"Egn", Value("0542150000")}, {"ODog", Value("11")},
                      {"Pred", Value(d(2012, 1, 10))}},
                 }),
        cursorOf("NachOtp",
                 {
                     {{"zParent", Value("_2")}, {"Egn", Value("7503120443")}, {"God", Value("2012")},
                      {"DniOtp", Value(20)}},
                     // A usage row and another year's balance are not the year's leave due.
                     {{"zParent", Value("_21")}, {"Egn", Value("8509172410")}, {"God", Value("2012")},
                      {"vGod", Value("2013")}, {"vMes", Value(" 2")}, {"DniOtp", Value(30)}},
                     {{"zParent", Value("_21")}, {"Egn", Value("8509172410")}, {"God", Value("2011")},
                      {"DniOtp", Value(30)}},
                 }),
        cursorOf("zKadri",
                 {
                     {{"zkEgn", Value("7503120443")}, {"zkPol", Value(true)}, {"zkObrazov", Value("02")}},
                     {{"zkEgn", Value("8509172410")}, {"zkPol", Value(false)}, {"zkObrazov", Value("04")},
                      {"zkLnch", Value(true)}, {"zkLnchRD", Value(d(1980, 6, 1))}},
                     {{"zkEgn", Value("9211210867")}, {"zkPol", Value(true)}, {"zkObrazov", Value("06")}},
                     {{"zkEgn", Value("0542150000")}, {"zkPol", Value(false)}, {"zkObrazov", Value("06")}},
                     {{"zkEgn", Value("8002031601")}, {"zkPol", Value(true)}, {"zkObrazov", Value("03")}},
                     {{"zkEgn", Value("8807051235")}, {"zkPol", Value(false)}, {"zkObrazov", Value("02")}},
                 }),
        cursorOf("zDlagnos", {{{"zdKod", Value("11206001")}, {"zdChas", Value(8.0)}},
                              {{"zdKod", Value("41103003")}, {"zdChas", Value(8.0)}}}),
        kinds(),
        {},
        {}};
}

TEST(StructureOfEarnings, OctoberLinesWithTheYearsTotals)
{
    const Firm f = firm();
    const SesData s = f.run(2012, "_2");
    // The lines are read by index from here on, so a wrong count has to stop the test. Four people
    // of the unit and its subunit are left out or kept by different rules, which is why the listed
    // and the employed are checked apart.
    ASSERT_EQ(s.lines.size(), 3u) << "no October work or leave, no position, other units and kinds: not listed";
    EXPECT_EQ(s.employedAtEnd, 2) << "the man and the person without a position; not the leaver nor basis 11";

    const SesLine& m = s.lines[0];
    EXPECT_EQ(m.egn, "7503120443");
    EXPECT_EQ(m.birthYear, "1975");
    EXPECT_EQ(m.sex, "2");
    EXPECT_EQ(m.hired, "042012");
    EXPECT_EQ(m.position, "11206001");
    EXPECT_EQ(m.education, "2");
    EXPECT_EQ(m.partTime, "1");
    EXPECT_EQ(m.contract, "4") << "the greatest basis sent before 31 October is 12";
    // Scaled up to a full year, 20 days over 275 give 20 * 366 / 275 = 26.6, rounded to 27.
    EXPECT_EQ(m.annualLeave, 27) << "20 days for 1 April to 31 December (275 days), over a year";
    // Wage parts: 1050 in September, 800 + 150 + 40 + 30 + 100 in October (sick pay out).
    EXPECT_DOUBLE_EQ(m.yearPay, 1050 + 1120 + 10 + 20);
    // The bonus is kind 050 alone, 50 in September and 100 in October. It is also contained in the
    // year's pay above, as the 10 and 20 of fund 03 are.
    EXPECT_DOUBLE_EQ(m.yearBonus, 150);
    EXPECT_DOUBLE_EQ(m.yearFund03, 30);
    // Days worked plus paid leave: 21 in September, then 15 and the 3 days of kind 020 in October.
    // The 2 days of sick pay under 100 are left out, just as its 60 is left out of the pay.
    EXPECT_DOUBLE_EQ(m.yearDays, 21 + 15 + 3);
    EXPECT_DOUBLE_EQ(m.octPay, 1120 + 20);
    EXPECT_DOUBLE_EQ(m.octOvertime, 40);
    EXPECT_DOUBLE_EQ(m.octExtra, 30);
    EXPECT_DOUBLE_EQ(m.octBonus, 100);
    EXPECT_DOUBLE_EQ(m.octFund03, 20);
    // Paid days times the daily hours of the row: 18 days at 8 hours make 144.
    EXPECT_DOUBLE_EQ(m.octHours, (15 + 3) * 8);

    const SesLine& w = s.lines[1];
    EXPECT_EQ(w.egn, "8509172410");
    EXPECT_EQ(w.birthYear, "1980") << "a foreigner's birth date";
    EXPECT_EQ(w.sex, "1");
    EXPECT_EQ(w.education, "3") << "04 and above count one less";
    EXPECT_EQ(w.partTime, "2");
    EXPECT_DOUBLE_EQ(w.hours, 4);
    EXPECT_EQ(w.contract, "1") << "no notice: basis 1";
    EXPECT_EQ(w.annualLeave, 20) << "no balance row of the year: the firm's default";
    // Nothing was worked, so the hours come from leave alone: 21 days at the row's own 4 hours,
    // not the 8 hours of the position.
    EXPECT_DOUBLE_EQ(w.octHours, 84);

    // The identifier begins 05 42: 40 is taken off the month, which leaves February and puts the
    // year in 2005 instead of 1905.
    EXPECT_EQ(s.lines[2].birthYear, "2005") << "month digits above 12";
    EXPECT_EQ(s.lines[2].contract, "2");

    // An empty unit sets no filter. The person in _1 adds one line and one employed to the figures
    // for _2.
    const SesData whole = f.run(2012, "");
    EXPECT_EQ(whole.lines.size(), 4u) << "the unit _1 too";
    EXPECT_EQ(whole.employedAtEnd, 3);
}

TEST(StructureOfEarnings, OccupationCodesBefore2011)
{
    Firm f = firm();
    for (data::Record& r : f.zDodGod)
        if (r["Egn"].asText() == "0542150000")
            r.set("Dlag", Value("31116001"));
    // The new code also needs a row in the positions table, because a person whose position is not
    // found is not listed and the third line would be missing.
    data::Record p(f.zDlagnos.fieldsPtr());
    p.set("zdKod", Value("31116001"));
    p.set("zdChas", Value(8.0));
    f.zDlagnos.append(std::move(p));
    // The first code is in both tables, so the "x" would show if the 2009 table were preferred.
    // The second is only in the 2009 table, which proves the fall back to it.
    f.old2011 = {{"11206001", "1120 6001"}};
    f.old2009 = {{"11206001", "x"}, {"41103003", "4110 3009"}};
    const struct {
        int year;
        const char* first;
        const char* second;
    } cases[] = {{2010, "1120 6001", "4110 3009"}, {2011, "11206001", "41103003"}};
    for (const auto& c : cases) {
        // Only ZaGod is moved to the year of the case while God stays 2012, so the three lines
        // appear only if rows are chosen by the year the pay is for.
        for (data::Record& r : f.zDodGod)
            r.set("ZaGod", Value(std::to_string(c.year)));
        const SesData s = f.run(c.year, "_2");
        ASSERT_EQ(s.lines.size(), 3u);
        EXPECT_EQ(s.lines[0].position, c.first) << c.year;
        EXPECT_EQ(s.lines[1].position, c.second) << c.year;
        EXPECT_EQ(s.lines[2].position, "31116001") << c.year << ": in neither table";
    }
}

// The change table as the template folder holds it: codes of 4 + 4
// characters, a short own part kept at the left.
TEST(StructureOfEarnings, OccupationCodeTable)
{
    kb::testing::TempDir dir;
    using kb::dbf::FieldDef;
    {
        // The inner block ends the table's life before the codes are read from the same file. The
        // file name is in capitals, while the lookup below asks in small letters.
        auto t = kb::dbf::Table::create(dir.path() / "NKP2011UK.DBF",
                                        {FieldDef::C("old_m", 4), FieldDef::C("old_s", 4), FieldDef::C("mkod", 4),
                                         FieldDef::C("skod", 4)});
        // Both rows lead to the same new code, 1120 with 6001, so they compete for one key.
        kb::testing::appendNamedRows(t, {{{"old_m", Value("1120")}, {"old_s", Value("6")}, {"mkod", Value("1120")},
                                          {"skod", Value("6001")}},
                                         {{"old_m", Value("9999")}, {"old_s", Value("9")}, {"mkod", Value("1120")},
                                          {"skod", Value("6001")}}});
    }
    const auto codes = oldOccupationCodes(dir.path(), "nkp2011uk");
    // The key joins mkod and skod, the value old_m and old_s: "1120" and "6" give "11206" without
    // trailing blanks. The first row keeps the key and 99999 is dropped.
    EXPECT_EQ(codes, (std::map<std::string, std::string>{{"11206001", "11206"}}));
    EXPECT_TRUE(oldOccupationCodes(dir.path(), "nkp2009uk").empty()) << "no table";
}

TEST(StructureOfEarnings, Workbook)
{
    kb::testing::TempDir dir;
    const auto file = dir.path() / "SES_2012.xlsx";
    // The form is copied so that saving leaves the fixture as it was.
    std::filesystem::copy_file(std::filesystem::path(KB_ANNUAL_FIXTURES) / "SES_2012.xlsx", file);
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    const SesData s = firm().run(2012, "_2");
    const SesHeader h{"205123457", "\"Демо\" ООД", "с. Бели 'Брег'", "Петър Стоянов (Mgr)", "Мария Николова",
                      "02 000", true};
    EXPECT_TRUE(fillSes(wb, s, h).empty());
    wb.save(file);
    xlsx::Workbook back = xlsx::Workbook::open(file);
    xlsx::Sheet a = back.sheet(0);
    EXPECT_EQ(a.text(6, 6), "205123457");
    EXPECT_EQ(a.text(8, 6), "102");
    EXPECT_EQ(a.text(5, 3), "21 София (столица)");
    // Quotes are dropped and letters raised in the name and address. The manager's name below
    // keeps its case but loses the Latin letters and brackets, and the space before them remains.
    EXPECT_EQ(a.text(7, 3), "ДЕМО ООД");
    EXPECT_EQ(a.text(11, 3), "С. БЕЛИ БРЕГ");
    EXPECT_EQ(a.text(11, 4), "X");
    EXPECT_EQ(a.text(34, 3), "Петър Стоянов ");
    EXPECT_EQ(a.text(36, 3), "Мария Николова");
    EXPECT_EQ(a.text(38, 3), "Мария Николова");
    EXPECT_EQ(a.text(38, 8), "02 000");
    EXPECT_EQ(a.value(15, 6).number, 2);
    EXPECT_EQ(a.value(17, 6).number, 3);
    EXPECT_EQ(a.value(20, 6).number, 2);
    EXPECT_EQ(a.value(19, 4).number, 1);
    EXPECT_EQ(a.text(66, 3), "Да");
    xlsx::Sheet b = back.sheet(*back.findSheet("Част Б"));
    EXPECT_EQ(b.text(10, 8), "8") << "the heading stays";
    // The cells of the first listed person, from column 8 to column 30, compared as text. They
    // repeat the figures of the first test: 1050 + 1120 + 10 + 20 gives 2200, and 39 and 144 are
    // the year's days and October's hours.
    const std::vector<std::string> first = {"7503120443", "1975", "2", "042012", "11206001", "", "2", "1", "8",
                                            "5", "27", "4", "2200", "150", "30", "39", "1140", "40", "30", "100",
                                            "20", "144", "0"};
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(b.text(11, static_cast<int>(8 + i)), first[i]) << "column " << 8 + i;
    EXPECT_EQ(b.text(12, 8), "8509172410");
    EXPECT_EQ(b.text(13, 8), "0542150000") << "a leading zero kept";
    // Three lines fill rows 11 to 13, so the row after them must stay untouched.
    EXPECT_TRUE(b.isEmpty(14, 8));

    // Both filled sheets as written, against their golden XML.
    zip::ZipReader zip(file);
    // Reads the saved file itself, so the comparison covers the XML as written and not as the
    // workbook class reads it back.
    for (std::size_t i = 0; i < zip.count(); ++i) {
        const std::string name = zip.entry(i).name;
        for (const char* sheet : {"sheet1", "sheet2"})
            if (name == std::string("xl/worksheets/") + sheet + ".xml") {
                const auto part = dir.path() / (std::string(sheet) + ".xml");
                zip.extract(i, part);
                declarations::test::expectGolden(part, std::string("ses_2012_") + sheet + ".xml");
            }
    }

    // The sheet is removed in memory only. Filling must then carry on and report the missing sheet
    // by name in a message.
    xlsx::Workbook plain = xlsx::Workbook::open(file);
    plain.deleteSheet(*plain.findSheet("Част Б"));
    const auto messages = fillSes(plain, s, h);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Липсва лист Част Б в статистическата форма.");
}

} // namespace
} // namespace kb::annual
