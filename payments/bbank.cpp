// Bulbank and Raiffeisen: the transfers of salaries, advances and loans, and
// the three layouts of their file.

#include "payments/bbank.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frame/currency.h"
#include "data/table_access.h"
#include "frame/iban.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/dorsek.h"
#include "payments/iban_tools.h"
#include "payroll/kom_salary.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"
#include "report/list_preview.h"

namespace kb::payments {

namespace {

// Day, month and four-digit year: 5 October 2015 gives "05.10.2015" with "." and "05102015" with
// an empty separator. An empty date gives eight blanks, which is the width of the form without
// separators only.
std::string dmy(const Date& d, const char* sep)
{
    if (d.isEmpty())
        return std::string(8, ' ');
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02u%s%02u%s%04d", d.day(), sep, d.month(), sep, d.year());
    return buf;
}

// The message form of a date: 5 October 2015 gives "151005".
std::string yymmdd(const Date& d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02u%02u", d.year() % 100, d.month(), d.day());
    return buf;
}

// Two decimals, no leading blanks.
std::string money(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or("0.00")));
}

// The messages write a decimal comma: 1234.5 becomes "1234,50".
std::string commaMoney(double v)
{
    std::string t = money(v);
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

// `who` goes on to amountField with the value: a person's name for a single transfer, the default
// "общо" for a total.
std::string right(double v, int width, std::string_view who = "общо")
{
    return amountField(v, width, 2, who);
}

// Breaks are taken out before the text is fitted to its width, since a break inside a field would
// split the record and shift all that follows.
std::string field(std::string_view v, std::size_t width)
{
    return fixedText(withoutBreaks(v), width);
}

// A value that is not text counts as empty, so a line without an account reaches checkAccount as
// an empty string.
std::string textOfValue(const data::Value& v)
{
    return v.isText() ? v.asText() : std::string();
}

// Skips the country letters and check digits and takes the next eight characters:
// "BG80BNBG96611020345678" gives "BNBG9661".
std::string code(std::string_view iban)
{
    return text::substr(iban, 4, 8);
}

// Reads digits up to the first other character: " 25/A" gives 25, while "A25" and an empty text
// give 0. bbMessages numbers its transfers from this value.
long long leadingNumber(std::string_view ref)
{
    const std::string_view t = text::trimLeft(ref);
    long long n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

// Breaks are removed here because bbMessages puts each bank's name on a line of its own.
BankNames BankNames::load(const frame::ZFormc& z)
{
    BankNames out;
    const std::filesystem::path folder = frame::templateFolderOf(z);
    try {
        if (!data::tableExists(folder, "Bank_Bic"))
            return out;
        auto table = data::openTable(folder, "Bank_Bic", frame::readOnlyOpen());
        for (const data::Row& row : data::readRows(table))
            out.add(withoutBreaks(frame::trimmedOf(row.record, "Bic")),
                    withoutBreaks(frame::trimmedOf(row.record, "Ime")));
    } catch (const dbf::DbfError&) {
        // Without the table no bank has a name.
    }
    return out;
}

// The blank code is answered before the search, so a row with an empty Bic cannot lend its name to
// an unknown bank. Otherwise the first row with exactly the same code, letter case included, gives
// the name.
std::string BankNames::byBic(std::string_view bic) const
{
    const std::string_view b = text::trim(bic);
    if (b.empty())
        return {};
    for (const auto& [k, name] : m_rows)
        if (k == b)
            return name;
    return {};
}

// Any settings file other than Opis_RF.MEM, whatever its letter case, means Bulbank.
BbBank bbBankOf(std::string_view settingsFile)
{
    return text::equalsNoCase(text::trim(settingsFile), "Opis_RF.MEM") ? BbBank::Raiffeisen : BbBank::Bulbank;
}

std::string bbBankName(BbBank b)
{
    return b == BbBank::Raiffeisen ? "Райфайзен БАНК" : "Булбанк";
}

// The deduction kind whose lines carry the salary account at this bank; bbGather compares it with
// each line's deductionVid.
std::string bbSalaryKind(BbBank b)
{
    return b == BbBank::Raiffeisen ? "967" : "955";
}

// Name of the file in the firm folder whose mere presence makes bbLayout choose the message
// layout.
std::string bbMarker(BbBank b)
{
    return b == BbBank::Raiffeisen ? "RAIFAIZEN" : "MULTICESH";
}

// The defaults in d depend on the bank and the day and are handed to loadSettings; the result is
// then copied field by field into s, with numbers brought into range. A setting added here needs
// its counterpart in saveBbSettings under the same name.
BbSettings loadBbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, BbBank bank,
                          const Date& today)
{
    BbSettings d;
    d.dDog = today;
    d.File = bank == BbBank::Raiffeisen ? "RaiB.Txt" : "BulB.TXT";
    d.Kon = bank == BbBank::Raiffeisen ? "" : "BULBANK";
    const std::filesystem::path file = firmFolder / std::string(settingsFile);
    const bool stored = std::filesystem::exists(file);
    const SettingsFile f = loadSettings(
        file, {{"BB_dDog", d.dDog},     {"BB_BIme", d.BIme},   {"BB_BGrad", d.BGrad}, {"BB_BAdr", d.BAdr},
               {"BB_Spes", d.Spes},     {"BB_UpL", d.UpL},     {"BB_BrPis", double(d.BrPis)},
               {"BB_OsnPlD", d.OsnPlD}, {"BB_Ref", d.Ref},     {"BB_File", d.File},   {"BB_Ska", d.Ska},
               {"BB_Taxa", d.Taxa},     {"BB_Kon", d.Kon},     {"BB_Val", d.Val},     {"BB_OsnPl", d.OsnPl},
               {"BB_SkaMP", d.SkaMP},   {"BB_Dir", d.Dir},     {"BB_Mem", double(d.Mem)},
               {"BB_Paper", double(d.Paper)}, {"BB_EGN", d.EGN}});
    BbSettings s;
    s.dDog = f.date("BB_dDog", today);
    s.BIme = f.text("BB_BIme");
    s.BGrad = f.text("BB_BGrad");
    s.BAdr = f.text("BB_BAdr");
    s.Spes = f.text("BB_Spes");
    s.UpL = f.text("BB_UpL");
    // A stored 12 becomes 9 and a negative number 0. Zero is meaningful: runBBank then ends with a
    // plain message, without letter or list.
    s.BrPis = std::clamp(static_cast<int>(f.number("BB_BrPis", 1)), 0, 9);
    s.OsnPlD = f.text("BB_OsnPlD");
    s.Ref = f.text("BB_Ref");
    s.File = f.text("BB_File");
    s.Ska = f.text("BB_Ska");
    s.Taxa = f.number("BB_Taxa", d.Taxa);
    s.Kon = f.text("BB_Kon");
    s.Val = f.text("BB_Val");
    s.OsnPl = f.text("BB_OsnPl");
    s.SkaMP = f.text("BB_SkaMP");
    s.Dir = f.text("BB_Dir");
    // Kept within the three carriers that bbLetterRow can name.
    s.Mem = std::clamp(static_cast<int>(f.number("BB_Mem", 1)), 1, 3);
    // Accepts the setting as a number or as a logical; saveBbSettings writes it as the number 1 or
    // 0.
    s.Paper = f.number("BB_Paper", 0) != 0 || f.logical("BB_Paper", false);
    s.EGN = f.text("BB_EGN");
    // A stored file without BB_Dir may hold the folder inside BB_File, so the two are split here.
    // The file is read again because f was loaded with a default for BB_Dir and cannot show that
    // the setting was absent. The name is shortened only when a folder was found; otherwise File
    // stays whole.
    if (stored && !SettingsFile::read(file).contains("BB_Dir")) {
        const FolderAndName split = deriveFolder(s.File);
        s.Dir = split.folder;
        if (!split.folder.empty())
            s.File = split.name;
    }
    return s;
}

// Whole numbers and the paper flag are stored as double, the form in which loadBbSettings asks for
// them.
void saveBbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, const BbSettings& s)
{
    SettingsFile f;
    f.set("BB_dDog", s.dDog);
    f.set("BB_BIme", s.BIme);
    f.set("BB_BGrad", s.BGrad);
    f.set("BB_BAdr", s.BAdr);
    f.set("BB_Spes", s.Spes);
    f.set("BB_UpL", s.UpL);
    f.set("BB_BrPis", double(s.BrPis));
    f.set("BB_OsnPlD", s.OsnPlD);
    f.set("BB_Ref", s.Ref);
    f.set("BB_File", s.File);
    f.set("BB_Ska", s.Ska);
    f.set("BB_Taxa", s.Taxa);
    f.set("BB_Kon", s.Kon);
    f.set("BB_Val", s.Val);
    f.set("BB_OsnPl", s.OsnPl);
    f.set("BB_SkaMP", s.SkaMP);
    f.set("BB_Dir", s.Dir);
    f.set("BB_Mem", double(s.Mem));
    f.set("BB_Paper", double(s.Paper ? 1 : 0));
    f.set("BB_EGN", s.EGN);
    f.write(firmFolder / std::string(settingsFile));
}

