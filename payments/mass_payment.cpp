/*
 * Turns the computed payroll into a checked list of payees and supplies the field, folder and
 * message helpers the bank files share. gatherPayees computes the persons one by one, takes the
 * wanted deduction line, and passes each payee through siftPayee, which cleans, rounds and
 * refuses. Doubtful accounts are collected and settled in one question after the loop, and only
 * then is the total taken. The persons' cursor, its current row and the sums in oSm are shared
 * state that gathering changes, so NarrowedPersons and ReselectAfter restore them when they go out
 * of scope.
 */
#include "payments/mass_payment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "frame/currency.h"
#include "frame/iban.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {

namespace {

// The base may be two letters, as AE for Æ, so a replaced name can come out longer than the
// original. The table must stay sorted by code, because latinBase searches it by halves.
struct LatinLetter {
    char32_t code;
    const char* base;
};

// Each letter by its code point, sorted; worked out from the letters'
// canonical decompositions, with the letters that have none (Æ, Ø, Đ, Ł, ß,
// Þ, Œ, ı) by their usual Latin spelling.
constexpr LatinLetter LatinLetters[] = {
    {0x00C0, "A"}, {0x00C1, "A"}, {0x00C2, "A"}, {0x00C3, "A"}, {0x00C4, "A"}, {0x00C5, "A"}, {0x00C6, "AE"},
    {0x00C7, "C"}, {0x00C8, "E"}, {0x00C9, "E"}, {0x00CA, "E"}, {0x00CB, "E"}, {0x00CC, "I"}, {0x00CD, "I"},
    {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"}, {0x00D1, "N"}, {0x00D2, "O"}, {0x00D3, "O"}, {0x00D4, "O"},
    {0x00D5, "O"}, {0x00D6, "O"}, {0x00D8, "O"}, {0x00D9, "U"}, {0x00DA, "U"}, {0x00DB, "U"}, {0x00DC, "U"},
    {0x00DD, "Y"}, {0x00DE, "TH"}, {0x00DF, "ss"}, {0x00E0, "a"}, {0x00E1, "a"}, {0x00E2, "a"}, {0x00E3, "a"},
    {0x00E4, "a"}, {0x00E5, "a"}, {0x00E6, "ae"}, {0x00E7, "c"}, {0x00E8, "e"}, {0x00E9, "e"}, {0x00EA, "e"},
    {0x00EB, "e"}, {0x00EC, "i"}, {0x00ED, "i"}, {0x00EE, "i"}, {0x00EF, "i"}, {0x00F0, "d"}, {0x00F1, "n"},
    {0x00F2, "o"}, {0x00F3, "o"}, {0x00F4, "o"}, {0x00F5, "o"}, {0x00F6, "o"}, {0x00F8, "o"}, {0x00F9, "u"},
    {0x00FA, "u"}, {0x00FB, "u"}, {0x00FC, "u"}, {0x00FD, "y"}, {0x00FE, "th"}, {0x00FF, "y"}, {0x0100, "A"},
    {0x0101, "a"}, {0x0102, "A"}, {0x0103, "a"}, {0x0104, "A"}, {0x0105, "a"}, {0x0106, "C"}, {0x0107, "c"},
    {0x0108, "C"}, {0x0109, "c"}, {0x010A, "C"}, {0x010B, "c"}, {0x010C, "C"}, {0x010D, "c"}, {0x010E, "D"},
    {0x010F, "d"}, {0x0110, "D"}, {0x0111, "d"}, {0x0112, "E"}, {0x0113, "e"}, {0x0114, "E"}, {0x0115, "e"},
    {0x0116, "E"}, {0x0117, "e"}, {0x0118, "E"}, {0x0119, "e"}, {0x011A, "E"}, {0x011B, "e"}, {0x011C, "G"},
    {0x011D, "g"}, {0x011E, "G"}, {0x011F, "g"}, {0x0120, "G"}, {0x0121, "g"}, {0x0122, "G"}, {0x0123, "g"},
    {0x0124, "H"}, {0x0125, "h"}, {0x0126, "H"}, {0x0127, "h"}, {0x0128, "I"}, {0x0129, "i"}, {0x012A, "I"},
    {0x012B, "i"}, {0x012C, "I"}, {0x012D, "i"}, {0x012E, "I"}, {0x012F, "i"}, {0x0130, "I"}, {0x0131, "i"},
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0134, "J"}, {0x0135, "j"}, {0x0136, "K"}, {0x0137, "k"}, {0x0138, "k"},
    {0x0139, "L"}, {0x013A, "l"}, {0x013B, "L"}, {0x013C, "l"}, {0x013D, "L"}, {0x013E, "l"}, {0x013F, "L"},
    {0x0140, "l"}, {0x0141, "L"}, {0x0142, "l"}, {0x0143, "N"}, {0x0144, "n"}, {0x0145, "N"}, {0x0146, "n"},
    {0x0147, "N"}, {0x0148, "n"}, {0x0149, "n"}, {0x014A, "N"}, {0x014B, "n"}, {0x014C, "O"}, {0x014D, "o"},
    {0x014E, "O"}, {0x014F, "o"}, {0x0150, "O"}, {0x0151, "o"}, {0x0152, "OE"}, {0x0153, "oe"}, {0x0154, "R"},
    {0x0155, "r"}, {0x0156, "R"}, {0x0157, "r"}, {0x0158, "R"}, {0x0159, "r"}, {0x015A, "S"}, {0x015B, "s"},
    {0x015C, "S"}, {0x015D, "s"}, {0x015E, "S"}, {0x015F, "s"}, {0x0160, "S"}, {0x0161, "s"}, {0x0162, "T"},
    {0x0163, "t"}, {0x0164, "T"}, {0x0165, "t"}, {0x0166, "T"}, {0x0167, "t"}, {0x0168, "U"}, {0x0169, "u"},
    {0x016A, "U"}, {0x016B, "u"}, {0x016C, "U"}, {0x016D, "u"}, {0x016E, "U"}, {0x016F, "u"}, {0x0170, "U"},
    {0x0171, "u"}, {0x0172, "U"}, {0x0173, "u"}, {0x0174, "W"}, {0x0175, "w"}, {0x0176, "Y"}, {0x0177, "y"},
    {0x0178, "Y"}, {0x0179, "Z"}, {0x017A, "z"}, {0x017B, "Z"}, {0x017C, "z"}, {0x017D, "Z"}, {0x017E, "z"},
    {0x017F, "s"}, {0x0218, "S"}, {0x0219, "s"}, {0x021A, "T"}, {0x021B, "t"}
};

// For messages only: an amount too long for 20 characters gives an empty text instead of an error.
std::string money2(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or("")));
}

} // namespace

