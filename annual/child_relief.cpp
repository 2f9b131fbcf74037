/*
 * Reads and writes children, declarations and other parents, with each operation opening the
 * tables it needs and keeping no handle between calls. load builds the in-memory list and picks
 * the declaration to go with it. The save and delete methods change only the tables, so load must
 * run again before children(), declaration() or declared() reflect them. saveDeclaration also
 * takes its child count from that list, so it depends on an earlier load for the same article.
 */
#include "annual/child_relief.h"

#include <functional>
#include <utility>

#include "calendar/zapfnc.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/record_text.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

dbf::Table openOrCreate(const std::filesystem::path& folder, std::string_view name)
{
    // The new table is closed at once so that both paths end in the same ordinary open.
    if (!data::tableExists(folder, name))
        data::createTable(folder, data::tableDef(name)).close();
    return data::openTable(folder, name);
}

std::vector<data::Row> rowsOf(const std::filesystem::path& folder, std::string_view name)
{
    // A table not created yet reads as having no rows, so a new firm folder needs no special
    // handling by callers.
    if (!data::tableExists(folder, name))
        return {};
    auto t = data::openTable(folder, name, frame::readOnlyOpen());
    return data::readRows(t);
}

data::Value txt(std::string_view s)
{
    return data::Value(std::string(text::trimLeft(s)));
}

Child childOf(const data::Record& r)
{
    Child c;
    c.egnD = trimmedOf(r, "EgnD");
    // A blank or zero kind becomes 1, the first identifier kind. Values above 4 are kept as they
    // are.
    c.egnTypD = std::max(1, static_cast<int>(numericOf(r, "EgnTypD")));
    c.imeD = trimmedOf(r, "ImeD");
    c.prezD = trimmedOf(r, "PrezD");
    c.famD = trimmedOf(r, "FamD");
    const data::Value& rd = r.get("RD");
    // A field that holds no date becomes the empty date, which ofAge treats as not of age.
    c.rd = rd.isDate() ? rd.asDate() : Date();
    c.mld = logicalOf(r, "MLD");
    c.priRod = logicalOf(r, "PriRod");
    c.egn2 = trimmedOf(r, "Egn2");
    c.typR = trimmedOf(r, "TypR");
    c.drVid = trimmedOf(r, "DRVid");
    c.telk = logicalOf(r, "Telk");
    return c;
}

Declaration declarationOf(const data::Record& r)
{
    Declaration d;
    d.cl22g = logicalOf(r, "Cl22G");
    d.zaRab = logicalOf(r, "ZaRab");
    d.mlr = logicalOf(r, "MLR");
    d.egnDR = trimmedOf(r, "EgnDR");
    d.vidDR = trimmedOf(r, "VidDR");
    d.brTelk = static_cast<int>(numericOf(r, "BrTelk"));
    d.brDekDR = static_cast<int>(numericOf(r, "BrDekDR"));
    d.brOfDc = static_cast<int>(numericOf(r, "BrOfDc"));
    d.deca4R = static_cast<int>(numericOf(r, "Deca4R"));
    const data::Value& dt = r.get("DkDt");
    d.dkDt = dt.isDate() ? dt.asDate() : Date();
    // The row's own year, which can differ from m_year when load offers an earlier declaration as
    // a starting point.
    d.year = static_cast<int>(numericOf(r, "DGod"));
    return d;
}

OtherParent parentOf(const data::Record& r)
{
    // Positional initialisation: the order must follow OtherParent's fields.
    return {trimmedOf(r, "DREgn"), std::max(1, static_cast<int>(numericOf(r, "DREgnTyp"))), trimmedOf(r, "DRIme"),
            trimmedOf(r, "DRPrez"), trimmedOf(r, "DRFam")};
}

// Updates the first row that `match` accepts, or appends one.
void upsert(dbf::Table& t, const std::function<bool(const data::Record&)>& match, const data::Changes& changes)
{
    // Only the first match is changed, so duplicates further down keep their old values. An update
    // leaves fields absent from `changes` as they were.
    for (const data::Row& r : data::readRows(t))
        if (match(r.record)) {
            data::replaceFields(t, r.recno, changes);
            return;
        }
    data::Record row(data::fieldsOf(t));
    for (const auto& [f, v] : changes)
        row.set(f, v);
    data::appendRecord(t, row);
}

