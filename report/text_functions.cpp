/*
 * Builds text blocks for payroll reports: itemised amounts, sick-leave tables, annual columns and
 * a person's identity lines, plus small code-list tests for row filters. The itemising functions
 * walk payment lines or parallel arrays, skip what does not apply, format numbers through
 * fixedText at set widths so that columns line up, and then append a total or strip the final line
 * break. Payment lines come from ObstSum, kind names and flags from RekN and RekU. fNachGod and
 * fUdrGod also change state: they add a row's amounts to the kinds' sums, and each pads its text
 * to the height of the other.
 */
#include "report/text_functions.h"

#include <stdexcept>

#include "calendar/annual_items.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::report {

namespace {

constexpr std::string_view CrLf = "\r\n";

// Each code in the list must be followed by a comma, the last one too: "205" is found in
// "101,205," but not in "101,205". Codes must share one length, since a shorter one would also
// match the tail of a longer one.
bool inList(std::string_view list, std::string_view code)
{
    const std::string needle = std::string(code) + ",";
    return list.find(needle) != std::string_view::npos;
}

std::string blanks(std::size_t n)
{
    return std::string(n, ' ');
}

// The name after the last '.', without case: "zFormc.oN.Suma" -> "SUMA".
std::string arrayName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return text::toUpper(text::trim(dot == std::string_view::npos ? name : name.substr(dot + 1)));
}

// Removes one line break at most. A text left ending in CR LF would come out of breakLines with an
// extra empty last line.
void dropLastCrLf(std::string& s)
{
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, CrLf) == 0)
        s.resize(s.size() - 2);
}

struct Label {
    const char* variable;
    const char* text;
};

// The suffix cM is appended to each variable name before the lookup, so one label table serves
// several sets of variables. Zero values give no line, and when all are zero the result is empty.
std::string contributions(std::string_view cM, const std::function<double(const std::string&)>& value,
                          std::initializer_list<Label> labels)
{
    std::string s;
    for (const Label& l : labels) {
        const double v = value(std::string(l.variable) + std::string(cM));
        if (v != 0)
            s += std::string(l.text) + fixedText(v, 11, 2) + std::string(CrLf);
    }
    dropLastCrLf(s);
    return s;
}

// Shared by fPoPerObN and fPoPerObU. The returned total covers each listed line, whether or not a
// total line is printed; `text` is overwritten, not appended to.
double chosen(const std::vector<payroll::Line>& lines, std::string_view list, const ChosenItems& c, bool deductions,
              std::string& text)
{
    double total = 0;
    text.clear();
    for (const payroll::Line& l : lines) {
        if (!inList(list, l.code()))
            continue;
        total += l.amount();
        const std::string name = l(2).isText() ? l(2).asText() : std::string();
        if (c.lBaz) {
            // The base text is padded to 28 characters, the same 28 that stand as blanks before
            // the name when no base is wanted. A longer base is kept whole and pushes the amount
            // to the right.
            const std::string base = l(3).isText() ? l(3).asText() : std::string();
            text += name + (text::width(base) < 28 ? text::padRight(base, 28) : base);
        } else {
            text += blanks(28) + name;
        }
        text += fixedText(l.amount(), 10, 2) + std::string(CrLf);
    }
    // A total line needs more than one chosen kind on this side and at least one on the other, for
    // example nBrN = 2 with nBrU = 1 for accruals. The sum must also be nonzero and the text wider
    // than 75 characters. The last CR LF then stays, so that the total starts on its own line.
    const bool several = deductions ? (c.nBrU > 1 && c.nBrN > 0) : (c.nBrN > 1 && c.nBrU > 0);
    if (several && total != 0 && text::width(text) > 75) {
        if (!c.lBaz)
            text += blanks(28);
        text += deductions ? "Всичко удържано: " : "Всичко начислено:";
        text += blanks(12);
        if (c.lBaz)
            text += blanks(28);
        text += fixedText(total, 11, 2);
    } else {
        dropLastCrLf(text);
    }
    return total;
}

} // namespace

