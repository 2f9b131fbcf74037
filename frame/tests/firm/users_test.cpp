/*
 * Exercises the user side of the frame on real tables: matching passwords, logging in, working out
 * rights from banned codes, and editing users through the register. The Users fixture builds a
 * firm with three users and points the session at it; a test then drives a Login itself or calls
 * login(), which also loads the rights, before it opens a register. The session carries the result
 * between steps: UsrNbr, UsrIme and UsrPass say who is in, FullDos whether the rights are
 * restricted. Results are mostly read back from the tables, because a change has to reach the disk
 * as well as the session.
 */
#include <gtest/gtest.h>

#include "data/table_access.h"
#include "frame/tests/firm/fixture.h"
#include "frame/users.h"
#include "platform/password_hash.h"
#include "platform/text.h"

namespace kb::frame::test {
namespace {

using kb::test::Shown;

data::Value v(const std::string& s) { return data::Value(s); }

// `pass` goes into the row exactly as given, without hashing, so a caller picks the kind of stored
// value: a hash, an older plain text or nothing.
Row user(const std::string& number, const std::string& name, const std::string& pass)
{
    return {{"UsrNb", v(number)}, {"Ime", v(name)}, {"Pass", v(pass)}};
}

// The three rows cover the three kinds of stored password: hashed, plain and empty. Row indexes
// start at 0 while UsrNb starts at 1, so choose(1) means user "2".
class Users : public ::testing::Test {
protected:
    void SetUp() override
    {
        firm = inst.firm("Firma1");
        addRows(firm, "Usrs", {user("1", "Иванова", platform::hashPassword("tajna")), user("2", "Петров", "old8"),
                               user("3", "Гост", "")});
        s.z.firmFolder = firm;
    }

    // Logs in the user of row `index` with `password`.
    void login(std::size_t index, const std::string& password)
    {
        Login l(s.z);
        l.choose(index);
        // A failed ASSERT leaves just this helper; the calling test still runs on and reports its
        // own failures after it.
        ASSERT_EQ(l.tryPassword(password), Login::Result::Success);
        ASSERT_TRUE(loadRights(s.z));
    }

    // Reads the table again at each call, so the result is what is stored now; at() throws if the
    // row is missing instead of reading past the end.
    std::string storedPass(std::size_t row) { return text(rows(firm, "Usrs").at(row), "Pass"); }

