// Piraeus Bank: the own-bank file and the XML of the transfers to other banks.

#include "payments/pir.h"

#include <cstdio>

#include "frame/currency.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payments/xml_lines.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

namespace {

constexpr std::string_view NoPayees = "Няма суми за превеждане по картови сметки!";
constexpr std::string_view NoOwn = "Няма суми за превеждане по картови сметки в Пиреос Банк!";
constexpr std::string_view NoOther = "Няма суми за превеждане по картови сметки в Други Банки!";
constexpr std::string_view OwnNotMade = "Проблем при създаването на файла за въвтрешни преводи. Прекъсвам обработката.";
constexpr std::string_view XmlNotMade = "Проблем при създаването на файла за външни преводи. Прекъсвам обработката.";
constexpr std::string_view TitlePlain = "ВНИМАНИЕ";

std::string fit(std::string_view v, std::size_t n)
{
    // Line breaks become blanks before the text is brought to n characters, so a value can't split
    // a record.
    return fixedText(withoutBreaks(text::trim(v)), n);
}

std::string yymmdd(const Date& d)
{
    char buf[16];
    // 5 March 2016 gives 160305.
    std::snprintf(buf, sizeof buf, "%02d%02u%02u", d.year() % 100, d.month(), d.day());
    return buf;
}

bool ownBank(const Payee& p)
{
    // The bank code follows the country letters and the two check digits, at offset 4 counted from
    // zero, as in BG80PIRB.
    return text::substr(p.iban, 4, 4) == "PIRB";
}

// The file of the setting: its folder (none: the firm folder) and its name.
std::filesystem::path fileOf(const frame::ZFormc& z, std::string_view setting)
{
    // A setting without a folder is passed on whole as the name, together with the empty folder.
    const FolderAndName split = deriveFolder(setting);
    return outputFile(z, split.folder, split.folder.empty() ? std::string(setting) : split.name);
}

} // namespace

PirSettings loadPirSettings(const std::filesystem::path& firmFolder)
{
    const PirSettings d;
    const SettingsFile f = loadSettings(firmFolder / std::string(PirSettingsFile),
                                        {{"Pir_Dog", d.Dog}, {"Pir_Ska", d.Ska}, {"Pir_Val", d.Val}, {"Pir_File", d.File}});
    // The values are matched to the members by position, so this order must stay that of
    // PirSettings.
    return {f.text("Pir_Dog"), f.text("Pir_Ska"), f.text("Pir_Val"), f.text("Pir_File")};
}

void savePirSettings(const std::filesystem::path& firmFolder, const PirSettings& s)
{
    SettingsFile f;
    // The names are those loadPirSettings reads.
    f.set("Pir_Dog", s.Dog);
    f.set("Pir_Ska", s.Ska);
    f.set("Pir_Val", s.Val);
    f.set("Pir_File", s.File);
    f.write(firmFolder / std::string(PirSettingsFile));
}

std::string pirDescription(const frame::ZFormc& z)
{
    // Without an oSm the text is that of the ordinary mode; without an oOb the period is 1 2000.
    const bool advance = z.oSm && z.oSm->SprAvans;
    const int month = z.oOb ? z.oOb->CurMes : 1;
    const int year = z.oOb ? z.oOb->CurGod : 2000;
    return std::string(advance ? "AVANS " : "ZAPLATI ") + std::to_string(month) + " " + std::to_string(year);
}

std::string pirXmlName(std::string_view file)
{
    const std::size_t sep = file.find_last_of("\\/:");
    // The dot is sought after the last separator, so one in a folder's name is left alone:
    // Banki\BANK.TXT gives Banki\BANK.XML. The name is cut at its first dot, so A.B.TXT gives
    // A.XML.
    const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t dot = file.find('.', start);
    return std::string(file.substr(0, dot == std::string_view::npos ? file.size() : dot)) + ".XML";
}

