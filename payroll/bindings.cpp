/*
 * Makes the payroll code callable from the expression engine. One part is a table that maps names
 * to the fields and methods of ObstSum; the other registers free procedures which check or convert
 * their arguments and pass them to the payroll functions. Expressions reach the calculation object
 * as oSm and the contribution profile as Doo, both looked up through the ZFormc context. The
 * procedures act on the context given to registerPayroll(), so it must outlive the expression
 * host's use of them. Bad indexes are reported as ProcedureError rather than reaching a vector.
 */
#include "payroll/bindings.h"

#include "frame/contribution_profile.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "payroll/calendar_month.h"
#include "payroll/co_insured.h"
#include "payroll/kom_salary.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"

namespace kb::payroll {

namespace {

using expr::Access;
using expr::Args;
using expr::CallContext;
using expr::Value;

// Finds the line named by the first argument, counted from 1. With three lines, 1 to 3 are
// accepted, while 0, 4 and 1.5 raise the error; an empty list refuses every number. `what` only
// names the list in the message.
const Line& lineAt(const std::vector<Line>& lines, const Args& a, const char* what)
{
    const double i = a.number(0);
    // The range is tested first, so the cast that looks for a fraction only sees numbers that fit.
    if (i < 1 || i > static_cast<double>(lines.size()) || i != static_cast<long long>(i))
        throw expr::ProcedureError(std::string("Няма ред ") + a[0].toDisplay() + " в " + what + ".",
                                   expr::ErrorKind::BadArgument);
    return lines[static_cast<std::size_t>(i) - 1];
}

// Takes the second argument as the column, because lineAt() has used the first for the line.
// Akn(2, 5) thus reads column 5 of the second line.
Value column(const Line& line, const Args& a)
{
    const double c = a.number(1);
    if (c < 1 || c > LineColumns || c != static_cast<long long>(c))
        throw expr::ProcedureError("Редът има колони от 1 до 20.", expr::ErrorKind::BadArgument);
    // The line's own call operator gets the column as the expression gave it, with no shift to 0.
    return line(static_cast<int>(c));
}

// Reads one value of a numbered series such as aNoiDn, with the first argument counted from 1. The
// bounds come from the vector's current size, so a series that is still empty refuses every group.
Value group(const std::vector<double>& a, const Args& args)
{
    const double j = args.number(0);
    if (j < 1 || j > static_cast<double>(a.size()))
        throw expr::ProcedureError("Няма група " + args[0].toDisplay() + ".", expr::ErrorKind::BadArgument);
    // Group 1 is element 0, so the lower bound of 1 also keeps the subtraction from wrapping
    // round.
    return Value(a[static_cast<std::size_t>(j) - 1]);
}

// Treats an argument left out and one given as null alike, as no value, and leaves the default to
// the caller. The size is tested first because a[i] may not exist. A fraction is cut off by the
// cast.
std::optional<int> optionalWhole(const Args& a, std::size_t i)
{
    if (a.size() <= i || a[i].isNull())
        return std::nullopt;
    return static_cast<int>(a.number(i));
}

} // namespace

// The names in this table are what expressions write, so renaming an entry breaks the expressions
// that use it even when the C++ member keeps its name. Fields marked Access::Writable may be
// assigned from an expression; a new field should get that mark only if the calculation tolerates
// a change from outside.
const expr::Members& obstSumMembers()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid and every binding shares one table. The initialisation of a local static is also
    // guarded against two threads entering at once.
    static const expr::Members table = [] {
        expr::ClassMembers<ObstSum> m;
        // lines
        m.field("Broj_N", &ObstSum::Broj_N)
            .field("Broj_U", &ObstSum::Broj_U)
            .field("nPointN", &ObstSum::nPointN)
            .field("nPointU", &ObstSum::nPointU)
            .method("Akn", 2, 2, [](ObstSum& o, const Args& a) { return column(lineAt(o.Akn, a, "Akn"), a); })
            .method("Aku", 2, 2, [](ObstSum& o, const Args& a) { return column(lineAt(o.Aku, a, "Aku"), a); });
        // calendar
        m.field("RabDni", &ObstSum::RabDni)
            .field("OtrabDni", &ObstSum::OtrabDni)
            .field("DniNePL", &ObstSum::DniNePL)
            .field("DniNePR", &ObstSum::DniNePR)
            .field("DniNePD", &ObstSum::DniNePD)
            .field("DniSamoOtl", &ObstSum::DniSamoOtl)
            .field("V11_Po_Dni", &ObstSum::V11_Po_Dni);
        // rates
        m.field("Stavka", &ObstSum::Stavka)
            .field("StavMin", &ObstSum::StavMin)
            .field("OtDate", &ObstSum::OtDate, Access::Writable)
            .field("NewZap", &ObstSum::NewZap, Access::Writable)
            .field("NewRv", &ObstSum::NewRv, Access::Writable)
            .field("LNewZap", &ObstSum::LNewZap)
            .field("LNewRv", &ObstSum::LNewRv)
            .field("SrRv", &ObstSum::SrRv)
            .field("DoDate", &ObstSum::DoDate, Access::Writable);
        // totals, taxable base and tax
        m.field("NachisSt", &ObstSum::NachisSt)
            .field("UdrSt", &ObstSum::UdrSt)
            .field("OsnZap", &ObstSum::OsnZap)
            .field("AbsSum", &ObstSum::AbsSum)
            .field("PrevDK", &ObstSum::PrevDK)
            .field("PrevAV", &ObstSum::PrevAV)
            .field("Chisto", &ObstSum::Chisto, Access::Writable)
            .field("Ob", &ObstSum::Ob)
            .field("ObDoh", &ObstSum::ObDoh)
            .field("OblSum", &ObstSum::OblSum)
            .field("ObMM", &ObstSum::ObMM)
            .field("NeobMin", &ObstSum::NeobMin)
            .field("Neob2", &ObstSum::Neob2)
            .field("IzDod", &ObstSum::IzDod)
            .field("RzDod", &ObstSum::RzDod)
            .field("Dod20", &ObstSum::Dod20)
            .field("ObDod", &ObstSum::ObDod);
        // insurable incomes
        m.field("KzoOb", &ObstSum::KzoOb)
            .field("KzoBB", &ObstSum::KzoBB)
            .field("KzoSr", &ObstSum::KzoSr)
            .field("Kzo22", &ObstSum::Kzo22)
            .field("Kzo22_O", &ObstSum::Kzo22_O)
            .field("Kzo22_N", &ObstSum::Kzo22_N)
            .field("Dny27_O", &ObstSum::Dny27_O)
            .field("Dny27_N", &ObstSum::Dny27_N)
            .field("Kzo22_R", &ObstSum::Kzo22_R)
            .field("Kzo22_R60", &ObstSum::Kzo22_R60)
            .field("LKzo22_Part", &ObstSum::LKzo22_Part)
            .field("ZzoOb", &ObstSum::ZzoOb)
            .field("ZzoBB", &ObstSum::ZzoBB)
            .field("ZzoMz", &ObstSum::ZzoMz)
            .field("KObMM", &ObstSum::KObMM)
            .field("ZObMM", &ObstSum::ZObMM)
            .field("KBBMM", &ObstSum::KBBMM)
            .field("KSrMM", &ObstSum::KSrMM)
            .field("ZBBMM", &ObstSum::ZBBMM)
            .field("ZMzMM", &ObstSum::ZMzMM)
            .field("KzoMM", &ObstSum::KzoMM)
            .field("OtDateMM", &ObstSum::OtDateMM)
            .field("DoDateMM", &ObstSum::DoDateMM)
            .field("RabDniMM", &ObstSum::RabDniMM)
            .field("OMin", &ObstSum::OMin)
            .field("Id_Dlg", &ObstSum::Id_Dlg)
            .field("BtVaz", &ObstSum::BtVaz)
            .field("Boln_Noi", &ObstSum::Boln_Noi)
            .field("SamoOsg", &ObstSum::SamoOsg)
            .field("LVo23", &ObstSum::LVo23)
            .method("aNoiDn", 1, 1, [](ObstSum& o, const Args& a) { return group(o.aNoiDn, a); })
            .method("aNoiSt", 1, 1, [](ObstSum& o, const Args& a) { return group(o.aNoiSt, a); });
        // percentages
        m.field("ProcFrz", &ObstSum::ProcFrz)
            .field("ProcTzp", &ObstSum::ProcTzp)
            .field("ProcOzm", &ObstSum::ProcOzm)
            .field("ProcZd1", &ObstSum::ProcZd1)
            .field("ProcZd2", &ObstSum::ProcZd2)
            .field("ProcUpf", &ObstSum::ProcUpf)
            .field("ProcPkb", &ObstSum::ProcPkb)
            .field("ProcZzo", &ObstSum::ProcZzo)
            .field("ProcGvrs", &ObstSum::ProcGvrs);
        // employee contributions
        m.field("OsgDoo", &ObstSum::OsgDoo)
            .field("OsgZzo", &ObstSum::OsgZzo)
            .field("OsgZoC", &ObstSum::OsgZoC)
            .field("OsgPkb", &ObstSum::OsgPkb)
            .field("OsgDzpo", &ObstSum::OsgDzpo)
            .field("OsgDooP", &ObstSum::OsgDooP)
            .field("OsgZzoP", &ObstSum::OsgZzoP)
            .field("OsgZoCP", &ObstSum::OsgZoCP)
            .field("OsgPkbP", &ObstSum::OsgPkbP)
            .field("OsgDzpoP", &ObstSum::OsgDzpoP)
            .field("OsgDob", &ObstSum::OsgDob)
            .field("OsgDobZ", &ObstSum::OsgDobZ)
            .field("OsgDobP", &ObstSum::OsgDobP)
            .field("OsgDobR", &ObstSum::OsgDobR)
            .field("LOsg", &ObstSum::LOsg)
            .field("OsgPkbKf", &ObstSum::OsgPkbKf);
        // civil contracts
        m.field("GrDogSum", &ObstSum::GrDogSum)
            .field("GrDogLSm", &ObstSum::GrDogLSm)
            .field("GrDogObl", &ObstSum::GrDogObl)
            .field("GrDogRdi", &ObstSum::GrDogRdi)
            .field("GrDogAvs", &ObstSum::GrDogAvs)
            .field("GrDogDod", &ObstSum::GrDogDod)
            .field("GrDogDodP", &ObstSum::GrDogDodP)
            .field("Dod_Duk", &ObstSum::Dod_Duk)
            .field("NorRzPr", &ObstSum::NorRzPr, Access::Writable)
            .field("GrDogN", &ObstSum::GrDogN, Access::Writable)
            .field("GrDogD", &ObstSum::GrDogD, Access::Writable)
            .field("GrSkaN", &ObstSum::GrSkaN, Access::Writable)
            .field("GrSkaD", &ObstSum::GrSkaD, Access::Writable);
        // sick-leave and leave bases
        m.field("OsigDoh", &ObstSum::OsigDoh)
            .field("OsigZap", &ObstSum::OsigZap)
            .field("OsigOtrD", &ObstSum::OsigOtrD)
            .field("OsigBolD", &ObstSum::OsigBolD)
            .field("OsigBlDr", &ObstSum::OsigBlDr)
            .field("OsigBol", &ObstSum::OsigBol)
            .field("OsigDrD", &ObstSum::OsigDrD)
            .field("OsigMinZ", &ObstSum::OsigMinZ)
            .field("BolDoo", &ObstSum::BolDoo)
            .field("ImaStag", &ObstSum::ImaStag)
            .field("ProcBol", &ObstSum::ProcBol)
            .field("SrDnBol", &ObstSum::SrDnBol)
            .field("SrNeto", &ObstSum::SrNeto)
            .field("BolOtrab", &ObstSum::BolOtrab)
            .field("BazaBol", &ObstSum::BazaBol)
            .field("BazaBolD", &ObstSum::BazaBolD)
            .field("GOtpMes", &ObstSum::GOtpMes)
            .field("GOtpGod", &ObstSum::GOtpGod)
            .field("GOtpRabD", &ObstSum::GOtpRabD)
            .field("GOtpOtrD", &ObstSum::GOtpOtrD)
            .field("GOtpBrut", &ObstSum::GOtpBrut)
            .field("GOtpRabVr", &ObstSum::GOtpRabVr)
            .field("GOtpDopal", &ObstSum::GOtpDopal)
            .field("RPlOtp", &ObstSum::RPlOtp)
            .field("IPlOtp", &ObstSum::IPlOtp)
            .field("MinOtp", &ObstSum::MinOtp)
            .field("RNpOtp", &ObstSum::RNpOtp)
            .field("NOtpDopal", &ObstSum::NOtpDopal)
            .field("INpOtp", &ObstSum::INpOtp)
            .field("Brut11", &ObstSum::Brut11);
        // other employers, children, co-insured, advance, flags
        m.field("DrOblDoh", &ObstSum::DrOblDoh)
            .field("DrDOD", &ObstSum::DrDOD)
            .field("ZaplZap", &ObstSum::ZaplZap)
            .field("DrLDOO", &ObstSum::DrLDOO)
            .field("DrLZO", &ObstSum::DrLZO)
            .field("DrLPKB", &ObstSum::DrLPKB)
            .field("DrDobO", &ObstSum::DrDobO)
            .field("DrDobZ", &ObstSum::DrDobZ)
            .field("BrDeca", &ObstSum::BrDeca)
            .field("SumCl6", &ObstSum::SumCl6)
            .field("SumCl7", &ObstSum::SumCl7)
            .field("SumCOl", &ObstSum::SumCOl)
            .field("Sum402", &ObstSum::Sum402)
            .field("OtDec", &ObstSum::OtDec)
            .field("DoDec", &ObstSum::DoDec)
            .field("OtOld", &ObstSum::OtOld)
            .field("DoOld", &ObstSum::DoOld)
            .field("BelIz", &ObstSum::BelIz)
            .field("ZzoEgn", &ObstSum::ZzoEgn)
            .field("ZzoLnch", &ObstSum::ZzoLnch)
            .field("Avans", &ObstSum::Avans)
            .field("OnlAvs", &ObstSum::OnlAvs)
            .field("NAvans", &ObstSum::NAvans, Access::Writable)
            .field("BezAvans", &ObstSum::BezAvans)
            .field("SprAvans", &ObstSum::SprAvans)
            .field("SamoAvs", &ObstSum::SamoAvs)
            .field("Uchitel", &ObstSum::Uchitel)
            .field("IzvChas", &ObstSum::IzvChas)
            .field("Sp_Neob", &ObstSum::Sp_Neob);
        // values that stored expressions own
        for (auto [name, member] : {std::pair{"WorkX", &ObstSum::WorkX}, {"WrgSum", &ObstSum::WrgSum},
                                    {"Parva", &ObstSum::Parva},         {"Ostanali", &ObstSum::Ostanali},
                                    {"Marker", &ObstSum::Marker},       {"Zaem", &ObstSum::Zaem},
                                    {"Izpl", &ObstSum::Izpl},           {"Vnoska", &ObstSum::Vnoska},
                                    {"BankSka", &ObstSum::BankSka},     {"OtsSt", &ObstSum::OtsSt},
                                    {"RabDniNo", &ObstSum::RabDniNo},   {"BrojMes", &ObstSum::BrojMes},
                                    {"DniOts", &ObstSum::DniOts},       {"OtpZaGod", &ObstSum::OtpZaGod},
                                    {"PlOsn", &ObstSum::PlOsn},         {"PlOsTe", &ObstSum::PlOsTe},
                                    {"PlKtg", &ObstSum::PlKtg}})
            m.field(name, member, Access::Writable);
        // operations
        m.method("Init", 0, 0, [](ObstSum& o, const Args&) { o.Init(); return Value(std::string()); })
            .method("SumD", 0, 2,
                    [](ObstSum& o, const Args& a) {
                        // SumD() takes zero, one or two arguments; a missing one arrives as no
                        // value, so SumD itself can tell "not given" from 0.
                        o.SumD(optionalWhole(a, 0), optionalWhole(a, 1));
                        // The engine expects a value from every call, so operations that return
                        // nothing in C++ hand back an empty text.
                        return Value(std::string());
                    })
            .method("SumA", 0, 0, [](ObstSum& o, const Args&) { o.SumA(); return Value(std::string()); })
            .method("Item_Akn", 1, 1, [](ObstSum& o, const Args& a) { return Value(o.Item_Akn(a.text(0))); })
            .method("Item_Aku", 1, 1, [](ObstSum& o, const Args& a) { return Value(o.Item_Aku(a.text(0))); })
            .method("It_VidN", 1, 1, [](ObstSum& o, const Args& a) { return Value(o.It_VidN(a.text(0))); })
            .method("It_VidU", 1, 1, [](ObstSum& o, const Args& a) { return Value(o.It_VidU(a.text(0))); })
            .method("SrBolN", 0, 1,
                    [](ObstSum& o, const Args& a) { return Value(o.SrBolN(a.size() > 0 && a.logical(0))); })
            .method("SrBolP", 2, 2,
                    [](ObstSum& o, const Args& a) { return Value(o.SrBolP(a.number(0), a.logical(1))); })
            .method("bDni", 2, 2,
                    [](ObstSum&, const Args& a) {
                        // bDni is static and works from its arguments alone, so the object is left
                        // unnamed; it is still called as a member in expressions.
                        return Value(ObstSum::bDni(a.text(0), static_cast<int>(a.number(1))));
                    })
            .method("bSum", 2, 2,
                    [](ObstSum&, const Args& a) {
                        // Static like bDni, with the same argument order: the text first, then a
                        // number cut to a whole one.
                        return Value(ObstSum::bSum(a.text(0), static_cast<int>(a.number(1))));
                    })
            .method("LOsgPr", 0, 0, [](ObstSum& o, const Args&) { return Value(o.LOsgPr()); })
            .method("LSpace", 4, 4, [](ObstSum& o, const Args& a) {
                // The order is number, text, text, number. All four are required, so a call with
                // fewer does not fit the declared count.
                return Value(o.LSpace(a.number(0), a.text(1), a.text(2), a.number(3)));
            });
        // The table is finished only after every group has been added; a member registered later
        // would need to go above this line.
        return m.build();
    }();
    return table;
}