// Tests for files in the firm folder in a fixed order: the bank's own marker wins over UNICREDIT,
// and UNI_V_P counts only beside UNICREDIT. With none of them the layout is FixWin. The UniCredit
// test does not depend on the bank.
BbLayout bbLayout(const std::filesystem::path& firmFolder, BbBank bank)
{
    const auto has = [&](const char* name) { return std::filesystem::is_regular_file(firmFolder / name); };
    if (has(bbMarker(bank).c_str()))
        return BbLayout::Messages;
    if (has("UNICREDIT"))
        return has("UNI_V_P") ? BbLayout::UniCreditShort : BbLayout::UniCredit;
    return BbLayout::FixWin;
}

// Only the file's presence counts; its content is not read.
bool bbLoanKinds(const std::filesystem::path& firmFolder)
{
    return std::filesystem::is_regular_file(firmFolder / "ZAPLATA_KREDIT");
}

// Walks the persons, and for each the lines of sm.Aku, turning salary and loan lines into payees.
// Refused accounts and unknown branches go to the notes, the rest through take into taken. After
// the loop doubts are settled, totals are summed from what is left, missing bank codes are filled
// in and the list is sorted.
BbTransfers bbGather(frame::ZFormc& z, BbBank bank, BbLayout layout, int kind, const BankCodes& codes,
                     const BankNames& names)
{
    (void)names;
    // These three are dereferenced throughout the loop, so a context without them is a caller's
    // error and not a message to the user.
    if (!z.wzPerson || !z.oSm || !z.oU)
        throw std::logic_error("wzPerson, oSm, oU");
    frame::Prompter& prompter = z.prompter();
    payroll::ObstSum& sm = *z.oSm;
    const std::string salaryKind = bbSalaryKind(bank);
    BbTransfers out;
    // A transfer taken, with what of it is child aid and whether it pays a loan.
    struct Taken {
        // p.amount already includes childAid; the share is kept beside it so that the totals can
        // separate the two later.
        Payee p;
        double childAid = 0;
        bool loan = false;
    };
    std::vector<Taken> taken;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        // Must come before sm is read below, as the lines and sums used there have to belong to
        // this person.
        const data::Record& row = computePersonAt(z, i);
        Payee base;
        base.egn = frame::textOf(row, "zpEgn");
        base.parent = frame::textOf(row, "zpParent");
        base.name = personName(row);
        // A miss is written to the notes with its reason before null is returned, so callers only
        // have to skip the payee.
        const auto branchOf = [&](const Payee& p) -> const BankBranch* {
            const BankBranch* b = codes.byIban(p.iban);
            if (!b)
                out.notes.leaveOut(p, std::string(ReasonNoBranch));
            return b;
        };
        // siftPayee gets the payee and the notes first; a payee it turns down is not added to
        // taken and so enters neither the list nor the totals.
        const auto take = [&](Payee p, double childAid, bool loan) {
            if (!siftPayee(p, out.notes))
                return;
            taken.push_back({std::move(p), roundHalfAway(childAid, 2), loan});
        };
        for (std::size_t j = 0; j < sm.Aku.size(); ++j) {
            const payroll::Line& line = sm.Aku[j];
            const std::string vid = deductionVid(z, line);
            // Kinds 953 and 954 are loan lines for Bulbank only. For Raiffeisen they match neither
            // test and are passed over.
            const bool loan = bank == BbBank::Bulbank && (vid == "953" || vid == "954");
            if (!loan && vid != salaryKind)
                continue;
            Payee p = base;
            p.iban = textOfValue(line(5));
            p.line = line;
            // The check runs on the account as stored, so the note about a refused line shows the
            // user the text that is really in the data. Only an account that passes is normalised.
            if (const AccountVerdict v = checkAccount(p.iban); v.kind == AccountVerdict::Kind::Refused) {
                out.notes.leaveOut(p, v.why);
                continue;
            }
            p.iban = normalAccount(p.iban);
            if (loan) {
                // An advance run (kind 2) pays no loans: the amount is zeroed and the line dropped
                // just below, before a missing branch could be noted for it.
                p.amount = kind == 2 ? 0.0 : line.amount();
                if (p.amount == 0)
                    continue;
                if (layout == BbLayout::Messages) {
                    const BankBranch* b = branchOf(p);
                    if (!b)
                        continue;
                    p.bank = b->name;
                }
                // Kind 1 takes both loan kinds, kind 3 only 954 and kind 4 only 953. For a loan
                // the bank code comes from value 6 of the line.
                if (kind == 1 || (kind == 3 && vid == "954") || (kind == 4 && vid == "953")) {
                    p.bic = std::string(text::trim(textOfValue(line(6))));
                    take(std::move(p), 0, true);
                }
                continue;
            }
            double amount = 0, childAid = 0;
            bool last = false;
            if (kind == 2) {
                // An advance under 060 goes to the account of the salary line. Only when there is
                // none is 061 tried, which may name a second account. With neither, the amount
                // stays 0 and the person is passed over.
                if (sm.It_VidU("060") > 0) {
                    amount = sm.NAvans;
                } else if (const int a = sm.It_VidU("061"); a > 0) {
                    amount = sm.NAvans;
                    // It_VidU gives a position counted from one, with 0 for none, hence the a - 1.
                    // Value 9 of that line holds the second account.
                    const std::string second(text::trim(textOfValue(sm.Aku[static_cast<std::size_t>(a - 1)](9))));
                    // Only an account judged Good replaces the salary account; an empty or
                    // doubtful one leaves the advance where it was.
                    if (checkAccount(second).kind == AccountVerdict::Kind::Good) {
                        p.iban = second;
                        last = true;
                    }
                }
            } else if (z.VKom) {
                // A ten-character personal number and a 22-character IBAN make 32. With other
                // lengths the amount stays 0.
                if (text::width(text::trim(p.egn)) + text::width(p.iban) == 32) {
                    const double r = payroll::Dunel_Rzp(z) + frame::numericOf(row, "RealKom");
                    const double pay = payroll::Dunel_izp(z) + frame::numericOf(row, "KomSum");
                    // Pays no more than r when r is positive: r = 100 and pay = 120 give 100. When
                    // r is zero or negative it sets no limit and pay is taken whole, here 120.
                    amount = r > 0 ? std::min(r, pay) : pay;
                }
            } else {
                amount = line.amount();
                // The child aid is not part of line.amount() here; it is added when p.amount is
                // set, and handed to take separately as well.
                childAid = sm.SumCl6 + sm.SumCl7 + sm.SumCOl;
            }
            bool known = true;
            if (layout == BbLayout::Messages) {
                if (const BankBranch* b = branchOf(p))
                    p.bank = b->name;
                else
                    known = false;
            }
            // An advance run passes over, unnamed, the persons who have no advance.
            const bool payee = kind == 2 ? amount != 0 : kind != 4;
            // Kind 4 takes loans only, so its salary lines stop here. In the other runs except the
            // advance, a zero amount still goes on to take, where siftPayee judges it.
            if (known && payee) {
                p.amount = amount + childAid;
                // Raiffeisen takes the code out of the IBAN itself. For Bulbank it is value 6 of
                // the line, except after a switch to the second account: that value belongs to the
                // first account, so the field stays empty and is filled from Bank_Kod below.
                p.bic = bank == BbBank::Raiffeisen || last ? (bank == BbBank::Raiffeisen ? code(p.iban) : std::string())
                                                           : std::string(text::trim(textOfValue(line(6))));
                take(std::move(p), childAid, false);
            }
            // The advance has gone to the second account, so the person's other lines are left
            // unread; a further salary line would add the same advance again.
            if (last)
                break;
        }
    }
    // Done after the loop, over all persons together, and before the totals, so that a transfer
    // dropped here is not counted. The lambda shows the helper the payee inside each Taken.
    taken = settleDoubtsOf(prompter, std::move(taken), out.notes,
                           [](const Taken& t) -> const Payee& { return t.p; });
    std::vector<Payee> list;
    // Splits each amount again: a salary transfer of 850 with 50 child aid adds 800 to salaries
    // and 50 to childAid. Loan transfers were taken with no child aid, so they go to loans whole.
    for (Taken& t : taken) {
        (t.loan ? out.loans : out.salaries) += t.p.amount - t.childAid;
        out.childAid += t.childAid;
        // The names go in capitals once their Latin letters are plain.
        t.p.name = text::toUpper(t.p.name);
        list.push_back(std::move(t.p));
    }
    out.salaries = roundHalfAway(out.salaries, 2);
    out.childAid = roundHalfAway(out.childAid, 2);
    out.loans = roundHalfAway(out.loans, 2);
    // Fills only empty codes. If Bank_Kod has no row for the account the code stays empty, and
    // bbFixWin then leaves out the fields that depend on it.
    for (Payee& p : list)
        if (text::trim(p.bic).empty())
            if (const BankBranch* b = codes.byIban(p.iban))
                p.bic = b->bic;
    // By unit key, then personal number. The stable sort keeps one person's salary and loan
    // transfers in the order of their lines.
    std::stable_sort(list.begin(), list.end(), [](const Payee& a, const Payee& b) {
        return std::pair(a.parent, a.egn) < std::pair(b.parent, b.egn);
    });
    nameUnits(z, list);
    out.transfers = std::move(list);
    return out;
}

