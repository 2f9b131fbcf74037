// Citibank: the pain.001 message or the '#' text of the month's payments.

#include "payments/citi.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/pain001.h"
#include "payments/pir.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

std::string dtos(const Date& d)
{
    return d.toDtos();
}

std::string isoDate(const Date& d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year(), d.month(), d.day());
    return buf;
}

// The number is laid out in a field of 20 with two decimals, so the padding has to be trimmed off.
// The copy into a string is made while the formatted temporary still exists.
std::string money(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or("0.00")));
}

// A value that is not text gives an empty string, so asText is reached only for text values.
std::string textOf(const data::Value& v)
{
    return v.isText() ? v.asText() : std::string();
}

std::string cut(std::string_view v, std::size_t n)
{
    return text::left(v, n);
}

} // namespace

// The firm name, cut to 35, stands as the payer's name among the defaults handed to loadSettings.
// Whether the file exists is noted before loading, and a firm without one gets it created at once
// with the values in force.
CitiSettings loadCitiSettings(const std::filesystem::path& firmFolder, std::string_view firmName)
{
    CitiSettings d;
    d.Frm = text::left(firmName, 35);
    const std::filesystem::path file = firmFolder / std::string(CitiSettingsFile);
    const bool stored = std::filesystem::exists(file);
    const SettingsFile f = loadSettings(file, {{"CT_Frm", d.Frm},
                                               {"CT_Info", d.Info},
                                               {"CT_Ska", d.Ska},
                                               {"CT_Dir", d.Dir},
                                               {"CT_File", d.File},
                                               {"CT_Funds", d.Funds}});
    // The values are given by position, so their order must follow the order of the members of
    // CitiSettings.
    CitiSettings s{f.text("CT_Frm"), f.text("CT_Info"), f.text("CT_Ska"),
                   f.text("CT_Dir"), f.text("CT_File"), f.text("CT_Funds")};
    if (!stored) {
        try {
            // A failure to write here is swallowed: the settings are already in memory, and the
            // dialog can open without the file.
            saveCitiSettings(firmFolder, s);
        } catch (const std::exception&) {
            // Written again by the first run.
        }
    }
    return s;
}

void saveCitiSettings(const std::filesystem::path& firmFolder, const CitiSettings& s)
{
    SettingsFile f;
    f.set("CT_Frm", s.Frm);
    f.set("CT_Info", s.Info);
    f.set("CT_Ska", s.Ska);
    f.set("CT_Dir", s.Dir);
    f.set("CT_File", s.File);
    f.set("CT_Funds", s.Funds);
    f.write(firmFolder / std::string(CitiSettingsFile));
}

// Without a path object or a main folder the client stays empty, which makes citiSubCode choose
// the ordinary layout. The letters are upper-cased because they are compared with an upper-cased
// sub-code. The prefix is left untrimmed, since its exact width counts there.
CitiClient loadCitiClient(const frame::ZFormc& z)
{
    CitiClient c;
    if (!z.oPath || z.oPath->OsnZapDir.empty())
        return c;
    const SettingsFile f = SettingsFile::read(z.oPath->OsnZapDir / std::string(PirPostFile));
    c.prefix = f.text("CT_KPref");
    c.letter1 = text::toUpper(text::trim(f.text("CT_KLit1")));
    c.code1 = std::string(text::trim(f.text("CT_KKod1")));
    c.letter2 = text::toUpper(text::trim(f.text("CT_KLit2")));
    c.code2 = std::string(text::trim(f.text("CT_KKod2")));
    return c;
}

// Tells from the output file's name whether the client variant applies; an empty sub means it does
// not. With a 12-character prefix "ABCDEFGHIJKL", the file "ABCDEFGHIJKLz7#01.txt" gives sub "Z7",
// and unit becomes code1 when letter1 is "Z". A first letter that matches neither setting leaves
// the whole sub as the unit.
CitiSubCode citiSubCode(const CitiClient& c, std::string_view file)
{
    CitiSubCode out;
    // The width test also turns away an empty prefix, which would otherwise match every file name.
    if (text::width(c.prefix) != 12 || file.substr(0, std::min(file.size(), c.prefix.size())) != c.prefix)
        return out;
    const std::string_view rest = file.substr(c.prefix.size());
    // Without a '#' find returns npos, and the whole rest of the name is taken, extension
    // included.
    out.sub = text::toUpper(rest.substr(0, rest.find('#')));
    if (out.sub.empty())
        return out;
    const std::string first = text::left(out.sub, 1);
    if (!c.letter1.empty() && first == c.letter1)
        out.unit = c.code1;
    else if (!c.letter2.empty() && first == c.letter2)
        out.unit = c.code2;
    else
        out.unit = out.sub;
    return out;
}

