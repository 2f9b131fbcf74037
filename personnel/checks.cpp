/*
 * Pure predicates over text and dates: each takes values, answers true or false and keeps nothing,
 * so they can be called in any order. registerPersonnel wraps ValEgn, ValidMail and Nap_Post_2 for
 * the expression host; for the last two an argument of another type ends in false.
 */
#include "personnel/checks.h"

#include <string>

#include "data/expr/call.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"
#include "frame/zformc_binding.h"
#include "platform/text.h"

namespace kb::personnel {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLatinLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Gives -1 when a character is missing or no digit. That lies below both limits in bornAfter1959,
// so a part that cannot be read never makes its comparison true.
int twoDigits(std::string_view s, std::size_t at)
{
    if (s.size() < at + 2 || !isDigit(s[at]) || !isDigit(s[at + 1]))
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool ValEgn(std::string_view cEgn)
{
    static constexpr int Weights[9] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    // "1000000002" sums to 2 and ends in 2, so it passes; "5000000000" sums to 10, which counts as
    // 0, and passes too.
    for (std::size_t i = 0; i < 9 && i < cEgn.size(); ++i)
        if (isDigit(cEgn[i]))
            sum += (cEgn[i] - '0') * Weights[i];
    const int check = sum % 11 == 10 ? 0 : sum % 11;
    // The last character's numeric value, as VAL reads it: a non-digit is 0.
    const int last = !cEgn.empty() && isDigit(cEgn.back()) ? cEgn.back() - '0' : 0;
    return check == last;
}

bool ValidMail(std::string_view cAddress)
{
    const std::string_view s = trimmed(cAddress);
    if (s.empty())
        return false;
    const std::size_t at = s.find('@');
    if (at == std::string_view::npos || s.find('@', at + 1) != std::string_view::npos)
        return false;
    auto edge = [](char c) { return c == '@' || c == '.' || c == '_' || c == '-'; };
    if (edge(s.front()) || edge(s.back()))
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (isLatinLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '.' || c == '@')
            continue;
        if (c == '+' && i < at)
            continue;
        return false;
    }
    const std::size_t dot = s.rfind('.');
    // The last dot has to follow the '@': "a.b@host" has one only in the local part and fails.
    if (dot == std::string_view::npos || dot < at)
        return false;
    const std::string_view ending = s.substr(dot + 1);
    if (ending.size() < 2 || ending.size() > 63)
        return false;
    for (char c : ending)
        if (!isLatinLetter(c))
            return false;
    return true;
}

bool Nap_Post_2(const Date& dHire, const Date& dLeave)
{
    if (dHire.isEmpty() || dLeave.isEmpty() || !(dHire > dLeave))
        return false;
    // Counting months from year 0 carries the test over the year end: leaving in December 2023 is
    // 24288, a hire in January 2024 is 24289 and passes, one in February is 24290 and fails.
    const long hire = long(dHire.year()) * 12 + dHire.month();
    const long leave = long(dLeave.year()) * 12 + dLeave.month();
    return hire - leave < 2;
}

bool maleByNumber(std::string_view egn)
{
    return egn.size() >= 9 && isDigit(egn[8]) && (egn[8] - '0') % 2 == 0;
}

bool bornAfter1959(std::string_view egn, bool foreigner, const Date& birthDate)
{
    if (foreigner)
        return !birthDate.isEmpty() && birthDate.year() > 1959;
    // "60" in front is enough; "05" followed by "41" passes by the month field; "59" followed by
    // "01" fails both tests.
    return twoDigits(egn, 0) > 59 || twoDigits(egn, 2) > 12;
}

void registerPersonnel(frame::ZFormc& z)
{
    frame::expressions(z).registerOnce("personnel", [](expr::Procedures& p) {
        using expr::Args;
        using expr::CallContext;
        using expr::Value;
        p.add(
            "ValEgn", 1, 1, [](CallContext&, const Args& a) { return Value(ValEgn(a.text(0))); },
            expr::Effects::None);
        p.add(
            "ValidMail", 0, 1,
            [](CallContext&, const Args& a) {
                // A missing argument or one that is not text is no address.
                return Value(!a.empty() && a[0].isText() && ValidMail(a[0].asText()));
            },
            expr::Effects::None);
        p.add(
            "Nap_Post_2", 2, 2,
            [](CallContext&, const Args& a) {
                // A value that is no date becomes an empty one, which Nap_Post_2 answers with
                // false.
                auto date = [&](std::size_t i) { return a[i].isDate() ? a[i].asDate() : Date(); };
                return Value(Nap_Post_2(date(0), date(1)));
            },
            expr::Effects::None);
    });
}

} // namespace kb::personnel
