/*
 * Links procedures called by name to the person-month, the day map, the fund sums and the profile,
 * all reached through the form z. The procedures keep no state of their own: a result goes back as
 * the return value, into WorkX of the month or into a box of the open dialog that is looked up by
 * name. findEmployment turns a key into a row of wzPerson, and Izch_DA moves there before SumD and
 * then SumA run. ChkBolRab and agreedDailyPay read sums that an accrual pass is still gathering,
 * so their answer depends on when a formula calls them.
 */
#include "payroll/services.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "calendar/calendar_store.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/nach_otp.h"
#include "calendar/statutory_rules.h"
#include "data/expr/eval_error.h"
#include "data/expr/object.h"
#include "frame/contribution_profile.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

using namespace Internal;

namespace {

// A box of the open dialog: a property of its own, or a control whose Value
// it is.
struct Box {
    // The object whose self() is passed to the member's get and set: the dialog, or the control
    // that holds Value.
    expr::Object* owner = nullptr;
    // Not owned: it points into the owner's member list, so a Box is used at once and never
    // stored.
    const expr::Member* member = nullptr;
};

// Tries the name as a property of the dialog, then as an object with a Value property. A null
// dialog, an unknown name and an object without Value all give nothing, and the caller decides
// what that means: boxValue passes it on, setBox throws.
std::optional<Box> findBox(expr::Object* dialog, std::string_view name)
{
    if (!dialog)
        return std::nullopt;
    const expr::Members& m = dialog->members();
    const int i = m.find(name);
    if (i < 0)
        return std::nullopt;
    const expr::Member& mem = m.at(i);
    if (mem.kind == expr::MemberKind::Property)
        return Box{dialog, &mem};
    if (mem.kind != expr::MemberKind::Object)
        return std::nullopt;
    expr::Object* control = mem.object(dialog->self());
    if (!control)
        return std::nullopt;
    const int v = control->members().find("Value");
    if (v < 0 || control->members().at(v).kind != expr::MemberKind::Property)
        return std::nullopt;
    return Box{control, &control->members().at(v)};
}

std::optional<data::Value> boxValue(expr::Object* dialog, std::string_view name)
{
    const auto b = findBox(dialog, name);
    if (!b)
        return std::nullopt;
    return b->member->get(b->owner->self());
}

// Unlike the reading helpers, this one raises an error for a missing or read-only box, so a
// computed value is not dropped in silence.
void setBox(expr::Object* dialog, std::string_view name, const data::Value& value)
{
    const auto b = findBox(dialog, name);
    if (!b)
        throw expr::ProcedureError("Диалогът няма поле " + std::string(name) + ".", expr::ErrorKind::UnknownMember,
                                   std::string(name));
    if (!b->member->set)
        throw expr::ProcedureError("Полето " + std::string(name) + " на диалога не може да се променя.",
                                   expr::ErrorKind::NotWritable, std::string(name));
    b->member->set(b->owner->self(), value);
}

// A missing box and a box without a number both read as 0. chosenKind relies on this: item 0 means
// that no line is being changed.
double boxNumber(expr::Object* dialog, std::string_view name)
{
    const auto v = boxValue(dialog, name);
    return v && v->isNumber() ? v->asNumber() : 0.0;
}

Date boxDate(expr::Object* dialog, std::string_view name)
{
    const auto v = boxValue(dialog, name);
    return v && v->isDate() ? v->asDate() : Date();
}

// The accrual kind chosen in the item editor: the list's item id, else the
// kind of the line being changed.
const calendar::AccrualKind* chosenKind(frame::ZFormc& z, const DayMapKinds& kinds)
{
    const frame::RekN& kn = accrualKinds(z);
    // Stays 0 unless every step down to a numeric ListItemID succeeds, so a dialog without the
    // list simply falls through to the Item box.
    int index = 0;
    if (z.oVh) {
        const int c = z.oVh->members().find("Combo1");
        if (c >= 0 && z.oVh->members().at(c).kind == expr::MemberKind::Object)
            if (expr::Object* combo = z.oVh->members().at(c).object(z.oVh->self())) {
                const int id = combo->members().find("ListItemID");
                if (id >= 0) {
                    const data::Value v = combo->members().at(id).get(combo->self());
                    if (v.isNumber())
                        index = static_cast<int>(v.asNumber());
                }
            }
    }
    // List ids count from 1 and the kinds from 0: id 3 takes Kod[2].
    if (index >= 1 && index <= kn.Br)
        return kinds.find(kn.Kod[static_cast<std::size_t>(index - 1)]);
    // Also counted from 1. An item of 0 or beyond the last line leaves no kind, and the result is
    // null.
    const int item = static_cast<int>(boxNumber(z.oVh, "Item"));
    const ObstSum& sm = personMonth(z);
    if (item >= 1 && static_cast<std::size_t>(item) <= sm.Akn.size())
        return kinds.find(sm.Akn[static_cast<std::size_t>(item - 1)].code());
    return nullptr;
}

} // namespace