std::string fixedText(double value, int width, int decimals)
{
    // When the number does not fit, it is formatted again at width 40 and trimmed, so the result
    // can be longer than `width` and shift what follows. If that fails too, the result is empty.
    if (auto s = formatFixed(value, width, decimals))
        return *s;
    return std::string(text::trim(formatFixed(value, 40, decimals).value_or("")));
}

// A value with anything but trailing blanks comes back right-trimmed. A blank one becomes cRepl
// repeated once per character of its width, so the caller must pass it padded to the full field;
// an empty cVar gives an empty string.
std::string fEmpToHnd(std::string_view cVar, std::string_view cRepl)
{
    const std::string_view v = text::trimRight(cVar);
    if (!v.empty())
        return std::string(v);
    std::string s;
    for (std::size_t i = 0; i < text::width(cVar); ++i)
        s += cRepl;
    return s;
}

// cKods holds 3-byte codes with no separators, accruals first. With nBrN = 2 and nBrU = 1, index 2
// reads bytes 6 to 8 and is looked up in cU, the first two in cN. A string shorter than the counts
// promise ends the search instead of reading past its end.
bool fImaKod(std::string_view cN, std::string_view cU, int nBrN, int nBrU, std::string_view cKods)
{
    for (int i = 0; i < nBrN + nBrU; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        if (at + 3 > cKods.size())
            break;
        if (inList(i < nBrN ? cN : cU, cKods.substr(at, 3)))
            return true;
    }
    return false;
}

// Takes the number of codes from the length of cVh; one or two leftover bytes at the end are
// ignored.
bool fImaBol(std::string_view cN, std::string_view cVh)
{
    for (std::size_t at = 0; at + 3 <= cVh.size(); at += 3)
        if (inList(cN, cVh.substr(at, 3)))
            return true;
    return false;
}

// Looks up the part that belongs to a total rate: 17.8 gives 7.9 for years after 2008. Earlier
// years and rates not in the table give 0.
double fProcDoo(double nPr, int nGod)
{
    if (nGod <= 2008)
        return 0;
    struct Row {
        double total, part;
    } rows[] = {{13, 5.8}, {18, 8}, {11, 4.9}, {16, 7.1}, {12.8, 5.7}, {17.8, 7.9}};
    // The comparison is exact, so the rate is first rounded to two decimals to shed the noise of
    // earlier arithmetic.
    for (const Row& r : rows)
        if (roundHalfAway(nPr, 2) == r.total)
            return r.part;
    return 0;
}

std::string fDooRab(std::string_view cM, const std::function<double(const std::string&)>& value)
{
    return contributions(cM, value,
                         {{"nFrz", "За фонд ДОО в/у  осгурителен доход"},
                          {"nSbkm", "За фонд ДОО в/у социални разходи  "},
                          {"nBol", "За фонд ДОО в/у парични обезщет.  "},
                          {"nPkb", "За фонд ПКБ в/у осигурителен доход"},
                          {"nUpf", "За фонд ДЗПО в/у осигурит. доход  "},
                          {"nPpf", "За фонд ППФ в/у осигурителен доход"},
                          {"nTzp", "За фонд ТЗПБ в/у осигурит. доход  "},
                          {"nGvrs", "За фонд ГВРС в/у осигурит. доход  "},
                          {"nUchF", "За Учителски ПФ в/у осигур. доход "}});
}

std::string fZzoRab(std::string_view cM, const std::function<double(const std::string&)>& value)
{
    return contributions(cM, value,
                         {{"nZzo", "За фонд ЗЗО в/у осигурит. доход"},
                          {"nZzb", "За фонд ЗЗО в/у парич. обезщет."},
                          {"nZzm", "За фонд ЗЗО в/у неплатен отпуск"}});
}

