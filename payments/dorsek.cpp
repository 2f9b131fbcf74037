/*
 * Reads and writes the tables of a separate payment-order program, whose folder is named by the
 * firm's Is_Dorsek setting. One path only reads: showMassOrder looks up the paying account with
 * findDorsekAccount, turns it into a one-row list and previews it. The other goes through
 * DorsekTables, which hold creates with six tables open exclusively and whose methods read,
 * number, append and change rows. Values bound for those tables are shaped by fitToField first.
 * migrateBudgetAccounts works on such a held object to give FirmiPnb the revenue office's 2014
 * accounts.
 */
#include "payments/dorsek.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "payments/bank_files.h"
#include "payments/mass_payment.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {

// Returns nothing when the setting is blank, when Used_Table reports either table, when no row
// fits, or when reading throws. The caller cannot tell these cases apart and simply has no order
// to print.
std::optional<DorsekAccount> findDorsekAccount(const frame::ZFormc& z, std::string_view bic, std::string_view account)
{
    if (!z.oOb || text::trim(z.oOb->Is_Dorsek).empty())
        return std::nullopt;
    try {
        const std::filesystem::path folder = paths::resolve(z.firmFolder, z.oOb->Is_Dorsek);
        if (monthcycle::Used_Table(folder, "dCnfg") || monthcycle::Used_Table(folder, "Banki"))
            return std::nullopt;
        DorsekAccount out;
        {
            // Only the first row of dCnfg counts; without rows the place and the fill stay empty.
            // The inner block lets go of this table before Banki is opened.
            auto cnfg = data::openTable(folder, "dCnfg", frame::readOnlyOpen());
            const auto rows = data::readRows(cnfg);
            if (!rows.empty()) {
                out.place = frame::trimmedOf(rows.front().record, "c_Addres");
                out.fill = frame::trimmedOf(rows.front().record, "c_NomerNdr");
            }
        }
        auto banki = data::openTable(folder, "Banki", frame::readOnlyOpen());
        for (const data::Row& row : data::readRows(banki)) {
            // Bank code and account must both agree after trimming, since the columns may be
            // padded. The first such row wins.
            if (frame::trimmedOf(row.record, "Banka") != text::trim(bic) ||
                frame::trimmedOf(row.record, "Smetka") != text::trim(account))
                continue;
            out.bic = frame::trimmedOf(row.record, "Banka");
            out.account = frame::trimmedOf(row.record, "Smetka");
            out.bankName = frame::trimmedOf(row.record, "Ime_banka");
            out.branch = frame::trimmedOf(row.record, "Klon");
            out.address = frame::trimmedOf(row.record, "Adres");
            return out;
        }
    } catch (const std::exception&) {
        // A product folder that cannot be read prints no order.
    }
    return std::nullopt;
}

// Puts twelve copies of the trimmed fill before the number and keeps the last `width` characters.
// With fill "*", number 12 and width 5, fourteen characters are cut to "***12". Twelve copies of a
// one-character fill are enough for the widths 12 and 5 used below. An empty fill leaves the
// number unpadded.
std::string dorsekFilled(std::string_view fill, long long number, std::size_t width)
{
    std::string t;
    for (int i = 0; i < 12; ++i)
        t += text::trim(fill);
    t += std::to_string(number);
    return t.size() > width ? t.substr(t.size() - width) : t;
}

// The names set here are the ones a print layout can refer to, so renaming one means changing the
// layouts too.
report::RowList massOrderRow(const DorsekAccount& a, const MassOrder& o)
{
    report::RowList rows;
    expr::FieldMap& r = rows.rows.emplace_back();
    r.set("do", data::Value(a.bankName));
    r.set("Klon", data::Value(a.branch));
    r.set("Adres", data::Value(a.address));
    r.set("Iban_Ska", data::Value(a.account));
    r.set("Bic_Ska", data::Value(a.bic));
    r.set("Klient", data::Value(o.client));
    r.set("PlSys", data::Value(o.system));
    r.set("Vid_Val", data::Value(o.currency));
    // The sum is printed in stotinki without a decimal point: 1250.50 with fill "0" becomes
    // "000000125050".
    r.set("Suma", data::Value(dorsekFilled(a.fill, stotinki(o.total), 12)));
    r.set("VidNos", data::Value(o.medium));
    r.set("BrRed", data::Value(dorsekFilled(a.fill, static_cast<long long>(o.count), 5)));
    r.set("CtrKod", data::Value(std::string()));
    r.set("Miast", data::Value(a.place));
    r.set("DataDoc", data::Value(o.date));
    return rows;
}

