/*
 * Turns filled header and detail structures into comma-separated text; nothing here touches the
 * disk. Each record function starts an empty Line, appends fields strictly in output order through
 * chained calls and takes the finished text from done(). Fields carry no names, so position is all
 * that tells them apart, and a missing value must still put down its empty fields. The date
 * helpers add exactly three fields each and differ in padding and in what an empty date gives.
 */
#include "benefits/popp.h"

#include <cstdio>
#include <cstdlib>

#include "benefits/noi_xml.h"
#include "platform/text.h"

namespace kb::benefits {

namespace {

// Fields joined by commas.
class Line {
public:
    // Quoted: the records have no escape, so a double quote or a line break
    // inside the value becomes a blank.
    Line& q(std::string_view v)
    {
        std::string s(v);
        for (char& c : s)
            if (c == '"' || c == '\r' || c == '\n')
                c = ' ';
        return bare('"' + s + '"');
    }
    Line& bare(std::string_view v)
    {
        // The flag, not the length of m_s, tells whether a field came before: after bare("") the
        // text is still empty, yet the next field needs its comma.
        if (m_any)
            m_s += ',';
        m_s += v;
        m_any = true;
        return *this;
    }
    Line& n(long v) { return bare(std::to_string(v)); }
    std::string done() const { return m_s + "\r\n"; }

private:
    std::string m_s;
    bool m_any = false;
};

// The width is a minimum: pad(7, 2) gives " 7", while pad(123, 2) gives "123" uncut.
std::string pad(long v, int width)
{
    char b[32];
    std::snprintf(b, sizeof b, "%*ld", width, v);
    return b;
}
std::string zero2(long v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%02ld", v);
    return b;
}
std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}
// Day and month with a leading zero, the year in four; empty: 00 00 0.
void cardDate(Line& l, Date d)
{
    if (d.isEmpty()) {
        l.bare("00").bare("00").bare("0");
        return;
    }
    l.bare(zero2(d.day())).bare(zero2(d.month())).n(d.year());
}
// The day with a leading zero, the month without; empty: three empty fields.
void periodDate(Line& l, Date d)
{
    if (d.isEmpty()) {
        l.bare("").bare("").bare("");
        return;
    }
    l.bare(zero2(d.day())).n(d.month()).n(d.year());
}
// Without leading zeros; empty: 0 0 0.
void plainDate(Line& l, Date d)
{
    if (d.isEmpty()) {
        l.n(0).n(0).n(0);
        return;
    }
    l.n(d.day()).n(d.month()).n(d.year());
}
// Right-aligned in 2, 2 and 4; empty: 0 in each.
void alignedDate(Line& l, Date d)
{
    l.bare(pad(d.isEmpty() ? 0 : d.day(), 2)).bare(pad(d.isEmpty() ? 0 : d.month(), 2));
    l.bare(pad(d.isEmpty() ? 0 : d.year(), 4));
}
// Stored 1, 2 and 3 go out as 0, 1 and 99; a stored 0 gives -1.
int yesNo99(int v)
{
    return v == 3 ? 99 : v - 1;
}
// Counts the semicolons, so a code counts through its closing sign: "01;02;" gives 2.
int codes(std::string_view kdDoc)
{
    int n = 0;
    for (char c : kdDoc)
        n += c == ';';
    return n;
}

} // namespace

// Codes 4 and 5 are skipped: sections 1 to 4 go down by one, 5 and 6 go up by one. Text that does
// not start with a number reads as 0 and gives -1.
int noiKind(std::string_view vDoc)
{
    const int v = std::atoi(std::string(text::trim(vDoc)).c_str());
    return v >= 5 ? v + 1 : v - 1;
}

std::string poppRecord(const PoppHeader& h)
{
    // Refuse before any field is built. The arrays count from 0 and the message from 1, hence k +
    // 1.
    for (std::size_t k = 0; k < 6; ++k)
        if (h.documents[k] > 99 || h.attached[k] > 999)
            throw NoiFileError("Броят на документите от вид " + std::to_string(k + 1) +
                               " не се побира в заглавния запис (до 99 документа и до 999 приложени документа)! "
                               "Файловете не са създадени.");
    Line l;
    const PoppPerson& r = h.representative;
    const PoppPerson& b = h.bearer;
    l.q(trimmed(h.Bulstat)).n(0).q(r.first).q(r.middle).q(r.family).q(r.capacity).q(r.egn).n(r.egnKind).q(r.card);
    cardDate(l, r.cardDate);
    l.q(r.office).q(b.egn).n(b.egnKind).q(b.first).q(b.middle).q(b.family).q(b.card);
    cardDate(l, b.cardDate);
    l.q(b.office);
    // Nine empty fields replace the three numbers and the two three-part dates of the other
    // branch, so the counts that follow keep their positions.
    if (h.lEPL) {
        for (int i = 0; i < 9; ++i)
            l.bare("");
    } else {
        l.n(h.paid ? 0 : 2).n(h.month).n(h.year);
        periodDate(l, h.accrual);
        periodDate(l, h.filing);
    }
    for (std::size_t k = 0; k < 6; ++k)
        l.n(h.documents[k]).n(h.attached[k]);
    l.q(h.producerId);
    return l.done();
}

