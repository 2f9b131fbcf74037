/*
 * Decides who may work in a firm and what they may do there, from the tables Usrs and VidDoc.
 * Login checks an entry and puts the user's number, name and stored password value into ZFormc;
 * loginNeeded later compares these with the table. loadRights turns the number into a key and
 * fills FullDos and wrDosPot, which fZabFnk and UserRegister::save consult, so it has to run after
 * the login and before any rights test. Failures to read lean to the strict side: unreadable users
 * mean a new login, unreadable rights a ban on everything.
 */
#include "frame/users.h"

#include "frame/record_text.h"
#include <algorithm>
#include <cstdlib>
#include <string>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "platform/dbf/table.h"
#include "platform/password_hash.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

// The shifts of the rights key. They bind every tool that writes VidDoc.
constexpr int KeyShiftFirst = 17;
constexpr int KeyShiftPerChar = 3;
constexpr int KeyShiftSecond = 33;
constexpr int KeyShiftThird = 49;

// A rights table that exists but cannot be read bans everything.
constexpr std::string_view BanAll = "*";

// Only trailing blanks, the padding of the column, are ignored; " 1" and "1" are different
// numbers.
bool sameNumber(std::string_view a, std::string_view b) { return rtrim(a) == rtrim(b); }

// VAL() of a text: the leading number, 0 when there is none.
double valOf(std::string_view s)
{
    // The copy gives strtod the terminating zero that a string_view lacks. "12A" yields 12 and
    // "A1" yields 0.
    const std::string t(text::trimLeft(s));
    return std::strtod(t.c_str(), nullptr);
}

std::string wholeText(double v)
{
    // Without the cast 13 would be written as "13.000000".
    return std::to_string(static_cast<long long>(v));
}

// The hash needs room: a Pass column narrower than the definition's is
// widened while the caller holds the table alone.
void widenPassword(dbf::Table& table)
{
    const data::TableDef& def = data::tableDef(UsersTable);
    const int want = def.field("Pass")->width;
    std::vector<dbf::FieldDef> fields = table.fields();
    bool change = false;
    for (dbf::FieldDef& f : fields)
        if (text::equalsNoCase(f.name, "Pass") && f.type == dbf::FieldType::Character && f.width < want) {
            f.width = want;
            change = true;
        }
    // A column already wide enough leaves the table's structure alone.
    if (change)
        table.restructure(fields);
}

int passWidth(const dbf::Table& table)
{
    // A missing column counts as width 0, too narrow for any hash, so tryPassword then writes
    // none.
    const int i = table.fieldIndex("Pass");
    return i < 0 ? 0 : table.fields()[static_cast<std::size_t>(i)].width;
}

} // namespace

bool passwordMatches(std::string_view stored, std::string_view entry)
{
    const std::string_view value = rtrim(stored);
    if (value.empty())
        return text::trim(entry).empty();
    // The entry is trimmed exactly as storedPasswordOf trims it before hashing; otherwise a
    // password typed with trailing blanks would not match its own hash. Leading blanks count here,
    // unlike in the plain comparison below.
    if (platform::isPasswordHash(value))
        return platform::verifyPassword(value, rtrim(entry));
    return platform::equalConstantTime(text::trim(value), text::trim(entry));
}

std::string storedPasswordOf(std::string_view chosen)
{
    const std::string_view p = rtrim(chosen);
    return p.empty() ? std::string() : platform::hashPassword(p);
}

std::string fVidDos(std::string_view userNumber)
{
    // The key is built from single bytes, so the number leaves UTF-8 first, where a Cyrillic
    // letter takes two. For "12" the length is 2 and the codes are 49 and 50: 49+17+3*2=72,
    // 50+33=83 and 49+49=98 give "HSb". A one-character number uses that character for the second
    // place too.
    const std::string n = text::utf8ToCp1251(text::trim(userNumber));
    if (n.empty())
        return {};
    // Sums above 255 wrap round, so 250+33 becomes 27. Taking unsigned char keeps codes above 127
    // from turning negative.
    auto code = [](unsigned char c, int shift) { return static_cast<char>((c + shift) % 256); };
    const auto first = static_cast<unsigned char>(n[0]);
    const auto second = static_cast<unsigned char>(n.size() > 1 ? n[1] : n[0]);
    std::string key;
    key += code(first, KeyShiftFirst + KeyShiftPerChar * static_cast<int>(n.size()));
    key += code(second, KeyShiftSecond);
    key += code(first, KeyShiftThird);
    return text::cp1251ToUtf8(key);
}

