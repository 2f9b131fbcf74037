/*
 * Holds one person's month in memory: SumD resets the computed values, reads the stored amounts
 * and item lines from the current row of the person cursor and works out the daily rates. The
 * lookups then find lines by code or by kind, and packItems turns the lines back into their stored
 * form. A failure met while loading is kept as text, shown to the user and handed out again when
 * packing is refused, so a month that was not read whole is not written. Listeners are told at the
 * end of each load, even when there was no row.
 */
#include "payroll/obst_sum.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "calendar/calendar_store.h"
#include "calendar/kalen.h"
#include "calendar/sick_base.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/messages.h"
#include "payroll/pass_lists.h"
#include "payroll/table_cache.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

using namespace Internal;

namespace {

std::string missingCalendar(std::string_view kind, int year, int month)
{
    return "Липсва календар от вид '" + std::string(kind) + "' за " + std::to_string(month) + "." +
           std::to_string(year) + " г. Месецът на лицето не може да бъде изчислен и няма да бъде записан!";
}

} // namespace

// The layout cache keeps a reference to the kind indexes, so these must be constructed first; that
// follows the order of the members in the class, not the order of this list. The context is kept
// as a pointer and has to outlive the object.
ObstSum::ObstSum(frame::ZFormc& zformc)
    : m_z(&zformc)
    , m_tables(std::make_unique<TableCache>())
    , m_indexes(std::make_unique<KindIndexes>())
    , m_layouts(std::make_unique<LayoutCache>(zformc, *m_indexes))
    , m_lists(std::make_unique<PassListsCache>())
{
    Init();
}

ObstSum::~ObstSum() = default;

// Gives the position of the kind counted from 1. Callers treat 0 or less as an unknown code and
// subtract one before they index the arrays of kinds.
int ObstSum::accrualKind(std::string_view code) const
{
    return m_indexes->accruals.find(accrualKinds(*m_z).Kod, code);
}

int ObstSum::deductionKind(std::string_view code) const
{
    return m_indexes->deductions.find(deductionKinds(*m_z).Kod, code);
}

// Resets what a computation builds up. The stored percentages and amounts, the lines and Avans are
// not touched here, so SumD has to set them itself after calling this.
void ObstSum::Init()
{
    // totals, taxable base and tax
    NachisSt = UdrSt = OsnZap = AbsSum = PrevDK = PrevAV = Chisto = 0;
    Ob = ObDoh = OblSum = ObMM = Neob2 = 0;
    IzDod = RzDod = Dod20 = ObDod = 0;
    // insurable incomes and their previous-month parts
    KzoOb = KzoBB = KzoSr = Kzo22 = 0;
    Kzo22_O = Kzo22_N = Dny27_O = Dny27_N = Kzo22_R = Kzo22_R60 = 0;
    LKzo22_Part = false;
    ZzoOb = ZzoBB = ZzoMz = 0;
    KObMM = ZObMM = KBBMM = KSrMM = ZBBMM = ZMzMM = KzoMM = 0;
    OtDateMM = DoDateMM = Date();
    RabDniMM = 0;
    OMin = 0;
    Id_Dlg.clear();
    BtVaz = Boln_Noi = SamoOsg = 0;
    LVo23 = false;
    // days
    OtrabDni = 0;
    DniNePL = DniNePR = DniNePD = DniSamoOtl = 0;
    V11_Po_Dni = false;
    // rates
    Stavka = 0;
    OtDate = DoDate = Date();
    NewZap = NewRv = 0;
    LNewZap = LNewRv = false;
    SrRv = 0;
    // employee contributions
    OsgDoo = OsgZzo = OsgZoC = OsgPkb = OsgDzpo = 0;
    OsgDooP = OsgZzoP = OsgZoCP = OsgPkbP = OsgDzpoP = 0;
    OsgDob = OsgDobZ = OsgDobP = OsgDobR = 0;
    LOsg = OsgPkbKf = 0;
    // civil contracts; their dates are today after Init
    GrDogSum = GrDogLSm = GrDogObl = GrDogRdi = GrDogAvs = GrDogDod = GrDogDodP = Dod_Duk = NorRzPr = 0;
    GrDogN.clear();
    GrSkaN.clear();
    GrDogD = GrSkaD = Date::today();
    // sick-leave values
    ProcBol = SrDnBol = SrNeto = BolOtrab = BazaBol = BazaBolD = 0;
    // children
    BrDeca = SumCl6 = SumCl7 = SumCOl = Sum402 = 0;
    OtDec = DoDec = OtOld = DoOld = Date();
    BelIz.clear();
    // others
    Uchitel = false;
    IzvChas = Sp_Neob = 0;
    NAvans = OnlAvs = 0;
    WorkX = WrgSum = Parva = Ostanali = Marker = Zaem = Izpl = Vnoska = data::Value(0.0);
    BankSka = data::Value(std::string());
    OtsSt = RabDniNo = BrojMes = DniOts = OtpZaGod = data::Value(0.0);
    PlOsn = PlOsTe = PlKtg = data::Value(std::string());

    nPointN = nPointU = 1;
    // The constructor can get here before the parameters exist, hence the test of oOb. There are
    // at least six groups: a BrNoiDn of 4 gives 6, and 9 gives 9.
    const int groups = m_z->oOb ? std::max(params(*m_z).BrNoiDn, 6) : 6;
    aNoiDn.assign(static_cast<std::size_t>(groups), 0.0);
    aNoiSt.assign(static_cast<std::size_t>(groups), 0.0);
}

