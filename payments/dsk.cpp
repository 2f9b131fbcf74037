/*
 * Keeps the settings of a mass-payment file and builds that file from the payroll. runDsk stores
 * the settings, settles the output path, gathers the payees of deduction DskVid and hands
 * finishListedRun a callback that makes the bytes. The path is settled first, so a bad folder
 * stops the run before any payroll is computed. dskFile works from its arguments alone and keeps
 * its text in UTF-8 until one conversion at the end.
 */
#include "payments/dsk.h"

#include "payments/bank_files.h"

#include <cmath>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

std::filesystem::path settingsPath(const std::filesystem::path& firmFolder)
{
    return firmFolder / std::string(DskSettingsFile);
}

std::string upper(std::string_view s)
{
    return text::toUpper(s);
}

} // namespace

DskSettings loadDskSettings(const std::filesystem::path& firmFolder)
{
    const DskSettings d;
    const std::filesystem::path file = settingsPath(firmFolder);
    const bool stored = std::filesystem::exists(file);
    const SettingsFile f = loadSettings(file, {{"PB_VidMPl", d.VidMPl},
                                               {"PB_Ctg", d.Ctg},
                                               {"PB_SkaPl", d.SkaPl},
                                               {"PB_Inf", d.Inf},
                                               {"PB_Path", d.Path}});
    DskSettings s;
    s.VidMPl = f.number("PB_VidMPl", d.VidMPl);
    s.Ctg = f.text("PB_Ctg", d.Ctg);
    s.SkaPl = f.text("PB_SkaPl", d.SkaPl);
    s.Inf = f.text("PB_Inf", d.Inf);
    s.Path = f.text("PB_Path", d.Path);
    // loadSettings has already put the default folder in place of a missing one, so the file is
    // read again to see whether it held a folder itself. With no file at all the defaults stand.
    const SettingsFile raw = SettingsFile::read(file);
    if (stored && text::trim(raw.text("PB_Path")).empty()) {
        const FolderAndName split = deriveFolder(s.Inf);
        s.Path = split.folder;
        if (!split.folder.empty())
            s.Inf = split.name;
    }
    return s;
}

void saveDskSettings(const std::filesystem::path& firmFolder, const DskSettings& s)
{
    SettingsFile f;
    f.set("PB_VidMPl", s.VidMPl);
    f.set("PB_Ctg", s.Ctg);
    f.set("PB_SkaPl", s.SkaPl);
    f.set("PB_Inf", s.Inf);
    f.set("PB_Path", s.Path);
    f.write(settingsPath(firmFolder));
}

std::string dskFile(const std::vector<Payee>& payees, const DskSettings& s, std::string_view firmName,
                    const Date& today, int month, int year)
{
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    std::string out;
    out += "DP";
    out += today.toDtos();
    out += fixedText(text::trim(s.SkaPl), 22);
    out += std::string(6, ' ');
    // Breaks become blanks before the trim, so one at either end of the name is trimmed away too.
    out += fixedText(upper(text::trim(withoutBreaks(firmName))), 38);
    out += "0000";
    out += stotinkiField(total, 14, "общо");
    out += zeroFilled(static_cast<long long>(payees.size()), 6);
    out += std::string(7, ' ');
    out += "\r\n";
    const std::string period = zeroFilled(month, 2) + "." + zeroFilled(year, 4);
    for (const Payee& p : payees) {
        out += "PORD";
        out += fixedText(withoutBreaks(p.iban), 22);
        out += fixedText(upper(withoutBreaks(p.name)), 35);
        out += stotinkiField(p.amount, 14, p.name);
        out += "ЗАПЛАТИ М.";
        out += period;
        out += std::string(53, ' ');
        out += "\r\n";
    }
    return toCp1251(out);
}

DskRun runDsk(frame::ZFormc& z, const DskSettings& s)
{
    frame::Prompter& prompter = z.prompter();
    // Outside the try: a failed save throws to the caller, while a bad path only shows a message
    // and keeps the dialog open.
    saveDskSettings(z.firmFolder, s);
    DskRun run;
    try {
        run.file = outputFile(z, s.Path, s.Inf);
    } catch (const std::exception&) {
        prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    GatherRule rule;
    rule.vid = std::string(DskVid);
    // Gathering moves wzPersonRow from person to person; this guard's destructor selects the
    // page's person again on every way out, exceptions included.
    const ReselectAfter reselect(z);
    Gathered g = gatherPayees(z, rule);
    run.payees = std::move(g.payees);
    run.notes = std::move(g.notes);
    const frame::ZPbl& ob = *z.oOb;
    return finishListedRun(z, std::move(run), DskNoPayees, DskListLayout, [&](const std::vector<Payee>& payees) {
        return dskFile(payees, s, ob.FirmNm, ob.now().date, ob.CurMes, ob.CurGod);
    });
}

} // namespace kb::payments