// Answers from an index of the rows when the indexed row still holds the key, and otherwise
// compares the rows one by one from the first.
std::optional<std::size_t> ObstSum::findEmployment(std::string_view key)
{
    const data::Cursor* cursor = m_z->wzPerson.get();
    if (!cursor)
        return std::nullopt;
    // The key is the personal number in 10 characters and the unit key in 6;
    // trailing blanks of either part carry no meaning.
    const std::string_view egn = text::trimRight(key.substr(0, std::min<std::size_t>(key.size(), 10)));
    // A key of 10 characters or fewer has an empty unit part, which fits only rows whose zpParent
    // is blank.
    const std::string_view parent = text::trimRight(key.size() > 10 ? key.substr(10, 6) : std::string_view());
    if (key.size() > 16 && !text::trim(key.substr(16)).empty())
        return std::nullopt;
    auto matches = [&](const data::Record& r) {
        const data::Value& e = r["zpEgn"];
        const data::Value& p = r["zpParent"];
        return e.isText() && p.isText() && text::trimRight(e.asText()) == egn && text::trimRight(p.asText()) == parent;
    };
    // The separator keeps the parts apart: "12" with "3" and "1" with "23" would otherwise give
    // the same index key.
    auto indexKey = [](std::string_view e, std::string_view p) {
        std::string k(text::trimRight(e));
        k += '\x1f';
        k += text::trimRight(p);
        return k;
    };
    // The index is built once per cursor and checked at each hit, so a cursor
    // rebuilt under it is noticed.
    if (m_indexed != cursor || m_indexedSize != cursor->size()) {
        m_rowIndex.clear();
        for (std::size_t i = 0; i < cursor->size(); ++i) {
            const data::Record& r = (*cursor)[i];
            m_rowIndex.emplace(indexKey(text(r, "zpEgn"), text(r, "zpParent")), i); // the first one stays
        }
        m_indexed = cursor;
        m_indexedSize = cursor->size();
    }
    // The row is compared again because a key edited in place changes neither the cursor's address
    // nor its size.
    const auto it = m_rowIndex.find(indexKey(egn, parent));
    if (it != m_rowIndex.end() && it->second < cursor->size() && matches((*cursor)[it->second]))
        return it->second;
    // A miss or an outdated hit drops the index, so the next call builds it anew, while this one
    // falls back on the scan.
    m_indexed = nullptr;
    for (std::size_t i = 0; i < cursor->size(); ++i)
        if (matches((*cursor)[i]))
            return i;
    return std::nullopt;
}