// The totals nOD and nOS are printed as the caller passes them; they are not summed from the lines
// here. The arrays are read in parallel up to the shortest one.
std::string fNachOb(const frame::RekN& oN, std::string_view cS, std::string_view cD, int nE, double nOD,
                    double nOS, bool lSp, bool lObs, bool advance)
{
    const std::string s = arrayName(cS), d = arrayName(cD);
    const std::vector<double>* sums = s == "SUMA" ? &oN.Suma : s == "NATS" ? &oN.Nats : nullptr;
    const std::vector<double>* days = d == "DNI" ? &oN.Dni : d == "NDNI" ? &oN.NDni : nullptr;
    // The message names the sums array if that one is unknown, otherwise the days array.
    if (!sums || !days)
        throw std::invalid_argument("Няма такъв масив на начисленията: " + std::string(sums ? cD : cS));
    std::string out;
    for (std::size_t i = 0; i < oN.Ime.size() && i < sums->size() && i < days->size(); ++i) {
        const double sum = (*sums)[i], dn = (*days)[i];
        if (sum + dn == 0)
            continue;
        out += oN.Ime[i];
        // Missing or suppressed days still take 6 blanks, to keep the sums in one column.
        out += dn == 0 || advance ? blanks(6) : fixedText(dn, 6, 0);
        out += " " + fixedText(sum, 11, 2) + std::string(CrLf);
    }
    if (lSp)
        for (int i = 0; i < nE; ++i)
            out += CrLf;
    // The widths match the item lines for a 30-character name: days end at 30 + 6 = 29 + 7 = 36,
    // and sums at 36 + 1 + 11 = 36 + 12 = 48.
    if (lObs)
        out += std::string(CrLf) + "Общо начислено" + blanks(15) + fixedText(nOD, 7, 0) + fixedText(nOS, 12, 2);
    return out;
}

// Works like fNachOb without days, but a deduction also needs a code that `printed` accepts. The
// total nOS is the caller's and is not reduced by the deductions left out here.
std::string fUdragOb(const frame::RekU& oU, std::string_view cS, int nE, double nOS, bool lSp, bool lObs,
                     const std::function<bool(std::string_view code)>& printed)
{
    const std::string s = arrayName(cS);
    const std::vector<double>* sums = s == "SUMA" ? &oU.Suma : s == "NATS" ? &oU.Nats : nullptr;
    if (!sums)
        throw std::invalid_argument("Няма такъв масив на удръжките: " + std::string(cS));
    std::string out;
    for (std::size_t i = 0; i < oU.Ime.size() && i < sums->size(); ++i)
        if ((*sums)[i] != 0 && i < oU.Kod.size() && printed(oU.Kod[i]))
            out += oU.Ime[i] + " " + fixedText((*sums)[i], 11, 2) + std::string(CrLf);
    if (lSp)
        for (int i = 0; i < nE; ++i)
            out += CrLf;
    if (lObs)
        out += std::string(CrLf) + "Общо удържано" + blanks(16) + fixedText(nOS, 13, 2);
    return out;
}

double fPoPerObN(const payroll::ObstSum& sm, std::string_view cN, const ChosenItems& c, std::string& text)
{
    return chosen(sm.Akn, cN, c, false, text);
}

double fPoPerObU(const payroll::ObstSum& sm, std::string_view cU, const ChosenItems& c, std::string& text)
{
    return chosen(sm.Aku, cU, c, true, text);
}

namespace {

// An absence line: the days in column 8, the period in columns 9 and 10.
constexpr int DaysColumn = 8, FromColumn = 9, ToColumn = 10;

std::string amountTail(const payroll::Line& l)
{
    return l(4).isText() ? text::right(l(4).asText(), 11) : std::string();
}

// SeekKod gives a 1-based position, so the flag sits at k - 1. An unknown code, or a flag list too
// short for it, counts as no absence.
bool absenceKind(const frame::RekN& oN, std::string_view code, const std::vector<bool>& flags)
{
    const int k = oN.SeekKod(code);
    return k > 0 && static_cast<std::size_t>(k) <= flags.size() && flags[static_cast<std::size_t>(k - 1)];
}

} // namespace

