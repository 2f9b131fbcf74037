/*
 * Keeps the benefit documents, their appendices and the month pieces in three tables by scanning
 * rows, turning them into plain structs and comparing keys as trimmed text. Reads return copies,
 * so a caller works on a snapshot, and a document carries its record number back for deletion.
 * Each write opens its table, changes the rows and then hands the WriteUnit a closure that
 * reverses the change. Nothing here calls rollback: the caller that owns the unit does so when a
 * later write of the same save fails. Updates return how many rows matched, and 0 tells the caller
 * that there was no row to correct.
 */
#include "benefits/register.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/table_access.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::benefits {

namespace {

using data::Changes;
using data::Record;
using data::Value;

// Cuts blanks on the right and keeps those on the left. A field the table lacks, or one that isn't
// text, reads as empty instead of failing.
std::string textOf(const Record& r, std::string_view f)
{
    if (!r.has(f) || !r.get(f).isText())
        return {};
    return std::string(text::trimRight(r.get(f).asText()));
}
// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A
// missing or non-numeric field gives 0, which the caller can't tell from a stored 0.
int intOf(const Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isNumber() ? static_cast<int>(std::lround(r.get(f).asNumber())) : 0;
}
double numOf(const Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isNumber() ? r.get(f).asNumber() : 0;
}
// A missing or non-date field gives a default Date, so callers need no test of their own before
// reading one.
Date dateOf(const Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isDate() ? r.get(f).asDate() : Date();
}

// The key comparison of the lookups below. Padding on either side is ignored, so " 12" equals "12
// ", but letter case counts. Two blank texts are equal, so a blank key finds the rows where that
// field is blank.
bool same(std::string_view a, std::string_view b)
{
    return text::trim(a) == text::trim(b);
}

Document documentOf(const data::Row& row)
{
    const Record& r = row.record;
    Document d;
    // The record number is kept because removeDocuments finds the row by it and not by the keys.
    d.recno = row.recno;
    d.DataMark = dateOf(r, "DataMark");
    d.God = textOf(r, "God");
    // Mes bypasses textOf and so keeps its trailing blanks, unlike the other text fields.
    d.Mes = r.has("Mes") && r.get("Mes").isText() ? r.get("Mes").asText() : "";
    d.EGN = textOf(r, "EGN");
    d.VDoc = textOf(r, "VDoc");
    d.DDoc = textOf(r, "DDoc");
    d.BolNo = textOf(r, "BolNo");
    d.BolOt = dateOf(r, "BolOt");
    d.BolDo = dateOf(r, "BolDo");
    d.BrDoc = intOf(r, "BrDoc");
    d.KdDoc = textOf(r, "KdDoc");
    d.DSka = intOf(r, "DSka");
    d.BBic = textOf(r, "BBic");
    d.BSka = textOf(r, "BSka");
    d.OKod = textOf(r, "OKod");
    d.Dat_Izd = dateOf(r, "Dat_Izd");
    d.Vhod_Nom = textOf(r, "Vhod_Nom");
    d.Dat_Predst = dateOf(r, "Dat_Predst");
    d.Br15 = intOf(r, "Br15");
    return d;
}

// Each field is assigned, so the defaults of Appendix15 don't survive a read: a row without
// Osg_Risk gives 0 here, not the 2 of a fresh struct.
Appendix15 appendixOf(const data::Row& row)
{
    const Record& r = row.record;
    Appendix15 a;
    a.recno = row.recno;
    a.Egn = textOf(r, "Egn");
    a.BolNo = textOf(r, "BolNo");
    a.Vid_Osg = textOf(r, "Vid_Osg");
    a.PNom = intOf(r, "PNom");
    a.Osg_Risk = intOf(r, "Osg_Risk");
    a.Ima_6 = intOf(r, "Ima_6");
    a.Data_6 = dateOf(r, "Data_6");
    a.Ima_12 = intOf(r, "Ima_12");
    a.Data_12 = dateOf(r, "Data_12");
    a.Dat_Nap = dateOf(r, "Dat_Nap");
    a.Dat_Prek = dateOf(r, "Dat_Prek");
    a.Dat_Tust = dateOf(r, "Dat_Tust");
    a.Zap_Tust = textOf(r, "Zap_Tust");
    a.Dat_Zap = dateOf(r, "Dat_Zap");
    a.Den_Chas = intOf(r, "Den_Chas");
    a.Sr_BTV = numOf(r, "Sr_BTV");
    return a;
}

// The fields a save writes into a document's row (keys aside).
Changes documentValues(const Document& d)
{
    // God, Mes and DataMark are absent too, so an update leaves these three as the row holds them.
    // The names must match the table's columns, since both the update and its undo go by them.
    return {{"BolOt", d.BolOt},       {"BolDo", d.BolDo},           {"BrDoc", d.BrDoc},   {"KdDoc", d.KdDoc},
            {"DSka", d.DSka},         {"BBic", d.BBic},             {"BSka", d.BSka},     {"OKod", d.OKod},
            {"Dat_Izd", d.Dat_Izd},   {"Vhod_Nom", d.Vhod_Nom},     {"Dat_Predst", d.Dat_Predst},
            {"Br15", d.Br15}};
}

Changes appendixValues(const Appendix15& a)
{
    // PNom is left out so that an update keeps the row's place in the order that appendices()
    // sorts by; insertAppendix adds it separately.
    return {{"Osg_Risk", a.Osg_Risk}, {"Ima_6", a.Ima_6},       {"Data_6", a.Data_6},     {"Ima_12", a.Ima_12},
            {"Data_12", a.Data_12},   {"Dat_Nap", a.Dat_Nap},   {"Dat_Prek", a.Dat_Prek}, {"Dat_Tust", a.Dat_Tust},
            {"Zap_Tust", a.Zap_Tust}, {"Dat_Zap", a.Dat_Zap},   {"Den_Chas", a.Den_Chas}, {"Sr_BTV", a.Sr_BTV}};
}

// What `changes` overwrites, as the row holds it now.
Changes before(const Record& r, const Changes& changes)
{
    // Covers exactly the fields about to be written. Putting the result back therefore leaves the
    // row's other columns alone, even if they changed in the meantime.
    Changes out;
    for (const auto& [name, value] : changes)
        out.emplace_back(name, r.get(name));
    return out;
}

} // namespace

