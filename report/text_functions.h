#pragma once

// Text functions of report layouts: ready text from the current row or the
// person computed last, running sums of the kinds, and yes/no tests of row
// filters. Each is a plain function here; the reports' procedures lend them
// to layout expressions by name.

#include <functional>
#include <string>
#include <optional>
#include <string_view>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class RekN;
class RekU;
} // namespace kb::frame

namespace kb::payroll {
class ObstSum;
}

namespace kb::report {

// A number right-aligned in `width` characters with `decimals` decimals; a
// number too wide for it is written whole, never as asterisks.
std::string fixedText(double value, int width, int decimals);

std::string fEmpToHnd(std::string_view cVar, std::string_view cRepl);
bool fImaKod(std::string_view cN, std::string_view cU, int nBrN, int nBrU, std::string_view cKods);
bool fImaBol(std::string_view cN, std::string_view cVh);
double fProcDoo(double nPr, int nGod);

// The employer's contributions by fund from the layout's variables (nFrz,
// nSbkm ... each followed by the suffix), read through `value`.
std::string fDooRab(std::string_view cM, const std::function<double(const std::string& name)>& value);
std::string fZzoRab(std::string_view cM, const std::function<double(const std::string& name)>& value);

// Totals by kind over the group sums (Suma, Dni) or the run sums (Nats, NDni)
// of the kinds, named as the layout names them ("Suma", "zFormc.oN.Nats").
// Throws std::invalid_argument for another name.
std::string fNachOb(const frame::RekN& oN, std::string_view cS, std::string_view cD, int nE, double nOD,
                    double nOS, bool lSp, bool lObs, bool advance);
// `printed`: whether a deduction kind is printed (the card-transfer rule).
std::string fUdragOb(const frame::RekU& oU, std::string_view cS, int nE, double nOS, bool lSp, bool lObs,
                     const std::function<bool(std::string_view code)>& printed);

// The chosen payment items of the person computed last.
struct ChosenItems {
    bool lBaz = false; // with the base text
    int nBrN = 0, nBrU = 0; // counts of chosen accrual and deduction kinds
};
// The total, and the text in `text` (cPerN or cPerU).
double fPoPerObN(const payroll::ObstSum& sm, std::string_view cN, const ChosenItems& c, std::string& text);
double fPoPerObU(const payroll::ObstSum& sm, std::string_view cU, const ChosenItems& c, std::string& text);

// The leave lines of the person computed last whose own code is in cRN;
// their days and sum go to nDni and nSuma.
std::string fOtpOld(const payroll::ObstSum& sm, const frame::RekN& oN, std::string_view cRN, double& nDni,
                    double& nSuma);

// The sick leaves of the person computed last: continuing from the month
// before (`continuing`) or begun in the month from `first` to `last`.
// Nothing when there is none.
std::optional<std::string> fBolnOld(const payroll::ObstSum& sm, const frame::RekN& oN, bool continuing, Date first,
                                    Date last, int year);

// One row of the annual-taxation register as the annual columns read it:
// the counts of accruals and deductions, their own codes (3 characters
// each, accruals first), per accrual 2 characters of days when its kind is an
// absence and then 11 of amount, per deduction 11 of amount.
struct AnnualRow {
    int nach = 0, udrag = 0;
    std::string godPer, godDatN, godDatU;
};

// Whether a deduction kind is printed: all with "Печат удръжки преводи",
// otherwise those whose standard kind is not in the card-transfer list.
using PrintedDeduction = std::function<bool(std::string_view code)>;

// The accrual and the deduction column of the row; the amounts (and the
// days of absences) go into the kinds' sums. A code no current kind has is
// shown by its code and adds to no kind's sums.
std::string fNachGod(frame::RekN& oN, const AnnualRow& row, const PrintedDeduction& printed);
std::string fUdrGod(frame::RekU& oU, const AnnualRow& row, const PrintedDeduction& printed);

// The identity and address text of a person's zKadri row (three lines); an
// empty field prints as underscores as wide as the field, an empty date as
// "  .  .    ".
std::string fLichniD(const data::Record& person);

} // namespace kb::report
