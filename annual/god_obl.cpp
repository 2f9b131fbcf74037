/*
 * Accumulates one month of payroll into the yearly registers zDodGod and Honorar. For each person
 * GodObl's run computes the month into z.oSm, turns the result into rows held in memory, and only
 * when all persons are done replaces that month's rows in both tables, so running a month again
 * does not double it. The steps share z: z.wzPersonRow selects the person, and z.oSm and z.Doo
 * hold that person's figures until the next one is computed, so rows and workbooks must be fed
 * before moving on. A failure while the tables are being changed puts the copies taken beforehand
 * back.
 */
#include "annual/god_obl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "annual/honorar.h"
#include "calendar/annual_items.h"
#include "data/expr/object.h"
#include "frame/contribution_profile.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/calendar_limits.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::annual {

namespace fs = std::filesystem;
using data::Value;
using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// A missing field and a value that is not a date both give an empty Date, so callers need to test
// only isEmpty().
Date dateOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return Date();
    const Value& v = row[field];
    return v.isDate() ? v.asDate() : Date();
}

// Ends in a blank because GodObl adds the accrued sum straight after it.
constexpr std::string_view MsgDone = "Натрупването на данните за годшно облагане мина успешно. Натрупани са "
                                     "начисления на обща стойност ";

std::string yearText(int y)
{
    char b[16];
    std::snprintf(b, sizeof b, "%4d", y);
    return b;
}

// Filled with a blank, not a zero: March is " 3". samePeriod reads text periods back as numbers,
// so the padding does not affect the match.
std::string monthText(int m)
{
    char b[16];
    std::snprintf(b, sizeof b, "%2d", m);
    return b;
}

// For messages only: a value too wide for 20 characters falls back to std::to_string instead of
// leaving the message without a figure.
std::string money(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or(std::to_string(v))));
}

// The kinds are three characters with a leading blank, so they must be compared untrimmed; "89"
// would not match.
bool isCivilKind(std::string_view vid)
{
    return vid == " 89" || vid == " 90" || vid == " 95";
}

// A member of the contribution profile as stored expressions read it (Drw,
// Sol ...); 0 when the profile has no such member.
double profileValue(frame::ZFormc& z, std::string_view name)
{
    expr::Object* o = z.Doo ? z.Doo->expressionObject(z) : nullptr;
    if (!o)
        return 0;
    const int i = o->members().find(name);
    // A member that is not a property counts as absent, and so does a value that is not a number.
    if (i < 0 || o->members().at(i).kind != expr::MemberKind::Property)
        return 0;
    const Value v = o->members().at(i).read(o->self());
    return v.isNumber() ? v.asNumber() : 0;
}

// An item column as text: text as it stands, a number without decimals, else "".
std::string columnText(const payroll::Line& line, int c)
{
    const Value& v = line(c);
    if (v.isText())
        return std::string(text::trim(v.asText()));
    // The number comes right-aligned in 20 characters, so it is trimmed: 12.0 gives "12". One that
    // does not fit gives an empty text.
    if (v.isNumber())
        return std::string(text::trim(formatFixed(v.asNumber(), 20, 0).value_or("")));
    return {};
}

Value columnDate(const payroll::Line& line, int c)
{
    return Value(line.date(c));
}

// Names the person in error messages; empty parts leave no extra blank.
std::string personName(const data::Record& p)
{
    std::string n = trimmedOf(p, "zkName");
    for (const char* f : {"zkTate", "zkFamil"})
        if (const std::string s = trimmedOf(p, f); !s.empty())
            n += (n.empty() ? "" : " ") + s;
    return n;
}