// Writes one leading message with the count and total, then one message for each transfer, each
// closed by "-}" and a form feed. A null prompter leaves out the notices about unnamed banks but
// changes nothing in the text.
std::string bbMessages(const BbTransfers& t, BbBank bank, const BbSettings& s, const BbInputs& in,
                       std::string_view firmName, std::string_view orderingBank, const BankCodes& codes,
                       const BankNames& names, frame::Prompter* prompter)
{
    const bool rf = bank == BbBank::Raiffeisen;
    const std::string own = code(s.Ska);
    const std::string date = yymmdd(in.letter);
    const std::string val(frame::currencyOf(in.payment).code);
    const std::string end = "\r\n";
    std::string out;
    out += std::string("{1:") + (rf ? "T" : "F") + "01" + own + "XXXX0000000000}{2:I198" + own + "XXXXN0000}{4:" + end;
    // Twelve transfers and a letter of 5 October 2015 give ":20:151005TOTAL00012".
    out += ":20:" + date + "TOTAL" + zeroFilled(static_cast<long long>(t.transfers.size()), 5) + end;
    out += ":12:151" + end;
    out += ":77E::B01:" + date + end;
    // The count has ten digits and the total is filled with zeros to 15 characters, comma
    // included: 1234.5 becomes "000000001234,50".
    out += ":B1T:" + zeroFilled(static_cast<long long>(t.transfers.size()), 10) + val +
           text::padLeft(commaMoney(t.total()), 15, '0') + end;
    out += "-}\f";
    // With a Ref of "25" the first transfer is numbered 0000000025 and the next 0000000026. The
    // settings are not changed, so another run with the same Ref starts from the same number.
    long long ref = leadingNumber(s.Ref);
    // Raiffeisen gets the month on a line of its own, Bulbank on the same line, as in "ЗАПЛАТА
    // ОКТОМВРИ 2015".
    const std::string payText = std::string(in.kind == 2 ? "АВАНС" : "ЗАПЛАТА") + (rf ? end : " ") +
                                text::toUpper(in.monthName) + " " + std::to_string(in.year);
    for (const Payee& p : t.transfers) {
        const std::string bcode = code(p.iban);
        std::string bankName;
        // Two lookups: the IBAN leads to the branch, and the branch's bic to the bank's name. If
        // either misses, the transfer is still written, with an empty name line.
        if (const BankBranch* b = codes.byIban(p.iban))
            bankName = names.byBic(b->bic);
        if (bankName.empty() && prompter)
            prompter->message("За лицето " + p.name +
                                  " липсва в наименованието на банката в номенклатурата на банките. Ще бъде пуснато "
                                  "без име!",
                              frame::Icon::Information, frame::TitleStrong);
        out += "{1:F01" + own + "XXXX0000000000}{2:I103" + own + "XXXXN0000}{4:" + end;
        out += ":20:" + date + zeroFilled(ref++, 10) + end;
        out += ":23B:CRED" + end;
        out += ":32A:" + date + val + commaMoney(p.amount) + end;
        out += ":50K:/" + withoutBreaks(s.Ska) + end;
        // Breaks come out before the cut to 35 characters, so that the limit counts only what is
        // printed and the name stays on one line.
        out += text::left(withoutBreaks(text::toUpper(firmName)), 35) + end;
        out += ":52D:" + own + end;
        out += std::string(text::trim(text::left(withoutBreaks(text::toUpper(orderingBank)), 35))) + end;
        out += ":57D:" + bcode + end;
        out += std::string(text::trim(text::left(withoutBreaks(text::toUpper(bankName)), 35))) + end;
        out += ":59:/" + withoutBreaks(p.iban) + end;
        out += std::string(text::trim(text::left(withoutBreaks(p.name), 35))) + end;
        out += ":70:" + payText + end;
        out += rf ? "/NTYPE/000000000000" + end + "/OPNAT/J" + end : "/" + end;
        out += ":71A:SHA" + end;
        out += ":72:/DTYPE/PORD/OPER/BISER" + end;
        out += "/BAEREF/000000000000000000" + end;
        out += std::string(rf ? "/PROL/NORM/MASS/" : "/PROL/NORM") + end;
        out += "-}\f";
    }
    // Converted once at the end, so that the capitals, cuts and padding above work on the text and
    // not on the bytes of the code page.
    return toCp1251(out);
}

