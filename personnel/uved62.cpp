/*
 * Manages the notices about employment contracts that go to the revenue agency, for the employment
 * picked by Egn and Par of the form state. A notice is pending while its Pred date is empty;
 * editing, deleting and printing here work on pending ones. open() fills the dialog from the
 * pending notice and the employment, and save() runs check() and then replaces that notice or
 * appends one. For output, sele_u62() joins pending notices with the rows of wzPerson into the
 * cursor wzVed62, which the print methods hand on as a copy. The year in oOb decides which codes
 * and checks apply.
 */
#include "personnel/uved62.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/contribution_profile.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/person_form_internal.h"
#include "personnel/uved62_internal.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::personnel {

using data::Value;
using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;
using kb::dbf::FieldDef;

using Internal::dateOf;
using Internal::NoticesTable;
using Internal::two;

namespace {

constexpr std::string_view NkpTable = "..\\EMPTY\\NewData\\NKP";
constexpr std::string_view BulNokTable = "..\\EMPTY\\NewData\\BulNok";

// The optional is dereferenced unchecked, so the arguments must form a real calendar date.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

const Date& first2003()
{
    static const Date d = ymd(2003, 1, 1);
    return d;
}

// Day, month and year of a date as text; blanks for the empty date.
struct DateParts {
    std::string day, month, year;
};
DateParts partsOf(const Date& d)
{
    if (d.isEmpty())
        return {};
    return {two(d.day()), two(d.month()), std::to_string(d.year())};
}

// The base salary as STR(n, 8, 2): nothing when it does not fit.
std::optional<std::string> salaryText(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%8.2f", roundHalfAway(v, 2) + 0.0);
    if (std::string_view(b).size() > 8)
        return std::nullopt;
    return std::string(b);
}

// The cursor starts with the stored columns of a notice and adds those that sele_u62() derives, so
// a stored field can be copied over by its name.
data::FieldsPtr ved62Fields()
{
    std::vector<FieldDef> f = data::tableDef(NoticesTable).fields;
    for (FieldDef d : {FieldDef::C("OsDog", 2), FieldDef::C("zkEgn", 10), FieldDef::L("zkLNCh"),
                       FieldDef::C("zkName", 25), FieldDef::C("zkTate", 25), FieldDef::C("zkFamil", 25),
                       FieldDef::C("zpDogNom", 15), FieldDef::C("zpOsnZ", 8), FieldDef::C("zpLNKid", 4),
                       FieldDef::C("zpDlag", 8), FieldDef::D("zpDataNap"), FieldDef::C("zpDayDog", 2),
                       FieldDef::C("zpMonthDog", 2), FieldDef::C("zpYearDog", 4), FieldDef::C("zpDayNap", 2),
                       FieldDef::C("zpMonthNap", 2), FieldDef::C("zpYearNap", 4), FieldDef::C("DaySrok", 2),
                       FieldDef::C("MonthSrok", 2), FieldDef::C("YearSrok", 4), FieldDef::C("DayDpSp", 2),
                       FieldDef::C("MonthDpSp", 2), FieldDef::C("YearDpSp", 4), FieldDef::C("Nok2", 180),
                       FieldDef::C("NkpIme", 60), FieldDef::C("ztText", 30)})
        f.push_back(d);
    return data::makeFields(std::move(f));
}

// Only the notice's side is trimmed here; `egn` and `unit` are compared as given.
bool sameKey(const data::Record& notice, std::string_view egn, std::string_view unit)
{
    return trimmedOf(notice, "Egn") == egn && trimmedOf(notice, "uParent") == unit;
}

bool isPending(const data::Record& notice)
{
    return dateOf(notice, "Pred").isEmpty();
}

// The entry of `code` in `list`, which is in code order (positions(), activities()).
const CodeItem* find(const std::vector<CodeItem>& list, std::string_view code)
{
    // The binary search needs the list in ascending code order and would miss entries otherwise.
    // The pointer returned goes into `list` and lives no longer than it does.
    const auto at = std::lower_bound(list.begin(), list.end(), code,
                                     [](const CodeItem& c, std::string_view k) { return c.code < k; });
    return at != list.end() && at->code == code ? &*at : nullptr;
}

// An unknown code gives an empty text, which prints as blank.
std::string lookup(const std::vector<CodeItem>& list, std::string_view code)
{
    const CodeItem* c = find(list, code);
    return c ? c->text : std::string();
}

bool listed(const std::vector<CodeItem>& list, std::string_view code)
{
    return find(list, code) != nullptr;
}

} // namespace