// Gives a daily amount: BazaBol over BazaBolD, raised to the agreed daily pay where the rule at
// the start date has that floor. With 1000 over 20 days the average is 50; an agreed pay of 55
// gives 55 with the floor and 50 without it. With no days in the base the agreed pay stands alone.
double ObstSum::ChkBolRab(expr::CallContext* ctx)
{
    const data::Record* row = personRow(*m_z);
    // Service of 5 months or less gives 0; 0 years and 6 months is the shortest that passes.
    if (!row || num(*row, "zpStag_G") * 12 + num(*row, "zpStag_M") <= 5)
        return 0;
    // The amount formula sets OtDate from the sick line's first day before it
    // calls here; the rule is that of the incapacity's start.
    Date start = OtDate;
    if (start.isEmpty()) {
        const frame::ZPbl& ob = params(*m_z);
        start = Date::fromYmd(ob.CurGod, static_cast<unsigned>(ob.CurMes), 1).value_or(Date());
    }
    const bool floor = calendar::employerSickRule(start).agreedPayFloor;
    // Leaves before agreedDailyPay, so the class-pay formula is not evaluated where it cannot
    // change the result.
    if (BazaBolD > 0 && !floor)
        return BazaBol / BazaBolD;
    const double agreed = agreedDailyPay(ctx, start);
    return BazaBolD > 0 ? std::max(BazaBol / BazaBolD, agreed) : agreed;
}

// Adds a full month's class pay to the base pay and spreads both over RabDni: 2000 and 200 over 20
// days give 110.
double ObstSum::agreedDailyPay(expr::CallContext* ctx, const Date& start)
{
    const data::Record* row = personRow(*m_z);
    if (!row || RabDni == 0)
        return 0;
    // A raise from a day of this month is the agreed pay of an incapacity
    // that starts on or after that day.
    double base = num(*row, "zpOsnZap");
    bool raised = false;
    if (LNewZap && NewZap != 0) {
        if (const int change = It_VidN("00*"); change > 0) {
            // Column 9 of the '00*' line is the day of the raise. A raise from the 15th does not
            // touch an incapacity from the 10th, which keeps zpOsnZap.
            const Date from = Akn[static_cast<std::size_t>(change - 1)].date(9);
            raised = !from.isEmpty() && !start.isEmpty() && from <= start;
        }
    }
    if (raised)
        base = NewZap;
    // Line numbers count from 1, with 0 for none. Kind '005' is looked for only when '006' is
    // absent, so one line at most gives the class pay.
    int line = It_VidN("006");
    if (line == 0)
        line = It_VidN("005");
    double classPay = 0;
    if (line > 0) {
        const frame::RekN& kn = accrualKinds(*m_z);
        const int k = accrualKind(Akn[static_cast<std::size_t>(line - 1)].code());
        const std::string& formula = kn.Mak[static_cast<std::size_t>(k - 1)];
        // A full month's class pay: the formula with every working day worked
        // at the agreed daily rate.
        const double worked = OtrabDni;
        // The pass that called here goes on using OtrabDni and Stavka, so both are put back even
        // when the formula throws.
        const double rate = Stavka;
        OtrabDni = RabDni;
        if (raised)
            Stavka = roundHalfAway(base / RabDni, 8);
        try {
            data::Value v;
            // Inside an expression the formula runs in the caller's context; without one it runs
            // in the form's host over the month's own variables.
            if (ctx) {
                v = ctx->evaluate(formula);
            } else {
                frame::ExpressionHost& host = frame::expressions(*m_z);
                v = host.evaluator().evaluate(formula, host.environment(&m_vars));
            }
            classPay = v.isNumber() ? v.asNumber() : 0;
        } catch (...) {
            OtrabDni = worked;
            Stavka = rate;
            throw;
        }
        OtrabDni = worked;
        Stavka = rate;
    }
    return (base + classPay) / RabDni;
}

std::string Izch_DA(frame::ZFormc& z, std::string_view key)
{
    ObstSum& sm = personMonth(z);
    const auto row = sm.findEmployment(key);
    if (!row)
        return {};
    // The row is set first, because the computations take their person from it. SumD then loads
    // the month that SumA computes, so these three steps keep their order.
    z.wzPersonRow = *row;
    sm.SumD();
    sm.SumA();
    return {};
}

