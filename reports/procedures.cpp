/*
 * Makes the report library's text and sum functions callable from expressions stored in layouts.
 * The wrappers convert the arguments, take the objects they need from the form and return one
 * value; a second result goes into a variable of the running layout. Procedures that assign such
 * variables, and those that reset the kinds, are marked Effects::Some. Expressions therefore
 * depend on order: a variable such as cPerN or nSuma holds its result only after the call that
 * fills it. Shared helpers fetch the form's objects, throwing when one is absent, and decide which
 * deductions are shown.
 */
#include "reports/procedures.h"

#include <cmath>

#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"
#include "data/table_access.h"
#include "platform/dbf/table.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"
#include "report/slvo.h"
#include "report/text_functions.h"

namespace kb::reports {

namespace {

using expr::Args;
using expr::CallContext;
using expr::Value;
using report::AnnualRow;
using report::ChosenItems;
using report::fBolnOld;
using report::fDooRab;
using report::fEmpToHnd;
using report::fImaBol;
using report::fImaKod;
using report::fLichniD;
using report::fNachGod;
using report::fNachOb;
using report::fOtpOld;
using report::fPoPerObN;
using report::fPoPerObU;
using report::fProcDoo;
using report::fUdragOb;
using report::fUdrGod;
using report::fZzoRab;

int whole(const Args& a, std::size_t i)
{
    // Rounds to the nearest whole number, since a computed argument may fall just short: 1.9999
    // gives 2, where a plain cast would give 1.
    return static_cast<int>(std::llround(a.number(i)));
}

// A variable of the running layout, 0 when it does not exist or is no number.
double variable(CallContext& ctx, const std::string& name)
{
    const expr::Computation* c = ctx.env().computation();
    const Value* v = c ? c->find(name) : nullptr;
    return v && v->isNumber() ? v->asNumber() : 0.0;
}

// The optional last argument names a variable that gets the text too.
Value textAlso(CallContext& ctx, const Args& a, std::size_t i, std::string text)
{
    // The variable gets its copy before the text is moved into the result; the other way round it
    // could receive an emptied string. An empty or non-text name is ignored, and the text is still
    // returned.
    if (a.size() > i && a[i].isText() && !a[i].asText().empty())
        ctx.assign(a.text(i), Value(text));
    return Value(std::move(text));
}

} // namespace

void registerReportProcedures(frame::ZFormc& z)
{
    frame::ZFormc* zp = &z;
    // The procedures keep a pointer to the form, not to its objects. oOb, oN, oU and oSm are
    // looked up at each call, so an object replaced after registration is picked up, and the form
    // has to outlive the registered procedures.
    frame::expressions(z).registerOnce("reports", [zp](expr::Procedures& p) {
        auto add = [&p](const char* name, int minArgs, int maxArgs,
                        std::function<Value(CallContext&, const Args&)> fn,
                        expr::Effects effects = expr::Effects::None) {
            // A name that is already registered keeps its existing procedure; the name is folded
            // first, so the check matches the table's spelling.
            if (!p.find(expr::foldName(name)))
                p.add(name, minArgs, maxArgs, std::move(fn), effects);
        };
        // The objects may still be absent at registration. Their absence is reported when a
        // procedure needs them, as an expression error and not as a null access.
        auto kindsN = [zp]() -> frame::RekN& {
            if (!zp->oN)
                throw expr::ProcedureError("Няма обект oN.");
            return *zp->oN;
        };
        auto kindsU = [zp]() -> frame::RekU& {
            if (!zp->oU)
                throw expr::ProcedureError("Няма обект oU.");
            return *zp->oU;
        };
        auto month = [zp]() -> payroll::ObstSum& {
            if (!zp->oSm)
                throw expr::ProcedureError("Няма обект oSm.");
            return *zp->oSm;
        };

        // The words of the currency come from the firm's period, whatever
        // words a stored text still passes.
        add("Slvo", 1, 3, [zp](CallContext&, const Args& a) {
            // Without a parameter object the period is taken as January 2000.
            const int year = zp->oOb ? zp->oOb->CurGod : 2000, month = zp->oOb ? zp->oOb->CurMes : 1;
            return Value(report::Slvo(a.number(0), year, month));
        });
        add("s2", 2, 2, [](CallContext&, const Args& a) {
            // Only 2 selects the feminine form; any other number gives the masculine one.
            return Value(report::s2(a.text(0), whole(a, 1) == 2 ? report::Gender::Feminine : report::Gender::Masculine));
        });
        add("fEmpToHnd", 2, 2, [](CallContext&, const Args& a) { return Value(fEmpToHnd(a.text(0), a.text(1))); });
        add("fImaKod", 5, 5, [](CallContext&, const Args& a) {
            return Value(fImaKod(a.text(0), a.text(1), whole(a, 2), whole(a, 3), a.text(4)));
        });
        add("fImaBol", 2, 2, [](CallContext&, const Args& a) { return Value(fImaBol(a.text(0), a.text(1))); });
        add("fProcDoo", 2, 2, [](CallContext&, const Args& a) { return Value(fProcDoo(a.number(0), whole(a, 1))); });
        add(
            "fDooRab", 1, 2,
            [](CallContext& ctx, const Args& a) {
                // The callback lets the function read layout variables by name while it builds the
                // text; a missing or non-numeric variable reads as 0.
                return textAlso(ctx, a, 1, fDooRab(a.text(0), [&](const std::string& n) { return variable(ctx, n); }));
            },
            expr::Effects::Some);
        add(
            "fZzoRab", 1, 2,
            [](CallContext& ctx, const Args& a) {
                return textAlso(ctx, a, 1, fZzoRab(a.text(0), [&](const std::string& n) { return variable(ctx, n); }));
            },
            expr::Effects::Some);
        add("fNachOb", 7, 7, [kindsN, zp](CallContext&, const Args& a) {
            // A missing oSm counts as "no advance" here and isn't an error, unlike in the
            // procedures that go through month().
            const bool advance = zp->oSm && zp->oSm->SamoAvs;
            try {
                return Value(fNachOb(kindsN(), a.text(0), a.text(1), whole(a, 2), a.number(3), a.number(4),
                                     a.logical(5), a.logical(6), advance));
            } catch (const std::invalid_argument& e) {
                // Rethrown as an expression error of kind BadArgument, so the evaluator's callers
                // see the same error type as for other procedure faults.
                throw expr::ProcedureError(e.what(), expr::ErrorKind::BadArgument);
            }
        });
        // Card transfers (standard kinds of the 'DK' list) only with "Печат удръжки преводи".
        auto printedDeduction = [zp, kindsU](std::string_view code) {
            if (zp->oOb && zp->oOb->PrnUMP == 1)
                return true;
            const frame::RekU& u = kindsU();
            const int k = u.SeekKod(code);
            const std::string dk = zp->oOb ? zp->oOb->TablS("DK") : std::string();
            // SeekKod counts from 1, hence k - 1; a code it doesn't find (k <= 0) is printed. The
            // comma closes the kind in the search: with a list "05,07," the kind "07" is found as
            // "07," and left out, while "08" is printed. A kind at the end of the list is matched
            // only if a comma follows it.
            return k <= 0 || dk.find(u.Vid[static_cast<std::size_t>(k - 1)] + ",") == std::string::npos;
        };
        add("fUdragOb", 5, 5, [kindsU, printedDeduction](CallContext&, const Args& a) {
            try {
                return Value(fUdragOb(kindsU(), a.text(0), whole(a, 1), a.number(2), a.logical(3), a.logical(4),
                                      printedDeduction));
            } catch (const std::invalid_argument& e) {
                throw expr::ProcedureError(e.what(), expr::ErrorKind::BadArgument);
            }
        });
        add(
            "fNulSumOb", 0, 0,
            [kindsN, kindsU](CallContext&, const Args&) {
                // Clears the sums of both accruals and deductions. The empty text returned adds
                // nothing to an expression that contains the call.
                kindsN().NulSum();
                kindsU().NulSum();
                return Value(std::string());
            },
            expr::Effects::Some);
        add(
            "fNulNatOb", 0, 0,
            [kindsN, kindsU](CallContext&, const Args&) {
                kindsN().NulNat();
                kindsU().NulNat();
                return Value(std::string());
            },
            expr::Effects::Some);
        add(
            "fStorStat", 0, 0,
            [kindsN](CallContext&, const Args&) {
                // Works on oN alone, whereas the two resets above touch oN and oU.
                kindsN().StorStat(false, nullptr);
                return Value(std::string());
            },
            expr::Effects::Some);
        auto chosen = [month](CallContext& ctx, const Args& a, bool deductions) {
            ChosenItems c;
            // lBaz may be stored as a number or as a logical. variable() gives 0 for a logical, so
            // a true one comes out false here and is put right by the second lookup below.
            c.lBaz = variable(ctx, "lBaz") != 0;
            if (const expr::Computation* vars = ctx.env().computation())
                if (const Value* v = vars->find("lBaz"); v && v->isLogical())
                    c.lBaz = v->asLogical();
            // A missing count becomes 0, and a fraction is cut off, not rounded: 2.7 gives 2.
            c.nBrN = static_cast<int>(variable(ctx, "nBrN"));
            c.nBrU = static_cast<int>(variable(ctx, "nBrU"));
            std::string text;
            const double total = deductions ? fPoPerObU(month(), a.text(0), c, text) : fPoPerObN(month(), a.text(0), c, text);
            // The call returns the total, while the list of items arrives through cPerN or cPerU;
            // a layout has to evaluate the call before it prints the variable.
            ctx.assign(deductions ? "cPerU" : "cPerN", Value(text));
            return Value(total);
        };
        add(
            "fPoPerObN", 1, 1, [chosen](CallContext& ctx, const Args& a) { return chosen(ctx, a, false); },
            expr::Effects::Some);
        add(
            "fPoPerObU", 1, 1, [chosen](CallContext& ctx, const Args& a) { return chosen(ctx, a, true); },
            expr::Effects::Some);
        // Collects the annual register fields from the row being printed. No current row is an
        // error, but a field that is missing or of another type just becomes 0 or empty text.
        auto annual = [](CallContext& ctx) {
            AnnualRow row;
            const expr::FieldSource* r = ctx.env().currentRow();
            if (!r)
                throw expr::ProcedureError("Няма текущ ред на годишния регистър.");
            // Scratch value shared by both readers below; each result is copied out before the
            // next read overwrites it.
            Value v;
            auto num = [&](std::string_view f) { return r->get(f, v) && v.isNumber() ? static_cast<int>(v.asNumber()) : 0; };
            auto txt = [&](std::string_view f) { return r->get(f, v) && v.isText() ? v.asText() : std::string(); };
            row.nach = num("NACH");
            row.udrag = num("UDRAG");
            row.godPer = txt("GODPER");
            row.godDatN = txt("GODDATN");
            row.godDatU = txt("GODDATU");
            return row;
        };
        add(
            "fNachGod", 0, 1,
            [kindsN, annual, printedDeduction](CallContext& ctx, const Args& a) {
                return textAlso(ctx, a, 0, fNachGod(kindsN(), annual(ctx), printedDeduction));
            },
            expr::Effects::Some);
        add(
            "fUdrGod", 0, 1,
            [kindsU, annual, printedDeduction](CallContext& ctx, const Args& a) {
                return textAlso(ctx, a, 0, fUdrGod(kindsU(), annual(ctx), printedDeduction));
            },
            expr::Effects::Some);
        // Reads zKadri from the firm folder at every call, opened read-only since nothing is
        // written. Both personal numbers are trimmed, so padding in the stored field doesn't
        // prevent a match, and the first matching row wins.
        add("fLichniD", 1, 1, [zp](CallContext&, const Args& a) {
            const std::string egn(text::trim(a.text(0)));
            dbf::OpenOptions readOnly;
            readOnly.readOnly = true;
            auto table = data::openTable(zp->firmFolder, "zKadri", readOnly);
            for (const data::Row& r : data::readRows(table))
                if (r.record.has("zkEgn") && r.record["zkEgn"].isText() && text::trim(r.record["zkEgn"].asText()) == egn)
                    return Value(fLichniD(r.record));
            // For an unknown person a blank record with the table's own fields is passed, so the
            // function still finds the fields it would have in a real row.
            data::Record none(data::fieldsOf(table));
            return Value(fLichniD(none));
        });
        add(
            "fOtpOld", 0, 0,
            [month, kindsN](CallContext& ctx, const Args&) {
                const expr::Computation* vars = ctx.env().computation();
                // A cRN that is missing or isn't text is passed as empty text.
                const Value* rn = vars ? vars->find("cRN") : nullptr;
                double days = 0, sum = 0;
                std::string text = fOtpOld(month(), kindsN(), rn && rn->isText() ? rn->asText() : std::string(), days, sum);
                // Days and sum are known only after the call above has filled them; both variables
                // are assigned even when they stay 0.
                ctx.assign("nDni", Value(days));
                ctx.assign("nSuma", Value(sum));
                return Value(std::move(text));
            },
            expr::Effects::Some);
        add(
            "fBolnOld", 1, 1,
            [month, kindsN, zp](CallContext& ctx, const Args& a) {
                const bool continuing = a.logical(0);
                // The continuing call clears both variables first, so texts of an earlier person
                // can't remain when nothing is found. It also wipes cPerU, so a layout that uses
                // both calls needs the one with true before the one with false.
                if (continuing) {
                    ctx.assign("cPerN", Value(std::string()));
                    ctx.assign("cPerU", Value(std::string()));
                }
                const frame::ZPbl* o = zp->oOb.get();
                const auto text = fBolnOld(month(), kindsN(), continuing, o ? o->BegDat : Date(), o ? o->EndDat : Date(),
                                           o ? o->CurGod : 0);
                // False means there is no text to show; after a call with false as argument, cPerU
                // then keeps whatever it held before.
                if (!text)
                    return Value(false);
                ctx.assign(continuing ? "cPerN" : "cPerU", Value(*text));
                return Value(true);
            },
            expr::Effects::Some);
        // Layouts open no tables of their own here, so there is none to close.
        add("Close_Table", 1, 1, [](CallContext&, const Args&) { return Value(false); });
    });
}

} // namespace kb::reports
