#pragma once

// Users, login and rights of a firm: the users table Usrs (number, name,
// stored password value), the optional rights table VidDoc (per user the
// codes of the functions the user may not use), the password rule, the
// login check of every activation, the rights test and the register of
// users. The login and register dialogs of the UI call what is here.
//
// Stored password values are Argon2id hashes (platform/password_hash.h);
// a row written by older data may still hold the password itself, which is
// accepted and replaced by its hash at the first successful login. No typed
// password is kept anywhere: the context remembers the stored value only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::dbf {
class Table;
}

namespace kb::frame {

class ZFormc;

inline constexpr std::string_view UsersTable = "Usrs";
inline constexpr std::string_view RightsTable = "VidDoc";

// The function codes the system tests.
inline constexpr std::string_view FnSavePerson = "ZZKI"; // saving personnel data
inline constexpr std::string_view FnSaveMonth = "ZZMI";  // saving monthly changes
inline constexpr std::string_view FnSaveFirm = "ZZSI";   // saving the firm data

inline constexpr std::string_view MsgNoRights = "Нямате права да променяте въведаната информация!";
inline constexpr std::string_view TitleNoRights = "ВНИМАНИЕ";
// The line the person page's save adds to its list of errors.
inline constexpr std::string_view LineNoRights = "- нямате права да променяте въведаната информация,";

inline constexpr std::string_view MsgNoAccess = "Без достъп";
inline constexpr std::string_view TitleStop = "Стоп";
inline constexpr std::string_view AskChangePassword = "Жалаете ли промяната";
inline constexpr std::string_view TitlePassword = "Парола за достъп";
inline constexpr std::string_view MsgRegisterLocked = "Регистрация на потребител";
inline constexpr std::string_view TitleAccessDenied = "Достъпът е забранен";
inline constexpr std::string_view MsgWrongPassword = "Грешна парола!";
inline constexpr std::string_view MsgNoUserName = "Не сте въвели име на потребителя!";
inline constexpr std::string_view MsgUserGone = "Потребителят е променен от друг потребител. Изберете го отново.";
inline constexpr std::string_view MsgNoUsers =
    "За тази фирма няма регистрирани потребители. Влизането в нея не е възможно.";

// The password rule. An empty stored value matches an entry of blanks only;
// a hash matches the entry without its trailing blanks; an older plain value
// matches the entry when blanks at both ends are ignored on both sides.
bool passwordMatches(std::string_view stored, std::string_view entry);
// The value to store for a chosen password: its hash (without trailing
// blanks), or empty for no password.
std::string storedPasswordOf(std::string_view chosen);

// The user's 3-character rights key, from the trimmed user number.
std::string fVidDos(std::string_view userNumber);
// True when the logged-in user may not use the function `code`.
bool fZabFnk(const ZFormc& zformc, std::string_view code);
// A stored user number (its full width) whose last character has the code
// 255: the user may work only under a rights table.
bool restrictedOnlyUser(std::string_view storedNumber);

// The next value of a key field over the table's live rows (those meeting
// `condition`): the largest + 1; for a text field compared and written as a
// whole number. 1 (or "1") without rows.
data::Value Ch_NextValue(dbf::Table& table, std::string_view field,
                         const std::function<bool(const data::Record&)>& condition = {});

struct UserRow {
    std::uint32_t recno = 0;
    std::string UsrNb; // as stored, full width
    std::string Ime;   // as stored
    std::string Pass;  // as stored
};

// The rows of Usrs in table order; empty when the firm has none.
std::vector<UserRow> readUsers(const std::filesystem::path& firmFolder);

// A login is needed when nobody has logged in yet in this run, when the open
// firm's users table has no row with the remembered number and name, or when
// that row's stored password value has changed.
bool loginNeeded(const ZFormc& zformc);

// Loads the logged-in user's rights from the open firm into FullDos,
// wrDosPot and UsrRegOn. True when the user may work in the firm; false for
// a user who may work only under a rights table in a firm without one (the
// program then ends).
bool loadRights(ZFormc& zformc);

// The login dialog's logic: a user is chosen from the list, then passwords
// are tried; the third wrong one fails the login.
class Login {
public:
    enum class Result { Wrong, Success, Failed };

    // Reads the open firm's users.
    explicit Login(ZFormc& zformc);

    const std::vector<UserRow>& users() const { return m_users; }
    bool hasUsers() const { return !m_users.empty(); }

    // Choosing a user (0-based): the next entries are tried against that
    // user; the wrong attempts so far still count.
    void choose(std::size_t index);
    std::optional<std::size_t> chosen() const { return m_chosen; }

    // Tries the entry against the chosen user only; without a chosen user
    // nothing is compared and the entry counts as no attempt. On success the
    // context takes the user (UsrNbr, trimmed UsrIme, UsrPass), and an older
    // plain value is replaced by its hash. Leaving the password entry counts
    // a wrong entry as an attempt; leaving the user list (`attempt` false)
    // does not.
    Result tryPassword(std::string_view entry, bool attempt = true);
    int wrongAttempts() const { return m_wrong; }

    static constexpr int MaxAttempts = 3;

private:
    ZFormc* m_zformc; // not owned
    std::vector<UserRow> m_users;
    std::optional<std::size_t> m_chosen;
    int m_wrong = 0;
};

// The register of users (zusrreg): adds users and changes names and
// passwords; it cannot delete users. Only a user with full rights may add
// users or change another user's row.
class UserRegister {
public:
    // Nothing, after "Без достъп" under "Стоп", when the firm has no Usrs.
    static std::optional<UserRegister> open(ZFormc& zformc);

    const std::vector<UserRow>& users() const { return m_users; }
    void refresh();

    bool hasPassword(std::size_t index) const;
    bool oldPasswordMatches(std::size_t index, std::string_view entry) const;

    // "Запис". `index` is the selected user, nothing for a new one. The old
    // box must match an existing user's password. A new password that
    // differs from the old one is stored after "Жалаете ли промяната" is
    // answered Yes. The users table is held alone while the row is written.
    // Returns the saved user's index in the refreshed list, or nothing when
    // nothing was written (the reason shown).
    std::optional<std::size_t> save(std::optional<std::size_t> index, std::string_view name,
                                    std::string_view oldEntry, std::string_view newEntry);

private:
    explicit UserRegister(ZFormc& zformc) : m_zformc(&zformc) {}
    ZFormc* m_zformc; // not owned
    std::vector<UserRow> m_users;
};

} // namespace kb::frame
