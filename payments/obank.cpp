// Municipal Bank: a control record and a record per payee, 128 characters
// each, records separated by CR LF and none after the last.

#include "frame/currency.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

// Leva with two decimals in 19 characters, the blanks before the digits as zeros.
std::string amount19(double leva, std::string_view who)
{
    // amountField throws BankFileError naming `who` when the amount needs more than 19 characters,
    // so an oversized sum stops the file. 1234.5 ends as twelve zeros followed by "1234.50".
    std::string t = amountField(leva, 19, 2, who);
    for (char& c : t)
        if (c == ' ')
            c = '0';
    return t;
}

} // namespace

ObSettings loadObSettings(const std::filesystem::path& firmFolder)
{
    const ObSettings d;
    const std::filesystem::path file = firmFolder / std::string(ObSettingsFile);
    const bool stored = std::filesystem::exists(file);
    const SettingsFile f = loadSettings(file, {{"OB_Val", d.Val}, {"OB_Ska", d.Ska}, {"OB_File", d.File}, {"OB_Path", d.Path}});
    ObSettings s{f.text("OB_Val"), f.text("OB_Ska"), f.text("OB_File"), f.text("OB_Path")};
    // loadSettings has already put the default in for a missing OB_Path, which hides its absence,
    // so the raw file is read again. Without a stored file the defaults stand as they are.
    if (stored && text::trim(SettingsFile::read(file).text("OB_Path")).empty()) {
        const FolderAndName split = deriveFolder(s.File);
        s.Path = split.folder;
        // The name is replaced only together with a folder: "A:\X.txt" splits into "A:\" and
        // "X.txt".
        if (!split.folder.empty())
            s.File = split.name;
    }
    return s;
}

void saveObSettings(const std::filesystem::path& firmFolder, const ObSettings& s)
{
    SettingsFile f;
    f.set("OB_Val", s.Val);
    f.set("OB_Ska", s.Ska);
    f.set("OB_File", s.File);
    f.set("OB_Path", s.Path);
    f.write(firmFolder / std::string(ObSettingsFile));
}

std::string obFile(const std::vector<Payee>& payees, const ObSettings& s, const ObInputs& in)
{
    // Summed from the payees handed in, so the control record agrees with the records that follow
    // it.
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    const std::string val = fixedText(s.Val, 3);
    std::string out;
    out += "01";
    out += "0000000000";
    // Both record kinds add up to 2 + 10 + 22 + 19 + 3 + 35 + 35 + 2 = 128 characters, so a
    // changed width must be balanced within its record.
    out += fixedText(text::trim(s.Ska), 22);
    out += amount19(total, "общо");
    out += val;
    out += fixedText(withoutBreaks(text::trim(in.controlReason)), 35);
    out += fixedText(withoutBreaks(text::trim(in.controlExplanation)), 35);
    out += "  ";
    for (const Payee& p : payees) {
        out += "\r\n";
        out += "02";
        out += fixedText(p.egn, 10);
        out += fixedText(withoutBreaks(p.iban), 22);
        out += amount19(p.amount, p.name);
        out += val;
        out += fixedText(withoutBreaks(in.reason), 35);
        out += fixedText(withoutBreaks(in.explanation), 35);
        out += "  ";
    }
    // Converted last: the widths count characters, and each one becomes a single byte here,
    // Cyrillic letters included.
    return toCp1251(out);
}

DskRun runOb(frame::ZFormc& z, const ObSettings& given, const ObInputs& in)
{
    frame::Prompter& prompter = z.prompter();
    // Saved before the first step that can refuse, so the user's entries survive a failed run; the
    // currency set below goes into the copy alone.
    saveObSettings(z.firmFolder, given);
    // Paid today: in the currency of the firm's clock, whatever the settings last held.
    ObSettings s = given;
    s.Val = frame::currencyOf(z.oOb ? z.oOb->now().date : Date::today()).code;
    DskRun run;
    try {
        run.file = outputFile(z, s.Path, s.File);
    } catch (const std::exception&) {
        prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    double total = 0;
    {
        // The inner scope puts the main window's person back before finishOfferedRun starts, and
        // also when gathering throws.
        const ReselectAfter reselect(z);
        GatherRule rule;
        rule.vid = "965";
        rule.advance = in.advance;
        Gathered g = gatherPayees(z, rule);
        run.payees = std::move(g.payees);
        run.notes = std::move(g.notes);
        total = g.total;
        // These fields travel with the payee; obFile takes currency and reasons from `s` and `in`
        // instead.
        for (Payee& p : run.payees) {
            p.currency = s.Val;
            p.reason = text::left(in.reason, 35);
            p.note = text::left(in.explanation, 35);
        }
    }
    // The lambda refers to locals of this call and builds the bytes from whatever payee list it is
    // given.
    return finishOfferedRun(z, std::move(run), ObNoPayees, MsgFileNotMade, frame::TitleTransferEnd, "SpisOBank", total,
                            [&](const std::vector<Payee>& payees) { return obFile(payees, s, in); });
}

} // namespace kb::payments