// Builds a new table on each call, so the renaming at the end touches this copy alone. The codes
// are not continuous: 10 and 13 are skipped, so a row's position can't stand for its code. No row
// lists section 4. Each section number is followed by a comma, the last one included.
std::vector<KodDocRow> kodDocTable(bool appendix15)
{
    std::vector<KodDocRow> t{
        {"01", "Анкетен лист от медицинска експертиза", "1,", "",
         "Aнкетен лист - за случаите по чл.11, ал.1, т.1-5 от Наредбата за медицинската експертиза на "
         "работоспособността"},
        {"02", "Приложение №1 към чл.3, ал.3 и 4. Декларация за раждане", "1,", "",
         "Декларация за обстоятелствата за изплащане на парично обезщетение при раждане, приложение №1 към чл.3, "
         "ал.3 и ал.4 от Наредбата"},
        {"03", "Копие от протокол на ЛКК - чл.167 от КТ", "1,2,3,", "",
         "Копие от протокол на ЛКК за тежко заболяване на майката в случаите по чл.167 от КТ"},
        {"04", "Копие от препис-извлечение от смъртен акт", "1,2,3,", "",
         "Копие от препис-извлечение от акт за смърт на майката и/или бащата на детето"},
        {"05", "Декларация по чл.39 от Наредбата за мед. експертиза", "1,", "",
         "Декларация по чл.39 от Наредбата за медицинската експертиза на работоспособността за гледане на болен "
         "член от семейството"},
        {"06", "Копие от заповед за отглеждане на малко дете", "2,3,5,6,", "",
         "Заверено от осигурителя копие от заповед за разрешаване на отпуска за отглеждане на малко дете"},
        {"07", "Копие от удостоверение за раждане на детето", "2,3,6,", "",
         "Копие от удостоверението за раждане на детето - за самоосигуряващи се лица"},
        {"08", "Заверено копие от удостоверение за раждане на детето", "2,3,6,", "",
         "Заверено от осигурителя копие от удостоверението за раждане на детето - за осигурено лице"},
        {"09", "Копие от заповед за уволнение при ликвидация", "2,5,6,", "",
         "Заверено от осигурителя копие от заповед за прекратяване на правоотношението в случаите на ликвидация "
         "или прекратяване на осигурителя"},
        {"11", "Препис от съдебно решение за настаняване на детето в приемно семейство", "3,", "",
         "Препис от съдебно решение или заповед на директора на дирекция \"Социално подпомагане\" за настаняване "
         "на детето по реда на чл.26, ал.1 от ЗЗД в семейство на роднини или близки или в приемно семейство"},
        {"12", "Копие от акт на кмета за назначаване на настойник", "1,2,3,", "",
         "Копие от акт на кмета на общината или на определено от него длъжностно лице за назначаване на "
         "настойник"},
        {"14", "Декларация за изплащане на обезщетението", "1,2,3,5,6,", "",
         "Декларация за изплащане на обезщетението, приложение №7 към чл.8 от Наредбата"},
        {"15", "Удостоверение за среднодневно брутно възнаграждение", "1,", "",
         "Удостоверение за полученото среднодневно/средночасово брутно трудово възнаграждение от лицето като "
         "трудоустроено за месеца, през който изтича периодът на трудоустрояването"},
        {"16", "Удостоверение за дневното парична обезщетение преди 01.01.2007г.", "1,2,", "",
         "Удостоверение за размера на дневното парично обезщетение за бременност и раждане за периоди преди "
         "01.01.2007г. - за случаите по чл.49, ал.2 от КСО"},
        {"17", "Други документи", "1,2,3,5,6,", "", "Други документи"},
        {"18", "Документ за изписване на детето - самоосигурено лице", "1,5,", "",
         "Документ от лечебното заведение, удостоверяващ датата на изписване на детето - за самоосигуряващо се "
         "лице"},
        {"19", "Документ за изписване на детето - осигурено лице", "5,", "",
         "Заверено от осигурителя копие от документ от лечебното заведение, удостоверяващ датата на изписване на "
         "детето - за осигурено лице"},
        {"20", "Копие от съдебното решение за осиновяване", "2,6,", "",
         "Копие от съдебното решение за осиновяване - за самоосигуряващо се лице"},
        {"21", "Копие от акта за предаване на детето за осиновяване", "2,6,", "",
         "Копие от акта за предаване на детето за осиновяване - за самоосигуряващо се лице"},
        {"22", "Копие от заповедта разрешен платен годишин отпуск", "1,", "",
         "Копие от заповедта разрешен платен годишин отпуск за случаите по чл. 9 ал. 3, изречение второ от "
         "Наредбата за медицинската експертиза"},
    };
    // Only the two names change; the code and the sections "1,5," stay. A stored "18" thus reads
    // differently depending on the flag, and the caller must pass the one that suits the
    // document's rules and section.
    if (appendix15)
        for (KodDocRow& r : t)
            if (r.code == "18") {
                r.shortName = "Декларация - Приложение № 15 към чл. 3 ал. 1";
                r.longName = "Декларация от осигурителя/самоосигуряващия се относно правото на парично обезщетение";
            }
    return t;
}

