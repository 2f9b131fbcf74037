/*
 * Sums a month's earnings, deductions and contributions into user-defined summators and writes the
 * result as a table for booking. A summator is stored as a header row in NtrnGorva and element
 * rows in TrnGrvF, joined by its number. transferGorva drives the run: it picks the persons, lays
 * out empty rows, has fStrNach and fStrUdr compute each person, adds the elements' amounts and
 * replaces the month's table in the chosen folder. The running totals live in objects shared
 * through ZFormc, so they must be cleared between persons. GorvaState carries the folder and the
 * transfer count from openGorva to closeGorva.
 */
#include "payments/booking.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "calendar/fondove.h"
#include "data/create_table.h"
#include "data/expr/eval_error.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "payments/mass_payment.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/trash.h"
#include "report/list_preview.h"

namespace kb::payments {

namespace fs = std::filesystem;
using data::Value;

namespace {

// Relative to the firm folder: two levels up, then Gorva. openGorva compares folders with this
// prefix and checks the remainder against the same place.
constexpr std::string_view GorvaRoot = "..\\..\\Gorva\\";

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

// A per-person summator stores its kinds as letters.
char kindDigit(char k)
{
    // The letters A to E stand for the digits 0 to 4, so 'C' gives '0' + 2 = '2'. Other
    // characters, digits among them, come back unchanged, which lets callers pass either form.
    return (k >= 'A' && k <= 'E') ? static_cast<char>('0' + (k - 'A')) : k;
}

// The record is laid out from the table's definition and only the named fields are set.
data::Record newRow(const data::TableDef& def, const data::Changes& values)
{
    data::Record r(def.recordFields);
    for (const auto& [name, v] : values)
        r.set(name, v);
    return r;
}

// Packing needs the table exclusively, so it is an attempt and not a condition: a table error is
// swallowed and the caller's save or delete still stands. Close any handle of your own on the
// table first.
void packIfAlone(const fs::path& firm, std::string_view table)
{
    try {
        dbf::OpenOptions x;
        x.access = dbf::Access::Exclusive;
        auto t = data::openTable(firm, table, x);
        t.pack();
    } catch (const dbf::DbfError&) {
        // another user has it: the deleted rows stay hidden until a later pack
    }
}

// Takes the summator out of both tables, header and elements, comparing trimmed numbers. Repeated
// rows with the same number go too, and a table that does not exist is skipped.
void removeSummatorRows(const fs::path& firm, std::string_view number)
{
    const std::string key = trimmed(number);
    for (auto [table, field] : {std::pair{"NtrnGorva", "zsKod"}, std::pair{"TrnGrvF", "fKod"}}) {
        if (!data::tableExists(firm, table))
            continue;
        auto t = data::openTable(firm, table);
        for (const data::Row& r : data::readRows(t))
            if (frame::trimmedOf(r.record, field) == key)
                t.remove(r.recno);
    }
}

// A value that formatFixed cannot give in the width is shown as a row of asterisks, eleven for a
// width of 11, so the columns stay aligned.
std::string fmt2(double v, int width)
{
    return formatFixed(v, width, 2).value_or(std::string(static_cast<std::size_t>(width), '*'));
}

} // namespace

// --- Summators -------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> summatorList(const fs::path& firm)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!data::tableExists(firm, "NtrnGorva"))
        return out;
    auto t = data::openTable(firm, "NtrnGorva", frame::readOnlyOpen());
    // The number keeps its padding while the name is trimmed; loadSummator trims the number again
    // before comparing.
    for (const data::Row& r : data::readRows(t))
        out.emplace_back(frame::textOf(r.record, "zsKod"), frame::trimmedOf(r.record, "zsIme"));
    // Numbers are ordered as text, so "10" comes before "2". Rows with equal numbers keep their
    // table order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Nothing is returned for a blank number, a missing header table or a number without a header row.
// With repeated headers the first one counts, and the elements come in table order.
std::optional<Summator> loadSummator(const fs::path& firm, std::string_view number)
{
    const std::string key = trimmed(number);
    if (key.empty() || !data::tableExists(firm, "NtrnGorva"))
        return std::nullopt;
    std::optional<Summator> s;
    {
        auto t = data::openTable(firm, "NtrnGorva", frame::readOnlyOpen());
        for (const data::Row& r : data::readRows(t))
            if (frame::trimmedOf(r.record, "zsKod") == key) {
                s.emplace();
                s->number = frame::textOf(r.record, "zsKod");
                s->wholeFirm = frame::numericOf(r.record, "zsObsta") == 1;
                s->name = frame::trimmedOf(r.record, "zsIme");
                break;
            }
    }
    // Without the element table the summator is returned with its header alone.
    if (!s || !data::tableExists(firm, "TrnGrvF"))
        return s;
    auto t = data::openTable(firm, "TrnGrvF", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t)) {
        if (frame::trimmedOf(r.record, "fKod") != key)
            continue;
        SummatorElement e;
        e.code = frame::textOf(r.record, "fEl");
        e.name = frame::trimmedOf(r.record, "fIme");
        e.sign = frame::trimmedOf(r.record, "fZnak");
        const std::string vid = frame::trimmedOf(r.record, "fVid");
        // A blank kind is read as '0', an earning.
        const char k = vid.empty() ? '0' : vid[0];
        // The first element decides for the whole summator: a letter there means one row per
        // person. A stored 'B' sets perPerson and leaves the element with kind '1', so later code
        // deals with digits.
        if (s->elements.empty())
            s->perPerson = k >= 'A' && k <= 'E';
        e.kind = kindDigit(k);
        e.expr = frame::textOf(r.record, "fMak");
        s->elements.push_back(std::move(e));
    }
    // With no elements to go by, the summator counts as one for the whole firm, whatever its
    // header says.
    if (s->elements.empty())
        s->wholeFirm = true;
    return s;
}