// The employment fields that the main row and the December advance row share.
void employmentFields(data::Changes& row, const data::Record& p, const payroll::ObstSum& sm, const frame::ZPbl& ob)
{
    // A start date after the month's end is stored as empty: with a month ending on 31 March, 5
    // April is left out. The fields are appended to what the row already holds, and sm must be
    // computed for this same person, since Prag comes from it.
    const Date post = dateOf(p, "zpDataPost");
    row.insert(row.end(), {
                              {"Pol", Value(logicalOf(p, "zkPol"))},
                              {"VidOsig", Value(textOf(p, "zpVidOsig"))},
                              {"DogNom", Value(textOf(p, "zpDogNom"))},
                              {"DogDat", Value(dateOf(p, "zpDogDat"))},
                              {"Kateg", Value(textOf(p, "zpKateg"))},
                              {"Dlag", Value(textOf(p, "zpDlag"))},
                              {"LNkid", Value(textOf(p, "zpLNkid"))},
                              {"Prag", Value(sm.OMin)},
                              {"Spec_g", Value(numericOf(p, "zpSpec_G"))},
                              {"Spec_m", Value(numericOf(p, "zpSpec_M"))},
                              {"Spec_d", Value(numericOf(p, "zpSpec_D"))},
                              {"DataPost", Value(!post.isEmpty() && post > ob.EndDat ? Date() : post)},
                              {"DataNap", Value(dateOf(p, "zpDataNap"))},
                              {"RabVrem", Value(numericOf(p, "zpRabVrem"))},
                              {"OsnZap", Value(numericOf(p, "zpOsnZap"))},
                          });
}

// The copies of the two registers taken before they are changed.
class RegisterCopies {
public:
    // The process number in the folder's name keeps two running programs apart, and a folder left
    // under that name is cleared first. A copy that fails throws here, before either register is
    // changed.
    explicit RegisterCopies(const fs::path& firm) : m_dir(firm / ("~godobl" + std::to_string(::getpid())))
    {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* t : {"zDodGod", HonorarTable.data()}) {
            const fs::path p = data::tablePath(firm, t);
            const bool existed = fs::exists(p);
            if (existed)
                fs::copy_file(p, m_dir / p.filename(), fs::copy_options::overwrite_existing);
            // A table that was not there is noted as well, so that restore can remove it instead
            // of copying it back.
            m_entries.push_back({p, existed});
        }
    }
    ~RegisterCopies()
    {
        // The error code overload is used because a destructor that throws during unwinding would
        // end the program.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void restore()
    {
        // Errors are swallowed so that one table's failure does not keep the other from being
        // restored, and so that the caller can pass on the exception that started it.
        for (const Entry& e : m_entries) {
            std::error_code ec;
            if (e.existed)
                fs::copy_file(m_dir / e.path.filename(), e.path, fs::copy_options::overwrite_existing, ec);
            else
                fs::remove(e.path, ec);
        }
    }

private:
    struct Entry {
        fs::path path;
        bool existed;
    };
    fs::path m_dir;
    std::vector<Entry> m_entries;
};

// A row by field name in the table's field order, numbers rounded to the
// field's decimals; a field the table lacks is an error.
std::vector<kb::Scalar> tableRow(kb::dbf::Table& t, const data::Changes& row)
{
    // Starting from a blank record gives fields that the row does not name their blank values.
    std::vector<kb::Scalar> values = t.blankRecord();
    const auto& defs = t.fields();
    for (const auto& [name, value] : row) {
        const int at = t.fieldIndex(name);
        if (at < 0)
            throw data::FieldError("Няма поле " + name + " в " + t.path().filename().string());
        // A null leaves the field's blank value in place.
        if (value.isNull())
            continue;
        if (value.isNumber())
            values[static_cast<std::size_t>(at)] =
                roundHalfAway(value.asNumber(), defs[static_cast<std::size_t>(at)].decimals);
        else
            values[static_cast<std::size_t>(at)] = value.scalar();
    }
    return values;
}

// The period columns may be text or numeric; " 3" and 3 both match March. A value of another type
// counts as 0, which is no month.
bool samePeriod(const data::Record& r, std::string_view yearField, std::string_view monthField, int y, int m)
{
    auto part = [&](std::string_view f) {
        const Value& v = r[f];
        return v.isText() ? static_cast<int>(calendar::textNumber(v.asText())) : v.isNumber() ? static_cast<int>(v.asNumber()) : 0;
    };
    return part(yearField) == y && part(monthField) == m;
}

// Removes the period's rows and appends the new ones; an empty list just clears the period.
void replaceRows(kb::dbf::Table& t, std::string_view yearField, std::string_view monthField, int y, int m,
                 const std::vector<data::Changes>& rows)
{
    std::vector<std::vector<kb::Scalar>> values;
    values.reserve(rows.size());
    // All rows are converted before the table is touched, so an unknown field name throws while
    // the old rows are still there.
    for (const data::Changes& r : rows)
        values.push_back(tableRow(t, r));
    for (const data::Row& r : data::readRows(t))
        if (samePeriod(r.record, yearField, monthField, y, m))
            t.remove(r.recno);
    // Appending has to follow the removal: the new rows belong to the same period and would
    // otherwise be removed with the old.
    t.appendMany(values);
}

