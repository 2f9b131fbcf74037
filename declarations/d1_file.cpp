/*
 * Turns the records not yet marked as transferred into the lines of a declaration text file and
 * writes it to the firm's NAP folder. writeD1File pairs each pending head with a body by their
 * shared key, has d1Line format the pair and joins the lines in CP1251. d1Line picks one of three
 * layouts by the record's year, and the writers put the fields out strictly by position through
 * Line. The heads are marked after the file is on disk, so a failed write leaves them pending.
 * offerD1FloppyCopy can then copy the finished file to a floppy drive.
 */
#include "declarations/d1_file.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "declarations/d1_records.h"
#include "declarations/small_procs.h"
#include "frame/agency_layouts.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

// Builds one comma-separated line field by field. The position is all that tells a field's
// meaning, so a value that does not apply must still be written as a zero or an empty text.
class Line {
public:
    void whole(double v) { add(std::to_string(std::llround(v))); }
    void amount(double v, int decimals = 2)
    {
        // Rounding comes before printing, so that printf's own rounding does not decide a half.
        // Adding 0.0 turns a negative zero into a plain one: -0.004 at two decimals prints as
        // "0.00".
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, roundHalfAway(v, decimals) + 0.0);
        std::string s = buf;
        if (s.starts_with("-") && std::strtod(s.c_str(), nullptr) == 0)
            s.erase(0, 1); // no "-0.00"
        add(s);
    }
    void quoted(std::string_view s) { add("\"" + std::string(s) + "\""); }
    void raw(std::string_view s) { add(std::string(s)); }
    std::string text() const { return m_text; }

private:
    // m_first, not an empty m_text, tells the start of the line, so an empty first field would
    // still be followed by its comma.
    void add(const std::string& s)
    {
        if (!m_first)
            m_text += ',';
        m_first = false;
        m_text += s;
    }
    std::string m_text;
    bool m_first = true;
};

int intOf(const data::Record& r, std::string_view f) { return static_cast<int>(std::llround(numericOf(r, f))); }

// A record's rows are told by the personal number, FlagCh, Id, God and Mes.
using RecordKey = std::tuple<std::string, int, int, int, int>;

// The whole number of a streamed row's column, 0 where the table lacks it or
// the row holds no number there, as intOf reads a Record.
int wholeAt(const kb::dbf::RowView& row, int column)
{
    if (column < 0)
        return 0;
    const data::Value v = data::valueAt(row, static_cast<std::size_t>(column));
    return v.isNumber() ? static_cast<int>(std::llround(v.asNumber())) : 0;
}

// Copies the cells in column order, so fields must describe the same table as the row.
data::Record recordOf(const data::FieldsPtr& fields, const kb::dbf::RowView& row)
{
    std::vector<data::Value> values;
    values.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        values.push_back(data::valueAt(row, i));
    return data::Record(fields, std::move(values));
}

// Where a table holds the columns of a record's key.
struct RecordColumns {
    // The positions are looked up once per table instead of by name for each streamed row.
    int egn, flagCh, id, god, mes;
    explicit RecordColumns(const kb::dbf::Table& t)
        : egn(t.fieldIndex("Egn")), flagCh(t.fieldIndex("FlagCh")), id(t.fieldIndex("Id")), god(t.fieldIndex("God")),
          mes(t.fieldIndex("Mes"))
    {
    }
    // Must give the same key as the Record version below, with the same trimming and rounding, or
    // heads would not find their bodies. A personal number that is not a text cell counts as
    // empty.
    RecordKey keyOf(const kb::dbf::RowView& row) const
    {
        std::string owner;
        if (egn >= 0 && row.kind(static_cast<std::size_t>(egn)) == kb::dbf::CellKind::Text)
            owner = text::trim(row.text(static_cast<std::size_t>(egn)));
        return {std::move(owner), wholeAt(row, flagCh), wholeAt(row, id), wholeAt(row, god), wholeAt(row, mes)};
    }
    static RecordKey keyOf(const data::Record& r)
    {
        return {trimmedOf(r, "Egn"), intOf(r, "FlagCh"), intOf(r, "Id"), intOf(r, "God"), intOf(r, "Mes")};
    }
};

std::string twoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

} // namespace