void RunNotes::leaveOut(const std::string& name, const std::string& egn, const std::string& account,
                        std::string reason)
{
    leftOut.push_back({name, std::string(text::trim(egn)), std::string(text::trim(account)), std::move(reason)});
}

void RunNotes::add(const RunNotes& other)
{
    leftOut.insert(leftOut.end(), other.leftOut.begin(), other.leftOut.end());
    changed.insert(changed.end(), other.changed.begin(), other.changed.end());
}

std::string countText(std::size_t written, const RunNotes& notes)
{
    // The second figure is those written plus those left out with a note: 48 written and 2 left
    // out read 48 of 50. Persons without the deduction are in neither.
    return "Предадени са данни за " + std::to_string(written) + " от " +
           std::to_string(written + notes.leftOut.size()) + " лица";
}

std::string notesText(const RunNotes& notes)
{
    std::string out;
    if (!notes.leftOut.empty()) {
        out += "\r\nНе са включени във файла:";
        for (const LeftOut& l : notes.leftOut) {
            out += "\r\n - " + l.name;
            if (!l.egn.empty())
                out += ", ЕГН " + l.egn;
            if (!l.account.empty())
                out += ", сметка " + l.account;
            out += ": " + l.reason;
        }
    }
    if (!notes.changed.empty()) {
        out += "\r\nИмена, записани с латинските букви без знаците над тях, които файлът не може да носи:";
        for (const ChangedName& c : notes.changed)
            out += "\r\n - " + c.name + (c.egn.empty() ? "" : ", ЕГН " + c.egn) + ": " + c.written;
    }
    return out;
}

void closeRun(frame::ZFormc& z, std::size_t written, double total, const RunNotes& notes, const Date& paid)
{
    // The day decides which currency mark follows the total: the payment date when given, else the
    // context's own date, else the machine's.
    const Date day = !paid.isEmpty() ? paid : z.oOb ? z.oOb->now().date : Date::today();
    z.prompter().message("Предаването на данните мина успешно. " + countText(written, notes) + " на обща стойност " +
                         money2(total) + std::string(frame::currencyOf(day).glued) + notesText(notes),
                     frame::Icon::Information, frame::TitleTransferEnd);
}