void saveParent(const std::filesystem::path& folder, const OtherParent& p)
{
    // Without this, parents with no number would all share and overwrite one blank-keyed row.
    if (text::trim(p.egn).empty())
        return;
    auto t = openOrCreate(folder, "DRoditel");
    const data::Changes changes{{"DREgn", txt(p.egn)},
                                {"DREgnTyp", data::Value(static_cast<double>(p.kind))},
                                {"DRIme", txt(p.ime)},
                                {"DRPrez", txt(p.prez)},
                                {"DRFam", txt(p.fam)}};
    // The row is shared by all children who name this parent, so new names here show for each of
    // them at the next load.
    upsert(t, [&](const data::Record& r) { return trimmedOf(r, "DREgn") == text::trim(p.egn); }, changes);
}

} // namespace

std::optional<StaffMember> staffMember(const std::filesystem::path& firmFolder, std::string_view egn)
{
    const std::string key(text::trim(egn));
    // A blank number is refused because it would otherwise match a staff row whose own number is
    // blank.
    if (key.empty() || !data::tableExists(firmFolder, "zKadri"))
        return std::nullopt;
    auto t = data::openTable(firmFolder, "zKadri", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t))
        if (frame::trimmedOf(r.record, "zkEgn") == key)
            return StaffMember{frame::trimmedOf(r.record, "zkName"), frame::trimmedOf(r.record, "zkTate"),
                               frame::trimmedOf(r.record, "zkFamil"), frame::logicalOf(r.record, "zkLnch")};
    return std::nullopt;
}

Date childBirthDate(std::string_view egn)
{
    return calendar::BirdDay(egn, false, Date());
}

bool ofAge(const Date& birth, int year)
{
    // Only calendar years count: a child born on any day of 1998 is not of age for 2016
    // (difference 18) but is for 2017 (19).
    return !birth.isEmpty() && year - birth.year() > 18;
}

ChildRelief::ChildRelief(std::filesystem::path firmFolder, CertificatePerson declarant, int year)
    : m_folder(std::move(firmFolder)), m_person(std::move(declarant)), m_year(year)
{
}

void ChildRelief::load(bool cl22g, bool opening)
{
    // Everything is reset first, since one object may be loaded again for the other article and
    // each early return below must leave no old state.
    m_children.clear();
    m_declaration.reset();
    m_declared = false;
    // The declarant is unit and number together. The unit loses only trailing blanks, so leading
    // ones are significant in the comparison.
    auto mine = [&](const data::Record& r, const char* unit, const char* egn) {
        return text::trimRight(textOf(r, unit)) == m_person.unit && trimmedOf(r, egn) == m_person.egn;
    };
    std::optional<data::Row> ofYear, latestOther;
    for (const data::Row& r : rowsOf(m_folder, "Dekl_22")) {
        if (!mine(r.record, "DkZveno", "DkEgn") || logicalOf(r.record, "Cl22G") != cl22g)
            continue;
        if (static_cast<int>(numericOf(r.record, "DGod")) == m_year)
            ofYear = r;
        else if (!latestOther || r.recno > latestOther->recno)
            latestOther = r;
    }
    for (const data::Row& r : rowsOf(m_folder, "Deca_18"))
        if (mine(r.record, "PZveno", "PEgn") && (!cl22g || logicalOf(r.record, "Telk")))
            m_children.push_back({childOf(r.record), std::nullopt});
    const std::vector<data::Row> parents = rowsOf(m_folder, "DRoditel");
    // A child whose other parent is not in DRoditel keeps an empty `parent` while its Egn2 stays
    // filled; fillChild relies on telling these apart.
    for (ListedChild& c : m_children)
        for (const data::Row& p : parents)
            if (!c.child.egn2.empty() && trimmedOf(p.record, "DREgn") == c.child.egn2)
                c.parent = parentOf(p.record);
    // A declaration of the year counts only while the list has children; otherwise declared()
    // stays false even though the row exists.
    if (!m_children.empty() && ofYear) {
        m_declaration = declarationOf(ofYear->record);
        m_declared = true;
        return;
    }
    // A reload that is not an opening neither deletes a row nor offers another year's declaration.
    if (!opening)
        return;
    if (ofYear) { // a declaration whose children are all gone
        auto t = data::openTable(m_folder, "Dekl_22");
        t.remove(ofYear->recno);
    }
    // m_declared stays false here: the values are only a proposal, and saving them writes a row
    // under m_year, leaving the older row alone.
    if (!m_children.empty() && latestOther)
        m_declaration = declarationOf(latestOther->record);
}

std::optional<Child> ChildRelief::findChild(std::string_view egnD) const
{
    // No declarant is checked, so a child entered by one parent can be found when the other types
    // its identifier.
    for (const data::Row& r : rowsOf(m_folder, "Deca_18"))
        if (trimmedOf(r.record, "EgnD") == text::trim(egnD))
            return childOf(r.record);
    return std::nullopt;
}

