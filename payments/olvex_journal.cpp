/*
 * Turns the month's booking rows into accounting lines by the definitions in Zap_Olvex, and
 * replaces the contents of R3Hron4d and R3txt4d with them. planOlvexJournal carries the data
 * through a JournalPlan: booking rows add amounts to the Def list, Def rows become Line values,
 * equal lines merge into numbered documents, and these become field rows. The order matters, since
 * summary rows add up amounts that the booking rows must already have set. Nothing is written
 * while planning; the returned function calls writeJournal, which stores the amounts, fills the
 * two tables and shows the lists. Throughout, side 3 is debit and 4 is credit.
 */
#include "payments/olvex_journal.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "data/expr/environment.h"
#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {

namespace fs = std::filesystem;
using data::Value;

namespace {

constexpr std::string_view MemFile = "Hron_Olvex.MEM";

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

// A row of Zap_Olvex, or a copy of one made for a person. The code trims KKod, S_Ka and F_Ter
// where it uses them, while zkEgn and PlKod are trimmed on reading, so they can be tested for
// empty and compared directly.
struct Def {
    std::uint32_t recno = 0; // 0: a per-person row of this run
    std::string KKod, S_Ka, Par, F_Ter, zkEgn, PlKod;
    double Len_S = 0, D_K = 0, Stoj = 0;
};

// One accounting line on its way from the definitions to the journal. The amount stays unrounded
// here; rounding to 2 decimals waits until the lines are merged and written.
struct Line {
    std::string op;
    std::string account;
    std::string party;
    int side = 3;
    double amount = 0;
    double keyL = 0;
    bool partyExpr = false; // the party is still the definition's expression
};

// Reads the leading digits, so "12A" gives 12. A code with no leading number, or one too large for
// an int, gives 0 and so counts among the operations below 500.
int opNumber(std::string_view code)
{
    try {
        return std::stoi(trimmed(code));
    } catch (const std::exception&) {
        return 0;
    }
}

// F_Ter acts as a prefix of the booking code: "12" takes both "12" and "120", while "120" does not
// take "12".
bool takes(const Def& d, std::string_view kod)
{
    return std::string_view(trimmed(kod)).starts_with(trimmed(d.F_Ter));
}

std::string amountText(double v)
{
    return trimmed(formatFixed(v, 20, 2).value_or("0.00"));
}

// A stored expression of the definitions: the value as text, or the run stops naming it.
std::string evaluateText(frame::ZFormc& z, std::string_view owner, const std::string& textIn,
                         const expr::FieldSource* row)
{
    auto& host = frame::expressions(z);
    try {
        const Value v = host.evaluator().evaluate(textIn, host.environment(nullptr, row));
        if (v.isText())
            return v.asText();
        // A number becomes text without decimals, so an expression giving 702 yields "702", fit
        // for a party or a document text.
        if (v.isNumber())
            return trimmed(formatFixed(v.asNumber(), 20, 0).value_or(""));
        return v.toDisplay();
    } catch (const std::exception& e) {
        // The error names the operation and the expression. It is thrown while the plan is being
        // computed, before a table has been changed.
        throw std::runtime_error("Операция " + std::string(owner) + ": грешка в израза \"" + textIn + "\": " + e.what());
    }
}

// A value into a field of a peer's table, to the field's type and width.
void put(const dbf::Table& t, std::vector<Scalar>& values, std::string_view name, const Scalar& v)
{
    // A field that the peer's table does not have is skipped, so the row is still written without
    // it.
    const int i = t.fieldIndex(name);
    if (i < 0)
        return;
    const dbf::FieldDef& f = t.fields()[static_cast<std::size_t>(i)];
    Scalar out;
    // The field's type decides the conversion, not the value's. Into a character field 12 goes as
    // "12" and 12.5 as "12.50", a date as its Dtos text, and the result is cut to the field's
    // width.
    switch (f.type) {
    case dbf::FieldType::Character: {
        std::string s;
        if (const auto* str = std::get_if<std::string>(&v))
            s = *str;
        else if (const auto* d = std::get_if<double>(&v))
            s = trimmed(formatFixed(*d, 20, *d == std::floor(*d) ? 0 : 2).value_or(""));
        else if (const auto* b = std::get_if<bool>(&v))
            s = *b ? "T" : "F";
        else if (const auto* dt = std::get_if<Date>(&v))
            s = dt->toDtos();
        out = text::left(s, static_cast<std::size_t>(f.width));
        break;
    }
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        double d = 0;
        if (const auto* n = std::get_if<double>(&v))
            d = *n;
        else if (const auto* str = std::get_if<std::string>(&v)) {
            // Text that does not start with a number is stored as 0 instead of stopping the run.
            try {
                d = std::stod(trimmed(*str));
            } catch (const std::exception&) {
                d = 0;
            }
        }
        out = roundHalfAway(d, f.decimals);
        break;
    }
    // Dates and logicals are not converted from other kinds of value; a mismatch leaves a default
    // Scalar in the field.
    case dbf::FieldType::Date:
        if (std::holds_alternative<Date>(v))
            out = v;
        break;
    case dbf::FieldType::Logical:
        if (std::holds_alternative<bool>(v))
            out = v;
        break;
    default:
        // For the remaining field types the value from blankRecord stays as it was.
        return;
    }
    values[static_cast<std::size_t>(i)] = std::move(out);
}