// Saving replaces: the old rows of the number are deleted and new ones appended. A summator
// without elements, name or number is refused before anything is touched.
bool saveSummator(const fs::path& firm, const Summator& s)
{
    if (s.elements.empty() || trimmed(s.name).empty() || trimmed(s.number).empty())
        return false;
    // This has to come before the appends below, since it deletes by number and would take the new
    // rows as well.
    removeSummatorRows(firm, s.number);
    {
        const data::TableDef& def = data::tableDef("NtrnGorva");
        if (!data::tableExists(firm, "NtrnGorva"))
            data::createTable(firm, def).close();
        auto t = data::openTable(firm, "NtrnGorva");
        data::appendRecord(t, newRow(def, {{"zsKod", Value(trimmed(s.number))},
                                           {"zsObsta", Value(s.wholeFirm ? 1.0 : 0.0)},
                                           {"zsIme", Value(text::left(trimmed(s.name), 40))}}));
    }
    const data::TableDef& def = data::tableDef("TrnGrvF");
    if (!data::tableExists(firm, "TrnGrvF"))
        data::createTable(firm, def).close();
    auto t = data::openTable(firm, "TrnGrvF");
    // The width is taken from the table on disk, which may differ from the definition; 6 is used
    // if the field is not found.
    const int codeWidth = [&] {
        const int i = t.fieldIndex("fEl");
        return i >= 0 ? t.fields()[static_cast<std::size_t>(i)].width : 6;
    }();
    for (const SummatorElement& e : s.elements) {
        // The kind is first brought to a digit, so both forms are accepted. For a per-person
        // summator '2' is stored as 'A' + 2 = 'C', which loadSummator turns back.
        const char digit = kindDigit(e.kind);
        const char stored = s.perPerson ? static_cast<char>('A' + (digit - '0')) : digit;
        // Any sign other than "-" is stored as "+", so an empty one counts as an addition.
        data::appendRecord(t, newRow(def, {{"fKod", Value(trimmed(s.number))},
                                           {"fEl", Value(text::left(e.code, static_cast<std::size_t>(codeWidth)))},
                                           {"fIme", Value(text::left(e.name, 40))},
                                           {"fZnak", Value(e.sign == "-" ? std::string("-") : std::string("+"))},
                                           {"fVid", Value(std::string(1, stored))},
                                           {"fMak", Value(e.expr)}}));
    }
    // Our own open handle would stand in the way of the exclusive open in packIfAlone. The header
    // table's handle already ended with its block.
    t.close();
    packIfAlone(firm, "NtrnGorva");
    packIfAlone(firm, "TrnGrvF");
    return true;
}

// The rows are marked deleted first and the packs follow as an attempt, so the summator is gone
// even when another user holds a table.
void deleteSummator(const fs::path& firm, std::string_view number)
{
    removeSummatorRows(firm, number);
    packIfAlone(firm, "NtrnGorva");
    packIfAlone(firm, "TrnGrvF");
}

// The kind picks the source: 0 earnings from oN, 1 deductions from oU, 2 and 4 contributions from
// Doo, 3 funds from oFnd. A source that is not loaded, or another kind, gives an empty list.
std::vector<AvailableElement> availableElements(frame::ZFormc& z, int kind)
{
    std::vector<AvailableElement> out;
    switch (kind) {
    case 0:
        if (z.oN)
            for (int i = 0; i < z.oN->Br; ++i)
                out.push_back({z.oN->Kod[static_cast<std::size_t>(i)], z.oN->Ime[static_cast<std::size_t>(i)]});
        break;
    case 1:
        if (z.oU)
            for (int i = 0; i < z.oU->Br; ++i)
                out.push_back({z.oU->Kod[static_cast<std::size_t>(i)], z.oU->Ime[static_cast<std::size_t>(i)]});
        break;
    case 2:
    case 4:
        if (z.Doo) {
            // The row's name and payment kind as stored expressions read them.
            auto& host = frame::expressions(z);
            const auto env = host.environment();
            const int n = z.Doo->rowCount();
            // Rows are numbered from 1 in the stored expressions, unlike the vectors in the other
            // cases.
            for (int i = 1; i <= n; ++i) {
                // Reads one column of the row through the evaluator; a result that is not text
                // counts as empty.
                auto col = [&](int c) {
                    const Value v =
                        host.evaluator().evaluate("zFormc.Doo.Prf(" + std::to_string(i) + ", " + std::to_string(c) + ")", env);
                    return v.isText() ? trimmed(v.asText()) : std::string();
                };
                // A row without a code cannot be picked as an element and is left out.
                const std::string code = col(3);
                if (code.empty())
                    continue;
                std::string name = col(4);
                // The payment kind is added to the name to tell apart rows that share one.
                const std::string vidPlast = col(10);
                if (!vidPlast.empty())
                    name += " " + vidPlast;
                out.push_back({code, name});
            }
        }
        break;
    case 3:
        // The names may be fewer than the codes; a code without a name is still offered, with an
        // empty one.
        if (z.oFnd)
            for (std::size_t i = 0; i < z.oFnd->fndK.size(); ++i)
                out.push_back({z.oFnd->fndK[i], i < z.oFnd->fndI.size() ? z.oFnd->fndI[i] : std::string()});
        break;
    default:
        break;
    }
    return out;
}