// Goes through the persons one by one, turns their chosen deduction lines into payments, drops the
// unusable ones into notes, then merges, sorts and names the units. clientOnly leaves out the
// lines of kind "964". Throws logic_error when the person list or the calculation objects are not
// there.
std::vector<CitiPayment> citiPayments(frame::ZFormc& z, std::string_view reason, bool clientOnly, RunNotes& notes)
{
    if (!z.wzPerson || !z.oSm || !z.oU)
        throw std::logic_error("wzPerson, oSm, oU");
    frame::Prompter& prompter = z.prompter();
    payroll::ObstSum& sm = *z.oSm;
    const BankCodes codes = BankCodes::load(z);
    std::vector<CitiPayment> lines;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        // The person must be computed before sm.Aku is read: sm is shared by the whole run, and
        // its lines belong to the person computed last.
        const data::Record& row = computePersonAt(z, i);
        for (const payroll::Line& line : sm.Aku) {
            const std::string vid = deductionVid(z, line);
            if (vid != "963" && vid != "972" && (clientOnly || vid != "964"))
                continue;
            CitiPayment p;
            p.kind = vid;
            p.iban = cut(text::trim(textOf(line(5))), 22);
            p.egn = cut(frame::trimmedOf(row, "zpEgn"), 10);
            p.parent = cut(frame::textOf(row, "zpParent"), 6);
            p.amount = line.amount();
            // A "964" line carries its own name and two reason texts; the other kinds take the
            // person's name and the reason of the run.
            if (vid == "964") {
                p.name = cut(textOf(line(17)), 35);
                p.reason = cut(textOf(line(18)), 35);
                p.reason2 = cut(textOf(line(19)), 35);
            } else {
                p.name = cut(personName(row), 35);
                p.reason = cut(reason, 35);
            }
            // The same checks as every bank's payee: the person is named when left out.
            Payee who;
            // The person's name goes in uncut for the checks and is shortened to 35 only once the
            // payment is accepted.
            who.name = vid == "964" ? p.name : personName(row);
            who.egn = p.egn;
            who.iban = textOf(line(5));
            who.amount = p.amount;
            if (!siftPayee(who, notes))
                continue;
            const BankBranch* b = codes.byIban(who.iban);
            if (!b) {
                notes.leaveOut(who, std::string(ReasonNoBranch));
                continue;
            }
            // Account, amount and name are read back from who, so the payment goes on with the
            // values as they stand after siftPayee.
            p.iban = who.iban;
            p.amount = who.amount;
            p.name = cut(who.name, 35);
            p.reason = withoutBreaks(p.reason);
            p.reason2 = withoutBreaks(p.reason2);
            p.accountDoubt = who.accountDoubt;
            // The first eight characters of a BIC identify the bank; an eleven-character one loses
            // its branch part here.
            p.bic = cut(b->bic, 8);
            lines.push_back(std::move(p));
        }
    }
    // Doubtful accounts are settled before the merge, so a payment dropped here cannot already be
    // part of a group's sum.
    lines = settleDoubtsOf(prompter, std::move(lines), notes,
                           [](const CitiPayment& p) -> const CitiPayment& { return p; });
    std::vector<CitiPayment> groups;
    // Maps EGN and trimmed IBAN to a position in groups. Two lines of one person to one account,
    // say 100.10 and 50.25, become a single payment of 150.35, while a second account of the same
    // person stays separate.
    std::map<std::pair<std::string, std::string>, std::size_t> at;
    for (const CitiPayment& p : lines) {
        const auto key = std::make_pair(p.egn, std::string(text::trim(p.iban)));
        const auto it = at.find(key);
        if (it == at.end()) {
            at.emplace(key, groups.size());
            groups.push_back(p);
            continue;
        }
        CitiPayment& g = groups[it->second];
        g.amount = roundHalfAway(g.amount + p.amount, 2);
        // The greater text wins, so a filled field prevails over an empty one whatever the order
        // of the lines. For kind, "963" with "964" gives "964", and "964" with "972" gives "972";
        // runCiti uses that result to choose the rows for the duplicate check.
        g.bic = std::max(g.bic, p.bic);
        g.name = std::max(g.name, p.name);
        g.reason = std::max(g.reason, p.reason);
        g.reason2 = std::max(g.reason2, p.reason2);
        g.parent = std::max(g.parent, p.parent);
        g.kind = std::max(g.kind, p.kind);
    }
    // Being stable, the sort keeps several accounts of one person in the order in which they were
    // met. The payment numbers in both file formats follow this order.
    std::stable_sort(groups.begin(), groups.end(), [](const CitiPayment& a, const CitiPayment& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.egn < b.egn;
    });
    // nameUnits works on Payee rows, so a parallel list carrying just the parent codes is filled
    // and the names are copied back by index.
    std::vector<Payee> named(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        named[i].parent = groups[i].parent;
    nameUnits(z, named);
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i].unitName = named[i].unitName;
    return groups;
}