// The code is trimmed and must then match whole: " 183 " gives "14", while "1830" gives an empty
// view. The result points at string literals, so it stays valid after the call.
std::string_view reasonCode(std::string_view oKod)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> Codes{{
        {"181", "01"}, {"183", "14"}, {"185", "25"}, {"187", "04"}, {"189", "06"}, {"190", "15"}, {"191", "02"},
    }};
    for (const auto& [k, r] : Codes)
        if (text::trim(oKod) == k)
            return r;
    return {};
}

// For example, series "AB", year 2015 and number 1234 give "A" + "2015" + "0001234", that is
// "A20150001234". A blank series adds no letter, and a negative year or number counts as 0.
std::string composeBolNo(std::string_view series, int year, long number)
{
    std::string n = std::to_string(std::max(0L, number));
    // The test guards the subtraction as well: sizes are unsigned, so 7 minus a longer length
    // would wrap to a huge count of zeros.
    if (n.size() < 7)
        n.insert(0, 7 - n.size(), '0');
    std::string y = std::to_string(std::max(0, year));
    if (y.size() < 4)
        y.insert(0, 4 - y.size(), '0');
    return std::string(text::left(text::trim(series), 1)) + y + n;
}

void WriteUnit::rollback() noexcept
{
    // Newest first matters when one row was written twice in a save. If Br15 went from 0 to 1 and
    // then to 2, the undo restores 1 and then 0; oldest first would end at 1.
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        // The try stands inside the loop so that one undo that throws doesn't keep the remaining
        // ones from running. It also keeps exceptions within this noexcept method, where an
        // escaping one would end the program.
        try {
            (*it)();
        } catch (...) {
        }
    }
    // Emptied so that a second rollback does nothing and the unit can be used for another save.
    m_undo.clear();
}