// Gives false when the element table is missing or no element is found, otherwise what the preview
// returns. The header's fields are repeated on each element's row, so a summator without elements
// does not appear.
bool showSummatorList(frame::ZFormc& z)
{
    const fs::path& firm = z.firmFolder;
    if (!data::tableExists(firm, "TrnGrvF"))
        return false;
    const auto list = summatorList(firm);
    report::RowList rows;
    for (const auto& [number, name] : list) {
        const auto s = loadSummator(firm, number);
        if (!s)
            continue;
        for (const SummatorElement& e : s->elements) {
            expr::FieldMap& r = rows.rows.emplace_back();
            r.set("zsKod", Value(s->number));
            r.set("zsIme", Value(s->name));
            r.set("zsObsta", Value(s->wholeFirm ? 1.0 : 0.0));
            r.set("fEl", Value(e.code));
            r.set("fIme", Value(e.name));
            r.set("fZnak", Value(e.sign));
            // The kind is already a digit here, so a per-person summator shows the same kinds as
            // any other.
            r.set("fVid", Value(std::string(1, e.kind)));
        }
    }
    if (rows.rows.empty())
        return false;
    report::ListReport r;
    r.layout = "report\\NZapGorva";
    r.title = "Настройка на суматорите";
    return report::previewList(z, r, rows);
}

// --- Folder and count ------------------------------------------------------------

bool GorvaState::chosen() const
{
    // Two values mean that no folder is set: an empty text and the choose-by-hand mark. Test this
    // before using the folder as a path.
    return !folder.empty() && folder != GorvaChooseByHand;
}

// The firm's settings file comes first; without it the folder is the one already in oOb. Either
// way a blank folder ends as the choose-by-hand mark, and the result is written back to oOb so
// that both agree.
GorvaState openGorva(frame::ZFormc& z)
{
    GorvaState st;
    if (const auto mem = paths::findFile(z.firmFolder, GorvaSettingsFile)) {
        const SettingsFile f = SettingsFile::read(*mem);
        st.folder = f.text("cGorvaDir");
        st.count = static_cast<int>(f.number("cGorvaDBr"));
        if (z.oOb)
            z.oOb->Is_Gorva = st.folder;
    } else {
        st.folder = z.oOb ? z.oOb->Is_Gorva : std::string();
        // The firm list's work_path is outside data: it must stay under the product's folder.
        if (st.folder.size() > GorvaRoot.size() && text::equalsNoCase(st.folder.substr(0, GorvaRoot.size()), GorvaRoot)) {
            try {
                // Called for its exception alone; the resolved path is not used. A folder that
                // leads outside falls back to choosing by hand.
                paths::resolveInside(z.firmFolder / ".." / ".." / "Gorva", st.folder.substr(GorvaRoot.size()));
            } catch (const paths::PathError&) {
                st.folder = std::string(GorvaChooseByHand);
            }
        }
    }
    if (trimmed(st.folder).empty())
        st.folder = std::string(GorvaChooseByHand);
    if (z.oOb)
        z.oOb->Is_Gorva = st.folder;
    return st;
}

// No folder chosen and a folder that cannot be resolved both give an empty result, so callers have
// one test to make. The folder need not exist.
std::optional<fs::path> gorvaFolder(const frame::ZFormc& z, const GorvaState& st)
{
    if (!st.chosen())
        return std::nullopt;
    try {
        return paths::resolve(z.firmFolder, st.folder);
    } catch (const paths::PathError&) {
        return std::nullopt;
    }
}

// Per-person summators depend on the accounts table one level above the booking folder: it must
// have a field EGN of logical type. Anything short of that, an unreadable table included, gives
// false.
bool perPersonOffered(const frame::ZFormc& z, const GorvaState& st)
{
    const auto folder = gorvaFolder(z, st);
    if (!folder)
        return false;
    fs::path dir = *folder;
    // A path ending in a separator has an empty last part, and its parent is the same folder. For
    // "Gorva/F1/" this step gives "Gorva/F1", so that the parent taken below is "Gorva" and not F1
    // again.
    if (!dir.has_filename())
        dir = dir.parent_path();
    const auto file = paths::findFile(dir.parent_path(), GorvaAccounts);
    if (!file)
        return false;
    try {
        auto t = dbf::Table::open(*file, frame::readOnlyOpen());
        const int i = t.fieldIndex("EGN");
        return i >= 0 && t.fields()[static_cast<std::size_t>(i)].type == dbf::FieldType::Logical;
    } catch (const dbf::DbfError&) {
        return false;
    }
}