// The peer's table emptied and filled with the rows (values by field name).
void fillPeerTable(const fs::path& firm, std::string_view name,
                   const std::vector<std::vector<std::pair<std::string, Scalar>>>& rows)
{
    // Exclusive access is needed because the table is packed below.
    dbf::OpenOptions x;
    x.access = dbf::Access::Exclusive;
    auto t = data::openTable(firm, name, x);
    // Removing marks the records and pack then drops them, so the new rows start from the first
    // record.
    t.forEachLive([&](std::uint32_t recno, const std::vector<Scalar>&) { t.remove(recno); });
    t.pack();
    std::vector<std::vector<Scalar>> all;
    for (const auto& r : rows) {
        // Starting from a blank record leaves the fields that the row does not name blank.
        std::vector<Scalar> values = t.blankRecord();
        for (const auto& [field, v] : r)
            put(t, values, field, v);
        all.push_back(std::move(values));
    }
    if (!all.empty())
        t.appendMany(all);
    t.close();
}

// Gives the name of the first file that stops the journal, or nothing when the run can go on. The
// two tables are tested before the MEM file, so one name is told even when several are absent.
std::optional<std::string> unavailable(const fs::path& firm)
{
    for (std::string_view table : {"R3Hron4d", "R3txt4d"})
        if (!data::tableExists(firm, table) || monthcycle::Used_Table(firm, table))
            return std::string(table) + ".DBF";
    if (!paths::findFile(firm, MemFile))
        return std::string(MemFile);
    return std::nullopt;
}

// The definitions of Zap_Olvex with their amounts at 0; the per-person rows
// an earlier run left are to be removed.
struct Definitions {
    // The run adds its own per-person rows at the end of this list, with recno 0; those never
    // reach Zap_Olvex, as the recno is tested before storing.
    std::vector<Def> defs;
    std::vector<std::uint32_t> stale;
    bool hasPlKod = false;
};

Definitions readDefinitions(const fs::path& firm)
{
    Definitions out;
    auto t = data::openTable(firm, "Zap_Olvex", frame::readOnlyOpen());
    // Remembered here because the table is opened read-only; the field is added later, when the
    // plan is written.
    out.hasPlKod = t.fieldIndex("PlKod") >= 0;
    for (const data::Row& r : data::readRows(t)) {
        Def d;
        d.recno = r.recno;
        d.KKod = frame::textOf(r.record, "KKod");
        d.S_Ka = frame::textOf(r.record, "S_Ka");
        d.Par = frame::textOf(r.record, "Par");
        d.F_Ter = frame::textOf(r.record, "F_Ter");
        d.zkEgn = frame::trimmedOf(r.record, "zkEgn");
        d.PlKod = frame::trimmedOf(r.record, "PlKod");
        d.Len_S = frame::numericOf(r.record, "Len_S");
        d.D_K = frame::numericOf(r.record, "D_K");
        // A filled zkEgn marks a per-person row of an earlier run. It must not serve as a
        // definition, or it would take booking rows a second time.
        if (!d.zkEgn.empty())
            out.stale.push_back(d.recno);
        else
            out.defs.push_back(std::move(d));
    }
    return out;
}