// The codes are stored in KKor; check() and sele_u62() test for "2", a deletion, which needs far
// less data.
const std::vector<CodeItem>& correctionCodes()
{
    static const std::vector<CodeItem> c = {
        {"0", "0-Редовни данни"},
        {"1", "1-Корекция на погрешно подадено уведомление"},
        {"2", "2-Заличаване на подадено уведомление"},
    };
    return c;
}

// The codes are stored in TDoc and decide which checks run and which columns are filled.
const std::vector<CodeItem>& documentTypes()
{
    static const std::vector<CodeItem> c = {
        {"0", "0-Договор сключен преди 01.01.2003г."},
        {"1", "1-Договор сключен след 01.01.2003г."},
        {"2", "2-Допълнително споразумение към регистриран договор"},
        {"3", "3-Прекратяване на регистриран договор"},
    };
    return c;
}

// The sixteenth basis is offered from 2014 on: a firm year of 2013 gives 15 entries, 2014 gives
// 16. The codes are padded by the same call that save() uses for ODog, so a stored value matches
// its entry.
std::vector<CodeItem> contractBases(int firmYear)
{
    static const char* const texts[] = {
        "01-безсрочен трудов договор по чл. 67, ал. 1, т. 1",
        "02-срочен трудов договор по чл. 68, ал. 1, т. 1 от КТ",
        "03-трудов договор по чл. 68, ал. 1, т. 2 от КТ",
        "04-трудов договор по чл. 68, ал. 1, т. 3 от КТ",
        "05-трудов договор по чл. 68, ал. 1, т. 4 от КТ",
        "06-трудов договор по чл. 68, ал. 1, т. 5 от КТ",
        "07-трудов договор със срок на изпитване по чл. 70 от КТ",
        "08-споразумение по чл. 107 от КТ във връзка с чл. 83 от КТ",
        "09-споразумение по чл.107 във връзка с чл.89",
        "10-допълнителен трудов договор по чл. 110 от КТ",
        "11-допълнителен трудов договор по чл. 111 от КТ",
        "12-трудов договор по чл. 114 от КТ",
        "13-постановление по чл. 405а от КТ",
        "14-трудов договор за ученичество по чл. 230 от КТ",
        "15-трудов договор за вътрешно заместване по чл. 259 от КТ",
        "16-договор по чл.233б, ал.1 от КТ",
    };
    std::vector<CodeItem> out;
    const int count = firmYear > 2013 ? 16 : 15;
    for (int i = 0; i < count; ++i)
        out.push_back({text::padLeft(std::to_string(i + 1), 2), texts[i]});
    return out;
}

// The codes ascend from 01 to 64, as the binary search in listed() needs.
const std::vector<CodeItem>& terminationBases()
{
    // The agency's instructions name the basis of each code; they could not
    // be read here, so the list shows the codes and the one meaning that is
    // known, 64 for any other basis.
    static const std::vector<CodeItem> c = [] {
        std::vector<CodeItem> v;
        for (int i = 1; i <= 63; ++i)
            v.push_back({two(static_cast<unsigned>(i)), two(static_cast<unsigned>(i)) + "-основание с код " +
                                                            two(static_cast<unsigned>(i)) + " по указанията на НАП"});
        v.push_back({"64", "64-друго основание"});
        return v;
    }();
    return c;
}

// Holds the codes 33 to 44, 47 and 58 to 127, so Latin letters are in it. The blank, the hyphen,
// the full stop, the digits and bytes above 127, such as those of Cyrillic letters, are not.
const std::string& removalSet()
{
    static const std::string set = [] {
        std::string s;
        for (int c = 33; c <= 127; ++c)
            if (c <= 44 || c == 47 || c >= 58)
                s += static_cast<char>(c);
        return s;
    }();
    return set;
}

Uved62::Uved62(frame::ZFormc& z) : m_z(z), m_wzVed62("wzVed62", ved62Fields()), m_writer(&kb::writeFileWhole) {}

