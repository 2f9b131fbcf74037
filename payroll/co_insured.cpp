#include "payroll/co_insured.h"

#include <algorithm>

#include "platform/text.h"

namespace kb::payroll {

std::vector<CoInsured> coInsuredOf(std::string_view zzoEgn, std::string_view zzoLnch, int count)
{
    std::vector<CoInsured> out;
    const int n = std::clamp(count, 0, 6);
    for (int i = 0; i < n; ++i) {
        CoInsured c;
        const auto at = static_cast<std::size_t>(i) * 10;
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
            if (!c.foreigner && !(valEgn && valEgn(n)))
                r.valid = false;
        } else {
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
        p.ZzoEgn += std::string(text::trim(c.number));
        p.ZzoLnch += c.foreigner ? '2' : '0';
    }
    return p;
}

} // namespace kb::payroll