// A firm's booking row into every definition that takes its code; one no
// definition takes is told and left out.
void addFirmRow(frame::Prompter& pr, std::vector<Def>& defs, std::size_t originals, const BookingRow& b)
{
    bool taken = false;
    // The search does not stop at the first match: with F_Ter "12" and "120", a sum of 50 under
    // code "120" is added to both definitions. A sum of 0 that no definition takes passes without
    // a message.
    for (std::size_t i = 0; i < originals; ++i)
        if (takes(defs[i], b.kod)) {
            defs[i].Stoj += b.sum;
            taken = true;
        }
    if (!taken && b.sum != 0)
        pr.message("Операция с код " + trimmed(b.kod) + " на стойност " + amountText(b.sum) +
                       " е с грешна дефиниция в ZAP_OLVEX.DBF. Пропускам сумата. Отстранете проблема и "
                       "повторете операцията",
                   frame::Icon::Information);
}

// A person's booking row as a row of its own, after the first definition
// that takes its code; a party expression is evaluated over the row.
void addPersonRow(frame::ZFormc& z, std::vector<Def>& defs, std::size_t originals, const BookingRow& b)
{
    // Unlike a firm's row, a person's row goes to the first matching definition alone, so the
    // order of the records in Zap_Olvex decides.
    for (std::size_t i = 0; i < originals; ++i) {
        if (!takes(defs[i], b.kod))
            continue;
        // A copy, not a reference: push_back below may move the vector's elements.
        Def d = defs[i];
        // With recno 0 partyIsExpr is false, so the party evaluated here is not evaluated again
        // later, even if the result begins with a quote.
        d.recno = 0;
        // A leading quote marks the party as an expression. It is evaluated now because the zs
        // fields of the booking row are not at hand when the lines are kept.
        if (std::string_view(text::trimLeft(d.Par)).starts_with('"')) {
            expr::FieldMap row;
            row.set("zsKod", Value(b.kod));
            row.set("zsIme", Value(b.ime));
            row.set("zsSum", Value(b.sum));
            row.set("zsEgn", Value(b.egn));
            row.set("zsName", Value(b.name));
            row.set("zsText", Value(b.text));
            d.Par = evaluateText(z, trimmed(d.KKod), trimmed(d.Par), &row);
        }
        d.Stoj = b.sum;
        d.zkEgn = b.egn;
        // An empty PlKod keeps the per-person row out of the groups that paymentLines nets.
        d.PlKod.clear();
        defs.push_back(std::move(d));
        return;
    }
}

void addBookingRows(frame::ZFormc& z, std::vector<Def>& defs, const std::vector<BookingRow>& rows)
{
    // Fixed before the loop, because the appended per-person rows copy F_Ter and would otherwise
    // take later booking rows themselves.
    const std::size_t originals = defs.size();
    for (const BookingRow& b : rows) {
        if (trimmed(b.egn).empty())
            addFirmRow(z.prompter(), defs, originals, b);
        else if (b.sum != 0)
            addPersonRow(z, defs, originals, b);
    }
}

// The summary rows (F_Ter "SUM_<side>_<operation>"), each marker once: the
// sum of its operation's side; an operation of more codes than one is told.
void addSummaryRows(frame::Prompter& pr, std::vector<Def>& defs)
{
    // Several definitions may share a marker. The total is worked out once for the marker and
    // added to all of them below, so a second pass would add it twice.
    std::set<std::string> markers;
    for (const Def& d : defs) {
        const std::string marker = trimmed(d.F_Ter);
        if (!marker.starts_with("SUM_") || !markers.insert(marker).second)
            continue;
        // For "SUM_D_701" the character at index 4 gives side 3, and the three characters from
        // index 6 give operation "701". A letter other than D there gives side 4.
        const int side = (marker.size() > 4 && marker[4] == 'D') ? 3 : 4;
        const std::string op = marker.size() > 6 ? trimmed(marker.substr(6, 3)) : std::string();
        double total = 0;
        std::set<std::string> ops;
        // The operation is matched as a prefix of KKod. With op "70", codes "701" and "702" both
        // match, which makes two operations and leads to the message below. Amounts added for
        // markers handled earlier in the list are part of this sum.
        for (const Def& o : defs)
            if (!op.empty() && trimmed(o.KKod).starts_with(op) && static_cast<int>(o.D_K) == side) {
                total += o.Stoj;
                ops.insert(trimmed(o.KKod));
            }
        // No matching operation is refused in the same way as several, and the rows of that marker
        // keep the amount they had.
        if (ops.size() != 1) {
            pr.message("Грешка при описанието но счетеводна сумарна операция № " + op + ". Отстранете проблема!!!",
                       frame::Icon::Information, frame::TitleStrong);
            continue;
        }
        for (Def& o : defs)
            if (trimmed(o.F_Ter) == marker)
                o.Stoj += total;
    }
}

