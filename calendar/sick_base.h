#pragma once

// The six-month base of the daily sickness benefit, kept on the employment's
// month record as eight fixed-width strings, newest month first: day strings
// of 6 × 2 characters and amount strings of 6 × 11 characters (two
// decimals), right-aligned, no separators. Element k stands for the k-th
// month before the current period. The month closing puts each closed month
// in front; the base dialog shows and corrects the six months; the
// person-month computes the average from them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kb::frame {
class Prompter;
}

namespace kb::calendar {

inline constexpr std::string_view MsgNoService =
    "Лицето има общ стаж към момента по-малък от 6 месеца и няма право на обезщетение!";

// The eight strings and the employer-paid sick days of the year before the
// current month, by the names of the month record (zMesIzm) and of ObstSum.
struct SickBase {
    std::string OsigOtrD; // days of day group 1 (worked and paid leave)
    std::string OsigDoh;  // insurable income
    std::string OsigZap;  // net pay
    std::string OsigBolD; // days of day group 2 (incapacity, maternity)
    std::string OsigBlDr; // employer-paid sick days of the year up to the month
    std::string OsigBol;  // benefit sum of day group 2
    std::string OsigDrD;  // days not insured for all risks
    std::string OsigMinZ; // minimum wage of the month
    int BolDoo = 0;
    // The month computed (year * 12 + month): element i is its i-th month
    // before, read in its currency (a leva month converted for a euro month).
    // 0: the amounts read as stored.
    int period = 0;
};

// Element i (1 = newest) of a day string / an amount string as a number;
// blanks and missing characters read as 0.
double bDni(std::string_view days, int i);
double bSum(std::string_view amounts, int i);

// One month of the base.
struct SickMonth {
    double OtrD = 0; // worked days
    double Doh = 0;  // insurable income
    double Zap = 0;  // net pay
    double BolD = 0; // benefit days
    double BlDr = 0; // employer-paid sick days
    double Bol = 0;  // benefit sum
    double DrD = 0;  // uninsured days
    double MinZ = 0; // minimum wage
};
using SickMonths = std::array<SickMonth, 6>; // [0] the newest

SickMonths sickMonths(const SickBase& base);

// The daily average over six months at the fraction `procBol`, unrounded,
// and the average net pay per worked day rounded to 2 decimals. Months whose
// three day counts are all 0 are left out.
struct SickAverage {
    double average = 0;
    double SrNeto = 0;
};
SickAverage sickAverage(const SickMonths& months, double procBol);

// SrBolN: the average rounded to 2 decimals; 0 with the service message when
// the person has 6 months of service or less (`imaStag` false) unless
// `bezMsg`. `SrDnBol` and `SrNeto` hold the computed values either way.
struct SickBenefit {
    double result = 0;
    double SrDnBol = 0;
    double SrNeto = 0;
};
SickBenefit SrBolN(const SickBase& base, double procBol, bool imaStag, bool bezMsg, frame::Prompter& prompter);

// The closed month put in front of every string (newest first), each string
// keeping its first six months. Nothing is changed and false is returned
// when a value does not fit its width (a day count beyond 99, an amount
// beyond 99999999.99).
bool pushClosedMonth(SickBase& base, const SickMonth& closed);

// The base as the dialog edits it: six rows of eight values (row 1 the month
// before the current one) and BolDoo.
class SickBaseGrid {
public:
    enum Column { OtrD, Doh, Zap, BolD, BlDr, Bol, DrD, MinZ, ColumnCount };

    explicit SickBaseGrid(const SickBase& base);

    // The month that row r (1..6) stands for, for a current month 1..12.
    static int monthOfRow(int row, int currentMonth);

    double value(int row, Column c) const;
    // False, with nothing changed, for a value the box does not take: days
    // 0..99 (whole), amounts 0..99999.99.
    bool setValue(int row, Column c, double v);
    int BolDoo = 0;

    // The column's total: the plain sum of its six boxes, but for the minimum
    // wage the prorated part of each counted month (minimum wage / T × M).
    double SumCol(Column c) const;
    // The daily average over the boxes at the fraction `nPr` (no message).
    double SrBol89(double nPr) const;

    // The eight strings rebuilt from the rows (exactly 12 and 66 characters)
    // with BolDoo.
    SickBase confirm() const;

    static bool isDayColumn(Column c) { return c == OtrD || c == BolD || c == BlDr || c == DrD; }

private:
    SickMonths m_months;
};

} // namespace kb::calendar
