/*
 * Drives the person page as a user would and then reads the firm's tables back to see what was
 * stored. The usual path selects a unit, calls New, types the fields and calls Save; questions on
 * the way take their answers from the prompter, which has to be scripted before the call that
 * asks. The page, the cursor and the prompter share one frame object, so a test changes the year,
 * the rights or the credential store there and the page follows. The last two tests need no page
 * and call the leave and insurance calculations directly.
 */
#include "personnel/person_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "data/table_access.h"
#include "frame/person_cursor.h"
#include "frame/zpbl.h"
#include "personnel/positions.h"
#include "personnel/tests/template_firm.h"
#include "personnel/unit_keys.h"
#include "platform/credentials.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::personnel {
namespace {

using data::Value;
using frame::Answer;
using payroll::test::Firm;
using payroll::test::ymd;

// The page's surroundings as a test sees them.
class Host final : public PersonFormHost {
public:
    // Count the calls the page makes to FillTree and saveMonth, so a test can tell that a save
    // triggers each of them once and not twice.
    int trees = 0, months = 0;
    std::optional<std::string> next;
    void FillTree(bool) override { ++trees; }
    std::optional<std::string> nextPersonNode() override { return next; }
    // Counts the call and still runs the base version, so its result reaches the page unchanged.
    bool saveMonth(frame::ZFormc& z) override
    {
        ++months;
        return PersonFormHost::saveMonth(z);
    }
};

// Overrides nothing; the fixture only needs an object to hand to the form, and the base behaviour
// is enough here.
class Insured final : public InsuredUpdater {};

// A credential store that refuses every write.
class RefusingStore final : public platform::CredentialStore {
public:
    // Reading succeeds and finds nothing, so the refusal shows up only when the page tries to
    // write or remove a password.
    std::optional<std::string> get(std::string_view) override { return std::nullopt; }
    void set(std::string_view, std::string_view) override { throw platform::CredentialError("locked"); }
    void remove(std::string_view) override { throw platform::CredentialError("locked"); }
};

// Opens the table afresh on each call, so the result is what the folder holds at that moment, not
// what the page or the cursor keeps in memory. Records come back in the order readRows gives them,
// which the tests rely on when they index the result.
std::vector<data::Record> rows(const std::filesystem::path& folder, std::string_view table)
{
    kb::dbf::Table t = data::openTable(folder, table);
    std::vector<data::Record> out;
    for (auto& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

// Character fields of a DBF table are padded with blanks to their full width, so a direct
// comparison with a short text would fail.
std::string trimmed(const data::Record& r, std::string_view f)
{
    return std::string(text::trim(r.get(f).asText()));
}

// The order of the members matters: store takes its path from secrets, and form comes last so that
// it is destroyed before the objects it was given.
class PersonFormTest : public test::TemplateFirm {
protected:
    void SetUp() override
    {
        TemplateFirm::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the copying
        // below would go on without a prepared folder.
        if (IsSkipped())
            return;
        const auto f = firm.folder();
        // The statutory table of the year in the firm folder, as a new firm has it.
        std::filesystem::copy_file(f.parent_path() / "Empty" / "NewData" / "DOO2026.DBF", f / "DOO2026.DBF");
        // The address lists of the template folder beside the firm.
        for (const char* list : {"OKRAZI.DBF", "OBLASTI.DBF", "NASMESTA.DBF", "RAIONI.DBF"})
            std::filesystem::copy_file(Firm::builtTemplate() / list, f.parent_path() / "Empty" / list);
        // Two units, so that a test can enter a person in one and then move the same person to the
        // other.
        kb::dbf::Table tree = data::openTable(f, "zTree");
        testing::appendNamedRows(tree, {{{"ztKey", Value("_1")}, {"ztText", Value("Администрация")}},
                                        {{"ztKey", Value("_2")}, {"ztText", Value("Производство")}}});
        // The position used by typePerson. Its code begins with 2, from which the form derives
        // category 02.
        kb::dbf::Table dlag = data::openTable(f, "zDlagnos");
        testing::appendNamedRows(dlag, {{{"zdKod", Value("24112001")}, {"zdIme", Value("Счетоводител")},
                                         {"zdChas", Value(8.0)}}});
        // Init and buildCursor come after the copies and the added rows, so whatever they read
        // from the folder already includes the new units and the position.
        firm.z().oOb->Init();
        firm.buildCursor();
        // The frame object holds only a pointer, so the store has to outlive its use. The form
        // looks it up there when saving, which lets a test put another store in place after the
        // form is built.
        z().credentials = &store;
        form = std::make_unique<PersonForm>(z(), host, insured, io);
    }

    frame::ZFormc& z() { return firm.z(); }

    // Egn is emptied because a unit is selected and no person. Par has to be set before select; a
    // person entered afterwards is stored with this unit as parent.
    void underUnit(const std::string& unit)
    {
        z().Egn.clear();
        z().Par = unit;
        form->select(PersonForm::Selection::Unit, true);
    }

    // A complete new person as the user types it.
    void typePerson(const std::string& egn)
    {
        // New comes first, because it opens the entry that the following calls fill.
        form->New();
        form->set("zkEgn", Value(egn));
        // Stands for the user leaving the number field. Here the page looks for a person already
        // stored under the number and may ask, give up the entry or fill in known data, so it runs
        // before the other fields are typed.
        form->numberLeft();
        form->set("zkName", Value("Мария"));
        form->set("zkTate", Value("Петрова"));
        form->set("zkFamil", Value("Иванова"));
        form->set("zkObrazov", Value("02"));
        form->set("zkOkrag", Value("22"));
        // Also sets the category from the code, which is why zpKateg is not typed here. A test
        // that wants a different category has to set it after this call.
        form->positionChosen("24112001");
        form->set("zpVidOsig", Value("01"));
        form->set("zpLNkid", Value("4120"));
        // Lies in the year of the statutory table copied by SetUp; the expected leave days of the
        // first test are worked out from this date.
        form->set("zpDataPost", Value(ymd(2026, 3, 1)));
        form->set("zpOsnZap", Value(1500.0));
        form->set("zpRabVrem", Value(8.0));
    }

    testing::TempDir secrets;
    platform::EncryptedFileStore store{secrets.path()};
    Host host;
    Insured insured;
    // Shared with the form, so a test can arm it after the form is built. Until it is armed,
    // writes go through as usual.
    std::shared_ptr<payroll::test::FailingWrites> io = std::make_shared<payroll::test::FailingWrites>();
    std::unique_ptr<PersonForm> form;
};

// Follows one person from the selected unit to the stored rows, with the buttons and the page
// state checked on the way. No answer is scripted, because a complete entry should raise no
// question.
TEST_F(PersonFormTest, NewPersonWritesPersonEmploymentAndMonth)
{
    underUnit("_1");
    EXPECT_EQ(form->buttons(), (Buttons{true, false, false, false, false, false}));
    // Born 15 March 1965, ninth digit 0; check digit 3.
    typePerson("6503150003");
    EXPECT_EQ(form->state(), PageState::NewEntry);
    EXPECT_EQ(form->buttons(), (Buttons{false, false, false, true, true, false}));
    EXPECT_FALSE(form->unsavedMessage().empty());
    EXPECT_TRUE(form->get("zkPol").asLogical()); // ninth digit 0
    EXPECT_EQ(form->text("zpKateg"), "02");      // from the position's first digit
    // Adds the page's last message to the failure output. The check for an empty list comes first
    // because there may be no message to take.
    ASSERT_TRUE(form->Save()) << (firm.prompter.shown().empty() ? "" : firm.prompter.last().text);

    const auto f = firm.folder();
    ASSERT_EQ(rows(f, "zKadri").size(), 1u);
    ASSERT_EQ(rows(f, "zPerson").size(), 1u);
    const auto month = rows(f, "zMesIzm");
    ASSERT_EQ(month.size(), 1u);
    EXPECT_EQ(trimmed(month[0], "zmParent"), "_1");
    // Hired 1 March 2026: k = 59, share 306/365 = 0.83835616; the template's
    // default leave 20 gives 16.77 -> 17 days.
    EXPECT_EQ(month[0].get("RPlOtp").asNumber(), std::round(z().oOb->DefOtp * 0.83835616));
    EXPECT_EQ(month[0].get("RNpOtp").asNumber(), 30);
    // Born 1965, kind '01' in 2026: pension and the second pillar apart.
    EXPECT_DOUBLE_EQ(month[0].get("ProcFrz").asNumber(), 14.8);
    EXPECT_DOUBLE_EQ(month[0].get("ProcUpf").asNumber(), 5);
    // After a save the month must not count as archived. Deleting is the other case, where the
    // mark is left as it was.
    EXPECT_FALSE(rows(f, "zCnfg")[0].get("c_Prik").asLogical());
    EXPECT_EQ(form->state(), PageState::Idle);
    EXPECT_EQ(form->Regim, 0);
    EXPECT_EQ(host.trees, 1);
    EXPECT_EQ(host.months, 1);
    // The test does not rebuild the cursor after Save, so this row shows that the save itself
    // brought it up to date.
    EXPECT_EQ(z().wzPerson->size(), 1u);
    // Turns each message shown during the test into a failure that quotes its text, so an
    // unexpected question or warning cannot go unnoticed.
    for (const auto& shown : firm.prompter.shown())
        ADD_FAILURE() << shown.text;
}

// Saves nearly empty entries and compares the whole message, so the wording, the order and the
// punctuation count. Faults are separated by commas, the last one ends with a full stop, and the
// two closing sentences follow.
TEST_F(PersonFormTest, ChecksListEveryFaultInOneMessage)
{
    // One refused entry: year goes into CurGod and foreigner into zkLnch. The second case swaps
    // the wrong-check-digit line for two others, because the birth date is missing and 123456789
    // has nine digits instead of ten.
    struct Case {
        const char* name;
        int year;
        bool foreigner;
        const char* egn;
        const char* expected;
    } cases[] = {
        {"2013: a citizen's father's name", 2013, false, "6503150004",
         "За лицето са открити следните грешки:\n- грешно ЕГН,\n- няма въведено малко име,\n"
         "- няма въведено бащино име,\n- няма въведено фамилно име,\n- няма въведена длъжност,\n"
         "- няма въведена категория персонал,\n- няма въведен календар,\n- няма въведен окръг,\n- няма въведено образование,\n"
         "- няма въведен код за вид осигурен,\n- няма въведена дата на постъпване,\n- грешно въведен eMail адрес.\n"
         "Данните на лицето няма да бъдат ЗАПИСАНИ!\nОтстранете грешките и опитайте пак!"},
        {"2014: no father's name asked; a foreigner's short number", 2014, true, "123456789",
         "За лицето са открити следните грешки:\n- рожденната дата на чуждите граждани е задължителна,\n"
         "- ЕГН/ЛНЧ трябва да бъде 10 цифрено число,\n- няма въведено малко име,\n"
         "- няма въведено фамилно име,\n- няма въведена длъжност,\n- няма въведена категория персонал,\n- няма въведен календар,\n"
         "- няма въведен окръг,\n- няма въведено образование,\n- няма въведен код за вид осигурен,\n"
         "- няма въведена дата на постъпване,\n- грешно въведен eMail адрес.\nДанните на лицето няма да бъдат ЗАПИСАНИ!\nОтстранете грешките и опитайте пак!"},
    };
    for (const Case& c : cases) {
        // Drops the messages of the previous case, so that last() below can only return one from
        // this case.
        firm.prompter.clear();
        // Set before New so that the entry is made and checked under the case's year.
        z().oOb->CurGod = c.year;
        underUnit("_1");
        // typePerson is left out on purpose: no position is chosen, so both the position and the
        // category derived from it are missing from the entry.
        form->New();
        form->set("zkEgn", Value(c.egn));
        form->set("zkLnch", Value(c.foreigner));
        // The Cyrillic letters before the @ make the address wrong and give the last fault of both
        // lists; the same domain with a Latin name is accepted in other tests.
        form->set("zkMail", Value("иван@firm.bg"));
        form->set("zpTrNoi", Value(true));
        // Emptied explicitly, so the district is missing whatever New has put there.
        form->set("zkOkrag", Value(""));
        form->set("zpLNkid", Value("4120"));
        EXPECT_FALSE(form->Save()) << c.name;
        ASSERT_FALSE(firm.prompter.shown().empty());
        EXPECT_EQ(firm.prompter.last().text, c.expected) << c.name;
        EXPECT_EQ(firm.prompter.last().icon, frame::Icon::Stop);
        // A refused save leaves the entry open, so the user can correct it without typing
        // everything again.
        EXPECT_EQ(form->state(), PageState::NewEntry) << c.name;
        EXPECT_TRUE(rows(firm.folder(), "zKadri").empty()) << c.name;
        // Ends the open entry, so the next case starts from the unit again.
        form->Cancel();
    }
}

// The nine digits 650315000 give 6*2 + 5*4 + 3*5 + 1*10 + 5*9 = 102, and 102 mod 11 = 3, so a
// number ending in 4 fails the check. A citizen is refused with it, a foreigner is not.
TEST_F(PersonFormTest, ForeignerWithWrongCheckDigitIsSaved)
{
    underUnit("_1");
    typePerson("6503150004"); // the check digit should be 3
    form->set("zkLnch", Value(true));
    // Required once zkLnch is set; without it the save would be refused for the missing birth date
    // and not test the number.
    form->set("zkLnchRD", Value(ymd(1965, 3, 15)));
    EXPECT_TRUE(form->Save());
    ASSERT_EQ(rows(firm.folder(), "zKadri").size(), 1u);
    EXPECT_TRUE(rows(firm.folder(), "zKadri")[0].get("zkLnch").asLogical());
}

// A category that does not match the first digit of the position's code is a question, not a
// fault. Answering No ends the save before anything is written.
TEST_F(PersonFormTest, CategoryQuestionDeclinedWritesNothing)
{
    underUnit("_1");
    typePerson("6503150003");
    form->set("zpKateg", Value("03")); // the position's code begins with 2
    firm.prompter.script({Answer::No});
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(firm.prompter.last().text, AskCategory);
    EXPECT_TRUE(rows(firm.folder(), "zKadri").empty());
}

// Takes one number through three stages: stored and entered again in the same unit, deleted, and
// entered once more after the deletion.
TEST_F(PersonFormTest, NewInTheSameUnitDeleteThenNewAgain)
{
    underUnit("_1");
    typePerson("6503150003");
    ASSERT_TRUE(form->Save());

    // The same number again in the same unit: a correction through New.
    underUnit("_1");
    form->New();
    form->set("zkEgn", Value("6503150003"));
    form->numberLeft();
    // The person is already in this unit, so leaving the number field shows this message and gives
    // up the new entry instead of starting a second employment.
    EXPECT_EQ(firm.prompter.last().text, MsgCorrectWithNew);
    EXPECT_EQ(form->Regim, 0);
    EXPECT_NE(form->state(), PageState::NewEntry);

    // Delete keeps the person; a later New with the number is mode 3.
    z().Egn = "6503150003";
    z().Par = "_1";
    // Egn and Par together name the person in the unit, so both are set before the cursor is
    // positioned and the page is told to show the person.
    frame::PozLice(z());
    form->select(PersonForm::Selection::Person, false);
    {
        // The inner block ends the table's life before Delete works on the same folder.
        kb::dbf::Table cnfg = data::openTable(firm.folder(), "zCnfg");
        data::replaceFields(cnfg, 1, {{"c_Prik", Value(true)}}); // the month archived
    }
    firm.prompter.script({Answer::Yes});
    form->Delete();
    EXPECT_EQ(firm.prompter.last().title, TitleDelete);
    // The archived mark stays: the archive holds more, not less, than is stored.
    EXPECT_TRUE(rows(firm.folder(), "zCnfg")[0].get("c_Prik").asLogical());
    // The employment and the month go, while the personal data in zKadri stay for a later return.
    EXPECT_TRUE(rows(firm.folder(), "zPerson").empty());
    EXPECT_TRUE(rows(firm.folder(), "zMesIzm").empty());
    EXPECT_EQ(rows(firm.folder(), "zKadri").size(), 1u);
    // The page falls back to the unit, which is why the New below needs no further underUnit.
    EXPECT_EQ(form->state(), PageState::Unit);

    form->New();
    form->set("zkEgn", Value("6503150003"));
    form->numberLeft();
    EXPECT_EQ(form->Regim, 3);
    // The name was not typed this time; it comes from the zKadri row that Delete kept.
    EXPECT_EQ(form->text("zkName"), "Мария");
}

// Entering a stored number under another unit is a transfer: a second employment and a second
// month are added, and the month takes its rates and deductions from the first one.
TEST_F(PersonFormTest, TransferCopiesTheMonthWithoutInstituteData)
{
    underUnit("_1");
    typePerson("6503150003");
    ASSERT_TRUE(form->Save());
    // A copy of the record, so it still shows the state before the transfer once the table has
    // grown.
    const auto before = rows(firm.folder(), "zMesIzm")[0];

    underUnit("_2");
    form->New();
    form->set("zkEgn", Value("6503150003"));
    // Scripted before numberLeft, because the question about the other unit comes when the number
    // field is left, not at Save.
    firm.prompter.script({Answer::Yes});
    form->numberLeft();
    EXPECT_EQ(firm.prompter.last().text, AskOtherUnit);
    EXPECT_EQ(form->Regim, 3);
    // Set from the moment the transfer is accepted until it is saved; the end of the test checks
    // that Save clears it.
    EXPECT_TRUE(form->Premest);
    EXPECT_FALSE(form->get("zpTrNoi").asLogical());
    ASSERT_TRUE(form->Save());

    const auto person = rows(firm.folder(), "zPerson");
    ASSERT_EQ(person.size(), 2u);
    // Index 0 is the employment in the first unit and index 1 the one added by the transfer.
    EXPECT_EQ(trimmed(person[1], "zpParent"), "_2");
    EXPECT_FALSE(person[1].get("zpTrNoi").asLogical());
    const auto month = rows(firm.folder(), "zMesIzm");
    ASSERT_EQ(month.size(), 2u);
    for (const char* f : {"ProcFrz", "ProcUpf", "Broj_N", "Broj_U"})
        EXPECT_EQ(month[1].get(f), before.get(f)) << f;
    EXPECT_EQ(trimmed(month[1], "VhodPera"), trimmed(before, "VhodPera"));
    EXPECT_FALSE(form->Premest);
}

// Makes the write of a single table fail and expects the other two to be empty as well: a save is
// stored completely or not at all.
TEST_F(PersonFormTest, FailedWriteLeavesEveryTableAsItWas)
{
    underUnit("_1");
    typePerson("6503150003");
    // Armed only after the fields are typed, so the failure meets the writes of Save and nothing
    // earlier.
    io->name = "ZMESIZM";
    io->armed = true;
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(firm.prompter.last().text, MsgWriteFailed);
    EXPECT_TRUE(rows(firm.folder(), "zKadri").empty());
    EXPECT_TRUE(rows(firm.folder(), "zPerson").empty());
    EXPECT_TRUE(rows(firm.folder(), "zMesIzm").empty());
    EXPECT_EQ(form->Regim, 0);
}

TEST_F(PersonFormTest, PasswordGoesOnlyToTheCredentialStore)
{
    underUnit("_1");
    typePerson("6503150003");
    form->set("zkMail", Value("maria@firm.bg:тайна"));
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(trimmed(rows(firm.folder(), "zKadri")[0], "zkMail"), "maria@firm.bg");
    EXPECT_EQ(store.get(personPasswordKey(firm.folder(), "6503150003")), "тайна");
    EXPECT_EQ(form->text("zkMail"), "maria@firm.bg");

    // 'address:' removes it.
    form->Edit();
    form->set("zkMail", Value("maria@firm.bg:"));
    ASSERT_TRUE(form->Save());
    // get returns an optional, so a removed password reads as false; an empty text left in the
    // store would fail here.
    EXPECT_FALSE(store.get(personPasswordKey(firm.folder(), "6503150003")));
}

TEST_F(PersonFormTest, AnOlderAddressWithPasswordMovesThePasswordToTheStore)
{
    underUnit("_1");
    typePerson("6503150003");
    ASSERT_TRUE(form->Save());
    {
        kb::dbf::Table t = data::openTable(firm.folder(), "zKadri");
        // Written straight into the table, because Save would split the entry and the combined
        // form would not get there.
        data::replaceFields(t, 1, {{"zkMail", Value("maria@firm.bg:стара")}});
    }
    // The table was changed behind the page's back, so the cursor is built again before the person
    // is shown.
    firm.buildCursor();
    frame::PozLice(z());
    form->select(PersonForm::Selection::Person, false);
    EXPECT_EQ(form->text("zkMail"), "maria@firm.bg");
    // Nothing is changed between Edit and Save; saving alone is enough to move the password out of
    // the table.
    form->Edit();
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(trimmed(rows(firm.folder(), "zKadri")[0], "zkMail"), "maria@firm.bg");
    EXPECT_EQ(store.get(personPasswordKey(firm.folder(), "6503150003")), "стара");
}

// When the password cannot be stored, the person is not written either, so the tables do not end
// up with a person whose password was lost.
TEST_F(PersonFormTest, RefusingCredentialStoreRefusesTheSave)
{
    RefusingStore refusing;
    z().credentials = &refusing;
    underUnit("_1");
    typePerson("6503150003");
    form->set("zkMail", Value("maria@firm.bg:тайна"));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(firm.prompter.last().text, MsgPasswordRefused);
    EXPECT_TRUE(rows(firm.folder(), "zKadri").empty());
}

// Edits the stored person twice. The contract number passes without a scripted answer, while a
// leaving date of 30 June changes the days of leave allowed and therefore asks first.
TEST_F(PersonFormTest, EditWithNewKindRewritesRatesAndAsksAboutLeave)
{
    underUnit("_1");
    typePerson("6503150003");
    ASSERT_TRUE(form->Save());
    form->Edit();
    EXPECT_EQ(form->state(), PageState::Edit);
    // The number is what the rows and the password key are found by, so it stays closed in Edit
    // while other fields can be changed.
    EXPECT_FALSE(form->controlEnabled("TxtEgn"));
    EXPECT_TRUE(form->controlEnabled("ChkPol"));
    form->set("zpDogNom", Value("17")); // a contract number alone asks nothing
    ASSERT_TRUE(form->Save());
    form->Edit();
    form->set("zpDataNap", Value(ymd(2026, 6, 30)));
    firm.prompter.script({Answer::Yes});
    ASSERT_TRUE(form->Save());
    EXPECT_NE(firm.prompter.last().text.find("С направените корекции се променят разрешените дни платен отпуск"),
              std::string::npos);
}

// A choice low in the address fills the levels above it, and a choice higher up empties those
// below. An area code starts with its district: 1622 lies in 16 and 2246 in 22.
TEST_F(PersonFormTest, AddressCascade)
{
    underUnit("_1");
    form->New();
    // A settlement chosen first fills its area and the area's district.
    form->settlementChosen("56784");
    EXPECT_EQ(form->text("ObKod"), "1622");
    EXPECT_EQ(form->text("zkOkrag"), "16");
    EXPECT_EQ(form->text("zkNasM"), "гр. Пловдив");
    // Entering the city districts then offers Plovdiv's alone.
    for (const auto& r : form->choices("Raioni"))
        EXPECT_EQ(r[2], "1622");
    // The loop above would also pass with no rows at all, so the list must be shown to hold some.
    EXPECT_FALSE(form->choices("Raioni").empty());

    // A city district of area 2246 chosen with no settlement fills Sofia.
    form->New();
    // Fills every level of the address from one choice: settlement, area and district by code, and
    // the name of the city district as the start of the address.
    form->cityDistrictChosen("15", "2246");
    EXPECT_EQ(form->text("NmKod"), "68134");
    EXPECT_EQ(form->text("ObKod"), "2246");
    EXPECT_EQ(form->text("zkOkrag"), "22");
    EXPECT_EQ(form->text("RnKod"), "15");
    EXPECT_EQ(form->text("zkAdres"), "Младост");
    // The areas offered are the district's region's.
    for (const auto& r : form->choices("Oblasti"))
        EXPECT_EQ(r[1].substr(0, 2), "22");
    // Top-down: an area chosen under a district empties what lies below.
    form->areaChosen("2246");
    // The settlement and the city district are emptied even though 2246 was already the area, so
    // choosing an area again also clears what lies below it.
    EXPECT_EQ(form->text("NmKod"), "");
    EXPECT_EQ(form->text("RnKod"), "");
}

// Typed digits gather in a prefix, and the first activity whose code begins with it is chosen.
TEST_F(PersonFormTest, ActivityTypeAhead)
{
    z().oOb->NoiDir = "noi";
    z().oOb->crBulNok = data::Cursor("crBulNok", data::makeFields({kb::dbf::FieldDef::C("Nok1", 4),
                                                                     kb::dbf::FieldDef::C("Nok2", 40)}));
    for (auto [code, name] : {std::pair{"4120", "Строителство"}, {"4121", "Пътища"}, {"6201", "Програмиране"}}) {
        auto& r = z().oOb->crBulNok.append();
        r.set("Nok1", Value(code));
        r.set("Nok2", Value(name));
    }
    // The form was built in SetUp, before these rows existed, so its lists are released and filled
    // again to take them in.
    form->RlsCmb();
    form->InitCmb();
    // One key with the prefix and the chosen code expected after it. The steps build on each
    // other, so their order cannot be changed.
    struct Step {
        char key;
        const char* prefix;
        const char* code;
    } steps[] = {
        {'4', "4", "4120"}, {'1', "41", "4120"}, {'9', "41", "4120"}, // no code begins 419: the digit is dropped
        {'2', "412", "4120"}, {'1', "4121", "4121"}, {'6', "6", "6201"}, // a fifth digit starts anew
        {'\b', "", "6201"}, {'6', "6", "6201"}, {127, "", "6201"},
    };
    // Backspace and 127 empty the whole prefix, not just its last digit, and leave the chosen code
    // alone: 6201 stays after both.
    for (const Step& s : steps) {
        form->activityKey(s.key);
        // The key is printed as a number because two of the keys have no visible character.
        EXPECT_EQ(form->activityPrefix, s.prefix) << int(s.key);
        EXPECT_EQ(form->text("zpLNkid"), s.code) << int(s.key);
    }
}

TEST_F(PersonFormTest, SelfInsuredTakeTheDistrictAndOfficeList)
{
    underUnit("_1");
    form->New();
    form->set("zkOkrag", Value("22"));
    // A firm that the payment-order product does not hold keeps the plain list.
    form->insuredKindChosen("12");
    EXPECT_EQ(form->districtList(), "zOkrazi");
    // Makes the office list available; the lists have to be filled again before the kind is
    // chosen, as they were loaded without it.
    z().oOb->Is_Dorsek = "dorsek";
    form->RlsCmb();
    form->InitCmb();
    form->insuredKindChosen("12");
    EXPECT_EQ(form->districtList(), "NapSki");
    // One office per district, each with the district's name from zOkrazi.
    ASSERT_EQ(form->list("NapSki").size(), 28u);
    // Each row holds the district's name, the office code and the office's name. The office code
    // begins with the district, here 2201 for 22.
    EXPECT_EQ(form->list("NapSki")[21], (std::vector<std::string>{"София-град", "2201", "НАП София-град"}));
    form->set("zkOkrag", Value("2201"));
    // Going back to an ordinary kind turns the office code into its district again, 2201 into 22,
    // so the value fits the plain list.
    form->insuredKindChosen("01");
    EXPECT_EQ(form->districtList(), "zOkrazi");
    EXPECT_EQ(form->text("zkOkrag"), "22");
}

// The stored person is absent from 2 to 4 December 2026, and moving the hire date to the 3rd cuts
// into that absence.
TEST_F(PersonFormTest, AHireDateInsideAnAbsenceIsPointedOut)
{
    payroll::test::Person p;
    p.egn = "6503150003";
    p.parent = "_1";
    p.dlag = "24112001";
    p.kateg = "02";
    p.post = ymd(2020, 1, 6);
    p.akn = {payroll::test::line("001"),
             payroll::test::absence("030", 3, ymd(2026, 12, 2), ymd(2026, 12, 4))};
    // Stored directly in the tables and not through the page, so the cursor has to be built before
    // the person can be found.
    firm.storePerson(p);
    firm.buildCursor();
    z().Egn = p.egn;
    z().Par = "_1";
    frame::PozLice(z());
    form->select(PersonForm::Selection::Person, false);
    form->Edit();
    form->set("zpDataPost", Value(ymd(2026, 12, 3)));
    firm.prompter.script({Answer::Yes}); // the leave entitlement changes with the date
    ASSERT_TRUE(form->Save());
    // Looks through all messages because the question about the leave is shown as well and the
    // order of the two does not matter here. rfind with position 0 matches only at the start of
    // the text.
    bool pointed = false;
    for (const auto& s : firm.prompter.shown())
        pointed = pointed || (s.text.rfind("Въведената дата на постъпване променя броя на дните на ", 0) == 0 &&
                              s.icon == frame::Icon::Question);
    EXPECT_TRUE(pointed);
}

// The person is stored while the rights are still full; only then are they taken away, so that
// later refusals have something to protect.
TEST_F(PersonFormTest, RightsBanChangesOfPersonsPositionsAndUnits)
{
    underUnit("_1");
    typePerson("6503150003");
    ASSERT_TRUE(form->Save());
    // The form and the two editors below are all given this frame object, so one change here
    // restricts each of them.
    z().FullDos = false;
    z().wrDosPot = {"ZZKI", "ZZSI"};

    form->Edit();
    // Save reports the missing right as a line in its list of faults, whereas Delete and the two
    // editors show a message of their own.
    EXPECT_FALSE(form->Save());
    // The last line of the list loses its comma.
    EXPECT_NE(firm.prompter.last().text.find(check::NoRights.substr(0, check::NoRights.size() - 1)), std::string::npos);
    form->Cancel();
    form->Delete();
    EXPECT_EQ(firm.prompter.last().text, MsgNoRights);
    EXPECT_EQ(rows(firm.folder(), "zPerson").size(), 1u);

    PositionsList positions(z());
    // The code is unused and 8 hours are allowed, so the missing right is what remains to refuse
    // this position.
    EXPECT_FALSE(positions.save(std::nullopt, "51000001", "Нова", 8));
    EXPECT_EQ(firm.prompter.last().text, MsgNoRights);
    UnitTreeEditor units(z());
    EXPECT_FALSE(units.add(std::nullopt, false, "Ново"));
    EXPECT_EQ(firm.prompter.last().text, MsgNoRights);
    EXPECT_EQ(column("zTree", "ztKey").size(), 3u); // the root, _1 and _2
}

// The full entitlement is multiplied by (365 - k) / 365 and rounded to whole days, where k is the
// number of days taken off the year.
TEST(LeaveEntitlement, ShareOfTheYear)
{
    // First and last day of the year, its length in days and the entitlement for a full year.
    const LeaveYear y{ymd(2026, 1, 1), ymd(2026, 12, 31), 365, 20};
    // An empty Date in leave means that the person has no leaving date.
    struct Case {
        const char* name;
        Date hire, leave;
        const char* kind;
        int days;
    } cases[] = {
        // k = 59 (31 + 28 days before 1 March): 20 * 306/365 = 16.77 -> 17.
        {"hired 1 March", ymd(2026, 3, 1), Date(), "01", 17},
        {"kind 14 has none", ymd(2026, 3, 1), Date(), "14", 0},
        // k = 1 + 184 (30 June to 31 December): 20 * 180/365 = 9.86 -> 10.
        {"leaving 30 June", ymd(2020, 5, 1), ymd(2026, 6, 30), "01", 10},
        // (365 - 1) / 365 of 20 still rounds to 20.
        {"hired before the year", ymd(2020, 5, 1), Date(), "01", 20},
        {"hired 1 January", ymd(2026, 1, 1), Date(), "01", 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaveEntitlement(c.hire, c.leave, c.kind, y), c.days) << c.name;
}

TEST(DooDefaults, BirthBefore1960TakesTheSecondPillarIntoPension)
{
    DooRow row;
    // Tzp differs from the 0.7 passed in below, so the result shows which of the two rates was
    // used.
    row.Pens = 12.8, row.Upf = 5, row.Tzp = 0.1, row.Dzp1 = 0, row.Ozm = 3.5;
    // Codes stand side by side, three characters each: '001' and '006' here, ' 50' and ' 55' in
    // the next list. The leading blank belongs to the code.
    row.KodN = "001006";
    row.KodU = " 50 55";
    row.KodU60 = " 50 52 55";
    // Maps a code to the firm's own kind. An empty result means the firm has none, and the code is
    // then left out of both the count and the joined text.
    auto ownN = [](std::string_view s) { return s == "001" ? std::string("101") : std::string(); };
    // Drops the blank and appends a zero, so ' 50', ' 52' and ' 55' become 500, 520 and 550. After
    // 101 from ownN they form the text 101500520550.
    auto ownU = [](std::string_view s) { return std::string(text::trim(s)) + "0"; };
    DooInput in{2026, "01", 0.7, true, true};
    // Returns the value of the first change for the field, or an empty Value when the calculation
    // did not set it.
    auto value = [](const data::Changes& c, std::string_view f) {
        for (const auto& [n, v] : c)
            if (n == f)
                return v;
        return Value();
    };
    // Born 1965: pension alone, the second pillar apart, deductions of KodU60;
    // '006' has no kind in the firm and is not counted.
    const auto young = dooDefaults(row, in, ownN, ownU);
    EXPECT_DOUBLE_EQ(value(young, "ProcFrz").asNumber(), 12.8);
    EXPECT_DOUBLE_EQ(value(young, "ProcUpf").asNumber(), 5);
    EXPECT_DOUBLE_EQ(value(young, "ProcTzp").asNumber(), 0.7); // the firm's rate from 2005
    EXPECT_EQ(value(young, "Broj_N").asNumber(), 1);
    EXPECT_EQ(value(young, "Broj_U").asNumber(), 3);
    EXPECT_EQ(value(young, "VhodPera").asText(), "101500520550");
    // Born 1955: 12.8 + 5 into the pension, no second pillar, KodU.
    in.bornAfter1959 = false;
    const auto old = dooDefaults(row, in, ownN, ownU);
    EXPECT_DOUBLE_EQ(value(old, "ProcFrz").asNumber(), 17.8);
    EXPECT_DOUBLE_EQ(value(old, "ProcUpf").asNumber(), 0);
    EXPECT_EQ(value(old, "Broj_U").asNumber(), 2);
}

} // namespace
} // namespace kb::personnel
