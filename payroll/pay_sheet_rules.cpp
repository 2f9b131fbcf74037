/*
 * Decides what may be added to, changed on or removed from the accrual and deduction lines of a
 * month, and words the questions about it. An addition goes through editorKinds for the choice,
 * chooseKind for the checks and takeEditorValues, which builds the line and puts it in order;
 * pairedKinds and pairedDeduction then name the deductions to offer with an accrual. Removal has
 * its own pair of functions, for the previous-month correction and the contract counters. The
 * functions that take the form share its month object, kind tables and parameters, and kind and
 * line indexes passed between them count from 1.
 */
#include "payroll/pay_sheet_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::payroll {

using namespace Internal;

namespace {

// Standard kinds are three characters wide and compared exactly, so the leading space of " 53" is
// part of the kind.
struct Pair {
    std::string_view accrual, deduction;
};

// Searched in this order; an accrual kind may bring several deductions.
constexpr std::array<Pair, 11> Pairs{{
    {"080", " 53"},
    {"081", " 53"},
    {"083", " 53"},
    {"083", "083"},
    {"089", " 90"},
    {"090", " 90"},
    {"031", " 57"},
    {"222", " 54"},
    {"222", " 52"},
    {"222", "001"},
    {"01H", "001"},
}};

std::string_view sideWord(int side)
{
    return side == 0 ? "начисление" : "удръжка";
}

bool startsWithNoCase(std::string_view name, std::string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Numbers are rounded, while text must be a whole number from end to end: " 12 " gives 12, but
// "12a", an empty text and one too large for the type give -1, as does a value of another type.
long long wholeOf(const data::Value& v)
{
    if (v.isNumber())
        return std::llround(v.asNumber());
    if (v.isText()) {
        const std::string t = trimmed(v.asText());
        try {
            std::size_t used = 0;
            const long long n = std::stoll(t, &used);
            return used == t.size() ? n : -1;
        } catch (const std::exception&) {
            return -1;
        }
    }
    return -1;
}

bool hasCorrectionLine(const ObstSum& m)
{
    return m.Item_Akn(CorrectionCode) > 0;
}

} // namespace

std::string busyMessage(int side, int mode)
{
    std::string text = mode == 0 ? "Преди да добавите " : "Преди да коригирате ";
    // The adjective follows the gender of the noun: neuter for an accrual, feminine for a
    // deduction.
    if (mode == 0)
        text += side == 0 ? "ново " : "нова ";
    text += sideWord(side);
    text += " е небходимо да затворите прозореца с който работите!\r\n"
            "Ако наистина се отказвате от операцията натиснете бутон Отказ.";
    return text;
}

std::string removalQuestion(int side, std::string_view name, bool correction)
{
    std::string text = correction ? std::string(RemovalCorrectionWarning) : std::string();
    text += side == 0 ? "Сигурен ли сте че искате да изтриете начислението" : "Сигурен ли сте че искате да изтриете удръжката";
    text += "\r\n";
    text += text::trim(name);
    text += "?";
    return text;
}

// The order of the table is the order of the offers: "222" gives " 54", " 52" and "001". A kind
// without a pair gives an empty list.
std::vector<std::string_view> pairedKinds(std::string_view accrualVid)
{
    std::vector<std::string_view> out;
    for (const Pair& p : Pairs)
        if (p.accrual == accrualVid)
            out.push_back(p.deduction);
    return out;
}

std::string pairedDeduction(const frame::RekU& kinds, const std::vector<Line>& Aku, std::string_view deductionVid)
{
    for (int i = 0; i < kinds.Br; ++i) {
        if (kinds.Vid[static_cast<std::size_t>(i)] != deductionVid)
            continue;
        const std::string& code = kinds.Kod[static_cast<std::size_t>(i)];
        const bool onSheet =
            std::any_of(Aku.begin(), Aku.end(), [&](const Line& l) { return sameCode(l.code(), code); });
        // The first kind with this standard kind decides alone. When its code is on the sheet
        // nothing is offered, even if a later kind of the same standard kind is not.
        return onSheet ? std::string() : code;
    }
    return {};
}

std::vector<KindChoice> editorKinds(const std::vector<std::string>& vid, const std::vector<std::string>& ime,
                                    std::string_view obList)
{
    std::vector<KindChoice> out;
    for (std::size_t i = 0; i < vid.size() && i < ime.size(); ++i) {
        const std::string& v = vid[i];
        // A blank standard kind is kept without searching the list, since an empty text would be
        // found in any list and the kind would vanish from the editor.
        if (v == "-  " || (!text::trim(v).empty() && obList.find(v) != std::string_view::npos))
            continue;
        // The id is the position in the full table, not in the filtered result: with the second of
        // three kinds left out, the ids are 1 and 3. chooseKind and takeEditorValues index the
        // table by it.
        out.push_back({static_cast<int>(i) + 1, ime[i]});
    }
    return out;
}

bool isCivilContract(std::string_view vid)
{
    return vid == " 90" || vid == " 89";
}

// An index outside the table gives an empty answer too and changes nothing. `civilContract` is
// only ever set to true, so the caller must clear it beforehand.
std::string chooseKind(frame::ZFormc& z, int side, int index, bool* civilContract)
{
    ObstSum& m = *z.oSm;
    if (side == 0) {
        const frame::RekN& kn = accrualKinds(z);
        if (index < 1 || index > kn.Br)
            return {};
        const auto k = static_cast<std::size_t>(index - 1);
        const std::string& vid = kn.Vid[k];
        if (!kn.Ots[k]) {
            // Kinds marked Ots, civil contracts and "024" may stand on the sheet more than once;
            // any other accrual is refused when a line of its code exists.
            if (!isCivilContract(vid) && vid != "024" && m.Item_Akn(kn.Kod[k]) > 0)
                return std::string(MsgAccrualOnSheet);
        }
        if (std::string refused = m.checkAddItem(Side::Accruals, kn.Kod[k]); !refused.empty())
            return refused;
        if (!kn.Ots[k] && isCivilContract(vid)) {
            // Reached only after the checks, so a refused kind leaves the month's numbers alone.
            // The firm's counters are read here, not advanced: with GrDog at 14 the month gets
            // "15".
            const frame::ZPbl& ob = params(z);
            m.GrDogN = std::to_string(ob.GrDog + 1);
            m.GrSkaN = std::to_string(ob.GrSka + 1);
            if (civilContract)
                *civilContract = true;
        }
        return {};
    }
    const frame::RekU& ku = deductionKinds(z);
    if (index < 1 || index > ku.Br)
        return {};
    const std::string& code = ku.Kod[static_cast<std::size_t>(index - 1)];
    if (m.Item_Aku(code) > 0)
        return std::string(MsgDeductionOnSheet);
    return m.checkAddItem(Side::Deductions, code);
}

std::string inputMask(std::string_view pic, int width)
{
    std::string mask(pic);
    if (mask.empty())
        return mask;
    // Counted in characters: a mask may hold letters of more than one byte.
    std::size_t chars = 0;
    std::size_t lastStart = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. lastStart ends at
    // the first byte of the last character, so the whole character is repeated: "#9" at width 5
    // becomes "#9999", and a mask already wide enough stays as it is.
    for (std::size_t i = 0; i < mask.size(); ++i)
        if ((static_cast<unsigned char>(mask[i]) & 0xC0) != 0x80) {
            ++chars;
            lastStart = i;
        }
    const std::string last = mask.substr(lastStart);
    while (static_cast<int>(chars) < width) {
        mask += last;
        ++chars;
    }
    return mask;
}

int widenedDeductionField(std::string_view fieldCode)
{
    if (fieldCode == "063")
        return 350;
    for (std::string_view c : {"036", "055", "077", "079", "080", "081"})
        if (fieldCode == c)
            return 180;
    return 0;
}

void sortLines(std::vector<Line>& lines)
{
    // The sort must be stable: lines of equal code keep their order, and takeEditorValues relies
    // on this to find an added line as the last of its code.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.code() < b.code(); });
}

// Works on a copy of the line and stores it only after all fields are taken, so an index refused
// by an exception leaves the lists as they were. `pending` is written along the way.
int takeEditorValues(frame::ZFormc& z, int side, int mode, int item, int kindIndex, const EditorValue& value,
                     PendingAbsence& pending)
{
    ObstSum& m = *z.oSm;
    std::vector<Line>& lines = side == 0 ? m.Akn : m.Aku;
    const bool adding = mode == 0;
    if (!adding && (item < 1 || item > static_cast<int>(lines.size())))
        throw std::out_of_range("no line " + std::to_string(item) + " to change");

    std::string code, name, vid, vhd;
    bool absence = false;
    if (side == 0) {
        const frame::RekN& kn = accrualKinds(z);
        if (kindIndex < 1 || kindIndex > kn.Br)
            throw std::out_of_range("no accrual kind " + std::to_string(kindIndex));
        const auto k = static_cast<std::size_t>(kindIndex - 1);
        code = kn.Kod[k], name = kn.Ime[k], vid = kn.Vid[k], vhd = kn.Vhd[k];
        absence = kn.Ots[k] && vid != "00#";
    } else {
        const frame::RekU& ku = deductionKinds(z);
        if (kindIndex < 1 || kindIndex > ku.Br)
            throw std::out_of_range("no deduction kind " + std::to_string(kindIndex));
        const auto k = static_cast<std::size_t>(kindIndex - 1);
        code = ku.Kod[k], name = ku.Ime[k], vid = ku.Vid[k], vhd = ku.Vhd[k];
    }

    // A change starts from the existing line, so columns without a field or control in the editor
    // keep their values.
    Line line = adding ? Line(code, name) : lines[static_cast<std::size_t>(item - 1)];
    line(1) = data::Value(code);
    line(2) = data::Value(name);
    const Line old = line;
    const frame::ZPbl& ob = params(z);
    const frame::InCls& cl = descriptors(z);
    const bool advanceMonth = ob.CurMes == ob.MesAvs;
    // The order of the fields matters: a from-date sets pending.MOKod, and the to-date branch
    // below acts on it, so the from-date has to come first.
    for (const std::string& field : fieldCodes(vhd)) {
        const auto d = cl.indexOf(field);
        if (!d || cl.aKIt[*d] == 0)
            continue;
        const int column = cl.aKIt[*d];
        if (column < FirstFieldColumn || column > LastFieldColumn)
            continue;
        // In the month where CurMes equals MesAvs, deduction field "027" is read from the control
        // "cAv" instead of the descriptor's own.
        const std::string& control = side == 1 && field == "027" && advanceMonth ? std::string("cAv") : cl.Cnm[*d];
        const std::optional<data::Value> v = value(control);
        if (!v)
            continue;
        line(column) = *v;
        if (!absence)
            continue;
        if (startsWithNoCase(control, "cOt")) {
            const Date from = v->isDate() ? v->asDate() : Date();
            if (CheckOtsMM(z, from, ob.BegDat, z.Egn, z.Par)) {
                if (adding) {
                    pending.MOKod = code;
                    pending.MOOt = from;
                } else if (hasCorrectionLine(m) || from != old.date(column)) {
                    // A change that moves the absence into the closed month is
                    // refused also without the correction line on the sheet,
                    // so the closed month never misses its part.
                    z.prompter().message(MsgNoPreviousMonthChange, frame::Icon::Stop);
                    line(column) = old(column);
                    // While changing, the code serves as a signal to the to-date field, which then
                    // restores its old value and clears it again.
                    pending.MOKod = code;
                }
            }
        } else if (startsWithNoCase(control, "cDo") && !pending.MOKod.empty()) {
            if (adding) {
                pending.MODo = v->isDate() ? v->asDate() : Date();
            } else {
                line(column) = old(column);
                pending.MOKod.clear();
            }
        }
    }

    if (adding) {
        lines.push_back(line);
        // Find it again after the sort: it is the last line of its code.
        sortLines(lines);
        int at = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].code() == line.code())
                at = static_cast<int>(i) + 1;
        if (side == 0)
            m.Broj_N = static_cast<int>(lines.size());
        else
            m.Broj_U = static_cast<int>(lines.size());
        return at;
    }
    // A changed line keeps its place; the lists are sorted only on addition.
    lines[static_cast<std::size_t>(item - 1)] = line;
    return item;
}

