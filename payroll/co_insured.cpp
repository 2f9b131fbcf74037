/*
 * Converts the packed co-insured texts of the month to entries and back, checks the entries, and
 * runs the dialog that edits them. Frm6Egn ties this to the open item editor: it reads the person
 * count there, hands copies of the texts to the form supplied through provideCoInsuredForm, and
 * stores the result when the form reports success.
 */
#include "payroll/co_insured.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "data/expr/object.h"
#include "frame/zformc.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::payroll {

std::vector<CoInsured> coInsuredOf(std::string_view zzoEgn, std::string_view zzoLnch, int count)
{
    std::vector<CoInsured> out;
    // A count outside 0 to 6 is brought into that range, so a negative one gives an empty list.
    const int n = std::clamp(count, 0, 6);
    for (int i = 0; i < n; ++i) {
        CoInsured c;
        const auto at = static_cast<std::size_t>(i) * 10;
        // Entry i starts at character 10 * i, so the third person is read from offset 20. A text
        // that ends earlier leaves the number empty, yet the entry is still added and the list
        // keeps its requested length.
        if (at < zzoEgn.size())
            c.number = std::string(zzoEgn.substr(at, 10));
        const auto k = static_cast<std::size_t>(i);
        c.foreigner = k < zzoLnch.size() && zzoLnch[k] >= '1' && zzoLnch[k] <= '9';
        out.push_back(std::move(c));
    }
    return out;
}

CoInsuredCheck checkCoInsured(const std::vector<CoInsured>& entries,
                              const std::function<bool(std::string_view)>& valEgn)
{
    CoInsuredCheck r;
    for (const CoInsured& c : entries) {
        const std::string_view n = text::trim(c.number);
        if (n.size() == 10) {
            if (!c.foreigner && valEgn && !valEgn(n))
                r.valid = false;
        } else {
            // An empty entry makes the result invalid without setting wrongLength, so the two
            // cases can be told apart.
            r.valid = false;
            if (!n.empty())
                r.wrongLength = true;
        }
    }
    return r;
}

PackedCoInsured packCoInsured(const std::vector<CoInsured>& entries)
{
    PackedCoInsured p;
    for (const CoInsured& c : entries) {
        // Reading cuts the text every 10 characters, so the entries come back in place provided
        // each trimmed number before them has exactly 10.
        p.ZzoEgn += std::string(text::trim(c.number));
        p.ZzoLnch += c.foreigner ? '2' : '0';
    }
    return p;
}

namespace {

CoInsuredFormOf& formSource()
{
    // A local static is created at first use, whatever the order in which other globals are
    // initialised.
    static CoInsuredFormOf source;
    return source;
}

// The value of member `name` of the dialog, or of its control's Value.
std::optional<expr::Value> memberValue(expr::Object& o, std::string_view name)
{
    const int i = o.members().find(name);
    if (i < 0)
        return std::nullopt;
    const expr::Member& m = o.members().at(i);
    if (m.kind == expr::MemberKind::Property)
        return m.read(o.self());
    // For a control the search is repeated on the object it reaches, this time for its Value; an
    // unreachable control gives no value.
    if (m.kind == expr::MemberKind::Object)
        if (expr::Object* control = m.reach(o.self()))
            return memberValue(*control, "Value");
    return std::nullopt;
}

} // namespace

void provideCoInsuredForm(CoInsuredFormOf source)
{
    formSource() = std::move(source);
}

bool Frm6Egn(frame::ZFormc& z)
{
    if (!z.oVh || !z.oSm || !formSource())
        return false;
    const std::optional<expr::Value> count = memberValue(*z.oVh, "cBr");
    if (!count || !count->isNumber())
        return false;
    const int n = static_cast<int>(std::lround(count->asNumber()));
    if (n < 1 || n > 6)
        return false;
    std::unique_ptr<CoInsuredForm> form = formSource()(z);
    // The form works on copies, so a refusal leaves oSm as it was.
    std::string egn = z.oSm->ZzoEgn, lnch = z.oSm->ZzoLnch;
    if (!form || !form->edit(n, egn, lnch))
        return false;
    z.oSm->ZzoEgn = egn;
    z.oSm->ZzoLnch = lnch;
    // An editor without a NewIzch property is accepted: the numbers are already stored and the
    // result is still true.
    const int i = z.oVh->members().find("NewIzch");
    if (i >= 0 && z.oVh->members().at(i).kind == expr::MemberKind::Property)
        z.oVh->members().at(i).write(z.oVh->self(), expr::Value(true));
    return true;
}

} // namespace kb::payroll