// Lines of fixed columns without separators. The first has the end date twice, the account, the
// currency and the total: 8 + 8 + 22 + 3 + 15 = 56 characters. A long transfer line takes 35 + 22
// + 10 + 3 + 15 + 8 = 93; the short one has account, blank and amount, 38.
std::string bbUniCredit(const BbTransfers& t, const BbSettings& s, const BbInputs& in, bool shortForm)
{
    const std::string end = "\r\n";
    std::string out = dmy(in.end, "") + dmy(in.end, "") + field(s.Ska, 22) + field(std::string(frame::currencyOf(in.payment).code), 3) + right(t.total(), 15) + end;
    for (const Payee& p : t.transfers) {
        if (shortForm)
            out += field(p.iban, 22) + " " + right(p.amount, 15, p.name) + end;
        else
            out += field(p.name, 35) + field(p.iban, 22) + field(p.egn, 10) +
                   field(std::string(frame::currencyOf(in.payment).code), 3) + right(p.amount, 15, p.name) +
                   field(p.bic, 8) + end;
    }
    return toCp1251(out);
}

// The first line holds the sender's name, three dates, the count, the total and the account, 103
// characters in all. This relies on all three dates being set, as each must fill ten characters;
// runBBank calls requireDate on them first.
std::string bbFixWin(const BbTransfers& t, const BbSettings& s, const BbInputs& in)
{
    const std::string end = "\r\n";
    std::string out = "FIX WIN " + field(text::toUpper(s.Kon), 7) + " " + dmy(in.letter, "/") + " " +
                      field(text::toUpper(s.Ref), 12) + " " + dmy(in.end, "/") + " " + dmy(in.payment, "/") +
                      text::padLeft(std::to_string(t.transfers.size()), 6) + right(t.total(), 13) + " " +
                      field(s.Ska, 22);
    // The reason adds 40 characters (blank, 3, blank, 35). With a blank OsnPl the line ends after
    // the account rather than being padded.
    if (!text::trim(s.OsnPl).empty())
        out += " " + field(std::string(frame::currencyOf(in.payment).code), 3) + " " + field(text::toUpper(text::trim(s.OsnPl)), 35);
    out += end;
    for (const Payee& p : t.transfers) {
        out += field(p.iban, 22) + " " + field(p.egn, 10) + " " + field(p.name, 35) + " " + right(p.amount, 12, p.name);
        // The basic line is 82 characters; reason and bank code add 80. They are written together
        // or not at all, so a payee without a bank code gets the short line even when OsnPlD is
        // filled.
        if (!text::trim(s.OsnPlD).empty() && !text::trim(p.bic).empty())
            out += " " + field(text::toUpper(text::trim(s.OsnPlD)), 70) + " " + field(p.bic, 8);
        out += end;
    }
    return toCp1251(out);
}

