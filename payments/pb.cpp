// Postal Bank and Allianz Bank: one deduction kind each, the same file.

#include "payments/pb.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "frame/currency.h"
#include "frame/iban.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payments/dorsek.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

std::string ymd(const Date& d)
{
    // An empty date gives an empty field, as happens with a payment that has no day of execution.
    return d.isEmpty() ? std::string() : d.toDtos();
}

std::string money(double v, std::string_view who = {})
{
    // The amount is formatted for a width of 20 and stripped of its padding, since the fields here
    // end at a ';' and have no fixed width: 1500.5 becomes 1500.50.
    return std::string(text::trim(amountField(v, 20, 2, who)));
}

// A field and its ';'; the separator, CR and LF inside it become blanks.
std::string f(std::string_view v)
{
    return withoutBreaks(v, ";") + ";";
}

} // namespace

bool pbIsPostal(std::string_view settingsFile)
{
    // This answer selects both the bank's name and the deduction kind, so a renamed settings file
    // changes which deductions are gathered.
    return text::equalsNoCase(text::trim(settingsFile), "OPIS_PB.MEM");
}

std::string pbBankName(bool postal)
{
    return postal ? "Българска Пощенска Банка" : "ТБ Алианц България АД";
}

std::string pbKind(bool postal)
{
    // Used as the kind in the gathering rule of runPb.
    return postal ? "950" : "951";
}

PbSettings loadPbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile,
                          std::string_view firmName)
{
    PbSettings d;
    d.Firma = text::left(firmName, 26);
    const std::filesystem::path file = firmFolder / std::string(settingsFile);
    // Asked before the settings are loaded, so that the folder is derived below just for a file
    // that was already there.
    const bool stored = std::filesystem::exists(file);
    const SettingsFile v = loadSettings(file, {{"PB_OpMPl", d.OpMPl},
                                               {"PB_VidMPl", d.VidMPl},
                                               {"PB_ObsBnk", d.ObsBnk},
                                               {"PB_Firma", d.Firma},
                                               {"PB_SkaPl", d.SkaPl},
                                               {"PB_VidVal", d.VidVal},
                                               {"PB_OsnPl", d.OsnPl},
                                               {"PB_VidPl", d.VidPl},
                                               {"PB_Inf", d.Inf},
                                               {"PB_Path", d.Path},
                                               {"PB_PlSys", double(d.PlSys)},
                                               {"PB_Mem", double(d.Mem)}});
    PbSettings s;
    s.OpMPl = v.text("PB_OpMPl");
    s.VidMPl = v.text("PB_VidMPl");
    s.ObsBnk = v.text("PB_ObsBnk");
    s.Firma = v.text("PB_Firma");
    s.SkaPl = v.text("PB_SkaPl");
    s.VidVal = v.text("PB_VidVal");
    s.OsnPl = v.text("PB_OsnPl");
    s.VidPl = v.text("PB_VidPl");
    s.Inf = v.text("PB_Inf");
    s.Path = v.text("PB_Path");
    // Kept within 1 to 3 because PlSys - 1 indexes PbSystems: a stored 0 becomes 1 and a 7 becomes
    // 3.
    s.PlSys = std::clamp(static_cast<int>(v.number("PB_PlSys", 1)), 1, 3);
    s.Mem = std::clamp(static_cast<int>(v.number("PB_Mem", 1)), 1, 3);
    // A stored file without a folder may carry the whole path in PB_Inf. It is split here, so that
    // C:\BANK\INF.TXT leaves INF.TXT as the name and its folder in Path. A plain name yields no
    // folder and stays as it is.
    if (stored && text::trim(SettingsFile::read(file).text("PB_Path")).empty()) {
        const FolderAndName split = deriveFolder(s.Inf);
        s.Path = split.folder;
        if (!split.folder.empty())
            s.Inf = split.name;
    }
    return s;
}

void savePbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, const PbSettings& s)
{
    // The names must match those in loadPbSettings, or a setting would come back as its default.
    SettingsFile v;
    v.set("PB_OpMPl", s.OpMPl);
    v.set("PB_VidMPl", s.VidMPl);
    v.set("PB_ObsBnk", s.ObsBnk);
    v.set("PB_Firma", s.Firma);
    v.set("PB_SkaPl", s.SkaPl);
    v.set("PB_VidVal", s.VidVal);
    v.set("PB_OsnPl", s.OsnPl);
    v.set("PB_VidPl", s.VidPl);
    v.set("PB_Inf", s.Inf);
    v.set("PB_Path", s.Path);
    v.set("PB_PlSys", double(s.PlSys));
    v.set("PB_Mem", double(s.Mem));
    v.write(firmFolder / std::string(settingsFile));
}

// The payment's currency: that of the day of execution, or of compiling when none is given.
std::string pbCurrency(const PbInputs& in)
{
    // The currency follows from the date and not from the VidVal setting, so the same settings
    // serve payments in different currencies.
    return std::string(frame::currencyOf(in.execution.isEmpty() ? in.compiled : in.execution).code);
}

std::string pbFile(const std::vector<Payee>& payees, const PbSettings& s, const PbInputs& in)
{
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    // Choice 3 gives an empty text, which still takes up its field in the payee records.
    const std::string system(PbSystems[std::clamp(s.PlSys, 1, 3) - 1]);
    // The header has ten fields, the last one empty. Its total and count come from the same payees
    // that are written below, so they agree with the records.
    std::string out = f(s.OpMPl) + f(s.VidMPl) + f(ymd(in.compiled)) + f(s.ObsBnk) + f(s.SkaPl) +
                      f(text::trim(s.Firma)) + f(pbCurrency(in)) + f(money(total)) + f(std::to_string(payees.size())) + f("");
    for (const Payee& p : payees) {
        // The line break comes before a payee's record, which is why none follows the last one.
        out += "\r\n";
        // Eleven fields in a fixed order; the empty one after the reason holds its place, and
        // leaving it out would shift the system, the payment kind and the date.
        out += f(s.VidMPl) + f(text::left(p.name, 35)) + f(p.bic) + f(p.iban) + f(text::trim(p.bank)) +
               f(money(p.amount, p.name)) + f(text::left(p.reason, 70)) + f("") + f(system) + f(s.VidPl) +
               f(ymd(in.execution));
    }
    // Capitals are made while the text is still in the program's own encoding; the conversion to
    // Windows-1251 comes last.
    return toCp1251(text::toUpper(out));
}