void closeGorva(frame::ZFormc& z, const GorvaState& st)
{
    // With no folder chosen the mark must not stay in oOb as if it were a path, and the settings
    // file is left as it is, count included.
    if (!st.chosen()) {
        if (z.oOb)
            z.oOb->Is_Gorva.clear();
        return;
    }
    if (z.oOb)
        z.oOb->Is_Gorva = st.folder;
    SettingsFile f;
    f.set("cGorvaDir", Scalar(st.folder));
    f.set("cGorvaDBr", Scalar(static_cast<double>(st.count)));
    // An existing file is written back under the path it was found by, so that a name in another
    // spelling does not end up beside a second file.
    const auto existing = paths::findFile(z.firmFolder, GorvaSettingsFile);
    f.write(existing ? *existing : z.firmFolder / std::string(GorvaSettingsFile));
}

// --- Per-person accumulation ------------------------------------------------------

namespace {

// One line of the person's text: name, base padded to 28, amount 11 wide with two decimals. A name
// or base that is not text is shown empty.
std::string lineText(const payroll::Line& l)
{
    const std::string name = l(2).isText() ? l(2).asText() : std::string();
    const std::string base = l(3).isText() ? trimmed(l(3).asText()) : std::string();
    return name + " " + text::padRight(base, 28) + " " + fmt2(l.amount(), 11) + "\r\n";
}

// Checks the four objects the accumulation uses, so the code after it may dereference them. A
// missing one is a programming error and throws logic_error, which the fStrNach procedure does not
// turn into an expression error.
payroll::ObstSum& person(frame::ZFormc& z)
{
    if (!z.oSm || !z.oN || !z.oU || !z.oOb)
        throw std::logic_error("oSm, oN, oU, oOb");
    return *z.oSm;
}

} // namespace

// Computes the person's month into oSm, passes the earning lines to the totals in oN and returns
// them as text. The key is the personal number padded to 10 and then the unit. The totals are a
// side effect, so clear them with resetSums before the next person.
std::string fStrNach(frame::ZFormc& z, std::string_view key)
{
    payroll::ObstSum& sm = person(z);
    payroll::Izch_DA(z, key);
    // The first ten characters of the key are the personal number, which tells the user whose
    // computation failed.
    if (!sm.failure().empty())
        throw std::runtime_error(std::string(text::trim(key.substr(0, 10))) + ": " + sm.failure());
    const Date dayAfter = z.oOb->EndDat.addDays(1);
    std::string out;
    for (const payroll::Line& l : sm.Akn) {
        // SeekKod counts from 1 and gives no positive number for an unknown code, hence the k - 1.
        // A line with an unknown code still reaches the text but not the totals.
        const int k = z.oN->SeekKod(l.code());
        const bool absence = k > 0 && z.oN->Ots[static_cast<std::size_t>(k - 1)];
        // Field 8 of the line is handed on for absences alone; other earnings pass 0.
        if (k > 0)
            z.oN->StorSum(l.code(), l.amount(), absence ? l.number(8) : 0.0);
        const Date from = l.date(9);
        // Leaves out of the text an absence without an amount that starts later than the day after
        // the period's end. With an end of 31 March, one from 1 April is shown and one from 2
        // April is not. The totals above have already been fed.
        if (absence && l.amount() == 0 && !from.isEmpty() && dayAfter < from)
            continue;
        out += lineText(l);
    }
    return out;
}

// Reads the deductions of the person last computed in oSm and computes nothing itself, so fStrNach
// must run first for the same person.
std::string fStrUdr(frame::ZFormc& z)
{
    payroll::ObstSum& sm = person(z);
    std::string out;
    for (const payroll::Line& l : sm.Aku) {
        if (z.oU->SeekKod(l.code()) > 0)
            z.oU->StorSum(l.code(), l.amount());
        out += lineText(l);
    }
    return out;
}

void registerBookingProcedures(frame::ZFormc& z)
{
    frame::ZFormc* zp = &z;
    // The procedures hold a plain pointer to the form, so it must outlive them.
    frame::expressions(z).registerOnce("booking", [zp](expr::Procedures& p) {
        auto context = [zp](expr::CallContext&) -> frame::ZFormc& { return *zp; };
        p.add("fStrNach", 1, 1, [context](expr::CallContext& ctx, const expr::Args& a) {
            try {
                // A runtime error, such as a failed computation, is passed on as a ProcedureError
                // with the same text, so the evaluator meets it as an error of the procedure.
                return Value(fStrNach(context(ctx), a.text(0)));
            } catch (const std::runtime_error& e) {
                throw expr::ProcedureError(e.what());
            }
        });
        p.add("fStrUdr", 0, 0,
              [context](expr::CallContext& ctx, const expr::Args&) { return Value(fStrUdr(context(ctx))); });
    });
}

// --- The transfer ---------------------------------------------------------------

std::string bookingTableName(int year, int month)
{
    // Year 2024 and month 3 give ZAPGORVA202403.DBF; the padded month keeps the names of a year in
    // order.
    char buf[32];
    std::snprintf(buf, sizeof buf, "ZAPGORVA%04d%02d.DBF", year, month);
    return buf;
}