std::string normalAccount(std::string_view account)
{
    return text::toUpper(text::trim(account));
}

AccountVerdict checkAccount(std::string_view account, bool bulgarianOnly)
{
    const std::string iban = normalAccount(account);
    if (iban.empty())
        return {AccountVerdict::Kind::Refused, "няма въведена сметка"};
    const std::string_view fault = frame::ibanFault(iban);
    // Only the fault MsgIbanWrong may be overruled by the user and goes on; any other fault
    // refuses the account here.
    if (!fault.empty() && fault != frame::MsgIbanWrong)
        return {AccountVerdict::Kind::Refused, std::string(fault)};
    // A foreign account of 22 characters passes the check digits.
    if (bulgarianOnly && text::left(iban, 2) != "BG")
        return {AccountVerdict::Kind::Refused,
                "сметката е в чужда държава (" + text::left(iban, 2) + "), а файлът е за сметки в България"};
    // Doubt comes after the country test, so the user is not asked about an account that would be
    // refused anyway.
    if (!fault.empty())
        return {AccountVerdict::Kind::Doubtful, std::string(fault)};
    return {};
}

bool requireDate(frame::Prompter& prompter, const Date& d, std::string_view box)
{
    if (!d.isEmpty())
        return true;
    prompter.message("Не е въведена дата в полето „" + std::string(box) + "“. Файлът не е създаден.",
                     frame::Icon::Stop, frame::TitleAttention);
    return false;
}

std::string latinBase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t from = pos;
        // decodeAt moves pos past the letter, so from and pos mark its bytes. A letter outside the
        // table, such as a Cyrillic one, is copied byte for byte.
        const char32_t cp = text::decodeAt(utf8, pos);
        const LatinLetter* end = std::end(LatinLetters);
        const LatinLetter* it = std::lower_bound(std::begin(LatinLetters), end, cp,
                                                 [](const LatinLetter& l, char32_t c) { return l.code < c; });
        if (it != end && it->code == cp)
            out += it->base;
        else
            out.append(utf8.substr(from, pos - from));
    }
    return out;
}

// Cleans the payee in place and returns false once a note says why it is left out. Changes made
// before a refusal stay in p, and a changed name is noted even when the payee is then refused.
bool siftPayee(Payee& p, RunNotes& notes, bool bulgarianOnly)
{
    p.name = withoutBreaks(p.name);
    p.bic = withoutBreaks(p.bic);
    p.bank = withoutBreaks(p.bank);
    p.reason = withoutBreaks(p.reason);
    p.note = withoutBreaks(p.note);
    if (const std::string base = latinBase(p.name); base != p.name) {
        notes.changed.push_back({p.name, std::string(text::trim(p.egn)), base});
        p.name = base;
    }
    // Rounded before the sign is tested, so the tests see the amount that would be written: 0.004
    // becomes 0.00 and is left out as zero, and so is -0.004.
    p.amount = roundHalfAway(p.amount, 2);
    if (p.amount < 0) {
        notes.leaveOut(p, "сумата за превод е отрицателна (" + money2(p.amount) + ")");
        return false;
    }
    if (p.amount == 0) {
        notes.leaveOut(p, "сумата за превод е 0.00");
        return false;
    }
    const AccountVerdict v = checkAccount(p.iban, bulgarianOnly);
    if (v.kind == AccountVerdict::Kind::Refused) {
        notes.leaveOut(p, v.why);
        return false;
    }
    p.iban = normalAccount(p.iban);
    // The doubt is only recorded here; settleDoubts asks about all such payees together later.
    p.accountDoubt = v.kind == AccountVerdict::Kind::Doubtful ? v.why : std::string();
    return true;
}

bool confirmDoubts(frame::Prompter& prompter, const std::vector<LeftOut>& doubtful)
{
    if (doubtful.empty())
        return true;
    std::string lines;
    std::set<std::pair<std::string, std::string>> named; // a person's account once, whatever its lines
    for (const LeftOut& d : doubtful)
        if (named.emplace(d.egn, d.account).second)
            lines += "\r\n - " + d.name + ", ЕГН " + d.egn + ", сметка " + d.account + ": " + d.reason;
    // Any answer but Yes counts as a refusal.
    return prompter.ask("Контролните цифри на тези сметки не съвпадат:" + lines +
                            "\r\nДа бъдат ли включени във файла въпреки това?",
                        frame::Answer::No, frame::Icon::Question, frame::TitleAttention) == frame::Answer::Yes;
}

