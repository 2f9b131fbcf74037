/*
 * Writes the counted year into the annual report's sheets and holds the saving step shared with
 * the earnings survey. Cells are found by looking for a printed code in a column within a range of
 * rows, since the layout shifts between years; a range must cover the right table, as codes are
 * matched by text alone. In fillTrud the order matters, because later steps read back cells of the
 * sheet to bring its tables into agreement. For most codes that are not found a message is
 * collected and the work goes on, so one missing row does not lose the rest.
 */
#include "annual/statistics_workbook.h"

#include <cmath>
#include <optional>

#include "frame/prompter.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "platform/text.h"
#include "platform/xlsx.h"

namespace kb::annual {

namespace {

// Columns are counted from 1 for column A.
constexpr int G = 7, H = 8, I = 9, J = 10;

// The row of the first cell of column `col`, rows `from` to `to`, whose whole
// value is the code.
std::optional<int> findCode(const xlsx::Sheet& sh, int col, int from, int to, int code)
{
    const std::string want = std::to_string(code);
    for (int r = from; r <= to; ++r)
        if (text::trim(sh.text(r, col)) == want)
            return r;
    return std::nullopt;
}

// A number stored as text is converted; an empty cell or a text that does not start with a number
// gives 0.
double numberAt(const xlsx::Sheet& sh, int row, int col)
{
    const xlsx::CellValue v = sh.value(row, col);
    if (v.kind == xlsx::CellValue::Kind::Number)
        return v.number;
    if (v.kind == xlsx::CellValue::Kind::Text)
        return std::atof(v.text.c_str());
    return 0;
}

// A name is "n_", a four-digit code and a digit for the column: "n_10102" is code 1010 with column
// digit 2. fillTrud takes the names apart again by these positions.
std::vector<std::string> figureNames()
{
    std::vector<std::string> n = {"n_10000", "n_10001", "n_10022"};
    for (int k = 1; k <= 9; ++k)
        for (const char* c : {"0", "1", "2"})
            n.push_back("n_10" + std::to_string(k) + "0" + c);
    for (const char* x : {"n_12000", "n_12001", "n_13000", "n_13001", "n_13002", "n_17100", "n_17101", "n_17102",
                          "n_17200", "n_17201", "n_17202"})
        n.push_back(x);
    return n;
}

} // namespace

std::string stripNames(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Drops the ASCII characters from 33 to 127 except hyphens and digits, so Latin letters
        // and full stops go while blanks and Cyrillic stay: "d-r 12" becomes "- 12". The unsigned
        // cast is needed because bytes above 127 may be negative as char.
        if (u >= 33 && u <= 127 && c != '-' && !(c >= '0' && c <= '9'))
            continue;
        out += c;
    }
    return out;
}

// Only the plain single and double quotes are removed; typographic ones stay.
std::string plainCapitals(std::string_view s)
{
    std::string out;
    for (const char c : text::toUpper(s))
        if (c != '\'' && c != '"')
            out += c;
    return out;
}

void fillHeaders(xlsx::Workbook& wb, const FirmHeader& f)
{
    const auto zagl = wb.findSheet("Zagl_NF");
    if (!zagl)
        return;
    xlsx::Sheet z = wb.sheet(*zagl);
    // A filled cell here means the headers were written before, so both sheets are left as they
    // are.
    if (!z.isEmpty(5, 6))
        return;
    z.setText(5, 6, f.Bulstat);
    z.setText(52, 6, f.today.toText());
    z.setText(54, 4, stripNames(f.Boss));
    z.setText(55, 4, stripNames(f.Schety));
    z.setText(57, 4, stripNames(f.Schety));
    z.setText(57, 6, f.Telefon);
    const auto spr = wb.findSheet("Spr_NF");
    if (!spr)
        return;
    xlsx::Sheet p = wb.sheet(*spr);
    p.setText(7, 4, plainCapitals(f.FirmNm));
    const std::string address = text::toUpper(f.FirmAdr);
    // The added blank lets a word at the very end of the address match too.
    const std::string probe = address + " ";
    // The address goes to the row for its kind: 21 for "БУЛ ", 23 for "ЖК " and 19 otherwise. With
    // both words present, row 21 wins.
    const int row = probe.find("БУЛ ") != std::string::npos ? 21 : probe.find("ЖК ") != std::string::npos ? 23 : 19;
    p.setText(row, 4, address);
    p.setText(37, 5, f.Telefon);
    p.setText(31, 4, text::toUpper(f.eMail));
}