// The common fields come first, then under e15 a block of exactly 93 fields, then the producer id.
// The filled and the blank block must stay equally long, or the id moves.
std::string popoRecord(const PopoRow& row, const PopoContext& c)
{
    const Document& d = row.doc;
    const int kind = noiKind(d.VDoc);
    Line l;
    l.q(trimmed(c.Bulstat)).n(0).q("").q(d.EGN).n(row.foreign ? 2 : 0);
    // The second trim is needed because the cut at 25 can leave a blank at the end.
    for (const std::string* s : {&row.first, &row.middle, &row.family})
        l.q(trimmed(text::left(trimmed(*s), 25)));
    l.n(kind).q(trimmed(d.DDoc) == "0" || trimmed(d.DDoc).empty() ? "" : "A").q(trimmed(d.BolNo));
    plainDate(l, d.BolOt);
    plainDate(l, d.BolDo);
    const std::string kd(text::trimRight(d.KdDoc));
    // Kind 3 is section 4, which keeps its number in BrDoc; the other kinds count the codes in
    // KdDoc.
    l.n(kind == 3 ? d.BrDoc : codes(kd)).q(kd).n(d.DSka != 0 ? 0 : 2).q(trimmed(d.BBic)).q(trimmed(d.BSka));
    if (c.e15) {
        if (trimmed(d.VDoc) == "1" && row.appendix) {
            const Appendix15& a = *row.appendix;
            alignedDate(l, d.Dat_Izd);
            l.q(trimmed(d.Vhod_Nom));
            alignedDate(l, d.Dat_Predst);
            l.bare(pad(d.Br15, 2)).bare(pad(a.PNom, 2)).bare(a.Vid_Osg).n(a.Osg_Risk - 1);
            l.bare(pad(yesNo99(a.Ima_6), 2));
            alignedDate(l, a.Data_6);
            l.bare(pad(yesNo99(a.Ima_12), 2));
            alignedDate(l, a.Data_12);
            alignedDate(l, a.Dat_Nap);
            alignedDate(l, a.Dat_Prek);
            // Eight slots of seven fields go out, 56 in all, however many pieces there are; a
            // ninth piece is not written.
            for (std::size_t i = 0; i < 8; ++i) {
                if (i < row.pieces.size()) {
                    const MonthPiece& p = row.pieces[i];
                    l.bare(pad(p.Mes, 2)).bare(pad(p.God, 4)).bare(pad(p.Ot, 2)).bare(pad(p.Do, 2));
                    l.bare(pad(p.BrDn, 2)).bare("").bare(pad(p.RabVr, 2));
                } else {
                    for (int f = 0; f < 7; ++f)
                        l.bare("");
                }
            }
            alignedDate(l, a.Dat_Tust);
            l.q(trimmed(a.Zap_Tust));
            alignedDate(l, a.Dat_Zap);
            // Den_Chas and the amount depend on Dat_Tust and stay blank without it. An amount of
            // 12.5 is written as " 12.50", six wide.
            if (a.Dat_Tust.isEmpty()) {
                l.bare("").bare("");
            } else {
                char amount[32];
                std::snprintf(amount, sizeof amount, "%6.2f", a.Sr_BTV);
                l.n(a.Den_Chas - 1).bare(amount);
            }
            // With Vid_Osg 12 the three closing fields name the person of the row instead of the
            // representative.
            if (trimmed(a.Vid_Osg) == "12")
                l.q(trimmed(text::left(trimmed(row.first), 25)))
                    .q(trimmed(text::left(trimmed(row.family), 25)))
                    .q("Самоосигуряващ се");
            else
                l.q(c.repFirst).q(c.repFamily).q(c.repCapacity);
        } else {
            // The numbers follow the filled branch: 4 is Vhod_Nom, 85 is Zap_Tust and 91 to 93 are
            // the closing names and capacity. Those are quoted there, so they are quoted when
            // blank too. A field added above changes this count and list.
            for (int f = 1; f <= 93; ++f) {
                if (f == 4 || f == 85 || f == 91 || f == 92 || f == 93)
                    l.q("");
                else
                    l.bare("");
            }
        }
    }
    l.q(c.producerId);
    return l.done();
}

} // namespace kb::benefits
