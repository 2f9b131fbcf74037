// Central Cooperative Bank: a ';'-separated file of fixed-width fields to
// take to the bank and a CSV for its online banking, the same payees in
// both, one line per personal number and IBAN.

#include <algorithm>
#include <cstdio>

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/iban_tools.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

// Applies withoutBreaks with ';' before setting the width, so the width is measured on the text
// that really goes into the line and the columns stay in place.
std::string field(std::string_view s, std::size_t width)
{
    return fixedText(withoutBreaks(s, ";"), width);
}

// A file name of the settings as a file: a bare name goes into Banki\; a
// name without '.' gets its extension.
std::filesystem::path ckbPath(const frame::ZFormc& z, std::string name, std::string_view extension)
{
    // Trimmed first, because settings values may carry padding that would otherwise end up between
    // the name and its extension. With ".TXT", "ckb07" becomes "ckb07.TXT", while "ckb07.dat"
    // stays as it is.
    name = std::string(text::trim(name));
    if (name.find('.') == std::string::npos)
        name += extension;
    return paths::resolve(z.firmFolder, name);
}

} // namespace

// A default-constructed CkbSettings supplies the value for each key handed to loadSettings. The
// keys must stay the same as in saveCkbSettings, or a saved value would not be found again.
CkbSettings loadCkbSettings(const std::filesystem::path& firmFolder)
{
    const CkbSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(CkbSettingsFile),
                                        {{"CKB_Bic", d.Bic}, {"CKB_Ska", d.Ska}, {"CKB_Inf", d.Inf}, {"CKB_Inf_O", d.InfO}});
    CkbSettings s{f.text("CKB_Bic"), f.text("CKB_Ska"), f.text("CKB_Inf"), f.text("CKB_Inf_O")};
    // A bare name, without colon or slash, is put into the bank folder: "ckb.txt" becomes
    // "Banki\ckb.txt". An empty Inf must stay empty, since runCkb takes that to mean the bank file
    // is not wanted.
    const std::string_view inf = text::trim(s.Inf);
    if (!inf.empty() && inf.find_first_of(":\\/") == std::string_view::npos)
        s.Inf = "Banki\\" + std::string(inf);
    return s;
}

void saveCkbSettings(const std::filesystem::path& firmFolder, const CkbSettings& s)
{
    SettingsFile f;
    f.set("CKB_Bic", s.Bic);
    f.set("CKB_Ska", s.Ska);
    f.set("CKB_Inf", s.Inf);
    f.set("CKB_Inf_O", s.InfO);
    f.write(firmFolder / std::string(CkbSettingsFile));
}

// Builds one line of thirteen fields per payee. The receiver tells the fields apart by position,
// so the blank ones of 10, 10 and 8 characters have to remain in their places.
std::string ckbBankFile(const std::vector<Payee>& groups, const CkbSettings& s, std::string_view firmName,
                        const Date& valueDate)
{
    char date[16];
    // Day, month and year without separators: 5 March 2024 gives "05032024".
    std::snprintf(date, sizeof date, "%02u%02u%04d", valueDate.day(), valueDate.month(), valueDate.year());
    std::string out;
    for (const Payee& p : groups) {
        const std::string fields[] = {
            "DP",
            date,
            field(text::trim(firmName), 28),
            std::string(10, ' '),
            field(text::trim(s.Ska), 22),
            field(text::trim(s.Bic), 8),
            field(p.name, 36),
            std::string(10, ' '),
            std::string(8, ' '),
            field(p.iban, 22),
            field(p.bic, 8),
            amountField(p.amount, 9, 2, p.name),
            field(p.reason, 56),
        };
        // The separator goes before each field but the first, so a line has twelve of them and
        // none at its end.
        for (std::size_t i = 0; i < std::size(fields); ++i)
            out += (i ? ";" : "") + fields[i];
        out += "\r\n";
    }
    return toCp1251(out);
}

// Unlike the bank file, this one has the amount and the name trimmed, while the reason keeps its
// fixed 56 characters. The IBAN is brought to 22 characters before Iban_4 formats it.
std::string ckbOnlineFile(const std::vector<Payee>& groups, const Date& valueDate)
{
    std::string out;
    for (const Payee& p : groups) {
        out += "PN;" + valueDate.toText() + ";" + std::string(text::trim(amountField(p.amount, 20, 2, p.name))) +
               ";" + Iban_4(fixedText(p.iban, 22)) + ";" + std::string(text::trim(withoutBreaks(p.name, ";"))) + ";" +
               field(p.reason, 56) + "\r\n";
    }
    return toCp1251(out);
}

