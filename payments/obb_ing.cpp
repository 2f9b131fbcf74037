// United Bulgarian Bank and ING: the payees of the whole firm grouped per
// personal number and IBAN, each one's bank found in Bank_Kod.

#include <cstdio>
#include <functional>
#include <map>

#include "frame/currency.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "data/table_access.h"
#include "payments/bank_files.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

// Keeps the blank padding of the fixed field; an amount wider than `width` throws BankFileError
// naming `who`.
std::string amountText(double leva, int width, std::string_view who)
{
    return amountField(leva, width, 2, who);
}

// The 20 characters are only an upper limit, since the padding is trimmed off: 1234.5 gives
// "1234.50".
std::string bare(double leva)
{
    return std::string(text::trim(amountText(leva, 20, {})));
}

// A line of the message form: no text inside it starts another.
std::string lineOf(std::string_view t)
{
    return withoutBreaks(t) + "\r\n";
}

// 5 March 2024 gives "05032024".
std::string ddmmyyyy(const Date& d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u%02u%04d", d.day(), d.month(), d.year());
    return buf;
}

// The payees of kind `vid` with a known branch (the others noted), grouped.
std::vector<Payee> gatherGrouped(frame::ZFormc& z, std::string_view vid, const BankCodes& banks,
                                 std::string_view reason, RunNotes& notes)
{
    // Declared first so that it is destroyed last: the selected person comes back after the walk,
    // also when a month cannot be computed.
    const ReselectAfter reselect(z);
    GatherRule rule;
    rule.vid = std::string(vid);
    // Called after siftPayee, so the IBAN looked up is already normalized. A returned text leaves
    // the payee out with that reason; the empty text takes the payee.
    rule.refuse = [&](Payee& p) {
        const BankBranch* b = banks.byIban(p.iban);
        if (!b)
            return std::string(ReasonNoBranch);
        // The branch found in the table replaces whatever code and bank name the deduction line
        // carried.
        p.bic = b->bic;
        p.bank = b->name;
        p.name = text::left(p.name, 35);
        p.reason = std::string(reason);
        return std::string();
    };
    Gathered g = gatherPayees(z, rule);
    notes = std::move(g.notes);
    // Grouping waits for the whole walk because one person's employments may lie apart in it. Two
    // employments paid to one IBAN become one row, and the files count rows, not employments.
    std::vector<Payee> grouped = groupByPersonAndIban(g.payees);
    nameUnits(z, grouped);
    return grouped;
}

// The run's common end: no payee, doubled IBANs, the file, the closing
// message, the list.
DskRun finishGrouped(frame::ZFormc& z, DskRun run, std::string_view noPayees,
                     const std::function<std::string(const std::vector<Payee>&)>& bytes)
{
    // Each check returns before the disk is touched, and `outcome` tells the caller which one
    // stopped the run. The payees left out are listed even when nobody remains.
    frame::Prompter& prompter = z.prompter();
    if (run.payees.empty()) {
        prompter.message(std::string(noPayees) + notesText(run.notes), frame::Icon::None, TitleNoRecords);
        run.outcome = RunOutcome::NoPayees;
        return run;
    }
    // Grouping joins rows of the same person only, so an IBAN shared by two personal numbers still
    // stands in two rows and is refused here.
    if (const std::string dup = Chk_Dub_Iban(run.payees); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, frame::TitleStrong);
        run.outcome = RunOutcome::Duplicate;
        return run;
    }
    // The complete contents are built in memory first, so an amount too wide for its field stops
    // the run while an older file is still untouched.
    const std::optional<std::string> made = fileBytes(prompter, [&] { return bytes(run.payees); });
    if (!made) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    if (!writeFileWhole(run.file, *made)) {
        prompter.message(msgCannotCreate(run.file), frame::Icon::None, frame::TitleError);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    run.outcome = RunOutcome::Written;
    // Added up from the grouped rows, whose amounts siftPayee rounded before grouping, so the
    // message shows the same total as the file.
    double total = 0;
    for (const Payee& p : run.payees)
        total += p.amount;
    closeRun(z, run.payees.size(), total, run.notes);
    // The result is ignored: the file is already written, and a list that was not shown does not
    // change the outcome.
    showPayeeList(z, "SpisBulB", run.payees);
    return run;
}

// The run's file in the folder; false, with the creation message, when the
// folder cannot be reached.
bool placeFile(frame::ZFormc& z, DskRun& run, const std::string& dir, const std::string& file)
{
    // outputFile throws for a folder out of reach and for a name that would lie outside the
    // folder. Both end in the same message, built from the settings because `run.file` has no
    // value yet.
    try {
        run.file = outputFile(z, dir, file);
        return true;
    } catch (const std::exception&) {
        z.prompter().message(msgCannotCreate(dir + file), frame::Icon::None, frame::TitleError);
        run.outcome = RunOutcome::NotMade;
        return false;
    }
}

} // namespace

