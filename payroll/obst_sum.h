#pragma once

// ObstSum (held as oSm): one employment's month in memory. SumD loads it from
// the current row of wzPerson (the stored person-month fields and the items
// unpacked from the item data string into the accrual lines Akn and the
// deduction lines Aku); SumA computes it from those lines in one pass: every
// line's amount by its kind's stored formula, the days, the insurable
// incomes with their floor and ceiling, the contributions, the taxable base,
// the tax and the net pay. There is one instance per program; it always holds
// the employment loaded last.
//
// The members are the system's own names, as stored expressions read them
// through zFormc.oSm. Amounts are in leva and unrounded unless a step rounds
// them; percentages are percent values (20.0 is 20 %).
//
// A month that cannot be read (a stored code without a kind, a field without
// a descriptor) or computed (a formula that fails) is marked so: failure()
// tells why, and packItems() refuses, so its stored item string is never
// overwritten with less. SumA raises no window of its own beyond the message
// of such a failure; it tells its listeners when the month has changed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/expr/call.h"
#include "data/expr/environment.h"
#include "data/record.h"
#include "data/value.h"
#include "payroll/item_string.h"
#include "payroll/line.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class ObstSum;

namespace Internal {
class TableCache;
class LayoutCache;
struct KindIndexes;
struct PassListsCache;
} // namespace Internal

// What a listener is told.
enum class MonthChange {
    Loaded,   // SumD sized the two lists anew
    Computed, // SumA finished (or stopped at a failing formula)
};

// The pay-sheet page listens to refresh its lists and boxes; the core never
// touches a widget.
class PersonMonthListener {
public:
    virtual ~PersonMonthListener() = default;
    virtual void monthChanged(const ObstSum& month, MonthChange change) = 0;
};

// How wide a text is in a font, in units of the font's average character
// width: the UI measures with the real font; the core's default counts every
// character as one unit (a monospaced font).
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual double width(std::string_view text, std::string_view font, double size) const = 0;
};

class ObstSum {
public:
    // The context outlives the object (it owns it as oSm).
    explicit ObstSum(frame::ZFormc& zformc);
    ~ObstSum();
    ObstSum(const ObstSum&) = delete;
    ObstSum& operator=(const ObstSum&) = delete;

    // --- Operations of the Parts ----------------------------------------

    // Resets the computed state; keeps the lines and their counts, RabDni,
    // StavMin, Avans, the loaded values and the run modes.
    void Init();
    // Loads the month of the employment at the current row of wzPerson with
    // the calendar of the given period (the firm's current one by default).
    void SumD(std::optional<int> year = std::nullopt, std::optional<int> month = std::nullopt);
    // Computes the loaded month (Parts of the pass in sum_a.cpp).
    void SumA();

    // Index (from 1) of the first accrual / deduction line with the own code,
    // or whose kind has the standard kind; 0 when none.
    int Item_Akn(std::string_view code) const;
    int Item_Aku(std::string_view code) const;
    int It_VidN(std::string_view vid) const;
    int It_VidU(std::string_view vid) const;

    // The daily sickness benefit rounded to 2 decimals; sets SrDnBol and SrNeto.
    double SrBolN(bool noMessage = false);
    // SrBolN at another benefit percent (a fraction) for the call.
    double SrBolP(double procBol, bool noMessage);
    // Month i (1 = newest) of a day history text (2 characters a month) and
    // of an amount history text (11 characters a month).
    static double bDni(std::string_view history, int i);
    static double bSum(std::string_view history, int i);
    // The employee's contribution rate as a fraction.
    double LOsgPr() const;
    // The text trimmed on the left and preceded by as many blanks as fit in
    // the width, measured in the font.
    std::string LSpace(double width, std::string_view text, std::string_view font, double size) const;
    // The part of `rest` up to `cap`; `rest` is reduced by it.
    static double fStorDox(double& rest, double cap);
    // The daily average pay for employer-paid sick leave (unrounded). Called
    // from a stored formula, it evaluates the seniority-class formula inside
    // that evaluation (ctx); from the program, on its own.
    double ChkBolRab(expr::CallContext* ctx = nullptr);
    // The agreed pay per working day for an incapacity that starts on
    // `start`: the base pay (a raise of this month from a day not after the
    // start included) and a full month's seniority class, over the month's
    // working days. Not rounded.
    double agreedDailyPay(expr::CallContext* ctx, const Date& start);