    Installation inst;
    std::filesystem::path firm;
    Session s;
};

// The rule depends on the stored value. A hash ignores blanks after the entry but not before it, a
// plain value ignores them on both sides, and an empty one accepts nothing but blanks.
TEST(PasswordRule, MatchesEachKindOfStoredValue)
{
    const std::string hash = platform::hashPassword("tajna");
    // Much longer than eight characters, to show that the entry is matched in full length.
    const std::string longHash = platform::hashPassword("по-дълга парола от осем знака");
    struct Case {
        const char* name;
        std::string stored;
        std::string entry;
        bool match;
    };
    for (const Case& c : {
             Case{"EmptyTakesBlanks", "", "   ", true},
             Case{"EmptyRefusesText", "", "x", false},
             Case{"HashIgnoresTrailingBlanks", hash, "tajna  ", true},
             Case{"HashKeepsLeadingBlanks", hash, " tajna", false},
             Case{"HashIsCaseSensitive", hash, "Tajna", false},
             Case{"HashRefusesEmpty", hash, "", false},
             Case{"LongerThanEight", longHash, "по-дълга парола от осем знака", true},
             Case{"PlainIgnoresBlanksAtBothEnds", "old8    ", "  old8 ", true},
             Case{"PlainWrong", "old8", "old9", false},
         })
        EXPECT_EQ(passwordMatches(c.stored, c.entry), c.match) << c.name;
    EXPECT_TRUE(platform::isPasswordHash(storedPasswordOf("x")));
    // Blanks alone are stored as empty, not as the hash of blanks, which agrees with the
    // EmptyTakesBlanks case above.
    EXPECT_EQ(storedPasswordOf("   "), "");
}

TEST_F(Users, TheLoginCheckOfEveryActivation)
{
    EXPECT_TRUE(loginNeeded(s.z)); // nobody logged in yet

    Login l(s.z);
    ASSERT_EQ(l.users().size(), 3u);
    EXPECT_EQ(l.tryPassword("old8"), Login::Result::Wrong); // no user chosen: nothing compared
    EXPECT_EQ(l.wrongAttempts(), 0);
    l.choose(1);
    EXPECT_EQ(l.tryPassword(" old8 "), Login::Result::Success);
    // The session holds the number at its full width of five characters, so "2" comes back with
    // four blanks behind it.
    EXPECT_EQ(*s.z.UsrNbr, "2    ");
    EXPECT_EQ(s.z.UsrIme, "Петров");
    // The older plain value is replaced by its hash at this first login.
    EXPECT_TRUE(platform::isPasswordHash(storedPass(1)));
    // The session must take over the new hash too. loginNeeded compares it with the stored value,
    // so keeping the plain text here would ask for a login again at once.
    EXPECT_EQ(s.z.UsrPass, storedPass(1));
    EXPECT_TRUE(passwordMatches(storedPass(1), "old8"));
    EXPECT_FALSE(loginNeeded(s.z));

    // Another firm knows the same user with the same stored value: no login.
    const auto other = inst.firm("Firma2");
    addRows(other, "Usrs", {user("2", "Петров", s.z.UsrPass)});
    s.z.firmFolder = other;
    EXPECT_FALSE(loginNeeded(s.z));
    // ...with another stored value, or without the user: a login.
    auto t = data::openTable(other, "Usrs");
    // The password is the same, but hashing it again gives a different string. A login is expected
    // because the stored strings are compared, not the passwords behind them.
    data::replaceFields(t, 1, {{"Pass", v(platform::hashPassword("old8"))}});
    EXPECT_TRUE(loginNeeded(s.z));
    // The password is put back to the session's value, so the name is the one remaining
    // difference, and it is enough to ask for a login.
    data::replaceFields(t, 1, {{"Pass", v(s.z.UsrPass)}, {"Ime", v("Петрова")}});
    EXPECT_TRUE(loginNeeded(s.z));
}

TEST_F(Users, TheThirdWrongPasswordFailsTheLogin)
{
    Login l(s.z);
    l.choose(0);
    EXPECT_EQ(l.tryPassword("a"), Login::Result::Wrong);
    l.choose(2); // choosing another user does not forgive the attempts
    l.choose(0);
    EXPECT_EQ(l.tryPassword("b"), Login::Result::Wrong);
    // The attempts add up across the choose() calls: "a" and "b" give Wrong, and "c", the third,
    // gives Failed and leaves the session without a user.
    EXPECT_EQ(l.tryPassword("c"), Login::Result::Failed);
    EXPECT_FALSE(s.z.UsrNbr);

    // A new Login starts counting from zero, whatever the one before it went through.
    Login guest(s.z);
    guest.choose(0);
    for (int i = 0; i < 3; ++i) // leaving the user list is no attempt
        EXPECT_EQ(guest.tryPassword("", false), Login::Result::Wrong);
    EXPECT_EQ(guest.wrongAttempts(), 0);
    guest.choose(2);
    // The same call that counts as no attempt still logs in when the stored password is empty.
    EXPECT_EQ(guest.tryPassword("", false), Login::Result::Success); // a user without a password
    EXPECT_EQ(s.z.UsrIme, "Гост");
}

TEST_F(Users, RightsComeFromTheBannedCodesOfTheOpenFirm)
{
    // The byte 0xFF is not valid UTF-8 by itself, so it is converted from cp1251 first. Three
    // blanks put it in the fifth and last place of the number.
    const std::string marked = "4   " + kb::text::cp1251ToUtf8("\xFF"); // code 255 in the last place
    addRows(firm, "Usrs", {user(marked, "Ограничен", "")});
    // The number is set by hand: loadRights works from it, so no login is needed here.
    s.z.UsrNbr = "1    ";
    EXPECT_TRUE(loadRights(s.z)); // no VidDoc: full rights for everybody
    EXPECT_TRUE(s.z.FullDos);
    s.z.UsrNbr = marked;
    EXPECT_FALSE(loadRights(s.z)); // may work only under a rights table

    // The first key is made from "1" while the session holds "1    ", so the ban is found only if
    // trailing blanks make no difference.
    addRows(firm, "VidDoc", {{{"vdu", v(fVidDos("1"))}, {"Vob", v("zzmi")}},
                             {{"vdu", v(fVidDos("4   " + kb::text::cp1251ToUtf8("\xFF")))}, {"Vob", v("ZZKI")}}});
    struct Case {
        std::string number;
        bool full;
        bool banKI, banMI, banSI;
        bool usersButton;
    };
    // User 2 has no row in VidDoc and so keeps full rights. The marked user, refused while there
    // was no table, is now let in, but without the users button.
    for (const Case& c : {Case{"1    ", false, false, true, false, true}, // small letters ban too
                          Case{"2    ", true, false, false, false, true},
                          Case{marked, false, true, false, false, false}}) {
        s.z.UsrNbr = c.number;
        EXPECT_TRUE(loadRights(s.z)) << c.number;
        EXPECT_EQ(s.z.FullDos, c.full) << c.number;
        EXPECT_EQ(fZabFnk(s.z, FnSavePerson), c.banKI) << c.number;
        EXPECT_EQ(fZabFnk(s.z, FnSaveMonth), c.banMI) << c.number;
        EXPECT_EQ(fZabFnk(s.z, FnSaveFirm), c.banSI) << c.number;
        EXPECT_EQ(s.z.UsrRegOn, c.usersButton) << c.number;
    }
    // Keys differ from number to number and have three characters.
    EXPECT_EQ(kb::text::width(fVidDos("12")), 3u);
    EXPECT_NE(fVidDos("1"), fVidDos("2"));
    // VidDoc is matched by this key, so two numbers sharing one would also share their bans.
    EXPECT_NE(fVidDos("1"), fVidDos("11"));
    EXPECT_NE(fVidDos("12"), fVidDos("13"));
}

TEST_F(Users, TheRegisterAddsUsersWithTheNextNumber)
{
    // Seven more users make ten. As text "9" sorts after "10" and the next number would be 10
    // again; counted as numbers it is 11.
    std::vector<Row> more;
    for (int n = 4; n <= 10; ++n)
        more.push_back(user(std::to_string(n), "Потребител " + std::to_string(n), ""));
    addRows(firm, "Usrs", more);
    login(0, "tajna");

    auto reg = UserRegister::open(s.z);
    ASSERT_TRUE(reg);
    // nullopt asks for a new row. The result is the row's index from 0, so the eleventh user is at
    // 10, and the blanks around the name are dropped.
    const auto saved = reg->save(std::nullopt, "  Нов  ", "", "нова парола 2011");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, 10u);
    const auto all = rows(firm, "Usrs");
    EXPECT_EQ(text(all[10], "UsrNb"), "11");
    EXPECT_EQ(text(all[10], "Ime"), "Нов");
    EXPECT_TRUE(passwordMatches(text(all[10], "Pass"), "нова парола 2011"));
    EXPECT_TRUE(platform::isPasswordHash(text(all[10], "Pass")));
}

TEST_F(Users, TheRegisterChangesPasswordsAfterTheOldOne)
{
    login(0, "tajna");
    auto reg = UserRegister::open(s.z);
    ASSERT_TRUE(reg);
    const std::string before = storedPass(0);

    EXPECT_FALSE(reg->save(0, "Иванова", "грешна", "нова"));
    EXPECT_EQ(s.prompter.last(),
              (Shown{Shown::Kind::Message, std::string(TitlePassword), std::string(MsgWrongPassword), Icon::Stop, {}, {}}));

    s.prompter.script({Answer::No});
    // Answering No still counts as a successful save. Comparing with an optional keeps index 0
    // apart from a refusal, which is nullopt.
    EXPECT_EQ(reg->save(0, "Иванова-Петрова", "tajna", "нова"), std::optional<std::size_t>(0));
    EXPECT_EQ(s.prompter.last().text, AskChangePassword);
    EXPECT_EQ(s.prompter.last().defaultAnswer, Answer::No);
    EXPECT_EQ(storedPass(0), before); // the name changed, the password not
    EXPECT_EQ(text(rows(firm, "Usrs")[0], "Ime"), "Иванова-Петрова");

    s.prompter.script({Answer::Yes});
    EXPECT_TRUE(reg->save(0, "Иванова", "tajna", "нова"));
    EXPECT_TRUE(passwordMatches(storedPass(0), "нова"));
    EXPECT_FALSE(passwordMatches(storedPass(0), "tajna"));
    EXPECT_TRUE(loginNeeded(s.z)); // the own password changed: a new login

    // An older plain value saved without a change is stored as its hash.
    EXPECT_TRUE(reg->save(1, "Петров", "old8", "old8"));
    EXPECT_TRUE(platform::isPasswordHash(storedPass(1)));
    EXPECT_TRUE(passwordMatches(storedPass(1), "old8"));
}

TEST_F(Users, ARestrictedUserChangesOnlyTheOwnRow)
{
    // The ban has to be stored before login(), since the rights are loaded there and FullDos is
    // set from them.
    addRows(firm, "VidDoc", {{{"vdu", v(fVidDos("2"))}, {"Vob", v("ZZSI")}}});
    login(1, "old8");
    ASSERT_FALSE(s.z.FullDos);
    auto reg = UserRegister::open(s.z);
    ASSERT_TRUE(reg);
    // Taken after the register is open, so any difference found later comes from the two refused
    // saves: a new user, and row 2, which belongs to somebody else.
    const auto before = snapshot(firm);
    EXPECT_FALSE(reg->save(std::nullopt, "Нов", "", "x"));
    EXPECT_EQ(s.prompter.last(), (Shown{Shown::Kind::Message, std::string(TitleNoRights), std::string(MsgNoRights),
                                        Icon::Stop, {}, {}}));
    EXPECT_FALSE(reg->save(2, "Гост", "", ""));
    EXPECT_EQ(changed(before, snapshot(firm)), std::vector<std::string>{});

    s.prompter.script({Answer::Yes});
    EXPECT_TRUE(reg->save(1, "Петров", "old8", "нова"));
    EXPECT_TRUE(passwordMatches(storedPass(1), "нова"));
}

TEST_F(Users, TheRegisterNeedsTheUsersTableAlone)
{
    login(0, "tajna");
    auto reg = UserRegister::open(s.z);
    ASSERT_TRUE(reg);
    // Holds Usrs until the end of the test. The register was opened before that, so it is the save
    // that meets the lock.
    OtherUser other(firm, {"Usrs"});
    const auto before = snapshot(firm);
    EXPECT_FALSE(reg->save(std::nullopt, "Нов", "", "x"));
    EXPECT_EQ(s.prompter.last(), (Shown{Shown::Kind::Message, std::string(TitleAccessDenied),
                                        std::string(MsgRegisterLocked), Icon::Information, {}, {}}));
    EXPECT_EQ(changed(before, snapshot(firm)), std::vector<std::string>{});

    std::filesystem::remove(firm / "USRS.DBF");
    // Without the table, open() returns nothing and shows a message rather than throwing.
    EXPECT_FALSE(UserRegister::open(s.z));
    EXPECT_EQ(s.prompter.last(),
              (Shown{Shown::Kind::Message, std::string(TitleStop), std::string(MsgNoAccess), Icon::Stop, {}, {}}));
}

TEST(NextValue, NumbersAndTextsCountAsNumbers)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    makeTable(firm, "Usrs");
    auto users = data::openTable(firm, "Usrs");
    // An empty table starts at 1, returned as text because UsrNb is a text field.
    EXPECT_EQ(Ch_NextValue(users, "UsrNb"), data::Value("1"));
    addRows(firm, "Usrs", {user("9", "a", ""), user("10", "b", ""), user("2", "c", "")});
    EXPECT_EQ(Ch_NextValue(users, "UsrNb"), data::Value("11")); // 10 is larger than 9 as a number
    // The filter leaves out "b" with number 10. Of 9 and 2 the larger is 9, so the next value is
    // 10.
    EXPECT_EQ(Ch_NextValue(users, "UsrNb", [](const data::Record& r) { return text(r, "Ime") != "b"; }),
              data::Value("10"));
    auto months = data::openTable(firm, "zKalen");
    addRows(firm, "zKalen", {{{"RabDni", data::Value(21)}}, {{"RabDni", data::Value(22)}}});
    // A numeric field gives a number back: 22 is the largest, so 23.
    EXPECT_EQ(Ch_NextValue(months, "RabDni"), data::Value(23.0));
}

} // namespace
} // namespace kb::frame::test
