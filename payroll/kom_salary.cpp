#include "payroll/kom_salary.h"

#include <cmath>
#include <stdexcept>

#include "data/expr/eval_error.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"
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

double round2(double v)
{
    return roundHalfAway(v, 2);
}

// The first deduction line of the card transfer; null without one.
const Line* cardTransfer(frame::ZFormc& z)
{
    const ObstSum& m = personMonth(z);
    const int i = m.It_VidU(CardTransferKind);
    return i > 0 ? &m.Aku[static_cast<std::size_t>(i - 1)] : nullptr;
}

std::string textOf(const data::Value& v)
{
    if (v.isText())
        return v.asText();
    if (v.isNumber()) {
        const double n = v.asNumber();
        return n == std::floor(n) ? std::to_string(static_cast<long long>(n)) : std::to_string(n);
    }
    return {};
}

double group(const std::vector<double>& a, std::size_t i)
{
    return i < a.size() ? a[i] : 0.0;
}

} // namespace

double Dunel_izp(frame::ZFormc& z)
{
    if (const Line* l = cardTransfer(z))
        return l->amount();
    const ObstSum& m = personMonth(z);
    return m.NachisSt - m.UdrSt;
}

std::string Dunel_Ska(frame::ZFormc& z)
{
    if (const Line* l = cardTransfer(z))
        return textOf((*l)(5));
    return std::string(KomAccountWidth, ' ');
}

std::string Dunel_Bae(frame::ZFormc& z)
{
    if (const Line* l = cardTransfer(z))
        return textOf((*l)(params(z).Iban ? 6 : 7));
    return std::string(KomBankCodeWidth, ' ');
}

double Dunel_Rzp(frame::ZFormc& z, std::optional<double> realSalary)
{
    const ObstSum& m = personMonth(z);
    double r = 0;
    if (realSalary)
        r = *realSalary;
    else if (const data::Record* row = personRow(z))
        r = num(*row, "RealZapl");
    if (r == 0)
        return 0;
    double excluded = 0;
    for (int i = 0; i < m.Broj_N && static_cast<std::size_t>(i) < m.Akn.size(); ++i)
        if (sameCode(m.Akn[static_cast<std::size_t>(i)].code(), ExcludedSecondGroupCode))
            excluded += m.Akn[static_cast<std::size_t>(i)].amount();
    // A month without working days: the quotient counts as 0.
    const double worked = m.RabDni != 0 ? r / m.RabDni * group(m.aNoiDn, 0) : 0.0;
    return round2(worked + (group(m.aNoiSt, 1) - excluded));
}

void registerClientSalary(frame::ZFormc& z)
{
    frame::ZFormc* zp = &z;
    frame::expressions(z).registerOnce("client salary", [zp](expr::Procedures& p) {
        auto add = [&p, zp](const char* name, int minArgs, int maxArgs,
                            std::function<expr::Value(expr::CallContext&, const expr::Args&)> fn) {
            if (p.find(expr::foldName(name)))
                return;
            p.add(
                name, minArgs, maxArgs,
                [zp, fn = std::move(fn)](expr::CallContext& ctx, const expr::Args& a) {
                    if (!zp->oSm)
                        throw expr::ProcedureError("Няма обект oSm.");
                    return fn(ctx, a);
                },
                expr::Effects::None);
        };
        add("Dunel_izp", 0, 0, [zp](expr::CallContext&, const expr::Args&) { return expr::Value(Dunel_izp(*zp)); });
        add("Dunel_Ska", 0, 0, [zp](expr::CallContext&, const expr::Args&) { return expr::Value(Dunel_Ska(*zp)); });
        add("Dunel_Bae", 0, 0, [zp](expr::CallContext&, const expr::Args&) { return expr::Value(Dunel_Bae(*zp)); });
        add("Dunel_Rzp", 0, 1, [zp](expr::CallContext&, const expr::Args& a) {
            std::optional<double> r;
            if (a.size() > 0 && !a[0].isNull())
                r = a.number(0);
            return expr::Value(Dunel_Rzp(*zp, r));
        });
    });
}

// --- The page's figures ----------------------------------------------------------

KomStored KomStored::of(const data::Record& row)
{
    return {num(row, "RealZapl"), num(row, "RealKom"), num(row, "Kom_Den"),
            static_cast<int>(std::lround(num(row, "Dni_Kom_F"))), num(row, "KomSum")};
}

KomBoxes komLoad(frame::ZFormc& z, KomMode mode, double komNaDen)
{
    KomBoxes b;
    const data::Record* row = personRow(z);
    const KomStored s = row ? KomStored::of(*row) : KomStored();
    b.realWorked = Dunel_Rzp(z);
    b.realMonthly = s.RealZapl;
    b.realTrips = s.RealKom;
    // The boxes of the other mode keep the stored values (shown disabled), so
    // that a load is no change and a save writes them back as they were.
    b.tripSum = s.KomSum;
    b.days = s.Dni_Kom_F;
    b.perDay = s.Kom_Den;
    if (const Line* l = cardTransfer(z)) {
        b.payrollPay = l->amount();
        b.account = std::string(text::trimRight(textOf((*l)(5))));
        b.bankCode = std::string(text::trimRight(textOf((*l)(params(z).Iban ? 6 : 7))));
    }
    komCompute(z, b, mode, komNaDen);
    return b;
}

void komCompute(frame::ZFormc& z, KomBoxes& b, KomMode mode, double komNaDen)
{
    const ObstSum& m = personMonth(z);
    b.realWorked = Dunel_Rzp(z, b.realMonthly);
    b.realTotal = b.realWorked + b.realTrips;
    if (b.payrollPay == 0)
        b.payrollPay = m.NachisSt - m.UdrSt;
    if (mode == KomMode::PerDay) {
        if (b.perDay == 0)
            b.perDay = komNaDen;
        // The days needed follow the per-day amount as it now stands, the
        // firm-wide one included.
        if (b.perDay != 0)
            b.daysNeeded = round2((b.realTotal - b.payrollPay) / b.perDay);
        b.tripSum = round2(b.days * b.perDay);
    }
    b.payrollTotal = b.tripSum + b.payrollPay;
    if (text::trim(b.account).empty())
        b.card = 0;
    else if (b.realTotal > 0)
        b.card = round2(std::min(b.realTotal, b.payrollTotal));
    else
        b.card = b.payrollTotal;
    const double cash = round2(b.realTotal - b.payrollTotal);
    b.cash = cash > 0 ? cash : 0;
    b.payrollNoCard = b.card != 0 ? 0 : round2(b.payrollPay);
    if (b.card != 0)
        b.difference =
            b.realTotal > 0 && b.realTotal < b.payrollTotal ? round2(b.payrollTotal - b.realTotal) : 0;
    else
        b.difference = round2(b.tripSum);
}

bool komChanged(const KomBoxes& b, const KomStored& s)
{
    auto differs = [](double a, double c) { return std::fabs(round2(a) - round2(c)) >= 0.005; };
    return differs(b.realMonthly, s.RealZapl) || differs(b.realTrips, s.RealKom) || differs(b.perDay, s.Kom_Den) ||
           b.days != s.Dni_Kom_F || differs(b.tripSum, s.KomSum);
}

} // namespace kb::payroll
