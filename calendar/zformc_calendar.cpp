/*
 * Connects the calendar to the shared context, so that expressions and the leave dialog can reach
 * the firm's period, kinds, day map and person-month. ContextHost reads the context's objects when
 * asked instead of copying them, and the small classes above it look up kinds and the item editor.
 * Registration stores callbacks that build a short-lived host for an evaluation and pass it to the
 * calendar's procedures. The person-month comes from a source shared by the whole process, which
 * has to be provided before a month can be seen.
 */
#include "calendar/zformc_calendar.h"

#include <cmath>
#include <unordered_map>

#include "calendar/annual_items.h"
#include "calendar/bindings.h"
#include "calendar/bindings_internal.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zapfnc.h"
#include "data/expr/eval_error.h"
#include "frame/kinds.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using expr::Value;

// Turns a missing context object into an expression error that names it, so callers can use the
// reference without testing for null.
template <class T>
T& need(const std::shared_ptr<T>& p, const char* name)
{
    if (!p)
        throw expr::ProcedureError(std::string("Няма обект ") + name + ".");
    return *p;
}

// The accrual kinds of oN by own code. Kinds handed out stay valid as long
// as this object.
class ContextKinds final : public AccrualKinds {
public:
    explicit ContextKinds(const frame::ZFormc& z) : m_z(&z) {}
    const AccrualKind* find(std::string_view ownCode) const override
    {
        const frame::RekN& n = need(m_z->oN, "oN");
        const std::string key(ownCode);
        // A cached answer counts only if it came from the oN now in the context. When oN has been
        // re-made at another address, the code is looked up again.
        if (auto it = m_cache.find(key); it != m_cache.end() && it->second.source == &n)
            return it->second.kind.get();
        const int i = n.SeekKod(ownCode);
        Entry e{&n, nullptr};
        // SeekKod counts from 1, so position 1 is element 0. Any result below 1 leaves the entry
        // null, and that miss is cached too.
        if (i > 0) {
            const auto k = static_cast<std::size_t>(i - 1);
            e.kind = std::make_shared<AccrualKind>(
                AccrualKind{n.Kod[k], n.Vid[k], n.Vhd[k], n.Fnd[k], n.Ots[k], n.Bol[k], n.Obl[k]});
            // Keeps the kind alive after its cache entry is replaced, since callers may still hold
            // the plain pointer.
            m_kept.push_back(e.kind);
        }
        m_cache[key] = e;
        return e.kind.get();
    }
    // Takes a position counted from 1. Zero, which memberWhole gives for a missing member, yields
    // null, as does a position past the end. Going through find gives the result the same lifetime
    // as a lookup by code.
    const AccrualKind* byIndex(int index) const
    {
        const frame::RekN& n = need(m_z->oN, "oN");
        if (index < 1 || index > static_cast<int>(n.Kod.size()))
            return nullptr;
        return find(n.Kod[static_cast<std::size_t>(index - 1)]);
    }

private:
    struct Entry {
        const frame::RekN* source;
        std::shared_ptr<AccrualKind> kind;
    };
    const frame::ZFormc* m_z;
    mutable std::unordered_map<std::string, Entry> m_cache;
    mutable std::vector<std::shared_ptr<AccrualKind>> m_kept;
};

// The deduction kinds of oU, looked up when asked.
class ContextDeductions final : public AccrualKinds {
public:
    explicit ContextDeductions(const frame::ZFormc& z) : m_z(&z) {}
    const AccrualKind* find(std::string_view ownCode) const override
    {
        // Rebuilt at each lookup so that a re-made oU is followed. This destroys the previous
        // view, so do not rely on a kind from an earlier call after the next one.
        m_kinds.emplace(need(m_z->oU, "oU"));
        return m_kinds->find(ownCode);
    }

private:
    const frame::ZFormc* m_z;
    mutable std::optional<RekUKinds> m_kinds;
};

// The person-month of the context, as the payroll (which owns oSm) lends it.
PersonMonthOf& personMonthSource()
{
    // Created at first use and empty until providePersonMonth fills it; contextMonth answers null
    // until then.
    static PersonMonthOf source;
    return source;
}

std::unique_ptr<PersonMonth> contextMonth(const frame::ZFormc& z)
{
    const PersonMonthOf& source = personMonthSource();
    return source ? source(z) : nullptr;
}