// SeekKod counts from 1, so 0 or less means an unknown kind, which needs no correction. Column 9
// is read as the absence's from-date.
bool removalNeedsCorrection(frame::ZFormc& z, const Line& line)
{
    const frame::RekN& kn = accrualKinds(z);
    const int k = kn.SeekKod(line.code());
    if (k <= 0 || !kn.Ots[static_cast<std::size_t>(k - 1)] || kn.Vid[static_cast<std::size_t>(k - 1)] == "00#")
        return false;
    return CheckOtsMM(z, line.date(9), params(z).BegDat, z.Egn, z.Par);
}

// Only the last number issued can be given back: with GrDog at 15, removing the line numbered 15
// leaves 14, while removing number 12 changes nothing. Contract (column 6) and GrSka (column 8)
// are tested separately, so one may go back without the other.
void giveBackCounters(frame::ZFormc& z, const Line& line)
{
    const frame::RekN& kn = accrualKinds(z);
    const int k = kn.SeekKod(line.code());
    if (k <= 0 || kn.Vid[static_cast<std::size_t>(k - 1)] != " 90")
        return;
    frame::ZPbl& ob = params(z);
    if (wholeOf(line(6)) == ob.GrDog)
        --ob.GrDog;
    if (wholeOf(line(8)) == ob.GrSka)
        --ob.GrSka;
}

} // namespace kb::payroll