// Connects one context to the payroll code: first the calendar service and the two objects, then
// the client salary, and last the general procedures, which give way to names already present.
void registerPayroll(frame::ZFormc& z)
{
    provideCalendarMonth();
    // The object is looked up from the context passed in, not from z, and at the time of the
    // lookup. A calculation object created or replaced after the registration is therefore found,
    // and a context without one yields a null object.
    frame::addZFormcObject("oSm", [](frame::ZFormc& c) -> expr::Object* {
        return c.oSm ? frame::expressions(c).bind(*c.oSm, obstSumMembers()) : nullptr;
    });
    // The profile supplies its own expression object instead of using a member table here, so what
    // expressions can reach through Doo is decided by the profile in use.
    frame::addZFormcObject("Doo", [](frame::ZFormc& c) -> expr::Object* {
        return c.Doo ? c.Doo->expressionObject(c) : nullptr;
    });

    // Runs before the block below on purpose of order: `add` skips a name that is already
    // registered, so whatever stands in the registry by then keeps its meaning.
    registerClientSalary(z);

    // The host belongs to this context, so its procedures act on it.
    frame::ZFormc* zp = &z;
    // The call context is ignored and the captured pointer is used. The procedures are kept after
    // this function returns, so they copy this small lambda; capturing it by reference would leave
    // them with a dead local.
    auto context = [zp](CallContext&) -> frame::ZFormc& { return *zp; };
    frame::expressions(z).registerOnce("payroll", [context](expr::Procedures& p) {
        // Shared by all the procedures below. The reference to the registry is good only during
        // this callback, which is enough because `add` itself is not stored. Procedures count as
        // having effects unless they say otherwise, so a forgotten mark errs on the cautious side.
        auto add = [&p](const char* name, int minArgs, int maxArgs,
                        std::function<Value(CallContext&, const Args&)> fn,
                        expr::Effects effects = expr::Effects::Some) {
            // The name is folded before the lookup, in the form the registry searches by. An
            // existing procedure is left in place, so this registration cannot override one that
            // came earlier.
            if (!p.find(expr::foldName(name)))
                p.add(name, minArgs, maxArgs, std::move(fn), effects);
        };
        // The common result of procedures that are called only for what they do.
        auto none = [] { return Value(std::string()); };

        add("Izch_DA", 1, 1, [none, context](CallContext& ctx, const Args& a) {
            // A null key means that there is no person to compute, so the call does nothing
            // instead of failing, and the results of the previous computation remain in the
            // calculation object.
            if (!a[0].isNull())
                Izch_DA(context(ctx), a.text(0));
            return none();
        });
        // Two names for one check: this passes false and the V11 variant true, so a change in
        // Chk_Ots() reaches both.
        add("Chk_Ots", 0, 0, [context](CallContext& ctx, const Args&) { return Value(Chk_Ots(context(ctx), false)); });
        add("Chk_Ots_V11", 0, 0, [context](CallContext& ctx, const Args&) { return Value(Chk_Ots(context(ctx), true)); });
        // Both arguments are required and handed on as texts in the order given.
        add("Chk_PlN", 2, 2,
            [context](CallContext& ctx, const Args& a) { return Value(Chk_PlN(context(ctx), a.text(0), a.text(1))); });
        // The count box's check: the box may always be left, the dialog's
        // outcome goes to the editor's NewIzch.
        add("Frm6Egn", 0, 0, [context](CallContext& ctx, const Args&) {
            Frm6Egn(context(ctx));
            return Value(true);
        });
        add("ChkSrBol", 0, 0, [context](CallContext& ctx, const Args&) { return Value(ChkSrBol(context(ctx))); });
        add("ChkSrGot", 0, 0, [context](CallContext& ctx, const Args&) { return Value(ChkSrGot(context(ctx))); });
        // Unlike its neighbours, this check is a method of the calculation object and not a free
        // function taking the context, so the object has to be tested here.
        add("ChkBolRab", 0, 0, [context](CallContext& ctx, const Args&) {
            frame::ZFormc& z = context(ctx);
            // Without this test an expression run before the object exists would go through a null
            // pointer; now it gets an error it can report.
            if (!z.oSm)
                throw expr::ProcedureError("Няма обект oSm.");
            // The call context is passed along, which the other checks do not need.
            return Value(z.oSm->ChkBolRab(&ctx));
        });
        // Marked as free of effects, so SumNpl() must go on only answering a value; if it ever
        // starts changing the context, the mark has to go.
        add(
            "SumNpl", 0, 0, [context](CallContext& ctx, const Args&) { return Value(SumNpl(context(ctx))); },
            expr::Effects::None);
        add(
            "MaxDayM", 0, 2,
            [context](CallContext& ctx, const Args& a) {
                // Both arguments may be left out or null and then become 0. MaxDayM() passes 0 and
                // 0, and MaxDayM(2) passes 2 and 0; what 0 stands for is settled in the called
                // function.
                return Value(MaxDayM(context(ctx), optionalWhole(a, 0).value_or(0), optionalWhole(a, 1).value_or(0)));
            },
            expr::Effects::None);
        // This and the next two procedures take no arguments: they work on the context and return
        // nothing useful, so they keep the default mark of having effects.
        add("FNatrFnd", 0, 0, [none, context](CallContext& ctx, const Args&) {
            FNatrFnd(context(ctx));
            return none();
        });
        add("FNulFndS", 0, 0, [none, context](CallContext& ctx, const Args&) {
            FNulFndS(context(ctx));
            return none();
        });
        add("FNulFndN", 0, 0, [none, context](CallContext& ctx, const Args&) {
            FNulFndN(context(ctx));
            return none();
        });
        add(
            "FStrFnd", 2, 2,
            [context](CallContext& ctx, const Args& a) {
                // The function reports a bad argument with a standard exception. It is turned into
                // the engine's own error with the same text, so the expression's caller sees one
                // kind of failure; other exceptions pass through unchanged.
                try {
                    return Value(FStrFnd(context(ctx), a.text(0), a.text(1)));
                } catch (const std::invalid_argument& e) {
                    throw expr::ProcedureError(e.what(), expr::ErrorKind::BadArgument);
                }
            },
            expr::Effects::None);
        add(
            "fNatrDec", 3, 3,
            [context](CallContext& ctx, const Args& a) {
                // The middle argument is a number cut to a whole one, between two texts; all three
                // are required.
                return Value(fNatrDec(context(ctx), a.text(0), static_cast<int>(a.number(1)), a.text(2)));
            },
            expr::Effects::None);
        // Works on the context alone, like FNatrFnd, and counts as having effects.
        add("FNatrPrf", 0, 0, [none, context](CallContext& ctx, const Args&) {
            FNatrPrf(context(ctx));
            return none();
        });
        add("FNulPrf", 1, 1, [none, context](CallContext& ctx, const Args& a) {
            // The single argument is required and its fraction is dropped, so 2.9 is passed as 2.
            FNulPrf(context(ctx), static_cast<int>(a.number(0)));
            return none();
        });
    });
}

} // namespace kb::payroll