std::string pirOwnFile(const std::vector<Payee>& groups, const PirSettings& s, const Date& valueDate,
                       std::string_view description)
{
    double total = 0;
    for (const Payee& p : groups)
        total += p.amount;
    // The widths are 1, 6, 16, 34, 2, 4, 3, 15, 5 and 104, together 190 without the line end. A
    // change to one field has to be made up in the closing blanks. The currency is that of the
    // value date, not the Val setting.
    std::string out = "M" + yymmdd(valueDate) + fit(description, 16) + fixedText(fit(s.Ska, 22), 34) + "01" +
                      fit(s.Dog, 4) + fit(std::string(frame::currencyOf(valueDate).code), 3) +
                      stotinkiField(total, 15, "общо") +
                      zeroFilled(static_cast<long long>(groups.size()), 5) + std::string(104, ' ') + "\r\n";
    for (const Payee& p : groups)
        out += "D" + fixedText(fit(p.iban, 22), 34) + stotinkiField(p.amount, 15, p.name) + std::string(140, ' ') +
               "\r\n";
    return toCp1251(out);
}

std::string pirXml(const std::vector<Payee>& groups, const PirSettings& s, std::string_view description,
                   std::string_view firmName, const BankCodes& codes, const BankNames& names)
{
    XmlLines x;
    // The encoding named here must agree with the conversion at the end of the function.
    x.raw(0, "<?xml version=\"1.0\" encoding=\"Windows-1251\" ?>");
    x.open(0, "root xmlns=\"urn:gc:payments\"");
    for (const Payee& p : groups) {
        // The BIC and the bank's name go together: when the branch or the name isn't found, both
        // elements are written empty.
        std::string bic, bank;
        if (const BankBranch* b = codes.byIban(p.iban)) {
            bank = names.byBic(b->bic);
            if (!bank.empty())
                bic = b->bic;
        }
        x.open(2, "CreditOrder IsRINGS=\"false\"");
        x.element(4, "CorrespondedFullName", text::toUpper(p.name));
        x.element(4, "CorrespondedIBAN", text::trim(p.iban));
        x.element(4, "CorrespondedBIC", bic);
        x.element(4, "CorrespondedBankName", text::toUpper(bank));
        // Three decimals here, so 1234.5 is written as 1234.500.
        x.element(4, "Amount", std::string(text::trim(amountField(p.amount, 20, 3, p.name))));
        x.element(4, "NarrativeOne", text::toUpper(text::trim(description)));
        x.element(4, "OurCustomerFullName", text::toUpper(text::trim(firmName)));
        x.element(4, "OurCustomerIBAN", text::trim(s.Ska));
        x.close(2, "CreditOrder");
    }
    x.close(0, "root");
    // The text is converted once, when it is complete.
    return toCp1251(x.text());
}

