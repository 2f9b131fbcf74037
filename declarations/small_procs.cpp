/*
 * Holds small helpers for payroll declarations: number and text conversions, the split of a
 * contribution over its parts, and file and table checks. They are free functions that keep no
 * state, and registerSmallProcedures offers part of them to stored expressions, adding what they
 * need from the form context, such as the cap or the firm's folder. File helpers report trouble as
 * false and do not throw it on.
 */
#include "declarations/small_procs.h"

#include <cmath>

#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "data/expr/format.h"
#include "data/expr/procedures.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/paths.h"

namespace kb::declarations {

namespace {

double round2(double v) { return roundHalfAway(v, 2); }

} // namespace

// Numbers pass through, text goes through valText, and everything else, including text that gives
// no finite number, counts as 0.
double Ret_Val(const data::Value& value)
{
    if (value.isNumber())
        return value.asNumber();
    if (value.isText()) {
        const double v = expr::valText(value.asText());
        return std::isfinite(v) ? v : 0.0;
    }
    return 0;
}

std::string Rimsko10(int n)
{
    if (n <= 0)
        return {};
    if (n >= 10)
        return "X";
    // 9 and 4 must be tested before the general case below, which only appends strokes: 7 becomes
    // "V" and two of them, "VII". From 10 upwards the result stays "X".
    if (n == 9)
        return "IX";
    if (n == 4)
        return "IV";
    if (n >= 5)
        return "V" + std::string(static_cast<std::size_t>(n - 5), 'I');
    return std::string(static_cast<std::size_t>(n), 'I');
}

// Gives one part of total: 0 for salary, 1 for leave, 2 for benefits. The last part that is not
// zero takes what the others leave, so the parts add up to total despite rounding. Salary 100,
// leave 100, 10 percent and a total of 20.01 give 10.00 and 10.01.
double fSGV_Doh3(int part, double total, double percent, double salary, double leave, double benefits,
                 double zoMax)
{
    if (total == 0)
        return 0;
    double s = salary, l = leave, b = benefits;
    const double sum = salary + leave + benefits;
    if (sum == 0) {
        s = l = b = 0;
    } else if (sum >= zoMax) {
        // The cap is used up in the order salary, leave, benefits. With a cap of 2000 and 1500,
        // 400 and 300, the benefits keep only 100.
        s = std::min(salary, zoMax);
        l = std::min(leave, zoMax - s);
        b = std::max(0.0, std::min(benefits, zoMax - s - l));
    }
    const double salaryShare = round2(s * percent / 100);
    const double leaveShare = round2(l * percent / 100);
    switch (part) {
    case 0:
        if (s != 0)
            return (l + b != 0) ? salaryShare : total;
        break;
    case 1:
        if (l != 0)
            return b != 0 ? leaveShare : round2(total - salaryShare);
        break;
    case 2:
        if (b != 0)
            return round2(total - salaryShare - leaveShare);
        break;
    default: break;
    }
    return 0;
}

std::string FirstPoz(std::string_view tmpl, int position)
{
    if (position <= 1)
        return {};
    // Position counts from 1, so the character before it has index position - 2. For "a\b"
    // position 3 gives the empty text and position 2 gives "_", as does a position past the end.
    const std::size_t before = static_cast<std::size_t>(position - 2);
    if (before < tmpl.size() && tmpl[before] == '\\')
        return {};
    return "_";
}

double BolProc(const Date& start)
{
    if (start.isEmpty())
        return 1;
    // Counts months: June 2010 is 2010 * 12 + 6 = 24126 and gives 1.0, July 2010 is 24127 and
    // gives 0.7.
    return start.year() * 12 + static_cast<int>(start.month()) < 24127 ? 1.0 : 0.7;
}

bool SeekFile(const std::filesystem::path& base, std::string_view mask)
{
    try {
        return !paths::glob(base, mask).empty();
    } catch (const std::exception&) {
        return false; // a path this system cannot reach
    }
}

bool PackDbf(const std::filesystem::path& base, std::string_view table)
{
    std::string name(table);
    if (std::filesystem::path(name).extension().empty())
        name += ".dbf";
    std::optional<std::filesystem::path> file;
    try {
        file = paths::findFile(base, name);
    } catch (const std::exception&) {
        return false;
    }
    if (!file || monthcycle::Used_Table(base, name))
        return false;
    try {
        dbf::OpenOptions o;
        // The earlier test can be outdated by now; exclusive access is what keeps others out while
        // pack rewrites the table.
        o.access = dbf::Access::Exclusive;
        dbf::Table t = dbf::Table::open(*file, o);
        t.pack();
        return true;
    } catch (const std::exception&) {
        return false; // opened by another user just after the test
    }
}

// Without a callback folder stays as it was. The result is true in both cases and does not tell
// whether a folder was chosen.
bool GetNewArxDir(std::string& folder, const std::function<std::string()>& activeDialogFolder)
{
    if (activeDialogFolder)
        folder = activeDialogFolder();
    return true;
}

void registerSmallProcedures(frame::ZFormc& z)
{
    // The procedures keep this pointer and read the context at each call, so they follow a change
    // of folder or cap, and z must outlive them.
    frame::ZFormc* zp = &z;
    frame::expressions(z).registerOnce("declarations", [zp](expr::Procedures& p) {
        using expr::Args;
        using expr::CallContext;
        using expr::Value;
        auto add = [&p](const char* name, int minArgs, int maxArgs,
                        std::function<Value(CallContext&, const Args&)> fn) {
            // A name that is already registered keeps its existing procedure.
            if (!p.find(expr::foldName(name)))
                p.add(name, minArgs, maxArgs, std::move(fn), expr::Effects::None);
        };
        add("Rimsko10", 1, 1, [](CallContext&, const Args& a) {
            return Value(Rimsko10(static_cast<int>(std::trunc(a.number(0)))));
        });
        add("fSGV_Doh3", 6, 6, [zp](CallContext&, const Args& a) {
            // Without oOb the cap is 0, which cuts non-negative amounts to nothing, so each part
            // comes out as 0.
            const double zoMax = zp->oOb ? zp->oOb->ZoMax : 0;
            return Value(fSGV_Doh3(static_cast<int>(a.number(0)), a.number(1), a.number(2), a.number(3),
                                   a.number(4), a.number(5), zoMax));
        });
        add("FirstPoz", 2, 2, [](CallContext& ctx, const Args& a) {
            const expr::Computation* c = ctx.env().computation();
            // The template is read from the variable TeleFile of the running computation; if that
            // is absent or not text, an empty template is used.
            const Value* t = c ? c->find("TeleFile") : nullptr;
            const std::string tmpl = t && t->isText() ? t->asText() : std::string();
            return Value(FirstPoz(tmpl, static_cast<int>(a.number(1))));
        });
        add("BolProc", 1, 1, [](CallContext&, const Args& a) { return Value(BolProc(a.date(0))); });
        add("Ret_Val", 1, 1, [](CallContext&, const Args& a) { return Value(Ret_Val(a[0])); });
        add("SeekFile", 1, 1, [zp](CallContext&, const Args& a) { return Value(SeekFile(zp->firmFolder, a.text(0))); });
    });
}

} // namespace kb::declarations