// The workbooks with their failures kept: a workbook that fails is told no
// more and what went wrong is said after the registers are written.
class GuardedWorkbooks final : public AccumWorkbooks {
public:
    explicit GuardedWorkbooks(AccumWorkbooks* inner) : m_inner(inner) {}
    void prepare(frame::ZFormc& z) override { guard([&] { m_inner->prepare(z); }); }
    void addPerson(frame::ZFormc& z) override { guard([&] { m_inner->addPerson(z); }); }
    std::string finish(frame::ZFormc& z) override
    {
        // A failure in finish itself is caught too, so the text returned is the first trouble of
        // the whole run or, without one, what the workbooks have to say.
        std::string said;
        guard([&] { said = m_inner->finish(z); });
        return m_trouble.empty() ? said : m_trouble;
    }

private:
    template <class Fn>
    void guard(Fn fn)
    {
        // After the first failure the inner object gets no more calls, and its first message is
        // the one kept.
        if (!m_trouble.empty())
            return;
        try {
            fn();
        } catch (const std::exception& e) {
            m_trouble = e.what();
        }
    }
    AccumWorkbooks* m_inner; // not owned
    std::string m_trouble;
};

// SeekKod counts from 1 and gives 0 or less for an unknown code, hence the k - 1 and the empty
// kind for a code not listed.
std::string earningKind(const frame::RekN& n, std::string_view code)
{
    const int k = n.SeekKod(code);
    return k > 0 ? n.Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

std::string deductionKind(const frame::RekU& u, std::string_view code)
{
    const int k = u.SeekKod(code);
    return k > 0 ? u.Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

// An unknown code is no absence, so no days are written for it.
bool isAbsence(const frame::RekN& n, std::string_view code)
{
    const int k = n.SeekKod(code);
    return k > 0 && n.Ots[static_cast<std::size_t>(k - 1)];
}

// What one person's rows are built from, beside the computed month in oSm.
struct PersonMonth {
    // Refers to the record in z.wzPerson, so a PersonMonth must not outlive that list or its row.
    const data::Record& p;
    std::string egn, who;
    std::string kind; // zpVidOsig
    // Starts as the month chosen for the run; earningTexts may replace it for a person of kind 14.
    PaymentPeriod paid;
    double advance = 0; // the advance of kind 060 (its column 7)
    // codes holds the earnings first and the deductions after them, in the same order as the
    // amounts in datN and datU; the row's Nach and Udrag tell where one group ends.
    std::string codes, datN, datU; // the items' codes and their days and amounts as the register's texts
    bool civil = false;            // a civil contract among the earnings
    // civilTax adds up deductions of the kinds 90, 95 and 97; taxable is set by deductionTexts.
    double civilTax = 0, taxable = 0;
};

// The person computed; the run stops naming the person when the month cannot be.
void computePerson(frame::ZFormc& z, std::size_t i, const std::string& who)
{
    // The row is selected before the sums run, and z.oSm then holds this person's month for all
    // that follows. A failure text is turned into an exception that ends the whole run, so one
    // person who cannot be computed leaves both registers as they were.
    payroll::ObstSum& sm = *z.oSm;
    z.wzPersonRow = i;
    sm.SumD();
    sm.SumA();
    if (!sm.failure().empty())
        throw std::runtime_error("Месецът на " + who + " не може да бъде изчислен: " + sm.failure());
}

double advanceOf(const frame::ZFormc& z)
{
    const payroll::ObstSum& sm = *z.oSm;
    double advance = 0;
    // The search does not stop at a match, so with several lines of kind 060 the last one's column
    // 7 is taken.
    for (int j = 0; j < sm.Broj_U; ++j)
        if (deductionKind(*z.oU, sm.Aku[static_cast<std::size_t>(j)].code()) == "060")
            advance = sm.Aku[static_cast<std::size_t>(j)].number(7);
    return advance;
}

// A person employed in the month, or with a total in it, and with an item.
bool inMonth(const frame::ZPbl& ob, const payroll::ObstSum& sm, const data::Record& p)
{
    const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
    // A total lets a person in even after leaving: for March, someone with zpDataNap on 20
    // February is out unless accruals or deductions are present.
    const bool hasTotal = sm.NachisSt != 0 || sm.UdrSt != 0;
    const bool leavesInMonth = !nap.isEmpty() && nap >= ob.BegDat && nap <= ob.EndDat;
    // All three must hold: not gone before the month unless there is a total; not starting after
    // it unless zpDataNap falls within it; and a total or at least one earning to store.
    return (nap.isEmpty() || nap >= ob.BegDat || hasTotal) &&
           (post.isEmpty() || post <= ob.EndDat || leavesInMonth) && (hasTotal || sm.Broj_N > 0);
}

// Built here and thrown by the callers, so earnings and deductions that are too wide read alike.
std::runtime_error tooWide(const payroll::Line& l, double amount, const std::string& who)
{
    return std::runtime_error("Сумата " + money(amount) + " на перо " + l.code() + " " + columnText(l, 2) + " на " +
                              who + " не се побира в 11 знака на регистъра за годишно облагане.");
}

// The earnings' codes, days and amounts; a civil contract's account date
// is the payment month of a person of kind 14.
void earningTexts(const frame::ZFormc& z, PersonMonth& pm)
{
    const payroll::ObstSum& sm = *z.oSm;
    for (int j = 0; j < sm.Broj_N; ++j) {
        const payroll::Line& l = sm.Akn[static_cast<std::size_t>(j)];
        // Each code takes the same fixed width, so the codes can be cut apart again without
        // separators.
        pm.codes += text::padRight(l.code(), calendar::AnnualCodeWidth);
        if (isCivilKind(earningKind(*z.oN, l.code()))) {
            pm.civil = true;
            const Date account = l.date(9);
            // The date replaces the payment month of the whole row, not just of this line; with
            // several such contracts the last dated one stands.
            if (pm.kind == "14" && !account.isEmpty())
                pm.paid = {account.year(), static_cast<int>(account.month())};
        }
        if (isAbsence(*z.oN, l.code())) {
            // An absence puts its days before its amount with nothing between them, so a reader
            // must know from the code whether days are there. Days that do not fit are an error,
            // since a wider text would shift all items after it.
            const auto days = calendar::annualDaysText(l.number(8));
            if (!days)
                throw std::runtime_error("Дните " + money(l.number(8)) + " на перо " + l.code() + " на " + pm.who +
                                         " не се побират в 2 знака на регистъра за годишно облагане.");
            pm.datN += *days;
        }
        const auto amount = calendar::annualAmountText(l.amount());
        if (!amount)
            throw tooWide(l, l.amount(), pm.who);
        pm.datN += *amount;
    }
}

// The deductions' codes and amounts, the civil contracts' tax, and the
// taxable income (before 2008 less the untaxed minimum for kind 96).
void deductionTexts(const frame::ZFormc& z, PersonMonth& pm)
{
    const payroll::ObstSum& sm = *z.oSm;
    // Runs after earningTexts: the codes go on behind the earnings', and the year test below needs
    // pm.paid in its final form.
    pm.taxable = sm.OblSum;
    for (int j = 0; j < sm.Broj_U; ++j) {
        const payroll::Line& l = sm.Aku[static_cast<std::size_t>(j)];
        pm.codes += text::padRight(l.code(), calendar::AnnualCodeWidth);
        const auto amount = calendar::annualAmountText(l.amount());
        if (!amount)
            throw tooWide(l, l.amount(), pm.who);
        pm.datU += *amount;
        const std::string vid = deductionKind(*z.oU, l.code());
        if (vid == " 90" || vid == " 95" || vid == " 97")
            pm.civilTax += l.amount();
        // Worked out from sm.OblSum each time, so a second line of kind 96 does not take the
        // minimum off twice. With NeobMes 200, a sum of 500 leaves 100 and a sum of 300 leaves 0.
        if (pm.paid.year < 2008 && vid == " 96")
            pm.taxable = std::max(0.0, sm.OblSum - 2 * z.oOb->NeobMes);
    }
}

// The person's zDodGod row of the payment month.
data::Changes annualRow(frame::ZFormc& z, const PersonMonth& pm, bool moveAdvance)
{
    const frame::ZPbl& ob = *z.oOb;
    const payroll::ObstSum& sm = *z.oSm;
    const data::Record& p = pm.p;
    const std::string& kind = pm.kind;
    // The register holds each long text in two fields, GodDatN and GodDtN1 for earnings, GodDatU
    // and GodDtU1 for deductions.
    const auto [datN1, datN2] = calendar::splitAnnualText(pm.datN);
    const auto [datU1, datU2] = calendar::splitAnnualText(pm.datU);

    // God and Mes are the month of payment, while ZaGod and ZaMes further down are the month
    // worked. replaceAccumMonth finds the rows by the second pair, so a month paid later is still
    // replaced as a whole.
    data::Changes row = {
        {"God", Value(yearText(pm.paid.year))},
        {"Mes", Value(monthText(pm.paid.month))},
        {"Egn", Value(pm.egn)},
        {"Zveno", Value(textOf(p, "zpParent"))},
    };
    employmentFields(row, p, sm, ob);
    // The source changes with the year worked: Boln_Noi from 2005, KzoBB before. The same value
    // goes into KzoBb and into the sum GodOsg.
    const double bb = ob.CurGod >= 2005 ? sm.Boln_Noi : sm.KzoBB;
    // Reads the profile as z.Doo->Izch left it, so addPersonRows calls that first.
    auto pr = [&](const char* name) { return Value(profileValue(z, name)); };
    double btVaz = sm.BtVaz;
    // Kinds 10 and 27 always store 0; kind 12 stores 0 only when its taxable income is not above
    // zero. Other kinds keep the computed value.
    if ((kind == "10" || kind == "12" || kind == "27") && !(kind == "12" && pm.taxable > 0))
        btVaz = 0;
    // What is taken off here is what advanceRow stores, so the two rows add up to the taxable
    // income: 900 with an advance of 300 gives 600 and 300.
    const double oblDoh = pm.taxable - (moveAdvance ? pm.advance : 0);
    row.insert(row.end(), {
                              {"OblDoh", Value(oblDoh)},
                              {"Lov", Value(sm.OsgDoo + sm.OsgPkb)},
                              {"Zzb", Value(sm.OsgDzpo)},
                              {"Dov", Value(sm.OsgZzo + sm.OsgZoC)},
                              {"DodMes", Value(sm.IzDod)},
                              {"OblDr", Value(sm.DrOblDoh)},
                              {"LovDr", Value(sm.DrLDOO)},
                              {"ZzbDr", Value(sm.DrLPKB)},
                              {"DovDr", Value(sm.DrLZO)},
                              {"DodDr", Value(sm.DrDOD)},
                              {"RbDnMs", Value(sm.RabDni)},
                              {"OtDnMs", Value(sm.OtrabDni)},
                              {"GodOsg", Value(sm.KzoOb + bb + sm.KzoSr + sm.Kzo22)},
                              {"GodOsgDr", Value(sm.ZaplZap)},
                              {"Nach", Value(sm.Broj_N)},
                              {"Udrag", Value(sm.Broj_U)},
                              {"GodPer", Value(pm.codes)},
                              {"GodDatN", Value(datN1)},
                              {"GodDtN1", Value(datN2)},
                              {"GodDatU", Value(datU1)},
                              {"GodDtU1", Value(datU2)},
                              {"KzoBb", Value(bb)},
                              {"KzoOb", Value(sm.KzoOb + sm.Kzo22)},
                              {"KzoSR", Value(sm.KzoSr)},
                              {"ZzoOb", Value(sm.ZzoOb)},
                              {"ZzoBb", Value(sm.ZzoBB)},
                              {"ZzoMz", Value(sm.ZzoMz)},
                              {"RabDrw", pr("Drw")},
                              {"RabSol", pr("Sol")},
                              {"RabSrb", pr("Srb")},
                              {"RabFpk", pr("Fpk")},
                              {"RabPrff", pr("Prff")},
                              {"RabUnf", pr("Unf")},
                              {"RabZsr1", kind == "12" ? Value(0.0) : pr("Zsr1")},
                              {"RabZsr2", pr("Zsr2")},
                              {"RabZsr3", pr("Zsr3")},
                              {"ZaGod", Value(yearText(ob.CurGod))},
                              {"ZaMes", Value(monthText(ob.CurMes))},
                              {"Dobo", Value(sm.OsgDob)},
                              {"DoboDr", Value(sm.DrDobO)},
                              {"Cl20", Value(sm.Dod20)},
                              {"Cl6", Value(sm.SumCl6)},
                              {"Cl7", Value(sm.SumCl7)},
                              {"Cl67", Value(sm.SumCOl)},
                              {"DobZ", Value(sm.OsgDobZ)},
                              {"DobZDr", Value(sm.DrDobZ)},
                              {"PtGvrs", pr("PtGvrs")},
                              {"IzvTrud", Value(sm.IzvChas)},
                              {"Pr_Tzpb", Value(sm.ProcTzp)},
                              {"BtVaz", Value(btVaz)},
                              {"RNpOtp", Value(kind == "90" ? 0.0 : sm.RNpOtp + sm.NOtpDopal)},
                              {"PrUchF", Value(sm.Uchitel ? ob.PrUchF : 0.0)},
                          });
    return row;
}

// The advance moved into the closing year: a row of the month worked with
// the advance as its taxable income.
data::Changes advanceRow(const frame::ZFormc& z, const PersonMonth& pm)
{
    // ZaGod and ZaMes match those of the main row, so accumulating the month again replaces both.
    // Nach and Udrag are 0 because the row carries no item texts.
    const frame::ZPbl& ob = *z.oOb;
    data::Changes a = {
        {"God", Value(yearText(ob.CurGod))},
        {"Mes", Value(monthText(ob.CurMes))},
        {"Egn", Value(pm.egn)},
        {"Zveno", Value(textOf(pm.p, "zpParent"))},
    };
    employmentFields(a, pm.p, *z.oSm, ob);
    a.insert(a.end(), {{"OblDoh", Value(pm.advance)},
                       {"Nach", Value(0)},
                       {"Udrag", Value(0)},
                       {"ZaGod", Value(yearText(ob.CurGod))},
                       {"ZaMes", Value(monthText(ob.CurMes))}});
    return a;
}

// A Honorar row to each civil contract with its period; the first carries
// the tax and the contributions of the person's month.
void addHonorarRows(const frame::ZFormc& z, const PersonMonth& pm, AccumRows& out)
{
    const frame::ZPbl& ob = *z.oOb;
    const payroll::ObstSum& sm = *z.oSm;
    // The contributions belong to the person's month and not to one contract, so they are summed
    // once over all profile entries, employer and employee apart.
    double employer = 0, employee = 0;
    for (const frame::ProfileEntry& e : z.Doo->entries()) {
        employer += e.erAmt;
        employee += e.eeAmt;
    }
    bool first = true;
    for (int j = 0; j < sm.Broj_N; ++j) {
        const payroll::Line& l = sm.Akn[static_cast<std::size_t>(j)];
        // A contract without a date in column 12 gets no row, though its amount still stands in
        // the zDodGod row.
        if (!isCivilKind(earningKind(*z.oN, l.code())) || !l(12).isDate())
            continue;
        std::string vidDst = columnText(l, 14);
        // An income kind left blank is stored as "01".
        if (vidDst.empty())
            vidDst = "01";
        out.honorar.push_back({
            {"God", Value(yearText(ob.CurGod))},
            {"Mes", Value(monthText(ob.CurMes))},
            {"zParent", Value(textOf(pm.p, "zpParent"))},
            {"Egn", Value(pm.egn)},
            {"VidOsg", Value(textOf(pm.p, "zpVidOsig"))},
            {"DogNom", Value(columnText(l, 6))},
            {"DogDat", columnDate(l, 7)},
            {"SkaNom", Value(columnText(l, 8))},
            {"SkaDat", columnDate(l, 9)},
            {"PerOt", columnDate(l, 12)},
            {"PerDo", columnDate(l, 13)},
            {"DatPrev", columnDate(l, 15)},
            {"VidDst", Value(vidDst)},
            {"Suma", Value(l.amount())},
            {"DOD", Value(first ? pm.civilTax : 0.0)},
            {"OsgR", Value(first ? employer : 0.0)},
            {"OsgL", Value(first ? employee : 0.0)},
        });
        // Cleared only after a row is stored, so contracts skipped above do not use up the first
        // place. With contracts of 400 and 600 and a tax of 80, the rows carry 80 and 0, and their
        // sum stays right.
        first = false;
    }
}

// The rows of the person at row i, when the person belongs in the month;
// false when not.
bool addPersonRows(frame::ZFormc& z, std::size_t i, PaymentPeriod payment, bool moveAdvance, AccumRows& out)
{
    const frame::ZPbl& ob = *z.oOb;
    const data::Record& p = (*z.wzPerson)[i];
    // The members after the record start from their defaults and are filled step by step below.
    PersonMonth pm{p};
    pm.egn = textOf(p, "zpEgn");
    pm.who = std::string(text::trim(pm.egn)) + " " + personName(p);
    // Comes before the membership test, because inMonth reads the totals that this computes.
    computePerson(z, i, pm.who);
    pm.advance = advanceOf(z);
    if (!inMonth(ob, *z.oSm, p))
        return false;
    // Works the profile for the year of the month worked; annualRow and addHonorarRows both read
    // its results.
    z.Doo->Izch(std::to_string(ob.CurGod));
    pm.kind = trimmedOf(p, "zpVidOsig");
    pm.paid = payment;
    // These two calls must keep this order, and both must precede annualRow, which stores the
    // texts and the taxable income they leave in pm.
    earningTexts(z, pm);
    deductionTexts(z, pm);
    out.annual.push_back(annualRow(z, pm, moveAdvance));
    // Without an advance there is nothing to move, so the person has one row even when the move
    // was agreed.
    if (moveAdvance && pm.advance != 0)
        out.annual.push_back(advanceRow(z, pm));
    if (pm.civil)
        addHonorarRows(z, pm, out);
    return true;
}

} // namespace

AccumRows buildAccumRows(frame::ZFormc& z, PaymentPeriod payment, bool advanceIntoClosingYear,
                         AccumWorkbooks* workbooks)
{
    AccumRows out;
    const payroll::ObstSum& sm = *z.oSm;
    // Leaves z.wzPersonRow on the last person tried; GodObl puts the user's selection back.
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        if (!addPersonRows(z, i, payment, advanceIntoClosingYear, out))
            continue;
        // Called while z still holds this person's figures; the next turn overwrites them.
        if (workbooks)
            workbooks->addPerson(z);
        // Only persons with rows count, so the closing message's sums agree with what was stored.
        out.accrued += sm.NachisSt;
        out.deducted += sm.UdrSt;
    }
    return out;
}

