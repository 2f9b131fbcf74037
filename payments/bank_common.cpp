/*
 * Supplies what several bank runs have in common: finding a payee's branch, wording the closing
 * texts, merging payees and ending a run. Both run endings take an already gathered DskRun, build
 * the whole file in memory through fileBytes and only then write it, so a refused value leaves an
 * existing file untouched. The outcome and keepOpen travel back in the same DskRun. A table that
 * cannot be read costs only the branch codes or unit names drawn from it, not the run.
 */
#include <algorithm>
#include <map>

#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/iban.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::payments {

BankCodes BankCodes::load(const frame::ZFormc& z)
{
    BankCodes out;
    const std::filesystem::path folder = frame::templateFolderOf(z);
    try {
        if (!data::tableExists(folder, "Bank_Kod"))
            return out;
        auto table = data::openTable(folder, "Bank_Kod", frame::readOnlyOpen());
        // A line break in a bank's name would add a line to a file.
        for (const data::Row& row : data::readRows(table))
            out.add({withoutBreaks(frame::textOf(row.record, "B_Kod")),
                     withoutBreaks(frame::trimmedOf(row.record, "B_Bic")),
                     withoutBreaks(frame::trimmedOf(row.record, "B_Ime"))});
    } catch (const dbf::DbfError&) {
        // Without the table every payee is reported as having no known branch.
    }
    return out;
}

// Returns a full match (fit 2) at once; the first row with fit 1 is kept as the fallback, so a
// bank's general row placed before the branch row does not win. The pointer leads into m_rows and
// holds only until add is called or the BankCodes is gone.
const BankBranch* BankCodes::byIban(std::string_view iban) const
{
    const BankBranch* bank = nullptr;
    for (const BankBranch& b : m_rows) {
        const int fit = frame::bankCodeFit(b.code, iban);
        if (fit == 2)
            return &b;
        if (fit == 1 && !bank)
            bank = &b;
    }
    return bank;
}

std::string msgCannotCreate(const std::filesystem::path& file)
{
    return "Грешка при опит за създаване на файл " + file.string() +
           ". Вероятно файла е отворен от друго приложение. Прекратявам обработката.";
}

// The amount is formatted 20 wide and trimmed, so 1234.5 reads "1234.50"; if formatFixed gives
// nothing, the amount is left out of the text.
std::string msgTransferDone(std::size_t count, double total, const RunNotes& notes, bool askList,
                            const frame::Currency& currency)
{
    std::string t = "Предаването на данните мина успешно. " + countText(count, notes) + " на обща стойност " +
                    std::string(text::trim(formatFixed(total, 20, 2).value_or(""))) + std::string(currency.glued) +
                    notesText(notes);
    // With notes in the text the question starts on a new line; without them it follows after a
    // blank.
    if (askList)
        t += (notes.leftOut.empty() && notes.changed.empty() ? " " : "\r\n") +
             std::string("Желаете ли разпечатване на списък?");
    return t;
}

// Only BankFileError is caught; any other exception from bytes goes on to the caller.
std::optional<std::string> fileBytes(frame::Prompter& prompter, const std::function<std::string()>& bytes)
{
    try {
        return bytes();
    } catch (const BankFileError& e) {
        prompter.message(e.what(), frame::Icon::Stop, frame::TitleTransferEnd);
        return std::nullopt;
    }
}

namespace {

double totalOf(const std::vector<Payee>& payees)
{
    double total = 0;
    for (const Payee& p : payees)
        total += p.amount;
    return total;
}

} // namespace