// Child aid and loans are shown as parts of the total, not added to it. Each amount is followed
// directly by currency.glued, so any blank between them has to come from that text.
std::string bbCompletion(std::size_t count, const BbTransfers& t, const frame::Currency& currency)
{
    const std::string c(currency.glued);
    return "Предаването на данните мина успешно. " + countText(count, t.notes) + " на обща стойност " +
           money(t.total()) + c + ", в това число помощи за деца " + money(t.childAid) + c +
           " и за погасяване на кредити " + money(t.loans) + c + notesText(t.notes);
}

// Composes the two paragraphs and the signature block. The first orders the total to be charged,
// the second the fee, Taxa times the number of transfers: 0.15 for 200 transfers gives 30.00.
BbLetter bbLetter(const BbSettings& s, std::string_view firmName, std::size_t count, double total)
{
    const std::string pad(8, ' ');
    const std::string account = Iban_4(s.Ska);
    BbLetter l;
    l.first = pad + "Моля, на основание " + "\"" + "Договор от " + dmy(s.dDog, ".") +
              "г. за обслужване работните заплати на служителите на фирма " + std::string(firmName) +
              " чрез местни дебитни банкови карти в национална валута издадени от " +
              std::string(text::trim(s.BIme)) + " " + "\"" + " да бъдат заверени картовите сметки на служителите " +
              "ни съгласно приложения списък и дискета, като се задължи фирмената ни сметка в лева при Вас № " +
              account + " с обща сума от " + money(total) + " лева.";
    l.second = pad + "Моля, на основание чл.3 ал.(3) от същия договор, да бъде удържана такса в размер на " +
               money(s.Taxa * static_cast<double>(count)) +
               " лева за всеки превод към картова сметка на наш служител, " +
               "като с общата сума бъде задължена нашата левова сметка при Вас № " + account + ".";
    const std::string names(text::trim(s.Spes));
    l.specimens = "/";
    // Each name stands between slashes on its own line: "A,B" becomes "/A/", a line break and
    // "/B/". An empty list gives "//". Going byte by byte is fine in UTF-8, where a comma never
    // occurs inside a longer character.
    for (char c : names) {
        if (c == ',')
            l.specimens += "/\r\n/";
        else
            l.specimens += c;
    }
    l.specimens += "/";
    return l;
}