namespace {

// Fields 1-7, the same in every layout: month, year, identifier, personal
// number and its kind, family name, initials.
void writeHead(Line& l, const data::Record& h)
{
    l.whole(numericOf(h, "Mes"));
    l.whole(numericOf(h, "God"));
    l.quoted(trimmedOf(h, "Bulstat"));
    l.quoted(textOf(h, "Egn"));
    l.whole(numericOf(h, "FlagCh"));
    l.quoted(trimmedOf(h, "Family"));
    l.quoted(trimmedOf(h, "Inic"));
}

// Point 14/15: the kind, then the five periods (the first only with a kind).
void writePeriods(Line& l, const data::Record& e)
{
    // With Wid 0 the first period goes out as zeros even if Den11 and Den21 hold days; the other
    // four are written as they stand.
    const int wid = intOf(e, "Wid");
    l.whole(wid);
    l.whole(wid == 0 ? 0 : numericOf(e, "Den11"));
    l.whole(wid == 0 ? 0 : numericOf(e, "Den21"));
    for (const char* f : {"Den12", "Den22", "Den13", "Den23", "Den14", "Den24", "Den15", "Den25"})
        l.whole(numericOf(e, f));
}

void writeAmounts(Line& l, const data::Record& e, std::initializer_list<const char*> fields)
{
    for (const char* f : fields)
        l.amount(numericOf(e, f));
}

// The 2015 form, 57 fields.
void writeForm2015(Line& l, const data::Record& e, const std::string& days)
{
    // The count runs 7 head fields, 11 for the periods, 36 from here on and the 2 that d1Line adds
    // at the end, except that the days text makes it 37: 7 + 11 + 37 + 2 = 57.
    writePeriods(l, e);
    l.quoted(days);
    l.whole(numericOf(e, "Dn1"));
    l.whole(numericOf(e, "Dn2") + numericOf(e, "Dn5") + numericOf(e, "Dn6"));
    for (const char* f : {"Dn3", "Dn4", "Dn16a", "Dn7", "Dn8", "KwGr"})
        l.whole(numericOf(e, f));
    l.quoted(trimmedOf(e, "KidL"));
    l.whole(numericOf(e, "RedKid"));
    l.raw("0");
    l.amount(numericOf(e, "Spb") + numericOf(e, "Otd"));
    writeAmounts(l, e,
                 {"Zsr2", "Osz", "Sol", "Ol2", "Sbp", "Drw", "Ol3", "Zsr1", "Zso1", "PTzpb", "UcF", "Prf", "Unf",
                  "Ol5", "Ono", "Zsr3", "BtVaz", "PrGv", "OblDoh", "NaMD", "Dpol", "JivotL", "NetVaz"});
    l.raw("0");
}

// The activity code of point 12.2 as its four digits: "62.01" and "6201" alike.
std::string activityDigits(const std::string& code)
{
    // Dots are all that is dropped; other characters stay where they are.
    std::string out;
    for (char c : code)
        if (c != '.')
            out += c;
    return out;
}

// The form in use from 2017, 53 fields: point 16 without the old flag, the
// new 16.5, the activity code without its dot, the summed working time as a
// quoted text, points 19, 20, 32 and 33 dropped.
void writeForm2021(Line& l, const data::Record& e)
{
    // 7 head fields, 11 here, 33 after them and the 2 closing ones of d1Line give the 53; a field
    // added or dropped shifts all that follow it.
    writePeriods(l, e);
    // Days (2), statutory and contract daily hours (1 each); empty when point 16 is not filled.
    const std::string dd(text::trim(textOf(e, "Dob2"))), h1(text::trim(textOf(e, "Dob3"))),
        h2(text::trim(textOf(e, "Dob4")));
    // One filled part is enough to write all four digits, with zeros for the rest: days "5",
    // statutory hours "8" and no contract hours give "0580".
    if (dd.empty() && h1.empty() && h2.empty())
        l.quoted("");
    else
        l.quoted(text::padLeft(dd, 2, '0') + (h1.empty() ? "0" : h1.substr(0, 1)) + (h2.empty() ? "0" : h2.substr(0, 1)));
    l.whole(numericOf(e, "Dn1"));
    l.whole(numericOf(e, "Dn2") + numericOf(e, "Dn5") + numericOf(e, "Dn6"));
    for (const char* f : {"Dn3", "Dn4", "Dn165", "Dn16a", "Dn7", "Dn8", "KwGr"})
        l.whole(numericOf(e, f));
    l.quoted(activityDigits(trimmedOf(e, "KidL")));
    l.whole(numericOf(e, "RedKid"));
    // No summed working time is kept: the form's "not applicable".
    l.quoted("0000");
    l.amount(numericOf(e, "Spb") + numericOf(e, "Otd"));
    writeAmounts(l, e,
                 {"Zsr2", "Sbp", "Drw", "Ol3", "Zsr1", "Zso1", "PTzpb", "UcF", "Prf", "Unf", "Ol5", "Ono", "Zsr3",
                  "BtVaz", "PrGv", "OblDoh", "NaMD", "NetVaz"});
    // No insurance-fund membership is kept: code 0 and no 54th field.
    l.raw("0");
}

// The long layout to 2014, 97 fields; `firmYear` before 2011 writes the address.
void writeLong2000(Line& l, const data::Record& h, const data::Record& e, int firmYear, const std::string& days)
{
    const int wid = intOf(e, "Wid");
    auto whole = [&](const char* f) { l.whole(numericOf(e, f)); };
    auto amount = [&](const char* f) { l.amount(numericOf(e, f)); };
    // From 2011 the four address fields keep their places as 0 and three empty texts.
    const bool address = firmYear < 2011;
    l.whole(address ? numericOf(h, "Pk") : 0);
    l.quoted(address ? trimmedOf(h, "Obl") : "");
    l.quoted(address ? trimmedOf(h, "Nasm") : "");
    l.quoted(address ? trimmedOf(h, "Adr") : "");
    l.whole(wid);
    // Wpo, Den11 and Den21 are written twice in this layout: here they are zeroed when Wid is 0,
    // further down they go out unconditionally.
    l.whole(wid == 0 ? 0 : numericOf(e, "Wpo"));
    l.whole(wid == 0 ? 0 : numericOf(e, "Den11"));
    l.whole(wid == 0 ? 0 : numericOf(e, "Den21"));
    for (const char* f : {"Den12", "Den22", "Den13", "Den23", "Den14", "Den24", "Den15", "Den25"})
        whole(f);
    l.quoted(days);
    for (const char* f : {"Dn1", "Dn2", "Dn3", "Dn4"})
        whole(f);
    l.raw("0");
    for (int i = 0; i < 3; ++i)
        l.raw("0.00");
    for (const char* f : {"Osz", "Sol", "Ol2", "Sbp"})
        amount(f);
    // These two carry three decimals, unlike the other amounts of the line.
    l.amount(numericOf(e, "Drw"), 3);
    l.amount(numericOf(e, "Ol3"), 3);
    amount("UcF");
    l.raw("0.00");
    l.raw("0.00");
    l.raw("0");
    amount("Prf");
    l.raw("0");
    amount("Unf");
    amount("Ol5");
    whole("Vos");
    whole("Wpo");
    whole("Den11");
    whole("Den21");
    for (const char* f : {"Odf", "Zsr1", "Zso1", "Spb", "Zsr2", "Ono", "Zsr3"})
        amount(f);
    // Six pairs of a zero and an empty text, 12 fields in all, hold their places in the 97.
    for (int i = 0; i < 6; ++i) {
        l.raw("0");
        l.quoted("");
    }
    l.raw("0");
    whole("RedKid");
    l.quoted(trimmedOf(e, "KidL"));
    whole("KwGr");
    l.whole(numericOf(h, "DenL"));
    l.whole(numericOf(h, "MesL"));
    l.whole(numericOf(h, "GodL"));
    const std::string pol = trimmedOf(h, "Pol");
    // Passing through atoi normalises the text: "01" becomes "1", and a text that is no number
    // becomes "0".
    l.quoted(pol.empty() ? "0" : std::to_string(std::atoi(pol.c_str())));
    l.raw("0.00");
    l.whole(numericOf(h, "Lnr"));
    for (const char* f : {"F_zgv_l", "Dn5", "Dn6", "Dn7", "Dn8"})
        whole(f);
    for (const char* f : {"Otd", "Dbol", "PTzpb", "BtVaz", "PrGv", "OblDoh", "Dpol", "JivotL", "NetVaz"})
        amount(f);
    whole("Dn16a");
    amount("NaMD");
}

} // namespace

