/*
 * Builds firm folders in the shape an older release left them, runs the structure upgrade over
 * them and checks the columns, widths, rows and marker files that result. The usual path is to
 * seed tables, point the session's firmFolder at the firm, call upgradeStructure and read the
 * tables back from disk. Several tests call it twice, because it runs at every start and has to
 * finish what was left over without repeating what is done. OldFirm holds the large seeded case,
 * Positions2010 the archive case, and the free tests seed smaller firms for single rules.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/structure_upgrade.h"
#include "frame/tests/firm/fixture.h"
#include "platform/dbf/database.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::frame::test {
namespace {

data::Value v(const char* s) { return data::Value(s); }

// Upper-cases the names because the definitions are in mixed case, while names read back from a
// table are compared in upper case. Definition order is kept, so a comparison with fieldNames
// checks column order too.
std::vector<std::string> defNames(std::string_view table)
{
    std::vector<std::string> out;
    for (const auto& f : data::tableDef(table).fields)
        out.push_back(kb::text::toUpper(f.name));
    return out;
}

// The columns each table gained in later releases, as an older firm lacks them.
const Without OldColumns = {
    {"zCnfg", {"C_DanSka", "C_DefOtp", "C_GrDog", "C_GrSka", "C_NOSTEN", "C_GRAD", "C_TPNOI", "C_TZPB", "C_N_OTP",
               "C_PostKod", "C_Tel", "C_eMail", "C_DodM", "C_DodG", "C_PrnUMP", "C_PrnTD", "C_AutoMl", "C_Valuta"}},
    {"zKadri", {"ZKSPEC2", "ZKNSTEP", "ZKDIPNOM", "ZKSERTIF", "OBKOD", "NMKOD", "RNKOD", "NAPKOD", "ZKMAIL", "ZKLTEL"}},
    {"zPerson", {"ZPSTAG_G", "ZPSTAG_M", "ZPSTAG_D"}},
    {"zDlagnos", {"zdChas"}},
    {"zMesIzm", {"GOtpRabVr", "GOtpDopal", "RealZapl", "RealKom", "Kom_Den", "Dni_Kom_F", "KomSum", "PeraDtN1",
                 "PeraDtU1", "ProcGvrs", "DrDobO", "DrDobZ", "RNpOtp", "INpOtp", "NOtpDopal", "zmBanka"}},
    {"zDodGod", {"DOBZ", "DOBZDR", "PTGVRS", "IZVTRUD", "DOBD10", "DOBD50", "Pr_Tzpb", "BtVaz", "RNpOtp", "PrUchF",
                 "GodDtN1", "GodDtU1"}},
    {"zKalen", {"KMinZap", "KMinOsg", "KMaxOsg"}},
};

// The tables of the upgrade that an older firm holds in their older form.
const std::vector<std::pair<std::string, std::vector<std::string>>> OldFreeTables = {
    {"UVED62", {"DataDpSp", "NewZap", "NewDlg", "OPrek"}},
    {"DOC_NOI", {"Dat_Izd", "Vhod_Nom", "Dat_Predst", "Br15"}},
    {"TrnGrvF", {"fMak"}},
    {"Employed", {"Vos", "RedKid", "Dn165"}},
    {"AllPerson", {"ZKLNCH", "ZKLNCHRD"}},
};

// SetUp only seeds and does not upgrade, so a test can still hold a table open or write a marker
// file before its first upgradeStructure call.
class OldFirm : public ::testing::Test {
protected:
    // Tables get their old shape before the rows that must fit it go in. Usrs is the exception:
    // its four-character password is added first and survives the narrowing to 8.
    void SetUp() override
    {
        firm = inst.firm("Firma1", 2011, 3, OldColumns);
        for (const auto& [table, cut] : OldFreeTables)
            makeTable(firm, table, cut);
        // Zap_Dek6 of an older release: with the columns since dropped, without the newer ones.
        data::TableDef dek6 = data::tableDef("Zap_Dek6");
        // Works on a copy of the current definition. Two columns are taken out and two added, so
        // the old form has as many columns as the current one and a count alone cannot tell them
        // apart.
        std::erase_if(dek6.fields, [](const kb::dbf::FieldDef& f) {
            return kb::text::equalsNoCase(f.name, "Egn") || kb::text::equalsNoCase(f.name, "UchF");
        });
        dek6.fields.push_back(kb::dbf::FieldDef::N("GodDod", 4));
        dek6.fields.push_back(kb::dbf::FieldDef::D("DatPlDod"));
        data::createTable(firm, dek6).close();
        // The two dates differ so that the change shows: the upgrade is expected to put DatPl's
        // 31.12.2010 over the 01.01.2010 in DatPlGr.
        addRows(firm, "Zap_Dek6", {{{"DatPl", data::Value(*Date::fromYmd(2010, 12, 31))},
                                    {"DatPlGr", data::Value(*Date::fromYmd(2010, 1, 1))}}});
        // Employed's rates as older releases had them: N(5,2).
        {
            // Changing column sizes rewrites the whole table, so it is opened exclusively. The
            // inner block ends the handle's life before addRows uses the same table.
            kb::dbf::OpenOptions o;
            o.access = kb::dbf::Access::Exclusive;
            auto t = data::openTable(firm, "Employed", o);
            auto fields = t.fields();
            for (auto& f : fields)
                if (kb::text::equalsNoCase(f.name, "Drw") || kb::text::equalsNoCase(f.name, "Ol3")) {
                    f.width = 5;
                    f.decimals = 2;
                }
            t.restructure(fields);
        }
        addRows(firm, "Employed", {{{"Egn", v("8001010000")}, {"Drw", data::Value(12.5)}}});
        // The code 123456 seeded below fills these six characters completely. The three code
        // columns belong together: the upgrade has to bring each of them to 8, or the same
        // position code would have different room in different tables.
        setWidth(firm, "zDlagnos", "zdKod", 6);
        setWidth(firm, "zDlagnos", "zdIme", 30);
        setWidth(firm, "zPerson", "zpDlag", 6);
        setWidth(firm, "zDodGod", "Dlag", 6);
        addRows(firm, "Usrs", {{{"UsrNb", v("1")}, {"Ime", v("Иванова")}, {"Pass", v("old8")}}});
        setWidth(firm, "Usrs", "Pass", 8);

        // The values 3, 4 and 5 are the source for the ZPSTAG columns cut from zPerson. The second
        // zPerson row, 7001010000, has no row here and covers the fill of 0 when the lookup finds
        // nothing.
        addRows(firm, "zKadri", {{{"zkEgn", v("8001010000")}, {"zkStag_G", data::Value(3)}, {"zkStag_M", data::Value(4)},
                                  {"zkStag_D", data::Value(5)}}});
        addRows(firm, "zPerson", {{{"zpEgn", v("8001010000")}, {"zpParent", v("_1")}, {"zpDlag", v("123456")}},
                                  {{"zpEgn", v("7001010000")}, {"zpParent", v("_1")}}});
        addRows(firm, "zDlagnos", {{{"zdKod", v("123456")}, {"zdIme", v("Счетоводител")}}});
        addRows(firm, "zDodGod", {{{"Egn", v("8001010000")}, {"Dlag", v("123456")}}});
        // The months fall in different periods of the amounts filled into KMinZap and KMaxOsg,
        // with 2011 as a year that gets none. One-digit months are padded with a leading space.
        for (const auto& [god, mes] : std::vector<std::pair<const char*, const char*>>{
                 {"1998", " 2"}, {"1999", " 7"}, {"2000", " 1"}, {"2005", "12"}, {"2011", " 3"}})
            addRows(firm, "zKalen", {{{"God", v(god)}, {"Mes", v(mes)}, {"Kod", v("01")}}});
        addRows(firm, "zFondove", {{{"Vid", v("0")}, {"Kod", v("01")}, {"Ime", v("ДОО")}}});
        // The DK formula lists K01 and K02 but not K03. Row 501, of kind K01, is expected to move
        // from fund 00 to 99, and row 502, of kind K03, to stay at 00.
        addRows(firm, "zTablicy", {{{"Kod", v("DK")}, {"Formula", v("K01,K02,")}}});
        addRows(firm, "zRekwU", {{{"zrKod", v("501")}, {"zrVid", v("K01")}, {"zrFond", v("00")}},
                                 {{"zrKod", v("502")}, {"zrVid", v("K03")}, {"zrFond", v("00")}}});
        addRows(firm, "zInCnts", {{{"ziKod", v("001")}}});
        s.z.firmFolder = firm;
    }

    // Members are destroyed in reverse order, so the session goes before the installation whose
    // folders it points into.
    Installation inst;
    std::filesystem::path firm;
    Session s;
};

TEST_F(OldFirm, IsBroughtToTheCurrentStructureOnceAndThenLeftAlone)
{
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_TRUE(upgradeInsuredKinds(s.z).empty());
    EXPECT_TRUE(s.prompter.shown().empty());

    // Zap_Dek6 is not in this list because the comparison includes column order, and its missing
    // columns are added at the end instead of at their place in the definition.
    for (const char* table : {"zCnfg", "zKadri", "zPerson", "zDlagnos", "zMesIzm", "zDodGod", "zKalen", "UVED62",
                              "DOC_NOI", "TrnGrvF", "Employed", "AllPerson", "Zap_Dek627", "Zap_Dek6D", "DOC_P15",
                              "DOC_P15D", "Deca_18", "DRoditel", "Dekl_22"})
        EXPECT_EQ(fieldNames(firm, table), defNames(table)) << table;
    // Zap_Dek6 keeps its own order, loses the dropped columns and gains the new ones.
    const auto dek6 = fieldNames(firm, "Zap_Dek6");
    // UCHF and EGN at the tail show that the missing columns were appended. The equal count shows
    // that GodDod and DatPlDod went, since otherwise there would be two columns too many.
    EXPECT_EQ(std::vector<std::string>(dek6.end() - 2, dek6.end()), (std::vector<std::string>{"UCHF", "EGN"}));
    EXPECT_EQ(fieldNames(firm, "Zap_Dek6").size(), defNames("Zap_Dek6").size());
    EXPECT_EQ(columnOf(firm, "Zap_Dek6", "DatPlGr"), std::vector<std::string>{"31.12.2010"});

    // Fills of the added columns.
    const data::Record cnfg = rows(firm, "zCnfg").front();
    // C_DodM, C_DodG and C_PrnTD were cut from the old table, so their values can only come from
    // the fill that follows the adding of the columns.
    EXPECT_EQ(cnfg["C_DodM"], data::Value(0.1));
    EXPECT_EQ(cnfg["C_DodG"], data::Value(0.1));
    EXPECT_EQ(cnfg["C_PrnTD"], data::Value(1.0));
    EXPECT_EQ(text(cnfg, "c_NoiDir"), "..\\Empty\\newdata\\");
    const auto person = rows(firm, "zPerson");
    EXPECT_EQ(person[0]["ZPSTAG_G"], data::Value(3.0));
    EXPECT_EQ(person[0]["ZPSTAG_D"], data::Value(5.0));
    EXPECT_EQ(person[1]["ZPSTAG_M"], data::Value(0.0)); // no person row
    EXPECT_EQ(columnOf(firm, "zDlagnos", "zdChas"), std::vector<std::string>{"8"});
    for (const auto& [table, name] : {std::pair{"zDlagnos", "zdKod"}, std::pair{"zPerson", "zpDlag"}, std::pair{"zDodGod", "Dlag"}})
        EXPECT_EQ(field(firm, table, name).width, 8) << table;
    EXPECT_EQ(field(firm, "zDlagnos", "zdIme").width, 60);
    for (const char* name : {"Drw", "Ol3"}) {
        EXPECT_EQ(field(firm, "Employed", name).width, 6) << name;
        EXPECT_EQ(field(firm, "Employed", name).decimals, 3) << name;
    }
    EXPECT_EQ(columnOf(firm, "Employed", "Drw"), std::vector<std::string>{"12.5"});
    EXPECT_EQ(field(firm, "Usrs", "Pass").width, 128); // room for a hash
    EXPECT_EQ(columnOf(firm, "Usrs", "Pass"), std::vector<std::string>{"old8"});
    EXPECT_EQ(columnOf(firm, "zDlagnos", "zdKod"), std::vector<std::string>{"123456"});
    // In seeding order, February 1998 gets 48700, July 1999 and January 2000 get 67, December 2005
    // gets 150 and March 2011 gets 0. KMaxOsg starts later: July 1999 still has 0 there, while
    // January 2000 has 670.
    EXPECT_EQ(columnOf(firm, "zKalen", "KMinZap"), (std::vector<std::string>{"48700", "67", "67", "150", "0"}));
    EXPECT_EQ(columnOf(firm, "zKalen", "KMaxOsg"), (std::vector<std::string>{"0", "0", "670", "1300", "0"}));

    // Reference rows.
    EXPECT_EQ(columnOf(firm, "zVidOsig", "zvKod"), (std::vector<std::string>{"12", "08", "90", "16"}));
    // The seeded 01 stays first and the upgrade appends 99, then 06. Rows are compared in file
    // order, so a duplicate or a row put elsewhere would fail too.
    EXPECT_EQ(columnOf(firm, "zFondove", "Kod"), (std::vector<std::string>{"01", "99", "06"}));
    EXPECT_EQ(columnOf(firm, "zRekwU", "zrFond"), (std::vector<std::string>{"99", "00"}));
    EXPECT_EQ(columnOf(firm, "zRekwN", "zrKod"), std::vector<std::string>{"990"});
    EXPECT_EQ(columnOf(firm, "zInCnts", "ziKod"), (std::vector<std::string>{"001", "084", "090", "093"}));
    // What waits for the fills of the end of the start-up.
    const auto pending = SettingsFile::read(firm / "UPGFILL.MEM");
    // The keys name the table and column whose fill is still due. zPerson.ZPSTAG is not among
    // them, because upgradeStructure finishes that fill itself.
    std::vector<std::string> keys;
    for (const auto& [key, value] : pending.entries())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"zMesIzm.RNpOtp", "zMesIzm.INpOtp", "zDodGod.Pr_Tzpb", "zDodGod.BtVaz",
                                              "zDodGod.RNpOtp", "zDodGod.PrUchF", "Employed.Vos"}));
    // The container lists what it lists; nothing was missing.
    auto db = kb::dbf::Database::open(firm / "ZDATA.DBC");
    EXPECT_EQ(db.tables().size(), 21u);

    // The second start changes nothing.
    const auto before = snapshot(inst.root());
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_TRUE(upgradeInsuredKinds(s.z).empty());
    // The snapshot covers the whole installation, so a write outside the firm folder would count
    // as a change too.
    EXPECT_EQ(changed(before, snapshot(inst.root())), std::vector<std::string>{});
    EXPECT_TRUE(s.prompter.shown().empty());
}

// A table in use must not stop the upgrade: it is named in the report and in one message, and the
// other tables go ahead. Once the other user is gone, a plain second call catches up.
TEST_F(OldFirm, ATableOpenElsewhereIsLeftForTheNextStart)
{
    {
        // The two tables are held until the end of this block, so the second upgrade below finds
        // them free.
        OtherUser other(firm, {"zPerson", "zMesIzm"});
        const UpgradeReport report = upgradeStructure(s.z);
        EXPECT_EQ(report.left, (std::vector<std::string>{"ZPERSON.DBF: таблицата се използва от друг потребител",
                                                         "ZMESIZM.DBF: таблицата се използва от друг потребител"}));
        EXPECT_EQ(s.prompter.last().text, std::string(MsgUpgradeLeft) +
                                              "\n- ZPERSON.DBF: таблицата се използва от друг потребител"
                                              "\n- ZMESIZM.DBF: таблицата се използва от друг потребител");
        EXPECT_EQ(s.prompter.last().icon, Icon::Exclamation);
        // Exactly the three ZPSTAG columns are missing, so the held table was not changed in part.
        EXPECT_EQ(fieldNames(firm, "zPerson").size(), defNames("zPerson").size() - 3);
        EXPECT_EQ(fieldNames(firm, "zKadri"), defNames("zKadri")); // the others went ahead
    }
    s.prompter.clear();
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_EQ(fieldNames(firm, "zPerson"), defNames("zPerson"));
    // zKadri was already upgraded in the first run, yet its 4 still reaches zPerson now: the fill
    // does not need both tables to be upgraded in the same start.
    EXPECT_EQ(rows(firm, "zPerson")[0]["ZPSTAG_M"], data::Value(4.0));
    EXPECT_EQ(fieldNames(firm, "zMesIzm"), defNames("zMesIzm"));
}

// Columns are added before they are filled, so a stop in between leaves a table whose structure
// looks finished. The marker in UPGFILL.MEM tells that values are still due; it has to trigger the
// fill and be gone afterwards, or the fill would run again at later starts.
TEST_F(OldFirm, AnInterruptedFillIsCompletedAtTheNextStart)
{
    // A start that added the service columns and stopped before their fill.
    {
        kb::dbf::OpenOptions o;
        o.access = kb::dbf::Access::Exclusive;
        auto t = data::openTable(firm, "zPerson", o);
        t.restructure(data::tableDef("zPerson").fields);
    }
    SettingsFile markers;
    markers.set("zPerson.ZPSTAG", true);
    markers.write(firm / "UPGFILL.MEM");

    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_EQ(rows(firm, "zPerson")[0]["ZPSTAG_G"], data::Value(3.0));
    EXPECT_FALSE(SettingsFile::read(firm / "UPGFILL.MEM").contains("zPerson.ZPSTAG"));
}

// In this firm C_DanSka is present but too narrow, where OldFirm lacks it altogether. BG12345678
// is ten characters long and fills the old width, so it must come back whole from the new width of
// 22. C_DodM is added to the same table in the same run.
TEST(Upgrade, WidensColumnsAndKeepsValues)
{
    Installation inst;
    Without cut = OldColumns;
    std::erase(cut["zCnfg"], "C_DanSka");
    const auto firm = inst.firm("Firma1", 2011, 3, cut);
    setWidth(firm, "zCnfg", "C_DanSka", 10);
    {
        auto t = data::openTable(firm, "zCnfg");
        // The new firm already has its zCnfg row, so record 1 is changed and none is added. The
        // block closes the table before the upgrade works on it.
        data::replaceFields(t, 1, {{"C_DanSka", v("BG12345678")}});
    }
    Session s;
    s.z.firmFolder = firm;
    upgradeStructure(s.z);
    EXPECT_EQ(field(firm, "zCnfg", "C_DanSka").width, 22);
    EXPECT_EQ(text(rows(firm, "zCnfg")[0], "C_DanSka"), "BG12345678");
    EXPECT_EQ(rows(firm, "zCnfg")[0]["C_DodM"], data::Value(0.1));
}

// NapKod 13 becomes 14 where zkOkrag is 21 and stays 13 where it is 22. The rule may run only once
// per firm, since it cannot tell an old code from one entered later: the third row, added after
// the first run with the same 21 and 13, must keep its 13.
TEST(Upgrade, RecodesTheDistrictCodeOnce)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    addRows(firm, "zKadri", {{{"zkEgn", v("1")}, {"zkOkrag", v("21")}, {"NapKod", v("13")}},
                             {{"zkEgn", v("2")}, {"zkOkrag", v("22")}, {"NapKod", v("13")}}});
    Session s;
    s.z.firmFolder = firm;
    upgradeStructure(s.z);
    addRows(firm, "zKadri", {{{"zkEgn", v("3")}, {"zkOkrag", v("21")}, {"NapKod", v("13")}}});
    upgradeStructure(s.z);
    std::vector<std::string> codes;
    for (const auto& r : rows(firm, "zKadri"))
        codes.push_back(text(r, "NapKod"));
    EXPECT_EQ(codes, (std::vector<std::string>{"14", "13", "13"}));
    EXPECT_TRUE(std::filesystem::exists(firm / "CHAN_STUD_MLAD.MEM"));
}

// Codes 06 and 99 are both in zFondove before the upgrade, and zRekwN stays empty. In OldFirm,
// where 99 was missing, the run that added it also brought the kind 990.
TEST(Upgrade, TheCorrectionKindComesOnlyWithItsFund)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    addRows(firm, "zFondove", {{{"Vid", v("0")}, {"Kod", v("06")}}, {{"Vid", v("1")}, {"Kod", v("99")}}});
    Session s;
    s.z.firmFolder = firm;
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_TRUE(rows(firm, "zRekwN").empty());
}

// Two templates are removed, but only IREKWN.DBF is reported; zInCnts is passed over without a
// message until its template has rows to offer.
TEST(Upgrade, NewFreeTablesAndAMissingTemplate)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    std::filesystem::remove(inst.templateFolder() / "IREKWN.DBF");
    std::filesystem::remove(inst.templateFolder() / "IINCNTS.DBF");
    Session s;
    s.z.firmFolder = firm;
    const UpgradeReport report = upgradeStructure(s.z);
    // The fund of previous-month corrections is added; its kind waits for the template.
    EXPECT_EQ(report.left, std::vector<std::string>{"ZREKWN.DBF: липсва шаблонната таблица IREKWN.DBF"});
    EXPECT_EQ(fieldNames(firm, "UVED62").size(), 12u);
    EXPECT_EQ(fieldNames(firm, "DOC_NOI").size(), 19u);
    EXPECT_EQ(fieldNames(firm, "Deca_18"), defNames("Deca_18"));

    // The second run adds the kind although the fund is there by now from the first run. A firm
    // that had the fund all along gets no kind, as the test above shows, so the upgrade has to
    // remember what it still owes.
    addRows(inst.templateFolder(), "iRekwN", {{{"zrKod", v("990")}, {"zrVid", v("00$")}}});
    addRows(inst.templateFolder(), "iInCnts", {{{"ziKod", v("085")}}});
    s.prompter.clear();
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_EQ(rows(firm, "zRekwN").size(), 1u);
    EXPECT_EQ(rows(firm, "zInCnts").size(), 1u);
}

// Both calls return an empty list whether or not tables were made, so the check that counts is
// their existence on disk. 2008 and 2009 pin the boundary from both sides.
TEST(Upgrade, Declaration1TablesFrom2009)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    makeTable(inst.templateFolder(), "Employee");
    makeTable(inst.templateFolder(), "Employed");
    Session s;
    s.z.firmFolder = firm;
    EXPECT_TRUE(upgradeDeclaration1(s.z, 2008).empty());
    EXPECT_FALSE(data::tableExists(firm, "Employee"));
    EXPECT_TRUE(upgradeDeclaration1(s.z, 2009).empty());
    EXPECT_TRUE(data::tableExists(firm, "Employee"));
    EXPECT_TRUE(data::tableExists(firm, "Employed"));
}

// The December 2010 positions, from the firm's ARJ archives of that month.
class Positions2010 : public ::testing::Test {
protected:
    // Listing a file that does not exist fails, but it shows whether the program can be launched:
    // only NotStarted means that arj is absent. Both tests build real archives, so without it they
    // are skipped instead of failing.
    void SetUp() override
    {
        if (process::run("arj", {"l", "/nonexistent.arj"}, {.workingFolder = {}, .captureOutput = true}).status ==
            process::Result::Status::NotStarted)
            GTEST_SKIP() << "arj is not installed";
    }

    // An archive of a firm folder whose zPerson holds the given position codes.
    void archive(const std::filesystem::path& firm, const std::string& name, const std::vector<const char*>& codes,
                 int ageHours)
    {
        // The content is prepared in a scratch folder inside the firm and removed at the end, so
        // that only ARXIVY is left for the upgrade to find.
        const auto work = firm / ("work_" + name);
        std::filesystem::create_directories(work);
        auto db = kb::dbf::Database::create(work / "ZDATA.DBC");
        data::createInDatabase(db, data::tableDef("zPerson"));
        data::createInDatabase(db, data::tableDef("zKadri"));
        std::vector<Row> list;
        int n = 0;
        // Counting up from 7000000000 keeps the numbers distinct and ten digits long; the third
        // code gets 7000000002. The sum is beyond 32 bits, hence LL.
        for (const char* c : codes)
            list.push_back({{"zpEgn", data::Value(std::to_string(7000000000LL + n++))}, {"zpParent", v("_1")},
                            {"zpDlag", v(c)}});
        addRows(work, "zPerson", list);
        std::filesystem::create_directories(firm / "ARXIVY");
        const auto arj = firm / "ARXIVY" / name;
        // Running in the work folder with bare file names stores the members without a path.
        const auto r = process::run("arj", {"a", "-y", "-i", arj.string(), "ZDATA.DBC", "ZDATA.DCT", "ZPERSON.DBF", "ZKADRI.DBF"},
                                    {.workingFolder = work, .captureOutput = true});
        ASSERT_TRUE(r.succeeded());
        // Archives made within one test would otherwise have nearly the same file time, so the age
        // is set explicitly.
        std::filesystem::last_write_time(arj, std::filesystem::file_time_type::clock::now() - std::chrono::hours(ageHours));
        std::filesystem::remove_all(work);
    }

    Installation inst;
    Session s;
};

// The November archive is the newest file by time and still must be ignored, so the month in the
// name counts. Of the two December archives, the one of the 31st is later both by name and by file
// time. Its code 222222 has six characters and is dropped; the two codes of eight characters are
// kept.
TEST_F(Positions2010, TheLatestArchiveGivesThePositionsOfEightCharacters)
{
    const auto firm = inst.firm("Firma1", 2011, 7);
    archive(firm, "VL_F001_20101231.ARJ", {"11111111", "222222", "33333333"}, 1);
    archive(firm, "VL_F001_20101215.ARJ", {"44444444"}, 48);
    archive(firm, "VL_F001_20101130.ARJ", {"55555555"}, 0); // another month
    s.z.firmFolder = firm;

    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    const auto temp = firm / "ARXIVY" / "TEMP";
    std::vector<std::string> codes;
    for (const auto& r : rows(temp, "wrU62"))
        codes.push_back(text(r, "Dlag"));
    EXPECT_EQ(codes, (std::vector<std::string>{"11111111", "33333333"}));
    EXPECT_EQ(SettingsFile::read(firm / "WRU62U.MEM").number("nArx"), 2); // second in the folder listing
    // Only the two names were extracted, and they are gone again.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(temp))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"WRU62.DBF"});
}

// In August 2011 the archives are not touched and not even the TEMP folder is made. In July a
// missing archiver is not reported as a failure, and neither wrU62 nor WRU62U.MEM appears, so
// nothing records the step as done.
TEST_F(Positions2010, NothingOutsideItsMonthsOrWithoutTheArchiver)
{
    const auto august = inst.firm("Firma1", 2011, 8);
    archive(august, "VL_F001_20101231.ARJ", {"11111111"}, 1);
    s.z.firmFolder = august;
    EXPECT_EQ(upgradeStructure(s.z).left, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(august / "ARXIVY" / "TEMP"));

    const auto july = inst.firm("Firma2", 2011, 7);
    archive(july, "VL_F001_20101231.ARJ", {"11111111"}, 1);
    s.z.firmFolder = july;
    UpgradeOptions noArchiver;
    noArchiver.arjProgram = "no-such-archiver";
    EXPECT_EQ(upgradeStructure(s.z, noArchiver).left, std::vector<std::string>{});
    EXPECT_FALSE(data::tableExists(july / "ARXIVY" / "TEMP", "wrU62"));
    EXPECT_FALSE(std::filesystem::exists(july / "WRU62U.MEM"));
}

} // namespace
} // namespace kb::frame::test