BenefitRegister::BenefitRegister(std::filesystem::path firmFolder, std::shared_ptr<dbf::Io> io)
    : m_folder(std::move(firmFolder)), m_io(std::move(io))
{
}

namespace {

// The one place where this class's tables are opened, so the injected I/O reaches reads, writes
// and undos alike.
dbf::Table openFree(const std::filesystem::path& folder, std::string_view name, const std::shared_ptr<dbf::Io>& io)
{
    dbf::OpenOptions o;
    o.io = io;
    return data::openTable(folder, name, o);
}

} // namespace

std::vector<Document> BenefitRegister::pending() const
{
    auto t = openFree(m_folder, DocTable, m_io);
    std::vector<Document> out;
    for (const data::Row& r : data::readRows(t)) {
        Document d = documentOf(r);
        // Being pending is decided from the row just read, not from a stored list, so a document
        // drops out as soon as its mark is set.
        if (d.DataMark.isEmpty())
            out.push_back(std::move(d));
    }
    return out;
}

std::vector<Document> BenefitRegister::documentsOf(std::string_view egn) const
{
    auto t = openFree(m_folder, DocTable, m_io);
    std::vector<Document> out;
    for (const data::Row& r : data::readRows(t)) {
        Document d = documentOf(r);
        // A blank personal number doesn't mean everyone here: it finds the rows whose EGN is
        // blank.
        if (same(d.EGN, egn))
            out.push_back(std::move(d));
    }
    return out;
}

std::vector<Document> BenefitRegister::findPending(std::optional<std::string_view> egn, std::string_view vDoc,
                                                   std::string_view dDoc,
                                                   std::optional<std::string_view> bolNo) const
{
    std::vector<Document> out;
    for (Document& d : pending()) {
        // No value means any person, but an empty text is still compared and finds only rows with
        // a blank EGN. BolNo below differs: there a blank text widens the search just as a missing
        // one does.
        if (egn && !same(d.EGN, *egn))
            continue;
        if (!same(d.VDoc, vDoc) || !same(d.DDoc, dDoc))
            continue;
        if (bolNo && !text::trim(*bolNo).empty() && !same(d.BolNo, *bolNo))
            continue;
        // Moving is allowed because pending() returned a temporary list that belongs to this loop
        // alone.
        out.push_back(std::move(d));
    }
    return out;
}

// Rows holding 7, 15 and a blank give 16. The number is computed, not reserved: it counts as used
// once a row carrying it has been inserted.
long BenefitRegister::nextIncomingNumber() const
{
    auto t = openFree(m_folder, DocTable, m_io);
    long highest = 1; // an empty register counts as 1
    for (const data::Row& r : data::readRows(t)) {
        const std::string v = textOf(r.record, "Vhod_Nom");
        // Vhod_Nom is text, so it is compared as a number; as text, "9" would rank above "10". A
        // blank reads as 0 and can't raise the result.
        highest = std::max(highest, std::atol(std::string(text::trim(v)).c_str()));
    }
    return highest + 1;
}

std::vector<Appendix15> BenefitRegister::appendices(std::optional<std::string_view> egn,
                                                    std::string_view bolNo) const
{
    auto t = openFree(m_folder, P15Table, m_io);
    std::vector<Appendix15> out;
    for (const data::Row& r : data::readRows(t)) {
        Appendix15 a = appendixOf(r);
        // Without a person, the sheet number alone decides, so the result can mix several persons'
        // rows.
        if ((!egn || same(a.Egn, *egn)) && same(a.BolNo, bolNo))
            out.push_back(std::move(a));
    }
    // The stable sort leaves rows with equal PNom in the order they were read, so repeated calls
    // on the same data list them alike.
    std::stable_sort(out.begin(), out.end(), [](const Appendix15& a, const Appendix15& b) { return a.PNom < b.PNom; });
    return out;
}