// Packs the letter into a list of a single row, the form previewList takes. The field names are
// what the report finds its values by, so they must stay in step with its layout.
report::RowList bbLetterRow(const BbSettings& s, const BbInputs& in, const BbLetter& letter, std::size_t count,
                            double total)
{
    report::RowList letterRow;
    expr::FieldMap& r = letterRow.rows.emplace_back();
    r.set("Txt1", data::Value(letter.first));
    r.set("Txt2", data::Value(letter.second));
    r.set("Spes", data::Value(letter.specimens));
    r.set("BIme", data::Value(s.BIme));
    r.set("BGrad", data::Value(s.BGrad));
    r.set("BAdr", data::Value(s.BAdr));
    r.set("UpL", data::Value(s.UpL));
    r.set("EGN", data::Value(s.EGN));
    r.set("SkaMP", data::Value(Iban_4(s.SkaMP)));
    // Mem 3 with Paper set gives "Дискета, хартия"; any value other than 2 or 3 counts as USB.
    r.set("Nositel", data::Value(std::string(s.Mem == 2 ? "CD" : s.Mem == 3 ? "Дискета" : "USB") +
                                 (s.Paper ? ", хартия" : "")));
    r.set("dLetter", data::Value(in.letter));
    r.set("Broj", data::Value(static_cast<double>(count)));
    r.set("Suma", data::Value(total));
    return letterRow;
}