void replaceAccumMonth(const fs::path& firm, int year, int month, const AccumRows& rows,
                       const std::shared_ptr<kb::dbf::Io>& io)
{
    // Done before the copies are taken, so a Honorar made here counts as existing and a later
    // failure puts it back empty instead of removing it.
    if (!data::tableExists(firm, HonorarTable))
        CreateHon(firm);
    RegisterCopies copies(firm);
    try {
        kb::dbf::OpenOptions options;
        // Both tables are held exclusively while their rows are removed and appended.
        options.access = kb::dbf::Access::Exclusive;
        options.io = io;
        kb::dbf::Table annual = data::openTable(firm, "zDodGod", options);
        kb::dbf::Table honorar = data::openTable(firm, HonorarTable, options);
        replaceRows(honorar, "God", "Mes", year, month, rows.honorar);
        replaceRows(annual, "ZaGod", "ZaMes", year, month, rows.annual);
    } catch (...) {
        // The tables opened inside the try are already closed at this point, as unwinding destroys
        // them before the handler runs, so the copies go over closed files. The exception is then
        // passed on for GodObl to report.
        copies.restore();
        throw;
    }
}

GodOblResult GodObl(frame::ZFormc& z, const GodOblHooks& hooks)
{
    GodOblResult result;
    // Ties the tool change to scope: off now and on again at each way out, early returns included.
    struct Toolbar {
        const GodOblHooks& h;
        explicit Toolbar(const GodOblHooks& hooks) : h(hooks)
        {
            if (h.changeTool)
                h.changeTool(false);
        }
        ~Toolbar()
        {
            if (h.changeTool)
                h.changeTool(true);
        }
    } toolbar(hooks);
    frame::Prompter& prompter = z.prompter();
    const frame::ZPbl& ob = *z.oOb;
    // Refused in advance mode before anything is asked or changed; ran stays false.
    if (z.oSm->SprAvans) {
        prompter.message(MsgAdvanceMode, frame::Icon::Stop, TitleAdvanceMode);
        return result;
    }
    std::optional<PaymentPeriod> payment;
    // For months from 2005 the user gives a full date, of which year and month are used; earlier
    // months are asked for by month, with the next one proposed.
    if (ob.CurGod > 2004) {
        if (hooks.askPaymentDate)
            if (const std::optional<Date> d = hooks.askPaymentDate(); d && !d->isEmpty())
                payment = PaymentPeriod{d->year(), static_cast<int>(d->month())};
    } else if (hooks.askPaymentMonth) {
        // December 2003 proposes January 2004, while March 2003 proposes April 2003.
        const PaymentPeriod next = ob.CurMes == 12 ? PaymentPeriod{ob.CurGod + 1, 1}
                                                   : PaymentPeriod{ob.CurGod, ob.CurMes + 1};
        payment = hooks.askPaymentMonth(next);
    }
    // No hook, no answer or an empty date ends the run without any change.
    if (!payment)
        return result;
    bool moveAdvance = false;
    // Asked only when December is paid in a later month. Counting in months makes the years
    // comparable: December 2023 is 24288 and January 2024 is 24289, so the question comes up.
    if (ob.CurMes == 12 && payment->year * 12 + payment->month > ob.CurGod * 12 + ob.CurMes)
        moveAdvance = prompter.ask("Желаете ли аванса от заплатата за м. Декември да бъде включен, като доход за " +
                                       std::to_string(ob.CurGod) + " г. и да бъде изключен от дохода за " +
                                       std::to_string(payment->year) + " г. ?",
                                   frame::Answer::Yes, frame::Icon::Question) == frame::Answer::Yes;
    // Computing moves z.wzPersonRow through the list, so the selection is kept and put back on
    // success and failure alike.
    const std::optional<std::size_t> selected = z.wzPersonRow;
    std::optional<GuardedWorkbooks> workbooks;
    if (hooks.workbooks)
        workbooks.emplace(hooks.workbooks);
    try {
        if (workbooks)
            workbooks->prepare(z);
        const AccumRows rows = buildAccumRows(z, *payment, moveAdvance, workbooks ? &*workbooks : nullptr);
        z.wzPersonRow = selected;
        {
            kb::dbf::OpenOptions options;
            options.io = hooks.io;
            // Written only after every person has been computed, so a month that cannot be
            // computed leaves zKalen alone. The block closes the table before the registers are
            // opened.
            kb::dbf::Table kalen = data::openTable(z.firmFolder, "zKalen", options);
            monthcycle::writeCalendarLimits(kalen, ob, ob.CurGod, ob.CurMes);
        }
        replaceAccumMonth(z.firmFolder, ob.CurGod, ob.CurMes, rows, hooks.io);
        result.ran = true;
        result.rows = static_cast<int>(rows.annual.size());
        result.honorar = static_cast<int>(rows.honorar.size());
        result.accrued = rows.accrued;
        result.deducted = rows.deducted;
    } catch (const std::exception& e) {
        // Whatever failed above ends here with a message instead of an exception; callers see
        // failed set and ran depending on how far the run came.
        z.wzPersonRow = selected;
        if (hooks.pozLice)
            hooks.pozLice();
        result.failed = true;
        prompter.message(e.what(), frame::Icon::Stop, frame::TitleError);
        return result;
    }
    // Finished only once the registers are written, so a workbook that fails cannot undo the
    // accumulation.
    const std::string workbookTrouble = workbooks ? workbooks->finish(z) : std::string();
    if (hooks.pozLice)
        hooks.pozLice();
    // The currency follows the month worked, not the month of payment.
    const std::string unit(frame::currencyOf(ob.CurGod, ob.CurMes).glued);
    prompter.message(std::string(MsgDone) + money(result.accrued) + unit + " и удръжки - " + money(result.deducted) +
                         unit,
                     frame::Icon::Information, TitleAccumDone);
    // Told apart from the success message, because the registers are complete whatever became of
    // the workbooks.
    if (!workbookTrouble.empty())
        prompter.message(workbookTrouble, frame::Icon::Exclamation);
    return result;
}

} // namespace kb::annual
