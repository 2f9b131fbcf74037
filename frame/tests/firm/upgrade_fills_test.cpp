/*
 * Checks the fills that run at the end of the start-up, after the structure upgrade has added
 * empty columns and noted what is due in UPGFILL.MEM. The Fills fixture seeds a firm for April
 * 2006, supplies hand-made UpgradeServices and a person cursor, and runs upgradeStructure; its
 * tests then call upgradeFills and compare the tables. That order is binding, since the fills need
 * the new columns and markers. Two tests interrupt the rewrite of leave items or withhold its
 * calendar, and the last one checks the services that upgradeServices draws from a session's
 * shared objects.
 */
#include <gtest/gtest.h>

#include "data/table_access.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "app/structure_upgrade_fills.h"
#include "frame/structure_upgrade.h"
#include "frame/zpbl.h"
#include "frame/tests/firm/fixture.h"
#include "platform/settings_file.h"

namespace kb::frame::test {
namespace {

data::Value v(const char* s) { return data::Value(s); }
data::Value n(double d) { return data::Value(d); }

// In the monthly records A has two employments, _1 and _2, and B only _2. The person cursor lists
// just A/_2 and B/_2, so leave items are expected for those two alone.
constexpr const char* A = "8001010000";
constexpr const char* B = "7001010000";

// An annual row with its item string: the absence '030' or '031' with its
// days, then the accrual '100' (not an absence).
Row annual(const char* egn, const char* unit, const char* god, const char* mes, const char* kind, const char* absence,
           int days)
{
    // The string is cut by position: two characters of days, then two amounts of eleven each.
    // Three days give 03 in front; a value of 100 or more would push the amounts out of place.
    const std::string dat = (days < 10 ? "0" : "") + std::to_string(days) + "     123.45" + "     200.00";
    return {{"Egn", v(egn)},     {"Zveno", v(unit)}, {"zaGod", v(god)}, {"zaMes", v(mes)}, {"VidOsig", v(kind)},
            {"Nach", n(2)},      {"GodPer", data::Value(std::string(absence) + "100")}, {"GodDatN", data::Value(dat)}};
}

class Fills : public ::testing::Test {
protected:
    void SetUp() override
    {
        firm = inst.firm("Firma1", 2006, 4,
                         {{"zDodGod", {"Pr_Tzpb", "BtVaz", "RNpOtp", "PrUchF"}},
                          {"zMesIzm", {"RNpOtp", "INpOtp", "NOtpDopal"}}});
        makeTable(firm, "Employed", {"Vos", "RedKid"});
        makeTable(firm, "NachOtp", {"zParent"});
        // The rows vary in year, month and kind so that the fills have something to pass over:
        // 2005 is another year, May lies after the current April, kind 14 is left out, and the
        // last row has no absence.
        addRows(firm, "zDodGod", {annual(A, "_1", "2006", " 1", "01", "030", 3), annual(A, "_1", "2005", "12", "01", "030", 1),
                                  annual(B, "_2", "2006", " 2", "08", "031", 2), annual(B, "_2", "2006", " 5", "14", "030", 4),
                                  annual("6001010000", "_5", "2006", " 1", "01", "100", 0)});
        std::filesystem::create_directories(firm / "Ro2006");
        // Two rows share person, wId 1 and month, with 500 and 700. The expected BtVaz is 700,
        // neither the first value nor the sum of 1200, and the 900 under wId 3 must not be taken.
        addRows(firm / "Ro2006", "Employed", {{{"Egn", v(A)}, {"wId", n(1)}, {"God", n(2006)}, {"Mes", n(1)}, {"BtVaz", n(500)}},
                                              {{"Egn", v(A)}, {"wId", n(1)}, {"God", n(2006)}, {"Mes", n(1)}, {"BtVaz", n(700)}},
                                              {{"Egn", v(A)}, {"wId", n(3)}, {"God", n(2006)}, {"Mes", n(1)}, {"BtVaz", n(900)}}});
        addRows(firm, "Employed", {{{"Wid", n(3)}}});
        addRows(firm, "zPerson", {{{"zpEgn", v(A)}, {"zpParent", v("_1")}, {"zpVidOsig", v("14")}},
                                  {{"zpEgn", v(A)}, {"zpParent", v("_2")}, {"zpVidOsig", v("01")}}});
        addRows(firm, "NachOtp", {{{"Egn", v(A)}, {"God", v("2005")}}, {{"Egn", v("6001010000")}, {"God", v("2005")}},
                                  {{"Egn", v("5001010000")}, {"God", v("2005")}}});
        addRows(firm, "zMesIzm", {{{"zmEgn", v(A)}, {"zmParent", v("_1")}}, {{"zmEgn", v(A)}, {"zmParent", v("_2")}},
                                  {{"zmEgn", v(B)}, {"zmParent", v("_2")}}, {{"zmEgn", v(A)}, {"zmParent", v("_1")}}});
        {
            auto t = data::openTable(firm, "zMesIzm");
            // Deletion in a DBF table only marks the record, so record 4 can still be filled and
            // read by number. The row lists below leave it out and have three entries.
            t.remove(4); // a deleted month record counts too
        }
        for (const auto& [mes, days] : std::vector<std::pair<const char*, int>>{{" 2", 19}, {" 3", 23}, {" 4", 20}})
            addRows(firm, "zKalen", {{{"God", v("2006")}, {"Mes", v(mes)}, {"Kod", v("01")}, {"RabDni", n(days)}}});

        services.CurGod = 2006;
        services.CurMes = 4;
        services.PrTzPb = 0.7;
        services.PrUchF = 4.3;
        services.Id_Rab = "12";
        services.Upd_Otp = true;
        services.NewOtp = true;
        services.TablS = [](std::string_view key) { return key == "GP" ? std::string("020,") : std::string(); };
        // Input codes are packed three characters each: 050 takes 006, 011, 058, 059 and 100. The
        // widths in services.fields, here 8, 11, 2, 2 and 5, are what divides the packed strings
        // of the person cursor into values.
        services.accrualKinds = {{"001", "001", "100", false}, {"030", "030", "", true}, {"031", "031", "", true},
                                 {"050", "020", "006011058059100", false}, {"100", "100", "", false}};
        services.fields = {{"006", true, 8}, {"011", true, 11}, {"058", true, 2}, {"059", true, 2}, {"100", true, 5},
                           {"101", false, 9}};
        // Only counts the calls, so the hand-made cursor below stays in place.
        services.rebuildPersons = [this] { ++rebuilds; };

        // The person cursor as the start-up built it.
        const auto fields = data::makeFields({kb::dbf::FieldDef::C("zpEgn", 10), kb::dbf::FieldDef::C("zpParent", 6),
                                              kb::dbf::FieldDef::C("zpKod_Kal", 2), kb::dbf::FieldDef::N("Broj_N", 2),
                                              kb::dbf::FieldDef::C("VhodPera", 90), kb::dbf::FieldDef::C("PeraDatN", 254),
                                              kb::dbf::FieldDef::C("PeraDtN1", 254), kb::dbf::FieldDef::N("GOtpRabD", 2)});
        s.z.wzPerson = std::make_unique<data::Cursor>("wzPerson", fields);
        // VhodPera packs two accruals, 001 and 050. The first owns AAAAA, its input 100 of five
        // characters; the second owns the date 20060410, the average in eleven characters and
        // BBBBB. The four characters for 058 and 059 are not there yet, and the rewrite has to
        // insert them.
        s.z.wzPerson->append(data::Record(fields, {v(A), v("_2"), v("01"), n(2), v("001050"),
                                                   v("AAAAA20060410 100.000000BBBBB"), v(""), n(22)}));
        s.z.wzPerson->append(data::Record(fields, {v(B), v("_2"), v("01"), n(1), v("050"), v("20060215  50.000000CCCCC"),
                                                   v(""), n(21)}));
        s.z.firmFolder = firm;
        // Has to come before any fill, since it adds the cut columns and writes the UPGFILL.MEM
        // that the tests start from. If it fails, ASSERT ends SetUp and the test body is not run.
        ASSERT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    }

