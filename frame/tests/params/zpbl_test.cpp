// The load of the firm parameters: period and advance month, era flags,
// firm texts, the mail password, the agency folders, the notices, the
// sibling products and the load again after a save or a firm switch.

#include <gtest/gtest.h>

#include <memory>

#include "data/expr/eval_error.h"
#include "data/table_defs.h"
#include "frame/tests/params/firm_fixture.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/credentials.h"
#include "platform/dbf/dbf_error.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::params::test {
namespace {

using data::Value;
using frame::LocalMoment;
using frame::ZPbl;

// The time of day is fixed, as these tests depend on the date alone.
LocalMoment at(Date date)
{
    return LocalMoment{date, 10, 20, 30};
}

// Loads the firm's parameters as of a given day. The object is created once for a firm and reused
// afterwards, so a second call is a true reload, and references returned earlier stay valid.
ZPbl& load(Firm& f, Date today = d(2025, 6, 1))
{
    if (!f.z.oOb)
        f.z.oOb = std::make_shared<ZPbl>(f.z);
    // The clock is set before Init, which compares the period with today. The lambda holds its own
    // copy of the date because the object keeps it after this function returns.
    f.z.oOb->setClock([today] { return at(today); });
    f.z.oOb->Init();
    return *f.z.oOb;
}

// Checks the period and the dates derived from it, mainly where a month or year turns over.
TEST(ZPblPeriod, AdvanceMonthAndDates)
{
    // MesAvans 1 moves the advance to the next month: December 2024 becomes January 2025, and the
    // year moves with it. With 0 the advance stays in the current month. Its last day comes from
    // the calendar, so January leads to 29 February in 2024 and to 28 in 2023.
    struct Case {
        const char* name;
        double god, month, brDni, mesAvans;
        int curGod, curMes, mesAvs, godAvs;
        Date endDat, begAvs, endAvs;
        int dniGod;
    } cases[] = {
        {"december_advance_is_next_january", 2024, 12, 31, 1, 2024, 12, 1, 2025, d(2024, 12, 31), d(2025, 1, 1),
         d(2025, 1, 31), 366},
        {"no_advance_month", 2023, 5, 31, 0, 2023, 5, 5, 2023, d(2023, 5, 31), d(2023, 5, 1), d(2023, 5, 31), 365},
        {"january_advance_ends_leap_february", 2024, 1, 31, 1, 2024, 1, 2, 2024, d(2024, 1, 31), d(2024, 2, 1),
         d(2024, 2, 29), 366},
        {"january_advance_ends_february_28", 2023, 1, 31, 1, 2023, 1, 2, 2023, d(2023, 1, 31), d(2023, 2, 1),
         d(2023, 2, 28), 365},
        // Empty period fields: 2000, January, 31 days.
        {"empty_fields", 0, 0, 0, 0, 2000, 1, 1, 2000, d(2000, 1, 31), d(2000, 1, 1), d(2000, 1, 31), 366},
        // A day count longer than the month ends on the month's last day.
        {"day_count_beyond_month", 2023, 4, 31, 0, 2023, 4, 4, 2023, d(2023, 4, 30), d(2023, 4, 1), d(2023, 4, 30),
         365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        // A new firm for each row, with the period written before the load reads it.
        f.cnfg({{"c_God", c.god}, {"c_Month", c.month}, {"c_BrDni", c.brDni}, {"MesAvans", c.mesAvans}});
        const ZPbl& o = load(f);
        EXPECT_EQ(o.CurGod, c.curGod);
        EXPECT_EQ(o.CurMes, c.curMes);
        // The period starts on the first of the month, whatever day count is stored.
        EXPECT_EQ(o.BegDat, *Date::fromYmd(c.curGod, static_cast<unsigned>(c.curMes), 1));
        EXPECT_EQ(o.EndDat, c.endDat);
        EXPECT_EQ(o.MesAvs, c.mesAvs);
        EXPECT_EQ(o.GodAvs, c.godAvs);
        EXPECT_EQ(o.BegAvs, c.begAvs);
        EXPECT_EQ(o.EndAvs, c.endAvs);
        EXPECT_EQ(o.BegGod, d(c.curGod, 1, 1));
        EXPECT_EQ(o.EndGod, d(c.curGod, 12, 31));
        EXPECT_EQ(o.DniGod, c.dniGod);
        // The month names are indexed from 0, so 1 is February.
        EXPECT_EQ(o.Mesec[1], "Февруари");
    }
}

// Some flags follow the firm's period alone, others the computer's date too, so the rows sit on
// both sides of each boundary.
TEST(ZPblPeriod, EraFlagsAtTheirBoundaries)
{
    // For the same December 2009, ObObPar is off while the clock shows 2009 and on once it shows
    // 2010, yet a November period keeps it off even in 2025. E15 turns on when either today or the
    // period's start reaches 1 April 2012: the last row has a clock of 2011 and an April period.
    struct Case {
        const char* name;
        double god, month;
        Date today;
        bool iban, obObPar, e15, plosDan;
        double prUchF;
    } cases[] = {
        {"june_2006_before_iban", 2006, 6, d(2006, 6, 15), false, false, false, false, 0},
        {"july_2006_iban", 2006, 7, d(2006, 7, 15), true, false, false, false, 0},
        {"december_2007_no_flat_tax", 2007, 12, d(2007, 12, 10), true, false, false, false, 0},
        {"january_2008_flat_tax", 2008, 1, d(2008, 1, 10), true, false, false, true, 0},
        {"december_2008_no_teachers_fund", 2008, 12, d(2008, 12, 10), true, false, false, true, 0},
        {"december_2009_while_2009", 2009, 12, d(2009, 12, 20), true, false, false, true, 4.3},
        {"december_2009_once_2010", 2009, 12, d(2010, 1, 5), true, true, false, true, 4.3},
        {"november_2009_later", 2009, 11, d(2025, 1, 5), true, false, true, true, 4.3},
        {"january_2010", 2010, 1, d(2010, 1, 5), true, true, false, true, 4.3},
        {"march_2012_on_31_march", 2012, 3, d(2012, 3, 31), true, true, false, true, 4.3},
        {"march_2012_on_1_april", 2012, 3, d(2012, 4, 1), true, true, true, true, 4.3},
        {"april_2012_month_starts_after", 2012, 4, d(2011, 1, 1), true, true, true, true, 4.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", c.god}, {"c_Month", c.month}});
        // The day is passed in, so the results do not depend on when the tests run.
        const ZPbl& o = load(f, c.today);
        EXPECT_EQ(o.Iban, c.iban);
        EXPECT_EQ(o.ObObPar, c.obObPar);
        EXPECT_EQ(o.E15, c.e15);
        EXPECT_EQ(o.lPlosDan, c.plosDan);
        EXPECT_DOUBLE_EQ(o.PrUchF, c.prUchF);
        // The same amount in each of these periods, with no boundary of its own.
        EXPECT_DOUBLE_EQ(o.Telk, 660);
    }
}

// The configuration's texts and amounts must arrive unchanged except for trimming, and the joined
// directorate text depends on the year.
TEST(ZPblFirm, TextsAndTheDirectorateByYear)
{
    struct Case {
        // "ТД Варна" has 8 characters, so 12 blanks fill it to 20 before the office follows. Code
        // that splits the joined text relies on that fixed width, counted in characters and not in
        // bytes.
        const char* name;
        double god;
        std::string danTdd;
    } cases[] = {
        // From 2010 the directorate (20 characters, blank-padded) and the office.
        {"from_2010", 2010, "ТД Варна" + std::string(12, ' ') + "Офис Варна"},
        {"in_2009", 2009, "ТД Варна"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", c.god},
                {"c_Month", 3.0},
                {"c_Firm", "  Фирма ЕООД  "},
                {"c_DanTDD", "ТД Варна"},
                {"c_DanSl", "Офис Варна"},
                {"c_MinZapl", 933.0},
                {"c_ZoMin", 933.0},
                {"c_ZoMax", 3750.0},
                {"c_DodM", 0.1},
                {"c_GrDog", 17.0},
                {"c_Prik", true},
                {"c_N_Otp", "200905"}});
        const ZPbl& o = load(f);
        EXPECT_EQ(o.FirmNm, "Фирма ЕООД");
        EXPECT_EQ(o.DanTDD, c.danTdd);
        // The office remains available by itself, also when it has been joined to the directorate.
        EXPECT_EQ(o.DanSl, "Офис Варна");
        EXPECT_DOUBLE_EQ(o.MinZapl, 933);
        EXPECT_DOUBLE_EQ(o.ZoMax, 3750);
        // The flat rate comes from c_DodM, given as a fraction: 0.1 is 10 %.
        EXPECT_DOUBLE_EQ(o.PlosDan, 0.1);
        EXPECT_EQ(o.GrDog, 17);
        EXPECT_TRUE(o.Prik);
        EXPECT_FALSE(o.Upd_Otp);
        // The configuration row is also kept as a record. Its character fields come padded from
        // the table, so they are trimmed before the comparison.
        ASSERT_EQ(o.crCnfg.size(), 1u);
        EXPECT_EQ(text::trimRight(o.crCnfg[0]["c_DanSl"].asText()), "Офис Варна");
    }
}

// A store that refuses every write, as a locked desktop store does.
class RefusingStore final : public platform::CredentialStore {
public:
    std::optional<std::string> get(std::string_view) override { return std::nullopt; }
    // The load has to survive this exception and go on with the password it read from the column.
    void set(std::string_view, std::string_view) override { throw platform::CredentialError("заключено"); }
    void remove(std::string_view) override {}
};

// Follows a password from the address column into the store, and checks that it is not lost when
// the move cannot be made.
TEST(ZPblMail, PasswordLivesInTheStoreNeverInTheTable)
{
    enum class Store { None, File, Refusing };
    struct Case {
        const char* name;
        const char* column;
        Store store;
        const char* held; // already in the store
        const char* eMail;
        const char* passMl;
        const char* eMailPass;
        const char* columnAfter;
        const char* storeAfter; // nullptr: nothing held
    } cases[] = {
        {"address_alone", "a@firm.bg", Store::File, nullptr, "a@firm.bg", "", "a@firm.bg", "a@firm.bg", nullptr},
        {"colon_at_the_end", "a@firm.bg:", Store::File, nullptr, "a@firm.bg", "", "a@firm.bg", "a@firm.bg:", nullptr},
        {"legacy_password_moves", "a@firm.bg:tajna:1", Store::File, nullptr, "a@firm.bg", "tajna:1",
         "a@firm.bg:tajna:1", "a@firm.bg", "tajna:1"},
        {"held_password", "a@firm.bg", Store::File, "pazena", "a@firm.bg", "pazena", "a@firm.bg:pazena", "a@firm.bg",
         "pazena"},
        {"no_store_keeps_the_column", "a@firm.bg:tajna", Store::None, nullptr, "a@firm.bg", "tajna",
         "a@firm.bg:tajna", "a@firm.bg:tajna", nullptr},
        {"refusing_store_keeps_the_column", "a@firm.bg:tajna", Store::Refusing, nullptr, "a@firm.bg", "tajna",
         "a@firm.bg:tajna", "a@firm.bg:tajna", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        TempDir storeDir; // outside the firm folder
        platform::EncryptedFileStore file(storeDir.path() / "store");
        RefusingStore refusing;
        // The row without a store sets no pointer, which is a normal state that the load must
        // accept.
        if (c.store == Store::File)
            f.z.credentials = &file;
        if (c.store == Store::Refusing)
            f.z.credentials = &refusing;
        // The key is derived from the firm's folder, so two firms do not share a password.
        const std::string key = frame::firmPasswordKey(f.folder);
        // Put in before the load, as if an earlier run had moved it.
        if (c.held)
            file.set(key, c.held);
        f.cnfg({{"c_God", 2024.0}, {"c_Month", 3.0}, {"c_eMail", c.column}});

        // Twice: the second load finds the moved password in the store.
        for (int pass = 0; pass < 2; ++pass) {
            const ZPbl& o = load(f);
            EXPECT_EQ(o.eMail, c.eMail);
            EXPECT_EQ(o.PassMl, c.passMl);
            EXPECT_EQ(o.eMail_Pass, c.eMailPass);
            // Read again from the file on disk; the copy held in memory is checked after it,
            // because both must have lost the password.
            const std::string stored(text::trimRight(rowsOf(f.folder, "zCnfg")[0]["c_eMail"].asText()));
            EXPECT_EQ(stored, c.columnAfter);
            EXPECT_EQ(text::trimRight(o.crCnfg[0]["c_eMail"].asText()), c.columnAfter);
        }
        // For the absent and the refusing store this file store must still be empty.
        const auto held = file.get(key);
        EXPECT_EQ(held.has_value(), c.storeAfter != nullptr);
        if (held && c.storeAfter)
            EXPECT_EQ(*held, c.storeAfter);
    }
}

// The object holds the password after the load, but the table of members offered to stored texts
// leaves it out.
TEST(ZPblMail, PasswordsAreNotReachableFromStoredTexts)
{
    Firm f;
    // With no store attached, the password stays in the column and is surely loaded, so the
    // refusal below is not due to an empty value.
    f.cnfg({{"c_God", 2024.0}, {"c_eMail", "a@firm.bg:tajna"}});
    load(f);
    auto& host = frame::expressions(f.z);
    EXPECT_EQ(host.evaluator().evaluate("zFormc.oOb.eMail", host.environment()).asText(), "a@firm.bg");
    for (const char* text : {"zFormc.oOb.PassMl", "zFormc.oOb.eMail_Pass"}) {
        try {
            host.evaluator().evaluate(text, host.environment());
            ADD_FAILURE() << text;
        } catch (const expr::EvalError& e) {
            // An unknown member, the same answer as for a name that does not exist.
            EXPECT_EQ(e.kind(), expr::ErrorKind::UnknownMember) << text;
        }
    }
}

// Covers what the load derives from the keyed formulas by the first letter of their keys, and the
// categories' amounts.
TEST(ZPblKeyed, KeyedFormulasJoinedScalesAndCategories)
{
    Firm f;
    f.cnfg({{"c_God", 2007.0}, {"c_Month", 5.0}});
    // The same layout as the worked example, joined in one literal: the count, then 11 + 11 + 2
    // characters a band.
    const std::string monthly = " 3     200.00       0.00 0     300.00       0.002099999999.99      20.0022";
    const std::string annual = " 3    2400.00       0.00 0    3600.00       0.002099999999.99     240.0022";
    // The groups are mixed on purpose: the joined lists have to gather their own keys and still
    // keep the table's order.
    for (const auto& [kod, formula] : std::vector<std::pair<std::string, std::string>>{
             {"N1", "001,006,"}, {"P0", " 50,"}, {"10", monthly}, {"N2", "010,"}, {"D0", " 60,"},
             {"11", annual}, {"NT", "007,"}, {"P5", " 52,"}, {"GP", "020,"}})
        appendRow(f.folder, "zTablicy", {{"Kod", kod}, {"Formula", formula}});
    appendRow(f.folder, "zKateg", {{"zkKod", "01"}, {"zkPrag", 1200.0}});
    appendRow(f.folder, "zKateg", {{"zkKod", "09"}, {"zkPrag", 933.0}});

    const ZPbl& o = load(f);
    // The keys stay in table order; sorting them would change which row wins for a repeated key.
    EXPECT_EQ(o.aTablK, (std::vector<std::string>{"N1", "P0", "10", "N2", "D0", "11", "NT", "P5", "GP"}));
    EXPECT_EQ(o.aTablF[0], "001,006,");
    // Every key beginning with 'N' ('NT' too) is an income group.
    EXPECT_EQ(o.BrNoiDn, 3);
    // The formulas of N1, N2 and NT one after another. Each ends with its own comma, so none is
    // added between them.
    EXPECT_EQ(o.AllNoi, "001,006,010,007,");
    EXPECT_EQ(o.AllOsg, " 50, 52,");
    EXPECT_EQ(o.AllDod, " 60,");
    ASSERT_EQ(o.DodGrM, 3);
    // The band's lower bound, 200, is the first band's upper bound.
    EXPECT_EQ(o.DodM[1], (frame::TaxBand{300, 0, 0.2, 200}));
    EXPECT_EQ(o.DodGrG, 3);
    EXPECT_DOUBLE_EQ(o.DodG[2].fixed, 240);
    // The amounts free of tax are the upper bounds of the first bands, whose rate is 0: 200 a
    // month and 2400 a year.
    EXPECT_DOUBLE_EQ(o.NeobMes, 200);
    EXPECT_DOUBLE_EQ(o.NeobGod, 2400);
    // A category's amount stands at its number minus one: 01 at index 0, 09 at 8. Categories
    // without a row stay at 0.
    EXPECT_DOUBLE_EQ(o.Prag[0], 1200);
    EXPECT_DOUBLE_EQ(o.Prag[8], 933);
    EXPECT_DOUBLE_EQ(o.Prag[4], 0);
    // A complete set of formulas loads without a message.
    EXPECT_TRUE(f.prompter.shown().empty());
}

// One bad formula must not stop the load: the scale is left empty and the user is told which key
// to correct.
TEST(ZPblKeyed, DamagedScaleIsReportedAndNotUsed)
{
    Firm f;
    f.cnfg({{"c_God", 2007.0}, {"c_Month", 5.0}});
    // The upper bound was once written as asterisks.
    appendRow(f.folder, "zTablicy",
              {{"Kod", "10"}, {"Formula", " 3***********       0.00 0     300.00       0.002099999999.99      20.0022"}});
    const ZPbl& o = load(f);
    EXPECT_EQ(o.DodGrM, 0);
    ASSERT_EQ(f.prompter.shown().size(), 1u);
    EXPECT_EQ(f.prompter.last().text,
              "Данъчната скала с ключ 10 в таблицата zTablicy е повредена и не се ползва. Поправете я от данните за "
              "фирмата.");
    EXPECT_EQ(f.prompter.last().icon, frame::Icon::Exclamation);
    // After the warning a tax by this scale still throws, so no one gets a silent zero.
    EXPECT_THROW(o.IDodM(500), frame::TaxScaleError);
}

// A free table in the institute's DOS code page, without a code-page mark.
void writeDosTable(const std::filesystem::path& file, const std::vector<kb::dbf::FieldDef>& fields,
                   const std::vector<std::vector<kb::Scalar>>& rows)
{
    std::filesystem::create_directories(file.parent_path());
    kb::dbf::CreateOptions c;
    // Without a mark the file does not say how its text is encoded; the reader has to know it.
    c.codePageMark = kb::dbf::CodePageMark::None;
    // Closed at once, so the table can be opened again with the encoding stated.
    kb::dbf::Table::create(file, fields, c).close();
    kb::dbf::OpenOptions o;
    // Needed so that the Cyrillic values are written as DOS bytes, the way the load will read
    // them.
    o.encoding = kb::dbf::Encoding::Mik;
    auto t = kb::dbf::Table::open(file, o);
    for (const auto& r : rows)
        t.append(r);
}

// The folder counts as usable when its activity list can be read; otherwise it is dropped with a
// message.
TEST(ZPblFolders, InstituteFolderWithAndWithoutItsActivityList)
{
    using kb::dbf::FieldDef;
    struct Case {
        const char* name;
        bool withList;
    } cases[] = {{"list_present", true}, {"list_missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        // The path is relative; the list is laid out below so that it leads to Inst/RO2009 under
        // the test's root.
        f.cnfg({{"c_God", 2009.0}, {"c_Month", 5.0}, {"c_NoiDir", "..\\RO2009\\"}});
        if (c.withList)
            writeDosTable(f.root.path() / "Inst" / "RO2009" / "BULNOK.DBF",
                          {FieldDef::C("Nok1", 4), FieldDef::C("Nok2", 60)},
                          {{std::string("4120"), std::string("Строителство на сгради")}});
        const ZPbl& o = load(f);
        if (c.withList) {
            // The folder keeps the stored form, with its dots, and is not turned into a full path.
            EXPECT_EQ(o.NoiDir, "..\\RO2009\\");
            ASSERT_EQ(o.crBulNok.size(), 1u);
            EXPECT_EQ(text::trimRight(o.crBulNok[0]["Nok2"].asText()), "Строителство на сгради");
            EXPECT_TRUE(f.prompter.shown().empty());
        } else {
            // An empty folder tells the rest of the program that there is none to use.
            EXPECT_EQ(o.NoiDir, "");
            EXPECT_TRUE(o.crBulNok.empty());
            ASSERT_EQ(f.prompter.shown().size(), 1u);
            EXPECT_EQ(f.prompter.last().text,
                      "Не мога да прочета файла BULNOK.DBF в папка \"..\\RO2009\\\" на програмата на НОИ. Папката "
                      "няма да се ползва до следващото зареждане на данните.");
            EXPECT_EQ(f.prompter.last().title, "ВНИМАНИЕ!");
            // Forgotten for the run only: the configuration keeps it.
            EXPECT_EQ(text::trimRight(rowsOf(f.folder, "zCnfg")[0]["c_NoiDir"].asText()), "..\\RO2009\\");
        }
    }
}

// Two flags depend on the presence of certain files; the first depends on the computer's date too.
TEST(ZPblFolders, FlagsFromFilesBesideTheFirm)
{
    // The firm's period is December 2015 in each row, so the difference between the first two
    // comes from the clock: 31 December 2015 is too early, 4 January 2016 is not.
    struct Case {
        const char* name;
        Date today;
        bool desktop, budget;
        bool lNoiXml, lBudjet;
    } cases[] = {
        {"institute_program_from_2016", d(2016, 1, 4), true, false, true, false},
        {"institute_program_in_2015", d(2015, 12, 31), true, false, false, false},
        {"no_institute_program", d(2025, 1, 4), false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", 2015.0}, {"c_Month", 12.0}});
        // The content is a placeholder; the test relies on the file being there.
        if (c.desktop)
            writeFile(f.root.path() / "Inst" / "NOI" / "NSSI.DeskTop.exe", "MZ");
        if (c.budget)
            writeFile(f.folder / "_dds-11-2004-monthly-report--1.XLS", "x");
        ZPbl& o = load(f, c.today);
        EXPECT_EQ(o.lNoiXml, c.lNoiXml);
        EXPECT_EQ(o.lBudjet, c.lBudjet);
        // Finding the institute's program does not fill NoiPath.
        EXPECT_EQ(o.NoiPath, "");
    }
}

// One line of the notification program's data file, 25 fields.
std::string noticeLine(std::string_view ime, std::string_view dlaj)
{
    // The commas, quotes and order follow the data file, and just the name and the position vary.
    // The dates are three numbers, day, month and year: 10,3,2006 for the start, 0,0,0 for no
    // term, 31,12,2006 for the end.
    return "1,1,\"123456789\",\"8001011234\",0,\"" + std::string(ime)
           + "\",\"Петров\",\"Иванов\",1,\"15\",10,3,2006,850.00,0,0,0,\"" + std::string(dlaj)
           + "\",72140000,\"Строителство\",\"4120\",31,12,2006,\"0000000\"\r\n";
}

// Covers both stores the notification program may have, its text file and its table, and the
// choice between them.
TEST(ZPblNotices, Before2007FromTheNotificationProgram)
{
    using kb::dbf::FieldDef;
    // Both means that the text file and the table lie in the same folder.
    enum class Layout { Windows, Both, Neither };
    struct Case {
        const char* name;
        Layout layout;
        std::size_t rows;
        const char* ime;
    } cases[] = {
        {"windows_version", Layout::Windows, 1, "Иван"},
        {"both_versions_read_the_dos_table", Layout::Both, 1, "Стоян"},
        {"neither", Layout::Neither, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", 2006.0}, {"c_Month", 5.0}, {"c_TdDir", "..\\UVED\\"}});
        const auto dir = f.root.path() / "Inst" / "UVED";
        std::filesystem::create_directories(dir);
        if (c.layout != Layout::Neither) {
            writeFile(dir / "Nkid.Dat", "1");
            // The whole line is turned into DOS bytes, so the load must decode it to get the
            // Cyrillic names back.
            writeFile(dir / "TmpData.Dat", text::utf8ToMik(noticeLine("Иван", "Монтьор")));
        }
        if (c.layout == Layout::Both) {
            // Takes the layout from the table definitions, so the test's file cannot drift from
            // what the load expects.
            std::vector<FieldDef> fields = data::tableDef("RTD").fields;
            kb::dbf::CreateOptions co;
            co.codePageMark = kb::dbf::CodePageMark::None;
            kb::dbf::Table::create(dir / "RTD.DBF", fields, co).close();
            // Appends a blank record first; its text is filled in below through a table opened
            // with the DOS encoding.
            appendRow(f.root.path() / "Inst" / "UVED", "RTD", {});
            kb::dbf::OpenOptions o;
            o.encoding = kb::dbf::Encoding::Mik;
            auto t = kb::dbf::Table::open(dir / "RTD.DBF", o);
            // Records are numbered from 1. The name differs from the one in the text file, so the
            // result shows which of the two was read.
            t.replace(1, {{"ime", std::string("Стоян")}, {"nkp", 24110000.0}, {"dsden", 2.0}, {"dsmes", 2.0},
                          {"dsgod", 2006.0}, {"dlaj", std::string("Юрист")}});
        }
        const ZPbl& o = load(f);
        ASSERT_EQ(o.crRtd.size(), c.rows);
        if (c.layout == Layout::Windows) {
            const auto& r = o.crRtd[0];
            EXPECT_EQ(text::trimRight(r["ime"].asText()), "Иван");
            EXPECT_EQ(text::trimRight(r["dlaj"].asText()), "Монтьор");
            EXPECT_EQ(r["post"].asDate(), d(2006, 3, 10));
            // The term 0,0,0 becomes an empty date and not an invalid one.
            EXPECT_TRUE(r["srok"].asDate().isEmpty());
            EXPECT_EQ(r["nap"].asDate(), d(2006, 12, 31));
            // The category is the first digit of the position code with a zero in front: 72140000
            // gives 07.
            EXPECT_EQ(r["kateg"].asText(), "07");
            EXPECT_DOUBLE_EQ(r["osnzap"].asNumber(), 850);
            // Before 2007 the rows have no such field, so a reader has to ask with has() before
            // using it.
            EXPECT_FALSE(r.has("datadpsp"));
            // Read in place: nothing was written into the program's folder.
            EXPECT_FALSE(std::filesystem::exists(dir / "RTD.DBF"));
            EXPECT_TRUE(f.prompter.shown().empty());
        }
        if (c.layout == Layout::Both) {
            EXPECT_EQ(text::trimRight(o.crRtd[0]["ime"].asText()), "Стоян");
            // From the code 24110000.
            EXPECT_EQ(o.crRtd[0]["kateg"].asText(), "02");
            ASSERT_EQ(f.prompter.shown().size(), 1u);
            EXPECT_EQ(f.prompter.last().text,
                      "Програмата позволява да се работи с уведомленията на НОИ само с една от версиите им за DOS "
                      "или за WINDOWS, но не с двете едновременно!");
            EXPECT_EQ(f.prompter.last().icon, frame::Icon::Stop);
            // With both versions present the folder stays in use, unlike the case where neither
            // can be read.
            EXPECT_EQ(o.TdDir, "..\\UVED\\");
        }
        if (c.layout == Layout::Neither) {
            // Cleared in memory, while the configuration on disk keeps the path, as checked below.
            EXPECT_EQ(o.TdDir, "");
            ASSERT_EQ(f.prompter.shown().size(), 1u);
            EXPECT_EQ(f.prompter.last().text,
                      "Не мога да прочета данните на програмата за уведомленията в папка \"..\\UVED\\\". Папката "
                      "няма да се ползва до следващото зареждане на данните.");
            EXPECT_EQ(text::trimRight(rowsOf(f.folder, "zCnfg")[0]["c_TdDir"].asText()), "..\\UVED\\");
        }
    }
}

// Joins the notices of the old data file with the firm's own, which are completed from the person,
// employment, position and activity tables.
TEST(ZPblNotices, From2007TheFirmsOwnNoticesJoinedOnce)
{
    using kb::dbf::FieldDef;
    Firm f;
    f.cnfg({{"c_God", 2011.0}, {"c_Month", 2.0}});
    // The old program's data file: names in 1251, the position in the DOS code page; the line twice.
    const std::string line = "1,1,\"1\",\"7505051234\",0,\"" + text::utf8ToCp1251("Мария") + "\",\"\",\""
                             + text::utf8ToCp1251("Колева") + "\",1,\"7\",1,2,2006,700,0,0,0,\""
                             + text::utf8ToMik("Счетоводител") + "\",33130000,\"\",\"\",0,0,0,\"\"\n";
    // The same line twice must give one row.
    writeFile(f.folder / "WTD2006" / "TMPDATA.DAT", line + line);

    // The activity list supplies the name for code 4120, which the employment holds just as a
    // code.
    writeDosTable(f.root.path() / "Inst" / "Empty" / "NEWDATA" / "BulNok.dbf",
                  {FieldDef::C("Nok1", 4), FieldDef::C("Nok2", 180)},
                  {{std::string("4120"), std::string("Строителство на жилищни и нежилищни сгради")}});
    // These tables are made empty first, and then get the rows this test needs.
    for (const char* t : {"UVED62", "zKadri", "zPerson"})
        createEmpty(f.folder, t);
    appendRow(f.folder, "zKadri", {{"zkEgn", "8001011234"}, {"zkName", "Иван"}, {"zkTate", "Петров"},
                                   {"zkFamil", "Иванов"}});
    // One person with two employments, told apart by zpParent. A notice must take its dates and
    // position from the employment of its own parent, so both person and parent are needed for the
    // match.
    appendRow(f.folder, "zPerson", {{"zpEgn", "8001011234"}, {"zpParent", "_1"}, {"zpDlag", "72140001"},
                                    {"zpDataPost", d(2011, 2, 1)}, {"zpDataNap", d(2011, 6, 30)},
                                    {"zpOsnZap", 900.0}, {"zpLNkid", "4120"}, {"zpDogNom", "12"}});
    appendRow(f.folder, "zPerson", {{"zpEgn", "8001011234"}, {"zpParent", "_2"}, {"zpDlag", "7214000"}});
    // Gives the position's name for the eight-character code of the first employment.
    appendRow(f.folder, "zDlagnos", {{"zdKod", "72140001"}, {"zdIme", "Монтьор"}});
    appendRow(f.folder, "UVED62", {{"uParent", "_1"}, {"Egn", "8001011234"}, {"KKor", "0"}, {"TDoc", "1"},
                                   {"ODog", "5"}, {"Srok", d(2011, 6, 30)}, {"DataDpSp", d(2011, 2, 3)}});
    // A 7-character position code: not an employment the agency's notices know.
    appendRow(f.folder, "UVED62", {{"uParent", "_2"}, {"Egn", "8001011234"}, {"KKor", "0"}});

    const ZPbl& o = load(f);
    // One row from the doubled old line and one from the firm's first notice; the second notice is
    // left out because of its position code.
    ASSERT_EQ(o.crRtd.size(), 2u);
    const auto& old = o.crRtd[0];
    EXPECT_EQ(text::trimRight(old["ime"].asText()), "Мария");
    EXPECT_EQ(text::trimRight(old["dlaj"].asText()), "Счетоводител");
    // 33130000 begins with 3.
    EXPECT_EQ(old["kateg"].asText(), "03");
    // From 2007 the field is there for the old rows too, but they have no date to put in it.
    EXPECT_TRUE(old["datadpsp"].asDate().isEmpty());
    const auto& own = o.crRtd[1];
    // Character values come padded to the field's width, here 25.
    EXPECT_EQ(own["ime"].asText(), text::padRight("Иван", 25));
    EXPECT_EQ(own["post"].asDate(), d(2011, 2, 1));
    EXPECT_EQ(own["srok"].asDate(), d(2011, 6, 30));
    EXPECT_EQ(own["nap"].asDate(), d(2011, 7, 1)); // the day after the end of employment
    EXPECT_EQ(own["kateg"].asText(), "07");
    // The code is text in the employment and a number in the joined row.
    EXPECT_DOUBLE_EQ(own["nkp"].asNumber(), 72140001);
    EXPECT_DOUBLE_EQ(own["osdog"].asNumber(), 5);
    EXPECT_EQ(text::trimRight(own["dlaj"].asText()), "Монтьор");
    EXPECT_EQ(text::trimRight(own["nok1"].asText()), "4120");
    // Found through the activity code 4120 of the employment.
    EXPECT_EQ(text::trimRight(own["lid"].asText()), "Строителство на жилищни и нежилищни сгради");
    EXPECT_EQ(own["datadpsp"].asDate(), d(2011, 2, 3));
}

// Writes a sibling product's list of firms. The table is created even for an empty list, so a
// missing file and a missing firm can be tested apart.
void firmList(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& firms)
{
    createEmpty(folder, "FCONFIG");
    for (const auto& [name, path] : firms)
        appendRow(folder, "FCONFIG", {{"frmname", name}, {"work_path", path}});
}

// Finds the firm by name in the lists of two neighbouring products and turns the match into a
// relative folder.
TEST(ZPblSiblings, FirmFoldersInTheSiblingProducts)
{
    std::string longName;
    // The letter takes more than one byte in UTF-8, so a string cannot be filled with it as a
    // single char.
    for (int i = 0; i < 45; ++i)
        longName += "Ф";
    struct Case {
        const char* name;
        std::string firm;
        bool dorsekList, gorvaList, marker;
        const char* isDorsek;
        const char* isGorva;
    } cases[] = {
        {"matched_ignoring_case", "Фирма ЕООД", true, true, true, "..\\..\\Dorsek\\D7\\", "..\\..\\Gorva\\G7\\"},
        {"gorva_needs_its_marker", "Фирма ЕООД", true, true, false, "..\\..\\Dorsek\\D7\\", ""},
        {"gorva_list_missing", "Фирма ЕООД", false, false, true, "", "Ръчно избиране на папката"},
        {"gorva_firm_not_in_list", "Друга ООД", true, true, true, "", "Ръчно избиране на папката"},
        // Only the first 40 characters of a list's name are compared.
        {"long_name_never_matches", longName, true, true, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        f.cnfg({{"c_God", 2024.0}, {"c_Firm", c.firm}});
        // The long name is in the list in full, yet its 45 characters are compared with the first
        // 40 and so differ.
        if (c.dorsekList)
            firmList(f.root.path() / "Dorsek", {{"Друга", "X\\"}, {"ФИРМА ЕООД", "  D7\\ "}, {longName, "L\\"}});
        if (c.gorvaList)
            firmList(f.root.path() / "Gorva", {{"фирма еоод", "G7\\"}, {longName, "L\\"}});
        // An empty file is enough, as the test gives it no content to be read.
        if (c.marker)
            writeFile(f.folder / "NTRNGORVA.DBF", "");
        const ZPbl& o = load(f);
        EXPECT_EQ(o.Is_Dorsek, c.isDorsek);
        EXPECT_EQ(o.Is_Gorva, c.isGorva);
    }
}

// One object goes through three loads: after a save, after a change of firm and one that fails.
TEST(ZPblInit, AgainAfterASaveAndAfterAFirmSwitch)
{
    Firm a;
    a.cnfg({{"c_God", 2024.0}, {"c_Month", 3.0}, {"c_Firm", "Фирма ЕООД"}, {"c_Prik", true}});
    firmList(a.root.path() / "Dorsek", {{"Фирма ЕООД", "D7\\"}});
    // The reference remains good through the later loads, because they fill the same object again.
    ZPbl& o = load(a);
    ASSERT_EQ(o.Is_Dorsek, "..\\..\\Dorsek\\D7\\");
    // Writers between loads.
    o.NoiPath = "..\\NOI\\c_123\\";
    // This value and the next differ from what the configuration gives, so they show whether a
    // load really sets them again.
    o.Prik = false;
    o.Iban = false;

    // The firm-data save writes zCnfg, then loads again.
    a.cnfg({{"c_Month", 4.0}, {"c_MinZapl", 1077.0}});
    load(a);
    EXPECT_EQ(o.CurMes, 4);
    EXPECT_EQ(o.EndDat, d(2024, 4, 30));
    EXPECT_DOUBLE_EQ(o.MinZapl, 1077);
    EXPECT_TRUE(o.Prik);
    EXPECT_TRUE(o.Iban);
    // A value set by another part of the program does not outlive a reload.
    EXPECT_EQ(o.NoiPath, "");

    // A firm switch: the same object, another folder.
    Firm b;
    b.cnfg({{"c_God", 2023.0}, {"c_Month", 11.0}, {"c_Firm", "Втора ООД"}});
    // Pointing the context to the other folder is the whole switch; the next load reads from
    // there.
    a.z.firmFolder = b.folder;
    load(a);
    EXPECT_EQ(o.FirmNm, "Втора ООД");
    EXPECT_EQ(o.CurGod, 2023);
    // The second firm has no such neighbour, so a folder left over from the first would show here.
    EXPECT_EQ(o.Is_Dorsek, "");

    // A load that cannot read a required table changes nothing.
    std::filesystem::remove(b.folder / "ZTABLICY.DBF");
    // New values are in the configuration, so a load that assigned as it read would let them
    // through before failing on the missing table.
    b.cnfg({{"c_Month", 12.0}, {"c_Firm", "Трета АД"}});
    EXPECT_THROW(o.Init(), kb::dbf::DbfError);
    // The former values stand, so Init has to finish its required reading before it changes the
    // object. A failed load leaves the program working with one consistent firm.
    EXPECT_EQ(o.FirmNm, "Втора ООД");
    EXPECT_EQ(o.CurMes, 11);
}

} // namespace
} // namespace kb::params::test