namespace {

// The person-month's numbers stored in the person cursor under their own names.
struct StoredNumber {
    const char* field;
    double ObstSum::*member;
};
// One entry ties a column to its member. SumD reads by index and storedNumberFields takes its
// names from this same table, so the two stay aligned when an entry is added or moved. A column
// that is also to be saved needs its line in monthChanges.
constexpr StoredNumber storedNumbers[] = {
    {"ProcFrz", &ObstSum::ProcFrz},
    {"ProcTzp", &ObstSum::ProcTzp},
    {"ProcOzm", &ObstSum::ProcOzm},
    {"ProcZd1", &ObstSum::ProcZd1},
    {"ProcZd2", &ObstSum::ProcZd2},
    {"ProcUpf", &ObstSum::ProcUpf},
    {"ProcPkb", &ObstSum::ProcPkb},
    {"ProcZzo", &ObstSum::ProcZzo},
    {"ProcGvrs", &ObstSum::ProcGvrs},
    {"BolDoo", &ObstSum::BolDoo},
    {"DrOblDoh", &ObstSum::DrOblDoh},
    {"DrDOD", &ObstSum::DrDOD},
    {"ZaplZap", &ObstSum::ZaplZap},
    {"DrLDOO", &ObstSum::DrLDOO},
    {"DrLZO", &ObstSum::DrLZO},
    {"DrLPKB", &ObstSum::DrLPKB},
    {"DrDobO", &ObstSum::DrDobO},
    {"DrDobZ", &ObstSum::DrDobZ},
    {"GOtpMes", &ObstSum::GOtpMes},
    {"GOtpGod", &ObstSum::GOtpGod},
    {"GOtpRabD", &ObstSum::GOtpRabD},
    {"GOtpOtrD", &ObstSum::GOtpOtrD},
    {"GOtpDopal", &ObstSum::GOtpDopal},
    {"GOtpBrut", &ObstSum::GOtpBrut},
    {"Brut11", &ObstSum::Brut11},
    {"GOtpRabVr", &ObstSum::GOtpRabVr},
    {"RPlOtp", &ObstSum::RPlOtp},
    {"IPlOtp", &ObstSum::IPlOtp},
    {"MinOtp", &ObstSum::MinOtp},
    {"RNpOtp", &ObstSum::RNpOtp},
    {"NOtpDopal", &ObstSum::NOtpDopal},
    {"INpOtp", &ObstSum::INpOtp},
    {"NeobMin", &ObstSum::NeobMin},
};

// Their positions in the rows of the person cursor.
Internal::FieldPositions& storedNumberFields()
{
    // Built on first use in each thread, so threads share no positions and need no lock.
    thread_local Internal::FieldPositions positions = [] {
        std::vector<const char*> names;
        for (const StoredNumber& n : storedNumbers)
            names.push_back(n.field);
        return Internal::FieldPositions(std::move(names));
    }();
    return positions;
}

} // namespace

