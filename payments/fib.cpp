// First Investment Bank: a blank-separated text, 108 characters a line,
// named after the banking date and the running number of the day.

#include <cstdio>

#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

FibSettings loadFibSettings(const std::filesystem::path& firmFolder)
{
    const FibSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(FibSettingsFile),
                                        {{"FI_Path", d.Path}, {"FI_SkaPl", d.SkaPl}, {"FI_Inf", d.Inf}});
    // No fallback values are needed here, since loadSettings has set all three names.
    return {f.text("FI_Path"), f.text("FI_SkaPl"), f.text("FI_Inf")};
}

void saveFibSettings(const std::filesystem::path& firmFolder, const FibSettings& s)
{
    SettingsFile f;
    f.set("FI_Path", s.Path);
    f.set("FI_SkaPl", s.SkaPl);
    f.set("FI_Inf", s.Inf);
    f.write(firmFolder / std::string(FibSettingsFile));
}

std::string fibFileName(const Date& d, int number)
{
    std::string date = "      ";
    if (!d.isEmpty()) {
        char buf[16];
        // 15 March 2024 with number 2 gives O150324p.dp2; the remainder by 100 keeps the last two
        // digits of the year.
        std::snprintf(buf, sizeof buf, "%02u%02u%02d", d.day(), d.month(), d.year() % 100);
        date = buf;
    }
    return "O" + date + "p.dp" + std::to_string(number);
}

std::string fibFile(const std::vector<Payee>& payees, std::string_view reason)
{
    std::string out;
    for (const Payee& p : payees) {
        // The fields and the three blanks make 22 + 1 + 13 + 1 + 35 + 1 + 35 = 108 characters
        // before the CR LF.
        out += fixedText(withoutBreaks(p.iban), 22);
        out += ' ';
        // Throws when the amount does not fit 13 characters, so a cut figure cannot get into the
        // file.
        out += amountField(p.amount, 13, 2, p.name);
        out += ' ';
        out += fixedText(withoutBreaks(p.name), 35);
        out += ' ';
        out += fixedText(withoutBreaks(reason), 35);
        out += "\r\n";
    }
    return toCp1251(out);
}

DskRun runFib(frame::ZFormc& z, FibSettings s, const Date& bankingDate, int number, std::string_view sstr)
{
    frame::Prompter& prompter = z.prompter();
    s.Inf = std::string(text::trim(s.Inf));
    // The template is saved, trimmed but not expanded; the text from StrModi goes only into the
    // payment lines, so it is worked out anew at the next run.
    saveFibSettings(z.firmFolder, s);
    const std::string reason = text::padRight(z.oOb->StrModi(s.Inf), 35);
    DskRun run;
    // Checked before the name is built, because fibFileName accepts an empty date and puts six
    // blanks in its place.
    if (!requireDate(prompter, bankingDate, "Дата банкиране")) {
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    try {
        run.file = outputFolder(z, s.Path) / fibFileName(bankingDate, number);
    } catch (const std::exception&) {
        prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    {
        // The block ends before the file is made, and its guards unwind in reverse order: chosen
        // puts the full person list back, then reselect finds the page's person in it. Declared
        // the other way round, the person would be sought in the narrowed list.
        const ReselectAfter reselect(z);
        const NarrowedPersons chosen(z, sstr);
        GatherRule rule;
        rule.vid = "974";
        Gathered g = gatherPayees(z, rule);
        run.payees = std::move(g.payees);
        run.notes = std::move(g.notes);
    }
    return finishListedRun(z, std::move(run), FibNoPayees, DskListLayout,
                           [&](const std::vector<Payee>& payees) { return fibFile(payees, reason); });
}

} // namespace kb::payments