PirRun runPir(frame::ZFormc& z, const PirSettings& given, const Date& valueDate, std::string_view description)
{
    frame::Prompter& prompter = z.prompter();
    // The settings are brought to their widths first, so the saved values are the ones the files
    // are made from.
    PirSettings s{fit(given.Dog, 4), fit(given.Ska, 22), fit(given.Val, 3), std::string(text::trim(given.File))};
    const std::string desc = fit(description, 16);
    // Saved before the date is checked, so a refused run keeps them too.
    savePirSettings(z.firmFolder, s);
    PirRun run;
    if (!requireDate(prompter, valueDate, "Вальор/Дата"))
        return run;
    std::vector<Payee> payees;
    {
        // The scope ends before any message is shown.
        const ReselectAfter reselect(z);
        GatherRule rule;
        rule.vid = "980";
        Gathered g = gatherPayees(z, rule);
        payees = std::move(g.payees);
        run.notes = std::move(g.notes);
    }
    if (payees.empty()) {
        prompter.message(std::string(NoPayees) + notesText(run.notes), frame::Icon::Stop, TitlePlain);
        return run;
    }
    // Grouping comes before the duplicate check, so that several payments to one person's account
    // count as one group and aren't taken for a conflict.
    const std::vector<Payee> groups = groupByPersonAndIban(payees);
    if (const std::string dup = Chk_Dub_Iban(groups); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, TitlePlain);
        return run;
    }
    // A group goes to exactly one of the two lists, and since there is at least one group, they
    // can't both be empty.
    for (const Payee& g : groups)
        (ownBank(g) ? run.own : run.other).push_back(g);
    // Both files' bytes first: a value that does not fit stops the run before either is written.
    const BankCodes codes = BankCodes::load(z);
    const BankNames names = BankNames::load(z);
    // An empty list gives an empty text, which counts as present; a missing value means that
    // making the bytes failed.
    const std::optional<std::string> ownBytes =
        run.own.empty() ? std::string() : fileBytes(prompter, [&] { return pirOwnFile(run.own, s, valueDate, desc); });
    if (!ownBytes)
        return run;
    const std::optional<std::string> xmlBytes =
        run.other.empty() ? std::string() : fileBytes(prompter, [&] {
            return pirXml(run.other, s, desc, z.oOb ? z.oOb->FirmNm : std::string(), codes, names);
        });
    if (!xmlBytes)
        return run;
    // The closing count of what was written, once the run ends.
    const auto close = [&] {
        std::size_t written = 0;
        double total = 0;
        // A part counts as written when its path is set, so the paths must be filled in before
        // close is called. With three own groups written and the XML failed on two others, the
        // count is 3 and the two go into the notes.
        for (const std::vector<Payee>* part : {&run.own, &run.other})
            if (!(part == &run.own ? run.ownFile : run.xmlFile).empty())
                for (const Payee& p : *part) {
                    ++written;
                    total += p.amount;
                }
        // A copy, so the notes returned to the caller don't gain the entries added below.
        RunNotes notes = run.notes;
        for (const std::vector<Payee>* part : {&run.own, &run.other})
            if ((part == &run.own ? run.ownFile : run.xmlFile).empty())
                for (const Payee& p : *part)
                    notes.leaveOut(p, "файлът за " + std::string(part == &run.own ? "вътрешни" : "външни") +
                                          " преводи не е създаден");
        // With nothing written there is no closing step; the message about the failure has already
        // been shown.
        if (written > 0)
            closeRun(z, written, total, notes, valueDate);
    };
    if (run.own.empty()) {
        prompter.message(NoOwn, frame::Icon::Stop, TitlePlain);
    } else {
        std::filesystem::path file;
        try {
            // An exception leaves the path empty, which is then handled like a failed write.
            file = fileOf(z, s.File);
        } catch (const std::exception&) {
        }
        // The run ends here without trying the XML, and without close, as no file exists yet.
        if (file.empty() || !writeFileWhole(file, *ownBytes)) {
            prompter.message(OwnNotMade, frame::Icon::Stop, frame::TitleAttention);
            return run;
        }
        // Set only after the write succeeded, because close and the caller read it as proof of the
        // file.
        run.ownFile = file;
        showPayeeList(z, "SpisDsk", run.own);
        // The firm's own processing of the file, when the installation names a program for it.
        std::filesystem::path root = z.oPath ? z.oPath->OsnZapDir : std::filesystem::path();
        // Without an installation folder there is no program to look up, and the step is skipped.
        const std::string post =
            root.empty() ? std::string()
                         : std::string(text::trim(SettingsFile::read(root / std::string(PirPostFile)).text("Pir_Post")));
        if (!post.empty()) {
            // The program gets the written file's path as its argument and works in the firm
            // folder. It runs before the XML is written.
            process::run(post, {file.string()}, {.workingFolder = z.firmFolder});
            run.postRun = true;
        }
    }
    if (run.other.empty()) {
        // Not a failure when the own-bank file was made: close still reports that file.
        prompter.message(NoOther, frame::Icon::Stop, TitlePlain);
        close();
        return run;
    }
    std::filesystem::path xml;
    try {
        // The XML goes beside the own-bank file, under the same name with the other extension.
        xml = fileOf(z, pirXmlName(s.File));
    } catch (const std::exception&) {
    }
    nameUnits(z, run.other);
    // The own-bank file, if any, stays in place when this write fails; close then lists the other
    // banks' payees as left out.
    if (xml.empty() || !writeFileWhole(xml, *xmlBytes)) {
        prompter.message(XmlNotMade, frame::Icon::Stop, frame::TitleAttention);
        close();
        return run;
    }
    // Must come before close, which would otherwise report these payees as left out.
    run.xmlFile = xml;
    close();
    showPayeeList(z, "SpisDsk", run.other);
    return run;
}

} // namespace kb::payments