// Loads in a fixed order: reset, calendar, stored numbers and texts, item lines, then either the
// reduction for an advance run or the advance already paid. A failure on the way is remembered
// rather than thrown, so the sheet still gets a month to show.
void ObstSum::SumD(std::optional<int> year, std::optional<int> month)
{
    Init();
    Avans = 0;
    // The lines of the month before are made again in their room below.
    if (m_unpacked.Akn.empty())
        m_unpacked.Akn.swap(Akn);
    Akn.clear();
    // Both failures are cleared, otherwise one bad month would block the saving of the next
    // person's month.
    m_loadFailure.clear();
    m_computeFailure.clear();

    frame::ZPbl& ob = params(*m_z);
    const data::Record* row = personRow(*m_z);
    // Having no current row is not a failure: the lines and their counts are emptied and the
    // listeners are still told, so a page does not go on showing the previous person.
    if (!row) {
        Aku.clear();
        Broj_N = Broj_U = 0;
        notify(MonthChange::Loaded);
        return;
    }
    const int god = year.value_or(ob.CurGod);
    const int mes = month.value_or(ob.CurMes);

    // The day map of the employment's calendar kind.
    calendar::Kalen& kal = dayMap(*m_z);
    const std::string kind = text(*row, "zpKod_Kal");
    // A missing calendar does not stop the load. The failure is kept, and the lines are read all
    // the same.
    if (!kal.FillKal(calendar::calendarKey(god, mes, kind)))
        m_loadFailure = missingCalendar(kind, god, mes);
    RabDni = kal.RabDni;
    OtrabDni = kal.RabDni;
    // Daily rate with 8 decimals: 1000 over 22 days gives 45.45454545. A calendar without working
    // days gives a rate of 0 instead of a division by zero.
    Stavka = RabDni == 0 ? 0 : roundHalfAway(num(*row, "zpOsnZap") / RabDni, 8);
    StavMin = RabDni == 0 ? 0 : roundHalfAway(ob.MinZapl / RabDni, 8);

    // The stored person-month.
    Broj_N = static_cast<int>(num(*row, "Broj_N"));
    Broj_U = static_cast<int>(num(*row, "Broj_U"));
    // The stored amounts and percents of the month, by their fields.
    Internal::FieldPositions& numbers = storedNumberFields();
    for (std::size_t i = 0; i < std::size(storedNumbers); ++i)
        this->*storedNumbers[i].member = numbers.num(*row, i);
    readText(ZzoEgn, *row, "ZzoEgn");
    readText(ZzoLnch, *row, "ZzoLnch");
    readText(OsigDoh, *row, "OsigDoh");
    readText(OsigZap, *row, "OsigZap");
    readText(OsigBol, *row, "OsigBol");
    readText(OsigMinZ, *row, "OsigMinZ");
    readText(OsigOtrD, *row, "OsigOtrD");
    readText(OsigBolD, *row, "OsigBolD");
    readText(OsigBlDr, *row, "OsigBlDr");
    readText(OsigDrD, *row, "OsigDrD");

    // Years are converted to months, and more than 5 are required: 0 years and 6 months pass, 0
    // years and 5 months do not.
    ImaStag = num(*row, "zpStag_G") * 12 + num(*row, "zpStag_M") > 5;
    OsgPkbKf = 0;
    LVo23 = false;
    OnlAvs = 0;
    V11_Po_Dni = false;
    Id_Dlg.clear();
    Uchitel = isTeacher();

    // The items.
    StoredItems& stored = m_readItems;
    // The unpacking gets the stored counts together with the packed texts, so they have to be read
    // from the row before this point.
    stored.Broj_N = Broj_N;
    stored.Broj_U = Broj_U;
    readText(stored.VhodPera, *row, "VhodPera");
    readText(stored.PeraDatN, *row, "PeraDatN");
    readText(stored.PeraDtN1, *row, "PeraDtN1");
    readText(stored.PeraDatU, *row, "PeraDatU");
    readText(stored.PeraDtU1, *row, "PeraDtU1");
    int lastAdvance = 0;
    Unpacked& items = m_unpacked;
    unpackItems(stored, layouts(), items);
    if (!items.error.empty()) {
        // Replaces a missing-calendar message, so one failure is reported for the month. Both line
        // lists are emptied, because half-read lines could be taken for the whole month.
        m_loadFailure = items.error;
        Akn.clear();
        Aku.clear();
    } else {
        Akn.swap(items.Akn);
        Aku.swap(items.Aku); // the lines before stay there for the next month
        nPointN = items.nPointN;
        nPointU = items.nPointU;
        // The advance of the advance run: the field '027' of a deduction.
        // And the last line of the advance paid (kind code '060').
        const frame::InCls* cl = m_z->Cl.get();
        const frame::RekU& ku = deductionKinds(*m_z);
        for (std::size_t n = 0; n < Aku.size(); ++n) {
            const Line& line = Aku[n];
            const int k = deductionKind(line.code());
            if (k <= 0)
                continue;
            // Kept as a position from 1, so that 0 can mean no such line; a later line overwrites
            // an earlier one.
            if (ku.Vid[static_cast<std::size_t>(k - 1)] == "060")
                lastAdvance = static_cast<int>(n) + 1;
            if (!cl)
                continue;
            // The kind's field codes, three characters each.
            const std::string_view codes = text::trimRight(ku.Vhd[static_cast<std::size_t>(k - 1)]);
            // Steps by whole codes, so a match across two neighbours does not count: "102703"
            // contains "027" from its second character, but is read as "102" and "703".
            for (std::size_t at = 0; at < codes.size(); at += 3)
                if (codes.substr(at, 3) == "027")
                    if (const auto d = cl->indexOf("027"))
                        OnlAvs = line.number(cl->aKIt[*d]);
        }
    }
    // From here on the counts follow the lines actually held, which are none after a failed
    // unpacking, and no longer the stored numbers.
    Broj_N = static_cast<int>(Akn.size());
    Broj_U = static_cast<int>(Aku.size());

    if (SprAvans) {
        // The advance run: one accrual of the advance, and only the deductions
        // of the contribution lists and the card transfers.
        Akn.clear();
        // With no advance the accruals stay empty, and the run shows deductions alone.
        if (OnlAvs != 0) {
            // The month names are indexed from 0, so a month outside 1 to 12 is pulled to the
            // nearest end: 0 becomes 1 and 13 becomes 12.
            const int m = std::clamp(ob.MesAvs, 1, 12);
            Line line("001", text::padRight("Аванс за м. " + ob.Mesec[static_cast<std::size_t>(m - 1)], 30));
            line(5) = data::Value(OnlAvs);
            Akn.push_back(std::move(line));
        }
        const std::string lists = ob.TablS("P0") + ob.TablS("P1") + ob.TablS("P4") + ob.TablS("P5") + ob.TablS("DK");
        const frame::RekU& ku = deductionKinds(*m_z);
        // Deductions of an unknown kind are removed too, since their kind cannot be looked up in
        // the lists.
        std::erase_if(Aku, [&](const Line& line) {
            const int k = deductionKind(line.code());
            return k <= 0 || !calendar::inCodeList(lists, ku.Vid[static_cast<std::size_t>(k - 1)]);
        });
        Broj_N = static_cast<int>(Akn.size());
        Broj_U = static_cast<int>(Aku.size());
    } else {
        // Column 7 of the last advance line found above, or 0 without one. In an advance run Avans
        // keeps the 0 set at the start.
        Avans = lastAdvance > 0 ? Aku[static_cast<std::size_t>(lastAdvance - 1)].number(7) : 0;
    }

    // The message comes before the notification, so the user has seen the reason by the time
    // listeners show an incomplete month.
    if (!m_loadFailure.empty())
        reportFailure(m_loadFailure);
    notify(MonthChange::Loaded);
}