// Gathers the lines, the kinds and the person's data for ValDo and writes cDn only when it accepts
// the period. Without an open dialog the answer is false and nothing is checked.
bool Chk_Ots(frame::ZFormc& z, bool everyDayWorking)
{
    if (!z.oVh)
        return false;
    ObstSum& sm = personMonth(z);
    calendar::Kalen& kal = dayMap(z);
    const frame::ZPbl& ob = params(z);
    const Date from = boxDate(z.oVh, "cOt");
    const Date to = boxDate(z.oVh, "cDo");

    // check keeps a pointer to kinds, which is built on index, so both must live until ValDo has
    // returned.
    Internal::CodeIndex index;
    DayMapKinds kinds(accrualKinds(z), index);
    std::vector<calendar::AccrualLine> lines;
    for (const Line& l : sm.Akn)
        lines.push_back({l.code(), l.number(8), l.date(9), l.date(10)});
    calendar::AbsenceCheck check;
    check.period = calendar::FirmPeriod::of(ob.CurGod, ob.CurMes);
    check.period.MinZapl = ob.MinZapl;
    check.period.PrTzPb = ob.PrTzPb;
    check.kind = chosenKind(z, kinds);
    check.mode = static_cast<int>(boxNumber(z.oVh, "Mode"));
    check.item = static_cast<int>(boxNumber(z.oVh, "Item"));
    check.lines = lines;
    check.kinds = &kinds;
    check.bolOtrab = sm.BolOtrab;
    if (const data::Record* row = personRow(z)) {
        check.leavingDate = date(*row, "zpDataNap");
        check.calendarKind = text(*row, "zpKod_Kal");
        check.insuredKind = text(*row, "zpVidOsig");
    }
    const std::filesystem::path folder = z.firmFolder;
    // Copied before the day string may be replaced below, so the callback counts with the real
    // calendar even while every day is marked as working.
    const std::string loaded = kal.VidDen;
    const calendar::FirmPeriod period = check.period;
    check.workingDays = [folder, period, loaded](const Date& a, const Date& b, std::string_view kind) {
        return calendar::FRDnNoKal(folder, period, loaded, a, b, kind);
    };

    const std::string kept = kal.VidDen;
    // With all days at '1', a period from the 5th to the 11th counts 7 days, weekend included.
    if (everyDayWorking)
        kal.VidDen = std::string(kept.size(), '1');
    bool ok = false;
    try {
        ok = kal.ValDo(from, to, check, z.prompter());
        if (ok)
            setBox(z.oVh, "cDn", data::Value(static_cast<double>(kal.DniOts(from, to))));
    } catch (...) {
        // ValDo can throw, and so can setBox when the dialog has no cDn; the shared day map must
        // not keep the replaced string.
        kal.VidDen = kept;
        throw;
    }
    kal.VidDen = kept;
    return ok;
}

bool Chk_PlN(frame::ZFormc& z, std::string_view egn, std::string_view god)
{
    const int days = calendar::remainingLeaveDays(z.firmFolder, egn, god);
    // A negative balance is shown as 0.
    if (z.oVh)
        setBox(z.oVh, "cDn", data::Value(static_cast<double>(std::max(days, 0))));
    return true;
}

bool ChkSrBol(frame::ZFormc& z)
{
    ObstSum& sm = personMonth(z);
    const double avg = sm.SrBolN(false);
    // WorkX gets the average even when no dialog is open.
    sm.WorkX = data::Value(avg);
    if (z.oVh)
        setBox(z.oVh, "cSr", data::Value(avg));
    return true;
}

// The base month's gross is converted before it is averaged. Both months are passed as year * 12 +
// month, which makes March 2024 24291.
bool ChkSrGot(frame::ZFormc& z)
{
    ObstSum& sm = personMonth(z);
    const data::Record* row = personRow(z);
    const double hours = row ? num(*row, "zpRabVrem") : 0;
    // The base month's gross in the currency of the month computed.
    const double gross = frame::amountForPeriod(sm.GOtpBrut, static_cast<int>(sm.GOtpGod) * 12 + static_cast<int>(sm.GOtpMes),
                                                params(z).CurGod * 12 + params(z).CurMes);
    const double avg = calendar::IzcSrGot(params(z).MinZapl, sm.GOtpRabD, sm.GOtpOtrD, gross, hours);
    sm.WorkX = data::Value(avg);
    if (z.oVh)
        setBox(z.oVh, "cSr", data::Value(avg));
    return true;
}

