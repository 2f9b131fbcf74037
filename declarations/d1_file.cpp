#include "declarations/d1_file.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "declarations/d1_records.h"
#include "declarations/small_procs.h"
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

class Line {
public:
    void whole(double v) { add(std::to_string(std::llround(v))); }
    void amount(double v, int decimals = 2)
    {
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

std::string twoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

} // namespace

std::string d1Line(const data::Record& h, const data::Record& e, int firmYear, std::string_view producerId)
{
    Line l;
    const int wid = intOf(e, "Wid");
    auto whole = [&](const char* f) { l.whole(numericOf(e, f)); };
    auto amount = [&](const char* f) { l.amount(numericOf(e, f)); };
    const std::string days = textOf(e, "Dob1").substr(0, 1) + textOf(e, "Dob2").substr(0, 2) +
                             textOf(e, "Dob3").substr(0, 1) + textOf(e, "Dob4").substr(0, 1);
    l.whole(numericOf(h, "Mes"));
    l.whole(numericOf(h, "God"));
    l.quoted(trimmedOf(h, "Bulstat"));
    l.quoted(textOf(h, "Egn"));
    l.whole(numericOf(h, "FlagCh"));
    l.quoted(trimmedOf(h, "Family"));
    l.quoted(trimmedOf(h, "Inic"));
    if (intOf(h, "God") > 2014) {
        l.whole(wid);
        l.whole(wid == 0 ? 0 : numericOf(e, "Den11"));
        l.whole(wid == 0 ? 0 : numericOf(e, "Den21"));
        for (const char* f : {"Den12", "Den22", "Den13", "Den23", "Den14", "Den24", "Den15", "Den25"})
            whole(f);
        l.quoted(days);
        whole("Dn1");
        l.whole(numericOf(e, "Dn2") + numericOf(e, "Dn5") + numericOf(e, "Dn6"));
        for (const char* f : {"Dn3", "Dn4", "Dn16a", "Dn7", "Dn8", "KwGr"})
            whole(f);
        l.quoted(trimmedOf(e, "KidL"));
        whole("RedKid");
        l.raw("0");
        l.amount(numericOf(e, "Spb") + numericOf(e, "Otd"));
        for (const char* f : {"Zsr2", "Osz", "Sol", "Ol2", "Sbp", "Drw", "Ol3", "Zsr1", "Zso1", "PTzpb", "UcF",
                              "Prf", "Unf", "Ol5", "Ono", "Zsr3", "BtVaz", "PrGv", "OblDoh", "NaMD", "Dpol",
                              "JivotL", "NetVaz"})
            amount(f);
        l.raw("0");
    } else {
        const bool address = firmYear < 2011;
        l.whole(address ? numericOf(h, "Pk") : 0);
        l.quoted(address ? trimmedOf(h, "Obl") : "");
        l.quoted(address ? trimmedOf(h, "Nasm") : "");
        l.quoted(address ? trimmedOf(h, "Adr") : "");
        l.whole(wid);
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
    l.whole(numericOf(h, "Kor"));
    l.quoted(producerId);
    return l.text();
}

D1File writeD1File(frame::ZFormc& z, D1Records& records, const Date& today, std::string_view producerId)
{
    D1File out;
    const frame::ZPbl& ob = *z.oOb;
    const std::string bulstat(text::trim(ob.Bulstat));
    const std::string series = ob.CurGod > 2014 ? "2015" : "2000";

    // The pending records, each head with its body.
    std::map<std::tuple<std::string, int, int, int, int>, data::Record> bodies;
    for (data::Row& r : data::readRows(records.employed()))
        bodies.emplace(std::tuple(trimmedOf(r.record, "Egn"), intOf(r.record, "FlagCh"), intOf(r.record, "Id"),
                                  intOf(r.record, "God"), intOf(r.record, "Mes")),
                       std::move(r.record));
    std::vector<std::uint32_t> marks;
    std::string bytes;
    for (data::Row& h : data::readRows(records.employee())) {
        if (intOf(h.record, "Transfer") != 0)
            continue;
        auto it = bodies.find(std::tuple(trimmedOf(h.record, "Egn"), intOf(h.record, "FlagCh"), intOf(h.record, "Id"),
                                         intOf(h.record, "God"), intOf(h.record, "Mes")));
        if (it == bodies.end())
            continue;
        D1FileRecord rec{h.record, it->second, d1Line(h.record, it->second, ob.CurGod, producerId)};
        bytes += text::utf8ToCp1251(rec.line) + "\r\n";
        marks.push_back(h.recno);
        out.records.push_back(std::move(rec));
    }
    if (out.records.empty()) {
        out.resultText = std::string(MsgD1NoData);
        return out;
    }
    bytes += '\x1a';

    const std::string name = "EMPL" + series + "_" + bulstat + "_" + std::to_string(ob.CurGod) + twoDigits(ob.CurMes) +
                             "_" + today.toDtos() + ".TXT";
    out.relativeName = "NAP\\" + name;
    out.floppyName = "EMPL" + series + "_" + bulstat + ".TXT";
    bool ok = false;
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
        out.path.clear();
        out.resultText = std::string(MsgFileNotCreated);
        out.records.clear();
        return out;
    }
    out.written = true;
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
    if (!file.written || drive.empty() || !driveFolder)
        return;
    CopyToFlopy(prompter, driveFolder(drive),
                "Поставете дискета в устрайство " + drive + ", ако желаете файла " + file.floppyName +
                    " да бъде прехвърлен и на дискета. Желаете ли това?",
                292, file.path, file.floppyName);
}

} // namespace kb::declarations