// Identifiers are built from the day and a running number: on 5 March 2024 at 09:05:07 the message
// id is "20240305090507" and the first transfer is "STR20240305/000001" with "ZAP20240305/000001".
// One date sets the execution day and the currency of all transfers.
std::string citiXml(const std::vector<CitiPayment>& p, const CitiSettings& s, std::string_view reason,
                    std::string_view taxId, std::string_view payerBic, const CitiMoment& at)
{
    char time[16], clock[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d", at.hour, at.minute, at.second);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    const std::string day = dtos(at.date);
    Pain001 m;
    m.msgId = day + time;
    m.creDtTm = isoDate(at.date) + "T" + clock;
    m.initiator = std::string(text::trim(s.Frm));
    m.taxId = std::string(text::trim(taxId));
    m.pmtInfId = "SAL" + day + "/000001";
    m.clearingChannel = "MPNS";
    m.executionDate = isoDate(at.date);
    m.debtorIban = s.Ska;
    m.debtorBic = std::string(payerBic);
    m.debtorCurrency = frame::currencyOf(at.date).code;
    for (std::size_t i = 0; i < p.size(); ++i) {
        Pain001Transfer t;
        const std::string n = zeroFilled(static_cast<long long>(i + 1), 6);
        t.instrId = "STR" + day + "/" + n;
        t.endToEndId = "ZAP" + day + "/" + n;
        t.amount = p[i].amount;
        t.currency = m.debtorCurrency;
        t.bic = p[i].bic;
        t.name = text::padRight(p[i].name, 35);
        t.iban = p[i].iban;
        t.regulatory = "EGN/" + p[i].egn;
        t.remittance = std::string(reason);
        m.transfers.push_back(std::move(t));
    }
    return pain001Xml(m);
}

// Writes one line per payment, with each field preceded by '#', so the line itself begins with the
// separator. Fields not assigned stay empty but keep their place. No payments give an empty text.
std::string citiText(const std::vector<CitiPayment>& p, const CitiSettings& s, std::string_view reason,
                     std::string_view taxId, const Date& date, const CitiSubCode& client)
{
    const bool variant = !client.sub.empty();
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The variant needs 93 fields because the unit goes into f[92], an index that does not
        // exist in the ordinary 84.
        std::vector<std::string> f(variant ? 93 : 84);
        f[0] = "BG";
        f[1] = "DFT";
        f[2] = dtos(date);
        f[6] = "PO";
        f[7] = frame::currencyOf(date).code;
        f[8] = money(p[i].amount);
        f[10] = s.Ska;
        f[14] = "Resident";
        // Three letters and thirteen digits make a 16-character reference, such as
        // "ZPO0000000000001"; the variant puts the sub-code's first letter in place of the "Z".
        f[23] = (variant ? text::left(client.sub, 1) + "PO" : std::string("ZPO")) +
                zeroFilled(static_cast<long long>(i + 1), 13);
        f[42] = p[i].iban;
        f[43] = std::string(text::trim(p[i].name));
        f[70] = std::string(text::trim(text::left(reason, 35)));
        f[75] = "BISERA";
        f[83] = std::string(text::trim(s.Funds));
        if (variant) {
            f[12] = "BUL";
            f[13] = std::string(text::trim(taxId));
            f[20] = "OUR";
            f[92] = client.unit;
        }
        for (const std::string& v : f)
            out += "#" + withoutBreaks(v, "#");
        out += "\r\n";
    }
    return toCp1251(out);
}