// Removes separators, drive colons and blanks so that the name cannot carry a folder of its own:
// "A:\my file.txt" becomes "Amyfile.txt". Going byte by byte is harmless to UTF-8, where these
// ASCII values never occur inside a longer character.
std::string cleanFileName(std::string_view name)
{
    std::string out;
    for (char c : name)
        if (c != '\\' && c != '/' && c != ':' && c != ' ')
            out += c;
    return out;
}

// --- United Bulgarian Bank ------------------------------------------------------

ObbSettings loadObbSettings(const std::filesystem::path& firmFolder)
{
    const ObbSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(ObbSettingsFile),
                                        {{"OBB_SkaR", d.SkaR}, {"OBB_Osn", d.Osn}, {"OBB_Dir", d.Dir}, {"OBB_File", d.File}});
    // The braces fill the struct by position, so this order must follow the order of its fields.
    return {f.text("OBB_SkaR"), f.text("OBB_Osn"), f.text("OBB_Dir"), f.text("OBB_File")};
}

void saveObbSettings(const std::filesystem::path& firmFolder, const ObbSettings& s)
{
    SettingsFile f;
    f.set("OBB_SkaR", s.SkaR);
    f.set("OBB_Osn", s.Osn);
    f.set("OBB_Dir", s.Dir);
    f.set("OBB_File", s.File);
    f.write(firmFolder / std::string(ObbSettingsFile));
}

// Builds a heading line of 8 + 22 + 21 + 5 = 56 characters and a line of 8 + 22 + 10 + 35 + 15 +
// 70 = 160 for each payee. Unlike the Municipal Bank's records, every line here ends with CR LF,
// the last one too.
std::string obbFile(const std::vector<Payee>& payees, const ObbSettings& s, std::string_view reason, const Date& date)
{
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    std::string out = date.toDtos() + fixedText(text::trim(s.SkaR), 22) + amountText(total, 21, "общо");
    // Right-aligned in five places: 12 payees give three blanks and "12".
    char count[8];
    std::snprintf(count, sizeof count, "%5zu", payees.size());
    out += count;
    out += "\r\n";
    for (const Payee& p : payees) {
        out += fixedText(p.bic, 8);
        out += fixedText(withoutBreaks(p.iban), 22);
        out += fixedText(p.egn, 10);
        out += fixedText(withoutBreaks(p.name), 35);
        // The payee's name goes along for the error text, should the amount not fit in 15
        // characters.
        out += amountText(p.amount, 15, p.name);
        out += fixedText(withoutBreaks(reason), 70);
        out += "\r\n";
    }
    return toCp1251(out);
}

DskRun runObb(frame::ZFormc& z, ObbSettings s, const Date& date)
{
    // Cleaned before saving, so the stored name and the one used for the output are the same.
    s.File = cleanFileName(s.File);
    saveObbSettings(z.firmFolder, s);
    // The settings keep the template; only this run uses the expanded text, the same for every
    // payee.
    const std::string reason = z.oOb->StrModi(s.Osn);
    DskRun run;
    // The date and the folder are checked before gathering, so a refusal costs no payroll
    // computation.
    if (!requireDate(z.prompter(), date, "Дата")) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    if (!placeFile(z, run, s.Dir, s.File))
        return run;
    // The temporary BankCodes lives until this statement ends, which is enough: gatherGrouped
    // copies the branch code and name into each payee.
    run.payees = gatherGrouped(z, "985", BankCodes::load(z), reason, run.notes);
    return finishGrouped(z, std::move(run), ObbNoPayees, [&](const std::vector<Payee>& payees) { return obbFile(payees, s, reason, date); });
}

// --- ING ------------------------------------------------------------------------------

IngSettings loadIngSettings(const std::filesystem::path& firmFolder)
{
    const IngSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(IngSettingsFile),
                                        {{"ING_SkaR", d.SkaR},
                                         {"ING_Osn", d.Osn},
                                         {"ING_Dir", d.Dir},
                                         {"ING_File", d.File},
                                         {"ING_Txt", 0.0}});
    // The flag is stored as a number, and any value but 0 selects the tab-separated form; a file
    // without it gives the tagged form.
    return {f.text("ING_SkaR"), f.text("ING_Osn"), f.text("ING_Dir"), f.text("ING_File"), f.number("ING_Txt") != 0};
}

void saveIngSettings(const std::filesystem::path& firmFolder, const IngSettings& s)
{
    SettingsFile f;
    f.set("ING_SkaR", s.SkaR);
    f.set("ING_Osn", s.Osn);
    f.set("ING_Dir", s.Dir);
    f.set("ING_File", s.File);
    f.set("ING_Txt", s.Txt ? 1.0 : 0.0);
    f.write(firmFolder / std::string(IngSettingsFile));
}