// Leading blanks are kept and trailing ones dropped, so field padding does not split the groups in
// paymentLines.
std::string partyOf(const Def& d) { return std::string(text::trimRight(d.Par)); }

// A definition's party expression is evaluated only for a line that is written.
bool partyIsExpr(const Def& d) { return d.recno != 0 && std::string_view(text::trimLeft(d.Par)).starts_with('"'); }

// Every operation below 500 as it stands.
std::vector<Line> operationLines(const std::vector<Def>& defs)
{
    std::vector<Line> lines;
    for (const Def& d : defs)
        if (opNumber(d.KKod) < 500)
            lines.push_back({trimmed(d.KKod), trimmed(d.S_Ka), partyOf(d), static_cast<int>(d.D_K), d.Stoj, d.Len_S,
                             partyIsExpr(d)});
    return lines;
}

// The operations below 500 netted by their payment operation, account and
// party, then each payment operation (500 and above) with the nets of its groups.
std::vector<Line> paymentLines(const std::vector<Def>& defs)
{
    // A group takes keyL from the definition that opens it. The expr flag is the same for its
    // members, since they share the party text it is derived from.
    struct Group {
        std::string op, account, party;
        double credit = 0, debit = 0, keyL = 0;
        bool anyTer = false, anyCredit = false, expr = false;
    };
    std::vector<Line> lines;
    std::vector<Group> groups;
    std::map<std::string, double> netOf; // payment operation -> the nets of its groups
    for (const Def& d : defs) {
        // PlKod names the payment operation that settles this one; without it the definition has
        // no part in the bank statements.
        if (opNumber(d.KKod) >= 500 || d.PlKod.empty())
            continue;
        const std::string acc = trimmed(d.S_Ka), par = partyOf(d);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return x.op == d.PlKod && x.account == acc && x.party == par;
        });
        // The iterator is taken again after push_back, since adding an element can invalidate the
        // old one.
        if (g == groups.end()) {
            groups.push_back({d.PlKod, acc, par, 0, 0, d.Len_S, false, false, partyIsExpr(d)});
            g = std::prev(groups.end());
        }
        (static_cast<int>(d.D_K) == 4 ? g->credit : g->debit) += d.Stoj;
        g->anyTer = g->anyTer || !trimmed(d.F_Ter).empty();
        g->anyCredit = g->anyCredit || static_cast<int>(d.D_K) == 4;
    }
    for (const Group& g : groups) {
        // Credits of 1000 and debits of 200 give a net of 800. A negative net keeps its sign; the
        // side below does not depend on it.
        const double net = g.credit - g.debit;
        // A group with a filled F_Ter is debited. Otherwise it is credited if a member stood on
        // side 4, and debited if none did.
        const int side = g.anyTer ? 3 : (g.anyCredit ? 4 : 3);
        lines.push_back({g.op, g.account, g.party, side, net, g.keyL, g.expr});
        // Groups with nets of 800 and 150 under the same payment operation give 950, the amount of
        // that operation's own lines in the next loop.
        netOf[g.op] += net;
    }
    for (const Def& d : defs) {
        if (opNumber(d.KKod) < 500 || !d.PlKod.empty())
            continue;
        // The key is the trimmed PlKod of the settled operations, compared with this definition's
        // trimmed KKod. A payment operation that nothing points to gives no line.
        const auto n = netOf.find(trimmed(d.KKod));
        if (n == netOf.end())
            continue;
        const int side = trimmed(d.F_Ter).empty() ? static_cast<int>(d.D_K) : 3;
        lines.push_back({trimmed(d.KKod), trimmed(d.S_Ka), partyOf(d), side, n->second, d.Len_S, partyIsExpr(d)});
    }
    return lines;
}

