/*
 * Holds one person's entry page as a map from upper-cased field name to value, blanked from the
 * definitions of zKadri and zPerson and filled from the open person cursor. A selection loads the
 * page; a new entry, a correction or a cancel then moves the page state, which decides the usable
 * buttons and controls. Handlers for a typed number or a chosen code set the dependent fields and
 * tell the host to redraw. They look codes up in lists cached by InitCmb, which Fill loads on
 * first use, so the lists must be in place before a handler runs. The leave and insurance rules at
 * the top are free functions that work on their arguments alone.
 */
#include "personnel/person_form.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <tuple>
#include <stdexcept>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/yearly_tables.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "frame/kinds.h"
#include "payroll/line.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "personnel/checks.h"
#include "personnel/person_form_internal.h"
#include "platform/credentials.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::personnel {

using data::Value;
using frame::Answer;
using frame::Icon;
using namespace Internal;

namespace {

// A missing table gives an empty list instead of a failed open. The values of a row follow the
// order of `columns`, and the form reads them by position (0 the shown text, 1 the code), so that
// order must not change.
frame::ListRows readList(const std::filesystem::path& folder, std::string_view table,
                         std::initializer_list<const char*> columns)
{
    frame::ListRows rows;
    if (!data::tableExists(folder, table))
        return rows;
    kb::dbf::Table t = data::openTable(folder, table, readOnly());
    for (const auto& row : data::readRows(t)) {
        std::vector<std::string> r;
        for (const char* c : columns)
            r.push_back(textOf(row.record, c));
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

// zKadri is searched first, so a name found in both tables takes its definition from there. The
// pointer refers into the table definition itself, and null means that neither table has the
// field.
const kb::dbf::FieldDef* boundFieldDef(std::string_view field)
{
    for (const char* table : {"zKadri", "zPerson"})
        for (const auto& f : data::tableDef(table).fields)
            if (text::equalsNoCase(f.name, field))
                return &f;
    return nullptr;
}

// --- proba ---------------------------------------------------------------------

void proba::Init()
{
    static constexpr TextBinding Texts[] = {
        {"TxtEgn", "zkEgn"},         {"TxtRdLnch", "zkLnchRD"},   {"TxtName", "zkName"},
        {"TxtTate", "zkTate"},       {"TxtFamil", "zkFamil"},     {"TxtNasm", "zkNasM"},
        {"TxtPKod", "zkPKod"},       {"TxtNasm", "zkNasM"},       {"TxtAdres", "zkAdres"},
        {"TxtLKart", "zkLKart"},     {"TxtLKData", "zkLKData"},   {"TxtLKRpu", "zkLKRpu"},
        {"TxtSpc2", "zkSpec2"},      {"TxtUch", "zkNStep"},       {"TxtSpec", "zkSpec"},
        {"TxtDip", "zkDipNom"},      {"TxtSer", "zkSertif"},      {"TxtDogNom", "zpDogNom"},
        {"TxtDogDat", "zpDogDat"},   {"TxtStag_g", "zpStag_G"},   {"TxtStag_m", "zpStag_M"},
        {"TxtStag_d", "zpStag_D"},   {"TxtSpec_g", "zpSpec_G"},   {"TxtSpec_m", "zpSpec_M"},
        {"TxtSpec_d", "zpSpec_D"},   {"TxtDataPost", "zpDataPost"}, {"TxtDataNap", "zpDataNap"},
        {"TxtOsnZap", "zpOsnZap"},   {"TxtRabVr", "zpRabVrem"},   {"TxtMail", "zkMail"},
        {"TxtLTel", "zkLTel"},
    };
    static constexpr ComboBinding Combos[] = {
        {"CmbOkrag", "zoIme", "zOkrazi", "zkOkrag"},    {"CmbObrazov", "zcIme", "zCenz", "zkObrazov"},
        {"CmbKateg", "zkIme", "zKateg", "zpKateg"},     {"CmbDlag", "zdIme", "wlDlag", "zpDlag"},
        {"CmbKal", "znIme", "zNomKal", "zpKod_Kal"},    {"CmbVidOsig", "zvIme", "zVidOsig", "zpVidOsig"},
        {"CmbIkDs", "zIdIme", "crBulNok", "zpLNkid"},   {"CmbOblast", "ObIme", "Oblasti", "ObKod"},
        {"CmbNasMs", "NmIme", "NasMesta", "NmKod"},     {"CmbRaion", "RnKod", "Raioni", "RnKod"},
    };
    static constexpr CheckBinding Checks[] = {
        {"ChkLnch", "zkLnch"}, {"ChkPol", "zkPol"}, {"ChkTrNoi", "zpTrNoi"},
    };
    // The vectors are parallel: entry i of a control vector belongs to entry i of its field, list
    // and code vectors. Clearing them first keeps a second Init from appending the bindings again.
    imeFTxt.clear(), imeTTxt.clear(), imeFCmb.clear(), imeTCmb.clear(), imeDCmb.clear(), imeCCmb.clear();
    imeFChk.clear(), imeTChk.clear();
    for (const auto& t : Texts)
        imeFTxt.emplace_back(t.control), imeTTxt.emplace_back(t.field);
    for (const auto& c : Combos) {
        imeFCmb.emplace_back(c.control), imeTCmb.emplace_back(c.shown);
        imeDCmb.emplace_back(c.list), imeCCmb.emplace_back(c.code);
    }
    for (const auto& c : Checks)
        imeFChk.emplace_back(c.control), imeTChk.emplace_back(c.field);
}

// --- States ----------------------------------------------------------------------

Buttons buttonsOf(PageState state)
{
    // The set for an entry in progress is the exact reverse of the Idle one, so no button works
    // both while browsing and while editing.
    switch (state) {
    case PageState::Empty:
        return {};
    case PageState::Unit:
        return {true, false, false, false, false, false};
    case PageState::Idle:
        return {true, true, true, false, false, true};
    case PageState::NewEntry:
    case PageState::Edit:
        return {false, false, false, true, true, false};
    }
    return {};
}

// --- Pure rules ------------------------------------------------------------------

int leaveEntitlement(const Date& hire, const Date& leave, std::string_view vidOsig, const LeaveYear& y)
{
    // The day count is the divisor of the share below, so zero or less has to leave here.
    if (among(text::trim(vidOsig), LeaveFreeKinds) || y.DniGod <= 0)
        return 0;
    // k starts at 1, not 0: a whole year gives (days - 1) / days, which still
    // rounds to the full default for a default leave of up to 182 days.
    long k = 1;
    auto inYear = [&](const Date& d) { return !d.isEmpty() && d >= y.BegGod && d <= y.EndGod; };
    // A hire inside the year replaces the starting 1 with the days before the hire. With a 365-day
    // year from 1 January and a hire on 1 April, k is 90, the share 275/365, and a default of 20
    // days gives 15.07, so 15.
    if (inYear(hire))
        k = (hire.days() - y.BegGod.days()).count();
    // The days after the leaving date are added to k, so both cuts can apply in one year. Leaving
    // on 30 June adds 184: alone k is 185 and 20 days become 9.86, so 10; with a hire on 1 April k
    // is 274 and the result is 5. A leaving date without an earlier hire date cuts nothing.
    if (!hire.isEmpty() && hire < leave && inYear(leave))
        k += (y.EndGod.days() - leave.days()).count();
    const double share = roundHalfAway(double(y.DniGod - k) / y.DniGod, 8);
    return int(roundHalfAway(y.DefOtp * share, 0));
}

std::optional<std::pair<int, std::filesystem::path>> findDoo(const std::filesystem::path& folder, int year)
{
    return frame::newestYearly(folder, "DOO", year);
}

std::optional<DooRow> dooRowOf(const std::filesystem::path& table, std::string_view kind)
{
    kb::dbf::Table t = kb::dbf::Table::open(table, readOnly());
    for (const auto& row : data::readRows(t)) {
        const data::Record& r = row.record;
        if (textOf(r, "VidOs") != text::trim(kind))
            continue;
        // A column that is absent or holds another type reads as 0 here and as empty text in
        // `str`, so a table lacking some of these columns still yields a row.
        auto num = [&](const char* f) { return r.has(f) && r.get(f).isNumber() ? r.get(f).asNumber() : 0.0; };
        auto str = [&](const char* f) { return r.has(f) && r.get(f).isText() ? std::string(text::trimRight(r.get(f).asText())) : std::string(); };
        DooRow d;
        d.Pens = num("Pens"), d.Upf = num("Upf"), d.Tzp = num("Tzp"), d.Dzp1 = num("Dzp1"), d.Dzp2 = num("Dzp2");
        d.Ozm = num("Ozm"), d.Pkb = num("Pkb"), d.Zzo = num("Zzo");
        d.KodN = str("KodN"), d.KodU = str("KodU"), d.KodU60 = str("KodU60");
        return d; // the first row of the kind counts
    }
    // dooDefaults accepts this empty result and works on with a default row.
    return std::nullopt;
}

data::Changes dooDefaults(const std::optional<DooRow>& row, const DooInput& in,
                          const std::function<std::string(std::string_view)>& ownAccrual,
                          const std::function<std::string(std::string_view)>& ownDeduction)
{
    const DooRow d = row.value_or(DooRow{});
    // From 2005 the table's Tzp goes to ProcGvrs, and ProcTzp takes the firm's own rate for the
    // kinds in FirmRateKinds, else 0. With Tzp 0.5, the year 2004 gives ProcTzp 0.5 and ProcGvrs
    // 0, while 2005 gives ProcGvrs 0.5 and ProcTzp either PrTzPb or 0.
    const double tzp = in.dooYear >= 2005 ? (among(in.kind, FirmRateKinds) ? in.PrTzPb : 0.0) : d.Tzp;
    data::Changes c = {
        {"ProcZd1", Value(d.Dzp1)}, {"ProcZd2", Value(d.Dzp2)}, {"ProcTzp", Value(tzp)},
        {"ProcOzm", Value(d.Ozm)},  {"ProcPkb", Value(d.Pkb)},  {"ProcZzo", Value(d.Zzo)},
        {"ProcGvrs", Value(in.dooYear >= 2005 ? d.Tzp : 0.0)},
    };
    // An existing employment gets the rates alone; its pension split and its list of codes are not
    // among the changes.
    if (!in.newEmployment)
        return c;
    // Those born after 1959 have the two pension rates kept apart, the others have them added
    // together. Pens 10 and Upf 5 give 10 and 5 in the first case, 15 and 0 in the second.
    c.emplace_back("ProcFrz", Value(in.bornAfter1959 ? d.Pens : d.Pens + d.Upf));
    c.emplace_back("ProcUpf", Value(in.bornAfter1959 ? d.Upf : 0.0));
    std::string codes;
    // Cuts the list into three-character standard codes, ignoring a shorter rest at the end, and
    // appends the firm's own code for each to `codes`. Padding to three characters keeps the
    // result divisible again, and the returned count covers just the codes that were appended.
    auto items = [&](const std::string& list, const std::function<std::string(std::string_view)>& own) {
        int n = 0;
        for (std::size_t i = 0; i + 3 <= list.size(); i += 3) {
            const std::string kod = own(std::string_view(list).substr(i, 3));
            if (kod.empty())
                continue; // a standard code the firm has no kind of
            codes += text::padRight(kod, 3);
            ++n;
        }
        return n;
    };
    // Both calls append to the same string, so the accruals must come first: VhodPera holds Broj_N
    // accrual codes followed by Broj_U deduction codes. With 2 and 1 of three characters each, the
    // deduction starts at offset 6.
    const int n = items(d.KodN, ownAccrual);
    const int u = items(in.bornAfter1959 ? d.KodU60 : d.KodU, ownDeduction);
    c.emplace_back("Broj_N", Value(n));
    c.emplace_back("Broj_U", Value(u));
    c.emplace_back("VhodPera", Value(codes));
    return c;
}

// Takes the firm's key, cuts off its "firm-mail:" prefix and puts the rest between "person-doc:"
// and the person's number. This relies on firmPasswordKey starting with exactly that prefix;
// changing it there would change the keys made here.
std::string personPasswordKey(const std::filesystem::path& firmFolder, std::string_view egn)
{
    return "person-doc:" + frame::firmPasswordKey(firmFolder).substr(std::string_view("firm-mail:").size()) + ":" +
           std::string(text::trim(egn));
}

// Does nothing without a month object or a current person row, so a caller that switches persons
// must set wzPersonRow first, as numberLeft does.
void loadMonth(frame::ZFormc& z)
{
    if (z.oSm && z.wzPersonRow) {
        z.oSm->SumD();
        z.oSm->SumA();
    }
}

void PersonFormHost::FillFish(frame::ZFormc& z)
{
    loadMonth(z);
}

bool PersonFormHost::saveMonth(frame::ZFormc& z)
{
    // A false result covers both a month that was never opened and a store that answered anything
    // other than Saved.
    if (!z.oSm)
        return false;
    payroll::MonthStore store(z);
    return store.save(true) == payroll::SaveResult::Saved;
}

// --- PersonForm --------------------------------------------------------------------

PersonForm::PersonForm(frame::ZFormc& z, PersonFormHost& host, InsuredUpdater& insured, std::shared_ptr<dbf::Io> io)
    : m_z(&z), m_host(&host), m_insured(&insured), m_io(std::move(io))
{
    // Gives the fields of both tables a blank value of their own type before the first read.
    ClearP();
}

// Falls back in two steps: a field without a held value reads as the blank of its defined type,
// and a name that neither table defines reads as empty text. Callers that need a logical or a date
// therefore check the type first.
Value PersonForm::get(std::string_view field) const
{
    const auto it = m_values.find(up(field));
    if (it != m_values.end())
        return it->second;
    if (const auto* def = boundFieldDef(field))
        return data::blankValue(*def);
    return Value(std::string());
}

// Dates, numbers and logicals come back as empty text, so an empty result proves a blank field
// only for text fields.
std::string PersonForm::text(std::string_view field) const
{
    const Value v = get(field);
    return v.isText() ? trimmed(v.asText()) : std::string();
}

void PersonForm::set(std::string_view field, Value value)
{
    m_values[up(field)] = std::move(value);
}

void PersonForm::InitCmb()
{
    frame::ZFormc& z = *m_z;
    const auto& f = z.firmFolder;
    // Keys are upper case because list() looks names up that way. Lists whose source is absent
    // still get an entry, which matters because Fill takes an empty m_lists as the sign that
    // nothing has been loaded.
    m_lists["ZOKRAZI"] = readList(f, "zOkrazi", {"zoIme", "zoKod"});
    m_lists["ZCENZ"] = readList(f, "zCenz", {"zcIme", "zcKod"});
    m_lists["ZKATEG"] = readList(f, "zKateg", {"zkIme", "zkKod"});
    m_lists["ZNOMKAL"] = readList(f, "zNomKal", {"znIme", "znKod"});
    m_lists["ZVIDOSIG"] = readList(f, "zVidOsig", {"zvIme", "zvKod"});
    frame::ListRows dlag;
    if (z.oOb)
        for (const auto& r : z.oOb->wlDlag)
            dlag.push_back({textOf(r, "zdIme"), textOf(r, "zdKod")});
    m_lists["WLDLAG"] = std::move(dlag);
    frame::ListRows nok;
    if (z.oOb && !z.oOb->NoiDir.empty())
        for (const auto& r : z.oOb->crBulNok)
            nok.push_back({textOf(r, "Nok2"), textOf(r, "Nok1")});
    m_lists["CRBULNOK"] = std::move(nok);
    const std::string t(TemplateFolder);
    m_lists["OBLASTI"] = readList(f, t + "Oblasti", {"ObIme", "Ob"});
    m_lists["NASMESTA"] = readList(f, t + "NasMesta", {"NmIme", "Nm", "ob"});
    // Two indexes over the settlements: copies of the rows grouped by area for choices(), and the
    // row position by settlement code for settlementChosen(). The positions refer to this very
    // list, so they must be rebuilt whenever it is.
    m_settlementsOfArea.clear();
    m_settlementAt.clear();
    const frame::ListRows& settlements = m_lists["NASMESTA"];
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        const auto& r = settlements[i];
        if (r.size() > 2)
            m_settlementsOfArea[r[2]].push_back(r);
        // emplace keeps the first position when a settlement code occurs twice.
        if (r.size() > 1)
            m_settlementAt.emplace(r[1], i);
    }
    m_lists["RAIONI"] = readList(f, t + "Raioni", {"Name", "KRaj", "KObl"});
    m_lists["OKRAZI"] = readList(f, t + "Okrazi", {"raion", "kod", "ob"});
    // The latest year from the current one down to 2013 that has offices.
    frame::ListRows offices;
    const std::string napSki = "..\\Empty\\NewData\\NapSki";
    if (z.oOb && data::tableExists(f, napSki)) {
        kb::dbf::Table nap = data::openTable(f, napSki, readOnly());
        const auto rows = data::readRows(nap);
        for (int year = z.oOb->CurGod; year >= 2013 && offices.empty(); --year)
            for (const auto& r : rows)
                if (textOf(r.record, "God") == std::to_string(year)) {
                    // The district name comes from zOkrazi, so that list must be loaded by now; an
                    // unknown code leaves the name empty. The row's code is district plus office
                    // padded to two, for instance "22" and "1" give "221 ", the form
                    // insuredKindChosen compares with.
                    const std::string kod = textOf(r.record, "KodOkr");
                    std::string district;
                    for (const auto& o : m_lists["ZOKRAZI"])
                        if (o[1] == kod)
                            district = o[0];
                    offices.push_back({district, kod + text::padRight(textOf(r.record, "KodOfis"), 2),
                                       textOf(r.record, "Ime")});
                }
    }
    m_lists["NAPSKI"] = std::move(offices);
}

void PersonForm::RlsCmb()
{
    // The settlement indexes go together with the lists: a position left behind would make
    // settlementChosen read a row of an empty list. The next Fill loads everything again.
    m_lists.clear();
    m_settlementsOfArea.clear();
    m_settlementAt.clear();
}

const frame::ListRows& PersonForm::list(std::string_view name) const
{
    // Gives an unknown name something lasting to refer to. References to a loaded list hold only
    // until InitCmb or RlsCmb replaces it.
    static const frame::ListRows none;
    const auto it = m_lists.find(up(name));
    return it == m_lists.end() ? none : it->second;
}

void PersonForm::ClearP()
{
    m_values.clear();
    for (const char* table : {"zKadri", "zPerson"})
        for (const auto& f : data::tableDef(table).fields)
            m_values[up(f.name)] = data::blankValue(f);
    // The password split off from an older mail field belongs to the person being cleared and must
    // not pass to the next one. m_filled keeps its old record, so m_hasFilled has to be checked
    // before it is used.
    m_legacyPassword.clear();
    m_hasFilled = false;
}

// The first ten characters of the key are the person's number and the rest is the unit, so a
// number followed by a unit must take up all ten. A key of ten characters or fewer matches the
// person's first row in whichever unit.
void PersonForm::Fill(std::string_view cKey)
{
    if (m_lists.empty())
        InitCmb();
    // Clearing before the search means that a blank or unknown key leaves a blank page, which New
    // relies on.
    ClearP();
    const std::string egn = trimmed(cKey.substr(0, std::min<std::size_t>(10, cKey.size())));
    const std::string unit = cKey.size() > 10 ? trimmed(cKey.substr(10)) : std::string();
    const data::Cursor* c = m_z->wzPerson.get();
    if (!c || egn.empty())
        return;
    const auto at = c->findIndex([&](const data::Record& r) {
        return textOf(r, "zpEgn") == egn && (cKey.size() <= 10 || textOf(r, "zpParent") == unit);
    });
    if (!at)
        return;
    const data::Record& r = (*c)[*at];
    // Only fields the cursor's record carries are taken over; the others keep their blanks.
    for (auto& [name, value] : m_values)
        if (r.has(name))
            value = r.get(name);
    // A mail box shows the address alone; an older 'address:password' moves
    // its password to the credential store at the next save.
    const std::string mail = text("zkMail");
    // The cut is at the first colon, so later colons remain part of the password.
    if (const auto colon = mail.find(':'); colon != std::string::npos) {
        m_legacyPassword = mail.substr(colon + 1);
        set("zkMail", Value(trimmed(mail.substr(0, colon))));
    }
    m_lastActivity = textOf(r, "zpLNkid");
    m_filled = r;
    m_hasFilled = true;
    // An empty mark tells insuredKindChosen that the person was just loaded and that the stored
    // office code is to be used, so it must be cleared before the call.
    m_districtMark.clear();
    insuredKindChosen(text("zpVidOsig"));
}

void PersonForm::insuredKindChosen(std::string_view kind)
{
    frame::ZFormc& z = *m_z;
    set("zpVidOsig", Value(std::string(kind)));
    const std::string chosen = text("zkOkrag");
    // Tax offices replace the districts only for kind "12" in years from 2013 on, with Is_Dorsek
    // set and offices loaded. The kind is compared as passed, so it must come without trailing
    // blanks.
    const bool offices = kind == "12" && z.oOb && !z.oOb->Is_Dorsek.empty() && z.oOb->CurGod > 2012 &&
                         !list("NapSki").empty();
    if (offices) {
        // Right after loading, the office is the district plus the stored NapKod: "22" and "01"
        // give "2201". Once a kind has been marked, the office part is two blanks, "22  ", so a
        // stored office is not carried over to a later choice.
        const std::string wanted = m_districtMark.empty()
                                       ? chosen.substr(0, std::min<std::size_t>(2, chosen.size())) +
                                             text::padRight(text("NapKod"), 2)
                                       : chosen.substr(0, std::min<std::size_t>(2, chosen.size())) + "  ";
        m_districtList = "NapSki";
        // The field changes only when the list has that office; otherwise it keeps its former
        // code.
        for (const auto& r : list("NapSki"))
            if (r[1] == wanted)
                set("zkOkrag", Value(wanted));
        m_districtMark = "12";
    } else {
        // Cuts a district-and-office code back to its two-character district, "2201" to "22",
        // since zOkrazi is searched by district. An empty district leaves both the list in use and
        // the mark as they were.
        const std::string key = chosen.substr(0, std::min<std::size_t>(2, chosen.size()));
        if (!key.empty()) {
            m_districtList = "zOkrazi";
            set("zkOkrag", Value(key));
            m_districtMark = std::string(kind);
        }
    }
    m_host->formChanged();
}

void PersonForm::EnDis(bool lOn)
{
    m_enabled = lOn;
    m_host->ChangeTool(!lOn);
}

bool PersonForm::controlEnabled(std::string_view control) const
{
    if (!m_enabled)
        return false;
    const bool foreigner = get("zkLnch").isLogical() && get("zkLnch").asLogical();
    // The number identifies the person, so a correction may not touch it or the foreigner fields
    // tied to it.
    if (m_state == PageState::Edit)
        return control != "TxtEgn" && control != "ChkLnch" && control != "TxtRdLnch";
    // In a new entry the sex box opens just for foreigners; for the others numberLeft derives the
    // sex from the number.
    if (control == "ChkPol" || control == "TxtRdLnch")
        return foreigner;
    return true;
}

std::string PersonForm::unsavedMessage() const
{
    return m_state == PageState::NewEntry || m_state == PageState::Edit ? std::string(MsgEditingGuard)
                                                                          : std::string();
}

void PersonForm::select(Selection kind, bool leafUnit)
{
    switch (kind) {
    case Selection::Person:
        // Egn and Par must already name the selected person. The state becomes Idle even if Fill
        // finds no such row.
        Fill(m_z->Egn + m_z->Par);
        m_state = PageState::Idle;
        break;
    case Selection::Unit:
        ClearP();
        m_state = leafUnit ? PageState::Unit : PageState::Empty;
        break;
    case Selection::Nothing:
        ClearP();
        m_state = PageState::Empty;
        break;
    }
    m_host->formChanged();
}

namespace {

std::string highestContract(const std::filesystem::path& folder)
{
    std::string best;
    if (!data::tableExists(folder, "zPerson"))
        return best;
    kb::dbf::Table t = data::openTable(folder, "zPerson", readOnly());
    for (const auto& row : data::readRows(t)) {
        // Contract numbers are compared as text, so they rank by value only when padded to the
        // same width. The result serves as a hint in the tip.
        const Value& v = row.record.get("zpDogNom");
        if (v.isText() && v.asText() > best)
            best = v.asText();
    }
    return trimmed(best);
}

} // namespace

void PersonForm::New()
{
    EnDis(true);
    // Regim is 1 for a new person, 2 for a correction, 3 for a person already on record who gets
    // another employment, and 0 outside an entry.
    Regim = 1;
    Premest = false;
    // Ten blanks match nobody: Fill loads the lists if needed, blanks the fields and returns.
    // Values preset for a new person have to follow this call or they would be wiped.
    Fill(std::string(10, ' '));
    set("zkPol", Value(true)); // captioned "Мъж"
    m_state = PageState::NewEntry;
    const std::string last = highestContract(m_z->firmFolder);
    contractTip = last.empty() ? std::string() : std::string(TipLastContract) + last;
    m_host->formChanged();
}

void PersonForm::Edit()
{
    EnDis(true);
    // The correction works on the values the selection loaded, without reading them again, so the
    // tree stays locked until Cancel opens it.
    m_host->enableTree(false);
    Regim = 2;
    m_state = PageState::Edit;
    const std::string last = highestContract(m_z->firmFolder);
    contractTip = last.empty() ? std::string() : std::string(TipLastContract) + last;
    m_host->formChanged();
}

void PersonForm::Cancel()
{
    EnDis(false);
    m_state = PageState::Empty; // out of the entry before the tree's guard looks
    const std::string key = m_z->Egn + m_z->Par;
    // The person may not exist under this number and unit, for instance after an abandoned new
    // entry. Then the number is dropped and the unit is selected instead.
    const bool person = !m_z->Egn.empty() && m_z->wzPerson &&
                        m_z->wzPerson->findIndex([&](const data::Record& r) {
                            return textOf(r, "zpEgn") == m_z->Egn && textOf(r, "zpParent") == m_z->Par;
                        });
    if (!person)
        m_z->Egn.clear();
    // When the host reports that it selected no node, the page is loaded directly, so it does not
    // stay in the Empty state set above.
    if (!m_host->selectNode(person ? key : m_z->Par))
        select(person ? Selection::Person : Selection::Unit, true);
    m_host->enableTree(true);
    Regim = 0;
    Premest = false;
    contractTip.clear();
    m_host->formChanged();
}

void PersonForm::defaultsForNew()
{
    const auto& f = m_z->firmFolder;
    auto codeAt = [&](std::string_view listName, std::string_view table, std::string_view field) {
        const frame::ListRows& l = list(listName);
        // The result is a position counted from 1, with 0 or less for none, hence the i - 1 below.
        const int i = frame::zPersMaxItem(f, table, field, l, 2);
        return i > 0 ? l[i - 1][1] : std::string();
    };
    set("zpLNkid", Value(codeAt("crBulNok", "zPerson", "zpLNkid")));
    set("zkOkrag", Value(codeAt("zOkrazi", "zKadri", "zkOkrag")));
    const frame::ListRows& kal = list("zNomKal");
    set("zpKod_Kal", Value(kal.empty() ? std::string() : kal.front()[1]));
    set("zpTrNoi", Value(true));
}

void PersonForm::fromNotices()
{
    if (!m_z->oOb || m_z->oOb->TdDir.empty())
        return;
    const std::string egn = text("zkEgn");
    // Picks the person's first notice whose post date is on or after BegDat, or the last notice if
    // none is. With BegDat 1 May and posts in March, May and June, the May row wins; with March
    // and April alone, April does.
    const data::Record* pick = nullptr;
    for (const auto& r : m_z->oOb->crRtd) {
        if (textOf(r, "egn") != egn)
            continue;
        const Value& post = r.get("post");
        if (!pick || (post.isDate() && post.asDate() >= m_z->oOb->BegDat && !(pick->get("post").isDate() &&
                                                                                 pick->get("post").asDate() >= m_z->oOb->BegDat)))
            pick = &r;
        else if (!(pick->get("post").isDate() && pick->get("post").asDate() >= m_z->oOb->BegDat))
            pick = &r; // else the last row
    }
    if (!pick)
        return;
    set("zkName", Value(textOf(*pick, "ime")));
    set("zkTate", Value(textOf(*pick, "prez")));
    set("zkFamil", Value(textOf(*pick, "fam")));
    set("zpOsnZap", pick->get("osnzap"));
    set("zpKateg", Value(textOf(*pick, "kateg")));
    set("zpDataPost", pick->get("post"));
    set("zpDataNap", pick->get("nap"));
    set("zpLNkid", Value(textOf(*pick, "nok1")));
}

void PersonForm::numberLeft()
{
    frame::ZFormc& z = *m_z;
    // Read before anything else because Fill and ClearP below blank these fields, and the
    // foreigner branch puts them back.
    const Value lnch = get("zkLnch"), rd = get("zkLnchRD"), pol = get("zkPol");
    const bool wasForeigner = lnch.isLogical() && lnch.asLogical();
    const std::string egn = text("zkEgn");
    Regim = 1;
    Premest = false;

    std::optional<data::Record> kadri;
    if (!egn.empty() && data::tableExists(z.firmFolder, "zKadri")) {
        kb::dbf::Table t = data::openTable(z.firmFolder, "zKadri", readOnly());
        for (auto& row : data::readRows(t))
            if (textOf(row.record, "zkEgn") == egn) {
                kadri = std::move(row.record);
                break;
            }
    }
    auto known = [&](std::string_view listName, const std::string& code) {
        for (const auto& r : list(listName))
            if (r[1] == code)
                return true;
        return false;
    };
    // A stored record counts only if its education and district codes are both still in the lists;
    // otherwise the entry goes on as for a new person, with Regim 1.
    if (kadri && known("zCenz", textOf(*kadri, "zkObrazov")) && known("zOkrazi", textOf(*kadri, "zkOkrag"))) {
        const auto first = z.wzPerson ? z.wzPerson->findIndex([&](const data::Record& r) {
            return textOf(r, "zpEgn") == egn;
        })
                                      : std::nullopt;
        if (first) {
            // The same person in the same unit is a correction, not a new entry, so the entry is
            // cancelled after the message.
            const auto here = z.wzPerson->findIndex([&](const data::Record& r) {
                return textOf(r, "zpEgn") == egn && textOf(r, "zpParent") == z.Par;
            });
            if (here) {
                z.prompter().message(MsgCorrectWithNew, Icon::None, frame::TitleAttention);
                Cancel();
                return;
            }
            // Any answer but Yes cancels the whole entry.
            if (z.prompter().ask(AskOtherUnit, Answer::No, Icon::Question, frame::TitleStrong) != Answer::Yes) {
                Cancel();
                return;
            }
            Regim = 3;
            Premest = true;
            // Without a unit, Fill takes the same row that `first` found. wzPersonRow must be set
            // before FillFish, because loadMonth sums nothing without a current row.
            Fill(egn);
            z.wzPersonRow = *first;
            m_host->FillFish(z);
            if (wasForeigner) {
                set("zkLnch", lnch), set("zkLnchRD", rd), set("zkPol", pol);
            }
            set("zpTrNoi", Value(false));
            m_state = PageState::NewEntry;
            m_host->formChanged();
            return;
        }
        // Known in zKadri but without an employment: the personal fields are copied onto a blank
        // page, so no value of zPerson survives from what was shown before. The length of service
        // is carried over from the zk fields to the zp ones.
        Regim = 3;
        ClearP();
        for (const char* f : {"zkEgn", "zkLnch", "zkLnchRD", "zkPol", "zkName", "zkTate", "zkFamil", "zkPKod", "zkNasM",
                              "zkAdres", "zkLKart", "zkLKData", "zkLKRpu", "zkSpec", "zkObrazov", "zkOkrag"})
            if (kadri->has(f))
                set(f, kadri->get(f));
        set("zpStag_G", kadri->get("zkStag_G"));
        set("zpStag_M", kadri->get("zkStag_M"));
        set("zpStag_D", kadri->get("zkStag_D"));
    }
    // The notice comes after the defaults so that its activity code replaces the most likely one
    // chosen there.
    defaultsForNew();
    fromNotices();
    // Read again because the copy from zKadri may have changed the foreigner flag since the start.
    // A foreigner keeps the sex already set.
    const Value nowLnch = get("zkLnch");
    if (!egn.empty() && !(nowLnch.isLogical() && nowLnch.asLogical()))
        set("zkPol", Value(maleByNumber(egn)));
    m_state = PageState::NewEntry;
    m_host->formChanged();
}

void PersonForm::foreignerClicked()
{
    const bool foreigner = get("zkLnch").isLogical() && get("zkLnch").asLogical();
    const std::string egn = text("zkEgn");
    // Ticking the box leaves the sex alone; unticking it brings back the one the number gives, if
    // the number has its ten characters.
    if (!foreigner && egn.size() == 10)
        set("zkPol", Value(maleByNumber(egn)));
    m_host->formChanged();
}

void PersonForm::sexChanged(bool male)
{
    set("zkPol", Value(male));
    const bool foreigner = get("zkLnch").isLogical() && get("zkLnch").asLogical();
    const std::string egn = text("zkEgn");
    // No question is asked when the number cannot contradict the choice: for a foreigner, an
    // incomplete number or a sex that agrees with it.
    if (foreigner || egn.size() != 10 || male == maleByNumber(egn))
        return;
    if (m_z->prompter().ask(AskSex, Answer::No, Icon::None, "ВНИМАНИЕ !!!") != Answer::Yes)
        set("zkPol", Value(maleByNumber(egn)));
    m_host->formChanged();
}

void PersonForm::positionChosen(std::string_view code)
{
    set("zpDlag", Value(std::string(code)));
    const std::string c = std::string(text::trimRight(code));
    // The first digit of an eight-character position code is the row of the category list, counted
    // from 1: "2..." selects kateg[1]. Zero is shut out because it would index before the first
    // row, and a digit beyond the list leaves the category unchanged.
    if (c.size() == 8 && c[0] >= '1' && c[0] <= '9') {
        const frame::ListRows& kateg = list("zKateg");
        const std::size_t row = std::size_t(c[0] - '0');
        if (row <= kateg.size())
            set("zpKateg", Value(kateg[row - 1][1]));
    }
    m_host->formChanged();
}

void PersonForm::activityKey(char key)
{
    if (key == '\b') {
        if (!activityPrefix.empty())
            activityPrefix.pop_back();
        return;
    }
    if (key == 127) {
        activityPrefix.clear();
        return;
    }
    if (key < '0' || key > '9')
        return;
    // Four digits make a complete prefix, so a fifth one starts a new search.
    if (activityPrefix.size() >= 4)
        activityPrefix.clear();
    // The prefix grows only if some code starts with it; otherwise the digit is dropped and the
    // choice stays. With codes 4711 and 4721, the keys 4, 7 choose 4711, then 2 chooses 4721, and
    // a following 9 changes nothing.
    const std::string wanted = activityPrefix + key;
    for (const auto& r : list("crBulNok"))
        if (r.size() > 1 && r[1].rfind(wanted, 0) == 0) {
            set("zpLNkid", Value(r[1]));
            activityPrefix = wanted;
            break;
        }
    m_host->formChanged();
}

// --- The address cascade --------------------------------------------------------------

namespace {

// The settlements with city districts, by their area.
constexpr std::pair<std::string_view, std::string_view> CityOfArea[] = {
    {"2246", "68134"}, {"0204", "07079"}, {"0306", "10135"}, {"1622", "56784"}};

// The pointer goes into `rows`, so it holds only while that list is unchanged. Rows too short for
// the column are passed over.
const std::vector<std::string>* rowOf(const frame::ListRows& rows, std::string_view code, std::size_t column = 1)
{
    for (const auto& r : rows)
        if (r.size() > column && r[column] == code)
            return &r;
    return nullptr;
}

} // namespace

frame::ListRows PersonForm::choices(std::string_view listName) const
{
    const frame::ListRows& all = list(listName);
    const std::string name = up(listName);
    frame::ListRows out;
    auto keep = [&](auto pred) {
        for (const auto& r : all)
            if (pred(r))
                out.push_back(r);
        return out;
    };
    if (name == "OBLASTI") {
        // The field may hold district plus office, so only its first two characters are looked up.
        // An empty or unknown district puts no limit on the areas.
        const std::string district = text("zkOkrag").substr(0, std::min<std::size_t>(2, text("zkOkrag").size()));
        const auto* okr = rowOf(list("Okrazi"), district);
        if (district.empty() || !okr)
            return all;
        // The region is the first two characters of an area code: region "22" keeps area "2246".
        const std::string region = (*okr)[2];
        return keep([&](const auto& r) { return r[1].substr(0, 2) == region; });
    }
    if (name == "NASMESTA") {
        const std::string area = text("ObKod");
        if (area.empty())
            return all;
        // An area without settlements gives an empty choice, unlike an area not chosen yet, which
        // gives the full list.
        const auto it = m_settlementsOfArea.find(area);
        return it == m_settlementsOfArea.end() ? out : it->second;
    }
    if (name == "RAIONI") {
        const std::string nm = text("NmKod");
        if (nm.empty())
            return all;
        const bool hasDistricts = std::any_of(std::begin(CityOfArea), std::end(CityOfArea),
                                              [&](const auto& c) { return c.second == nm; });
        const std::string area = text("ObKod");
        // For a city listed in CityOfArea the rows of the chosen area are offered; for another
        // settlement, those without an area.
        return keep([&](const auto& r) { return r.size() > 2 && (hasDistricts ? r[2] == area : r[2].empty()); });
    }
    return all;
}

void PersonForm::areaChosen(std::string_view ob)
{
    set("ObKod", Value(std::string(ob)));
    // With a district set, the settlement and city district are emptied because they may belong to
    // the former area. Without one, the district is taken from the first row of the area's region
    // and the settlement is left alone.
    if (!text("zkOkrag").empty()) {
        set("NmKod", Value(std::string()));
        set("RnKod", Value(std::string()));
    } else {
        for (const auto& r : list("Okrazi"))
            if (r.size() > 2 && r[2] == ob.substr(0, 2)) {
                set("zkOkrag", Value(r[1]));
                break;
            }
    }
    m_host->formChanged();
}

void PersonForm::settlementChosen(std::string_view nm)
{
    set("NmKod", Value(std::string(nm)));
    const auto at = m_settlementAt.find(nm);
    const std::vector<std::string>* row = at == m_settlementAt.end() ? nullptr : &list("NasMesta")[at->second];
    if (!text("ObKod").empty())
        set("RnKod", Value(std::string()));
    else if (row) {
        // The district is emptied on purpose: areaChosen would otherwise take its other branch and
        // wipe the settlement just set. If no district is found for the area, the former one is
        // put back.
        const std::string district = text("zkOkrag");
        set("zkOkrag", Value(std::string()));
        areaChosen((*row)[2]);
        if (text("zkOkrag").empty())
            set("zkOkrag", Value(district));
    }
    // The place name is filled in only when blank, so a typed one is kept.
    if (row && text("zkNasM").empty())
        set("zkNasM", Value((*row)[0]));
    m_host->formChanged();
}

void PersonForm::cityDistrictChosen(std::string_view kraj, std::string_view kobl)
{
    if (text("NmKod").empty())
        for (const auto& [area, city] : CityOfArea)
            if (area == kobl) {
                set("ObKod", Value(std::string()));
                // The emptied area makes settlementChosen derive area and district from the city.
                // RnKod is set after this call because settlementChosen can clear it.
                settlementChosen(city);
            }
    set("RnKod", Value(std::string(kraj)));
    // A typed address is kept; a blank one starts with the name of the city district.
    if (text("zkAdres").empty())
        for (const auto& r : list("Raioni"))
            if (r.size() > 2 && r[1] == kraj && r[2] == kobl)
                set("zkAdres", Value(r[0]));
    m_host->formChanged();
}

} // namespace kb::personnel
