#pragma once

// The rules of the remaining report criteria dialogs, apart from their
// widgets: frmBDec (the bank declaration's data, remembered in BDEC.MEM),
// frmSpis (the staff list's columns), frmDodGod (the document template of a
// year's note), frmSrokGr (the civil-contract account's defaults), frmXroGr
// (the contract chronology's defaults), the years of the leave register for
// frmOtp19, and where a criteria dialog stands on the main window.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/date.h"

namespace kb::data {
class Cursor;
}

namespace kb::reports {

// --- frmBDec -----------------------------------------------------------------
// The seven remembered values (bDecBanka, bDecPrin, bDecDlg, bDecEgn,
// bDecLK, bDecOt, bDecIz); the declaration date is never stored.
struct BDecData {
    std::string bank, bearer, position, egn, idCard, issuer;
    Date issued;
};
BDecData readBDec(const std::filesystem::path& firm);
// "Край": the texts trimmed and stored.
void confirmBDec(const std::filesystem::path& firm, const BDecData& d);

// A bearer of the "Приносител" box: a person of wzPerson with what leaving
// the box fills in.
struct BDecBearer {
    std::string caption; // name, father's and family name, personal number
    std::string position, egn, idCard, issuer;
    Date issued;
};
std::vector<BDecBearer> bDecBearers(const data::Cursor& wzPerson);

// --- frmSpis -----------------------------------------------------------------
// A column of the staff list: its caption and its value expressions as one
// text, separated by commas (each expression fills one cell).
struct SpisColumn {
    std::string caption, expressions;
    friend bool operator==(const SpisColumn&, const SpisColumn&) = default;
};
// The 23 columns in their starting order.
const std::vector<SpisColumn>& spisColumns();
// The cells a column fills in each row.
std::vector<std::string> spisCells(const SpisColumn& c);

class Spis {
public:
    Spis();
    std::vector<SpisColumn> List1, List2; // available, chosen
    void allTo();                                          // ">>"
    void moveTo(const std::vector<std::size_t>& selected);  // ">"
    void moveBack(const std::vector<std::size_t>& selected); // "<"
    void allBack();                                        // "<<"
};

// --- frmDodGod ---------------------------------------------------------------
// The word-processor template whose variants the "Вид документ:" box lists.
std::string dodGodTemplate(int kind);

// --- frmSrokGr ---------------------------------------------------------------
struct SrokGr {
    Date from, to;            // "от:", "до:"
    bool selfInsured = false; // "Самоосигуряващ се"
    bool pensioner = false;   // "Пенсионер"
    bool periodShown = true;  // the period boxes and their labels
    std::string caption;
};
// `deduction55`: the person's current month holds a deduction with the code
// " 55"; `procFrz` the person's pension-fund percentage.
SrokGr srokGrDefaults(Date begDat, Date endDat, int year, bool deduction55, double procFrz);

// --- frmXroGr ----------------------------------------------------------------
struct XroGr {
    Date from, to;
    bool management = false;   // "Включва договорите за управление и контрол"
    bool onlyPerson = false;   // "Справка само за избраното лице"
    bool onlyPersonEnabled = false;
};
XroGr xroGrDefaults(Date begGod, Date endGod, bool personSelected);

// --- placement ---------------------------------------------------------------
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
// The top left corner of a criteria dialog of `width` x `height`: the bottom
// right of the main window's area, just above its toolbar (`toolbarTop`, in
// the same coordinates; the area's bottom when there is none), kept inside
// the area.
std::pair<int, int> criteriaPlacement(const Rect& window, int toolbarTop, int width, int height);

} // namespace kb::reports