namespace {

using Match = std::function<bool(const Record&)>;

// The live rows of a table that match, flagged deleted; each recorded for
// the undo.
int removeWhere(const std::filesystem::path& folder, const std::shared_ptr<dbf::Io>& io, std::string_view table,
                const Match& match, WriteUnit* unit)
{
    auto t = openFree(folder, table, io);
    int n = 0;
    for (const data::Row& r : data::readRows(t)) {
        if (!match(r.record))
            continue;
        // The row is flagged before its undo is recorded. If the removal throws, the unit holds
        // nothing for this row but still holds the undos of the rows before it.
        t.remove(r.recno);
        ++n;
        // The undo runs after this function has returned, when its table and the caller's view of
        // the name may be gone. It therefore keeps its own copies of folder, I/O and name, and
        // opens the table again.
        if (unit)
            unit->done([folder, io, name = std::string(table), recno = r.recno] {
                openFree(folder, name, io).recall(recno);
            });
    }
    return n;
}

// The values written into every live row that matches; the values they held
// recorded for the undo.
int updateWhere(const std::filesystem::path& folder, const std::shared_ptr<dbf::Io>& io, std::string_view table,
                const Match& match, const Changes& values, WriteUnit& unit)
{
    auto t = openFree(folder, table, io);
    int n = 0;
    for (const data::Row& r : data::readRows(t)) {
        if (!match(r.record))
            continue;
        // Must be taken before replaceFields, since afterwards the old values could no longer be
        // given back.
        const Changes old = before(r.record, values);
        data::replaceFields(t, r.recno, values);
        unit.done([folder, io, name = std::string(table), recno = r.recno, old] {
            auto back = openFree(folder, name, io);
            data::replaceFields(back, recno, old);
        });
        ++n;
    }
    return n;
}

void insertRow(const std::filesystem::path& folder, const std::shared_ptr<dbf::Io>& io, std::string_view table,
               const Changes& values, WriteUnit& unit)
{
    auto t = openFree(folder, table, io);
    // Columns that `values` doesn't name keep what a new Record starts with. This is how an
    // inserted document comes to have no DataMark set by this code.
    Record r(data::fieldsOf(t));
    for (const auto& [name, value] : values)
        r.set(name, value);
    const std::uint32_t recno = data::appendRecord(t, r);
    // Undoing an insert flags the new row deleted instead of cutting it out, so record numbers
    // held by other undos stay right.
    unit.done([folder, io, name = std::string(table), recno] { openFree(folder, name, io).remove(recno); });
}

Changes concat(Changes a, const Changes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Works by the record numbers in the documents, so these must come from a read of this same table,
// not from a Document filled by hand, whose recno is 0. DataMark isn't tested here; the caller
// chooses what may go.
int BenefitRegister::removeDocuments(const std::vector<Document>& docs, WriteUnit* unit)
{
    std::vector<std::uint32_t> recnos;
    for (const Document& d : docs)
        recnos.push_back(d.recno);
    auto t = openFree(m_folder, DocTable, m_io);
    int n = 0;
    for (std::uint32_t recno : recnos) {
        // A row can already be gone because the list repeats it or another user deleted it. It is
        // neither counted nor given an undo, so a rollback won't revive someone else's deletion.
        // Numbers 5, 5 and 8, all live, give 2.
        if (t.isDeleted(recno))
            continue;
        t.remove(recno);
        ++n;
        // This undo holds `this`, unlike those of the helpers above, so the register must outlive
        // any rollback of the unit.
        if (unit)
            unit->done([this, recno] { openFree(m_folder, DocTable, m_io).recall(recno); });
    }
    return n;
}

// Without a person, the appendices of everyone with this sheet number go. The month pieces lie in
// their own table and stay until removePieces is called for them.
int BenefitRegister::removeAppendices(std::optional<std::string_view> egn, std::string_view bolNo, WriteUnit* unit)
{
    return removeWhere(
        m_folder, m_io, P15Table,
        [&](const Record& r) { return (!egn || same(textOf(r, "Egn"), *egn)) && same(textOf(r, "BolNo"), bolNo); },
        unit);
}

int BenefitRegister::removePieces(std::string_view egn, std::string_view bolNo,
                                  std::optional<std::string_view> vidOsg, WriteUnit* unit)
{
    return removeWhere(
        m_folder, m_io, P15DTable,
        [&](const Record& r) {
            // Without vidOsg, the pieces of all insured kinds of this person's sheet are removed.
            return same(textOf(r, "Egn"), egn) && same(textOf(r, "BolNo"), bolNo) &&
                   (!vidOsg || same(textOf(r, "Vid_Osg"), *vidOsg));
        },
        unit);
}

int BenefitRegister::updateDocument(const Document& d, WriteUnit& unit)
{
    return updateWhere(
        m_folder, m_io, DocTable,
        [&](const Record& r) {
            // The row is found by keys, not by d.recno, and a row already marked as handed over is
            // passed by. With a blank BolNo, several pending rows can match, and each of them
            // receives the same values.
            return dateOf(r, "DataMark").isEmpty() && same(textOf(r, "EGN"), d.EGN) &&
                   same(textOf(r, "VDoc"), d.VDoc) && same(textOf(r, "DDoc"), d.DDoc) &&
                   (text::trim(d.BolNo).empty() || same(textOf(r, "BolNo"), d.BolNo));
        },
        documentValues(d), unit);
}

// No search for an existing row is made, so calling this without a prior updateDocument that
// returned 0 can leave two rows with the same keys. The recno and DataMark of `d` are not written.
void BenefitRegister::insertDocument(const Document& d, WriteUnit& unit)
{
    insertRow(m_folder, m_io, DocTable,
              concat({{"God", d.God}, {"Mes", d.Mes}, {"EGN", d.EGN}, {"VDoc", d.VDoc}, {"DDoc", d.DDoc},
                      {"BolNo", d.BolNo}},
                     documentValues(d)),
              unit);
}

int BenefitRegister::updateAppendix(const Appendix15& a, WriteUnit& unit)
{
    return updateWhere(
        m_folder, m_io, P15Table,
        [&](const Record& r) {
            // Here a blank BolNo is no wildcard as it is in updateDocument: it matches only rows
            // whose number is blank.
            return same(textOf(r, "Egn"), a.Egn) && same(textOf(r, "BolNo"), a.BolNo) &&
                   same(textOf(r, "Vid_Osg"), a.Vid_Osg);
        },
        appendixValues(a), unit);
}

// The place where PNom gets into the table; later updates don't change it, so it must be right at
// this point.
void BenefitRegister::insertAppendix(const Appendix15& a, WriteUnit& unit)
{
    insertRow(m_folder, m_io, P15Table,
              concat({{"Egn", a.Egn}, {"BolNo", a.BolNo}, {"Vid_Osg", a.Vid_Osg}, {"PNom", a.PNom}},
                     appendixValues(a)),
              unit);
}

void BenefitRegister::insertPiece(std::string_view egn, std::string_view bolNo, std::string_view vidOsg,
                                  const MonthPiece& p, WriteUnit& unit)
{
    // Pieces have no update, so a changed set is replaced by removePieces followed by inserts;
    // inserting alone would add to the old pieces. BrCh is stored as 0 because MonthPiece has no
    // value for it, and pieces() doesn't read it back.
    insertRow(m_folder, m_io, P15DTable,
              {{"Egn", egn},
               {"BolNo", bolNo},
               {"Vid_Osg", vidOsg},
               {"Mes", p.Mes},
               {"God", p.God},
               {"Ot", p.Ot},
               {"Do", p.Do},
               {"BrDn", p.BrDn},
               {"BrCh", 0},
               {"RabVr", p.RabVr}},
              unit);
}

std::vector<MonthPiece> BenefitRegister::pieces(std::string_view egn, std::string_view bolNo,
                                                std::string_view vidOsg) const
{
    auto t = openFree(m_folder, P15DTable, m_io);
    std::vector<MonthPiece> out;
    for (const data::Row& r : data::readRows(t)) {
        if (!same(textOf(r.record, "Egn"), egn) || !same(textOf(r.record, "BolNo"), bolNo) ||
            !same(textOf(r.record, "Vid_Osg"), vidOsg))
            continue;
        // The values are matched to MonthPiece by position. All six are int, so a swapped pair
        // would still compile; keep this order in step with the struct.
        out.push_back({intOf(r.record, "Mes"), intOf(r.record, "God"), intOf(r.record, "Ot"), intOf(r.record, "Do"),
                       intOf(r.record, "BrDn"), intOf(r.record, "RabVr")});
    }
    return out;
}

} // namespace kb::benefits