namespace {
// Trimming comes before the cut, so leading blanks do not use up the 15 characters. For example
// "12,5/a" in quotes becomes 125/A.
std::string contractNumber(std::string_view s)
{
    // The file's texts may hold no quote and no comma; the contract number
    // keeps its "/" and "-".
    std::string out;
    // The unsigned cast keeps bytes above 127, which could otherwise compare as negative and be
    // dropped as control characters.
    for (char c : s)
        if (c != '"' && c != ',' && static_cast<unsigned char>(c) >= 32 && c != 127)
            out += c;
    return text::toUpper(text::left(text::trim(out), 15));
}
} // namespace

// Needs the contribution profile, whose trimChar does the work; without one it throws, and so do
// check() and sele_u62() when they reach a name.
std::string Uved62::clean(std::string_view s) const
{
    if (!m_z.Doo)
        throw std::runtime_error("Липсва осигурителният профил.");
    return std::string(text::trim(m_z.Doo->trimChar(s, removalSet())));
}

// Takes the date from the clock of oOb when there is one, otherwise from the system.
frame::NoticeLayout Uved62::layoutToday() const
{
    return frame::noticeLayoutOn(m_z.oOb ? m_z.oOb->now().date : Date::today());
}

// The first row of wzPerson with the current Egn and unit, or null. The pointer refers to a row of
// that cursor, so it must not be kept across a reload of it.
const data::Record* Uved62::employment() const
{
    if (!m_z.wzPerson)
        return nullptr;
    for (const data::Record& r : *m_z.wzPerson)
        if (trimmedOf(r, "zpEgn") == m_z.Egn && trimmedOf(r, "zpParent") == m_z.Par)
            return &r;
    return nullptr;
}

// A full code is MKod followed by SKod. Without the table the list is empty, and check() then
// reports any position as not listed.
std::vector<CodeItem> Uved62::positions() const
{
    std::vector<CodeItem> out;
    if (!data::tableExists(m_z.firmFolder, NkpTable))
        return out;
    kb::dbf::Table t = data::openTable(m_z.firmFolder, NkpTable, Internal::readOnly());
    // A row without SKod is a unit group of four digits, not a position.
    for (const data::Row& r : data::readRows(t))
        if (const std::string s = trimmedOf(r.record, "SKod"); !s.empty())
            out.push_back({trimmedOf(r.record, "MKod") + s, trimmedOf(r.record, "Ime")});
    // find() searches this list by halves, so the order is required, not just for display.
    std::stable_sort(out.begin(), out.end(), [](const CodeItem& a, const CodeItem& b) { return a.code < b.code; });
    return out;
}

// The list already loaded in oOb wins; the template table is read only when that one is empty or
// oOb is missing.
std::vector<CodeItem> Uved62::activities() const
{
    std::vector<CodeItem> out;
    if (m_z.oOb && !m_z.oOb->crBulNok.empty()) {
        for (const data::Record& r : m_z.oOb->crBulNok)
            out.push_back({trimmedOf(r, "Nok1"), trimmedOf(r, "Nok2")});
    } else if (data::tableExists(m_z.firmFolder, BulNokTable)) {
        // The template's list keeps the DOS code page.
        kb::dbf::OpenOptions o = Internal::readOnly();
        o.encoding = kb::dbf::Encoding::Mik;
        kb::dbf::Table t = data::openTable(m_z.firmFolder, BulNokTable, o);
        for (const data::Row& r : data::readRows(t))
            out.push_back({trimmedOf(r.record, "Nok1"), trimmedOf(r.record, "Nok2")});
    }
    std::stable_sort(out.begin(), out.end(), [](const CodeItem& a, const CodeItem& b) { return a.code < b.code; });
    return out;
}