// Absence lines show period and days and add to nDni; other listed lines print as a paid
// compensation without days. Both add to nSuma. The two outputs are reset first, so they hold this
// call's figures only.
std::string fOtpOld(const payroll::ObstSum& sm, const frame::RekN& oN, std::string_view cRN, double& nDni,
                    double& nSuma)
{
    nDni = 0;
    nSuma = 0;
    std::string out;
    for (const payroll::Line& l : sm.Akn) {
        if (!inList(cRN, l.code()))
            continue;
        if (absenceKind(oN, l.code(), oN.Ots)) {
            out += l.date(FromColumn).toText() + "-" + l.date(ToColumn).toText() +
                   fixedText(l.number(DaysColumn), 4, 0) + amountTail(l);
            nDni += l.number(DaysColumn);
        } else {
            out += "изпл. обезщетение" + blanks(4) + amountTail(l);
        }
        out += CrLf;
        nSuma += l.amount();
    }
    dropLastCrLf(out);
    return out;
}

// The two modes never take the same line. For March, a leave from 25 February to 3 March is
// continuing, since it starts before `first` and ends on or after it; one from 10 March to 5 April
// is begun in the month, wherever it ends.
std::optional<std::string> fBolnOld(const payroll::ObstSum& sm, const frame::RekN& oN, bool continuing, Date first,
                                    Date last, int year)
{
    std::string out;
    int count = 0;
    double total = 0;
    const std::string label(frame::currencyOf(first).label);
    for (const payroll::Line& l : sm.Akn) {
        if (!absenceKind(oN, l.code(), oN.Bol))
            continue;
        const Date from = l.date(FromColumn), to = l.date(ToColumn);
        const bool take = continuing ? (from < first && !(to < first)) : (!(from < first) && !(last < from));
        if (!take)
            continue;
        // The heading is written only with the first line taken, so an empty result never carries
        // one. For a 30-character name, heading, lines and total all end their amounts at column
        // 72; up to 2006 an extra figure from column 5 fills the space before the amount.
        if (count++ == 0)
            out += "Наименование" + blanks(19) + "Период" + blanks(15) + "Дни" +
                   (year <= 2006 ? std::string(" Ср.дн.") : blanks(7)) + "      Сума" + std::string(CrLf) +
                   std::string(76, '-') + std::string(CrLf);
        const std::string name = l(2).isText() ? l(2).asText() : std::string();
        out += name + " " + from.toText() + "-" + to.toText() + " " + fixedText(l.number(DaysColumn), 2, 0) +
               (year <= 2006 ? fixedText(l.number(5), 6, 2) : blanks(6)) + amountTail(l) + " " + label + std::string(CrLf);
        total += l.amount();
    }
    if (count == 0)
        return std::nullopt;
    // With several leaves the last CR LF stays and puts the total on its own line; a single leave
    // needs no total.
    if (count > 1)
        out += blanks(55) + "Общо: " + fixedText(total, 11, 2) + " " + label;
    else
        dropLastCrLf(out);
    return out;
}

namespace {

// substr throws when the start lies past the end, so such a start gives an empty piece; a piece
// cut off by the end comes back shorter.
std::string_view field(std::string_view s, std::size_t at, std::size_t n)
{
    return at >= s.size() ? std::string_view() : s.substr(at, n);
}

// Deduction codes follow the accrual codes in godPer: with nach = 3, the first deduction starts at
// byte 9.
int printedCount(const AnnualRow& row, const PrintedDeduction& printed)
{
    int n = 0;
    for (int j = 0; j < row.udrag; ++j)
        n += printed(field(row.godPer, static_cast<std::size_t>(row.nach + j) * 3, 3)) ? 1 : 0;
    return n;
}

} // namespace

namespace {

calendar::AnnualRecord recordOf(const AnnualRow& row)
{
    calendar::AnnualRecord r;
    r.Nach = row.nach;
    r.Udrag = row.udrag;
    r.GodPer = row.godPer;
    r.GodDatN = row.godDatN;
    r.GodDatU = row.godDatU;
    return r;
}

// fixedText steps in when the register's own format cannot hold the amount.
std::string amountText(double amount)
{
    return calendar::annualAmountText(amount).value_or(fixedText(amount, 11, 2));
}

} // namespace