PbRun runPb(frame::ZFormc& z, bool postal, std::string_view settingsFile, const PbSettings& s, const PbInputs& in,
            std::string_view sstr)
{
    frame::Prompter& prompter = z.prompter();
    // Saved before any check, so what the user entered is kept even when the run is refused.
    savePbSettings(z.firmFolder, settingsFile, s);
    PbRun run;
    if (!requireDate(prompter, in.compiled, "Дата на съставяне")) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    try {
        // The target is settled before the payees are gathered, so a bad path ends the run early.
        // An exception here and a folder that doesn't exist lead to the same message.
        run.file = outputFile(z, text::trim(s.Path), text::trim(s.Inf));
    } catch (const std::exception&) {
        run.outcome = RunOutcome::NotMade;
    }
    if (run.outcome != RunOutcome::NotMade && !std::filesystem::is_directory(run.file.parent_path()))
        run.outcome = RunOutcome::NotMade;
    if (run.outcome == RunOutcome::NotMade) {
        prompter.message(PbNotMade, frame::Icon::Stop, frame::TitleFailedAttempt);
        return run;
    }
    const BankCodes codes = BankCodes::load(z);
    const BankNames names = BankNames::load(z);
    std::string duplicate;
    {
        // The block ends the narrowing to the picker's selection as soon as the gathering is over;
        // the messages and lists further down run after both objects are destroyed.
        const ReselectAfter reselect(z);
        const NarrowedPersons only(z, sstr);
        std::map<std::string, std::string> paid; // IBAN -> personal number
        GatherRule rule;
        rule.vid = pbKind(postal);
        // Called for a payee during the gathering: an empty text accepts, any other is the reason
        // for leaving the payee out. It also changes the payee, so the record is written with the
        // BIC, bank, reason and name set here.
        rule.refuse = [&](Payee& p) -> std::string {
            // After a conflict the remaining payees are turned away at once, since the whole run
            // will be dropped.
            if (!duplicate.empty())
                return "обработката е прекъсната";
            // The payee's own bank data stand when the BIC has 8 characters and the bank is named.
            // Otherwise the IBAN decides: the BIC is replaced when its branch is found, and the
            // bank's name when that BIC has one.
            if (text::width(text::trim(p.bic)) != 8 || text::trim(p.bank).empty()) {
                if (const BankBranch* b = codes.byIban(p.iban)) {
                    p.bic = b->bic;
                    if (const std::string name = names.byBic(b->bic); !name.empty())
                        p.bank = text::left(name, 35);
                }
            }
            p.bic = std::string(text::trim(p.bic));
            // Checked after the lookup, so a missing or 11-character BIC is refused only if the
            // IBAN didn't supply one of 8.
            if (text::width(p.bic) != 8)
                return "няма BIC на банката на сметката";
            p.reason = z.oOb->StrModi(text::trim(s.OsnPl));
            p.name = text::left(text::trim(p.name), 35);
            const std::string egn(text::trim(p.egn));
            // The first payee with an IBAN records its personal number. A second payment to the
            // same IBAN and number passes; the same IBAN with another number sets duplicate.
            if (const auto it = paid.find(p.iban); it != paid.end()) {
                if (it->second != egn)
                    duplicate = "Един и същи IBAN: " + p.iban + " за две различни ЕГН-та: " + it->second + " и " +
                                egn + ". Прекъсвам обработката";
            } else {
                paid.emplace(p.iban, egn);
            }
            return std::string();
        };
        Gathered g = gatherPayees(z, rule);
        run.payees = std::move(g.payees);
        run.total = g.total;
        run.notes = std::move(g.notes);
    }
    // Comes before the test for no payees, because a conflict stops the run however many were
    // accepted.
    if (!duplicate.empty()) {
        prompter.message(duplicate, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::Duplicate;
        return run;
    }
    if (run.payees.empty()) {
        prompter.message(std::string(PbNoPayees) + notesText(run.notes), frame::Icon::Stop, frame::TitleStrong);
        run.outcome = RunOutcome::NoPayees;
        return run;
    }
    // The bytes are made before anything is listed or written, so a failure here leaves no list
    // and no file behind.
    const std::optional<std::string> bytes = fileBytes(prompter, [&] { return pbFile(run.payees, s, in); });
    if (!bytes) {
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    nameUnits(z, run.payees);
    // Only a copy is sorted for the list. The stable sort keeps the person order within a unit,
    // and run.payees stays in the order of the file's records.
    std::vector<Payee> byUnit = run.payees;
    std::stable_sort(byUnit.begin(), byUnit.end(), [](const Payee& a, const Payee& b) { return a.parent < b.parent; });
    showPayeeList(z, "SpisBulB", byUnit);
    // The order takes its total, count, system and currency from the same sources as the file, so
    // the two agree.
    const MassOrder order{std::string(text::trim(s.Firma)), std::string(PbSystems[std::clamp(s.PlSys, 1, 3) - 1]),
                          pbCurrency(in), "CD", run.total, run.payees.size(), in.compiled};
    showMassOrder(z, "NarMasPl_Pb", s.ObsBnk, s.SkaPl, order);
    if (!writeFileWhole(run.file, *bytes)) {
        prompter.message(PbNotMade, frame::Icon::Stop, frame::TitleFailedAttempt);
        run.outcome = RunOutcome::NotMade;
        return run;
    }
    run.outcome = RunOutcome::Written;
    // With no folder set, the message names the firm folder.
    const std::string folder =
        text::trim(s.Path).empty() ? z.firmFolder.string() : std::string(text::trim(s.Path));
    prompter.message("Предаването на данните мина успешно. Създаден е файл " + run.file.filename().string() +
                         " с данни за преводите в папка " + text::toUpper(folder) + ". " +
                         countText(run.payees.size(), run.notes) + " на обща стойност " + money(run.total) +
                         std::string(frame::currencyOf(in.execution.isEmpty() ? in.compiled : in.execution).glued) +
                         notesText(run.notes),
                     frame::Icon::Information, frame::TitleTransferEnd);
    return run;
}

} // namespace kb::payments
