// The bearer of the agency file (UVED62.MEM), the agency file itself with
// the marking of the rows it took, and the data of its letter.

#include "personnel/uved62.h"

#include "frame/producer_id.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/checks.h"
#include "personnel/person_form_internal.h"
#include "personnel/uved62_internal.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::personnel {

using data::Value;
using frame::logicalOf;
using frame::trimmedOf;
using Internal::BearerFile;
using Internal::dateOf;
using Internal::NoticesTable;
using Internal::two;

namespace {

bool allDigits(std::string_view s)
{
    // An empty text is refused explicitly, because all_of is true for an empty range. The plain
    // character range also refuses every byte of a Cyrillic letter.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

Bearer62 Uved62::loadBearer() const
{
    Bearer62 b;
    const auto file = paths::findFile(m_z.firmFolder, BearerFile);
    // Without a stored file the bearer comes back empty, with the date not printed.
    if (!file)
        return b;
    const SettingsFile s = SettingsFile::read(*file);
    b.egn = s.text("cPrinos_Egn");
    b.ime = s.text("cPrinos_Ime");
    b.prz = s.text("cPrinos_Prz");
    b.fam = s.text("cPrinos_Fam");
    b.lkN = s.text("cPrinos_LkN");
    b.lkD = s.date("cPrinos_LkD");
    b.printDate = s.number("cPrinos_PDt") == 1;
    return b;
}

bool Uved62::bearerValid(const Bearer62& b) const
{
    // From 2014 the father's name may be empty. Without an open firm period the year counts as 0
    // and the name is required.
    const int year = m_z.oOb ? m_z.oOb->CurGod : 0;
    const std::string egn(text::trim(b.egn));
    // An empty number passes the check digit: the length is tested too.
    return egn.size() == 10 && allDigits(egn) && ValEgn(egn) && !clean(b.ime).empty() && !clean(b.fam).empty() &&
           (year >= 2014 || !clean(b.prz).empty()) && !clean(b.lkN).empty() && !b.lkD.isEmpty();
}

bool Uved62::saveBearer(const Bearer62& b)
{
    if (!bearerValid(b)) {
        m_z.prompter().message(MsgBadBearer, frame::Icon::Information, frame::TitleAttention);
        return false;
    }
    SettingsFile s;
    // Texts are stored trimmed and then filled with blanks to fixed widths, the same widths that
    // letter() gives its variables.
    s.set("cPrinos_Egn", Scalar(text::padRight(text::trim(b.egn), 10)));
    s.set("cPrinos_Ime", Scalar(text::padRight(text::trim(b.ime), 25)));
    s.set("cPrinos_Prz", Scalar(text::padRight(text::trim(b.prz), 25)));
    s.set("cPrinos_Fam", Scalar(text::padRight(text::trim(b.fam), 25)));
    s.set("cPrinos_LkN", Scalar(text::padRight(text::trim(b.lkN), 9)));
    s.set("cPrinos_LkD", Scalar(b.lkD));
    s.set("cPrinos_PDt", Scalar(b.printDate ? 1.0 : 0.0));
    try {
        const auto file = paths::findFile(m_z.firmFolder, BearerFile);
        // A file already found is written at its own path; otherwise a new one is made in the
        // firm's folder.
        s.write(file ? *file : m_z.firmFolder / BearerFile);
    } catch (const SettingsError& e) {
        m_z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleFailedAttempt);
        return false;
    }
    return true;
}

std::vector<Bearer62> Uved62::persons() const
{
    std::vector<Bearer62> out;
    if (!data::tableExists(m_z.firmFolder, "zKadri"))
        return out;
    kb::dbf::Table t = data::openTable(m_z.firmFolder, "zKadri", Internal::readOnly());
    for (const data::Row& r : data::readRows(t)) {
        Bearer62 b;
        b.egn = trimmedOf(r.record, "zkEgn");
        b.ime = trimmedOf(r.record, "zkName");
        b.prz = trimmedOf(r.record, "zkTate");
        b.fam = trimmedOf(r.record, "zkFamil");
        b.lkN = trimmedOf(r.record, "zkLKart");
        b.lkD = dateOf(r.record, "zkLKData");
        out.push_back(std::move(b));
    }
    // The sort is stable, so persons with an equal number keep their table order.
    std::stable_sort(out.begin(), out.end(), [](const Bearer62& a, const Bearer62& b) { return a.egn < b.egn; });
    return out;
}

Print62 Uved62::letter(const File62& file, const Bearer62& b) const
{
    Print62 p;
    p.layout = "report\\U62Pismo";
    p.subject = std::string(SubjectLetter62);
    p.cursorName = "crCnfg";
    if (m_z.oOb)
        p.rows = m_z.oOb->crCnfg;
    // The three counts are those writeFile gathered while it built the records.
    p.vars.set("nBr_Red", Value(file.regular));
    p.vars.set("nBr_Kor", Value(file.corrections));
    p.vars.set("nBr_Del", Value(file.deletions));
    // The bearer comes from the caller and not from the stored file, so it is trimmed and padded
    // here again.
    p.vars.set("cPrinos_Egn", Value(text::padRight(text::trim(b.egn), 10)));
    p.vars.set("cPrinos_Ime", Value(text::padRight(text::trim(b.ime), 25)));
    p.vars.set("cPrinos_Prz", Value(text::padRight(text::trim(b.prz), 25)));
    p.vars.set("cPrinos_Fam", Value(text::padRight(text::trim(b.fam), 25)));
    p.vars.set("cPrinos_LkN", Value(text::padRight(text::trim(b.lkN), 9)));
    p.vars.set("cPrinos_LkD", Value(b.lkD));
    p.vars.set("cPrinos_PDt", Value(b.printDate ? 1 : 0));
    p.vars.set("dLetter", Value(m_z.oOb ? m_z.oOb->now().date : Date::today()));
    return p;
}

std::string Uved62::producerId() const
{
    return frame::softwareProducerId(m_z);
}

namespace {

// A record's fields, separated by commas; texts in quotes.
class Fields {
public:
    void bare(std::string_view s)
    {
        // The flag, and not an empty line, tells whether a field was already written. When the
        // first field is empty, the second still needs its comma, or all later fields would move
        // one place.
        if (m_any)
            m_line += ',';
        m_any = true;
        m_line += s;
    }
    // An empty text still gives a pair of quotes, so the field keeps its place.
    void quoted(std::string_view s) { bare("\"" + std::string(s) + "\""); }
    const std::string& line() const { return m_line; }

private:
    std::string m_line;
    bool m_any = false;
};

// A name of the record: at most 25 characters.
std::string name25(const data::Record& r, std::string_view f)
{
    return text::left(trimmedOf(r, f), 25);
}

// Fields 1-9: codes, employer, person, the basis of the contract.
void writePerson(Fields& l, const data::Record& r, std::string_view bulstat)
{
    // The order of these calls is the order of the fields in the record, and all layouts share
    // this part.
    l.bare(trimmedOf(r, "KKor"));
    l.bare(trimmedOf(r, "TDoc"));
    l.quoted(text::trim(bulstat));
    l.quoted(text::padRight(trimmedOf(r, "Egn"), 10));
    l.bare(logicalOf(r, "zkLNCh") ? "2" : "0");
    l.quoted(name25(r, "zkName"));
    l.quoted(name25(r, "zkTate"));
    l.quoted(name25(r, "zkFamil"));
    l.bare(trimmedOf(r, "OsDog"));
}

void writeDate(Fields& l, const data::Record& r, const char* day, const char* month, const char* year)
{
    // A date takes three fields. An empty one gives three empty fields, which keeps the number of
    // fields in the record fixed.
    for (const char* f : {day, month, year})
        l.bare(trimmedOf(r, f));
}

// The record to 31.03.2017 (25 fields) and from 01.04.2017 (24 fields: no
// contract number, the workplace's ЕКАТТЕ where the activity's name was).
void writeRecord2003Or2017(Fields& l, const data::Record& r, bool with2017, std::string_view ekatte)
{
    // These layouts have room for one date only: an additional agreement (TDoc 2) gives its own,
    // any other document that of the contract. The field counts above include the producer's
    // identifier, which fileLine adds last.
    const bool agreement = trimmedOf(r, "TDoc") == "2";
    if (!with2017)
        l.quoted(trimmedOf(r, "zpDogNom"));
    if (agreement)
        writeDate(l, r, "DayDpSp", "MonthDpSp", "YearDpSp");
    else
        writeDate(l, r, "zpDayDog", "zpMonthDog", "zpYearDog");
    l.bare(trimmedOf(r, "zpOsnZ"));
    writeDate(l, r, "DaySrok", "MonthSrok", "YearSrok");
    const std::string position = trimmedOf(r, "zpDlag"), activity = trimmedOf(r, "zpLNKid");
    // The name goes out only together with its code: without a code both fields are empty texts,
    // even if the row holds a name.
    l.quoted(position.empty() ? std::string() : text::toUpper(text::left(trimmedOf(r, "NkpIme"), 60)));
    l.quoted(position);
    if (with2017)
        l.quoted(ekatte);
    else
        l.quoted(activity.empty() ? std::string() : text::toUpper(text::left(trimmedOf(r, "Nok2"), 60)));
    l.quoted(activity);
    writeDate(l, r, "zpDayNap", "zpMonthNap", "zpYearNap");
}

// The record from 01.03.2021, 27 fields: both dates, no names of the
// position and the activity, the termination's basis.
void writeRecord2021(Fields& l, const data::Record& r, std::string_view ekatte)
{
    writeDate(l, r, "zpDayDog", "zpMonthDog", "zpYearDog");
    writeDate(l, r, "DayDpSp", "MonthDpSp", "YearDpSp");
    l.bare(trimmedOf(r, "zpOsnZ"));
    writeDate(l, r, "DaySrok", "MonthSrok", "YearSrok");
    l.quoted(trimmedOf(r, "zpDlag"));
    l.quoted(trimmedOf(r, "zpLNKid"));
    l.quoted(ekatte);
    writeDate(l, r, "zpDayNap", "zpMonthNap", "zpYearNap");
    // Only a termination (TDoc 3) names its basis. Other documents leave the field empty, so the
    // record still has 27 fields with the producer's identifier.
    l.bare(trimmedOf(r, "TDoc") == "3" ? trimmedOf(r, "OPrek") : std::string());
}

std::string settlementName(std::string_view town)
{
    // "гр. София", "с.Равда": the settlement without its kind.
    std::string t(text::trim(town));
    // Only one prefix is cut, the first that fits. The long forms end in a blank, so a name that
    // merely begins with those letters stays whole. "гр. София" becomes "СОФИЯ", and the capitals
    // make the later comparison independent of case.
    for (std::string_view kind : {"гр.", "с.", "ГР.", "С.", "Гр.", "град ", "село "})
        if (t.starts_with(kind)) {
            t = std::string(text::trim(std::string_view(t).substr(kind.size())));
            break;
        }
    return text::toUpper(t);
}

} // namespace

std::string Uved62::fileLine(const data::Record& r, std::string_view bulstat, std::string_view producerId,
                             frame::NoticeLayout layout, std::string_view ekatte)
{
    Fields l;
    writePerson(l, r, bulstat);
    if (layout == frame::NoticeLayout::Record2021)
        writeRecord2021(l, r, ekatte);
    else
        writeRecord2003Or2017(l, r, layout == frame::NoticeLayout::Record2017, ekatte);
    // The identifier closes the record in every layout, so it is written here and not in the
    // layout functions.
    l.quoted(producerId);
    return l.line();
}

std::string Uved62::workplaceEkatte() const
{
    constexpr std::string_view Settlements = "..\\EMPTY\\NasMesta";
    if (!m_z.oOb || !data::tableExists(m_z.firmFolder, Settlements))
        return {};
    // The firm's town and the names of the list go through the same reduction, so "гр. София" and
    // "София" meet as equal.
    const std::string town = settlementName(m_z.oOb->FirmGr);
    if (town.empty())
        return {};
    kb::dbf::Table t = data::openTable(m_z.firmFolder, Settlements, Internal::readOnly());
    std::string found;
    for (const data::Row& r : data::readRows(t))
        if (settlementName(trimmedOf(r.record, "NmIme")) == town) { // the list writes the kind too
            if (!found.empty())
                return {}; // two settlements of the name: the place cannot be set
            found = trimmedOf(r.record, "Nm");
        }
    // Anything but exactly five digits counts as no code, and writeFile then falls back to 00000.
    return found.size() == 5 && allDigits(found) ? found : std::string();
}

File62 Uved62::writeFile(const Bearer62& bearer)
{
    File62 out;
    // This selection also fills m_recnos and m_stored, which the marking at the end relies on.
    // Selecting again in between would break the link between the file and the rows marked.
    sele_u62(true);
    if (m_wzVed62.empty()) {
        m_z.prompter().message(MsgNothingToSend, frame::Icon::Information, TitleNothingToSend);
        return out;
    }
    const frame::ZPbl& ob = *m_z.oOb;
    // The moment is read once and serves the file name, the layout and the date written to the
    // rows, so a run across midnight cannot mix two days.
    const frame::LocalMoment now = ob.now();
    const std::string bulstat(text::trim(ob.Bulstat));
    // The first date part is the firm's current period, the second the day the file is made:
    // period March 2024 on 5 April 2024 ends in 202403_20240405.
    const std::string stem = paths::sanitizeComponent("UTD2003_" + bulstat + "_" + std::to_string(ob.CurGod) +
                                                      two(static_cast<unsigned>(ob.CurMes)) + "_" +
                                                      now.date.toDtos());
    std::string name = stem + ".TXT";
    std::filesystem::path nap;
    try {
        // The folder comes before the bearer, so a failure here leaves the stored bearer as it
        // was.
        nap = paths::makeFolders(m_z.firmFolder, "NAP");
    } catch (const std::exception&) {
        m_z.prompter().message(MsgFileNotMade62, frame::Icon::Stop, frame::TitleFailedAttempt);
        return out;
    }
    // saveBearer has shown its own message when it fails, so the run ends without another.
    if (!saveBearer(bearer))
        return out;
    std::filesystem::path target = nap / name;
    if (const auto same = paths::findFile(nap, name)) {
        if (m_z.prompter().ask(AskTimeSuffix, frame::Answer::Yes, frame::Icon::Question, frame::TitleAttention) ==
            frame::Answer::Yes) {
            char t[16];
            // At 9:05:07 the suffix is _09-05-07. These nine characters and the closing zero fit
            // the buffer.
            std::snprintf(t, sizeof t, "_%02d-%02d-%02d", now.hour, now.minute, now.second);
            name = stem + t + ".TXT";
            target = nap / name;
        } else if (m_z.prompter().ask(AskOverwrite62, frame::Answer::Yes, frame::Icon::Question,
                                      frame::TitleAttention) == frame::Answer::Yes) {
            target = *same; // replaced whole by the rename
        } else {
            // Both questions declined: no file is made and the rows stay pending, but the bearer
            // has already been stored.
            return out;
        }
    }

    const std::string producer = producerId();
    const frame::NoticeLayout layout = frame::noticeLayoutOn(now.date);
    std::string ekatte;
    // The 2003 layout has no field for the settlement code, so neither the search nor the warning
    // is needed there. In the later layouts a missing code does not stop the run; the warning
    // comes once, before the records are built.
    if (layout != frame::NoticeLayout::Record2003) {
        ekatte = workplaceEkatte();
        if (ekatte.empty()) {
            ekatte = "00000";
            m_z.prompter().message(WarnNoEkatte, frame::Icon::Exclamation, frame::TitleAttention);
        }
    }
    std::string bytes;
    for (const data::Record& r : m_wzVed62) {
        // The records are built in UTF-8, and the file is in code page 1251 with CR LF after each
        // record.
        bytes += text::utf8ToCp1251(fileLine(r, bulstat, producer, layout, ekatte)) + "\r\n";
        const std::string kk = trimmedOf(r, "KKor");
        (kk == "1" ? out.corrections : kk == "2" ? out.deletions : out.regular) += 1;
    }
    if (layout != frame::NoticeLayout::Record2003)
        bytes += '\x1a';
    bool ok = false;
    try {
        // An unset writer throws too, and ends like a failed write. Rows are marked only after
        // this succeeds, so a failure leaves them all pending.
        ok = m_writer(target, bytes);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        m_z.prompter().message(MsgFileNotMade62, frame::Icon::Stop, frame::TitleFailedAttempt);
        // A fresh result is returned because the counts in out are already filled, though no file
        // holds those records.
        return File62{};
    }
    out.written = true;
    out.path = target;
    out.shownName = "Nap\\" + target.filename().string();
    m_z.prompter().message("Файл " + out.shownName + ", беше създаден успешно. Записани са данни за " +
                               std::to_string(m_wzVed62.size()) + " лица.",
                           frame::Icon::Information, frame::TitleAttention);

    // Exactly the rows the file took: a row changed or added meanwhile by
    // another user stays pending.
    kb::dbf::Table t = data::openTable(m_z.firmFolder, NoticesTable);
    std::map<std::uint32_t, data::Record> live;
    for (data::Row& r : data::readRows(t))
        live.emplace(r.recno, std::move(r.record));
    // Entry i of m_recnos and of m_stored belongs to the same row. The whole record is compared,
    // so a change in any field keeps the row pending, and so does a record number no longer found.
    // The date in Pred turns the row into history.
    for (std::size_t i = 0; i < m_recnos.size(); ++i) {
        const auto it = live.find(m_recnos[i]);
        if (it != live.end() && it->second == m_stored[i])
            data::replaceFields(t, m_recnos[i], {{"Pred", Value(now.date)}});
    }
    return out;
}

} // namespace kb::personnel