    // --- Our own services -----------------------------------------------

    // Empty when the month was loaded and computed whole; otherwise why it was
    // not (the message shown), and the month may not be saved.
    const std::string& failure() const;
    bool canSave() const { return failure().empty(); }

    // The item data string of the lines as they stand, or the refusal
    // (limits, widths, a month that was not read or computed whole).
    Packed packItems() const;
    // The check before an item of the kind is added: empty, or the message.
    std::string checkAddItem(Side side, std::string_view code) const;
    // The check of a value entered for the field in `column` of an item of the
    // kind: empty when it fits its stored field (or the column holds no
    // stored field), else the message.
    std::string checkItemValue(Side side, std::string_view code, int column, const data::Value& value) const;
    // The kinds and descriptors as the item data string reads them.
    LayoutLookup layouts() const;

    void addListener(PersonMonthListener* listener);
    void removeListener(PersonMonthListener* listener);

    // The measure of column 4's display text; the default when null. Not owned.
    void setTextMeasure(const TextMeasure* measure) { m_measure = measure; }
    const TextMeasure* textMeasure() const { return m_measure; }
    // The pay-sheet list's font, for column 4.
    std::string listFont = "Arial";
    double listFontSize = 9;

    // The row of wzPerson of the employment with the key (personal number
    // C10 followed by unit key C6), the first one when several; nothing
    // when no row has it.
    std::optional<std::size_t> findEmployment(std::string_view key);

    // The variables of the running computation (plain-name targets).
    expr::Computation& variables() { return m_vars; }

    frame::ZFormc& zformc() const { return *m_z; }

    // --- Properties -----------------------------------------------------

    // lines
    std::vector<Line> Akn, Aku;
    int Broj_N = 0, Broj_U = 0;
    int nPointN = 1, nPointU = 1;

    // calendar
    double RabDni = 0;
    double OtrabDni = 0;
    double DniNePL = 0, DniNePR = 0, DniNePD = 0;
    double DniSamoOtl = 0;
    bool V11_Po_Dni = false;

    // rates
    double Stavka = 0, StavMin = 0;
    Date OtDate;
    double NewZap = 0, NewRv = 0;
    bool LNewZap = false, LNewRv = false;
    double SrRv = 0;
    Date DoDate;

    // totals
    double NachisSt = 0, UdrSt = 0, OsnZap = 0, AbsSum = 0, PrevDK = 0, PrevAV = 0;
    double Chisto = 0;

    // taxable base
    double Ob = 0, ObDoh = 0, OblSum = 0, ObMM = 0, NeobMin = 0, Neob2 = 0;

    // tax
    double IzDod = 0, RzDod = 0, Dod20 = 0, ObDod = 0;

    // insurable incomes
    double KzoOb = 0, KzoBB = 0, KzoSr = 0, Kzo22 = 0;
    double Kzo22_O = 0, Kzo22_N = 0, Dny27_O = 0, Dny27_N = 0, Kzo22_R = 0, Kzo22_R60 = 0;
    bool LKzo22_Part = false;
    double ZzoOb = 0, ZzoBB = 0, ZzoMz = 0;
    double KObMM = 0, ZObMM = 0;
    double KBBMM = 0, KSrMM = 0, ZBBMM = 0, ZMzMM = 0, KzoMM = 0;
    Date OtDateMM, DoDateMM;
    double RabDniMM = 0;
    double OMin = 0;
    std::string Id_Dlg;
    double BtVaz = 0, Boln_Noi = 0, SamoOsg = 0;
    bool LVo23 = false;

    // day groups 1..BrNoiDn (at least 6), 0-based here
    std::vector<double> aNoiDn, aNoiSt;

    // the person's contribution percentages
    double ProcFrz = 0, ProcTzp = 0, ProcOzm = 0, ProcZd1 = 0, ProcZd2 = 0, ProcUpf = 0, ProcPkb = 0,
           ProcZzo = 0, ProcGvrs = 0;