std::vector<Payee> settleDoubts(frame::Prompter& prompter, std::vector<Payee> payees, RunNotes& notes)
{
    // settleDoubtsOf reaches the payee inside an element through the function given; here the
    // element is the payee itself.
    return settleDoubtsOf(prompter, std::move(payees), notes, [](const Payee& p) -> const Payee& { return p; });
}

std::string amountField(double amount, int width, int decimals, std::string_view who)
{
    // formatFixed gives nothing when the figure does not fit; throwing then stops the file, where
    // a cut amount would pay the wrong sum.
    if (std::optional<std::string> t = formatFixed(amount, width, decimals))
        return *t;
    throw BankFileError("Сумата " + money2(amount) + (who.empty() ? std::string() : " на " + std::string(who)) +
                        " не се побира в полето от " + std::to_string(width) +
                        " знака на файла. Файлът не е създаден.");
}

std::string stotinkiField(double amount, std::size_t width, std::string_view who)
{
    const std::string digits = zeroFilled(stotinki(amount), width);
    // zeroFilled does not shorten a long number, so a result over the width means overflow.
    // Negative amounts are refused because the zeros would land before the minus sign. In a field
    // of 14, 12.34 gives 00000000001234.
    if (digits.size() > width || amount < 0)
        throw BankFileError("Сумата " + money2(amount) + (who.empty() ? std::string() : " на " + std::string(who)) +
                            " не се побира в полето от " + std::to_string(width) +
                            " цифри на файла. Файлът не е създаден.");
    return digits;
}

SettingsFile loadSettings(const std::filesystem::path& file, const std::vector<SettingDefault>& defaults)
{
    const SettingsFile stored = SettingsFile::read(file);
    // Built afresh from the defaults, so each listed name has a value of the expected type and
    // names found only in the stored file are dropped.
    SettingsFile s;
    for (const SettingDefault& d : defaults) {
        const std::optional<Scalar> v = stored.get(d.name);
        // A value of another type than the default's counts as missing.
        s.set(d.name, v && v->index() == d.value.index() ? *v : d.value);
    }
    return s;
}

std::filesystem::path outputFolder(const frame::ZFormc& z, std::string_view folderSetting)
{
    const std::string_view f = text::trim(folderSetting);
    if (f.empty())
        return z.firmFolder;
    // A folder chosen on this machine, or a Windows-style one of the firm.
    return paths::resolve(z.firmFolder, f);
}

std::filesystem::path outputFile(const frame::ZFormc& z, std::string_view folderSetting, std::string_view nameTemplate)
{
    // runDsk catches this along with a bad folder and reports that the file was not made.
    if (!z.oOb)
        throw std::logic_error("oOb");
    return z.oOb->StrModiPath(outputFolder(z, folderSetting), text::trim(nameTemplate));
}

FolderAndName deriveFolder(std::string_view nameSetting)
{
    const std::string_view name = text::trim(nameSetting);
    // Cuts after the last backslash or colon and keeps that mark with the folder: A:PAY.TXT gives
    // A: and PAY.TXT. A forward slash does not count as a separator here.
    const std::size_t cut = name.find_last_of("\\:");
    if (cut == std::string_view::npos)
        return {std::string(), std::string(name)};
    return {std::string(name.substr(0, cut + 1)), std::string(name.substr(cut + 1))};
}

std::string selectionKey(std::string_view egn, std::string_view parent)
{
    // The padding and the comma close the key, so parent 12 does not match inside the key of
    // parent 123. The text searched by isSelected must be built in this same form.
    return text::padRight(text::trimRight(egn), 10) + text::padRight(text::trimRight(parent), 6) + ",";
}

bool isSelected(std::string_view sstr, std::string_view egn, std::string_view parent)
{
    return sstr.find(selectionKey(egn, parent)) != std::string_view::npos;
}