// h is the head and e the body of the same record. The result has no line end; writeD1File adds
// it.
std::string d1Line(const data::Record& h, const data::Record& e, int firmYear, std::string_view producerId)
{
    Line l;
    writeHead(l, h);
    // Point 16 of the older layouts: the 15.1 flag, the days, the two daily hours.
    const std::string days = textOf(e, "Dob1").substr(0, 1) + textOf(e, "Dob2").substr(0, 2) +
                             textOf(e, "Dob3").substr(0, 1) + textOf(e, "Dob4").substr(0, 1);
    // The record's own year decides, not firmYear, so a pending record of an earlier year keeps
    // the layout of that year within the same file.
    switch (frame::d1LayoutOf(intOf(h, "God"))) {
    case frame::D1Layout::Form2021:
        writeForm2021(l, e);
        break;
    case frame::D1Layout::Form2015:
        writeForm2015(l, e, days);
        break;
    case frame::D1Layout::Long2000:
        writeLong2000(l, h, e, firmYear, days);
        break;
    }
    l.whole(numericOf(h, "Kor"));
    l.quoted(producerId);
    return l.text();
}

// z.oOb must be set, as it is dereferenced at once. The outcome is told by written and resultText;
// on success records holds the pairs that went into the file, each with its line.
D1File writeD1File(frame::ZFormc& z, D1Records& records, const Date& today, std::string_view producerId)
{
    D1File out;
    const frame::ZPbl& ob = *z.oOb;
    const std::string bulstat(text::trim(ob.Bulstat));
    const std::string series = frame::d1FileSeries(ob.CurGod);

    // The pending records, each head with the first body of its record.
    const RecordColumns headColumns(records.employee()), bodyColumns(records.employed());
    std::vector<data::Row> heads;
    std::set<RecordKey> pending;
    {
        const data::FieldsPtr fields = data::fieldsOf(records.employee());
        const int transfer = records.employee().fieldIndex("Transfer");
        // A record with a nonzero Transfer has been sent already and is passed over; a table
        // without that column counts as all pending.
        records.employee().forEachLiveRow([&](const kb::dbf::RowView& row) {
            if (wholeAt(row, transfer) != 0)
                return;
            pending.insert(headColumns.keyOf(row));
            heads.push_back(data::Row{row.recno(), recordOf(fields, row)});
        });
    }
    std::map<RecordKey, data::Record> bodies;
    {
        const data::FieldsPtr fields = data::fieldsOf(records.employed());
        records.employed().forEachLiveRow([&](const kb::dbf::RowView& row) {
            RecordKey key = bodyColumns.keyOf(row);
            // Bodies of records that are not pending are not kept in memory, and of several bodies
            // with one key the first read wins.
            if (pending.count(key) && !bodies.count(key))
                bodies.emplace(std::move(key), recordOf(fields, row));
        });
    }
    std::vector<std::uint32_t> marks;
    std::string bytes;
    for (data::Row& h : heads) {
        auto it = bodies.find(headColumns.keyOf(h.record));
        // A head without a body is left out of the file and is not marked either, so it stays
        // pending.
        if (it == bodies.end())
            continue;
        D1FileRecord rec{h.record, it->second, d1Line(h.record, it->second, ob.CurGod, producerId)};
        // The bytes are CP1251 with CR LF ends, while rec.line keeps the UTF-8 text.
        bytes += text::utf8ToCp1251(rec.line) + "\r\n";
        // Row numbers are collected for now; the marking waits until the file is written.
        marks.push_back(h.recno);
        out.records.push_back(std::move(rec));
    }
    if (out.records.empty()) {
        out.resultText = std::string(MsgD1NoData);
        return out;
    }
    // The DOS end-of-file character closes the file.
    bytes += '\x1a';

    // For March 2024 the month part reads "202403". The day is in the name too, so a second file
    // for the same month on the same day replaces the first.
    const std::string name = "EMPL" + series + "_" + bulstat + "_" + std::to_string(ob.CurGod) + twoDigits(ob.CurMes) +
                             "_" + today.toDtos() + ".TXT";
    out.relativeName = "NAP\\" + name;
    out.floppyName = "EMPL" + series + "_" + bulstat + ".TXT";
    bool ok = false;
    // An exception and a false from writeFileWhole end in the same failure branch below.
    try {
        const std::filesystem::path nap = paths::makeFolders(z.firmFolder, "NAP");
        // A file of the same day under another spelling is replaced too.
        const std::optional<std::filesystem::path> same = paths::findFile(nap, name);
        out.path = same ? *same : nap / name;
        ok = writeFileWhole(out.path, bytes);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        z.prompter().message(MsgFileNotCreated, frame::Icon::Stop, frame::TitleFailedAttempt);
        // Path and records are emptied so that the caller does not take the failed file for a
        // finished one; Transfer has not been touched.
        out.path.clear();
        out.resultText = std::string(MsgFileNotCreated);
        out.records.clear();
        return out;
    }
    out.written = true;
    // Comes after the write on purpose: marked earlier, the records of a failed file would be
    // skipped by the next run.
    for (std::uint32_t recno : marks)
        data::replaceFields(records.employee(), recno, {{"Transfer", data::Value(1.0)}});
    out.resultText = "Изготвен е текстови файл " + out.relativeName +
                     " в папка NAP на съответната фирма със следните данни:";
    return out;
}

void offerD1FloppyCopy(frame::Prompter& prompter, const D1File& file,
                       const std::function<std::filesystem::path(const std::string&)>& driveFolder)
{
    const std::string drive = IsFlopy();
    // No offer without a written file, a floppy drive or a way to turn the drive into a folder.
    if (!file.written || drive.empty() || !driveFolder)
        return;
    // floppyName has neither month nor date, so copies for different months share one name on the
    // disk.
    CopyToFlopy(prompter, driveFolder(drive),
                "Поставете дискета в устрайство " + drive + ", ако желаете файла " + file.floppyName +
                    " да бъде прехвърлен и на дискета. Желаете ли това?",
                292, file.path, file.floppyName);
}

} // namespace kb::declarations