double SumNpl(frame::ZFormc& z)
{
    const ObstSum& sm = personMonth(z);
    return sm.DniNePL + sm.DniNePR + sm.DniNePD;
}

void FNatrFnd(frame::ZFormc& z)
{
    funds(z).NatrObS();
}

void FNulFndS(frame::ZFormc& z)
{
    funds(z).NulObS();
}

void FNulFndN(frame::ZFormc& z)
{
    funds(z).NulObN();
}

std::string FStrFnd(frame::ZFormc& z, std::string_view array, std::string_view side)
{
    const calendar::Fondove& f = funds(z);
    const std::vector<double>* sums = nullptr;
    if (text::equalsNoCase(array, "FndS"))
        sums = &f.fndS;
    else if (text::equalsNoCase(array, "ObS"))
        sums = &f.ObS;
    else if (text::equalsNoCase(array, "ObSN"))
        sums = &f.ObSN;
    else
        throw std::invalid_argument("Няма масив " + std::string(array) + " на фондовете.");
    const std::string_view s = text::trim(side);
    const bool accruals = s == "0";
    std::string out;
    // fndK, fndI and the sums run in step: one index is one fund in all of them.
    for (std::size_t i = 0; i < f.fndK.size() && i < sums->size(); ++i) {
        // The first character of fndK is the side, the same key that addFund builds for the person
        // sums.
        if (f.fndK[i].empty() || std::string_view(f.fndK[i]).substr(0, 1) != s || (*sums)[i] == 0)
            continue;
        out += f.fndI[i];
        out += accruals ? "       " : " ";
        // When formatFixed gives no text, 11 asterisks keep the column width.
        out += formatFixed((*sums)[i], 11, 2).value_or(std::string(11, '*'));
        out += "\r\n";
    }
    return out;
}

double fNatrDec(frame::ZFormc& z, std::string_view kind, int n, std::string_view list)
{
    if (!z.Doo)
        return 0;
    double total = 0;
    for (const frame::ProfileEntry& p : z.Doo->entries()) {
        if (text::trim(p.Vid) != text::trim(kind))
            continue;
        bool match = false;
        if (n == 0) {
            match = text::trim(p.Fond) == text::trim(list);
        } else {
            // Code k takes characters 6k to 6k + 5 of the list. The loop ends at the first match,
            // so a code listed twice does not add the row twice.
            for (int k = 0; k < n && !match; ++k)
                match = text::substr(list, static_cast<std::size_t>(6 * k), 6) == text::padRight(p.Paragraf, 6);
        }
        if (match)
            total += p.erAmt + p.eeAmt;
    }
    return total;
}

void FNatrPrf(frame::ZFormc& z)
{
    if (!z.Doo || z.Doo->rowCount() == 0)
        return;
    // Izch goes first, so that NatrObS adds this person's amounts and not those of the person
    // before.
    z.Doo->Izch(std::to_string(params(z).CurGod));
    z.Doo->NatrObS();
}

void FNulPrf(frame::ZFormc& z, int n)
{
    if (!z.Doo)
        return;
    if (n > 1)
        z.Doo->NulObN();
    else
        z.Doo->NulObS();
}

int MaxDayM(frame::ZFormc& z, int month, int year)
{
    const frame::ZPbl& ob = params(z);
    // Month and year fall back separately: month 2 with year 0 is February of CurGod.
    return calendar::MaxDayM(month > 0 ? month : ob.CurMes, year > 0 ? year : ob.CurGod);
}

} // namespace kb::payroll