bool fZabFnk(const ZFormc& zformc, std::string_view code)
{
    if (zformc.FullDos)
        return false;
    const std::string want = text::toUpper(text::trim(code));
    for (const std::string& vob : zformc.wrDosPot) {
        if (vob == BanAll)
            return true;
        const std::string have = text::toUpper(text::trim(vob));
        // An entry bans the code it begins with: "ZZKI" is banned by "zzki" and "ZZKI1" but not by
        // "ZZK". An empty code matches any entry.
        if (have.compare(0, want.size(), want) == 0 && have.size() >= want.size())
            return true;
    }
    return false;
}

bool restrictedOnlyUser(std::string_view storedNumber)
{
    // The number must come untrimmed, since a blank in the last place makes it an ordinary one.
    // The comparison is made in CP1251, where code 255 is one byte.
    return !storedNumber.empty() && text::utf8ToCp1251(text::right(storedNumber, 1)) == "\xFF";
}

data::Value Ch_NextValue(dbf::Table& table, std::string_view field,
                         const std::function<bool(const data::Record&)>& condition)
{
    const int at = table.requireField(field);
    const bool numeric = table.fields()[static_cast<std::size_t>(at)].type != dbf::FieldType::Character;
    bool any = false;
    double largest = 0;
    for (const data::Row& row : data::readRows(table)) {
        if (condition && !condition(row.record))
            continue;
        const data::Value& v = row.record.at(static_cast<std::size_t>(at));
        // Text without a leading number counts as 0: the keys "7", "12" and "A1" give 7, 12 and 0,
        // so the next one is 13.
        const double n = v.isNumber() ? v.asNumber() : v.isText() ? valOf(v.asText()) : 0;
        // The first row is taken as it is, not compared with the initial 0, so that the keys -5
        // and -3 lead to -2 and not to 1.
        largest = any ? std::max(largest, n) : n;
        any = true;
    }
    const double next = any ? largest + 1 : 1;
    if (numeric)
        return data::Value(next);
    return data::Value(wholeText(next));
}

std::vector<UserRow> readUsers(const std::filesystem::path& firmFolder)
{
    std::vector<UserRow> out;
    // A firm without the table is an ordinary case and gives an empty list, while a DbfError while
    // opening or reading passes to the caller. The callers here each catch it.
    if (!data::tableExists(firmFolder, UsersTable))
        return out;
    auto table = data::openTable(firmFolder, UsersTable, readOnlyOpen());
    for (const data::Row& row : data::readRows(table))
        out.push_back({row.recno, textOf(row.record, "UsrNb"), textOf(row.record, "Ime"), textOf(row.record, "Pass")});
    return out;
}

bool loginNeeded(const ZFormc& zformc)
{
    if (!zformc.UsrNbr)
        return true;
    std::vector<UserRow> users;
    try {
        users = readUsers(zformc.firmFolder);
    } catch (const dbf::DbfError&) {
        // Without the table the remembered user cannot be confirmed, so the login is asked for.
        return true;
    }
    // The first row with the same number and name decides. The stored values are compared as text,
    // so a password changed since the login asks for a new one.
    for (const UserRow& u : users)
        if (sameNumber(u.UsrNb, *zformc.UsrNbr) && text::trim(u.Ime) == zformc.UsrIme)
            return rtrim(u.Pass) != rtrim(zformc.UsrPass);
    return true;
}

bool loadRights(ZFormc& zformc)
{
    // ZFormc may still hold the rights of an earlier user or firm, so all three members are reset
    // before anything is read.
    zformc.wrDosPot.clear();
    zformc.FullDos = true;
    zformc.UsrRegOn = true;
    const std::string number = zformc.UsrNbr.value_or(std::string());
    const bool restricted = restrictedOnlyUser(number);
    // Without a rights table everybody has full rights, except the restricted user, who is turned
    // away.
    if (!data::tableExists(zformc.firmFolder, RightsTable))
        return !restricted;

    try {
        const std::string key = fVidDos(number);
        auto table = data::openTable(zformc.firmFolder, RightsTable, readOnlyOpen());
        for (const data::Row& row : data::readRows(table))
            if (textOf(row.record, "vdu") == key)
                zformc.wrDosPot.push_back(textOf(row.record, "Vob"));
    } catch (const dbf::DbfError& e) {
        // Rights that cannot be read are not full rights.
        zformc.prompter().message(e.what(), Icon::Stop);
        // Codes read before the failure are dropped as well; the single entry left makes fZabFnk
        // answer true for any code.
        zformc.wrDosPot.assign(1, std::string(BanAll));
    }
    // One row for the user is enough to end full rights; a user with no row in the table keeps
    // them.
    zformc.FullDos = zformc.wrDosPot.empty();
    // Turned off only for a restricted user who has rows in the rights table.
    zformc.UsrRegOn = !(restricted && !zformc.FullDos);
    return true;
}