namespace {

// One element together with the header data of its summator, so the run can go through a single
// flat list.
struct Element {
    std::string number;
    std::string summatorName;
    bool wholeFirm = false;
    bool perPerson = false;
    SummatorElement e;
};

std::vector<dbf::FieldDef> bookingFields()
{
    using dbf::FieldDef;
    // writeBookingTable cuts its texts to these widths and lists its values in this order, so
    // change both together. In zsKod the 9 characters hold the summator's number and a unit key of
    // 6, which leaves 3 for the number.
    return {FieldDef::C("zsKod", 9),   FieldDef::C("zsIme", 40),  FieldDef::N("zsSum", 11, 2),
            FieldDef::C("zsEgn", 10),  FieldDef::C("zsName", 60), FieldDef::C("zsText", 30)};
}

bool folderWritable(const fs::path& folder)
{
    const fs::path probe = folder / "ZS";
    {
        // The stream must be closed before the removal, because Windows may refuse to delete an
        // open file; the block sees to that.
        std::ofstream f(probe, std::ios::binary);
        if (!f)
            return false;
    }
    std::error_code ec;
    return fs::remove(probe, ec) && !ec;
}

// The elements of one summator come out side by side, in the order of summatorList.
// addSummatorRows relies on this to start each summator once.
std::vector<Element> gatherElements(const fs::path& firm)
{
    std::vector<Element> out;
    for (const auto& [number, name] : summatorList(firm)) {
        const auto s = loadSummator(firm, number);
        if (!s)
            continue;
        for (const SummatorElement& e : s->elements)
            out.push_back({s->number, s->name, s->wholeFirm, s->perPerson, e});
    }
    return out;
}

// Keys are compared trimmed and the first match is taken; an unknown unit gives an empty name.
std::string unitName(const std::vector<data::Record>& tree, std::string_view key)
{
    for (const data::Record& r : tree)
        if (frame::trimmedOf(r, "ztKey") == trimmed(key))
            return frame::trimmedOf(r, "ztText");
    return {};
}

// The value of a stored expression, or the run stops naming it.
double evaluateStored(frame::ZFormc& z, std::string_view owner, const std::string& textIn)
{
    auto& host = frame::expressions(z);
    try {
        const Value v = host.evaluator().evaluate(textIn, host.environment());
        if (v.isNumber())
            return v.asNumber();
        // Thrown inside the try on purpose: the handler below adds the summator and the
        // expression, as it does for the evaluator's own errors.
        throw std::runtime_error("изразът не дава число");
    } catch (const std::exception& e) {
        throw std::runtime_error("Суматор " + std::string(owner) + ": грешка в израза \"" + textIn + "\": " + e.what());
    }
}

void writeBookingTable(const fs::path& file, const std::vector<BookingRow>& rows)
{
    dbf::CreateOptions o;
    // A temporary table left by an interrupted run is overwritten.
    o.overwrite = true;
    auto t = dbf::Table::create(file, bookingFields(), o);
    std::vector<std::vector<Scalar>> values;
    // Texts are cut to the field widths and sums rounded to two decimals before the rows are
    // appended in one call. Without rows the table is still created, empty.
    for (const BookingRow& r : rows)
        values.push_back({Scalar(text::left(r.kod, 9)), Scalar(text::left(r.ime, 40)), Scalar(roundHalfAway(r.sum, 2)),
                          Scalar(text::left(r.egn, 10)), Scalar(text::left(r.name, 60)), Scalar(text::left(r.text, 30))});
    if (!values.empty())
        t.appendMany(values);
    t.close();
}


// Whether a repeated transfer stops: the user says no, or the folder cannot
// take the table.
bool transferStopped(frame::Prompter& pr, const std::optional<fs::path>& folder,
                     const std::optional<fs::path>& existing, const GorvaState& st)
{
    // With the month's table present, a question is asked if transfers were counted before.
    // Without it, the folder must first exist and take a file, and then an earlier count brings
    // the other question. A present table with a count of 0 goes on without asking. The caller
    // must pass a folder that is set.
    bool stop = false;
    if (existing && st.count > 0) {
        stop = pr.ask(AskRepeatNotBooked, frame::Answer::No, frame::Icon::Question, frame::TitleStrong) != frame::Answer::Yes;
    } else if (!existing) {
        if (!fs::is_directory(*folder) || !folderWritable(*folder)) {
            pr.message(MsgFolderUnreachable, frame::Icon::Stop, frame::TitleStrong);
            stop = true;
        } else if (st.count > 0) {
            stop = pr.ask(AskRepeatBooked, frame::Answer::No, frame::Icon::Question, frame::TitleStrong) != frame::Answer::Yes;
        }
    }
    return stop;
}

// The persons to book, in the order of their units.
std::vector<std::size_t> personsToBook(frame::ZFormc& z)
{
    std::vector<std::size_t> persons;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        // Persons with a positive Broj_N are booked, and those with zpVidOsig "12" even without
        // it. Positions in wzPerson are returned, not records, so the cursor must not be reordered
        // during the run.
        const data::Record& r = (*z.wzPerson)[i];
        if (frame::numericOf(r, "Broj_N") > 0 || frame::trimmedOf(r, "zpVidOsig") == "12")
            persons.push_back(i);
    }
    // Sorting by unit puts the persons of a unit together, which unitsOf needs; within a unit the
    // cursor's order stays.
    std::stable_sort(persons.begin(), persons.end(), [&](std::size_t a, std::size_t b) {
        return frame::textOf((*z.wzPerson)[a], "zpParent") < frame::textOf((*z.wzPerson)[b], "zpParent");
    });
    return persons;
}

