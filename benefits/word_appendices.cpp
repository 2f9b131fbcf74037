/*
 * Makes the Word documents that go with a benefit document, from the form's boxes, the person's
 * row and the bank tables. makeAppendices gathers these into one word context and runs the engine
 * once for each ticked row, or once in all in the 2016 mode, where a faulty account stops the run
 * first. The row number ties the parts together: appendixBoxes gives the section and
 * appendixTemplate the file prefix for the same row. The bank helpers read their tables anew at
 * each call and treat a missing table as an empty one.
 */
#include "benefits/word_appendices.h"

#include <algorithm>
#include <optional>

#include "benefits/frm_bol.h"
#include "data/table_access.h"
#include "frame/iban.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "report/word_engine.h"

namespace kb::benefits {

namespace {

// One row of Bank_Kod with its texts trimmed, so that BICs can be compared for equality.
struct BankRow {
    std::string code, bic, name;
};

// Keeps the table's order, which matters to bankTexts: of two equally fitting rows the earlier one
// wins.
std::vector<BankRow> bankCodes(const std::filesystem::path& templates)
{
    std::vector<BankRow> out;
    if (!data::tableExists(templates, "Bank_Kod"))
        return out;
    auto t = data::openTable(templates, "Bank_Kod", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t))
        out.push_back({frame::trimmedOf(r.record, "B_Kod"), frame::trimmedOf(r.record, "B_Bic"),
                       frame::trimmedOf(r.record, "B_Ime")});
    return out;
}

// The BICs that CheckSka accepts; without the Bank_Bic table the list is empty and each account is
// reported as having no bank.
std::vector<std::string> listedBics(const std::filesystem::path& templates)
{
    std::vector<std::string> out;
    if (!data::tableExists(templates, "Bank_Bic"))
        return out;
    auto t = data::openTable(templates, "Bank_Bic", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t))
        out.push_back(frame::trimmedOf(r.record, "Bic"));
    return out;
}

// The part of `name` from `mark` on, when its upper-cased form holds it.
std::optional<std::string> fromMark(const std::string& name, std::string_view mark)
{
    // The upper-cased copy serves just for the search, so `mark` must be given in capitals while
    // the result keeps the name's own case: "Банка кл. Изток" with "КЛ." gives "кл. Изток".
    const std::string upper = text::toUpper(name);
    const std::size_t at = upper.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    return name.substr(at); // upper-casing keeps the byte positions of Cyrillic letters
}

} // namespace

// The order is fixed: row n stands at index n - 1 and belongs to the control Check(n + 2), so row
// 8 is Check10. A box moved here must also move in appendixTemplate and in the row 8 case of
// makeAppendices.
const std::array<AppendixBox, AppendixCount>& appendixBoxes()
{
    static const std::array<AppendixBox, AppendixCount> boxes = {{
        {"Check3", "Декларация на банкова сметка", "Приложение № 7 към чл. 8", "DEKL_SKA"},
        {"Check4", "Бременност и раждане чл.50", "Приложение № 1 към чл. 3, ал. 3 и 4", "PRIL_NOI"},
        {"Check5", "Гледане дете от 135 до 410 дни", "Приложение № 2 към чл. 4", "PRIL_NOI"},
        {"Check6", "Гледане на малко дете чл.53", "Приложение № 3 към чл. 5", "PRIL_NOI"},
        {"Check7", "Отглеждане на малко дете чл.54", "Приложение № 4 към чл. 5", "PRIL_NOI"},
        {"Check8", "Парична помощ чл. 11 ал. 3", "Приложение № 5 към чл. 6", "PRIL_NOI"},
        {"Check9", "Декларация на обстоятелствата", "Приложение № 12 към чл. 14, ал. 1", "PRIL_NOI"},
        {"Check10", "Бременност и раждане 15 дни", "Приложение № 13 към чл. 4а", "PRIL_NOI"},
        {"Check11", "Раждане на дете чл.50 ал. 7", "Приложение № 14 към чл. 4б", "PRIL_NOI"},
        {"Check12", "Декларация по чл.39", "", "PRIL_NOI"},
    }};
    return boxes;
}

// Rows count from 1; a number outside 1 to 10 gives an empty prefix.
std::string appendixTemplate(int row, const AppendixRules& r)
{
    switch (row) {
    case 1: return "DEKLARACIA_SMETKA_NOI_";
    // The newer template starts with sheet year 2015; 2014 and an empty year box (0) take the
    // older one.
    case 2: return r.sheetYear > 2014 ? "BREMENNOST_RAJDANE_2015_50_" : "BREMENNOST_RAJDANE_50_";
    case 3: return "GLEDANE_DETE_135_410_";
    case 4: return "GLEDANE_DETE_53_";
    case 5: return "GLEDANE_DETE_54_";
    case 6: return "PARICHNI_OBEZSHTETENIA_11_";
    case 7: return "PROMIANA_OBSTOIATELSTVA_";
    case 8:
        // Both conditions are needed for the appendix 15 templates. Section 1 under the 2011 rules
        // with e15 gives PRILOGENIE_15_2015_ for sheet year 2015 and PRILOGENIE_15_2012_ for 2014;
        // in another section the year plays no part.
        if (r.section == 1 && r.rules2011) {
            if (!r.e15)
                return "PRILOGENIE_15_";
            return r.sheetYear > 2014 ? "PRILOGENIE_15_2015_" : "PRILOGENIE_15_2012_";
        }
        return "GLEDANE_DETE_15_DNI_";
    case 9: return "BREMENNOST_RAJDANE_50_AL_7";
    case 10: return "DECLARACIA_39_";
    default: return {};
    }
}