    // employee contributions
    double OsgDoo = 0, OsgZzo = 0, OsgZoC = 0, OsgPkb = 0, OsgDzpo = 0;
    double OsgDooP = 0, OsgZzoP = 0, OsgZoCP = 0, OsgPkbP = 0, OsgDzpoP = 0;
    double OsgDob = 0, OsgDobZ = 0, OsgDobP = 0, OsgDobR = 0;
    double LOsg = 0, OsgPkbKf = 0;

    // civil contracts
    double GrDogSum = 0, GrDogLSm = 0, GrDogObl = 0, GrDogRdi = 0, GrDogAvs = 0, GrDogDod = 0, GrDogDodP = 0,
           Dod_Duk = 0, NorRzPr = 0;
    std::string GrDogN, GrSkaN;
    Date GrDogD, GrSkaD;

    // sick-leave base
    std::string OsigDoh, OsigZap, OsigOtrD, OsigBolD, OsigBlDr, OsigBol, OsigDrD, OsigMinZ;
    double BolDoo = 0;
    bool ImaStag = false;
    double ProcBol = 0, SrDnBol = 0, SrNeto = 0, BolOtrab = 0, BazaBol = 0, BazaBolD = 0;

    // leave base
    double GOtpMes = 0, GOtpGod = 0, GOtpRabD = 0, GOtpOtrD = 0, GOtpBrut = 0, GOtpRabVr = 0, GOtpDopal = 0;
    double RPlOtp = 0, IPlOtp = 0, MinOtp = 0, RNpOtp = 0, NOtpDopal = 0, INpOtp = 0, Brut11 = 0;

    // other employers
    double DrOblDoh = 0, DrDOD = 0, ZaplZap = 0, DrLDOO = 0, DrLZO = 0, DrLPKB = 0, DrDobO = 0, DrDobZ = 0;

    // children (zSpd)
    double BrDeca = 0, SumCl6 = 0, SumCl7 = 0, SumCOl = 0, Sum402 = 0;
    Date OtDec, DoDec, OtOld, DoOld;
    std::string BelIz;

    // co-insured persons
    std::string ZzoEgn, ZzoLnch;

    // advance
    double Avans = 0, OnlAvs = 0, NAvans = 0;
    bool BezAvans = true, SprAvans = false, SamoAvs = false;

    // flags and others
    bool Uchitel = false;
    double IzvChas = 0, Sp_Neob = 0;

    // scratch values that stored expressions write and read (any type)
    data::Value WorkX, WrgSum, Parva, Ostanali, Marker, Zaem, Izpl, Vnoska, BankSka;
    // reset by Init, computed by nothing, for stored expressions
    data::Value OtsSt, RabDniNo, BrojMes, DniOts, OtpZaGod, PlOsn, PlOsTe, PlKtg;

private:
    friend class SumAPass;

    void notify(MonthChange change);
    // Shows a failure once: the same text again (the next person of a loop
    // with the same broken formula) is not shown again.
    void reportFailure(const std::string& message);
    bool isTeacher() const;
    // 1-based index of the kind of an own code in oN / oU; 0 when none.
    int accrualKind(std::string_view code) const;
    int deductionKind(std::string_view code) const;

    frame::ZFormc* m_z; // not owned
    const TextMeasure* m_measure = nullptr;
    std::vector<PersonMonthListener*> m_listeners;
    expr::Computation m_vars;
    std::string m_loadFailure;    // the month could not be read
    std::string m_computeFailure; // a formula failed in the last SumA
    std::string m_lastShown; // the last failure shown, so a loop over persons shows it once
    std::unique_ptr<Internal::TableCache> m_tables;
    std::unique_ptr<Internal::KindIndexes> m_indexes;
    std::unique_ptr<Internal::LayoutCache> m_layouts;
    std::unique_ptr<Internal::PassListsCache> m_lists;
    StoredItems m_readItems; // the stored item texts as SumD last read them, kept for their room
    Unpacked m_unpacked;     // lines no longer in use, made again by the next SumD in their room
    // Rows of wzPerson by key, for Izch_DA (checked at every hit).
    std::unordered_map<std::string, std::size_t> m_rowIndex;
    const data::Cursor* m_indexed = nullptr;
    std::size_t m_indexedSize = 0;
};

// The display text of an amount in column 4: 11 positions with 2 decimals,
// trimmed, then left-padded by LSpace to 12.5 widths of the measure.
std::string amountText(const ObstSum& month, double amount);

} // namespace kb::payroll