// The units of the persons, each once.
std::vector<std::string> unitsOf(frame::ZFormc& z, const std::vector<std::size_t>& persons)
{
    std::vector<std::string> units;
    for (std::size_t i : persons) {
        // The key is brought to exactly 6 characters, so "A1" becomes "A1" and four spaces.
        // addPerson builds its key the same way, and the two must match for the row to be found.
        const std::string key = text::padRight(text::trimRight(frame::textOf((*z.wzPerson)[i], "zpParent")), 6);
        // Comparing with the last unit is enough because the persons arrive sorted by unit.
        if (units.empty() || units.back() != key)
            units.push_back(key);
    }
    return units;
}

std::vector<data::Record> readTree(frame::ZFormc& z)
{
    // Read into memory once, so naming the units does not reopen the table. Without a zTree table
    // the list is empty and the units have no names.
    std::vector<data::Record> tree;
    if (data::tableExists(z.firmFolder, "zTree")) {
        auto t = data::openTable(z.firmFolder, "zTree", frame::readOnlyOpen());
        for (data::Row& r : data::readRows(t))
            tree.push_back(std::move(r.record));
    }
    return tree;
}

// The empty rows of every summator: one for the whole firm, or one per unit.
void addSummatorRows(const std::vector<Element>& elements, const std::vector<std::string>& units,
                     const std::vector<data::Record>& tree, std::vector<BookingRow>& rows,
                     std::map<std::string, std::size_t>& rowOf)
{
    std::string last;
    for (const Element& el : elements) {
        // The elements of a summator are adjacent, so a change of number marks the next one.
        if (el.number == last)
            continue;
        last = el.number;
        const std::string number = trimmed(el.number);
        if (el.wholeFirm) {
            // Positions are kept and not pointers, since rows grows here and again in addPerson,
            // and growing may move its contents.
            rowOf[number] = rows.size();
            rows.push_back({number, el.summatorName, 0, {}, {}, {}});
        } else {
            // A summator per person gets these rows too. addPerson adds separate rows for it, so
            // these stay at zero and are dropped before the table is written.
            for (const std::string& u : units) {
                rowOf[number + u] = rows.size();
                rows.push_back({number + u, el.summatorName, 0, {}, {}, unitName(tree, u)});
            }
        }
    }
}

void resetSums(frame::ZFormc& z)
{
    // Needs oN, oU and oFnd, which transferGorva checks at the start; Doo may be missing.
    z.oN->NulSum();
    z.oU->NulSum();
    z.oFnd->NulObN();
    if (z.Doo)
        z.Doo->NulObN();
}

// The elements no person's month holds, each once, in the order found.
struct MissingElements {
    std::set<std::pair<std::string, std::string>> seen; // summator, element
    std::vector<std::pair<std::string, std::string>> order;
    void note(const Element& el)
    {
        // An element is noted the first time a lookup fails, for whichever person that is. The set
        // stops repeats and the vector keeps the order for the message.
        if (seen.insert({el.number, el.e.code}).second)
            order.emplace_back(trimmed(el.number), trimmed(el.e.code));
    }
};

// The element's amount in the person's month, with its sign.
double elementAmount(frame::ZFormc& z, const Element& el, const std::vector<frame::ProfileEntry>& profile,
                     bool contributions, MissingElements& missing)
{
    // Earnings, deductions and funds are looked up by the first three characters of the code;
    // contributions use the whole trimmed code.
    const std::string code3 = text::left(el.e.code, 3);
    double amount = 0;
    switch (el.e.kind) {
    case '0': {
        // The position counts from 1, so 0 means not found and k - 1 is the index.
        const int k = z.oN->SeekKod(code3);
        if (k > 0)
            amount = z.oN->Suma[static_cast<std::size_t>(k - 1)];
        else
            missing.note(el);
        break;
    }
    case '1': {
        const int k = z.oU->SeekKod(code3);
        if (k > 0)
            amount = z.oU->Suma[static_cast<std::size_t>(k - 1)];
        else
            missing.note(el);
        break;
    }
    case '2':
    case '4': {
        const std::string code = trimmed(el.e.code);
        const std::string code6 = text::left(code, 6);
        // An empty code is ruled out explicitly, because every text starts with an empty one and
        // the first entry would match.
        const auto at = std::find_if(profile.begin(), profile.end(), [&](const frame::ProfileEntry& p) {
            return !code6.empty() && p.Paragraf.starts_with(code6);
        });
        // The lookup uses six characters, so a longer code is treated as missing even when its
        // beginning matches an entry.
        if (at == profile.end() || text::width(code) > 6) {
            missing.note(el);
            break;
        }
        // For kind '2' a stored expression replaces the profile's amount and is evaluated even
        // when chkProc said no. Without one, kind '2' takes erAmt and kind '4' eeAmt, and both
        // stay 0 when contributions is false.
        if (el.e.kind == '2' && !trimmed(el.e.expr).empty())
            amount = evaluateStored(z, trimmed(el.number), trimmed(el.e.expr));
        else if (contributions)
            amount = el.e.kind == '2' ? at->erAmt : at->eeAmt;
        break;
    }
    case '3': {
        // A known fund whose position lies beyond the sums counts as 0 and is not reported as
        // missing.
        if (const auto f = z.oFnd->indexOf(code3))
            amount = *f < z.oFnd->ObSN.size() ? z.oFnd->ObSN[*f] : 0.0;
        else
            missing.note(el);
        break;
    }
    default:
        missing.note(el);
        break;
    }
    // The sign is applied last, so it also turns the value of a stored expression.
    if (el.e.sign == "-")
        amount = -amount;
    return amount;
}

