/*
 * Moves the firm's general data between the parameter object, the page's form and the stored zCnfg
 * row. A form is filled from the parameters or from the row, compared with the row to detect
 * edits, and checked box by box before a save. The save settles what happens to the category
 * thresholds first, then writes the password, the row, the thresholds and the contribution percent
 * in that order, and reloads the parameter object last. The e-mail box carries address and
 * password in one text, so reading and writing it goes through one pair of functions.
 */
#include "frame/firm_data.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "frame/change_prag.h"
#include "frame/iban.h"
#include "platform/credentials.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

bool sameText(std::string_view a, std::string_view b)
{
    return text::trim(a) == text::trim(b);
}

// The number an ordinal box reads as (xBase VAL: leading digits, 0 for none).
int ordinalValue(std::string_view s)
{
    const std::string t(text::trim(s));
    try {
        std::size_t used = 0;
        // Reads a leading number and ignores what follows: "12a" gives 12 and "-1" gives -1, a
        // value the save treats apart from 0.
        return t.empty() ? 0 : std::stoi(t, &used);
    } catch (const std::exception&) {
        // Text without a leading number and a number too large for int both end here, and so count
        // as no ordinal.
        return 0;
    }
}

// The directorate box as the stored row derives it.
std::string storedDirectorate(const data::Record& cnfg, int year)
{
    // The padding puts the office at character 21, where saveFirmData cuts the box again. A
    // directorate of 5 characters gets 15 blanks before the office; with no office the trim takes
    // the blanks off.
    if (year > 2009)
        return std::string(text::trim(text::padRight(textOf(cnfg, "c_DanTDD"), 20) + textOf(cnfg, "c_DanSl")));
    return trimmedOf(cnfg, "c_DanTDD");
}

// An empty text passes, which is what lets the digit boxes be left blank.
bool allDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The staff category a zkKod names ("01" .. "09", or "1" .. "9"); 0 for another code.
int categoryOf(const std::string& code)
{
    // The length limit keeps std::stoi below from overflowing. "07" gives 7, but "00" gives 0 and
    // "42" gives 42, so the caller still has to check the range 1 to 9.
    if (code.empty() || code.size() > 2)
        return 0;
    for (char c : code)
        if (c < '0' || c > '9')
            return 0;
    return std::stoi(code);
}

std::string boxName(std::string_view label) { return "\"" + std::string(label) + "\""; }

std::string tooLong(std::string_view label, int n)
{
    return "Полето " + boxName(label) + " допуска най-много " + std::to_string(n) + " знака!";
}

std::string onlyDigits(std::string_view label, int n)
{
    return "Полето " + boxName(label) + " допуска най-много " + std::to_string(n) + " цифри!";
}

std::string outOfRange(std::string_view label, std::string_view mask)
{
    return "Полето " + boxName(label) + " допуска стойност от 0 до " + std::string(mask) + "!";
}

// The thresholds of categories 1-9 from the institute program's tables.
std::optional<std::array<double, 9>> noiThresholds(const std::filesystem::path& noiDir, int year, int activity)
{
    // The table depends on the year: 2005 and later read EMPLMINA, earlier years EMPLMINS.
    const char* name = year > 2004 ? "EMPLMINA" : "EMPLMINS";
    if (!data::tableExists(noiDir, name))
        return std::nullopt;
    dbf::OpenOptions ro;
    ro.readOnly = true;
    auto table = data::openTable(noiDir, name, ro);
    for (const auto& row : data::readRows(table)) {
        if (static_cast<int>(numericOf(row.record, "Red")) != activity)
            continue;
        std::array<double, 9> p{};
        // Columns N1 to N9 land in elements 0 to 8, so category n is found at n - 1, as
        // writeThresholds expects.
        for (int i = 0; i < 9; ++i)
            p[static_cast<std::size_t>(i)] = numericOf(row.record, "N" + std::to_string(i + 1));
        return p;
    }
    // No row for this activity: the save then leaves the firm's thresholds as they are.
    return std::nullopt;
}

