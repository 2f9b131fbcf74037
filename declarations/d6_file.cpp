/*
 * Builds the Declaration 6 record from stored rows and puts it on disk. A row becomes a block in
 * d6BlockOf, d6Line joins the head with four block places, and d6FileName composes the name under
 * which writeD6File saves the line. The building steps only return texts and values; the disk, the
 * code page and the message on failure are dealt with in writeD6File alone.
 */
#include "declarations/d6_file.h"

#include <cmath>
#include <cstdio>

#include "declarations/d1_file.h"
#include "declarations/osg_prf.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

// Commas and quotes delimit the record's fields, so the name and e-mail pass through here before
// they are put between quotes.
std::string clean(std::string_view s) { return OsgPrf::TrimChar(s, ",\""); }

// Rounds before testing, so 0.004 gives an empty field, as do zero, a negative amount and NaN;
// 12.5 gives 12.50.
std::string amount(double v)
{
    v = roundHalfAway(v, 2);
    if (!(v > 0))
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string twoDigits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Both paths give exactly thirteen commas: month, year, date, correction code, kind, seven amounts
// and a last field left empty. A value that is left out must keep its comma, or the later fields
// shift.
std::string block(const std::optional<D6Block>& b)
{
    if (!b)
        return std::string(13, ',');
    const bool yearly = b->month > 12;
    std::string s = twoDigits(b->month) + "," + std::to_string(b->year) + ",";
    if (!yearly && !b->date.isEmpty())
        s += twoDigits(static_cast<int>(b->date.day())) + "/" + twoDigits(static_cast<int>(b->date.month())) + "/" +
             std::to_string(b->date.year());
    s += "," + std::to_string(b->kkor) + ",";
    if (!yearly)
        s += std::to_string(b->kind);
    s += ",";
    for (double v : {b->Doo, b->UchF, b->Unff, b->Ppf, b->Zzo, b->Gvz, b->Dan38})
        s += amount(v) + ",";
    return s + ",";
}

} // namespace

// Month and year are read without the suffix because both halves of a row share them. A date field
// that is missing or holds no date leaves the block's date empty.
D6Block d6BlockOf(const data::Record& r, const std::string& suffix)
{
    using frame::numericOf;
    D6Block b;
    b.month = static_cast<int>(numericOf(r, "Mes"));
    b.year = static_cast<int>(numericOf(r, "God"));
    if (r.has("DatPl" + suffix) && r["DatPl" + suffix].isDate())
        b.date = r["DatPl" + suffix].asDate();
    b.kkor = static_cast<int>(numericOf(r, "KKor" + suffix));
    b.kind = static_cast<int>(numericOf(r, "VidPl" + suffix));
    b.Doo = numericOf(r, "Doo" + suffix);
    b.UchF = numericOf(r, "UchF" + suffix);
    b.Unff = numericOf(r, "Unff" + suffix);
    b.Ppf = numericOf(r, "Ppf" + suffix);
    b.Zzo = numericOf(r, "Zzo" + suffix);
    b.Gvz = numericOf(r, "Gvz" + suffix);
    b.Dan38 = numericOf(r, "Dan38" + suffix);
    return b;
}

namespace {

// The limits of the head's texts between the quotes.
constexpr std::size_t NameWidth = 60, EmailWidth = 48, PhoneWidth = 18;

// The telephone as the file takes it: its digits only (the firm's box may
// hold blanks, slashes and hyphens).
std::string phoneDigits(std::string_view phone)
{
    std::string out;
    for (char c : phone)
        if (c >= '0' && c <= '9')
            out += c;
    // Cut after the filtering, so separators do not use up the 18 places.
    return out.substr(0, PhoneWidth);
}

// An address longer than the field is left out: a cut one would be wrong.
std::string emailText(std::string_view email)
{
    const std::string e = text::toUpper(text::trim(clean(email)));
    return text::width(e) > EmailWidth ? std::string() : e;
}

} // namespace

std::string d6Line(const D6Head& head, const std::array<std::optional<D6Block>, 4>& blocks,
                   std::string_view producerId)
{
    // Trimmed again after the cut, which may leave a blank at the end.
    const std::string name(text::trim(text::left(text::toUpper(text::trim(clean(head.name))), NameWidth)));
    std::string s = "\"" + std::string(text::trim(head.id)) + "\",\"" + name + "\",0,\"" + emailText(head.email) +
                    "\",\"" + phoneDigits(head.phone) + "\",\"\",";
    // Each block ends with its own comma, so the identifier follows directly: 6 + 4 * 13 + 1 = 59
    // fields.
    for (const auto& b : blocks)
        s += block(b);
    return s + "\"" + std::string(producerId) + "\"";
}

std::string d6FileName(std::string_view bulstat, int year, int month, const Date& today, int kind,
                       std::string_view personEgn)
{
    // With a person's number, `month` and `kind` are ignored and 13 stands for the month.
    // Otherwise month 3 of 2024 with kind 5 gives 202403_5 before the day.
    if (!personEgn.empty())
        return "NRA62007_" + std::string(text::trim(personEgn)) + "_" + std::to_string(year) + "13_" +
               today.toDtos() + ".TXT";
    std::string s = "NRA62007_" + std::string(text::trim(bulstat)) + "_" + std::to_string(year) + twoDigits(month);
    if (kind > 0)
        s += "_" + std::to_string(kind);
    return s + "_" + today.toDtos() + ".TXT";
}

D6File writeD6File(frame::Prompter& prompter, const std::filesystem::path& firm, const std::string& name,
                   const std::string& line)
{
    D6File out;
    out.name = name;
    bool ok = false;
    try {
        const std::filesystem::path nap = paths::makeFolders(firm, "NAP");
        const std::optional<std::filesystem::path> same = paths::findFile(nap, name);
        out.path = same ? *same : nap / name;
        ok = writeFileWhole(out.path, text::utf8ToCp1251(line) + "\r\n\x1a");
    } catch (const std::exception&) {
        // Errors from making the folder, converting the text or writing are all reported by the
        // one message below.
        ok = false;
    }
    if (!ok) {
        prompter.message(MsgFileNotCreated, frame::Icon::Stop, frame::TitleFailedAttempt);
        // An unwritten file has an empty path, while its name stays set.
        out.path.clear();
        return out;
    }
    out.written = true;
    return out;
}

} // namespace kb::declarations
