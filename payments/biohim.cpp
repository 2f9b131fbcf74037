// Biochim: 221 characters a line, one line per personal number and IBAN,
// each carrying the payer's account; no end-of-file mark.

#include <algorithm>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

// A default-built BioSettings supplies the fallbacks handed to loadSettings, so the defaults are
// kept in the struct and not repeated here.
BioSettings loadBioSettings(const std::filesystem::path& firmFolder)
{
    const BioSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(BioSettingsFile),
                                        {{"Bio_Ska", d.Ska}, {"Bio_File", d.File}, {"Bio_Path", d.Path}});
    // The three texts fill the struct by position, so they must stay in the order of its members.
    BioSettings s{f.text("Bio_Ska"), f.text("Bio_File"), f.text("Bio_Path")};
    // No floppy drive here: an empty folder becomes the firm's Banki.
    if (text::trim(s.Path).empty())
        s.Path = d.Path;
    return s;
}

// The keys are the ones loadBioSettings asks for; renaming one here alone would lose that setting
// at the next load.
void saveBioSettings(const std::filesystem::path& firmFolder, const BioSettings& s)
{
    SettingsFile f;
    f.set("Bio_Ska", s.Ska);
    f.set("Bio_File", s.File);
    f.set("Bio_Path", s.Path);
    f.write(firmFolder / std::string(BioSettingsFile));
}

// The field widths add up to the line length: 2 + 22 + 2 + 22 + 15 + 5 x 30 + 8 = 221, with the
// line break on top. A change to one width shifts each field after it.
std::string bioFile(const std::vector<Payee>& payees, const BioSettings& s, std::string_view firmName,
                    std::string_view reason)
{
    std::string out;
    for (const Payee& p : payees) {
        out += "1G";
        out += fixedText(text::trim(s.Ska), 22);
        out += "02";
        out += fixedText(withoutBreaks(p.iban), 22);
        out += amountField(p.amount, 15, 2, p.name);
        out += fixedText(withoutBreaks(text::trim(firmName)), 30);
        out += fixedText(withoutBreaks(reason), 30);
        out += fixedText(p.egn, 30);
        out += std::string(30, ' ');
        out += fixedText(withoutBreaks(p.name), 30);
        out += "00000000";
        out += "\r\n";
    }
    // Converted once at the end, after the fields are cut and padded.
    return toCp1251(out);
}

DskRun runBio(frame::ZFormc& z, const BioSettings& s, bool advance, std::string_view sstr)
{
    frame::Prompter& prompter = z.prompter();
    const std::string reason = periodText(z, advance ? "Аванс " : "Заплата ", advance, "г.");
    // Saved before the folder is tried, so the settings are kept even when the run stops below.
    saveBioSettings(z.firmFolder, s);
    DskRun run;
    try {
        run.file = outputFolder(z, s.Path) / std::string(text::trim(z.oOb->StrModi(s.File)));
    } catch (const std::exception&) {
        prompter.message(BioCannotCreate, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    double total = 0;
    {
        // Both guards end with this block, the narrowing first and the reselection second, before
        // the file is offered.
        const ReselectAfter reselect(z);
        const NarrowedPersons chosen(z, sstr);
        GatherRule rule;
        rule.vid = "970";
        rule.advance = advance;
        // The hook is used to stamp the payment reason on the payee; the text it returns is empty.
        rule.refuse = [&](Payee& p) {
            p.reason = reason;
            return std::string();
        };
        Gathered g = gatherPayees(z, rule);
        total = g.total;
        run.notes = std::move(g.notes);
        // One row per personal number and IBAN, in the order first met.
        for (const Payee& p : g.payees) {
            // Numbers and IBANs are compared trimmed, so padding does not split one payee into two
            // rows.
            auto same = std::find_if(run.payees.begin(), run.payees.end(), [&](const Payee& q) {
                return text::trim(q.egn) == text::trim(p.egn) && text::trim(q.iban) == text::trim(p.iban);
            });
            // A repeated payee adds to the first row, which keeps its own name and other fields:
            // 100.10 and 50.25 become one transfer of 150.35.
            if (same != run.payees.end())
                same->amount = roundHalfAway(same->amount + p.amount, 2);
            else
                run.payees.push_back(p);
        }
    }
    // The run is moved away here, so the file is built from the payees passed to the lambda and
    // not from run.payees.
    return finishOfferedRun(z, std::move(run), BioNoPayees, BioCannotCreate, frame::TitleFailedAttempt, "SpisBioHim",
                            total, [&](const std::vector<Payee>& payees) {
                                return bioFile(payees, s, z.oOb->FirmNm, reason);
                            });
}

} // namespace kb::payments