    Installation inst;
    std::filesystem::path firm;
    Session s;
    UpgradeServices services;
    int rebuilds = 0;
};

TEST_F(Fills, FillTheColumnsAddedInTheSameStart)
{
    EXPECT_EQ(upgradeFills(s.z, services).left, std::vector<std::string>{});
    EXPECT_TRUE(s.prompter.shown().empty()) << s.prompter.last().text;

    // Pr_Tzpb goes to the 2006 rows of kind 01, the first and the last, and PrUchF to the one row
    // of kind 08. The May row of kind 14 gets 0 in all four columns.
    EXPECT_EQ(columnOf(firm, "zDodGod", "Pr_Tzpb"), (std::vector<std::string>{"0.7", "0", "0", "0", "0.7"}));
    EXPECT_EQ(columnOf(firm, "zDodGod", "PrUchF"), (std::vector<std::string>{"0", "0", "4.3", "0", "0"}));
    EXPECT_EQ(columnOf(firm, "zDodGod", "BtVaz"), (std::vector<std::string>{"700", "0", "0", "0", "0"}));
    EXPECT_EQ(columnOf(firm, "zDodGod", "RNpOtp"), (std::vector<std::string>{"30", "30", "30", "0", "30"}));
    EXPECT_EQ(columnOf(firm, "Employed", "Vos"), std::vector<std::string>{"3"});
    EXPECT_EQ(columnOf(firm, "Employed", "RedKid"), std::vector<std::string>{"12"});
    // One window per year of the annual rows; 2005 has no institute data.
    ASSERT_EQ(s.prompter.progresses().size(), 2u);
    // Index 1 is 2006, so the years are taken in ascending order although a 2006 row was seeded
    // first.
    EXPECT_EQ(s.prompter.progresses()[1].captions.front(),
              "Момент, налага се да формирам осигурителен доход за ГВРС за 2006г. Моля изчакайте!");
    EXPECT_EQ(s.prompter.progresses()[1].values.back(), 100);
    EXPECT_TRUE(s.prompter.progresses()[1].closed);

    // The leave register's unit: the employment other than kind '14'; from
    // the annual rows without one; none for a person without either.
    EXPECT_EQ(columnOf(firm, "NachOtp", "zParent"), (std::vector<std::string>{"_2", "_5", ""}));

    // Leave items: the base days put in as '058' and '059', the average
    // '011' brought to the month: 100 × 20 / 22 and 50 × 19 / 20.
    const auto month = rows(firm, "zMesIzm");
    // In fields this is AAAAA, 20060410, 90.909091 padded to eleven characters, 23, 23 and BBBBB.
    // The 20 is April's RabDni, the 22 is A's GOtpRabD and the 23 is March's RabDni. B's leave
    // date lies in February, whose RabDni is 19, so 50 becomes 47.5.
    EXPECT_EQ(text(month[1], "PeraDatN"), "AAAAA20060410  90.9090912323BBBBB");
    EXPECT_EQ(text(month[2], "PeraDatN"), "20060215  47.5000002020CCCCC");
    EXPECT_EQ(text(rows(firm, "zCnfg")[0], "c_N_Otp"), "2006 4");

    // Unpaid leave: 30 days allowed; used days of the earlier months counted,
    // on deleted month records too.
    EXPECT_EQ(columnOf(firm, "zMesIzm", "RNpOtp"), (std::vector<std::string>{"30", "30", "30"}));
    // A/_1 has 3 days in January 2006; the 1 day of December 2005 belongs to another year. B/_2
    // has 2 days in February, while its 4 days in May come after the current month. A/_2 has no
    // annual row, hence 0.
    EXPECT_EQ(columnOf(firm, "zMesIzm", "INpOtp"), (std::vector<std::string>{"3", "0", "2"}));
    {
        auto t = data::openTable(firm, "zMesIzm");
        EXPECT_EQ(data::readRecord(t, 4)["INpOtp"], data::Value(3.0));
    }
    EXPECT_TRUE(data::tableExists(firm, "Honorar"));
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(std::filesystem::exists(firm / "UPGFILL.MEM"));

    // The next start: the one-off rewrite has run; nothing changes.
    services.Upd_Otp = false;
    const auto before = snapshot(firm);
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_EQ(upgradeFills(s.z, services).left, std::vector<std::string>{});
    EXPECT_EQ(changed(before, snapshot(firm)), std::vector<std::string>{});
}

// The marker lists the finished employments as person/unit, closed by a semicolon. They must be
// skipped because the scaling cannot be repeated: a second pass would turn 90.909091 into
// 90.909091 × 20 / 22, about 82.64.
TEST_F(Fills, AnInterruptedRewriteOfLeaveItemsGoesOnWhereItStopped)
{
    // The file is read first and then extended, so that the other markers left by SetUp are kept
    // and their fills still run.
    SettingsFile markers = SettingsFile::read(firm / "UPGFILL.MEM");
    markers.set("zMesIzm.LeaveItems", std::string(A) + "/_2;");
    markers.write(firm / "UPGFILL.MEM");

    EXPECT_EQ(upgradeFills(s.z, services).left, std::vector<std::string>{});
    const auto month = rows(firm, "zMesIzm");
    EXPECT_EQ(text(month[1], "PeraDatN"), ""); // done before the interruption: not rewritten twice
    EXPECT_EQ(text(month[2], "PeraDatN"), "20060215  47.5000002020CCCCC");
}

// A missing calendar row is not reported as a failure: A is rewritten and B is put off. c_N_Otp
// stays empty while an employment is waiting, so it is set only once the rewrite is complete.
TEST_F(Fills, AnEmploymentWithoutItsMonthsCalendarWaitsForTheNextStart)
{
    (*s.z.wzPerson)[1].set("zpKod_Kal", v("02")); // B's calendar has no row for April
    EXPECT_EQ(upgradeFills(s.z, services).left, std::vector<std::string>{});
    auto month = rows(firm, "zMesIzm");
    EXPECT_EQ(text(month[1], "PeraDatN"), "AAAAA20060410  90.9090912323BBBBB");
    EXPECT_EQ(text(month[2], "PeraDatN"), "");
    EXPECT_EQ(text(rows(firm, "zCnfg")[0], "c_N_Otp"), "");

    // The calendar is entered; the next start rewrites B alone.
    addRows(firm, "zKalen", {{{"God", v("2006")}, {"Mes", v(" 4")}, {"Kod", v("02")}, {"RabDni", n(20)}},
                             {{"God", v("2006")}, {"Mes", v(" 2")}, {"Kod", v("02")}, {"RabDni", n(19)}}});
    // With both months entered for calendar 02, B gets the same result as in the full run. A's
    // string is unchanged, which shows that it was not scaled a second time.
    EXPECT_EQ(upgradeFills(s.z, services).left, std::vector<std::string>{});
    month = rows(firm, "zMesIzm");
    EXPECT_EQ(text(month[1], "PeraDatN"), "AAAAA20060410  90.9090912323BBBBB");
    EXPECT_EQ(text(month[2], "PeraDatN"), "20060215  47.5000002020CCCCC");
    EXPECT_EQ(text(rows(firm, "zCnfg")[0], "c_N_Otp"), "2006 4");
}

// Follows table columns into the services: zrVhPol arrives as Vhd, zrOtsas as Ots and ziLen as
// Cln. The period 2008/5 comes from the firm itself.
TEST(UpgradeServices, TakeTheSharedObjectsOfTheContext)
{
    Installation inst;
    const auto firm = inst.firm("Firma1", 2008, 5);
    addRows(firm, "zTablicy", {{{"Kod", v("GP")}, {"Formula", v("020,021,")}}});
    addRows(firm, "zRekwN", {{{"zrKod", v("050")}, {"zrVid", v("020")}, {"zrVhPol", v("006011")}, {"zrOtsas", data::Value(true)}}});
    addRows(firm, "zInCnts", {{{"ziKod", v("058")}, {"ziVhd", data::Value(true)}, {"ziLen", n(2)}},
                              {{"ziKod", v("059")}, {"ziVhd", data::Value(true)}, {"ziIn", v("1+1")}, {"ziLen", n(2)}}});
    Session s;
    s.z.firmFolder = firm;
    s.z.oOb = std::make_shared<ZPbl>(s.z);
    s.z.oN = std::make_shared<RekN>(s.z);
    s.z.Cl = std::make_shared<InCls>(s.z);
    // The rows are already in the tables at this point and upgradeServices is called afterwards,
    // because the services hand on what these objects have loaded.
    s.z.oOb->Init();
    s.z.oN->Init();
    s.z.Cl->Init();

    const UpgradeServices services = upgradeServices(s.z);
    EXPECT_EQ(services.CurGod, 2008);
    EXPECT_EQ(services.CurMes, 5);
    EXPECT_TRUE(services.Upd_Otp);
    EXPECT_EQ(services.TablS("GP"), "020,021,");
    ASSERT_EQ(services.accrualKinds.size(), 1u);
    EXPECT_EQ(services.accrualKinds[0].Vhd, "006011");
    EXPECT_TRUE(services.accrualKinds[0].Ots);
    EXPECT_TRUE(services.NewOtp);
    ASSERT_EQ(services.fields.size(), 2u);
    EXPECT_TRUE(services.fields[0].stored);
    EXPECT_FALSE(services.fields[1].stored); // computed by its expression
    EXPECT_EQ(services.fields[0].Cln, 2);

    // No persons were seeded, so the cursor has to exist and be empty. The ASSERT keeps a null
    // cursor from being dereferenced on the line after it.
    services.rebuildPersons();
    ASSERT_TRUE(s.z.wzPerson);
    EXPECT_TRUE(s.z.wzPerson->empty());
    services.CreatOtp();
    EXPECT_TRUE(data::tableExists(firm, "NachOtp"));
}

} // namespace
} // namespace kb::frame::test