// Saves the settings first, so they are kept even when the run is later refused. Then it checks
// the date and paths, gathers and groups the payees, builds both texts, and only then writes to
// disk.
CkbRun runCkb(frame::ZFormc& z, const CkbSettings& s, const Date& valueDate, std::string_view reason)
{
    frame::Prompter& prompter = z.prompter();
    saveCkbSettings(z.firmFolder, s);
    CkbRun run;
    const bool bank = !text::trim(s.Inf).empty(), online = !text::trim(s.InfO).empty();
    // With both names empty there is nothing to make; the run ends silently with its initial
    // outcome.
    if (!bank && !online)
        return run;
    if (!requireDate(prompter, valueDate, "Вальор/Дата")) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    // Both names are resolved before the payees are gathered, so an unusable path ends the run
    // early.
    try {
        if (bank)
            run.bankFile = ckbPath(z, s.Inf, ".TXT");
        if (online)
            run.onlineFile = ckbPath(z, s.InfO, ".CSV");
    } catch (const std::exception&) {
        prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    {
        // Lives only to the end of this block, so its destructor runs before the messages and the
        // file writing below.
        const ReselectAfter reselect(z);
        GatherRule rule;
        rule.vid = "945";
        // Used for its side effect: it sets the payment reason while the person's row is at hand,
        // and returns an empty text for everyone. Persons of type "14" get the civil contract
        // reason. The cut to 56 matches the field width in both files.
        rule.refuse = [&](Payee& p) {
            const bool civil = z.wzPerson && z.wzPersonRow &&
                               frame::trimmedOf((*z.wzPerson)[*z.wzPersonRow], "zpVidOsig") == "14";
            p.reason = text::left(civil ? CkbCivilReason : reason, 56);
            return std::string();
        };
        Gathered g = gatherPayees(z, rule);
        run.notes = std::move(g.notes);
        std::vector<Payee> groups = groupByPersonAndIban(g.payees);
        // Ordered by personal number, then IBAN, so one person's accounts stand together in both
        // files.
        std::stable_sort(groups.begin(), groups.end(), [](const Payee& a, const Payee& b) {
            return a.egn != b.egn ? a.egn < b.egn : a.iban < b.iban;
        });
        run.payees = std::move(groups);
    }
    // A non-empty result is itself the message to show, and it ends the run before any file is
    // touched.
    if (const std::string dup = Chk_Dub_Iban(run.payees); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::Duplicate;
        return run;
    }
    // The message appears only if somebody was left out, with the notes saying why; otherwise the
    // run ends without one.
    if (run.payees.empty()) {
        if (!run.notes.leftOut.empty())
            prompter.message("Няма данни за предаване в ЦКБ." + notesText(run.notes), frame::Icon::Information,
                             frame::TitleTransferEnd);
        return run;
    }
    // Both files made before either replaces an older one.
    const std::string firm = z.oOb->FirmNm;
    // An empty string means the file is not wanted, while nullopt means making it failed. Once the
    // bank text has failed, the online text is not attempted.
    const std::optional<std::string> bankBytes =
        bank ? fileBytes(prompter, [&] { return ckbBankFile(run.payees, s, firm, valueDate); }) : std::string();
    const std::optional<std::string> onlineBytes =
        bankBytes && online ? fileBytes(prompter, [&] { return ckbOnlineFile(run.payees, valueDate); })
                            : std::optional<std::string>(std::string());
    if (!bankBytes || !onlineBytes) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    // Evaluated left to right: the online file is written only after the bank file has succeeded
    // or was not wanted.
    const bool ok = (!bank || writeFileWhole(run.bankFile, *bankBytes)) &&
                    (!online || writeFileWhole(run.onlineFile, *onlineBytes));
    if (!ok) {
        prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    run.outcome = RunOutcome::Written;
    // Summed over the same grouped payees that went into the files, so the closing total agrees
    // with their lines.
    double total = 0;
    for (const Payee& p : run.payees)
        total += p.amount;
    closeRun(z, run.payees.size(), total, run.notes, valueDate);
    showPayeeList(z, "SpisCKB", run.payees);
    return run;
}

} // namespace kb::payments