// An empty list is tested before doubled IBANs here, and both cases leave keepOpen as the caller
// set it. Only a file that was not made sets it to true.
DskRun finishListedRun(frame::ZFormc& z, DskRun run, std::string_view noPayees, std::string_view layout,
                       const std::function<std::string(const std::vector<Payee>&)>& bytes)
{
    frame::Prompter& prompter = z.prompter();
    if (run.payees.empty()) {
        prompter.message(std::string(noPayees) + notesText(run.notes), frame::Icon::Information,
                         frame::TitleTransferEnd);
        run.outcome = RunOutcome::NoPayees;
        return run;
    }
    if (const std::string dup = Chk_Dub_Iban(run.payees); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::Duplicate;
        showPayeeList(z, layout, run.payees);
        return run;
    }
    const std::optional<std::string> made = fileBytes(prompter, [&] { return bytes(run.payees); });
    // An empty made means fileBytes has already shown its message, so the creation message is kept
    // for a failed write and the user sees one refusal, not two.
    if (!made || !writeFileWhole(run.file, *made)) {
        if (made)
            prompter.message(MsgFileNotMade, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    run.outcome = RunOutcome::Written;
    closeRun(z, run.payees.size(), totalOf(run.payees), run.notes);
    showPayeeList(z, layout, run.payees);
    return run;
}

// Differs from finishListedRun in that a doubled IBAN keeps the dialog open and shows no list, and
// the total comes from the caller instead of being summed here.
DskRun finishOfferedRun(frame::ZFormc& z, DskRun run, std::string_view noPayees, std::string_view notMade,
                        std::string_view notMadeTitle, std::string_view layout, double total,
                        const std::function<std::string(const std::vector<Payee>&)>& bytes)
{
    frame::Prompter& prompter = z.prompter();
    if (const std::string dup = Chk_Dub_Iban(run.payees); !dup.empty()) {
        prompter.message(dup, frame::Icon::Stop, frame::TitleTransferEnd);
        run.outcome = RunOutcome::Duplicate;
        run.keepOpen = true;
        return run;
    }
    if (run.payees.empty()) {
        prompter.message(std::string(noPayees) + notesText(run.notes), frame::Icon::Information,
                         frame::TitleTransferEnd);
        run.outcome = RunOutcome::NoPayees;
        return run;
    }
    const std::optional<std::string> made = fileBytes(prompter, [&] { return bytes(run.payees); });
    if (!made || !writeFileWhole(run.file, *made)) {
        if (made)
            prompter.message(notMade, frame::Icon::Stop, notMadeTitle);
        run.outcome = RunOutcome::NotMade;
        run.keepOpen = true;
        return run;
    }
    run.outcome = RunOutcome::Written;
    offerList(z, layout, run.payees, total, run.notes);
    return run;
}

void offerList(frame::ZFormc& z, std::string_view layout, const std::vector<Payee>& payees, double total,
               const RunNotes& notes)
{
    frame::Prompter& prompter = z.prompter();
    // Paid today: in the currency of the firm's clock.
    const frame::Currency& currency = frame::currencyOf(z.oOb ? z.oOb->now().date : Date::today());
    if (prompter.ask(msgTransferDone(payees.size(), total, notes, true, currency), frame::Answer::Yes,
                     frame::Icon::Question, frame::TitleTransferEnd) == frame::Answer::Yes)
        showPayeeList(z, layout, payees);
    else
        prompter.message(msgTransferDone(payees.size(), total, notes, false, currency), frame::Icon::Information,
                         frame::TitleTransferEnd);
}

std::vector<Payee> groupByPersonAndIban(const std::vector<Payee>& payees)
{
    std::vector<Payee> groups;
    // Holds positions in groups, not pointers, because push_back may move the payees.
    std::map<std::pair<std::string, std::string>, std::size_t> at;
    for (const Payee& p : payees) {
        // Trimmed keys let the same person and account meet even when one record is padded with
        // blanks.
        const auto key = std::make_pair(std::string(text::trim(p.egn)), std::string(text::trim(p.iban)));
        const auto it = at.find(key);
        if (it == at.end()) {
            at.emplace(key, groups.size());
            groups.push_back(p);
            continue;
        }
        Payee& g = groups[it->second];
        // Rounded after each addition, so binary remainders do not pile up: 0.1 + 0.2 gives 0.30.
        // Parent, name and bic take the greater text, which lets a filled value win over an empty
        // one; the other fields stay those of the first payee.
        g.amount = roundHalfAway(g.amount + p.amount, 2);
        g.parent = std::max(g.parent, p.parent);
        g.name = std::max(g.name, p.name);
        g.bic = std::max(g.bic, p.bic);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Payee& a, const Payee& b) {
        return a.parent != b.parent ? a.parent < b.parent : a.egn < b.egn;
    });
    return groups;
}

// Needs z.oOb and a CurMes from 1 to 12, as the month less one indexes Mesec. With nextMonth,
// month 12 of 2015 becomes 13, then month 1 of 2016.
std::string periodText(const frame::ZFormc& z, std::string_view prefix, bool nextMonth, std::string_view yearEnd)
{
    const frame::ZPbl& ob = *z.oOb;
    int month = ob.CurMes, year = ob.CurGod;
    if (nextMonth && ++month > 12) {
        month = 1;
        ++year;
    }
    return std::string(prefix) + ob.Mesec[static_cast<std::size_t>(month - 1)] + " " + std::to_string(year) +
           std::string(yearEnd);
}

// The unit names of zTree by unit key.
void nameUnits(const frame::ZFormc& z, std::vector<Payee>& payees)
{
    // emplace keeps the first name of a repeated key. Keys lose their trailing blanks here and at
    // the lookup below, so that padded and unpadded ones compare equal.
    std::map<std::string, std::string> names;
    try {
        if (data::tableExists(z.firmFolder, "zTree")) {
            auto table = data::openTable(z.firmFolder, "zTree", frame::readOnlyOpen());
            for (const data::Row& row : data::readRows(table))
                names.emplace(std::string(text::trimRight(frame::textOf(row.record, "ztKey"))),
                              frame::trimmedOf(row.record, "ztText"));
        }
    } catch (const dbf::DbfError&) {
        // The list then shows no unit names.
    }
    for (Payee& p : payees)
        if (const auto it = names.find(std::string(text::trimRight(p.parent))); it != names.end())
            p.unitName = it->second;
}

} // namespace kb::payments