// The chosen lines by operation number, code, then side.
std::vector<Line> chosenLines(const std::vector<Def>& defs, const OlvexChoice& choice)
{
    // Any option other than 2 means the salary accrual.
    std::vector<Line> lines = choice.option != 2 ? operationLines(defs) : paymentLines(defs);
    // The sort brings the lines of one operation together, which groupIntoDocuments needs, as it
    // opens a new document whenever the code changes. Being stable, it keeps the order of the
    // definitions among equals.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        // Comparing numbers puts "99" before "100"; as text they would stand the other way round.
        const int na = opNumber(a.op), nb = opNumber(b.op);
        if (na != nb)
            return na < nb;
        if (a.op != b.op)
            return a.op < b.op;
        return a.side < b.side;
    });
    return lines;
}

std::map<std::string, std::string> documentTexts(const fs::path& firm)
{
    // Without the table Olvex_Txt the map is empty, so no line is kept and the journal comes out
    // empty. When a code occurs twice, emplace keeps the first text.
    std::map<std::string, std::string> texts; // operation -> KTxt
    if (data::tableExists(firm, "Olvex_Txt")) {
        auto t = data::openTable(firm, "Olvex_Txt", frame::readOnlyOpen());
        for (const data::Row& r : data::readRows(t))
            texts.emplace(frame::trimmedOf(r.record, "KKodT"), frame::textOf(r.record, "KTxt"));
    }
    return texts;
}

// The lines of an amount whose operation has a document text, their party
// expressions evaluated.
std::vector<Line> keptLines(frame::ZFormc& z, const std::vector<Line>& lines,
                            const std::map<std::string, std::string>& texts)
{
    std::vector<Line> kept;
    for (const Line& l : lines)
        if (l.amount != 0 && texts.count(l.op)) {
            kept.push_back(l);
            // Evaluating after the filter means that a faulty expression in an unused definition
            // does not stop the run. There is no booking row here, so the expression cannot use
            // the zs fields.
            if (l.partyExpr)
                kept.back().party = evaluateText(z, l.op, trimmed(l.party), nullptr);
        }
    return kept;
}

// The document number is counted from 1 within the run.
struct JournalLine {
    int doc;
    Line line;
};

using FieldRow = std::vector<std::pair<std::string, Scalar>>;

// What the run writes and shows once the booking table is in place.
struct JournalPlan {
    Definitions definitions;
    std::vector<JournalLine> journal;
    std::vector<std::pair<int, std::string>> docTexts; // document -> its text
    std::vector<FieldRow> hron, txt;
};

// A document to each run of one operation, its text evaluated; the lines of a
// document with the same account, side and party summed.
void groupIntoDocuments(frame::ZFormc& z, const std::vector<Line>& kept, std::map<std::string, std::string>& texts,
                        JournalPlan& plan)
{
    int doc = 0;
    std::string lastOp;
    for (const Line& l : kept) {
        // Lines of operations "12", "12", "15" give documents 1, 1, 2. The test for 0 opens the
        // first document even if its code is empty.
        if (doc == 0 || l.op != lastOp) {
            ++doc;
            lastOp = l.op;
            expr::FieldMap row;
            row.set("KKod", Value(l.op));
            // keptLines let through only operations that have a text, so the lookup finds an entry
            // and adds none. The expression can use KKod.
            plan.docTexts.emplace_back(doc, evaluateText(z, l.op, trimmed(texts[l.op]), &row));
        }
        // Parties are compared after evaluation, so two different expressions with the same result
        // merge. The first line's keyL stays.
        auto same = std::find_if(plan.journal.begin(), plan.journal.end(), [&](const JournalLine& j) {
            return j.doc == doc && j.line.account == l.account && j.line.side == l.side &&
                   text::trimRight(j.line.party) == text::trimRight(l.party);
        });
        if (same != plan.journal.end())
            same->line.amount += l.amount;
        else
            plan.journal.push_back({doc, l});
    }
}

// Reads the leading number, so "421/1" gives 421; an account that does not begin with a number
// gives 0.
double accountNumber(const std::string& account)
{
    try {
        return std::stod(account);
    } catch (const std::exception&) {
        return 0;
    }
}