// The person's month into the summators' rows.
void addPerson(frame::ZFormc& z, const data::Record& row, const std::vector<Element>& elements,
               std::vector<BookingRow>& rows, const std::map<std::string, std::size_t>& rowOf,
               MissingElements& missing)
{
    const std::string parent = text::padRight(text::trimRight(frame::textOf(row, "zpParent")), 6);
    // Ten characters of personal number and six of unit make a key of 16, the form fStrNach cuts
    // its first ten from.
    const std::string key = text::padRight(text::trimRight(frame::textOf(row, "zpEgn")), 10) + parent;
    // The order matters: fStrNach computes the month, fStrUdr reads the same computation, and the
    // amounts are looked up only after the funds and contributions are done.
    fStrNach(z, key);
    fStrUdr(z);
    z.oFnd->NatrObS();
    std::vector<frame::ProfileEntry> profile;
    bool contributions = false;
    if (z.Doo && z.Doo->rowCount() > 0) {
        // The profile is computed for the current year before chkProc and entries are asked. When
        // chkProc gives false the entries are still read, so their codes are found though their
        // amounts are not used.
        z.Doo->Izch(std::to_string(z.oOb->CurGod));
        contributions = z.Doo->chkProc();
        if (contributions)
            z.Doo->NatrObS();
        profile = z.Doo->entries();
    }
    for (const Element& el : elements) {
        const double amount = elementAmount(z, el, profile, contributions, missing);
        const std::string number = trimmed(el.number);
        // The same key as in addSummatorRows: the number alone for the whole firm, otherwise
        // number and unit.
        const std::string kod = el.wholeFirm ? number : number + parent;
        // A plain summator adds up in its prepared row. One per person gets a new row for each
        // element with an amount, so two such elements give a person two rows.
        if (!el.perPerson) {
            if (const auto r = rowOf.find(kod); r != rowOf.end())
                rows[r->second].sum += amount;
        } else if (amount != 0) {
            rows.push_back({kod, el.summatorName, amount, frame::trimmedOf(row, "zpEgn"), personName(row), {}});
        }
    }
}

// A notice and not a refusal: a missing element has counted as 0 and the transfer goes on.
void reportMissing(frame::Prompter& pr, const MissingElements& missing)
{
    if (!missing.order.empty()) {
        std::string m(MsgMissingElements);
        for (const auto& [s, e] : missing.order)
            m += "\r\n - " + s + " " + e;
        pr.message(m, frame::Icon::Information);
    }
}

// The table without its zero rows, under a temporary name first, the old one
// moved to the trash.
void replaceTable(frame::ZFormc& z, const std::optional<fs::path>& folder, const std::optional<fs::path>& existing,
                  const std::string& tableName, const std::vector<BookingRow>& kept, const TransferOptions& options)
{
    // An existing table keeps the exact name it was found under. The temporary file is in the same
    // folder, so the last step is a plain rename.
    const fs::path target = existing ? *existing : *folder / tableName;
    const fs::path temp = *folder / ("~" + tableName);
    try {
        // The new table is complete before the old one is moved, so a failed write leaves the old
        // one in place.
        writeBookingTable(temp, kept);
        if (existing) {
            const bool trashed =
                options.trash.empty() ? trash::moveToTrash(*existing) : trash::moveToTrash(*existing, options.trash);
            // Stops before the rename, so a table that could not be kept in the trash is not
            // replaced.
            if (!trashed)
                throw std::runtime_error("старият файл " + existing->filename().string() + " не може да се премести в кошчето");
        }
        fs::rename(temp, target);
    } catch (const std::exception& e) {
        // The error code keeps a failed cleanup from throwing and hiding the real cause.
        std::error_code ec;
        fs::remove(temp, ec);
        // The person is selected again here because the caller's own handler covers the computing
        // loop and not this step.
        reselectPerson(z);
        throw std::runtime_error("Файлът за осчетоводяване " + tableName + " не е записан: " + e.what());
    }
}

// The journal's reports are shown with the booking dialog hidden.
void writeJournalHidden(const TransferOptions& options, const std::function<void()>& writeJournal)
{
    // The callback is optional. The dialog is shown again on both ways out, after an exception
    // too, or it would stay hidden.
    if (options.dialogVisible)
        options.dialogVisible(false);
    try {
        writeJournal();
    } catch (...) {
        if (options.dialogVisible)
            options.dialogVisible(true);
        throw;
    }
    if (options.dialogVisible)
        options.dialogVisible(true);
}

