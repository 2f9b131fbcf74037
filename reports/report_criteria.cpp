/*
 * Works out the starting values, list contents and screen position behind several dialogs from
 * plain arguments, without touching a window. Only the bank declaration reaches the disk: readBDec
 * and confirmBDec use the same keys in one file of the firm's folder, so a key renamed in one must
 * be renamed in the other. Spis moves columns between two lists that start from the fixed
 * spisColumns table, and spisCells splits one column into its cells.
 */
#include "reports/report_criteria.h"

#include <algorithm>

#include "data/record.h"
#include "frame/record_text.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::reports {

namespace {

constexpr const char* BDecFile = "BDEC.MEM";

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

Date dateOf(const data::Record& r, std::string_view field)
{
    // A missing column or a value that is not a date gives an empty Date, so callers need no test
    // of their own.
    if (!r.has(field) || !r[field].isDate())
        return {};
    return r[field].asDate();
}

} // namespace

BDecData readBDec(const std::filesystem::path& firm)
{
    const SettingsFile f = SettingsFile::read(firm / BDecFile);
    return {f.text("bDecBanka"), f.text("bDecPrin"), f.text("bDecDlg"), f.text("bDecEgn"),
            f.text("bDecLK"),    f.text("bDecOt"),   f.date("bDecIz")};
}

void confirmBDec(const std::filesystem::path& firm, const BDecData& d)
{
    // The existing settings are loaded first and the seven keys set on top of them, rather than
    // starting from an empty file.
    SettingsFile f = SettingsFile::read(firm / BDecFile);
    f.set("bDecBanka", Scalar(trimmed(d.bank)));
    f.set("bDecPrin", Scalar(trimmed(d.bearer)));
    f.set("bDecDlg", Scalar(trimmed(d.position)));
    f.set("bDecEgn", Scalar(trimmed(d.egn)));
    f.set("bDecLK", Scalar(trimmed(d.idCard)));
    f.set("bDecOt", Scalar(trimmed(d.issuer)));
    f.set("bDecIz", Scalar(d.issued));
    f.write(firm / BDecFile);
}

std::vector<BDecBearer> bDecBearers(const data::Cursor& wzPerson)
{
    using frame::trimmedOf;
    std::vector<BDecBearer> out;
    for (const data::Record& p : wzPerson) {
        BDecBearer b;
        b.egn = trimmedOf(p, "zkEgn");
        b.caption = trimmedOf(p, "zkName") + " " + trimmedOf(p, "zkTate") + " " + trimmedOf(p, "zkFamil") + "  " + b.egn;
        b.position = trimmedOf(p, "zdIme");
        b.idCard = trimmedOf(p, "zkLKart");
        b.issuer = trimmedOf(p, "zkLKRpu");
        b.issued = dateOf(p, "zkLKData");
        out.push_back(std::move(b));
    }
    return out;
}

const std::vector<SpisColumn>& spisColumns()
{
    static const std::vector<SpisColumn> columns = {
        {"№", "RECNO()"},
        {"ЕГН", "zkEgn"},
        {"Име", "zkName"},
        {"Презиме", "zkTate"},
        {"Фамилия", "zkFamil"},
        {"Адрес", "zkNasm,zkPKod,zkAdres"},
        {"Лична Карта", "zkLKart,DTOC(zkLKData),zkLKRpu"},
        {"Образование", "zcIme"},
        {"Специалност", "zkSpec"},
        {"Научна степен", "zkNStep"},
        {"Диплома", "zkDipNom"},
        {"Длъжност", "zpDlag,zdIme"},
        {"Категория персонал", "zpKateg,zkIme"},
        {"Трудов договор", "zpDogNom,DTOC(zpDogDat)"},
        {"РВ", "zpRabVrem"},
        {"Заплата", "zpOsnZap"},
        {"Праг", "Prag"},
        {"Вид осигурен", "zpVidOsig,zVIme"},
        {"Икономическа Дейност", "zpLNkid,zIdIme"},
        {"Постъпил", "DTOC(zpDataPost)"},
        {"Напуснал", "DTOC(zpDataNap)"},
        {"Общ стаж", "zpStag_G,zpStag_M,zpStag_D"},
        {"Проф. опит", "zpSpec_G,zpSpec_M,zpSpec_D"},
    };
    return columns;
}

// Splits at every comma without regard to brackets, so an expression in the table must not hold a
// comma of its own. "zpDlag,zdIme" gives two cells.
std::vector<std::string> spisCells(const SpisColumn& c)
{
    std::vector<std::string> out;
    std::string_view rest = c.expressions;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string cell = trimmed(rest.substr(0, comma));
        if (!cell.empty())
            out.push_back(cell);
        // Without a comma the cell above took the whole rest, and the empty view ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
}

Spis::Spis() : List1(spisColumns()) {}

void Spis::allTo()
{
    List2.insert(List2.end(), List1.begin(), List1.end());
    List1.clear();
}

namespace {

// Takes the selection by value because it is sorted and cleaned here. From A, B, C, D with 3, 1,
// 1, 9 the indexes become 1, 3: B and D are appended to the target, and A and C stay.
void moveSelected(std::vector<SpisColumn>& from, std::vector<SpisColumn>& to, std::vector<std::size_t> selected)
{
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::erase_if(selected, [&](std::size_t i) { return i >= from.size(); });
    for (const std::size_t i : selected)
        to.push_back(from[i]);
    // Erases from the highest index down, since removing a lower one first would shift the rest.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(*it));
}

} // namespace

void Spis::moveTo(const std::vector<std::size_t>& selected)
{
    moveSelected(List1, List2, selected);
}

void Spis::moveBack(const std::vector<std::size_t>& selected)
{
    moveSelected(List2, List1, selected);
}

void Spis::allBack()
{
    // Reloading the table restores the starting order, which moveBack cannot do because it appends
    // at the end.
    List1 = spisColumns();
    List2.clear();
}

std::string dodGodTemplate(int kind)
{
    return kind == 27 ? "SLUJEBNA_BELEJKA_GRAJDANSKI_" : "SLUJEBNA_BELEJKA_ZDDFL_1_";
}

SrokGr srokGrDefaults(Date begDat, Date endDat, int year, bool deduction55, double procFrz)
{
    SrokGr s;
    s.from = begDat;
    s.to = endDat;
    // The comparison is with exactly 0, so any other percentage clears the flag.
    s.pensioner = deduction55 && procFrz == 0;
    s.periodShown = year <= 2013;
    s.caption = s.periodShown ? "Сумата е изплатена за периода" : "Данни за лицето";
    return s;
}

XroGr xroGrDefaults(Date begGod, Date endGod, bool personSelected)
{
    XroGr x;
    x.from = begGod;
    x.to = endGod;
    x.onlyPerson = personSelected;
    x.onlyPersonEnabled = personSelected;
    return x;
}

std::pair<int, int> criteriaPlacement(const Rect& window, int toolbarTop, int width, int height)
{
    // With a window of 800 x 600 at 0,0, a toolbar at 560 and a dialog of 300 x 200, the result is
    // 500, 360. A dialog larger than the area starts at its left or top edge.
    const int bottom = std::min(toolbarTop, window.y + window.height);
    const int x = std::max(window.x, window.x + window.width - width);
    const int y = std::max(window.y, bottom - height);
    return {x, y};
}

} // namespace kb::reports