NarrowedPersons::NarrowedPersons(frame::ZFormc& z, std::string_view sstr) : m_z(z)
{
    // A blank selection means everyone: m_all stays empty, and the destructor then has nothing to
    // put back.
    if (text::trim(sstr).empty() || !z.wzPerson)
        return;
    data::Cursor& c = *z.wzPerson;
    m_all.emplace(c.begin(), c.end());
    m_row = z.wzPersonRow;
    // These point into m_all, which is not touched again before the destructor. Pointers into the
    // cursor would dangle after the clear below.
    std::vector<const data::Record*> chosen;
    for (const data::Record& r : *m_all)
        if (isSelected(sstr, frame::textOf(r, "zpEgn"), frame::textOf(r, "zpParent")))
            chosen.push_back(&r);
    // gatherPayees walks the cursor by index, so this order, parent first and then EGN, is also
    // the order of the lines in the file.
    std::stable_sort(chosen.begin(), chosen.end(), [](const data::Record* a, const data::Record* b) {
        const std::string ka = frame::textOf(*a, "zpParent"), kb = frame::textOf(*b, "zpParent");
        if (ka != kb)
            return ka < kb;
        return frame::textOf(*a, "zpEgn") < frame::textOf(*b, "zpEgn");
    });
    c.clear();
    for (const data::Record* r : chosen)
        c.append(*r);
    // The old index counted rows of the full list and could name another person in the narrowed
    // one.
    z.wzPersonRow.reset();
}

NarrowedPersons::~NarrowedPersons()
{
    if (!m_all || !m_z.wzPerson)
        return;
    data::Cursor& c = *m_z.wzPerson;
    // The rows return in their first order, which makes the saved index valid again. Edits to the
    // narrowed rows are dropped with them, and references taken into the cursor meanwhile must not
    // be kept.
    c.clear();
    for (data::Record& r : *m_all)
        c.append(std::move(r));
    m_z.wzPersonRow = m_row;
}