std::vector<std::string> fillTrud(xlsx::Workbook& wb, const YearStatistics& s, int year)
{
    std::vector<std::string> messages;
    const auto index = wb.findSheet("TRUD");
    if (!index)
        return {"Липсва лист TRUD в статистическата форма."};
    xlsx::Sheet sh = wb.sheet(*index);
    const std::map<std::string, double> sums = s.summed();
    for (const std::string& name : figureNames()) {
        const int code = std::atoi(name.substr(2, 4).c_str());
        // From 2008 on these two codes are looked up in rows 84 and 85, before that in the main
        // table.
        const bool lower = (code == 1710 || code == 1720) && year >= 2008;
        const auto row = lower ? findCode(sh, G, 84, 85, code) : findCode(sh, G, 13, 31, code);
        if (!row) {
            messages.push_back("Липсва код " + std::to_string(code) + " в статистическата форма.");
            continue;
        }
        const auto it = sums.find(name);
        // A figure without a sum is written as 0, which replaces whatever the cell held.
        const double v = it == sums.end() ? 0 : it->second;
        const char last = name.back();
        const int col = last == '0' ? H : last == '1' ? I : J;
        // Figures ending in 0 or 1 are yearly sums turned into monthly averages: 126 / 12 = 10.5
        // is written as 11. Those ending in 2 are written whole.
        sh.setNumber(*row, col, last == '2' ? std::round(v) : std::round(v / 12));
    }
    double wages1000 = 0;
    if (const auto r1000 = findCode(sh, G, 13, 31, 1000)) {
        if (const auto r1001 = findCode(sh, G, 13, 31, 1001))
            for (int col : {H, I})
                if (numberAt(sh, *r1001, col) > numberAt(sh, *r1000, col))
                    sh.setNumber(*r1000, col, std::round(numberAt(sh, *r1001, col)));
        wages1000 = numberAt(sh, *r1000, J);
    }
    const std::vector<int> persons = personCodes(year), wages = wageCodes(year);
    auto put = [&](int code, double v, int from, int to) {
        if (const auto r = findCode(sh, I, from, to, code))
            sh.setNumber(*r, I + 1, std::round(v));
        else
            messages.push_back("Липсва код " + std::to_string(code) + " встатистическата форма.");
    };
    // The two code lists run in step, so wages needs at least as many entries as persons. The at()
    // calls throw if the counting has no entry for a code.
    for (std::size_t i = 0; i < persons.size(); ++i) {
        put(persons[i], s.persons.at(persons[i]), year >= 2008 ? 35 : 36, 45);
        put(wages[i], s.wages.at(wages[i]), 51, 65);
    }
    // The gap between the pay of code 1000 and that of 3100 goes into 3150: with 1000, 998 and 50,
    // code 3150 becomes 52. This has to follow the loop, which writes column J in these rows.
    if (const auto r3100 = findCode(sh, I, 51, 65, 3100))
        if (const auto r3150 = findCode(sh, I, 51, 65, 3150))
            sh.setNumber(*r3150, J, numberAt(sh, *r3150, J) + wages1000 - numberAt(sh, *r3100, J));
    const int from = year >= 2008 ? 74 : 70, to = year >= 2008 ? 78 : 76;
    const std::pair<int, const OtherPersons*> others[] = {{1400, &s.o1400}, {1500, &s.o1500}, {1600, &s.o1600}};
    for (const auto& [code, o] : others) {
        if (const auto r = findCode(sh, G, from, to, code)) {
            sh.setNumber(*r, G + 1, std::round(o->count));
            sh.setNumber(*r, G + 2, std::round(o->women));
            sh.setNumber(*r, G + 3, std::round(o->amount));
        } else {
            messages.push_back("Липсва код " + std::to_string(code) + " в статистическата форма.");
        }
    }
    if (const auto r = findCode(sh, G, from, to, 3300))
        sh.setNumber(*r, G + 3, std::round(s.amount3300));
    else
        messages.push_back("Липсва код 3300 в статистическата форма.");
    return messages;
}

// The messages inform but do not stop the saving. The file is saved before it is opened, so the
// user sees the filled cells; if opening fails, the saved file remains.
void saveAndOpen(frame::ZFormc& z, xlsx::Workbook& wb, const std::filesystem::path& file,
                 const std::vector<std::string>& messages)
{
    for (const std::string& m : messages)
        z.prompter().message(m, frame::Icon::Information);
    wb.save(file);
    const shell::Result opened = z.shell().openPath(file);
    if (!opened.ok)
        z.prompter().message(opened.message, frame::Icon::Stop);
}

} // namespace kb::annual
