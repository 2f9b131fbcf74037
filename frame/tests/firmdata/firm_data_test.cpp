/*
 * Checks the firm data form from the stored row to the saved one, including what a save changes
 * outside that row. The usual path is baseCnfg to write the zCnfg row, load to read it into the
 * parameter object, formFromParams to fill a form, an edit, then saveFirmData. Rows and outside
 * tables that a test needs are written before the save, and the zCnfg row before load, which reads
 * it. A save reloads the same parameter object, so a reference taken from load shows the new
 * values afterwards. Several rules change with the year in c_God, which is why tests pass
 * different years.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "frame/contribution_profile.h"
#include "frame/firm_data.h"
#include "frame/multi_firm.h"
#include "frame/tests/firmdata/fixture.h"
#include "platform/credentials.h"
#include "platform/text.h"

namespace kb::firmdata::test {
namespace {

using dbf::FieldDef;
using frame::FirmForm;

// Binary mode keeps the bytes as they are on disk, so that two readings can be compared exactly. A
// file that cannot be opened gives an empty string.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// c_Prik starts as true so that a save clearing the mark can be seen, and c_Nkid is empty, which
// brings a warning in saves from 2009 on.
void baseCnfg(Firm& f, double year)
{
    f.cnfg({{"c_God", year},          {"c_Month", 3.0},       {"c_BrDni", 31.0},    {"c_Firm", "Фирма ЕООД"},
            {"c_Addres", "ул. Първа 1"}, {"c_BulSt", "123456789"}, {"c_DanTDD", "ТД Варна"}, {"c_DanSl", "Офис Варна"},
            {"c_MinZapl", 933.0},      {"c_ZoMin", 933.0},     {"c_ZoMax", 3750.0},  {"c_Nkid", ""},
            {"c_Prik", true},          {"c_TpNoi", "ВАРНА"},   {"c_eMail", "a@firm.bg"}});
}

TEST(FirmDataForm, ChangeCheckFollowsEveryBoxAndComesBack)
{
    Firm f;
    baseCnfg(f, 2012);
    const frame::ZPbl& o = load(f);
    const FirmForm loaded = frame::formFromParams(o);
    // The untouched form must count as unchanged first; otherwise the cases below would pass
    // whatever they edit.
    ASSERT_FALSE(frame::formChanged(loaded, o.crCnfg[0], 2012, false));
    // Directorate and office share one box: the directorate is filled with blanks to 20
    // characters, here 8 letters and blanks plus 12 more, and the office follows.
    EXPECT_EQ(loaded.DanTDD, "ТД Варна            Офис Варна");

    struct Case {
        const char* name;
        void (*edit)(FirmForm&);
    } cases[] = {
        {"address", [](FirmForm& x) { x.FirmAdr = "ул. Втора 2"; }},
        {"min_wage", [](FirmForm& x) { x.MinZapl = 934; }},
        {"office_in_directorate_box", [](FirmForm& x) { x.DanTDD = "ТД Варна            Офис Бургас"; }},
        {"mail_box", [](FirmForm& x) { x.eMailBox = "b@firm.bg"; }},
        {"agency_check_box", [](FirmForm& x) { x.NoiDir = "RO2012"; }},
        {"flat_rate", [](FirmForm& x) { x.PlosDan = 0.1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the loaded form, so a case is judged by its own edit and not by those
        // before it.
        FirmForm changed = loaded;
        c.edit(changed);
        EXPECT_TRUE(frame::formChanged(changed, o.crCnfg[0], 2012, false));
        // Trailing blanks do not count as a change.
        FirmForm padded = loaded;
        padded.FirmAdr += "   ";
        EXPECT_FALSE(frame::formChanged(padded, o.crCnfg[0], 2012, false));
    }
}

TEST(FirmDataForm, MailBox)
{
    using P = frame::MailBox::Password;
    struct Case {
        const char* box;
        const char* address;
        P password;
        const char* newPassword;
    } cases[] = {
        {"a@firm.bg", "a@firm.bg", P::Remove, ""},
        {"a@firm.bg:********", "a@firm.bg", P::Keep, ""},
        {"a@firm.bg:tajna:1", "a@firm.bg", P::Set, "tajna:1"},
        {"a@firm.bg:", "a@firm.bg", P::Remove, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const auto m = frame::parseMailBox(c.box);
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.password, c.password);
        EXPECT_EQ(m.newPassword, c.newPassword);
    }
    // The text shown for a held password is the same one that is read back as Keep, so saving an
    // untouched box loses nothing.
    EXPECT_EQ(frame::mailBoxText("a@firm.bg", true), "a@firm.bg:********");
}

TEST(FirmDataSave, WritesTheRowClearsTheArchiveMarkAndTheMarker)
{
    Firm f;
    baseCnfg(f, 2012);
    // The marker file has to exist before the save for its removal to prove anything.
    params::test::writeFile(f.folder / "FStart.mem", "x");
    frame::ZPbl& o = load(f);
    ASSERT_TRUE(o.Prik);
    FirmForm form = frame::formFromParams(o);
    form.TpNoi = "варна";
    // A directorate longer than 20 characters pushes its tail into the office.
    form.DanTDD = "ТД на НАП Варна и Шумен ТД";
    form.FirmAdr = "ул. Втора 2";

    ASSERT_EQ(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
    // The box is cut after 20 characters: "ТД на НАП Варна и Шу" stays and the remaining "мен ТД"
    // goes to the office. The count is in characters, since a Cyrillic letter takes two bytes in
    // UTF-8.
    EXPECT_EQ(text::trimRight(firstValue(f.folder, "zCnfg", "c_DanTDD").asText()), "ТД на НАП Варна и Шу");
    EXPECT_EQ(text::trimRight(firstValue(f.folder, "zCnfg", "c_DanSl").asText()), "мен ТД");
    EXPECT_EQ(text::trimRight(firstValue(f.folder, "zCnfg", "c_TpNoi").asText()), "ВАРНА");
    EXPECT_EQ(text::trimRight(firstValue(f.folder, "zCnfg", "c_Firm").asText()), "Фирма ЕООД");
    EXPECT_FALSE(firstValue(f.folder, "zCnfg", "c_Prik").asLogical());
    // The mark must be cleared in memory as well as in the row, or the two would disagree until
    // the next load.
    EXPECT_FALSE(o.Prik);
    EXPECT_EQ(o.FirmAdr, "ул. Втора 2"); // reloaded
    EXPECT_FALSE(std::filesystem::exists(f.folder / "FStart.mem"));
    // From 2009 an empty ordinal warns at every save.
    ASSERT_EQ(f.prompter.shown().size(), 1u);
    EXPECT_EQ(f.prompter.last().text, frame::MsgBadActivity);
    // A form filled from the reloaded parameters matches the stored row, so the change check is
    // quiet right after a save.
    EXPECT_FALSE(frame::formChanged(frame::formFromParams(o), o.crCnfg[0], 2012, false));
    ASSERT_EQ(frame::saveFirmData(f.z, frame::formFromParams(o)), frame::SaveResult::Saved);
    EXPECT_EQ(f.prompter.shown().size(), 2u);
}

// The contribution profile as the frame sees it: what the save asks of it.
class ProfileRecorder final : public frame::ContributionProfile {
public:
    // Kept in call order and compared as a whole, so a missing, repeated or extra call fails the
    // test.
    std::vector<std::pair<std::string, double>> percents;
    void Init() override {}
    std::string Izch(std::optional<std::string>) override { return {}; }
    bool chkProc(std::optional<std::string>) override { return true; }
    void NatrObS() override {}
    void NulObS() override {}
    void NulObN() override {}
    std::string TrnVidPl(std::string_view code, std::string_view fund) const override
    {
        // The work-accident row of the IBAN era.
        return code == "080149" && fund == "ДОО" ? "561113" : std::string(code);
    }
    int rowCount() const override { return 0; }
    std::vector<frame::ProfileEntry> entries() const override { return {}; }
    // The one method that records. The rest do nothing or answer with fixed values, apart from the
    // code translation above.
    void setPercent(std::string_view paragraf, double percent) override { percents.emplace_back(paragraf, percent); }
    expr::Object* expressionObject(frame::ZFormc&) override { return nullptr; }
    std::string total2() const override { return "0"; }
    std::string total4() const override { return "0"; }
    std::string total5() const override { return "0"; }
    double prR() const override { return 0; }
    double NatrKods(bool, std::string_view, int) const override { return 0; }
};

// For 2012 the code 080149 is translated to 561113 for the fund and 0.7 is set under it. For 2004
// the profile must not be touched at all.
TEST(FirmDataSave, TheWorkAccidentPercentGoesToTheContributionProfileFrom2005)
{
    for (double year : {2004.0, 2012.0}) {
        SCOPED_TRACE(year);
        Firm f;
        baseCnfg(f, year);
        frame::ZPbl& o = load(f);
        auto profile = std::make_shared<ProfileRecorder>();
        // Put in after load, so the recorder sees what the save asks and nothing from the loading.
        f.z.Doo = profile;
        FirmForm form = frame::formFromParams(o);
        form.PrTzPb = 0.7;
        ASSERT_EQ(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
        if (year < 2005)
            EXPECT_TRUE(profile->percents.empty());
        else
            EXPECT_EQ(profile->percents, (std::vector<std::pair<std::string, double>>{{"561113", 0.7}}));
    }
}

// A refusal must come before anything is written. The password case depends on f.z.credentials,
// which no case here sets; the rights case needs both FullDos off and the banned code.
TEST(FirmDataSave, RefusalsLeaveTheStoredRowAsItWas)
{
    struct Case {
        const char* name;
        void (*edit)(FirmForm&, Firm&);
        const char* message; // nullptr: the rights message
    } cases[] = {
        {"no_rights",
         [](FirmForm&, Firm& f) {
             f.z.FullDos = false;
             f.z.wrDosPot = {"ZZSI"};
         },
         nullptr},
        {"bulstat_letters", [](FirmForm& x, Firm&) { x.Bulstat = "12345A"; },
         "Полето \"Булстат:\" допуска най-много 14 цифри!"},
        {"work_accident_over_mask", [](FirmForm& x, Firm&) { x.PrTzPb = 10; },
         "Полето \"Процент ТЗПБ\" допуска стойност от 0 до 9.99!"},
        {"iban_check_digits",
         [](FirmForm& x, Firm& f) {
             // The flag lives in the parameter object, so the edits run after load. The account
             // differs from the valid one below in its last digit alone.
             f.z.oOb->Iban = true;
             x.DanSka = "BG80BNBG96611020345679";
         },
         "Грешно въведена IBAN - сметка!"},
        {"password_without_store", [](FirmForm& x, Firm&) { x.eMailBox = "a@firm.bg:tajna"; },
         "Няма достъп до защитеното хранилище за пароли. Паролата не може да бъде запазена!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        baseCnfg(f, 2012);
        frame::ZPbl& o = load(f);
        FirmForm form = frame::formFromParams(o);
        // A harmless change goes along with the refused one; if the save wrote some of the fields
        // before it refused, the bytes would differ.
        form.FirmAdr = "ул. Нова 3";
        c.edit(form, f);
        const auto file = data::tablePath(f.folder, "zCnfg");
        const std::string before = bytesOf(file);
        EXPECT_NE(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
        EXPECT_EQ(bytesOf(file), before);
        EXPECT_EQ(f.prompter.last().text, c.message ? c.message : frame::MsgNoRightsFirm);
        // The archive mark in memory stays too, since nothing was saved.
        EXPECT_TRUE(o.Prik);
    }
    // A valid IBAN passes.
    EXPECT_EQ(frame::validateForm([] {
        // Passing validation is reported as an empty message. The other boxes keep their defaults,
        // and the second argument turns the IBAN check on.
        FirmForm x;
        x.DanSka = "BG80BNBG96611020345678";
        return x;
    }(), true), "");
}

TEST(FirmDataSave, PasswordLivesInTheCredentialStore)
{
    Firm f;
    baseCnfg(f, 2012);
    TempDir storeDir;
    // Declared after its folder, so it is destroyed before the folder is. The session holds a
    // plain pointer to it, so it has to outlive the saves.
    platform::EncryptedFileStore store(storeDir.path() / "store");
    f.z.credentials = &store;
    const std::string key = frame::firmPasswordKey(f.folder);
    frame::ZPbl& o = load(f);

    // The steps share one firm and one store and build on each other: the mask in the second keeps
    // what the first one set.
    struct Step {
        const char* box;
        const char* held; // nullptr: none
    } steps[] = {
        {"a@firm.bg:tajna", "tajna"},
        {"a@firm.bg:********", "tajna"}, // the mask left untouched keeps it
        {"b@firm.bg:********", "tajna"},
        {"b@firm.bg", nullptr},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.box);
        FirmForm form = frame::formFromParams(o);
        form.eMailBox = s.box;
        ASSERT_EQ(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
        const std::string column(text::trimRight(firstValue(f.folder, "zCnfg", "c_eMail").asText()));
        // The column holds the address alone; a colon in it would mean that part of the password
        // text reached the table.
        EXPECT_EQ(column.find(':'), std::string::npos);
        const auto held = store.get(key);
        EXPECT_EQ(held.has_value(), s.held != nullptr);
        if (s.held && held)
            EXPECT_EQ(*held, s.held);
        // The reloaded form shows the mask exactly when the store holds a password.
        EXPECT_EQ(frame::formFromParams(o).eMailBox, frame::mailBoxText(column, s.held != nullptr));
    }
}

// Nine categories, all with threshold 1.0, a value that tells untouched rows apart from zeroed
// ones.
void categories(Firm& f)
{
    for (int i = 1; i <= 9; ++i)
        params::test::appendRow(f.folder, "zKateg", {{"zkKod", "0" + std::to_string(i)}, {"zkPrag", 1.0}});
}

// Returned in table order, which is the order of categories 01 to 09.
std::vector<double> thresholds(const Firm& f)
{
    std::vector<double> v;
    for (const auto& r : params::test::rowsOf(f.folder, "zKateg"))
        v.push_back(r.get("zkPrag").asNumber());
    return v;
}

// The ordinal has to match exactly one row of the template. For 5 the nine Prag columns go to the
// nine categories in order; 7 is missing and 8 is there twice, so both warn and leave the
// thresholds at 1.0. The save itself succeeds in all three cases.
TEST(FirmDataSave, ThresholdsFromTheTemplateFrom2009)
{
    std::vector<FieldDef> fields{FieldDef::N("PNom", 3)};
    for (int i = 1; i <= 9; ++i)
        fields.push_back(FieldDef::N("Prag" + std::to_string(i), 11, 2));
    struct Case {
        const char* name;
        const char* ordinal;
        bool warned;
        std::vector<double> after;
    } cases[] = {
        {"found", "5", false, {510, 520, 530, 540, 550, 560, 570, 580, 590}},
        {"not_listed", "7", true, std::vector<double>(9, 1.0)},
        {"listed_twice", "8", true, std::vector<double>(9, 1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        baseCnfg(f, 2012);
        categories(f);
        const auto templ = frame::templateFolderOf(f.z);
        // The table name carries the year, which must be the one baseCnfg stored.
        makeTable(templ, "Prag2012", fields,
                  {{5.0, 510.0, 520.0, 530.0, 540.0, 550.0, 560.0, 570.0, 580.0, 590.0},
                   {8.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0},
                   {8.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0}});
        FirmForm form = frame::formFromParams(load(f));
        form.Id_Rab = c.ordinal;
        ASSERT_EQ(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
        EXPECT_EQ(!f.prompter.shown().empty(), c.warned);
        EXPECT_EQ(thresholds(f), c.after);
    }
}

// When linked, the program's ordinal 12 wins: "12" and "-1" pass quietly, "3" is replaced with a
// message, and an erased ordinal zeroes the thresholds with a message. When not linked, an empty
// ordinal zeroes them quietly and a number leaves them alone.
TEST(FirmDataSave, ThresholdsFromTheInstituteProgramBefore2009)
{
    struct Case {
        const char* name;
        bool linked;
        const char* ordinal;
        const char* message; // nullptr: none
        const char* storedOrdinal;
        std::vector<double> after;
    } cases[] = {
        {"equal_reads_its_table", true, "12", nullptr, "12", {112, 212, 312, 412, 512, 612, 712, 812, 912}},
        {"different_program_wins", true, "3", frame::MsgNoiActivityDiffers.data(), "12",
         {112, 212, 312, 412, 512, 612, 712, 812, 912}},
        {"linking_mark_quietly", true, "-1", nullptr, "12", {112, 212, 312, 412, 512, 612, 712, 812, 912}},
        {"erased_zeroes", true, "", frame::MsgActivityErased.data(), "", std::vector<double>(9, 0.0)},
        {"unlinked_empty_zeroes", false, "", nullptr, "", std::vector<double>(9, 0.0)},
        {"unlinked_number_keeps", false, "4", nullptr, "4", std::vector<double>(9, 1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm f;
        baseCnfg(f, 2008);
        // The stored ordinal starts as 9, which no case expects afterwards, so the later check
        // proves that the save wrote it.
        f.cnfg({{"c_Nkid", "9"}, {"c_NoiDir", c.linked ? "NOI" : ""}});
        categories(f);
        std::vector<FieldDef> mina{FieldDef::N("Red", 3)};
        std::vector<Scalar> row{12.0};
        for (int i = 1; i <= 9; ++i) {
            mina.push_back(FieldDef::N("N" + std::to_string(i), 11, 2));
            // Column i gets i * 100 + 12, so N1 is 112 and N9 is 912; a mixed-up column would show
            // in the result.
            row.push_back(i * 100.0 + 12);
        }
        makeTable(f.folder / "NOI", "BULNOK", {FieldDef::C("Nok1", 60), FieldDef::C("Nok2", 5)}, {});
        // This is where the program's own ordinal, 12, comes from; it also picks the row in
        // EMPLMINA through Red.
        makeTable(f.folder / "NOI", "EMPLOYER", {FieldDef::N("Ikd", 3)}, {{12.0}});
        makeTable(f.folder / "NOI", "EMPLMINA", mina, {row});
        FirmForm form = frame::formFromParams(load(f));
        form.Id_Rab = c.ordinal;
        ASSERT_EQ(frame::saveFirmData(f.z, form), frame::SaveResult::Saved);
        if (c.message) {
            // Stops the case here if nothing was shown, before last() is asked for a message.
            ASSERT_FALSE(f.prompter.shown().empty());
            EXPECT_EQ(f.prompter.last().text, c.message);
        } else {
            EXPECT_TRUE(f.prompter.shown().empty());
        }
        EXPECT_EQ(text::trim(firstValue(f.folder, "zCnfg", "c_Nkid").asText()), c.storedOrdinal);
        EXPECT_EQ(thresholds(f), c.after);
    }
}

} // namespace
} // namespace kb::firmdata::test