// The rows of R3Hron4d and R3txt4d, with the package and the workplace of Hron_Olvex.MEM.
void journalRows(const frame::ZFormc& z, const OlvexChoice& choice, JournalPlan& plan)
{
    // Relies on unavailable() having found this file before the plan was begun.
    const SettingsFile mem = SettingsFile::read(*paths::findFile(z.firmFolder, MemFile));
    // A key that the file lacks gives a default Scalar, which put() then fits to the field's type.
    auto memValue = [&](std::string_view key) { return mem.get(key).value_or(Scalar{}); };
    const Scalar month(static_cast<double>(choice.month));
    // The dates come from the object's EndDat, while the month is the one chosen in the dialog;
    // the two need not agree.
    const Scalar end(z.oOb->EndDat);
    for (const JournalLine& j : plan.journal) {
        // Names the peer's fields; put() finds each by name, so their order here has no effect.
        // The document number serves as the number in three fields, once as text.
        plan.hron.push_back({{"Mesec", month},
                             {"PackaNbr", memValue("Olvex_Packa")},
                             {"Nomer_DO", Scalar(static_cast<double>(j.doc))},
                             {"Vid_Osn", memValue("Olvex_VidDO")},
                             {"Nom_Osn", Scalar(std::to_string(j.doc))},
                             {"Data_Osn", end},
                             {"MoNbr", Scalar(static_cast<double>(j.doc))},
                             {"Data_Mo", end},
                             {"Usr", memValue("Olvex_Usr")},
                             {"PcUp", memValue("Olvex_PcUp")},
                             {"PcBak", memValue("Olvex_PcBak")},
                             {"PcRestor", memValue("Olvex_PcRestor")},
                             {"PcNbr", memValue("Olvex_PcNbr")},
                             {"Kod_Op", Scalar(static_cast<double>(j.line.side))},
                             {"Stojnost", Scalar(roundHalfAway(j.line.amount, 2))},
                             {"Smetka", Scalar(accountNumber(j.line.account))},
                             {"Partida", Scalar(j.line.party)},
                             {"Key_L", Scalar(j.line.keyL)}});
    }
    for (const auto& [d, t] : plan.docTexts)
        plan.txt.push_back({{"Mesec", month},
                            {"Packa", memValue("Olvex_Packa")},
                            {"Mo", Scalar(static_cast<double>(d))},
                            {"Txt1", Scalar(t)}});
}

// The definitions' amounts into Zap_Olvex (PlKod added when it lacks it),
// the earlier run's per-person rows removed.
void storeDefinitionAmounts(const fs::path& f, const Definitions& definitions)
{
    // The handle opened here ends with the block, before the table is opened again for the
    // amounts.
    if (!definitions.hasPlKod) {
        dbf::OpenOptions x;
        x.access = dbf::Access::Exclusive;
        auto t = data::openTable(f, "Zap_Olvex", x);
        std::vector<dbf::FieldDef> fields = t.fields();
        fields.push_back(dbf::FieldDef::C("PlKod", 9));
        t.restructure(fields);
    }
    auto t = data::openTable(f, "Zap_Olvex");
    const int w = t.fieldIndex("Stoj");
    const int dec = w >= 0 ? t.fields()[static_cast<std::size_t>(w)].decimals : 2;
    // Amounts are stored for the table's own definitions under either option. They are written by
    // record number, so this must come before the pack below, which renumbers the records.
    for (const Def& d : definitions.defs)
        if (d.recno != 0)
            t.replace(d.recno, {{"Stoj", Scalar(roundHalfAway(d.Stoj, dec))}});
    for (std::uint32_t r : definitions.stale)
        t.remove(r);
    // Closed before the exclusive opening below, so that this run's own handle does not hinder it.
    t.close();
    if (!definitions.stale.empty()) {
        try {
            dbf::OpenOptions x;
            x.access = dbf::Access::Exclusive;
            data::openTable(f, "Zap_Olvex", x).pack();
        } catch (const dbf::DbfError&) {
            // held by another user: packed by a later run
        }
    }
}