// With lOb it takes every pending notice of the firm, otherwise those of the current employment.
// m_wzVed62, m_recnos and m_stored are filled side by side: the same index means the same notice
// in all three.
void Uved62::sele_u62(bool lOb)
{
    // Cleared before any early return, so that no rows of an earlier call remain when there is
    // nothing to show.
    m_wzVed62.clear();
    m_recnos.clear();
    m_stored.clear();
    if (!m_z.wzPerson || !data::tableExists(m_z.firmFolder, NoticesTable))
        return;
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    std::vector<data::Row> notices;
    {
        kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable, Internal::readOnly());
        for (data::Row& r : data::readRows(t))
            if (isPending(r.record) && (lOb || sameKey(r.record, m_z.Egn, m_z.Par)))
                notices.push_back(std::move(r));
    }
    if (notices.empty())
        return;
    // The list is ordered by unit and then by Egn, comparing the trimmed values.
    if (lOb)
        std::stable_sort(notices.begin(), notices.end(), [](const data::Row& a, const data::Row& b) {
            return std::pair(trimmedOf(a.record, "uParent"), trimmedOf(a.record, "Egn")) <
                   std::pair(trimmedOf(b.record, "uParent"), trimmedOf(b.record, "Egn"));
        });
    const std::vector<CodeItem> nkp = positions();
    const std::vector<CodeItem> nok = activities();
    // emplace keeps the first name when a unit key occurs twice.
    std::map<std::string, std::string> unitNames;
    if (data::tableExists(m_z.firmFolder, "zTree")) {
        kb::dbf::Table t = data::openTable(m_z.firmFolder, "zTree", Internal::readOnly());
        for (const data::Row& r : data::readRows(t))
            unitNames.emplace(trimmedOf(r.record, "ztKey"), trimmedOf(r.record, "ztText"));
    }

    for (const data::Row& n : notices) {
        const std::string egn = trimmedOf(n.record, "Egn"), unit = trimmedOf(n.record, "uParent");
        const data::Record* job = nullptr;
        for (const data::Record& r : *m_z.wzPerson)
            if (trimmedOf(r, "zpEgn") == egn && trimmedOf(r, "zpParent") == unit) {
                job = &r;
                break;
            }
        // A notice whose employment is not in wzPerson is left out. This happens before anything
        // is appended, so the three lists stay in step.
        if (!job)
            continue;
        const std::string kk = trimmedOf(n.record, "KKor"), td = trimmedOf(n.record, "TDoc");
        const bool ch = logicalOf(n.record, "Ch_Dlg");
        // For an agreement that changes the position (KKor "0", TDoc "2", Ch_Dlg set) blankMain is
        // true and blankCodes false: the contract number stays blank while the activity and
        // position codes are filled. A termination or a deletion blanks both groups.
        const bool blankMain = kk == "2" || td == "2" || td == "3";
        const bool blankCodes = kk == "2" || td == "3" || (td == "2" && !ch);

        data::Record row(m_wzVed62.fieldsPtr());
        for (const auto& def : n.record.fields().defs())
            if (row.has(def.name)) // a column of a later release is not carried
                row.set(def.name, n.record[def.name]);
        auto set = [&](std::string_view f, Value v) { row.set(f, std::move(v)); };
        set("OsDog", two(static_cast<unsigned>(std::max(0, std::atoi(trimmedOf(n.record, "ODog").c_str())))));
        set("zkEgn", trimmedOf(*job, "zpEgn"));
        set("zkLNCh", logicalOf(*job, "zkLnch"));
        set("zkName", text::toUpper(clean(frame::textOf(*job, "zkName"))));
        set("zkTate", text::toUpper(clean(frame::textOf(*job, "zkTate"))));
        set("zkFamil", text::toUpper(clean(frame::textOf(*job, "zkFamil"))));
        // The contract number, the employment's salary and the leaving date go out only with a
        // notice about the contract itself. A salary too wide for its column is left blank.
        if (!blankMain) {
            set("zpDogNom", contractNumber(frame::textOf(*job, "zpDogNom")));
            set("zpOsnZ", salaryText(numericOf(*job, "zpOsnZap")).value_or(std::string()));
            set("zpDataNap", dateOf(*job, "zpDataNap"));
        } else if (kk != "2" && td == "2" && ch && numericOf(n.record, "NewZap") > 0) {
            // The agreement's new salary: the one change the agency learns of.
            set("zpOsnZ", salaryText(numericOf(n.record, "NewZap")).value_or(std::string()));
        }
        std::string position;
        if (!blankCodes) {
            set("zpLNKid", trimmedOf(*job, "zpLNkid"));
            // From 2009 a change of position is kept in the notice, so its NewDlg is used; in
            // other cases the employment's own code applies.
            position = year >= 2009 && ch ? trimmedOf(n.record, "NewDlg") : trimmedOf(*job, "zpDlag");
            set("zpDlag", position);
        }
        // The contract date is filled for every kind of notice, deletions included.
        const DateParts dog = partsOf(dateOf(*job, "zpDogDat"));
        set("zpDayDog", dog.day);
        set("zpMonthDog", dog.month);
        set("zpYearDog", dog.year);
        const Date nap = dateOf(*job, "zpDataNap");
        // A termination shows the day after the stored leaving date: 31 December 2010 gives 1
        // January 2011.
        if (td == "3" && !nap.isEmpty()) {
            const DateParts p = partsOf(nap.addDays(1));
            set("zpDayNap", p.day);
            set("zpMonthNap", p.month);
            set("zpYearNap", p.year);
        }
        // A deletion carries no term, even when one is stored.
        if (kk != "2") {
            const DateParts p = partsOf(dateOf(n.record, "Srok"));
            set("DaySrok", p.day);
            set("MonthSrok", p.month);
            set("YearSrok", p.year);
        }
        const DateParts dp = partsOf(dateOf(n.record, "DataDpSp"));
        set("DayDpSp", dp.day);
        set("MonthDpSp", dp.month);
        set("YearDpSp", dp.year);
        if (!blankCodes) {
            set("Nok2", text::left(clean(lookup(nok, trimmedOf(*job, "zpLNkid"))), 180));
            set("NkpIme", text::left(clean(lookup(nkp, position)), 60));
        }
        // A unit missing from zTree leaves its name blank but does not drop the notice.
        if (const auto it = unitNames.find(unit); it != unitNames.end())
            set("ztText", text::left(it->second, 30));
        // The record number and the row as read are kept next to the cursor row, which itself
        // holds converted and partly blanked values.
        m_wzVed62.append(std::move(row));
        m_recnos.push_back(n.recno);
        m_stored.push_back(n.record);
    }
}