// A member of an object lent to expressions, read by name; nothing when absent.
std::optional<Value> memberValue(expr::Object* o, std::string_view name)
{
    if (!o)
        return std::nullopt;
    const int i = o->members().find(name);
    // A negative index means the name is absent. The kind is tested before the getter is used, so
    // an object or method of that name also gives nothing.
    if (i < 0 || o->members().at(i).kind != expr::MemberKind::Property)
        return std::nullopt;
    return o->members().at(i).get(o->self());
}

expr::Object* memberObject(expr::Object* o, std::string_view name)
{
    if (!o)
        return nullptr;
    const int i = o->members().find(name);
    if (i < 0 || o->members().at(i).kind != expr::MemberKind::Object)
        return nullptr;
    return o->members().at(i).object(o->self());
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3. A missing object, a
// missing member or a value that is not a number gives 0, which callers treat as no selection.
int memberWhole(expr::Object* o, std::string_view name)
{
    const auto v = memberValue(o, name);
    return v && v->isNumber() ? static_cast<int>(std::lround(v->asNumber())) : 0;
}

// The item editor oVh: Mode, Item and the kind of its list Combo1
// (ListItemID, an index into oN), else the kind of the line being changed.
class ContextEditor final : public ItemEditorView {
public:
    ContextEditor(const frame::ZFormc& z, const ContextKinds& kinds) : m_z(&z), m_kinds(&kinds) {}
    int mode() const override { return memberWhole(m_z->oVh, "Mode"); }
    int item() const override { return memberWhole(m_z->oVh, "Item"); }
    const AccrualKind* chosenKind() const override
    {
        // The selection in the list comes first. The line's own kind is used when that index names
        // no kind in oN.
        if (const AccrualKind* k = m_kinds->byIndex(memberWhole(memberObject(m_z->oVh, "Combo1"), "ListItemID")))
            return k;
        const int line = item();
        const std::unique_ptr<PersonMonth> month = contextMonth(*m_z);
        if (!month || line < 1)
            return nullptr;
        const std::vector<AccrualLine> lines = month->accrualLines();
        // Lines count from 1: with three lines, 3 reads element 2 and 4 gives null.
        if (static_cast<std::size_t>(line) > lines.size())
            return nullptr;
        return m_kinds->find(lines[static_cast<std::size_t>(line - 1)].code);
    }

private:
    const frame::ZFormc* m_z;
    const ContextKinds* m_kinds;
};

class ContextHost final : public CalendarHost {
public:
    // The editor keeps a pointer to m_kinds, so both must live in the same host and m_kinds must
    // be declared before it.
    explicit ContextHost(frame::ZFormc& z) : m_z(&z), m_kinds(z), m_deductions(z), m_editor(z, m_kinds) {}

    std::filesystem::path firmFolder() const override { return m_z->firmFolder; }
    FirmPeriod period() const override
    {
        const frame::ZPbl& ob = need(m_z->oOb, "oOb");
        FirmPeriod p;
        p.CurGod = ob.CurGod;
        p.CurMes = ob.CurMes;
        p.BegDat = ob.BegDat;
        p.EndDat = ob.EndDat;
        p.MinZapl = ob.MinZapl;
        p.PrTzPb = ob.PrTzPb;
        return p;
    }
    const AccrualKinds& accrualKinds() const override { return m_kinds; }
    const AccrualKinds& deductionKinds() const override { return m_deductions; }
    std::string codeList(std::string_view key) const override { return need(m_z->oOb, "oOb").TablS(key); }
    Kalen& kalen() override { return need(m_z->oKal, "oKal"); }
    PersonMonth* personMonth() override
    {
        // Builds a new person-month and destroys the previous one, so a pointer from an earlier
        // call is no longer valid. The host owns the result.
        m_month = contextMonth(*m_z);
        return m_month.get();
    }
    const data::Record* currentPerson() const override
    {
        // The row counts from 0 and may be unset or left beyond the end of a shorter table; both
        // cases mean there is no current person.
        if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size())
            return nullptr;
        return &(*m_z->wzPerson)[*m_z->wzPersonRow];
    }
    ItemEditorView* itemEditor() override { return m_z->oVh ? &m_editor : nullptr; }
    frame::Prompter& prompter() override { return m_z->prompter(); }

private:
    frame::ZFormc* m_z;
    ContextKinds m_kinds;
    ContextDeductions m_deductions;
    ContextEditor m_editor;
    std::unique_ptr<PersonMonth> m_month;
};