// The list of the operations written, then the month's turnover by account.
void showReports(frame::ZFormc& z, const JournalPlan& plan)
{
    report::RowList prot;
    // Summed from unrounded amounts and rounded once per account at the end. The map also puts the
    // accounts in numeric order.
    std::map<double, std::pair<double, double>> turnover; // account -> debit, credit
    for (const JournalLine& j : plan.journal) {
        expr::FieldMap& m = prot.rows.emplace_back();
        m.set("Mo", Value(static_cast<double>(j.doc)));
        m.set("Smetka", Value(j.line.account));
        m.set("Partida", Value(j.line.party));
        m.set("Kod_Op", Value(static_cast<double>(j.line.side)));
        m.set("Stojnost", Value(roundHalfAway(j.line.amount, 2)));
        std::string t;
        for (const auto& [d, s] : plan.docTexts)
            if (d == j.doc)
                t = s;
        m.set("Txt1", Value(t));
        auto& sums = turnover[accountNumber(j.line.account)];
        (j.line.side == 3 ? sums.first : sums.second) += j.line.amount;
    }
    report::ListReport r;
    r.layout = "report\\ProtOlvex";
    r.title = "Списък на счетоводните операции";
    report::previewList(z, r, prot);
    report::RowList obo;
    for (const auto& [account, sums] : turnover) {
        expr::FieldMap& m = obo.rows.emplace_back();
        m.set("Smetka", Value(account));
        m.set("Debit", Value(roundHalfAway(sums.first, 2)));
        m.set("Credit", Value(roundHalfAway(sums.second, 2)));
    }
    r.layout = "report\\OboOlvex";
    r.title = "Натрупан по сметки месечен оборот";
    report::previewList(z, r, obo);
}

// Runs even when the plan has no lines: the definitions' amounts are stored and both peer tables
// are left empty, but no list is shown.
void writeJournal(frame::ZFormc& z, const JournalPlan& plan)
{
    const fs::path& f = z.firmFolder;
    storeDefinitionAmounts(f, plan.definitions);
    fillPeerTable(f, "R3Hron4d", plan.hron);
    fillPeerTable(f, "R3txt4d", plan.txt);
    if (!plan.journal.empty())
        showReports(z, plan);
}

} // namespace

int olvexMonthAfterOption2(int month, int nextMonth)
{
    // With nextMonth 1, month 5 gives 6 and month 12 gives 13, which becomes 1. One year is taken
    // off at most, so the sum must not exceed 24.
    const int m = month + nextMonth;
    return m > 12 ? m - 12 : m;
}

std::function<void()> planOlvexJournal(frame::ZFormc& z, const std::vector<BookingRow>& rows, const OlvexAsk& ask)
{
    // The object supplies the current month and the end date, so a form without it is a caller's
    // error, not a message to the user.
    if (!z.oOb)
        throw std::logic_error("oOb");
    frame::Prompter& pr = z.prompter();
    const fs::path& firm = z.firmFolder;
    if (const auto missing = unavailable(firm)) {
        pr.message("Файлът " + *missing +
                       " на ПП Олвек липсва или с него работи друг потребител. Файловете R3Hron4d.dbf и "
                       "R3txt4d.dbf не са направени, предишните остават.",
                   frame::Icon::Stop);
        return {};
    }
    JournalPlan plan;
    plan.definitions = readDefinitions(firm);
    std::vector<Def>& defs = plan.definitions.defs;
    // Both calls change the list inside the plan in place: first the amounts from the rows, then
    // the summaries that add them up.
    addBookingRows(z, defs, rows);
    addSummaryRows(pr, defs);
    // Without a dialog the current month and the salary accrual are taken. Messages about the
    // definitions have been shown by this point.
    const OlvexChoice choice = ask ? ask(z.oOb->CurMes) : OlvexChoice{z.oOb->CurMes, 1};
    const std::vector<Line> lines = chosenLines(defs, choice);
    std::map<std::string, std::string> texts = documentTexts(firm);
    const std::vector<Line> kept = keptLines(z, lines, texts);
    if (!kept.empty()) {
        groupIntoDocuments(z, kept, texts, plan);
        journalRows(z, choice, plan);
    }
    // The plan is moved into the function, but the form is held by reference and must still exist
    // when the function is called.
    return [&z, plan = std::move(plan)] { writeJournal(z, plan); };
}

// The returned step also holds the form by reference. Each call makes a new plan from the rows it
// is given.
JournalStep olvexJournalStep(frame::ZFormc& z, OlvexAsk ask)
{
    return [&z, ask = std::move(ask)](const std::vector<BookingRow>& rows) { return planOlvexJournal(z, rows, ask); };
}

} // namespace kb::payments
