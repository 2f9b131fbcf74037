#include "calendar/bindings.h"

#include <cmath>

#include "calendar/calendar_store.h"
#include "calendar/nach_otp.h"
#include "calendar/zapfnc.h"
#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using expr::Args;
using expr::CallContext;
using expr::Effects;
using expr::ErrorKind;
using expr::ProcedureError;
using expr::Value;

Date dateArg(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i].isNull())
        return Date();
    return a.date(i);
}

// A number given as a number or as text (read by its numeric value).
double numberOrText(const Args& a, std::size_t i)
{
    if (a[i].isText())
        return textNumber(a[i].asText());
    return a.number(i);
}

int wholeArg(const Args& a, std::size_t i)
{
    return static_cast<int>(std::lround(numberOrText(a, i)));
}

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
    r.GodDatN = text("GODDATN", true);
    const std::string more = text("GODDTN1", false);
    if (!more.empty())
        r.GodDatN = text::padRight(r.GodDatN, 254) + more;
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

double leaveAverage(CalendarHost& host)
{
    const LeaveBase b = personMonthOf(host).leaveBase();
    const double h = personNumber(host.currentPerson(), "zpRabVrem");
    return IzcSrGot(host.period().MinZapl, b.GOtpRabD, b.GOtpOtrD, b.GOtpBrut, h);
}

} // namespace