// Fills the name, BIC and IBAN as given, then looks for the branch in the bank's row that fits the
// IBAN best. The dotted line stays, to be filled in by hand, whenever no branch or town can be
// found.
BankTexts bankTexts(std::string_view bankName, std::string_view bic, std::string_view iban,
                    const std::filesystem::path& templates, std::string_view firmTown)
{
    BankTexts t;
    t.cDek_Banka = std::string(text::trim(bankName));
    t.cDek_Bic = std::string(text::trim(bic));
    t.cDek_Iban = std::string(text::trim(iban));
    t.cDek_Klon = std::string(DottedTown);
    if (t.cDek_Iban.empty())
        return t;
    // The branch's own row of that BIC, else the bank's.
    const std::vector<BankRow> rows = bankCodes(templates);
    const BankRow* found = nullptr;
    int fit = 0;
    for (const BankRow& row : rows)
        if (const int f = frame::bankCodeFit(row.code, t.cDek_Iban); row.bic == t.cDek_Bic && f > fit) {
            found = &row;
            fit = f;
        }
    if (!found)
        return t;
    // A branch mark goes before an office mark, and the firm's town is tried last, so a firm in
    // Sofia gets "гр. София" only if the bank row names neither.
    if (auto k = fromMark(found->name, "КЛ."))
        t.cDek_Klon = *k;
    else if (auto o = fromMark(found->name, "ОФ."))
        t.cDek_Klon = *o;
    else if (text::toUpper(firmTown).find("СОФИЯ") != std::string::npos)
        t.cDek_Klon = "гр. София";
    return t;
}

// An empty account returns at once with its own line. Otherwise the two checks are independent,
// and an account failing both gives both lines.
std::string CheckSka(std::string_view iban, const std::filesystem::path& templates, frame::Prompter* prompter)
{
    const std::string i(text::toUpper(text::trim(iban)));
    if (i.empty())
        return std::string(SkaEmpty);
    std::string out;
    // The last argument asks for quiet when there is no prompter to show a message on.
    if (!frame::Iban_97(i, prompter, prompter == nullptr))
        out += SkaWrong;
    const std::vector<std::string> bics = listedBics(templates);
    bool found = false;
    // One row must meet both conditions: its code fits the IBAN and its BIC is listed in Bank_Bic.
    for (const BankRow& row : bankCodes(templates))
        if (frame::bankCodeFit(row.code, i) > 0 && std::find(bics.begin(), bics.end(), row.bic) != bics.end()) {
            found = true;
            break;
        }
    if (!found)
        out += SkaNoBank;
    return out;
}

bool ImaWord(const std::array<bool, AppendixCount>& ticked, bool wordAvailable)
{
    return wordAvailable && std::find(ticked.begin(), ticked.end(), true) != ticked.end();
}

std::string madeMessage(std::string_view shownPath)
{
    return "Файлът  бе създаден в папка с име - " + std::string(shownPath) + ".";
}

namespace {

// The form's boxes as the templates read them (ovid.Text1 ...).
void formInputs(const FrmBol& f, report::DocInputs& in)
{
    const BolBoxes& b = f.box;
    auto n = [](double v) { return data::Value(v); };
    auto s = [](const std::string& v) { return data::Value(v); };
    in.set("Combo1", n(b.Combo1));
    in.set("Text1", n(static_cast<double>(b.Text1)));
    in.set("Text2", s(b.Text2));
    in.set("Text3", n(b.Text3));
    in.set("Text4", data::Value(b.Text4));
    in.set("Text5", data::Value(b.Text5));
    in.set("Text7", s(b.Text7));
    in.set("Text8", n(b.Text8));
    in.set("Text9", n(b.Text9));
    in.set("Text10", s(b.Text10));
    in.set("Text11", data::Value(b.Text11));
    in.set("Text12", s(b.Text12));
    in.set("Text13", data::Value(b.Text13));
    in.set("Text18", n(b.Text18));
    in.set("Nomer", s(f.number()));
}

// Works on the path text alone, without touching the disk: a file NOI/a.docx under the firm folder
// is shown as NOI\a.docx.
std::string relativeShown(const frame::ZFormc& z, const std::filesystem::path& p)
{
    std::string r = p.lexically_relative(z.firmFolder).generic_string();
    for (char& c : r)
        if (c == '/')
            c = '\\';
    return r;
}

// The institute-files dialog's settings (POPP.MEM: the representative and
// the bearer) as variables of the run, when the firm keeps the file; one
// that cannot be read is said and the document is made without them.
void restoreInstituteSettings(frame::ZFormc& z, expr::Computation& vars)
{
    const std::optional<std::filesystem::path> mem = paths::findFile(z.firmFolder, "POPP.MEM");
    if (!mem)
        return;
    try {
        const SettingsFile settings = SettingsFile::read(*mem);
        for (const auto& [name, value] : settings.entries())
            vars.set(name, data::Value(value));
    } catch (const std::exception& e) {
        z.prompter().message(e.what(), frame::Icon::Stop);
    }
}

} // namespace

