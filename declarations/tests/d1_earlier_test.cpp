// The Declaration 1 records of earlier months written beside a month's one.

#include <gtest/gtest.h>

#include <cmath>

#include "calendar/calendar_store.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "declarations/d1_records.h"
#include "declarations/tests/person_month.h"
#include "frame/record_text.h"

namespace kb::declarations::test {
namespace {

using payroll::test::ymd;

// A computed month with the two Declaration 1 tables in the firm's folder. d1 is optional because
// it can't be made with the other members: the tables have to be created first, in the
// constructor's body.
struct Earlier : PersonMonth {
    std::optional<D1Records> d1;

    explicit Earlier(const std::function<void(Person&)>& before = nullptr, int month = 6,
                     const std::vector<std::pair<std::string, data::Changes>>& rows = {})
        : PersonMonth(2016, before, month, rows)
    {
        for (const char* t : {"Employee", "Employed"})
            data::createTable(firm.folder(), data::tableDef(t)).close();
        d1.emplace(firm.z(), firm.folder());
    }
    // Writes the month the fixture stands on. The year is fixed at 2016, so a test that needs a
    // record of another period fills a D1Run itself.
    D1Written write(int kor = 0)
    {
        D1Run run;
        run.year = 2016;
        run.month = ob().CurMes;
        run.kor = kor;
        return d1->write(run);
    }
    // Employed rows by year and month.
    std::vector<data::Record> bodies(int god, int mes)
    {
        std::vector<data::Record> out;
        for (data::Row& r : data::readRows(d1->employed()))
            if (frame::numericOf(r.record, "God") == god && frame::numericOf(r.record, "Mes") == mes)
                out.push_back(std::move(r.record));
        return out;
    }
    // The same selection from Employee, the head of the record, where Kor and Transfer are kept.
    std::vector<data::Record> heads(int god, int mes)
    {
        std::vector<data::Record> out;
        for (data::Row& r : data::readRows(d1->employee()))
            if (frame::numericOf(r.record, "God") == god && frame::numericOf(r.record, "Mes") == mes)
                out.push_back(std::move(r.record));
        return out;
    }
    // Splits a compensation between the previous month (the _O fields) and the current one (the _N
    // fields); 0 days means that a month has no part in it.
    void compensation(double daysOld, double daysNew, double incomeOld, double incomeNew)
    {
        sm().Dny27_O = daysOld;
        sm().Dny27_N = daysNew;
        sm().Kzo22_O = incomeOld;
        sm().Kzo22_N = incomeNew;
    }
};

double n(const data::Record& r, const char* f) { return r[f].asNumber(); }
std::string t(const data::Record& r, const char* f) { return frame::trimmedOf(r, f); }

// A checked employee turned into kind 27, who left on 20 June, inside the month being written.
Person kind27()
{
    Person p = checkedEmployee();
    p.vidOsig = "27";
    p.nap = ymd(2016, 6, 20);
    return p;
}

TEST(D1Earlier, AKind27CompensationOverTwoMonths)
{
    Earlier r([](Person& p) { p = kind27(); });
    // The 11 earlier days are the last ones of May: 31 - 11 + 1 = 21 is the day they begin. The 20
    // later ones run from 1 June to the leaving date, and the incomes add up to 932.00.
    r.compensation(11, 20, 330.55, 601.45);
    EXPECT_EQ(r.write().earlier, 1);
    const auto may = r.bodies(2016, 5), june = r.bodies(2016, 6);
    ASSERT_EQ(may.size(), 1u);
    ASSERT_EQ(june.size(), 1u);
    EXPECT_EQ(n(may[0], "Den11"), 21);
    EXPECT_EQ(n(may[0], "Wpo"), 1);
    EXPECT_EQ(t(may[0], "Dob2"), "11");
    EXPECT_EQ(n(june[0], "Den21"), 20);
    EXPECT_EQ(t(june[0], "Dob2"), "20");
    EXPECT_EQ(n(may[0], "Sbp") + n(june[0], "Sbp"), 932.0);
    // June takes its number first and May the next one, although May is the earlier month.
    EXPECT_EQ(n(may[0], "Id"), n(june[0], "Id") + 1);
    ASSERT_EQ(r.heads(2016, 5).size(), 1u);
    EXPECT_EQ(n(r.heads(2016, 5)[0], "Transfer"), 0);

    // Run again: both found again and written in place.
    r.write();
    EXPECT_EQ(r.bodies(2016, 5).size(), 1u);
    EXPECT_EQ(r.bodies(2016, 6).size(), 1u);
    EXPECT_EQ(r.heads(2016, 5).size(), 1u);
}

TEST(D1Earlier, ACompensationThatEndedLastMonth)
{
    Earlier r([](Person& p) { p = kind27(); });
    // No days and no income in June, so June gets neither body nor head.
    r.compensation(11, 0, 330.55, 0);
    r.sm().IzDod = 12.34;
    r.write();
    EXPECT_TRUE(r.bodies(2016, 6).empty());
    EXPECT_TRUE(r.heads(2016, 6).empty());
    const auto may = r.bodies(2016, 5);
    ASSERT_EQ(may.size(), 1u);
    // The tax of the current month goes along with the May record, as there is no other one to
    // carry it.
    EXPECT_EQ(n(may[0], "NaMD"), 12.34);
    EXPECT_EQ(n(may[0], "Odf"), 330.55);
}

TEST(D1Earlier, ANewIdIsAboveAllThePersonsRows)
{
    Earlier r([](Person& p) { p = kind27(); });
    // Id 0: a kind-27 record of April; Id 1: another kind's record of April.
    r.sm().Dny27_O = 0;
    D1Run april;
    april.year = 2016;
    april.month = 4;
    r.d1->write(april);
    // With another kind the second run doesn't find the first record and appends one with the next
    // Id. The kind is then set back to 27 for the June run.
    r.person().set("zpVidOsig", data::Value("01"));
    r.d1->write(april);
    r.person().set("zpVidOsig", data::Value("27"));
    r.compensation(11, 20, 330.55, 601.45);
    const D1Written w = r.write();
    // April holds Ids 0 and 1, so June gets 2 and May 3. Counting kind 27 alone would have given
    // June 1, which is taken.
    EXPECT_EQ(w.id, 2);
    ASSERT_EQ(r.bodies(2016, 5).size(), 1u);
    EXPECT_EQ(n(r.bodies(2016, 5)[0], "Id"), 3) << "one more than the highest of all rows, not of Wid 27";
}

TEST(D1Earlier, AnEarlierMonthsIncomePaidNow)
{
    Earlier r;
    // An income of 250 for 23 working days of March, paid in June: it gets a March record and is
    // taken out of June's Odf, so that it isn't declared twice.
    r.sm().KObMM = 250;
    r.sm().OtDateMM = ymd(2016, 3, 1);
    r.sm().RabDniMM = 23;
    EXPECT_EQ(r.write().earlier, 1);
    const auto march = r.bodies(2016, 3);
    ASSERT_EQ(march.size(), 1u);
    EXPECT_EQ(n(march[0], "Sbp"), 250);
    EXPECT_EQ(n(march[0], "Dn1"), 23);
    EXPECT_EQ(t(march[0], "Dob2"), "23");
    EXPECT_DOUBLE_EQ(n(r.bodies(2016, 6)[0], "Odf"), std::round((r.sm().ZzoOb - 250) * 100) / 100);
}

TEST(D1Earlier, TheRewriteOfThePreviousMonth)
{
    Earlier r;
    // No record of May: the message, nothing written for May.
    r.sm().Akn.push_back(line("990"));
    EXPECT_EQ(r.write().earlier, 0);
    ASSERT_EQ(r.firm.prompter.shown().size(), 1u);
    EXPECT_EQ(r.firm.prompter.last().text, "За Иван Петров Иванов няма генерирана Декларация 1 за предходния месец. "
                                           "Отстранете проблема и опитайте пак.");
    EXPECT_TRUE(r.bodies(2016, 5).empty());
}

TEST(D1Earlier, JanuaryRewritesDecemberAsACorrection)
{
    // With December's calendar: 31 days, 22 working.
    Earlier r(nullptr, 1,
              {{"zKalen",
                {{"God", data::Value("2015")},
                 {"Mes", data::Value(calendar::monthText(12))},
                 {"Kod", data::Value("01")},
                 {"Vid_Den", data::Value("1110011111001111100111110001110")},
                 {"RabDni", data::Value(22.0)}}}});
    Person p = checkedEmployee();
    // December is computed again from this snapshot, so it has to be stored before the January
    // run.
    r.firm.storeSnapshot(p, 2015, 12);
    D1Run december;
    december.year = 2015;
    december.month = 12;
    r.d1->write(december);
    // Record 1 is the December row just written. The false amount of 1.00 can't remain unnoticed
    // if the rewrite leaves the row alone.
    data::replaceFields(r.d1->employed(), 1, {{"Sbp", data::Value(1.0)}});
    r.sm().Akn.push_back(line("990"));
    // Kept for comparison, because the rewrite computes December in the course of the January run
    // and must put the person's own month back.
    const double january = r.sm().KzoOb;
    EXPECT_EQ(r.write().earlier, 1);
    EXPECT_TRUE(r.firm.prompter.shown().empty()) << r.firm.prompter.last().text;
    const auto dec = r.bodies(2015, 12);
    ASSERT_EQ(dec.size(), 1u);
    EXPECT_GT(n(dec[0], "Sbp"), 900) << "December computed from its snapshot, not left at 1.00";
    ASSERT_EQ(r.heads(2015, 12).size(), 1u);
    // The rewritten head is marked as a correction, though the run itself was asked for with kor
    // 0.
    EXPECT_EQ(n(r.heads(2015, 12)[0], "Kor"), 1);
    EXPECT_EQ(n(r.heads(2015, 12)[0], "Transfer"), 0);
    // The person's own month again afterwards.
    EXPECT_EQ(r.sm().KzoOb, january);
    EXPECT_EQ(r.firm.z().wzPersonRow, r.row);
    EXPECT_EQ(r.bodies(2016, 1).size(), 1u);
    EXPECT_TRUE(r.bodies(2015, 11).empty()) << "no kind-27 split in January";
}

} // namespace
} // namespace kb::declarations::test
