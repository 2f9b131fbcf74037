// The Declaration 1 records of a month in the firm's Employee and Employed.

#include <gtest/gtest.h>

#include "calendar/kalen.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "declarations/d1_file.h"
#include "declarations/d1_records.h"
#include "declarations/tests/person_month.h"
#include "frame/record_text.h"

namespace kb::declarations::test {
namespace {

using payroll::test::ymd;

struct Records : PersonMonth {
    std::optional<D1Records> d1;

    Records(int year, const std::function<void(Person&)>& before = nullptr) : PersonMonth(year, before)
    {
        for (const char* t : {"Employee", "Employed"})
            data::createTable(firm.folder(), data::tableDef(t)).close();
        d1.emplace(firm.z(), firm.folder());
    }
    D1Written write(int month = 6, int kor = 0)
    {
        D1Run run;
        run.year = ob().CurGod;
        run.month = month;
        run.kor = kor;
        return d1->write(run);
    }
    std::vector<data::Record> heads() { return rowsOf(d1->employee()); }
    std::vector<data::Record> bodies() { return rowsOf(d1->employed()); }
    static std::vector<data::Record> rowsOf(kb::dbf::Table& t)
    {
        std::vector<data::Record> out;
        for (data::Row& r : data::readRows(t))
            out.push_back(std::move(r.record));
        return out;
    }
};

double n(const data::Record& r, const char* f) { return r[f].asNumber(); }
std::string t(const data::Record& r, const char* f) { return frame::trimmedOf(r, f); }
std::vector<double> periods(const data::Record& r)
{
    std::vector<double> out;
    for (int i = 1; i <= 5; ++i)
        for (int j : {1, 2})
            out.push_back(r["Den" + std::to_string(j) + std::to_string(i)].asNumber());
    return out;
}

TEST(D1Records, TheIdNumbersThePersonsRecords)
{
    Records r(2016);
    EXPECT_EQ(r.write().id, 0);
    EXPECT_EQ(r.write().id, 0) << "the month's pending record is written again";
    EXPECT_EQ(r.write(5).id, 1);
    ASSERT_EQ(r.heads().size(), 2u);
    ASSERT_EQ(r.bodies().size(), 2u);
    const data::Record h = r.heads()[0];
    EXPECT_EQ(t(h, "Family"), "ИВАНОВ");
    EXPECT_EQ(t(h, "Inic"), "ИП");
    EXPECT_EQ(n(h, "Pk"), 1000);
    EXPECT_EQ(t(h, "Adr"), "УЛ. ШИПКА 5");
    EXPECT_EQ(n(h, "FlagCh"), 0);
    EXPECT_EQ(t(h, "Pol"), "");
    EXPECT_EQ(n(h, "Transfer"), 0);
    const data::Record b = r.bodies()[0];
    EXPECT_EQ(n(b, "Wid"), 1);
    EXPECT_EQ(t(b, "Dob2"), r.doo().Total2);
    EXPECT_EQ(n(b, "Sbp"), 1000);
    EXPECT_EQ(n(b, "BtVaz"), 1000);
    EXPECT_EQ(t(b, "KidL"), "6201");
    EXPECT_EQ(n(b, "KwGr"), 5);

    // Once a file took it, the month's record stops the run.
    data::replaceFields(r.d1->employee(), 1, {{"Transfer", Value(1.0)}});
    EXPECT_EQ(r.write().outcome, D1Outcome::Transferred);
    // Transferred in this run before 2012: passed over; from 2012 a new record.
    D1Run run;
    run.year = 2016;
    run.month = 5;
    run.transferred.insert(d1Key("8001010000", 1));
    EXPECT_EQ(r.d1->write(run).id, 2);
    run.year = 2011;
    EXPECT_EQ(r.d1->write(run).outcome, D1Outcome::Written) << "no record of 2011 yet";
    EXPECT_EQ(r.d1->write(run).outcome, D1Outcome::PassedOver);
}

TEST(D1Records, NamesAreCleaned)
{
    EXPECT_EQ(d1Clean("Smith"), "");
    EXPECT_EQ(d1Clean("Иванова-Петрова"), "ИВАНОВА-ПЕТРОВА");
    EXPECT_EQ(d1Clean("ул. \"Шипка\" №5, ет.2"), "УЛ. ШИПКА №5 ЕТ.2");
    EXPECT_EQ(d1Clean("Іван"), "ВАН");
    Records r(2016, [](Person& p) { p.famil = "Smith"; });
    r.write();
    EXPECT_EQ(t(r.heads()[0], "Family"), "");
}

TEST(D1Records, AForeigner)
{
    Records r(2016);
    r.person().set("zkLnch", Value(true));
    r.person().set("zkLnchRD", Value(ymd(1985, 3, 7)));
    r.person().set("zkPol", Value(true));
    EXPECT_EQ(r.write().flagCh, 2);
    const data::Record h = r.heads()[0];
    EXPECT_EQ(n(h, "FlagCh"), 2);
    EXPECT_EQ(n(h, "DenL"), 7);
    EXPECT_EQ(n(h, "MesL"), 3);
    EXPECT_EQ(n(h, "GodL"), 1985);
    EXPECT_EQ(t(h, "Pol"), "0");
    EXPECT_EQ(n(r.bodies()[0], "FlagCh"), 2);
}

TEST(D1Records, AReHireHasTwoPeriods)
{
    for (int year : {2014, 2016}) {
        SCOPED_TRACE(year);
        Records r(year, [year](Person& p) {
            p.post = ymd(year, 6, 20);
            p.nap = ymd(year, 6, 10);
        });
        r.write();
        // From 2016 the profile's periods, 0 standing for the month's first day.
        const double first = year < 2016 ? 1 : 0;
        EXPECT_EQ(periods(r.bodies()[0]), (std::vector<double>{first, 10, 20, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(D1Records, KindFourWithoutIncome)
{
    for (auto [year, wid] : {std::pair{2015, 21}, std::pair{2016, 4}}) {
        SCOPED_TRACE(year);
        Records r(year, [](Person& p) { p.vidOsig = "04"; });
        auto& sm = r.sm();
        sm.KzoOb = sm.KzoBB = sm.KzoSr = sm.ZzoOb = sm.ZzoBB = sm.ZzoMz = 0;
        r.doo().Total2 = "22";
        r.write();
        const data::Record b = r.bodies()[0];
        EXPECT_EQ(n(b, "Wid"), wid);
        EXPECT_EQ(n(b, "Dn1"), 0);
        EXPECT_EQ(n(b, "Dn4"), sm.aNoiDn[0] + sm.aNoiDn[3]);
        EXPECT_EQ(t(b, "KidL"), year < 2016 ? "" : "6201");
    }
}

TEST(D1Records, ByDayPeriodsAreTheRunsOfInsuredDays)
{
    Records r(2016, [](Person& p) { p.vidOsig = "11"; });
    r.sm().V11_Po_Dni = true;
    calendar::Kalen& kal = *r.firm.z().oKal;
    // Days 1-5, 8-12 and 15 to the end worked (30 days).
    kal.aKal.clear();
    for (int d = 1; d <= 30; ++d)
        kal.aKal.push_back((d >= 6 && d <= 7) || (d >= 13 && d <= 14) ? "000" : "001");
    kal.nV11_Per = 0;
    ASSERT_EQ(kal.dayCode(6), "000");
    ASSERT_EQ(kal.dayCode(30), "001");
    r.write();
    EXPECT_EQ(periods(r.bodies()[0]), (std::vector<double>{1, 5, 8, 12, 15, 30, 0, 0, 0, 0}));
    EXPECT_EQ(n(r.bodies()[0], "Wpo"), 1);
}

TEST(D1Records, UnpaidLeaveCountedAsServiceComesFromTheDayMap)
{
    Records r(2024);
    calendar::Kalen& kal = *r.firm.z().oKal;
    kal.aKal.assign(30, "001");
    kal.aKal[9] = kal.aKal[10] = "030"; // counted as service
    kal.aKal[11] = "115";               // beyond the 30 days: not counted
    r.write();
    EXPECT_EQ(n(r.bodies()[0], "Dn165"), 2);
    kal.aKal.assign(30, "001");
    r.write();
    EXPECT_EQ(n(r.bodies()[0], "Dn165"), 0) << "none in the map";
}

TEST(D1Records, TwoEmploymentsOfAKindMergeIntoOne)
{
    Records r(2016);
    r.write();
    Person second = checkedEmployee();
    second.parent = "_2";
    second.osnZap = 500;
    r.firm.z().wzPersonRow = r.add(second);
    D1Run run;
    run.year = 2016;
    run.month = 6;
    run.transferred.insert(d1Key("8001010000", 1));
    EXPECT_EQ(r.d1->write(run).id, 1);
    ASSERT_EQ(r.bodies().size(), 2u) << "two employments of one kind: two records before the merge";
    EXPECT_EQ(r.d1->merge(2016, 6), 1);
    ASSERT_EQ(r.bodies().size(), 1u);
    const data::Record b = r.bodies()[0];
    EXPECT_EQ(n(b, "Id"), 0);
    EXPECT_EQ(n(b, "Sbp"), 1500);
    EXPECT_EQ(n(b, "Dn1"), r.sm().aNoiDn[0]);
    ASSERT_EQ(r.heads().size(), 1u);
    EXPECT_EQ(n(r.heads()[0], "Id"), 0);
}

TEST(D1Records, EraseModeWritesTheHeadAndTheKind)
{
    Records r(2016);
    r.write(6, 8);
    const data::Record h = r.heads()[0];
    EXPECT_EQ(n(h, "Kor"), 8);
    EXPECT_EQ(t(h, "Family"), "ИВАНОВ");
    const data::Record b = r.bodies()[0];
    EXPECT_EQ(n(b, "Wid"), 1);
    EXPECT_EQ(n(b, "Mes"), 6);
    EXPECT_EQ(n(b, "Sbp"), 0);
    EXPECT_EQ(t(b, "Dob2"), "");
}

TEST(D1Records, AMonthGetsItsChecksRecordsAndFile)
{
    Records r(2016);
    r.ob().Bulstat = "121212121";
    ASSERT_TRUE(r.doo().chkProc("InfoErr")) << ::testing::PrintToString(r.doo().errors);
    ASSERT_EQ(r.write().outcome, D1Outcome::Written);
    const D1File file = writeD1File(r.firm.z(), *r.d1, ymd(2016, 7, 12));
    ASSERT_TRUE(file.written);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_TRUE(file.records[0].line.starts_with("6,2016,\"121212121\",\"8001010000\",0,\"ИВАНОВ\",\"ИП\",1,"))
        << file.records[0].line;
    EXPECT_EQ(n(r.heads()[0], "Transfer"), 1);
}

TEST(D1Records, TheGrossAndTheTaxableIncomeOfTheOlderYears)
{
    struct Case {
        int year;
        const char* kind;
        bool gross, taxable;
    };
    const Case cases[] = {
        {2006, "01", true, true},   // the gross before 2007
        {2006, "11", false, true},  // but not for kind 11
        {2008, "01", false, true},  // no gross in 2007 and 2008
        {2007, "10", false, false}, // kind 10's taxable income only from 2008
        {2008, "10", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " kind " + c.kind);
        Records r(c.year, [&](Person& p) { p.vidOsig = c.kind; });
        r.sm().BtVaz = 1000; // the month's gross, whatever the year's payroll makes of it
        ASSERT_EQ(r.write().outcome, D1Outcome::Written);
        const data::Record b = r.bodies().at(0);
        EXPECT_EQ(n(b, "BtVaz") > 0, c.gross);
        EXPECT_EQ(n(b, "OblDoh") > 0, c.taxable);
        EXPECT_EQ(n(b, "Wid"), std::atoi(c.kind));
    }
}

TEST(D1Records, Before2005AHealthOnlyRecordIsFoundAgainByItsHealthKind)
{
    Records r(2004);
    r.doo().SamoZzo = true;
    r.doo().Vos = 1;
    ASSERT_EQ(r.write().id, 0);
    ASSERT_EQ(r.bodies().size(), 1u);
    EXPECT_EQ(n(r.bodies()[0], "Wid"), 0);
    EXPECT_EQ(n(r.bodies()[0], "Vos"), 1);
    EXPECT_EQ(r.write().id, 0); // the same record again, not a new one
    EXPECT_EQ(r.bodies().size(), 1u);
}

} // namespace
} // namespace kb::declarations::test