// False without a preview when the account is not found; otherwise the answer is that of
// previewList.
bool showMassOrder(frame::ZFormc& z, std::string_view layout, std::string_view bic, std::string_view account,
                   const MassOrder& o)
{
    const std::optional<DorsekAccount> a = findDorsekAccount(z, bic, account);
    if (!a)
        return false;
    report::ListReport r{"report\\" + std::string(layout), "Платежно нареждане за масово плащане", 2, {}};
    return report::previewList(z, r, massOrderRow(*a, o));
}

namespace {

// hold needs every one of these tables, even for work that touches only some of them.
constexpr const char* PeerTables[] = {"dCnfg", "Banki", "FirmiPnb", "FirmiPn", "Pnb", "Pi"};

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// Binary mode keeps line-end bytes unchanged, which appendAll needs to restore a table exactly.
std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Gives a cell as text whatever its column type. A column the table lacks gives an empty text, as
// do logical and null cells. Character cells keep their padding, so callers trim where they
// compare.
std::string peerText(const kb::dbf::Table& t, const kb::dbf::RowView& row, std::string_view field)
{
    const int i = t.fieldIndex(field);
    if (i < 0)
        return {};
    const auto f = static_cast<std::size_t>(i);
    switch (row.kind(f)) {
    case kb::dbf::CellKind::Text: return std::string(row.text(f));
    case kb::dbf::CellKind::Number:
        // Written with the column's own decimals: 7 in a column with two decimals gives "7.00".
        return std::string(text::trim(formatFixed(row.number(f), 20, t.fields()[f].decimals).value_or("")));
    case kb::dbf::CellKind::Date: {
        const Date d = row.date(f);
        // An empty date becomes eight blanks, the same length as a filled one such as "20240305".
        return d.isEmpty() ? std::string(8, ' ') : d.toDtos();
    }
    case kb::dbf::CellKind::Logical:
    case kb::dbf::CellKind::Null: break;
    }
    return {};
}

// Accepts the setting only if it begins exactly with the prefix, case included, and the rest
// neither is absolute nor climbs with "..". So "..\..\Dorsek\Firm1" is resolved and
// "..\..\Dorsek\..\Other" is refused, which keeps the result below the Dorsek folder.
// findDorsekAccount, which only reads, does not make this check.
std::optional<std::filesystem::path> dorsekFolder(const frame::ZFormc& z)
{
    if (!z.oOb || z.oOb->Is_Dorsek.empty())
        return std::nullopt;
    const std::string& is = z.oOb->Is_Dorsek;
    const std::string prefix = "..\\..\\Dorsek\\";
    if (is.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string rest = is.substr(prefix.size());
    if (paths::kindOf(rest) != paths::PathKind::Relative)
        return std::nullopt;
    for (const std::string& c : paths::components(rest))
        if (c == "..")
            return std::nullopt;
    try {
        return paths::resolve(z.firmFolder, is);
    } catch (const paths::PathError&) {
        return std::nullopt;
    }
}

// One column holds two values by position: the first 15 characters are the payment system, the
// remainder the fee. That is why config hands c_Pr_Nm over untrimmed; trimming on the left would
// shift the split.
std::string PeerConfig::paymentSystem() const { return trimmed(text::left(c_Pr_Nm, 15)); }
std::string PeerConfig::fee() const { return text::substr(c_Pr_Nm, 15); }

// Converts a value to what the target column's type takes, so callers can pass text without
// knowing how the peer's table declares the field. Text that cannot be read as a date becomes an
// empty date, and as a number 0.
Scalar fitToField(const kb::dbf::FieldDef& def, const Scalar& value, bool rightAligned)
{
    using kb::dbf::FieldType;
    const auto asText = [&]() -> std::string {
        if (const auto* s = std::get_if<std::string>(&value))
            return *s;
        // Numbers turn into text without decimals, so 12.0 reads "12".
        if (const auto* d = std::get_if<double>(&value))
            return std::string(text::trim(formatFixed(*d, 30, 0).value_or("")));
        if (const auto* d = std::get_if<Date>(&value))
            return d->toDtos();
        return {};
    };
    switch (def.type) {
    case FieldType::Character: {
        std::string t = asText();
        const auto w = static_cast<std::size_t>(def.width);
        // Trimmed, then cut from the left and padded on the left: "12" in a width of 5 gives three
        // blanks and "12". Otherwise the text keeps its beginning and loses what exceeds the
        // width.
        if (rightAligned)
            return text::padLeft(text::right(std::string(text::trim(t)), w), w);
        return text::left(t, w);
    }
    case FieldType::Memo: return asText();
    case FieldType::Date:
        if (std::holds_alternative<Date>(value))
            return value;
        return Date::fromDtos(asText()).value_or(Date());
    case FieldType::Logical:
        if (std::holds_alternative<bool>(value))
            return value;
        // Only "T" and "1" count as true; a number 1 also arrives here as "1".
        return asText() == "T" || asText() == "1";
    default:
        if (const auto* d = std::get_if<double>(&value))
            return *d;
        try {
            return std::stod(trimmed(asText()));
        } catch (const std::exception&) {
            return 0.0;
        }
    }
}

// All or nothing: a missing table, or one that cannot be opened exclusively, gives a null pointer,
// and the tables opened so far go with the discarded object. Exclusive access keeps other users
// from adding rows between nextNumber and the append.
std::unique_ptr<DorsekTables> DorsekTables::hold(const std::filesystem::path& folder, std::shared_ptr<kb::dbf::Io> io)
{
    auto out = std::unique_ptr<DorsekTables>(new DorsekTables());
    out->m_folder = folder;
    out->m_io = io;
    for (const char* name : PeerTables) {
        if (!data::tableExists(folder, name))
            return nullptr;
        try {
            kb::dbf::OpenOptions o;
            o.access = kb::dbf::Access::Exclusive;
            o.io = io;
            out->m_tables.emplace_back(name, data::openTable(folder, name, o));
        } catch (const kb::dbf::DbfError&) {
            return nullptr;
        }
    }
    return out;
}

// Names are compared without regard to case. An unknown name is a programming error, not a state
// of the data, hence the logic_error.
kb::dbf::Table& DorsekTables::table(std::string_view name)
{
    for (auto& [n, t] : m_tables)
        if (text::equalsNoCase(n, name))
            return t;
    throw std::logic_error("peer table " + std::string(name));
}

// Takes the first live row and gives nothing for a table without one.
std::optional<PeerConfig> DorsekTables::config()
{
    kb::dbf::Table& t = table("dCnfg");
    const kb::dbf::Rows rows = t.readLiveRows();
    if (rows.empty())
        return std::nullopt;
    const kb::dbf::RowView v = rows[0];
    PeerConfig c;
    c.c_Pr_Nm = peerText(t, v, "c_Pr_Nm");
    c.c_Addres = text::trimRight(peerText(t, v, "c_Addres"));
    c.c_NomerNdr = peerText(t, v, "c_NomerNdr");
    // The column may be numeric or character, and both are read into the same number. If it is
    // absent or of another kind, c_PcNbr keeps its initial value.
    const int i = t.fieldIndex("c_PcNbr");
    if (i >= 0) {
        const auto f = static_cast<std::size_t>(i);
        if (v.kind(f) == kb::dbf::CellKind::Number)
            c.c_PcNbr = v.number(f);
        else if (v.kind(f) == kb::dbf::CellKind::Text)
            c.c_PcNbr = std::atof(trimmed(v.text(f)).c_str());
    }
    return c;
}

std::vector<PeerAccount> DorsekTables::accounts()
{
    kb::dbf::Table& t = table("Banki");
    std::vector<PeerAccount> out;
    // Firma is taken over only from a character column; with any other type the accounts leave it
    // empty.
    const int firma = t.fieldIndex("Firma");
    const bool firmaText = firma >= 0 && t.fields()[static_cast<std::size_t>(firma)].type == kb::dbf::FieldType::Character;
    for (const kb::dbf::RowView r : t.readLiveRows()) {
        const auto f = [&](std::string_view field) { return trimmed(peerText(t, r, field)); };
        PeerAccount& a = out.emplace_back();
        a.Smetka = f("Smetka");
        a.Banka = f("Banka");
        a.Ime_Banka = f("Ime_Banka");
        a.Bin = f("Bin");
        a.Klon = f("Klon");
        a.Adres = f("Adres");
        if (firmaText)
            a.Firma = f("Firma");
    }
    return out;
}

// Works for any held table with these columns; a column it lacks simply leaves that member empty.
std::vector<PeerRecipient> DorsekTables::recipients(std::string_view name)
{
    kb::dbf::Table& t = table(name);
    std::vector<PeerRecipient> out;
    for (const kb::dbf::RowView r : t.readLiveRows()) {
        const auto f = [&](std::string_view field) { return trimmed(peerText(t, r, field)); };
        out.push_back({.Par_Noi = f("Par_Noi"),
                       .Smetka = f("Smetka"),
                       .Banka = f("Banka"),
                       .Bin = f("Bin"),
                       .Ime_Firma = f("Ime_Firma"),
                       .Ime_Banka = f("Ime_Banka")});
    }
    return out;
}

// Returns one more than the highest PnNbr among the live rows, or 1 when there is none. Nothing is
// reserved: until a row is appended, a second call returns the same number.
long DorsekTables::nextNumber(std::string_view name)
{
    kb::dbf::Table& t = table(name);
    const int i = t.requireField("PnNbr");
    const auto& def = t.fields()[static_cast<std::size_t>(i)];
    const std::size_t w = def.type == kb::dbf::FieldType::Character ? static_cast<std::size_t>(def.width) : 20;
    std::string highest;
    for (const kb::dbf::RowView r : t.readLiveRows()) {
        std::string v = peerText(t, r, "PnNbr");
        // Numbers are compared as texts, so they are first right-aligned to one width. As plain
        // text "9" would rank above "10"; padded, " 9" ranks below it and the next number is 11.
        v = text::padLeft(trimmed(v), w);
        if (v > highest)
            highest = v;
    }
    const std::string h = trimmed(highest);
    return (h.empty() ? 0 : std::atol(h.c_str())) + 1;
}

// Goes through all rows before anything is written, so a field missing from the peer's table stops
// the work with a readable message and the table unchanged.
void DorsekTables::checkFields(std::string_view name, const std::vector<PeerFields>& rows)
{
    kb::dbf::Table& t = table(name);
    for (const PeerFields& row : rows)
        for (const auto& [field, value] : row)
            if (t.fieldIndex(field) < 0)
                throw std::runtime_error("Таблицата " + std::string(name) + " на програмата за платежни нареждания няма поле " +
                                         field + ".");
}

void DorsekTables::append(std::string_view name, const PeerFields& row)
{
    kb::dbf::Table& t = table(name);
    // Starting from a blank record leaves the columns that the row does not name blank.
    std::vector<Scalar> values = t.blankRecord();
    for (const auto& [field, value] : row) {
        const int i = t.requireField(field);
        const auto& def = t.fields()[static_cast<std::size_t>(i)];
        // PnNbr alone is right-aligned, matching the alignment in which nextNumber compares.
        values[static_cast<std::size_t>(i)] = fitToField(def, value, text::equalsNoCase(field, "PnNbr"));
    }
    t.append(values);
}

// Adds the rows of both tables or of neither. Fields are checked first, then both files are copied
// into memory, and only then does appending begin. Pnb and Pi must be held open when this is
// called.
void DorsekTables::appendAll(const std::vector<PeerFields>& pnb, const std::vector<PeerFields>& pi)
{
    checkFields("Pnb", pnb);
    checkFields("Pi", pi);
    struct Saved {
        std::filesystem::path file;
        std::string bytes;
    };
    std::vector<Saved> saved;
    for (const char* name : {"Pnb", "Pi"}) {
        const auto file = table(name).path();
        saved.push_back({file, readBytes(file)});
    }
    // Remembers which table was being filled, so that the message can name it.
    std::string failing = "Pnb";
    try {
        for (const PeerFields& row : pnb)
            append("Pnb", row);
        failing = "Pi";
        for (const PeerFields& row : pi)
            append("Pi", row);
    } catch (const std::exception& e) {
        // Put both tables back byte for byte: the run's rows out, the
        // record counts as they were.
        for (auto& [n, t] : m_tables)
            if (n == "Pnb" || n == "Pi")
                t.close();
        // The restore goes through plain streams, so the tables had to be closed first. They are
        // not reopened: after a failure this object can no longer be used for Pnb and Pi.
        for (const Saved& s : saved) {
            std::ofstream out(s.file, std::ios::binary | std::ios::trunc);
            out << s.bytes;
        }
        throw std::runtime_error("Грешка при запис в таблица " + failing +
                                 " на програмата за платежни нареждания: " + e.what() +
                                 " Платежните не са записани.");
    }
}

void DorsekTables::appendRecipient(const PeerFields& row)
{
    checkFields("FirmiPnb", {row});
    append("FirmiPnb", row);
}

// Changes every live row whose trimmed Par_Noi equals the code, and only the named columns.
// Without such a row nothing happens, so the caller has to find out beforehand whether to append
// instead.
void DorsekTables::updateRecipients(std::string_view code, const PeerFields& changes)
{
    checkFields("FirmiPnb", {changes});
    kb::dbf::Table& t = table("FirmiPnb");
    for (const kb::dbf::RowView r : t.readLiveRows()) {
        if (trimmed(peerText(t, r, "Par_Noi")) != code)
            continue;
        std::vector<kb::dbf::Assignment> a;
        for (const auto& [field, value] : changes)
            a.push_back({field, fitToField(t.fields()[static_cast<std::size_t>(t.requireField(field))], value)});
        t.replace(r.recno(), a);
    }
}

// --- The accounts of 2014 --------------------------------------------------------

namespace {

// An empty name is a normal result: the table may be absent or the code unlisted.
std::string bankName(const std::filesystem::path& folder, std::string_view bic)
{
    if (!data::tableExists(folder, "Bank_Bic"))
        return {};
    auto t = data::openTable(folder, "Bank_Bic", frame::readOnlyOpen());
    for (const kb::dbf::RowView r : t.readLiveRows())
        if (trimmed(peerText(t, r, "Bic")) == bic)
            return trimmed(peerText(t, r, "Ime"));
    return {};
}

} // namespace

std::vector<RevenueOffice> readRevenueOffices(const std::filesystem::path& folder)
{
    std::vector<RevenueOffice> out;
    try {
        if (!data::tableExists(folder, "NapSki"))
            return out;
        auto t = data::openTable(folder, "NapSki", frame::readOnlyOpen());
        for (const kb::dbf::RowView r : t.readLiveRows()) {
            const auto f = [&](std::string_view name) { return trimmed(peerText(t, r, name)); };
            // Filled by position, so this order must follow the members of RevenueOffice.
            out.push_back({f("KodOkr"), f("KodOfis"), f("God"), f("SkaRB"), f("SkaDoo"), f("SkaNzok"), f("SkaDzpo"),
                           f("Ime")});
        }
    } catch (const kb::dbf::DbfError&) {
        // Without the table no office is found.
    }
    return out;
}

// Returns true only when the accounts were written. Each condition has to point to exactly one row
// before the user is asked, and nothing is written before a Yes.
bool migrateBudgetAccounts(frame::ZFormc& z, DorsekTables& peer)
{
    // The list is read once, before any change. `single` points into it, and the checks for
    // existing codes below rely on it, so it must stay unaltered to the end.
    const auto rows = peer.recipients("FirmiPnb");
    std::vector<const PeerRecipient*> single;
    for (const PeerRecipient& r : rows) {
        // A recipient 551111 means the new accounts are already there, so the function leaves
        // without a message.
        if (r.Par_Noi == "551111")
            return false;
        if (r.Par_Noi == "111111")
            single.push_back(&r);
    }
    frame::Prompter& pr = z.prompter();
    if (single.size() != 1) {
        pr.message(MigNo111111, frame::Icon::None);
        return false;
    }
    const std::filesystem::path tpl = frame::templateFolderOf(z);
    const std::vector<RevenueOffice> offices = readRevenueOffices(tpl);
    // The office is recognised by its account: the one stored under 111111 is looked for among the
    // SkaRB values.
    std::vector<const RevenueOffice*> of2013;
    for (const RevenueOffice& o : offices)
        if (o.SkaRB == single.front()->Smetka)
            of2013.push_back(&o);
    // The search above does not filter by year, so an account listed for two years gives two
    // matches and ends here, just like one listed only for another year.
    if (of2013.size() != 1 || of2013.front()->God != "2013") {
        pr.message(MigBad111111, frame::Icon::None);
        return false;
    }
    // The same office one year on: both office codes equal and the year 2014, again exactly one
    // row.
    std::vector<const RevenueOffice*> of2014;
    for (const RevenueOffice& o : offices)
        if (o.KodOkr == of2013.front()->KodOkr && o.KodOfis == of2013.front()->KodOfis && o.God == "2014")
            of2014.push_back(&o);
    if (of2014.size() != 1) {
        pr.message(MigNoOffice, frame::Icon::None);
        return false;
    }
    // No is the preselected answer, so confirming without reading changes nothing.
    if (pr.ask(MigAsk, frame::Answer::No, frame::Icon::Exclamation) != frame::Answer::Yes)
        return false;
    const RevenueOffice& o = *of2014.front();
    const BankCodes codes = BankCodes::load(z);
    const BankBranch* branch = codes.byIban(o.SkaRB);
    // The bank is derived from SkaRB alone and used for all four accounts. If the IBAN's branch is
    // unknown, bank code and name are both left empty and the accounts are still written.
    const std::string bic = branch ? branch->bic : std::string();
    const std::string bank = bic.empty() ? std::string() : bankName(tpl, bic);
    // Leaves out Par_Noi on purpose: the same fields serve as changes to an existing recipient
    // and, with the code put in front, as a new one.
    const auto row = [&](std::string_view account) {
        return PeerFields{{"Banka", bic}, {"Smetka", std::string(account)}, {"Ime_Firma", o.Ime}, {"Ime_Banka", bank}};
    };
    // Can be appended without looking for an existing row, because the first loop has returned
    // already if 551111 was present. This row is also what makes a later call stop there.
    PeerFields first = row(o.SkaDoo);
    first.insert(first.begin(), {"Par_Noi", std::string("551111")});
    peer.appendRecipient(first);
    const std::pair<const char*, const std::string*> others[] = {
        {"110000", &o.SkaRB}, {"561111", &o.SkaNzok}, {"581111", &o.SkaDzpo}};
    for (const auto& [code, account] : others) {
        // A code already in the list has its rows overwritten with the new account and bank; a
        // missing one gets a new row. The old 111111 recipient is left as it was.
        bool present = false;
        for (const PeerRecipient& r : rows)
            present = present || r.Par_Noi == code;
        if (present) {
            peer.updateRecipients(code, row(*account));
        } else {
            PeerFields f = row(*account);
            f.insert(f.begin(), {"Par_Noi", std::string(code)});
            peer.appendRecipient(f);
        }
    }
    return true;
}

} // namespace kb::payments