// Kind "08" is enough by itself, while "04" also needs the number in zkSpec2 to equal PrUchF.
// Without a current row the answer is no.
bool ObstSum::isTeacher() const
{
    const data::Record* row = personRow(*m_z);
    if (!row)
        return false;
    const std::string vid = text(*row, "zpVidOsig");
    if (sameCode(vid, "08"))
        return true;
    return sameCode(vid, "04") && valNumber(text(*row, "zkSpec2")) == params(*m_z).PrUchF;
}

// Returns the position from 1 of the first line with this code, so further lines with the same
// code are not seen; 0 means none.
int ObstSum::Item_Akn(std::string_view code) const
{
    for (std::size_t i = 0; i < Akn.size(); ++i)
        if (Akn[i].code() == code)
            return static_cast<int>(i) + 1;
    return 0;
}

int ObstSum::Item_Aku(std::string_view code) const
{
    for (std::size_t i = 0; i < Aku.size(); ++i)
        if (Aku[i].code() == code)
            return static_cast<int>(i) + 1;
    return 0;
}

// Searches by the kind's Vid, not by the line's own code, so several codes can match one value.
// Lines of an unknown kind are passed over, and the first match is returned as a position from 1.
int ObstSum::It_VidN(std::string_view vid) const
{
    const frame::RekN& kn = accrualKinds(*m_z);
    for (std::size_t i = 0; i < Akn.size(); ++i) {
        const int k = accrualKind(Akn[i].code());
        if (k > 0 && kn.Vid[static_cast<std::size_t>(k - 1)] == vid)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

int ObstSum::It_VidU(std::string_view vid) const
{
    const frame::RekU& ku = deductionKinds(*m_z);
    for (std::size_t i = 0; i < Aku.size(); ++i) {
        const int k = deductionKind(Aku[i].code());
        if (k > 0 && ku.Vid[static_cast<std::size_t>(k - 1)] == vid)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Gathers the stored histories into one input and leaves the calculation to the calendar code.
// Besides returning the result it overwrites SrDnBol and SrNeto, so a call made just to look at
// the value changes the month as well.
double ObstSum::SrBolN(bool noMessage)
{
    calendar::SickBase base;
    base.OsigOtrD = OsigOtrD;
    base.OsigDoh = OsigDoh;
    base.OsigZap = OsigZap;
    base.OsigBolD = OsigBolD;
    base.OsigBlDr = OsigBlDr;
    base.OsigBol = OsigBol;
    base.OsigDrD = OsigDrD;
    base.OsigMinZ = OsigMinZ;
    base.BolDoo = static_cast<int>(BolDoo);
    // Counts months from year 0 so that periods compare as plain numbers: March 2024 is 2024 * 12
    // + 3 = 24291. Without parameters the period keeps its default.
    if (m_z->oOb)
        base.period = m_z->oOb->CurGod * 12 + m_z->oOb->CurMes;
    const calendar::SickBenefit b = calendar::SrBolN(base, ProcBol, ImaStag, noMessage, m_z->prompter());
    SrDnBol = b.SrDnBol;
    SrNeto = b.SrNeto;
    return b.result;
}

// Runs SrBolN with another percentage put into ProcBol for the time of the call, and restores it
// after an exception too. SrDnBol and SrNeto are not restored: they stay as computed with the
// trial percentage.
double ObstSum::SrBolP(double procBol, bool noMessage)
{
    const double kept = ProcBol;
    ProcBol = procBol;
    double result = 0;
    try {
        result = SrBolN(noMessage);
    } catch (...) {
        ProcBol = kept;
        throw;
    }
    ProcBol = kept;
    return result;
}

double ObstSum::bDni(std::string_view history, int i)
{
    return calendar::bDni(history, i);
}

double ObstSum::bSum(std::string_view history, int i)
{
    return calendar::bSum(history, i);
}

// Each of OO, OZ and OR is a share taken off its percentages, while OP is added whole. With
// ProcPkb 2, ProcOzm 8, ProcZzo 8, ProcUpf 5, shares of 0.6, 0.6 and 0.56, and OP 0, the sum is 4
// + 3.2 + 2.2 = 9.4, returned as 0.094.
double ObstSum::LOsgPr() const
{
    const frame::ZPbl& ob = params(*m_z);
    const double oo = ob.TablM("OO").asNumber();
    const double oz = ob.TablM("OZ").asNumber();
    const double op = ob.TablM("OP").asNumber();
    const double orr = ob.TablM("OR").asNumber();
    return ((ProcPkb + ProcOzm) * (1 - oo) + ProcZzo * (1 - oz) + op + ProcUpf * (1 - orr)) / 100;
}

// Right-aligns by putting blanks in front. Without a measure, "123.45" in a width of 12.5 leaves
// room for 6.5 characters and gets 6 blanks.
std::string ObstSum::LSpace(double width, std::string_view textIn, std::string_view font, double size) const
{
    const std::string_view t = text::trimLeft(textIn);
    // Without a font every character is one blank wide.
    const double blank = m_measure ? m_measure->width(" ", font, size) : 1.0;
    const double room =
        width - (m_measure ? m_measure->width(t, font, size) : static_cast<double>(text::width(t)));
    // A text wider than the column gets no blanks and is not cut. The test of the blank's width
    // keeps a font that reports 0 from causing a division by zero.
    const int n = blank > 0 && room > 0 ? static_cast<int>(std::floor(room / blank)) : 0;
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + t.size());
    out.append(static_cast<std::size_t>(n), ' ');
    out.append(t);
    return out;
}

// Takes at most `cap` out of `rest` and lowers `rest` by the same amount, so calls can be chained:
// 500 with a cap of 300 gives 300, and the next call gives the remaining 200. A negative rest or
// cap gives 0 and leaves `rest` as it was.
double ObstSum::fStorDox(double& rest, double cap)
{
    const double part = std::max(0.0, std::min(rest, cap));
    rest -= part;
    return part;
}

// The gate before storing: while canSave() refuses, the result carries the failure as its error
// and the lines are not packed at all. Callers must look at `error` before they use `stored`.
Packed ObstSum::packItems() const
{
    if (!canSave()) {
        Packed refused;
        refused.error = msgMonthNotSaved(failure());
        return refused;
    }
    return payroll::packItems(Akn, Aku, layouts());
}

std::string ObstSum::checkAddItem(Side side, std::string_view code) const
{
    return payroll::checkAddItem(Akn, Aku, side, code, layouts());
}

// Tries the encoding used for storage on each field kept in this column and reports the first that
// does not fit. A column with no stored field passes, as there is nothing to overflow.
std::string ObstSum::checkItemValue(Side side, std::string_view code, int column, const data::Value& value) const
{
    const KindLayout* kind = m_layouts->get(side, code);
    if (!kind)
        return msgNoKind(side == Side::Deductions, code);
    for (const StoredField& f : kind->fields)
        if (f.column == column && !encodeField(f, value))
            return msgValueTooWide(code, f.code, f.width);
    return {};
}

// The returned function holds a bare pointer to the cache, so it must not be kept longer than this
// object.
LayoutLookup ObstSum::layouts() const
{
    LayoutCache* cache = m_layouts.get();
    return [cache](Side side, std::string_view code) { return cache->get(side, code); };
}

// A null or an already registered listener is ignored, so nobody is told twice. The pointer is
// merely stored, which means a listener has to remove itself before it is destroyed.
void ObstSum::addListener(PersonMonthListener* listener)
{
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ObstSum::removeListener(PersonMonthListener* listener)
{
    std::erase(m_listeners, listener);
}

void ObstSum::notify(MonthChange change)
{
    // A listener may remove itself while being told.
    const std::vector<PersonMonthListener*> listeners = m_listeners;
    // Goes over the copy, so a listener taken off by another one during this round is still called
    // and must still exist.
    for (PersonMonthListener* l : listeners)
        l->monthChanged(*this, change);
}

// A load failure takes precedence, because results computed from a month that was not read
// properly say little about the cause.
const std::string& ObstSum::failure() const
{
    return m_loadFailure.empty() ? m_computeFailure : m_loadFailure;
}

// Skips a message equal to the last one shown, so recomputing the same month does not interrupt
// the user again; a different message gets through.
void ObstSum::reportFailure(const std::string& message)
{
    if (message == m_lastShown)
        return;
    m_lastShown = message;
    m_z->prompter().message(message, frame::Icon::Stop);
}

namespace {

// The amount with 2 decimals, rounded half away from zero, as formatFixed
// writes it but without its general formatting (the display text of every
// line of every person goes through here), into `buf`; its length, or 0 for
// an amount too large for whole cents.
std::size_t fixed2(double r, char (&buf)[32])
{
    // Written as a negation so that NaN is turned away as well. Below 1e13 the cents fit a long
    // long, and the text needs at most 17 characters of the buffer.
    if (!(std::fabs(r) < 1e13))
        return 0;
    long long cents = std::llround(r * 100);
    char* at = buf;
    // The sign is written separately because the whole part can be 0: -0.50 is -50 cents, and -50
    // / 100 would lose the minus.
    if (cents < 0) {
        *at++ = '-';
        cents = -cents;
    }
    // 1234.5 is 123450 cents here: the division writes "1234", and the remainder 50 gives the two
    // digits after the point, with a leading zero kept for amounts such as 7.05.
    at = std::to_chars(at, buf + sizeof buf, cents / 100).ptr;
    *at++ = '.';
    *at++ = static_cast<char>('0' + (cents % 100) / 10);
    *at++ = static_cast<char>('0' + cents % 10);
    return static_cast<std::size_t>(at - buf);
}

} // namespace

// Rounds first, so each of the three ways below shows the same cents, then right-aligns in a width
// of 12.5. An amount that fixed2 turns away goes through the general formatting.
std::string amountText(const ObstSum& month, double amount)
{
    const double r = roundHalfAway(amount, 2);
    char buf[32];
    const std::size_t n = fixed2(r, buf);
    if (n == 0)
        return month.LSpace(12.5, text::trim(formatFixed(r, 30, 2).value_or("")), month.listFont,
                            month.listFontSize);
    if (month.textMeasure())
        return month.LSpace(12.5, std::string_view(buf, n), month.listFont, month.listFontSize);
    // Without a measure every character is one blank wide, and these are
    // one byte each: LSpace's blanks without measuring.
    const double room = 12.5 - static_cast<double>(n);
    // "1234.50" has 7 characters and leaves 5.5, so it gets 5 blanks; a text of 13 or more gets
    // none. The test also keeps a negative room from becoming a huge unsigned count.
    const auto blanks = room > 0 ? static_cast<std::size_t>(std::floor(room)) : std::size_t{0};
    std::string out;
    out.reserve(blanks + n);
    out.append(blanks, ' ');
    out.append(buf, n);
    return out;
}

} // namespace kb::payroll