std::string personName(const data::Record& row)
{
    std::string name;
    for (const char* f : {"zkName", "zkTate", "zkFamil"}) {
        const std::string part = frame::trimmedOf(row, f);
        // Empty parts are skipped so that no double or leading blank gets into the name.
        if (part.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    return name;
}

void reselectPerson(frame::ZFormc& z)
{
    // The sums are worked out again only when a person was found; otherwise oSm keeps those of the
    // last person computed.
    if (frame::PozLice(z) == frame::PozResult::Positioned && z.oSm) {
        z.oSm->SumD();
        z.oSm->SumA();
    }
}

ReselectAfter::~ReselectAfter()
{
    // An exception leaving a destructor ends the program, so a failed reselection is swallowed
    // here.
    try {
        reselectPerson(m_z);
    } catch (...) {
        // The page shows the person again at its next reload.
    }
}

// Needs wzPerson and oSm set and i within the cursor. It leaves the row selected and the person's
// sums in oSm, where gatherPayees reads them next.
const data::Record& computePersonAt(frame::ZFormc& z, std::size_t i)
{
    const data::Record& row = (*z.wzPerson)[i];
    // SumD and SumA are given no person, so the row must be selected before they are called.
    z.wzPersonRow = i;
    payroll::ObstSum& sm = *z.oSm;
    sm.SumD();
    sm.SumA();
    // A failure is only a text in oSm; as an exception it stops the gathering, so no file is made
    // with a person silently missing.
    if (!sm.failure().empty())
        throw std::runtime_error(personName(row) + " (" + frame::trimmedOf(row, "zpEgn") + "): " + sm.failure());
    return row;
}

std::string deductionVid(const frame::ZFormc& z, const payroll::Line& line)
{
    // SeekKod counts from 1, and 0 means not found: a result of 3 reads Vid[2].
    const int k = z.oU ? z.oU->SeekKod(line.code()) : 0;
    return k > 0 ? z.oU->Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

Gathered gatherPayees(frame::ZFormc& z, const GatherRule& rule)
{
    if (!z.wzPerson || !z.oSm)
        throw std::logic_error("wzPerson, oSm");
    payroll::ObstSum& sm = *z.oSm;
    Gathered out;
    std::vector<Payee> found;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& row = computePersonAt(z, i);
        // Also counted from 1; a person without this deduction is passed over with no note, as
        // there is nothing to pay.
        const int k = sm.It_VidU(rule.vid);
        if (k <= 0)
            continue;
        const payroll::Line& line = sm.Aku[static_cast<std::size_t>(k - 1)];
        double amount = line.amount();
        if (rule.advance) {
            // Without an advance line the person has no advance to pay.
            if (sm.It_VidU("060") <= 0)
                continue;
            // An advance run takes the account from the line of rule.vid but the amount from
            // NAvans.
            amount = sm.NAvans;
        }
        Payee p;
        p.egn = frame::textOf(row, "zpEgn");
        p.parent = frame::textOf(row, "zpParent");
        p.name = personName(row);
        // A slot that holds no text is read as empty, so a person without an account is refused by
        // checkAccount with its reason.
        p.iban = line(5).isText() ? line(5).asText() : std::string();
        p.bic = line(6).isText() ? line(6).asText() : std::string();
        p.bank = line(8).isText() ? line(8).asText() : std::string();
        p.amount = amount;
        p.line = line;
        if (!siftPayee(p, out.notes, rule.bulgarianOnly))
            continue;
        // The file's own test is optional and runs after siftPayee, so it sees the cleaned name,
        // the rounded amount and the normalised account.
        if (rule.refuse) {
            if (std::string why = rule.refuse(p); !why.empty()) {
                out.notes.leaveOut(p, std::move(why));
                continue;
            }
        }
        found.push_back(std::move(p));
    }
    // Asked once for the whole list; the total is taken afterwards, so it covers just the payees
    // that remain.
    out.payees = settleDoubts(z.prompter(), std::move(found), out.notes);
    for (const Payee& p : out.payees)
        out.total += p.amount;
    // Adding many amounts in binary leaves tiny remainders; rounding brings the total back to
    // whole stotinki.
    out.total = roundHalfAway(out.total, 2);
    return out;
}

std::string Chk_Dub_Iban(const std::vector<Payee>& payees)
{
    // A set, so several lines of one person to one account count once. If persons A and B both use
    // account X, the pairs (X, A) and (X, B) give X two owners and both are listed, next to each
    // other because the set is sorted by account.
    std::set<std::pair<std::string, std::string>> pairs; // (iban, egn), trimmed
    for (const Payee& p : payees)
        pairs.emplace(std::string(text::trim(p.iban)), std::string(text::trim(p.egn)));
    std::map<std::string, int> owners;
    for (const auto& [iban, egn] : pairs)
        ++owners[iban];
    std::string lines;
    for (const auto& [iban, egn] : pairs)
        if (owners[iban] > 1)
            lines += " - " + iban + ", " + egn + "\r\n";
    if (lines.empty())
        return {};
    return "Дублиран IBAN за различни ЕГН-та:\r\n" + lines + "Отстранете проблема.";
}

std::string toCp1251(std::string_view utf8)
{
    return text::utf8ToCp1251(utf8);
}

std::string fixedText(std::string_view utf8, std::size_t width)
{
    // Breaks are replaced here as well, so no value can split a fixed-width line, whatever the
    // caller passes.
    return text::padRight(withoutBreaks(utf8), width);
}

std::string zeroFilled(long long n, std::size_t width)
{
    // A number longer than the width is returned whole: 7 in width 3 gives 007, 1234 gives 1234. A
    // caller with a strict field must check the length, as stotinkiField does.
    std::string digits = std::to_string(n);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

long long stotinki(double leva)
{
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in binary, and a plain cast would give 28.
    return std::llround(leva * 100);
}

std::string withoutBreaks(std::string_view textIn, std::string_view separators)
{
    std::string out(textIn);
    for (char& c : out) {
        // Where char is signed, the bytes of Cyrillic letters are negative and would pass the test
        // below 0x20; as unsigned they are 0x80 or more and stay untouched. Separators are
        // compared byte by byte, so they must be ASCII.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || separators.find(c) != std::string_view::npos)
            c = ' ';
    }
    return out;
}

report::RowList payeeRows(const std::vector<Payee>& payees)
{
    report::RowList rows;
    for (const Payee& p : payees) {
        // A layout can reach a payee's values only by these field names, so renaming one here
        // means changing the layouts that use it.
        expr::FieldMap& r = rows.rows.emplace_back();
        r.set("Egn", data::Value(p.egn));
        r.set("Parent", data::Value(p.parent));
        r.set("Ime", data::Value(p.name));
        r.set("Ska", data::Value(p.iban));
        r.set("Bic", data::Value(p.bic));
        r.set("Banka", data::Value(p.bank));
        r.set("Suma", data::Value(p.amount));
        r.set("ZvIme", data::Value(p.unitName));
        r.set("Osn", data::Value(p.reason));
        r.set("Osn1", data::Value(p.note));
        r.set("VVal", data::Value(p.currency));
    }
    return rows;
}

bool showPayeeList(frame::ZFormc& z, std::string_view layout, const std::vector<Payee>& payees)
{
    // An empty list opens no preview and returns false; otherwise the result is what previewList
    // reports.
    if (payees.empty())
        return false;
    const report::RowList rows = payeeRows(payees);
    report::ListReport r;
    r.layout = "report\\" + std::string(layout);
    r.title = std::string(ListTitle);
    r.kind = 2;
    return report::previewList(z, r, rows);
}

} // namespace kb::payments