// The sums of the table offered as a report.
void offerSumsReport(frame::ZFormc& z, frame::Prompter& pr, const std::vector<BookingRow>& kept,
                     const TransferOptions& options)
{
    // With no rows kept the question is not asked at all.
    if (!kept.empty() && pr.ask(AskPrintSums, frame::Answer::Yes, frame::Icon::Question, "Справка") == frame::Answer::Yes) {
        report::RowList list;
        for (const BookingRow& r : kept) {
            expr::FieldMap& m = list.rows.emplace_back();
            m.set("zsKod", Value(r.kod));
            m.set("zsIme", Value(r.ime));
            m.set("zsSum", Value(r.sum));
            m.set("zsEgn", Value(r.egn));
            m.set("zsName", Value(r.name));
            m.set("zsText", Value(r.text));
        }
        report::ListReport lr;
        lr.layout = "report\\SumGorva";
        lr.title = "Натрупани суми за осчетоводяване";
        if (options.dialogVisible)
            options.dialogVisible(false);
        report::previewList(z, lr, list);
        if (options.dialogVisible)
            options.dialogVisible(true);
    }
}

} // namespace

// Written means the month's table was replaced and the count raised; Refused and Busy leave the
// old table alone. Computation and write errors are thrown, after the person has been selected
// again. The form must have oOb, oN, oU, oFnd and wzPerson; Doo is optional.
TransferOutcome transferGorva(frame::ZFormc& z, GorvaState& st, const TransferOptions& options)
{
    if (!z.oOb || !z.oN || !z.oU || !z.oFnd || !z.wzPerson)
        throw std::logic_error("oOb, oN, oU, oFnd, wzPerson");
    frame::Prompter& pr = z.prompter();
    const std::string tableName = bookingTableName(z.oOb->CurGod, z.oOb->CurMes);
    const auto folder = gorvaFolder(z, st);
    if (!folder) {
        pr.message(MsgNoFolder, frame::Icon::Stop, frame::TitleStrong);
        return TransferOutcome::Refused;
    }
    const auto existing = paths::findFile(*folder, tableName);
    // The answer is held until the persons and elements are checked, so the message about missing
    // data appears even after a no.
    const bool stop = transferStopped(pr, folder, existing, st);

    // The persons to book and the elements.
    const std::vector<std::size_t> persons = personsToBook(z);
    const std::vector<std::string> units = unitsOf(z, persons);
    const std::vector<Element> elements = gatherElements(z.firmFolder);
    std::string refusal;
    if (persons.empty())
        refusal = MsgNoPersons;
    // Appended and not assigned, so one message can name both reasons.
    if (elements.empty())
        refusal += MsgNoSums;
    if (!refusal.empty()) {
        pr.message(refusal, frame::Icon::Stop);
        return TransferOutcome::Refused;
    }
    if (stop)
        return TransferOutcome::Refused;

    // An older table of the month held by someone (the product too).
    if (existing && monthcycle::Used_Table(*folder, tableName)) {
        pr.message(MsgTableBusy, frame::Icon::Stop, frame::TitleStrong);
        reselectPerson(z);
        return TransferOutcome::Busy;
    }

    const std::vector<data::Record> tree = readTree(z);
    std::vector<BookingRow> rows;
    std::map<std::string, std::size_t> rowOf; // zsKod -> row
    addSummatorRows(elements, units, tree, rows, rowOf);

    // Every person into the summators.
    MissingElements missing;
    // The totals start at zero and are cleared again after each person; otherwise one person's
    // amounts would be booked again with the next.
    resetSums(z);
    try {
        for (std::size_t i : persons) {
            addPerson(z, (*z.wzPerson)[i], elements, rows, rowOf, missing);
            resetSums(z);
        }
    } catch (...) {
        // The totals are shared through the form, so a half-computed person must not stay in them
        // when the error goes on to the caller.
        resetSums(z);
        reselectPerson(z);
        throw;
    }
    // Rounded once after all persons are added. A remainder such as 0.004 becomes 0 here and is
    // then dropped from the table.
    for (BookingRow& r : rows)
        r.sum = roundHalfAway(r.sum, 2);

    // The journal, computed before anything is written.
    std::function<void()> writeJournal;
    // The callback gets the rounded rows, zero ones included, and returns the function that does
    // the writing. An error while preparing the journal therefore comes before the old table is
    // touched.
    if (options.journal && data::tableExists(z.firmFolder, "Zap_Olvex"))
        writeJournal = options.journal(rows);

    reportMissing(pr, missing);

    std::vector<BookingRow> kept;
    for (const BookingRow& r : rows)
        if (r.sum != 0)
            kept.push_back(r);
    // The table is put in place before the journal is written, so a failed replacement leaves no
    // journal for it.
    replaceTable(z, folder, existing, tableName, kept, options);
    if (writeJournal)
        writeJournalHidden(options, writeJournal);

    offerSumsReport(z, pr, kept, options);
    // Counted after the table and the journal are through, then stored by closeGorva, so the next
    // run knows to ask about a repeat.
    ++st.count;
    closeGorva(z, st);
    reselectPerson(z);
    return TransferOutcome::Written;
}

} // namespace kb::payments