std::vector<std::filesystem::path> makeAppendices(FrmBol& form, const std::array<bool, AppendixCount>& ticked,
                                                  const Date& today)
{
    frame::ZFormc& z = form.zformc();
    frame::Prompter& prompter = z.prompter();
    std::vector<std::filesystem::path> made;
    const std::filesystem::path templates = frame::templateFolderOf(z);
    const bool m2016 = form.mode2016();
    // A fault ends the run before anything is made, so the caller gets an empty list. With Check2
    // off the account is not checked.
    if (m2016 && form.box.Check2) {
        const std::string faults = CheckSka(form.box.Text7, templates, &prompter);
        if (!faults.empty()) {
            prompter.message(faults, frame::Icon::None, TitleReminderOld);
            return made;
        }
    }
    std::string bankName;
    // Without a matching BIC the name stays empty, and bankTexts passes it on so.
    for (const Bank& b : form.banks())
        if (b.bic == form.box.Combo2)
            bankName = b.name;
    const BankTexts bt =
        bankTexts(bankName, form.box.Combo2, form.box.Text7, templates, z.oOb ? z.oOb->FirmGr : std::string());

    std::optional<frame::RecordFields> ved;
    // The person's row is optional and its index is checked first; without it the templates get no
    // wzVed cursor.
    if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size())
        ved.emplace((*z.wzPerson)[*z.wzPersonRow]);
    expr::Computation vars;
    report::DocInputs inputs;
    formInputs(form, inputs);
    report::WordContext ctx;
    // The context holds addresses of these locals, so they must outlive the engine's work, and a
    // variable set later in the loop is seen by the documents that follow.
    ctx.vars = &vars;
    ctx.ovid = &inputs;
    if (ved)
        ctx.cursors.emplace_back("wzVed", &*ved);
    if (!m2016) {
        vars.set("cDek_Banka", data::Value(bt.cDek_Banka));
        vars.set("cDek_Bic", data::Value(bt.cDek_Bic));
        vars.set("cDek_Iban", data::Value(bt.cDek_Iban));
        vars.set("cDek_Klon", data::Value(bt.cDek_Klon));
    }
    const std::string egn = form.egn();
    report::WordEngine engine(z);
    // Reports success only if the engine gave a message and has a document. The path is taken
    // before close, while the document is still open.
    auto make = [&](const std::string& prefix, std::string_view section) -> bool {
        const std::string message = engine.Exec_Doc(prefix, egn, today, section, ctx, "");
        if (message.empty() || !engine.document())
            return false;
        made.push_back(engine.documentPath());
        engine.close();
        return true;
    };
    // The ticked boxes are not looked at here: this mode makes one document, and only this one is
    // opened at once.
    if (m2016) {
        if (make(std::string(Pril1Template), Pril1Section)) {
            prompter.message(madeMessage(report::shownPath(relativeShown(z, made.back()))), frame::Icon::None,
                             TitleMade);
            z.shell().openPath(made.back());
        }
        return made;
    }
    // Filled by position, so the order must follow the fields of AppendixRules: section, 2011
    // rules, e15, sheet year.
    const AppendixRules rules{form.box.Combo1, form.lP15, z.oOb && z.oOb->E15, form.box.Text3};
    for (int row = 1; row <= AppendixCount; ++row) {
        if (!ticked[row - 1])
            continue;
        // The same condition by which appendixTemplate picks the appendix 15 templates; the two
        // must change together, since those documents get the settings and R4 values set here.
        if (row == 8 && rules.section == 1 && rules.rules2011) {
            if (rules.e15)
                prompter.message(MsgReminder15, frame::Icon::None, TitleReminder15);
            else
                prompter.message(MsgReminderOld, frame::Icon::None, TitleReminderOld);
            // These variables stay set for rows 9 and 10 of the same run.
            restoreInstituteSettings(z, vars);
            // Called before R4 is read; the eight values then become the variables R41 to R48.
            form.Make_4();
            for (int i = 0; i < 8; ++i)
                vars.set("R4" + std::to_string(i + 1), data::Value(form.R4[i]));
        }
        // A document that could not be made is passed over without a message here, and the loop
        // goes on to the next ticked row.
        if (make(appendixTemplate(row, rules), appendixBoxes()[row - 1].section))
            prompter.message(madeMessage(report::shownPath(relativeShown(z, made.back()))) + std::string(MsgEdit),
                             frame::Icon::None, TitleMade);
    }
    return made;
}

} // namespace kb::benefits