// Writes one of two forms chosen by `s.Txt`: a tab-separated line per payee, or a heading followed
// by a block of tagged lines per payee.
std::string ingFile(const std::vector<Payee>& payees, const IngSettings& s, std::string_view reason,
                    const Date& date, std::string_view timeHhmmss, std::string_view firmName, const BankCodes& banks)
{
    // Tabs are blanked along with line breaks because the tab separates columns in the first form;
    // the tagged form uses the same text.
    const std::string why(text::trim(withoutBreaks(reason, "\t")));
    std::string out;
    // Six columns without heading or total: date, name, amount, IBAN, reason and the first two
    // characters of the IBAN.
    if (s.Txt) {
        for (const Payee& p : payees) {
            out += ddmmyyyy(date) + "\t" + std::string(text::trim(withoutBreaks(p.name, "\t"))) + "\t" +
                   std::string(text::trim(amountText(p.amount, 20, p.name))) + "\t" + withoutBreaks(p.iban, "\t") +
                   "\t" + why + "\t" + withoutBreaks(text::left(p.iban, 2), "\t") + "\r\n";
        }
        return toCp1251(out);
    }
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    // Drops the century: "20240305" becomes "240305".
    const std::string yymmdd = date.toDtos().substr(2);
    const std::string payerCode = text::substr(s.SkaR, 4, 8);
    const BankBranch* payerBank = banks.byIban(s.SkaR);
    // A branch not found gives an empty name; lineOf still ends its line, so the block keeps its
    // number of lines.
    auto bankName = [](const BankBranch* b) {
        return b ? text::toUpper(text::trim(text::left(b->name, 35))) : std::string();
    };
    out += lineOf(":01:F0" + ddmmyyyy(date) + std::string(timeHhmmss));
    out += lineOf(":02:" + bare(total));
    out += lineOf(":03:" + std::to_string(payees.size()));
    int n = 0;
    for (const Payee& p : payees) {
        char seq[16];
        // Numbered from 1 in file order: the third payee gets ":20:B00003".
        std::snprintf(seq, sizeof seq, "%05d", ++n);
        const std::string code = text::substr(p.iban, 4, 8);
        out += "\r\n";
        out += lineOf(":20:B" + std::string(seq));
        out += ":23B:CRED\r\n";
        // The currency is the one valid on the payment date, not on the day the file is made.
        out += lineOf(":32A:" + yymmdd + std::string(frame::currencyOf(date).code) +
                      std::string(text::trim(amountText(p.amount, 20, p.name))));
        out += lineOf(":50K:/" + std::string(text::trim(s.SkaR)));
        // Breaks become blanks before the cut to 35, so the firm's name stays on one line.
        out += lineOf(text::toUpper(text::left(withoutBreaks(firmName), 35)));
        out += ":52D:\r\n";
        out += lineOf(payerCode);
        out += lineOf(bankName(payerBank));
        out += ":57D:\r\n";
        out += lineOf(code);
        // gatherGrouped took only payees whose branch is in this same table, so a payee gathered
        // there has a name here.
        out += lineOf(bankName(banks.byIban(p.iban)));
        out += lineOf(":59:/" + p.iban);
        out += lineOf(text::trim(text::left(withoutBreaks(p.name), 35)));
        out += lineOf(":70:" + why);
        out += ":71A:SHA\r\n";
        out += ":72:/DTYPE/PORD/RINGS\r\n";
    }
    return toCp1251(out);
}

DskRun runIng(frame::ZFormc& z, IngSettings s, const Date& date)
{
    s.File = cleanFileName(s.File);
    saveIngSettings(z.firmFolder, s);
    const std::string reason = z.oOb->StrModi(s.Osn);
    DskRun run;
    if (!requireDate(z.prompter(), date, "Дата")) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    if (!placeFile(z, run, s.Dir, s.File))
        return run;
    // Kept in a variable because the table is needed twice: while gathering and again when ingFile
    // looks up the bank names.
    const BankCodes banks = BankCodes::load(z);
    run.payees = gatherGrouped(z, "987", banks, reason, run.notes);
    // Read once, after the walk and its questions, so the heading carries the time just before the
    // file is built.
    const frame::LocalMoment now = z.oOb->now();
    char hhmmss[16];
    std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", now.hour, now.minute, now.second);
    // The lambda holds references to `banks`, `hhmmss` and `reason`; that works because
    // finishGrouped calls it before this function returns.
    return finishGrouped(z, std::move(run), IngNoPayees,
                         [&](const std::vector<Payee>& payees) {
                             return ingFile(payees, s, reason, date, hhmmss, z.oOb->FirmNm, banks);
                         });
}

} // namespace kb::payments