Login::Login(ZFormc& zformc)
    : m_zformc(&zformc)
{
    try {
        m_users = readUsers(zformc.firmFolder);
    } catch (const dbf::DbfError& e) {
        // m_users stays empty after the message, so hasUsers is false.
        zformc.prompter().message(e.what(), Icon::Stop);
    }
}

void Login::choose(std::size_t index)
{
    // An index outside the list leaves the earlier choice in place.
    if (index < m_users.size())
        m_chosen = index;
}

Login::Result Login::tryPassword(std::string_view entry, bool attempt)
{
    // The third wrong entry clears m_chosen, so while no user is chosen afterwards the answer
    // remains Failed.
    if (!m_chosen)
        return m_wrong >= MaxAttempts ? Result::Failed : Result::Wrong;
    const UserRow& user = m_users[*m_chosen];
    if (!passwordMatches(user.Pass, entry)) {
        if (!attempt)
            return Result::Wrong;
        // Two wrong entries return Wrong with m_wrong at 1 and 2; the third brings it to 3 and
        // fails the login.
        if (++m_wrong >= MaxAttempts) {
            m_chosen.reset();
            return Result::Failed;
        }
        return Result::Wrong;
    }

    // Must end up equal to what the table holds, because loginNeeded compares the two; it takes
    // the hash only once that has been written.
    std::string stored = user.Pass;
    const std::string_view plain = rtrim(user.Pass);
    if (!plain.empty() && !platform::isPasswordHash(plain)) {
        // An older plain value: replaced by its hash now. A table that cannot
        // take it (held alone by another user, too narrow, read-only) keeps
        // the old value until the next login.
        try {
            // The older value ignored blanks at both ends; so does its hash.
            const std::string hash = storedPasswordOf(text::trim(entry));
            auto table = data::openTable(m_zformc->firmFolder, UsersTable);
            // A hash cut short would never verify, so all of it has to fit. The record number
            // comes from an earlier read, and the row may have gone since.
            if (passWidth(table) >= static_cast<int>(hash.size()) && user.recno <= table.recordCount() &&
                !table.isDeleted(user.recno)) {
                // The row is read again, and the hash is written only if number and password are
                // still those checked above; a password changed meanwhile is not overwritten.
                const data::Record now = data::readRecord(table, user.recno);
                if (sameNumber(textOf(now, "UsrNb"), user.UsrNb) && textOf(now, "Pass") == user.Pass) {
                    data::replaceFields(table, user.recno, {{"Pass", data::Value(hash)}});
                    stored = hash;
                }
            }
        } catch (const dbf::DbfError&) {
        }
    }
    // The number keeps its full width for restrictedOnlyUser, which looks at the last character;
    // the name is trimmed because loginNeeded compares it with a trimmed one.
    m_zformc->UsrNbr = user.UsrNb;
    m_zformc->UsrIme = std::string(text::trim(user.Ime));
    m_zformc->UsrPass = stored;
    return Result::Success;
}

std::optional<UserRegister> UserRegister::open(ZFormc& zformc)
{
    if (!data::tableExists(zformc.firmFolder, UsersTable)) {
        zformc.prompter().message(MsgNoAccess, Icon::Stop, TitleStop);
        return std::nullopt;
    }
    UserRegister reg(zformc);
    // A read error here is shown and gives an empty register, not a refusal to open.
    reg.refresh();
    return reg;
}

void UserRegister::refresh()
{
    try {
        m_users = readUsers(m_zformc->firmFolder);
    } catch (const dbf::DbfError& e) {
        m_users.clear();
        m_zformc->prompter().message(e.what(), Icon::Stop);
    }
}

bool UserRegister::hasPassword(std::size_t index) const
{
    return index < m_users.size() && !rtrim(m_users[index].Pass).empty();
}

bool UserRegister::oldPasswordMatches(std::size_t index, std::string_view entry) const
{
    return index < m_users.size() && passwordMatches(m_users[index].Pass, entry);
}