// Runs the whole export: saves the settings, finds the target file, collects the payments, checks
// for duplicates, builds the bytes, writes them and closes the run. run.file is set only after a
// successful write, so an empty path means that nothing was produced.
CitiRun runCiti(frame::ZFormc& z, CitiSettings s, const Date& date, std::string_view sstr)
{
    frame::Prompter& prompter = z.prompter();
    const frame::LocalMoment now = z.oOb ? z.oOb->now() : frame::localNow();
    // An empty date falls back to today, while the time of day is taken from the clock in either
    // case.
    const CitiMoment at{date.isEmpty() ? now.date : date, now.hour, now.minute, now.second};
    // The name is cleaned before saving, so the stored name, the target file and the sub-code all
    // come from the same text. Saving ahead of the checks keeps what was typed even when the run
    // stops early.
    s.File = cleanFileName(s.File);
    saveCitiSettings(z.firmFolder, s);
    CitiRun run;
    const std::string reason = z.oOb ? z.oOb->StrModi(s.Info) : s.Info;
    std::filesystem::path file;
    try {
        // A missing folder and an exception from the path functions both leave file empty and end
        // in the same message. This is the one exit that sets keepOpen.
        if (std::filesystem::is_directory(outputFolder(z, text::trim(s.Dir))))
            file = outputFile(z, text::trim(s.Dir), s.File);
    } catch (const std::exception&) {
    }
    if (file.empty()) {
        prompter.message(CitiNoFolder, frame::Icon::None, frame::TitleAttention);
        run.keepOpen = true;
        return run;
    }
    const BankCodes codes = BankCodes::load(z);
    const BankBranch* payer = codes.byIban(s.Ska);
    const CitiSubCode client = citiSubCode(loadCitiClient(z), s.File);
    {
        // The block limits the narrowing to the collecting of payments. At its end the objects go
        // in reverse order: the narrowing is released first, then reselect runs.
        const ReselectAfter reselect(z);
        const NarrowedPersons only(z, sstr);
        run.payments = citiPayments(z, reason, !client.sub.empty(), run.notes);
    }
    if (run.payments.empty()) {
        prompter.message(std::string(CitiNoPayees) + notesText(run.notes), frame::Icon::None, "няма записи");
        return run;
    }
    std::vector<Payee> checked, listed;
    for (const CitiPayment& p : run.payments) {
        Payee q;
        q.egn = p.egn;
        q.parent = p.parent;
        q.name = p.name;
        q.iban = p.iban;
        q.bic = p.bic;
        q.amount = p.amount;
        q.reason = p.reason;
        q.note = p.reason2;
        q.unitName = p.unitName;
        // Payments of kind "964" are listed but kept out of the duplicate check. The copy into
        // checked must come before q is moved into listed.
        if (p.kind != "964")
            checked.push_back(q);
        listed.push_back(std::move(q));
    }
    // Lines with equal EGN and IBAN are merged by now, so an account still repeated here stands
    // under different EGNs.
    if (const std::string dup = Chk_Dub_Iban(checked); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, "внимание!!!");
        return run;
    }
    const std::string name = file.filename().string();
    // The last three letters of the name choose the format, in any case: "pay.xml" gives the XML
    // message, other endings the '#' text. The length test keeps the subtraction from wrapping on
    // shorter names.
    const bool xml = name.size() >= 3 && text::toUpper(name.substr(name.size() - 3)) == "XML";
    const std::string taxId = z.oOb ? z.oOb->Bulstat : std::string();
    // The content is complete before the target is touched, so a failure while building it leaves
    // an existing file as it was.
    const std::optional<std::string> bytes = fileBytes(prompter, [&] {
        return xml ? citiXml(run.payments, s, reason, taxId, payer ? payer->bic : std::string(), at)
                   : citiText(run.payments, s, reason, taxId, at.date, client);
    });
    if (!bytes)
        return run;
    if (!writeFileWhole(file, *bytes)) {
        prompter.message("грешка при опит за създаване на файл " + file.string() +
                             ". вероятно файла е отворен от друго приложение. прекратявам обработката.",
                         frame::Icon::None, "грешка!");
        return run;
    }
    run.file = file;
    double total = 0;
    for (const CitiPayment& p : run.payments)
        total += p.amount;
    // Reached only once the file is on disk, so a failed or refused run is not closed and shows no
    // payee list.
    closeRun(z, run.payments.size(), total, run.notes, at.date);
    showPayeeList(z, "SpisBulB", listed);
    return run;
}

} // namespace kb::payments