// Looks at the whole table, whatever employment is selected.
bool Uved62::anyPending() const
{
    if (!data::tableExists(m_z.firmFolder, NoticesTable))
        return false;
    kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable, Internal::readOnly());
    for (const data::Row& r : data::readRows(t))
        if (isPending(r.record))
            return true;
    return false;
}

// Returns the first match. `recno` may be null and is written only when a row is found, so callers
// must test the result before using it.
std::optional<data::Record> Uved62::pendingRow(std::uint32_t* recno) const
{
    if (!data::tableExists(m_z.firmFolder, NoticesTable))
        return std::nullopt;
    kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable, Internal::readOnly());
    for (data::Row& r : data::readRows(t))
        if (isPending(r.record) && sameKey(r.record, m_z.Egn, m_z.Par)) {
            if (recno)
                *recno = r.recno;
            return std::move(r.record);
        }
    return std::nullopt;
}

// Without an employment the result keeps its defaults. Without oOb the year counts as 0, which
// selects the activity code and disables the person's notices.
Opening62 Uved62::open() const
{
    Opening62 o;
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    const bool noiDir = m_z.oOb && !text::trim(m_z.oOb->NoiDir).empty();
    const data::Record* job = employment();
    if (!job)
        return o;
    o.egn = trimmedOf(*job, "zpEgn");
    // Empty parts are skipped, so a missing middle name does not leave two blanks in a row.
    for (const char* f : {"zkName", "zkTate", "zkFamil"})
        if (const std::string part = trimmedOf(*job, f); !part.empty())
            o.fullName += (o.fullName.empty() ? "" : " ") + part;
    // With no pending notice the dialog starts from the defaults of Notice62.
    if (const auto row = pendingRow()) {
        o.hasPending = true;
        Notice62& n = o.notice;
        n.KKor = trimmedOf(*row, "KKor");
        n.TDoc = trimmedOf(*row, "TDoc");
        n.ODog = std::atoi(trimmedOf(*row, "ODog").c_str());
        n.Srok = dateOf(*row, "Srok");
        n.DataDpSp = dateOf(*row, "DataDpSp");
        n.Ch_Dlg = logicalOf(*row, "Ch_Dlg");
        n.NewZap = numericOf(*row, "NewZap");
        n.NewDlg = trimmedOf(*row, "NewDlg");
        n.OPrek = trimmedOf(*row, "OPrek");
    }
    // Before 2009 the dialog's code field holds the activity code; from 2009 it holds the position
    // code, with a salary beside it.
    o.activityEra = year < 2009;
    if (o.activityEra) {
        o.codeCaption = "Код НКИД:";
        // The activity can be chosen only while NoiDir is blank; save() writes it to the
        // employment under the same condition.
        o.codeListEnabled = !noiDir;
        if (o.codeListEnabled)
            o.code = trimmedOf(*job, "zpLNkid");
        o.notice.activity = o.code;
    } else {
        o.codeCaption = "Осн.Зап.:";
        // A pending change of position shows the agreed new salary, otherwise the employment's.
        o.salary = o.hasPending && o.notice.Ch_Dlg ? o.notice.NewZap : numericOf(*job, "zpOsnZap");
        const std::string own = trimmedOf(*job, "zpDlag");
        // The notice's new position comes first. The employment's own code is offered only when it
        // is exactly 8 characters wide; any other width leaves the field empty.
        o.code = !o.notice.NewDlg.empty() ? o.notice.NewDlg : text::width(own) == 8 ? own : std::string();
        o.codeListEnabled = o.notice.Ch_Dlg;
    }
    o.personNoticesEnabled = year >= 2007;
    o.terminationBasis = terminationBasisWanted();
    return o;
}