// The activity number of the institute program's employer table, if any.
std::optional<int> noiActivity(const std::filesystem::path& noiDir)
{
    if (!data::tableExists(noiDir, "EMPLOYER"))
        return std::nullopt;
    dbf::OpenOptions ro;
    ro.readOnly = true;
    auto table = data::openTable(noiDir, "EMPLOYER", ro);
    const auto rows = data::readRows(table);
    if (rows.empty())
        return std::nullopt;
    // The column is tested before it is read, so a table without it counts as having no activity
    // number.
    if (!rows.front().record.has("Ikd"))
        return std::nullopt;
    const data::Value& v = rows.front().record.get("Ikd");
    if (v.isNumber())
        return static_cast<int>(v.asNumber());
    // A text column goes through the same reading as the ordinal box, so the two numbers can be
    // compared. A value that is neither number nor text gives 0, which differs from having no
    // number at all.
    return ordinalValue(v.isText() ? v.asText() : std::string());
}

void writeThresholds(const std::filesystem::path& firm, const std::array<double, 9>& prag)
{
    auto kateg = data::openTable(firm, "zKateg");
    for (const auto& row : data::readRows(kateg)) {
        const std::string code = trimmedOf(row.record, "zkKod");
        const int n = categoryOf(code);
        // Rows with a code outside 1 to 9 keep the threshold they have.
        if (n < 1 || n > 9)
            continue;
        data::replaceFields(kateg, row.recno,
                            {{"zkPrag", data::Value(prag[static_cast<std::size_t>(n - 1)])}});
    }
}