class ContextKeyed final : public KeyedValues {
public:
    explicit ContextKeyed(frame::ZFormc& z) : m_z(&z) {}
    double value(std::string_view key, int year) override
    {
        frame::ZPbl& ob = need(m_z->oOb, "oOb");
        // Puts the year back on leaving the scope, even when the formula throws. With CurGod at
        // 2024 and 2023 asked for, the formula sees 2023 and later code sees 2024 again. The old
        // year must be saved before the assignment below.
        struct Restore {
            frame::ZPbl& ob;
            int year;
            ~Restore() { ob.CurGod = year; }
        } restore{ob, ob.CurGod};
        ob.CurGod = year;
        const Value v = ob.TablM(key);
        return v.isNumber() ? v.asNumber() : 0.0;
    }

private:
    frame::ZFormc* m_z;
};

const expr::Members& contextKalenMembers()
{
    // Built once and shared by all contexts, which works because the lambdas capture nothing and
    // receive the context as an argument.
    static const expr::Members table = Internal::kalenMembers<frame::ZFormc>(
        [](frame::ZFormc& z) -> Kalen& { return need(z.oKal, "oKal"); },
        [](frame::ZFormc& z, const std::function<Value(CalendarHost&)>& fn) {
            // The host ends with this call, so `fn` must not keep pointers obtained from it.
            ContextHost host(z);
            return fn(host);
        });
    return table;
}

} // namespace

void providePersonMonth(PersonMonthOf source)
{
    personMonthSource() = std::move(source);
}

void registerCalendar(frame::ZFormc& z)
{
    // The context itself is lent under the day map's member table, so the
    // methods reach the host of the context that evaluates them.
    registerFunds();
    frame::provideDayMapMonth([](const frame::ZFormc& c) -> std::optional<std::pair<Date, Date>> {
        // No month is offered until the day map has a start date.
        if (!c.oKal || c.oKal->BegDate.isEmpty())
            return std::nullopt;
        return std::pair{c.oKal->BegDate, c.oKal->EndDate};
    });
    frame::addZFormcObject("oKal", [](frame::ZFormc& c) -> expr::Object* {
        return c.oKal ? frame::expressions(c).bind(c, contextKalenMembers()) : nullptr;
    });
    // The registered procedures keep this pointer, so the context must outlive their use.
    frame::ZFormc* zp = &z;
    frame::expressions(z).registerOnce("calendar", [zp](expr::Procedures& p) {
        addCalendarProcedures(p, [zp](const std::function<Value(CalendarHost&)>& fn) {
            ContextHost host(*zp);
            return fn(host);
        });
    });
}

std::unique_ptr<CalendarHost> contextHost(frame::ZFormc& z)
{
    return std::make_unique<ContextHost>(z);
}

std::unique_ptr<KeyedValues> contextKeyedValues(frame::ZFormc& z)
{
    return std::make_unique<ContextKeyed>(z);
}

// Copies most values at once, but the two callbacks at the end refer to `z` and read it when
// called, so the context must outlive the setup. Throws when oOb is missing, because the period is
// required.
PastLeave::Setup pastLeaveSetup(frame::ZFormc& z)
{
    ContextHost host(z);
    PastLeave::Setup s;
    s.firmFolder = z.firmFolder;
    s.templateFolder = paths::resolve(z.firmFolder, "..\\Empty\\NewData\\");
    s.egn = z.Egn;
    s.zParent = z.Par;
    s.period = host.period();
    if (const data::Record* row = host.currentPerson()) {
        auto text = [row](std::string_view f) {
            // A missing field or one that is not text reads as empty text, which bornAfter1959
            // answers with false for a person who is not a foreigner.
            return row->has(f) && row->get(f).isText() ? row->get(f).asText() : std::string();
        };
        s.insuredKind = std::string(text::trim(text("zpVidOsig")));
        const bool foreigner = row->has("zkLnch") && row->get("zkLnch").isLogical() && row->get("zkLnch").asLogical();
        // Without a valid date field the birth date stays empty, and a foreigner then counts as
        // not born after 1959.
        const Date birth = row->has("zkLnchRD") && row->get("zkLnchRD").isDate() ? row->get("zkLnchRD").asDate() : Date();
        s.bornAfter1959 = bornAfter1959(text("zpEgn"), foreigner, birth);
    }
    // With no person-month, procFrz keeps the default of the setup.
    if (const std::unique_ptr<PersonMonth> month = contextMonth(z))
        s.procFrz = month->procFrz();
    s.barred = [&z] { return frame::fZabFnk(z, frame::FnSaveMonth); };
    s.unarchived = [&z] {
        if (z.oOb)
            z.oOb->Prik = false;
    };
    return s;
}

} // namespace kb::calendar
