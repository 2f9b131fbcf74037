/*
 * Makes the calendar computations callable from stored expressions. Registered procedures convert
 * their arguments, reach the CalendarHost through withHost where they need the firm's data, and
 * wrap the result in a Value. The annual readers first turn the caller's current row into an
 * AnnualRecord and evaluate it against the host's present accrual kinds, so the caller must stand
 * on a row. absenceCheck gathers editor, person and month state into one object for the period
 * check. The host is borrowed and must outlive whatever is registered over it.
 */
#include "calendar/bindings.h"

#include <cmath>

#include "calendar/annual_items.h"
#include "calendar/bindings_internal.h"
#include "calendar/calendar_store.h"
#include "calendar/nach_otp.h"
#include "calendar/zapfnc.h"
#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "frame/currency.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using expr::Args;
using expr::CallContext;
using expr::Effects;
using expr::ErrorKind;
using expr::ProcedureError;
using expr::Value;
using Internal::dateArg;
using Internal::wholeArg;

// A number given as a number or as text (read by its numeric value).
double numberOrText(const Args& a, std::size_t i)
{
    if (a[i].isText())
        return textNumber(a[i].asText());
    return a.number(i);
}

// These three readers share one rule: no row, no such field or a value of another type gives the
// type's empty value, so callers can pass a null person unchecked.
std::string personText(const data::Record* row, std::string_view field)
{
    if (!row || !row->has(field))
        return std::string();
    const auto& v = row->get(field);
    return v.isText() ? v.asText() : std::string();
}

double personNumber(const data::Record* row, std::string_view field)
{
    if (!row || !row->has(field))
        return 0;
    const auto& v = row->get(field);
    return v.isNumber() ? v.asNumber() : 0.0;
}

Date personDate(const data::Record* row, std::string_view field)
{
    if (!row || !row->has(field))
        return Date();
    const auto& v = row->get(field);
    return v.isDate() ? v.asDate() : Date();
}

// The current annual record: the caller's current row (a row of zDodGod or of
// a cursor with its fields).
AnnualRecord annualRecord(const CallContext& ctx)
{
    const expr::FieldSource* row = ctx.env().currentRow();
    if (!row)
        throw ProcedureError("няма текущ запис от годишния регистър");
    // A missing field raises UnknownField if required and reads as empty text otherwise; a field
    // that exists but holds no text also reads as empty. Numbers have no optional form: the three
    // number fields read below must exist.
    auto text = [&](std::string_view name, bool required) {
        Value v;
        if (!row->get(name, v)) {
            if (required)
                throw ProcedureError("текущият запис няма поле „" + std::string(name) + "“", ErrorKind::UnknownField);
            return std::string();
        }
        return v.isText() ? v.asText() : std::string();
    };
    auto number = [&](std::string_view name) {
        Value v;
        if (!row->get(name, v))
            throw ProcedureError("текущият запис няма поле „" + std::string(name) + "“", ErrorKind::UnknownField);
        return v.isNumber() ? v.asNumber() : 0.0;
    };
    AnnualRecord r;
    r.Nach = static_cast<int>(number("NACH"));
    r.Udrag = static_cast<int>(number("UDRAG"));
    r.GodPer = text("GODPER", true);
    // A row without the continuation fields still works. The accrual text must exist, while a row
    // without deduction fields gets an empty GodDatU.
    r.GodDatN = joinAnnualText(text("GODDATN", true), text("GODDTN1", false));
    r.GodDatU = joinAnnualText(text("GODDATU", false), text("GODDTU1", false));
    r.OblDoh = number("OBLDOH");
    return r;
}

PersonMonth& personMonthOf(CalendarHost& host)
{
    PersonMonth* m = host.personMonth();
    if (!m)
        throw ProcedureError("няма зареден месец на лице");
    return *m;
}

// Raises an expression error when no person-month is loaded. The base month is numbered as year ×
// 12 + month (December 2023 is 24288), so the host's periodNumber has to be on the same scale. A
// person without a numeric zpRabVrem passes 0 as the last argument.
double leaveAverage(CalendarHost& host)
{
    const LeaveBase b = personMonthOf(host).leaveBase();
    const double h = personNumber(host.currentPerson(), "zpRabVrem");
    // The base month's gross in the currency of the month computed.
    const double gross = frame::amountForPeriod(b.GOtpBrut, b.GOtpGod * 12 + b.GOtpMes, host.period().periodNumber());
    return IzcSrGot(host.period().MinZapl, b.GOtpRabD, b.GOtpOtrD, gross, h);
}

} // namespace