// Collects every complaint instead of stopping at the first, in the order errorMessage() prints
// them; an empty result means the notice may be saved. It throws without a selected employment and
// writes nothing.
std::vector<std::string> Uved62::check(const Notice62& n) const
{
    std::vector<std::string> lines;
    auto add = [&](std::string_view s) { lines.emplace_back(s); };
    const data::Record* job = employment();
    if (!job)
        throw std::runtime_error("Не е избрано трудово правоотношение.");
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    const bool noiDir = m_z.oOb && !text::trim(m_z.oOb->NoiDir).empty();
    const Date contract = dateOf(*job, "zpDogDat");
    // The change flag counts only in an agreement; set with another document type it is ignored,
    // here and in save().
    const bool ch = n.Ch_Dlg && n.TDoc == "2";

    // Basis 2 is the only one that takes a term: 2 without a date is an error, and so is 7 with
    // one.
    if (n.ODog == 2 && n.Srok.isEmpty())
        add(ErrNoTerm);
    else if (n.ODog != 2 && !n.Srok.isEmpty())
        add(ErrTermNotWanted);
    // A deletion skips the checks of names, salary, codes and dates in this block; those on the
    // term, basis 16, the contract date and the insured type still apply.
    if (n.KKor != "2") {
        // An empty contract date has its own line below.
        if (!contract.isEmpty() &&
            ((n.TDoc == "0" && contract >= first2003()) || (n.TDoc == "1" && contract < first2003())))
            add(ErrDateVsType);
        // Names and codes are needed for a new contract and for an agreement that changes the
        // position, since those notices send them.
        if (n.TDoc == "1" || ch) {
            // The name is tested after cleaning, as it will be sent, so one made up only of
            // removed characters counts as missing.
            if (clean(frame::textOf(*job, "zkName")).empty())
                add(ErrName);
            // The father's name is required before 2014 only, and not for a person marked with
            // zkLnch.
            if (year < 2014 && !logicalOf(*job, "zkLnch") && clean(frame::textOf(*job, "zkTate")).empty())
                add(ErrFather);
            if (clean(frame::textOf(*job, "zkFamil")).empty())
                add(ErrFamily);
            if (!ch && numericOf(*job, "zpOsnZap") == 0)
                add(ErrNoSalary);
            // The same choice as in sele_u62(), so the code checked is the one that will be
            // printed.
            const std::string position =
                ch && year >= 2009 ? std::string(text::trim(n.NewDlg)) : trimmedOf(*job, "zpDlag");
            if (position.empty())
                add(ErrNoPosition);
            // Before 2009 with a blank NoiDir the activity comes from the dialog, because save()
            // has yet to store it in the employment.
            const std::string activity =
                year < 2009 && !noiDir ? std::string(text::trim(n.activity)) : trimmedOf(*job, "zpLNkid");
            // An empty code gives only the line for a missing activity, not a second one for an
            // unlisted code; the position is handled the same way below.
            if (activity.empty())
                add(ErrNoActivity);
            else if (!listed(activities(), activity))
                add(ErrBadActivity);
            if (!position.empty() && !listed(positions(), position))
                add(ErrBadPosition);
        } else if (n.TDoc == "3") {
            const Date leaving = dateOf(*job, "zpDataNap");
            if (leaving.isEmpty())
                add(ErrNoLeaving);
            else if (leaving < contract || leaving < dateOf(*job, "zpDataPost"))
                add(ErrBadLeaving);
            if (terminationBasisWanted() && !listed(terminationBases(), text::trim(n.OPrek)))
                add(ErrNoTerminationBasis);
        }
        // The new salary must fit the same 8 characters as the employment's, or its column would
        // go out blank.
        if (ch && !salaryText(n.NewZap))
            add(ErrAgreementSalaryTooLarge);
        if (n.TDoc == "2" && n.DataDpSp.isEmpty())
            add(ErrNoAgreementDate);
        // The agency file takes the salary in 8 characters.
        if ((n.TDoc == "0" || n.TDoc == "1") && !salaryText(numericOf(*job, "zpOsnZap")))
            add(ErrSalaryTooLarge);
    }
    // A contract dated 29 March 2014 passes and one of 28 March 2014 does not. An empty date is
    // left to the next check.
    if (n.ODog == 16 && !contract.isEmpty() && contract < ymd(2014, 3, 29))
        add(ErrBasis16);
    if (contract.isEmpty())
        add(ErrNoContractDate);
    if (trimmedOf(*job, "zpVidOsig") == "14")
        add(ErrCivil);
    return lines;
}