// Runs the cheap checks first (ordering account, file name, folder, dates), then gathers, refuses
// doubled or absent payees, builds the bytes and writes them. Each refusal shows its message and
// returns with an outcome, before anything is written. Letter, list and mass order follow only
// after a written file.
BbRun runBBank(frame::ZFormc& z, BbBank bank, std::string_view settingsFile, const BbSettings& s,
               const BbInputs& in, std::string_view sstr)
{
    frame::Prompter& prompter = z.prompter();
    const std::string banka = bbBankName(bank);
    // Saved before any check, so that what the user typed survives a refused run.
    saveBbSettings(z.firmFolder, settingsFile, s);
    BbRun run;
    // The default for the refusals below, which leave the dialog open for a correction. An empty
    // list and a written file set it anew.
    run.keepOpen = true;
    const BankCodes codes = BankCodes::load(z);
    const BankNames names = BankNames::load(z);
    const BbLayout layout = bbLayout(z.firmFolder, bank);
    // Points into codes, so codes must stay alive and unchanged until the last use. Null is
    // allowed for the layouts other than Messages, which do not write the ordering bank's name.
    const BankBranch* ordering = codes.byIban(s.Ska);
    if (layout == BbLayout::Messages && !ordering) {
        prompter.message("Грешен банков код в сметката на наредителя! Прекратявам Обработката!", frame::Icon::Stop,
                         frame::TitleAttention);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    if (text::trim(s.File).empty()) {
        prompter.message("Въведете пътя и наименованието на файла който искате да създадете и опитайте пак!",
                         frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    const std::string cannot = "Не мога да създам файл за " + banka +
                               ". Проблем с дискетата или дискетното устройство. Отстранете проблема и опитайте пак!";
    // An exception from outputFile is shown as the same message as a missing folder, so to the
    // user both are one problem with the place of the file.
    try {
        run.file = outputFile(z, text::trim(s.Dir), text::trim(s.File));
    } catch (const std::exception&) {
        prompter.message(cannot, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    // The folder is not created here; it must exist before the run goes on to the slow gathering.
    if (!std::filesystem::is_directory(run.file.parent_path())) {
        prompter.message(cannot, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    // The dates each layout writes.
    const bool letterDated = layout != BbLayout::UniCredit && layout != BbLayout::UniCreditShort;
    // Messages needs the letter date, both UniCredit forms the end date, and FixWin all three. The
    // tests stop at the first date refused, so the user is asked about one at a time.
    if ((letterDated && !requireDate(prompter, in.letter, "Дата на писмото")) ||
        (layout != BbLayout::Messages && !requireDate(prompter, in.end, "Крайна дата")) ||
        (layout == BbLayout::FixWin && !requireDate(prompter, in.payment, "Дата плащане"))) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    {
        // The block bounds the two guards: they are undone in reverse order at its end, first the
        // narrowing to sstr, then the reselect. The list is complete by then, and the messages
        // below run with both guards gone.
        const ReselectAfter reselect(z);
        const NarrowedPersons only(z, sstr);
        run.transfers = bbGather(z, bank, layout, in.kind, codes, names);
    }
    const std::vector<Payee>& list = run.transfers.transfers;
    // A doubled IBAN refuses the whole run rather than one payee, and the dialog stays open.
    if (const std::string dup = Chk_Dub_Iban(list); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::Duplicate;
        return run;
    }
    if (list.empty()) {
        prompter.message("Няма данни за предаване в " + banka + "." + notesText(run.transfers.notes),
                         frame::Icon::Information, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NoPayees;
        run.keepOpen = false;
        return run;
    }
    const std::string firmName = z.oOb ? z.oOb->FirmNm : std::string();
    // ordering is not null in the Messages case, because that layout was refused above without it.
    // FixWin leaves the switch and is served by the return after it.
    const std::optional<std::string> bytes = fileBytes(prompter, [&] {
        switch (layout) {
        case BbLayout::Messages:
            return bbMessages(run.transfers, bank, s, in, firmName, ordering->name, codes, names, &prompter);
        case BbLayout::UniCredit:
        case BbLayout::UniCreditShort:
            return bbUniCredit(run.transfers, s, in, layout == BbLayout::UniCreditShort);
        case BbLayout::FixWin:
            break;
        }
        return bbFixWin(run.transfers, s, in);
    });
    // fileBytes has already told the user why, so no second message is shown here.
    if (!bytes) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    if (!writeFileWhole(run.file, *bytes)) {
        prompter.message(cannot, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    run.outcome = RunOutcome::Written;
    const std::string done = bbCompletion(list.size(), run.transfers, frame::currencyOf(in.payment));
    run.keepOpen = false;
    // With no copies asked for, the run ends here without the question, and without the mass order
    // too.
    if (s.BrPis <= 0) {
        prompter.message(done, frame::Icon::Information, frame::TitleTransferEnd);
        return run;
    }
    // No skips only the letter and the list; the mass order below is still shown.
    if (prompter.ask(done + " Желаете ли разпечатване на Придружително писмо и списък?", frame::Answer::Yes,
                     frame::Icon::Question, frame::TitleTransferEnd) == frame::Answer::Yes) {
        const BbLetter letter = bbLetter(s, firmName, list.size(), run.transfers.total());
        const report::RowList letterRow = bbLetterRow(s, in, letter, list.size(), run.transfers.total());
        const report::RowList rows = payeeRows(list);
        const std::string subject = "Придружително писмо и списък за масово плащане";
        // Letter and list alternate, so that each copy is a complete set: two copies open up to
        // four previews. Only previews that really opened are counted.
        for (int i = 0; i < s.BrPis; ++i) {
            report::ListReport lr{"report\\PPisBulB", subject, 2, {}};
            if (report::previewList(z, lr, letterRow))
                ++run.previews;
            report::ListReport lst{"report\\SpisBulB", subject, 2, {}};
            if (report::previewList(z, lst, rows))
                ++run.previews;
        }
    }
    MassOrder order{firmName, "БИСЕРА", std::string(frame::currencyOf(in.payment).code), "USB", run.transfers.total(), list.size(), in.letter};
    // The ordering account may have no branch in Bank_Kod, in which case the order gets an empty
    // bank code.
    if (showMassOrder(z, "NarMasPl_BB", ordering ? ordering->bic : std::string(), text::trim(s.Ska), order))
        ++run.previews;
    // After a written file the dialog stays open only if at least one preview was shown.
    run.keepOpen = run.previews > 0;
    return run;
}

} // namespace kb::payments