namespace Internal {

// An omitted or null argument becomes the empty date, which the calendar functions take as no
// date: isPraznik answers false, DataToMes 0.
Date dateArg(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i].isNull())
        return Date();
    return a.date(i);
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The
// argument must exist, which callers ensure by the registered minimum count or a size check.
int wholeArg(const Args& a, std::size_t i)
{
    return static_cast<int>(std::lround(numberOrText(a, i)));
}

std::vector<AccrualLine> linesOf(CalendarHost& host)
{
    PersonMonth* m = host.personMonth();
    return m ? m->accrualLines() : std::vector<AccrualLine>();
}

} // namespace Internal

// A snapshot of the host at the moment of the call. Without an editor the kind, mode and item keep
// their defaults; without a person-month the lines and sick days do.
AbsenceCheck absenceCheck(CalendarHost& host)
{
    AbsenceCheck c;
    c.period = host.period();
    if (ItemEditorView* editor = host.itemEditor()) {
        c.kind = editor->chosenKind();
        c.mode = editor->mode();
        c.item = editor->item();
    }
    if (PersonMonth* m = host.personMonth()) {
        c.lines = m->accrualLines();
        c.bolOtrab = m->bolOtrab();
    }
    // Borrowed from the host, unlike the copied fields around it, so the check must not outlive
    // the host's accrual kinds.
    c.kinds = &host.accrualKinds();
    const data::Record* person = host.currentPerson();
    c.leavingDate = personDate(person, "zpDataNap");
    c.calendarKind = std::string(text::trim(personText(person, "zpKod_Kal")));
    c.insuredKind = std::string(text::trim(personText(person, "zpVidOsig")));
    const std::filesystem::path folder = host.firmFolder();
    const FirmPeriod period = c.period;
    const std::string loaded = host.kalen().VidDen;
    // The folder, period and day string are captured by value, so the function can be called after
    // this one returns and counts by the day map as it was here. An empty kind is read as "01".
    c.workingDays = [folder, period, loaded](const Date& from, const Date& to, std::string_view kind) {
        return FRDnNoKal(folder, period, loaded, from, to, kind.empty() ? "01" : kind);
    };
    return c;
}