// Call it once per row: each call adds the row's amounts and days to the sums kept in oN.
std::string fNachGod(frame::RekN& oN, const AnnualRow& row, const PrintedDeduction& printed)
{
    std::string out;
    double days = 0, total = 0;
    // The decoder needs the kinds to find where each amount starts: an absence takes 2 + 11 = 13
    // characters, another accrual 11.
    const calendar::RekNKinds kinds(oN);
    for (const calendar::AnnualItem& item : calendar::decodeAnnualItems(recordOf(row), kinds).accruals) {
        const int k = oN.SeekKod(item.code);
        const std::string dn = item.absence ? calendar::annualDaysText(item.days).value_or("  ") : "  ";
        out += (k > 0 ? oN.Ime[static_cast<std::size_t>(k - 1)] : item.code) + " " + dn + " " +
               amountText(item.amount) + std::string(CrLf);
        if (k > 0)
            oN.StorSum(item.code, item.amount, item.days);
        days += item.days;
        total += item.amount;
    }
    // Evens the height with the deduction column: 3 accruals beside 5 printed deductions get 2
    // empty lines, so both totals land on the same line.
    for (int extra = printedCount(row, printed) - row.nach; extra > 0; --extra)
        out += CrLf;
    return out + std::string(CrLf) + "Общо начислено" + blanks(15) + fixedText(days, 4, 0) + fixedText(total, 12, 2);
}

// The printed total covers only the deductions shown, while the sums in oU take in the hidden ones
// of known kinds as well, so the two can differ. As with fNachGod, a second call adds the row
// again.
std::string fUdrGod(frame::RekU& oU, const AnnualRow& row, const PrintedDeduction& printed)
{
    std::string out;
    double total = 0;
    int shown = 0;
    const calendar::KindList none; // deductions take no kinds to be read
    for (const calendar::AnnualItem& item : calendar::decodeAnnualItems(recordOf(row), none).deductions) {
        const int k = oU.SeekKod(item.code);
        if (k > 0)
            oU.StorSum(item.code, item.amount); // printed or not
        if (!printed(item.code))
            continue;
        out += (k > 0 ? oU.Ime[static_cast<std::size_t>(k - 1)] : item.code) + " " + amountText(item.amount) +
               std::string(CrLf);
        total += item.amount;
        ++shown;
    }
    // The counterpart of the padding in fNachGod; at most one of the two columns gets empty lines.
    for (int extra = row.nach - shown; extra > 0; --extra)
        out += CrLf;
    return out + std::string(CrLf) + "Общо удържано" + blanks(16) + fixedText(total, 13, 2);
}

std::string fLichniD(const data::Record& person)
{
    // Pads the value to the column's declared width first, because fEmpToHnd takes the number of
    // underscores from it: an empty 8-character field gives 8. A column the record lacks gives
    // nothing at all, and a value that is not text counts as empty.
    auto field = [&](std::string_view name) {
        if (!person.has(name))
            return std::string();
        const auto width = static_cast<std::size_t>(person.fields()[person.fields().indexOf(name)].width);
        const data::Value& v = person[name];
        const std::string s = v.isText() ? v.asText() : std::string();
        return fEmpToHnd(text::width(s) < width ? text::padRight(s, width) : s, "_");
    };
    std::string issued = "  .  .    ";
    // The order matters: the column must exist before it is read, and hold a date before asDate is
    // called.
    if (person.has("zkLKData") && person["zkLKData"].isDate() && !person["zkLKData"].asDate().isEmpty())
        issued = person["zkLKData"].asDate().toText();
    return "л.к. No:" + field("zkLKart") + ", изд. на " + issued + ", от " + field("zkLKRpu") + "," +
           std::string(CrLf) + "адрес: гр.(с.) " + field("zkNasM") + ", обл. " + field("zkOkrag") + ", общ. " +
           field("zkObstina") + "," + std::string(CrLf) + "ж.к.,ул.,No. " + field("zkAdres");
}

} // namespace kb::report