std::filesystem::path noiFolder(const ZFormc& z, std::string_view noiDir)
{
    // A folder that cannot be resolved becomes the empty path, which the save takes as no folder
    // to look in, so a bad setting does not stop it.
    try {
        return paths::resolve(z.firmFolder, noiDir);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// The password itself stays out of the text; the mask only tells that one is held. parseMailBox
// recognises the same mask on the way back.
std::string mailBoxText(std::string_view address, bool passwordHeld)
{
    std::string s(text::trim(address));
    if (passwordHeld)
        s += ":" + std::string(PasswordMask);
    return s;
}

MailBox parseMailBox(std::string_view box)
{
    MailBox m;
    const std::string b(text::trim(box));
    const auto colon = b.find(':');
    // Without a colon the position is npos and substr takes the whole text as the address.
    m.address = std::string(text::trim(std::string_view(b).substr(0, colon)));
    // Deleting the mask together with its colon is therefore a request to remove the held
    // password, just like leaving nothing after the colon.
    if (colon == std::string::npos) {
        m.password = MailBox::Password::Remove;
        return m;
    }
    // Only the first colon separates, so a password may contain further colons: "a:b:c" gives the
    // address "a" and the password "b:c". Blanks at the end of the box were already trimmed, while
    // blanks right after the colon count as part of the password.
    const std::string pw = b.substr(colon + 1);
    // The mask left untouched means the user did not edit the password, so the store is not to be
    // changed.
    if (pw == PasswordMask) {
        m.password = MailBox::Password::Keep;
    } else if (pw.empty()) {
        m.password = MailBox::Password::Remove;
    } else {
        m.password = MailBox::Password::Set;
        m.newPassword = pw;
    }
    return m;
}

FirmForm formFromParams(const ZPbl& o)
{
    FirmForm f;
    f.FirmAdr = o.FirmAdr;
    f.Bulstat = o.Bulstat;
    f.DanNom = o.DanNom;
    f.DanSl = o.DanSl;
    f.DanTDD = o.DanTDD;
    f.VidBos = o.VidBos;
    f.Boss = o.Boss;
    f.VidCh = o.VidCh;
    f.Schety = o.Schety;
    f.MinZapl = o.MinZapl;
    f.PrKlas = o.PrKlas;
    f.DefOtp = o.DefOtp;
    f.ZoMin = o.ZoMin;
    f.ZoMax = o.ZoMax;
    f.GlDete = o.GlDete;
    f.Id_Rab = o.Id_Rab;
    f.DanSka = o.DanSka;
    f.NostChas = o.NostChas;
    f.FirmGr = o.FirmGr;
    f.TpNoi = o.TpNoi;
    f.PrTzPb = o.PrTzPb;
    f.PostKod = o.PostKod;
    f.Telefon = o.Telefon;
    // Only the fact that a password is held reaches the form.
    f.eMailBox = mailBoxText(o.eMail, !o.PassMl.empty());
    f.PlosDan = o.PlosDan;
    f.PlosDanG = o.PlosDanG;
    f.NoiDir = o.NoiDir;
    f.TdDir = o.TdDir;
    return f;
}

FirmForm formFromStored(const data::Record& c, int year, bool passwordHeld)
{
    FirmForm f;
    f.FirmAdr = trimmedOf(c, "c_Addres");
    f.Bulstat = trimmedOf(c, "c_BulSt");
    f.DanNom = trimmedOf(c, "c_DanNom");
    f.DanSl = trimmedOf(c, "c_DanSl");
    f.DanTDD = storedDirectorate(c, year);
    f.VidBos = trimmedOf(c, "c_Vid_Bos");
    f.Boss = trimmedOf(c, "c_Boss");
    f.VidCh = trimmedOf(c, "c_Vid_Ch");
    f.Schety = trimmedOf(c, "c_Schety");
    f.MinZapl = numericOf(c, "c_MinZapl");
    f.PrKlas = numericOf(c, "c_PrKlas");
    f.DefOtp = static_cast<int>(numericOf(c, "c_DefOtp"));
    f.ZoMin = numericOf(c, "c_ZoMin");
    f.ZoMax = numericOf(c, "c_ZoMax");
    f.GlDete = numericOf(c, "c_GlDete");
    f.Id_Rab = trimmedOf(c, "c_Nkid");
    f.DanSka = trimmedOf(c, "c_DanSka");
    f.NostChas = numericOf(c, "c_Nosten");
    f.FirmGr = trimmedOf(c, "c_Grad");
    f.TpNoi = trimmedOf(c, "c_TpNoi");
    f.PrTzPb = numericOf(c, "c_TzPb");
    f.PostKod = trimmedOf(c, "c_PostKod");
    f.Telefon = trimmedOf(c, "c_Tel");
    const std::string mail = trimmedOf(c, "c_eMail");
    // Anything after a colon in the stored field is dropped, and whether the mask appears depends
    // on passwordHeld alone. Without a colon, find gives npos and the whole field is the address.
    f.eMailBox = mailBoxText(std::string_view(mail).substr(0, mail.find(':')), passwordHeld);
    f.PlosDan = numericOf(c, "c_DodM");
    f.PlosDanG = numericOf(c, "c_DodG");
    f.NoiDir = trimmedOf(c, "c_NoiDir");
    f.TdDir = trimmedOf(c, "c_TdDir");
    return f;
}

bool formChanged(const FirmForm& f, const data::Record& c, int year, bool passwordHeld)
{
    const FirmForm s = formFromStored(c, year, passwordHeld);
    // From 2010 the office is compared as part of the directorate box, because formFromStored has
    // joined the two; only for earlier years does it have a box of its own to compare. A typed
    // password shows up as a difference from the mask in the e-mail text.
    const bool texts = !sameText(f.Id_Rab, s.Id_Rab) || !sameText(f.FirmGr, s.FirmGr) || !sameText(f.TpNoi, s.TpNoi) ||
                       !sameText(f.FirmAdr, s.FirmAdr) || !sameText(f.Boss, s.Boss) || !sameText(f.Schety, s.Schety) ||
                       !sameText(f.NoiDir, s.NoiDir) || !sameText(f.TdDir, s.TdDir) ||
                       !sameText(f.DanNom, s.DanNom) || !sameText(f.Bulstat, s.Bulstat) ||
                       !sameText(f.DanTDD, s.DanTDD) || (year <= 2009 && !sameText(f.DanSl, s.DanSl)) ||
                       !sameText(f.DanSka, s.DanSka) || !sameText(f.VidBos, s.VidBos) ||
                       !sameText(f.VidCh, s.VidCh) || !sameText(f.PostKod, s.PostKod) ||
                       !sameText(f.Telefon, s.Telefon) || !sameText(f.eMailBox, s.eMailBox);
    // Numbers are compared exactly, with no tolerance, so even a difference below the last shown
    // decimal counts as a change.
    const bool numbers = f.DefOtp != s.DefOtp || f.MinZapl != s.MinZapl || f.GlDete != s.GlDete ||
                         f.ZoMin != s.ZoMin || f.ZoMax != s.ZoMax || f.NostChas != s.NostChas ||
                         f.PrKlas != s.PrKlas || f.PrTzPb != s.PrTzPb || f.PlosDan != s.PlosDan ||
                         f.PlosDanG != s.PlosDanG;
    return texts || numbers;
}

std::string validateForm(const FirmForm& f, bool iban)
{
    struct TextBox {
        std::string_view label;
        const std::string* value;
        int width;
        bool digits;
    };
    // The table below keeps a pointer to mail.address, so the parsed box has to live in a local
    // until the loop is done. Only the address is measured against the 40 characters, not the
    // password.
    const MailBox mail = parseMailBox(f.eMailBox);
    const TextBox texts[] = {
        {"Адрес:", &f.FirmAdr, 40, false},   {"Булстат:", &f.Bulstat, 14, true},
        {"ДН:", &f.DanNom, 10, true},        {"ДП:", &f.DanSl, 20, false},
        {"ТД:", &f.DanTDD, 40, false},       {"Длъжност на ръководителя", &f.VidBos, 20, false},
        {"Ръководител", &f.Boss, 20, false}, {"Длъжност на счетоводителя", &f.VidCh, 20, false},
        {"Счетоводител", &f.Schety, 20, false}, {"Сметка за преведен ДОД", &f.DanSka, 22, false},
        {"Гр./с.:", &f.FirmGr, 25, false},   {"ТП НОИ:", &f.TpNoi, 25, false},
        {"ПК:", &f.PostKod, 4, true},        {"Тел:", &f.Telefon, 15, false},
        {"е-mail:", &mail.address, 40, false},
    };
    for (const auto& t : texts) {
        const std::string v(text::trim(*t.value));
        // Digits are tested before the width, and both faults of a digit box give the same
        // message. The value is trimmed first, so padding does not count against the width.
        if (t.digits && !allDigits(v))
            return onlyDigits(t.label, t.width);
        if (text::width(v) > static_cast<std::size_t>(t.width))
            return t.digits ? onlyDigits(t.label, t.width) : tooLong(t.label, t.width);
    }
    // The ordinal: two digits, or the '-1' that linking the institute's program leaves.
    const std::string ord(text::trim(f.Id_Rab));
    // An empty box passes, and the save reads it as 0. The size can be taken in bytes because it
    // is looked at only once the text is known to be all digits.
    if (ord != "-1" && (!allDigits(ord) || ord.size() > 2))
        return onlyDigits("Ик.д-ст:", 2);
    if (text::width(f.NoiDir) > 100 || text::width(f.TdDir) > 100)
        return tooLong("Данни за", 100);

    struct NumberBox {
        std::string_view label;
        double value;
        double max;
        int decimals;
        std::string_view mask;
    };
    const NumberBox numbers[] = {
        {"Мин. запл.:", f.MinZapl, 99999999.99, 2, "99999999.99"},
        {"Процент за клас:", f.PrKlas, 999.99, 2, "999.99"},
        {"Дни годишен отпуск:", static_cast<double>(f.DefOtp), 99, 0, "99"},
        {"Мин. осг. доход", f.ZoMin, 99999.99, 2, "99999.99"},
        {"Макс. осг. доход", f.ZoMax, 999999.99, 2, "999999.99"},
        {"Дете 2г.:", f.GlDete, 99999999.99, 2, "99999999.99"},
        {"Нощен час:", f.NostChas, 99.99, 2, "99.99"},
        {"Процент ТЗПБ", f.PrTzPb, 9.99, 2, "9.99"},
        {"Ставка ДОД (месечна)", f.PlosDan, 0.999, 3, ".999"},
        {"Ставка ДОД (годишна)", f.PlosDanG, 0.999, 3, ".999"},
    };
    for (const auto& n : numbers) {
        const double scale = std::pow(10.0, n.decimals);
        // Tells whether the value fits the mask's decimals. With two decimals 12.345 scales to
        // 1234.5, half a unit from a whole number, and is refused; 4.35 scales to
        // 434.99999999999994 and passes, since the tolerance absorbs binary noise.
        const bool whole = std::fabs(n.value * scale - std::round(n.value * scale)) < 1e-6;
        // NaN is neither below 0 nor above the maximum, so the range tests alone would let it by;
        // the finite test comes first. The small allowance on the maximum serves binary noise as
        // well.
        if (!std::isfinite(n.value) || n.value < 0 || n.value > n.max + 1e-9 || !whole)
            return outOfRange(n.label, n.mask);
    }
    if (iban) {
        const std::string ska(text::trim(f.DanSka));
        // An empty account is accepted; ibanFault gives the message itself, and an empty one means
        // no fault.
        if (!ska.empty()) {
            const std::string_view fault = ibanFault(ska);
            if (!fault.empty())
                return std::string(fault);
        }
    }
    return {};
}

void applyForm(ZPbl& o, const FirmForm& f)
{
    o.FirmAdr = std::string(text::trim(f.FirmAdr));
    o.Bulstat = std::string(text::trim(f.Bulstat));
    o.DanNom = std::string(text::trim(f.DanNom));
    o.DanSl = std::string(text::trim(f.DanSl));
    o.DanTDD = std::string(text::trim(f.DanTDD));
    o.VidBos = std::string(text::trim(f.VidBos));
    o.Boss = std::string(text::trim(f.Boss));
    o.VidCh = std::string(text::trim(f.VidCh));
    o.Schety = std::string(text::trim(f.Schety));
    o.MinZapl = f.MinZapl;
    o.PrKlas = f.PrKlas;
    o.DefOtp = f.DefOtp;
    o.ZoMin = f.ZoMin;
    o.ZoMax = f.ZoMax;
    o.GlDete = f.GlDete;
    o.Id_Rab = std::string(text::trim(f.Id_Rab));
    o.DanSka = std::string(text::trim(f.DanSka));
    o.NostChas = f.NostChas;
    o.FirmGr = std::string(text::trim(f.FirmGr));
    o.TpNoi = std::string(text::trim(f.TpNoi));
    o.PrTzPb = f.PrTzPb;
    o.PostKod = std::string(text::trim(f.PostKod));
    o.Telefon = std::string(text::trim(f.Telefon));
    // A password typed in the box is not copied into the parameter object; it is taken from the
    // form when the firm data is saved.
    o.eMail = parseMailBox(f.eMailBox).address;
    o.PlosDan = f.PlosDan;
    o.PlosDanG = f.PlosDanG;
    o.NoiDir = std::string(text::trim(f.NoiDir));
    o.TdDir = std::string(text::trim(f.TdDir));
}

bool needsCursorRebuild(const ZFormc& z)
{
    // Looks at the first configuration row held by the parameter object, not at the form, so
    // unsaved edits of the folder have no effect here.
    return z.oOb && !z.oOb->crCnfg.empty() && !trimmedOf(z.oOb->crCnfg[0], "c_NoiDir").empty();
}

SaveResult saveFirmData(ZFormc& z, const FirmForm& input)
{
    ZPbl& o = *z.oOb;
    Prompter& prompter = z.prompter();
    // Rights, masks and the presence of a credential store are checked before anything is written,
    // so each of these early returns leaves the stored data as it was.
    if (fZabFnk(z, FnSaveFirm)) {
        prompter.message(MsgNoRightsFirm, Icon::Stop, TitleNoRights);
        return SaveResult::NoRights;
    }
    const std::string fault = validateForm(input, o.Iban);
    if (!fault.empty()) {
        prompter.message(fault, Icon::Stop, TitleAttention);
        return SaveResult::Refused;
    }
    const MailBox mail = parseMailBox(input.eMailBox);
    // Only setting a password needs the store here. A request to remove one goes on without it,
    // and the removal is then skipped.
    if (mail.password == MailBox::Password::Set && !z.credentials) {
        prompter.message("Няма достъп до защитеното хранилище за пароли. Паролата не може да бъде запазена!",
                         Icon::Stop, TitleAttention);
        return SaveResult::Refused;
    }
    FirmForm f = input;
    const int year = o.CurGod;
    // The old ordinal comes from the stored row, not from o.Id_Rab: the bound boxes write into the
    // parameter object while the user types, so comparing with that could hide the change.
    const std::string storedOrdinal = o.crCnfg.empty() ? std::string() : textOf(o.crCnfg[0], "c_Nkid");

    // The staff-category thresholds: decided here, written after the row.
    enum class Prag { Keep, Lookup, Zero, Noi } prag = Prag::Keep;
    std::array<double, 9> noiPrag{};
    const int ordinal = ordinalValue(f.Id_Rab);
    // From 2009 the thresholds are looked up at each save, even when the ordinal is unchanged. For
    // earlier years they are touched only when its value differs, so "7" and "07" count as the
    // same.
    if (year >= 2009) {
        prag = Prag::Lookup;
    } else if (ordinal != ordinalValue(storedOrdinal)) {
        const std::string noiDir(text::trim(f.NoiDir));
        const std::filesystem::path folder = noiDir.empty() ? std::filesystem::path() : noiFolder(z, noiDir);
        std::optional<int> ikd;
        if (!folder.empty())
            ikd = noiActivity(folder);
        bool programWins = false;
        // With 12 in the institute's table, a box of 7 gives way to 12 with a message, and -1
        // gives way silently. An empty box or 0 clears the thresholds with a message, and 12 takes
        // the program's thresholds without one.
        if (ikd) {
            if (*ikd != ordinal) {
                if (ordinal != 0) {
                    programWins = true;
                    if (ordinal > 0)
                        prompter.message(MsgNoiActivityDiffers, Icon::Exclamation, TitleAttention);
                } else {
                    prompter.message(MsgActivityErased, Icon::Exclamation, TitleAttention);
                    prag = Prag::Zero;
                }
            } else if (ordinal != 0) {
                programWins = true;
            }
        } else if (noiDir.empty() && ordinal == 0) {
            // No folder is named and the ordinal was emptied, so the thresholds are zeroed. When a
            // folder is named but yields no number, they stay as they are.
            prag = Prag::Zero;
        }
        if (programWins) {
            // Changes the local copy of the form, so the row gets the program's number. It is
            // stored even when the lookup below finds no thresholds, in which case the old ones
            // remain.
            f.Id_Rab = text::padLeft(std::to_string(*ikd), 2);
            if (auto p = noiThresholds(folder, year, *ikd)) {
                noiPrag = *p;
                prag = Prag::Noi;
            }
        }
    }

    // The directorate box: from 2010 characters 1-20 the directorate, 21- the office.
    const std::string tdd(text::trim(f.DanTDD));
    const std::string danTdd = text::substr(tdd, 0, 20);
    // For years up to 2009 the office comes from its own box, and the directorate box is not
    // split.
    const std::string danSl = year > 2009 ? std::string(text::trim(text::substr(tdd, 20))) : std::string(text::trim(f.DanSl));

    const auto t = [](const std::string& s) { return data::Value(std::string(text::trim(s))); };
    // The firm's name comes from the parameter object because the form has no box for it. c_eMail
    // gets the address alone, which keeps the password out of the table.
    const data::Changes changes = {
        {"c_Firm", data::Value(o.FirmNm)},
        {"c_Nkid", t(f.Id_Rab)},
        {"c_Grad", t(f.FirmGr)},
        {"c_TpNoi", data::Value(text::toUpper(text::trim(f.TpNoi)))},
        {"c_Addres", t(f.FirmAdr)},
        {"c_Boss", t(f.Boss)},
        {"c_Schety", t(f.Schety)},
        {"c_MinZapl", data::Value(f.MinZapl)},
        {"c_DefOtp", data::Value(f.DefOtp)},
        {"c_GlDete", data::Value(f.GlDete)},
        {"c_NoiDir", t(f.NoiDir)},
        {"c_TdDir", t(f.TdDir)},
        {"c_DanNom", t(f.DanNom)},
        {"c_BulSt", t(f.Bulstat)},
        {"c_DanSl", data::Value(danSl)},
        {"c_DanTDD", data::Value(danTdd)},
        {"c_DanSka", t(f.DanSka)},
        {"c_Vid_Bos", t(f.VidBos)},
        {"c_Vid_Ch", t(f.VidCh)},
        {"c_ZoMin", data::Value(f.ZoMin)},
        {"c_ZoMax", data::Value(f.ZoMax)},
        {"c_Nosten", data::Value(f.NostChas)},
        {"c_PrKlas", data::Value(f.PrKlas)},
        {"c_TzPb", data::Value(f.PrTzPb)},
        {"c_PostKod", t(f.PostKod)},
        {"c_Tel", t(f.Telefon)},
        {"c_eMail", data::Value(mail.address)},
        {"c_DodM", data::Value(f.PlosDan)},
        {"c_DodG", data::Value(f.PlosDanG)},
        {"c_Prik", data::Value(false)},
    };

    // The password first: a store that refuses stops the save before the row changes.
    if (z.credentials && mail.password != MailBox::Password::Keep) {
        // The key is derived from the firm folder, which ties the password to this firm.
        const std::string key = firmPasswordKey(z.firmFolder);
        try {
            if (mail.password == MailBox::Password::Set)
                z.credentials->set(key, mail.newPassword);
            else
                z.credentials->remove(key);
        } catch (const platform::CredentialError&) {
            prompter.message("Няма достъп до защитеното хранилище за пароли. Паролата не може да бъде запазена!",
                             Icon::Stop, TitleAttention);
            return SaveResult::Refused;
        }
    }

    {
        auto cnfg = data::openTable(z.firmFolder, "zCnfg");
        const auto rows = data::readRows(cnfg);
        // The first row holds the configuration; a table without rows gets a blank one, which the
        // changes then fill.
        const auto target =
            rows.empty() ? data::appendRecord(cnfg, data::Record(data::fieldsOf(cnfg))) : rows.front().recno;
        data::replaceFields(cnfg, target, changes);
    }

    switch (prag) {
    case Prag::Keep:
        break;
    case Prag::Lookup:
        // An ordinal without thresholds only brings a message: the row is already written, and the
        // save carries on and still reports success.
        if (!ChangePrag(z, ordinal, year))
            prompter.message(MsgBadActivity, Icon::Exclamation, TitleAttention);
        break;
    case Prag::Zero:
        // The empty braces make an array of nine zeros, so the rows of categories 1 to 9 all get
        // 0.
        writeThresholds(z.firmFolder, {});
        break;
    case Prag::Noi:
        writeThresholds(z.firmFolder, noiPrag);
        break;
    }

    o.Prik = false;
    if (year >= 2005 && z.Doo) {
        // TrnVidPl turns the code and fund into the payment code by which setPercent finds the
        // row. Earlier years, or a context without a profile, skip this step.
        z.Doo->setPercent(z.Doo->TrnVidPl("080149", "ДОО"), f.PrTzPb);
    }
    // The reload has to follow the writes above, or the parameter object would keep the values
    // from before the save.
    o.Init();

    if (auto marker = paths::findFile(z.firmFolder, "FStart.mem")) {
        std::error_code ec;
        // The error code overload does not throw for a file that cannot be removed; the failure is
        // ignored, since the data is already saved.
        std::filesystem::remove(*marker, ec);
    }
    return SaveResult::Saved;
}

} // namespace kb::frame