CalendarBindings::CalendarBindings(CalendarHost& host)
    : m_host(host)
{
    CalendarHost* h = &m_host;
    auto lines = [h] {
        PersonMonth* m = h->personMonth();
        return m ? m->accrualLines() : std::vector<AccrualLine>();
    };
    m_kalen = expr::ClassMembers<Kalen>()
                  .field("God", &Kalen::God)
                  .field("Mes", &Kalen::Mes)
                  .field("Kod", &Kalen::Kod)
                  .field("VidDen", &Kalen::VidDen)
                  .field("RabDni", &Kalen::RabDni)
                  .field("BrDni", &Kalen::BrDni)
                  .field("BegDate", &Kalen::BegDate)
                  .field("EndDate", &Kalen::EndDate)
                  .field("nV11_Per", &Kalen::nV11_Per)
                  .field("lRet", &Kalen::lRet)
                  .method("aKal", 1, 1,
                          [](Kalen& k, const Args& a) {
                              const int i = wholeArg(a, 0);
                              if (i < 1 || i > static_cast<int>(k.aKal.size()))
                                  throw ProcedureError("aKal няма елемент " + std::to_string(i), ErrorKind::BadArgument);
                              return Value(k.aKal[static_cast<std::size_t>(i - 1)]);
                          })
                  .method("aV11", 2, 2,
                          [](Kalen& k, const Args& a) {
                              const int i = wholeArg(a, 0), j = wholeArg(a, 1);
                              if (i < 1 || i > 31 || j < 1 || j > 2)
                                  throw ProcedureError("aV11 няма елемент " + std::to_string(i) + ", " + std::to_string(j),
                                                       ErrorKind::BadArgument);
                              return Value(k.aV11[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
                          })
                  .method("Init", 0, 0,
                          [h](Kalen& k, const Args&) {
                              k.Init(h->firmFolder());
                              return Value(true);
                          })
                  .method("FillKal", 1, 1, [](Kalen& k, const Args& a) { return Value(k.FillKal(a.text(0))); })
                  .method("InitLKal", 2, 2,
                          [](Kalen& k, const Args& a) {
                              k.InitLKal(dateArg(a, 0), dateArg(a, 1));
                              return Value(true);
                          })
                  .method("FillaKal", 2, 2,
                          [](Kalen& k, const Args& a) {
                              k.FillaKal(dateArg(a, 0), dateArg(a, 1));
                              return Value(true);
                          })
                  .method("FillLKal", 2, 2,
                          [h, lines](Kalen& k, const Args& a) {
                              k.FillLKal(dateArg(a, 0), dateArg(a, 1), lines(), h->accrualKinds());
                              return Value(true);
                          })
                  .method("SwapDniL", 2, 2,
                          [](Kalen& k, const Args& a) {
                              k.SwapDniL(a.text(0), a.text(1));
                              return Value(true);
                          })
                  .method("BrVidD", 1, 1, [](Kalen& k, const Args& a) { return Value(k.BrVidD(a.text(0))); })
                  .method("BrVidDPer", 3, 3,
                          [](Kalen& k, const Args& a) {
                              return Value(k.BrVidDPer(a.text(0), wholeArg(a, 1), wholeArg(a, 2)));
                          })
                  .method("BrRDMes", 0, 0, [](Kalen& k, const Args&) { return Value(k.BrRDMes()); })
                  .method("DniOts", 2, 2,
                          [](Kalen& k, const Args& a) { return Value(k.DniOts(dateArg(a, 0), dateArg(a, 1))); })
                  .method("BolZSRab", 1, 1, [](Kalen&, const Args& a) { return Value(Kalen::BolZSRab(dateArg(a, 0))); })
                  .method("OvrPer", 1, 2,
                          [h, lines](Kalen& k, const Args& a) {
                              std::optional<Date> to;
                              if (a.size() > 1)
                                  to = dateArg(a, 1);
                              ItemEditorView* editor = h->itemEditor();
                              const auto l = lines();
                              return Value(k.OvrPer(dateArg(a, 0), to, l, h->accrualKinds(), editor ? editor->item() : 0,
                                                    h->prompter()));
                          })
                  .method("ValDo", 2, 2,
                          [this](Kalen& k, const Args& a) {
                              return Value(k.ValDo(dateArg(a, 0), dateArg(a, 1), absenceCheck(), m_host.prompter()));
                          })
                  .method("LDOfM", 2, 2,
                          [](Kalen&, const Args& a) { return Value(Kalen::LDOfM(wholeArg(a, 0), wholeArg(a, 1))); })
                  .method("nToD", 3, 3,
                          [](Kalen&, const Args& a) {
                              return Value(Kalen::nToD(wholeArg(a, 0), wholeArg(a, 1), wholeArg(a, 2)));
                          })
                  .build();
}

AbsenceCheck CalendarBindings::absenceCheck() const
{
    AbsenceCheck c;
    c.period = m_host.period();
    if (ItemEditorView* editor = m_host.itemEditor()) {
        c.kind = editor->chosenKind();
        c.mode = editor->mode();
        c.item = editor->item();
    }
    if (PersonMonth* m = m_host.personMonth()) {
        c.lines = m->accrualLines();
        c.bolOtrab = m->bolOtrab();
    }
    c.kinds = &m_host.accrualKinds();
    const data::Record* person = m_host.currentPerson();
    c.leavingDate = personDate(person, "zpDataNap");
    c.calendarKind = std::string(text::trim(personText(person, "zpKod_Kal")));
    c.insuredKind = std::string(text::trim(personText(person, "zpVidOsig")));
    CalendarHost* h = &m_host;
    c.workingDays = [h](const Date& from, const Date& to, std::string_view kind) {
        return FRDnNoKal(h->firmFolder(), h->period(), h->kalen().VidDen, from, to, kind.empty() ? "01" : kind);
    };
    return c;
}

void CalendarBindings::addProcedures(expr::Procedures& p) const
{
    CalendarHost* h = &m_host;

    p.add("isPraznik", 1, 1, [](CallContext&, const Args& a) { return Value(isPraznik(dateArg(a, 0))); },
          Effects::None);
    p.add("VelikDen", 2, 2,
          [](CallContext&, const Args& a) { return Value(VelikDen(wholeArg(a, 0), a.logical(1))); }, Effects::None);
    p.add("FRDnNoKal", 2, 3,
          [h](CallContext&, const Args& a) {
              const std::string kind = a.size() > 2 ? std::string(text::trim(a.text(2))) : std::string("01");
              return Value(FRDnNoKal(h->firmFolder(), h->period(), h->kalen().VidDen, dateArg(a, 0), dateArg(a, 1), kind));
          },
          Effects::None);
    p.add("DataToMes", 1, 2,
          [](CallContext&, const Args& a) {
              if (a.size() == 1)
                  return Value(DataToMes(dateArg(a, 0)));
              return Value(DataToMes(wholeArg(a, 0), wholeArg(a, 1)));
          },
          Effects::None);
    p.add("FPTekM", 2, 2,
          [h](CallContext&, const Args& a) { return Value(FPTekM(dateArg(a, 0), dateArg(a, 1), h->period())); },
          Effects::None);
    p.add("BirdDay", 3, 3,
          [](CallContext&, const Args& a) { return Value(BirdDay(a.text(0), a.logical(1), dateArg(a, 2))); },
          Effects::None);
    p.add("LZero", 3, 3,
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
    p.add("fPrMod", 3, 4,
          [](CallContext&, const Args& a) {
              std::optional<int> dots;
              if (a.size() > 3 && !a[3].isNull())
                  dots = wholeArg(a, 3);
              return Value(fPrMod(a.text(0), a.text(1), a.text(2), dots));
          },
          Effects::None);
    p.add("fNachBruto", 0, 0, [h](CallContext& ctx, const Args&) {
        const auto sums = sumAnnualAccruals(annualRecord(ctx), h->accrualKinds(), h->codeList("N2"),
                                            h->codeList("N3"), h->codeList("UV"));
        double bezr = 0;
        if (auto* month = ctx.env().computation())
            if (const Value* v = month->find("nBezr"); v && v->isNumber())
                bezr = v->asNumber();
        ctx.assign("nBol", Value(sums.sickPay));
        ctx.assign("nBezr", Value(bezr + sums.separatelyInsured));
        return Value(sums.total);
    });
    p.add("fOblUpr", 0, 0,
          [h](CallContext& ctx, const Args&) {
              const AnnualRecord r = annualRecord(ctx);
              return Value(annualTaxable(r, sumAnnualAccruals(r, h->accrualKinds(), "", "", "")));
          },
          Effects::None);
    p.add("MaxDayM", 0, 2,
          [h](CallContext&, const Args& a) {
              const FirmPeriod period = h->period();
              const int month = a.size() > 0 && !a[0].isNull() ? wholeArg(a, 0) : period.CurMes;
              const int year = a.size() > 1 && !a[1].isNull() ? wholeArg(a, 1) : period.CurGod;
              return Value(MaxDayM(month, year));
          },
          Effects::None);
    p.add("IzcSrGot", 0, 0, [h](CallContext&, const Args&) { return Value(leaveAverage(*h)); }, Effects::None);
    p.add("ChkSrGot", 0, 0, [h](CallContext&, const Args&) {
        const double average = leaveAverage(*h);
        personMonthOf(*h).setWorkX(average);
        if (ItemEditorView* editor = h->itemEditor())
            editor->setAverage(average);
        return Value(true);
    });
    p.add("Chk_PlN", 2, 2, [h](CallContext&, const Args& a) {
        const int days = remainingLeaveDays(h->firmFolder(), a.text(0), a.text(1));
        if (ItemEditorView* editor = h->itemEditor())
            editor->setDays(days);
        return Value(true);
    });
}

} // namespace kb::calendar