std::optional<OtherParent> ChildRelief::findParent(std::string_view egn) const
{
    for (const data::Row& r : rowsOf(m_folder, "DRoditel"))
        if (trimmedOf(r.record, "DREgn") == text::trim(egn))
            return parentOf(r.record);
    return std::nullopt;
}

void ChildRelief::saveChild(const Child& c, const std::optional<OtherParent>& parent)
{
    auto t = openOrCreate(m_folder, "Deca_18");
    const data::Changes changes{{"PZveno", data::Value(m_person.unit)},
                                {"PEgn", data::Value(m_person.egn)},
                                {"EgnD", txt(c.egnD)},
                                {"EgnTypD", data::Value(static_cast<double>(c.egnTypD))},
                                {"ImeD", txt(c.imeD)},
                                {"PrezD", txt(c.prezD)},
                                {"FamD", txt(c.famD)},
                                {"RD", data::Value(c.rd)},
                                {"MLD", data::Value(c.mld)},
                                {"PriRod", data::Value(c.priRod)},
                                {"Egn2", txt(c.egn2)},
                                {"TypR", data::Value(c.typR)},
                                {"DRVid", data::Value(c.drVid)},
                                {"Telk", data::Value(c.telk)}};
    // The match uses the child's identifier alone while the changes carry this declarant's unit
    // and number; together they move an existing child instead of adding a second row.
    upsert(t, [&](const data::Record& r) { return trimmedOf(r, "EgnD") == text::trim(c.egnD); }, changes);
    t.close();
    // The parent row is keyed by the number inside `parent`, while load joins by Egn2, so both
    // must hold the same number for the join to find it.
    if (parent && !c.egn2.empty())
        saveParent(m_folder, *parent);
}

void ChildRelief::deleteChild(std::string_view egnD)
{
    if (!data::tableExists(m_folder, "Deca_18"))
        return;
    auto t = data::openTable(m_folder, "Deca_18");
    // The loop runs over rows already read, so removing does not disturb it. Every row with the
    // identifier goes, whoever declared it; the other parent's row in DRoditel stays.
    for (const data::Row& r : data::readRows(t))
        if (trimmedOf(r.record, "EgnD") == text::trim(egnD))
            t.remove(r.recno);
}

void ChildRelief::saveDeclaration(const Declaration& d, const OtherParent& declaring)
{
    auto t = openOrCreate(m_folder, "Dekl_22");
    // The year and child count come from the object: d.year and d.deca4R are ignored, so a
    // declaration proposed from another year is stored under the current one.
    const data::Changes changes{{"DkZveno", data::Value(m_person.unit)},
                                {"DkEgn", data::Value(m_person.egn)},
                                {"DGod", data::Value(static_cast<double>(m_year))},
                                {"Cl22G", data::Value(d.cl22g)},
                                {"ZaRab", data::Value(d.zaRab)},
                                {"MLR", data::Value(d.mlr)},
                                {"EgnDR", txt(d.egnDR)},
                                {"VidDR", data::Value(d.vidDR)},
                                {"BrTelk", data::Value(static_cast<double>(d.brTelk))},
                                {"BrDekDR", data::Value(static_cast<double>(d.brDekDR))},
                                {"BrOfDc", data::Value(static_cast<double>(d.brOfDc))},
                                {"Deca4R", data::Value(static_cast<double>(m_children.size()))},
                                {"DkDt", data::Value(d.dkDt)}};
    upsert(t, [&](const data::Record& r) { return isDeclaration(r, d.cl22g); }, changes);
    t.close();
    saveParent(m_folder, declaring);
    // With an error code, a file that is missing or cannot be removed raises nothing, and the
    // declaration already written stands.
    std::error_code ec;
    std::filesystem::remove(m_folder / std::string(SlBelMemName), ec);
}

bool ChildRelief::isDeclaration(const data::Record& r, bool cl22g) const
{
    // Unit, number, year and article form the whole key. Saving and deleting share this test, so
    // one article's declaration never touches the other's for the same year.
    return text::trimRight(textOf(r, "DkZveno")) == m_person.unit && trimmedOf(r, "DkEgn") == m_person.egn &&
           static_cast<int>(numericOf(r, "DGod")) == m_year && logicalOf(r, "Cl22G") == cl22g;
}

void ChildRelief::deleteDeclaration(bool cl22g)
{
    if (!data::tableExists(m_folder, "Dekl_22"))
        return;
    auto t = data::openTable(m_folder, "Dekl_22");
    // All matching rows are removed, duplicates included, and the children are left in place.
    for (const data::Row& r : data::readRows(t))
        if (isDeclaration(r.record, cl22g))
            t.remove(r.recno);
}

} // namespace kb::annual