// The last line loses one closing comma or full stop before the full stop is added: "a," and "b,"
// end as "a," and "b." on separate lines.
std::string Uved62::errorMessage(const std::vector<std::string>& lines)
{
    std::string out = std::string(MsgErrorsHead62) + "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i + 1 == lines.size() && (line.ends_with(",") || line.ends_with(".")))
            line.pop_back();
        out += line + (i + 1 == lines.size() ? "" : "\n");
    }
    return out + ".\n" + std::string(MsgErrorsTail62);
}

// False means that the errors were shown and nothing was written.
bool Uved62::save(const Notice62& n)
{
    const std::vector<std::string> lines = check(n);
    if (!lines.empty()) {
        m_z.prompter().message(errorMessage(lines), frame::Icon::Stop, frame::TitleAttention);
        return false;
    }
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    const bool noiDir = m_z.oOb && !text::trim(m_z.oOb->NoiDir).empty();
    const bool ch = n.Ch_Dlg && n.TDoc == "2";
    // Fields that do not belong to the kind of notice are written as zero or blank, so that
    // replacing a row leaves no values from its earlier kind. The empty Pred keeps the notice
    // pending.
    data::Changes row = {
        {"uParent", Value(m_z.Par)},
        {"Egn", Value(m_z.Egn)},
        {"KKor", Value(n.KKor)},
        {"TDoc", Value(n.TDoc)},
        {"Ch_Dlg", Value(ch)},
        {"ODog", Value(text::padLeft(std::to_string(n.ODog), 2))},
        {"Srok", Value(n.Srok)},
        {"Pred", Value(Date())},
        {"DataDpSp", Value(n.DataDpSp)},
        {"NewZap", Value(ch ? roundHalfAway(n.NewZap, 2) : 0.0)},
        {"NewDlg", Value(ch && year >= 2009 ? std::string(text::trim(n.NewDlg)) : std::string())},
        {"OPrek", Value(n.TDoc == "3" && terminationBasisWanted() ? std::string(text::trim(n.OPrek)) : std::string())},
    };
    // A newly created table is closed at once and then opened again below like an existing one.
    if (!data::tableExists(m_z.firmFolder, NoticesTable))
        data::createTable(m_z.firmFolder, data::tableDef(NoticesTable)).close();
    std::uint32_t recno = 0;
    // Saving again overwrites the pending notice instead of adding a second one. `recno` has a
    // meaning only when this is true.
    const bool replace = pendingRow(&recno).has_value();
    {
        kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable);
        if (replace) {
            data::replaceFields(t, recno, row);
        } else {
            data::Record r(data::fieldsOf(t));
            for (const auto& [f, v] : row)
                r.set(f, v);
            data::appendRecord(t, r);
        }
    }
    // The notice row has no column for the activity, and sele_u62() reads it from wzPerson, so the
    // choice has to be stored in zPerson.
    if (year < 2009 && !noiDir) {
        // The activity chosen in the code list is the employment's.
        kb::dbf::Table jobs = data::openTable(m_z.firmFolder, "zPerson");
        for (const data::Row& r : data::readRows(jobs))
            if (trimmedOf(r.record, "zpEgn") == m_z.Egn && trimmedOf(r.record, "zpParent") == m_z.Par)
                data::replaceFields(jobs, r.recno, {{"zpLNkid", Value(std::string(text::trim(n.activity)))}});
        // The table is closed before spwperson runs and PozLice follows it, so this order must
        // stay.
        jobs.close();
        frame::spwperson(m_z, m_z.SortLica, m_z.oOb->NoiDir, &m_z.oOb->crBulNok);
        frame::PozLice(m_z);
    }
    return true;
}