void addCalendarProcedures(expr::Procedures& p, WithHost withHost)
{
    auto add = [&p](const char* name, int minArgs, int maxArgs, std::function<Value(CallContext&, const Args&)> fn,
                    Effects effects) {
        // The name is folded before the lookup, and a hit leaves the earlier procedure in place,
        // so the order in which subsystems register decides who answers. This helper may hold p by
        // reference because it is used only while the registration runs.
        if (!p.find(expr::foldName(name)))
            p.add(name, minArgs, maxArgs, std::move(fn), effects);
    };

    add("isPraznik", 1, 1, [](CallContext&, const Args& a) { return Value(isPraznik(dateArg(a, 0))); },
        Effects::None);
    add("VelikDen", 2, 2, [](CallContext&, const Args& a) { return Value(VelikDen(wholeArg(a, 0), a.logical(1))); },
        Effects::None);
    add("FRDnNoKal", 2, 3,
        [withHost](CallContext&, const Args& a) {
            const std::string kind = a.size() > 2 ? std::string(text::trim(a.text(2))) : std::string("01");
            return withHost([&](CalendarHost& h) {
                return Value(FRDnNoKal(h.firmFolder(), h.period(), h.kalen().VidDen, dateArg(a, 0), dateArg(a, 1), kind));
            });
        },
        Effects::None);
    add("DataToMes", 1, 2,
        [](CallContext&, const Args& a) {
            // One argument is a date, two are month and then year: DataToMes(3, 2024) gives 2024 ×
            // 12 + 3 = 24291.
            if (a.size() == 1)
                return Value(DataToMes(dateArg(a, 0)));
            return Value(DataToMes(wholeArg(a, 0), wholeArg(a, 1)));
        },
        Effects::None);
    add("FPTekM", 2, 2,
        [withHost](CallContext&, const Args& a) {
            return withHost([&](CalendarHost& h) { return Value(FPTekM(dateArg(a, 0), dateArg(a, 1), h.period())); });
        },
        Effects::None);
    add("BirdDay", 3, 3,
        [](CallContext&, const Args& a) { return Value(BirdDay(a.text(0), a.logical(1), dateArg(a, 2))); },
        Effects::None);
    add("LZero", 3, 3,
        [](CallContext&, const Args& a) {
            const int width = wholeArg(a, 1);
            const auto s = LZero(a.number(0), width, wholeArg(a, 2));
            if (!s)
                throw ProcedureError("числото " + a[0].toDisplay() + " не се побира в " + std::to_string(width) +
                                         " знака",
                                     ErrorKind::BadArgument);
            return Value(*s);
        },
        Effects::None);
    add("fPrMod", 3, 4,
        [](CallContext&, const Args& a) {
            std::optional<int> dots;
            if (a.size() > 3 && !a[3].isNull())
                dots = wholeArg(a, 3);
            return Value(fPrMod(a.text(0), a.text(1), a.text(2), dots));
        },
        Effects::None);
    add("fNachBruto", 0, 0,
        [withHost](CallContext& ctx, const Args&) {
            return withHost([&](CalendarHost& h) {
                const auto sums = sumAnnualAccruals(annualRecord(ctx), h.accrualKinds(), h.codeList("N2"),
                                                    h.codeList("N3"), h.codeList("UV"));
                // nBezr accumulates over what the computation already holds, while nBol is
                // replaced: with nBezr at 100 and 25 separately insured in this row, 125 is
                // assigned. A missing or non-numeric nBezr counts as 0. Because of these
                // assignments the procedure is registered with Effects::Some.
                double bezr = 0;
                if (auto* month = ctx.env().computation())
                    if (const Value* v = month->find("nBezr"); v && v->isNumber())
                        bezr = v->asNumber();
                ctx.assign("nBol", Value(sums.sickPay));
                ctx.assign("nBezr", Value(bezr + sums.separatelyInsured));
                return Value(sums.total);
            });
        },
        Effects::Some);
    add("fOblUpr", 0, 0,
        [withHost](CallContext& ctx, const Args&) {
            return withHost([&](CalendarHost& h) {
                // One record feeds both calls, so the accrual sums and the taxable amount come
                // from the same row. Nothing is assigned, unlike in fNachBruto.
                const AnnualRecord r = annualRecord(ctx);
                return Value(annualTaxable(r, sumAnnualAccruals(r, h.accrualKinds(), "", "", "")));
            });
        },
        Effects::None);
    // The reading operations of the register row the caller stands on.
    add("fSumPer", 2, 2,
        [withHost](CallContext& ctx, const Args& a) {
            // The row is decoded anew on each call with the current absence flags. Those flags set
            // the piece widths: an absence takes 2 + 11 = 13 characters and another accrual 11, so
            // a changed flag shifts the pieces after it.
            return withHost([&](CalendarHost& h) {
                return Value(fSumPer(decodeAnnualItems(annualRecord(ctx), h.accrualKinds()), a.text(0), a.text(1)));
            });
        },
        Effects::None);
    add("fSumPerDn", 1, 3,
        [withHost](CallContext& ctx, const Args& a) {
            return withHost([&](CalendarHost& h) {
                return Value(fSumPerDn(decodeAnnualItems(annualRecord(ctx), h.accrualKinds()), a.text(0)));
            });
        },
        Effects::None);
    add("fNatrFond", 2, 2,
        [withHost](CallContext& ctx, const Args& a) {
            return withHost([&](CalendarHost& h) {
                const AnnualItems items = decodeAnnualItems(annualRecord(ctx), h.accrualKinds());
                return Value(fNatrFond(items, h.accrualKinds(), h.deductionKinds(), a.text(0), a.text(1)));
            });
        },
        Effects::None);
    add("fNatrTyp", 2, 3,
        [withHost](CallContext& ctx, const Args& a) {
            return withHost([&](CalendarHost& h) {
                const AnnualItems items = decodeAnnualItems(annualRecord(ctx), h.accrualKinds());
                const bool days = a.size() > 2 && !a[2].isNull() && a.logical(2);
                return Value(fNatrTyp(items, h.accrualKinds(), h.deductionKinds(), a.text(0), a.text(1), days));
            });
        },
        Effects::None);
    add("IzcSrGot", 0, 0,
        [withHost](CallContext&, const Args&) {
            return withHost([&](CalendarHost& h) { return Value(leaveAverage(h)); });
        },
        Effects::None);
}

CalendarBindings::CalendarBindings(CalendarHost& host)
    : m_host(host)
{
    // The closures capture the host pointer and not this object, so a copied member table or a
    // registered procedure can outlive the bindings but not the host.
    CalendarHost* h = &m_host;
    m_kalen = Internal::kalenMembers<Kalen>([](Kalen& k) -> Kalen& { return k; },
                                            [h](Kalen&, const std::function<Value(CalendarHost&)>& fn) { return fn(*h); });
}

void CalendarBindings::addProcedures(expr::Procedures& procedures) const
{
    CalendarHost* h = &m_host;
    addCalendarProcedures(procedures, [h](const std::function<Value(CalendarHost&)>& fn) { return fn(*h); });
}

} // namespace kb::calendar