std::optional<std::size_t> UserRegister::save(std::optional<std::size_t> index, std::string_view name,
                                              std::string_view oldEntry, std::string_view newEntry)
{
    ZFormc& z = *m_zformc;
    Prompter& prompter = z.prompter();
    // An index past the end of the list is treated like none, as a new user. All checks and the
    // question come before the table is opened, so that it is not held alone while the user
    // thinks.
    const bool isNew = !index || *index >= m_users.size();
    const UserRow user = isNew ? UserRow{} : m_users[*index];
    const std::string newName(text::trim(name));
    if (newName.empty()) {
        prompter.message(MsgNoUserName, Icon::Stop);
        return std::nullopt;
    }
    // Adding a user, or changing another user's row, takes full rights.
    const bool own = !isNew && z.UsrNbr && sameNumber(user.UsrNb, *z.UsrNbr);
    // A user with bans may still change their own row; with nobody logged in, own is false.
    if (!own && !z.FullDos) {
        prompter.message(MsgNoRights, Icon::Stop, TitleNoRights);
        return std::nullopt;
    }

    std::optional<std::string> newStored; // nothing: keep the stored value
    if (isNew) {
        newStored = storedPasswordOf(newEntry);
    } else {
        const bool has = !rtrim(user.Pass).empty();
        if (has && !passwordMatches(user.Pass, oldEntry)) {
            prompter.message(MsgWrongPassword, Icon::Stop, TitlePassword);
            return std::nullopt;
        }
        // For a user without a password the old box is ignored, so any new password counts as a
        // change.
        const std::string_view oldBox = has ? oldEntry : std::string_view();
        bool takeNew = false;
        // Changing only the name of a user with a password leaves the new box empty, which also
        // differs from the old entry, so the question appears: No keeps the password, Yes stores
        // an empty value and removes it. Trailing blanks alone make no difference.
        if (rtrim(newEntry) != rtrim(oldBox))
            takeNew = prompter.ask(AskChangePassword, Answer::No, Icon::Question, TitlePassword) == Answer::Yes;
        if (takeNew)
            newStored = storedPasswordOf(newEntry);
        else if (has && !platform::isPasswordHash(rtrim(user.Pass)))
            newStored = storedPasswordOf(oldEntry); // an older plain value is stored as its hash now
    }

    try {
        // The table held alone while the row is written: the lock of the whole table.
        auto table = data::openTable(z.firmFolder, UsersTable, exclusiveOpen());
        // Has to come before the row is built from the table's fields and before a hash is written
        // into them.
        widenPassword(table);
        if (isNew) {
            data::Record row(data::fieldsOf(table));
            // Taken while the table is held alone, so two stations adding users at once cannot get
            // the same number.
            row.set("UsrNb", Ch_NextValue(table, "UsrNb"));
            row.set("Ime", data::Value(newName));
            row.set("Pass", data::Value(newStored.value_or(std::string())));
            data::appendRecord(table, row);
        } else {
            // The row is looked up again by number, because its place may have changed since the
            // list was read. Record numbers start at 1, so 0 means not found.
            std::uint32_t recno = 0;
            for (const data::Row& row : data::readRows(table))
                if (sameNumber(textOf(row.record, "UsrNb"), user.UsrNb)) {
                    recno = row.recno;
                    break;
                }
            if (recno == 0) {
                prompter.message(MsgUserGone, Icon::Stop);
                refresh();
                return std::nullopt;
            }
            // Pass joins the changes only when there is a new value; a change of name alone passes
            // just Ime.
            data::Changes changes{{"Ime", data::Value(newName)}};
            if (newStored)
                changes.emplace_back("Pass", data::Value(*newStored));
            data::replaceFields(table, recno, changes);
        }
    } catch (const dbf::DbfError& e) {
        // A table in use elsewhere is an ordinary situation, so it gets an information message
        // instead of the error's own text.
        if (heldByAnother(e))
            prompter.message(MsgRegisterLocked, Icon::Information, TitleAccessDenied);
        else
            prompter.message(e.what(), Icon::Stop);
        return std::nullopt;
    }

    // The list is read again after the write, and the index returned belongs to this new list, not
    // to the one the caller passed an index into.
    refresh();
    for (std::size_t i = 0; i < m_users.size(); ++i)
        if (text::trim(m_users[i].Ime) == newName)
            return i;
    return std::nullopt;
}

} // namespace kb::frame