// Deletes every pending notice of the current employment, while save() replaces just the first;
// notices with a Pred date stay. False when the user declines or nothing matched.
bool Uved62::remove()
{
    if (m_z.prompter().ask(AskDelete62, frame::Answer::No, frame::Icon::Question, frame::TitleAttention) !=
        frame::Answer::Yes)
        return false;
    if (!data::tableExists(m_z.firmFolder, NoticesTable))
        return false;
    kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable);
    bool removed = false;
    for (const data::Row& r : data::readRows(t))
        if (isPending(r.record) && sameKey(r.record, m_z.Egn, m_z.Par)) {
            t.remove(r.recno);
            removed = true;
        }
    return removed;
}

// An empty date passes, since check() decides whether one is required. 1 January 2003 itself is
// accepted.
bool Uved62::dateAccepted(const Date& d) const
{
    if (d.isEmpty() || d >= first2003())
        return true;
    m_z.prompter().message(MsgDateBefore2003, frame::Icon::Stop, frame::TitleError);
    return false;
}

// Rebuilds the cursor on each call, so the print shows what is stored now and not unsaved input.
// Nothing is returned, and no message shown, when no row was selected.
std::optional<Print62> Uved62::pendingPrint(bool lOb, std::string_view layout, std::string_view subject)
{
    sele_u62(lOb);
    if (m_wzVed62.empty())
        return std::nullopt;
    Print62 p;
    p.layout = std::string(layout);
    p.subject = std::string(subject);
    p.cursorName = "wzVed62";
    // A copy, so the print keeps its rows when sele_u62() next clears the cursor.
    p.rows = m_wzVed62;
    return p;
}

std::optional<Print62> Uved62::noticePrint()
{
    return pendingPrint(false, "report\\U62", SubjectNotice62);
}

// Lists the person's rows of crRtd by Egn alone, whatever unit they belong to. The message appears
// both when there are none and when oOb is missing.
std::optional<Print62> Uved62::personNotices()
{
    std::optional<Print62> p;
    if (m_z.oOb) {
        // Reloaded first, so that the filter below works on fresh rows.
        m_z.oOb->reloadRtd();
        // The filtered copy keeps the name and fields of crRtd and leaves the shared cursor's rows
        // as they are.
        data::Cursor rows("crRtd", m_z.oOb->crRtd.fieldsPtr());
        for (const data::Record& r : m_z.oOb->crRtd)
            if (trimmedOf(r, "egn") == m_z.Egn)
                rows.append(r);
        if (!rows.empty()) {
            p.emplace();
            p->layout = "report\\U62lSpis";
            p->subject = std::string(SubjectPersonNotices);
            p->cursorName = "crRtd";
            p->rows = std::move(rows);
        }
    }
    if (!p)
        m_z.prompter().message(MsgNoPersonNotices, frame::Icon::Information, TitlePersonNotices);
    return p;
}

// Covers all pending notices of the firm, where noticePrint() takes only those of the current
// employment.
std::optional<Print62> Uved62::pendingList()
{
    return pendingPrint(true, "report\\U62_Spis", SubjectPendingList);
}

} // namespace kb::personnel
