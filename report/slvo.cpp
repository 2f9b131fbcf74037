/*
 * Writes an amount out in Bulgarian words, leaving the cents in digits. The amount is rounded to
 * whole cents, its unit part is cut into groups of three digits from the right, and the groups are
 * worded from the left, with gender and the joining "и" chosen for each.
 */
#include "report/slvo.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/number.h"

namespace kb::report {

namespace {

constexpr const char* UnitsM[] = {"", "един", "два", "три", "четири", "пет", "шест", "седем", "осем", "девет"};
constexpr const char* Teens[] = {"", "единадесет", "дванадесет", "тринадесет", "четиринадесет", "петнадесет",
                                 "шестнадесет", "седемнадесет", "осемнадесет", "деветнадесет"};
constexpr const char* Tens[] = {"", "десет", "двадесет", "тридесет", "четиридесет", "петдесет",
                                "шестдесет", "седемдесет", "осемдесет", "деветдесет"};
constexpr const char* Hundreds[] = {"", "сто", "двеста", "триста", "четиристотин", "петстотин",
                                    "шестстотин", "седемстотин", "осемстотин", "деветстотин"};

// Only 1 and 2 vary with gender; feminine and neuter share "две".
std::string unit(int d, Gender g)
{
    if (g == Gender::Feminine && d == 1)
        return "една";
    if (g == Gender::Neuter && d == 1)
        return "едно";
    if (g != Gender::Masculine && d == 2)
        return "две";
    return UnitsM[d];
}

void add(std::string& s, std::string_view word)
{
    if (word.empty())
        return;
    if (!s.empty())
        s += ' ';
    s += word;
}

// The values equal the number of digit groups to the right, which lets the caller cast from an
// index.
enum class Scale { Units, Thousands, Millions };

// The words of one group of digits (1 to 3 characters); the units count in
// the currency's gender.
std::string group(std::string_view digits, Scale scale, bool leftmost, Gender units)
{
    const Gender g = scale == Scale::Thousands ? Gender::Feminine : scale == Scale::Units ? units : Gender::Masculine;
    std::string s;
    if (digits.size() == 1) {
        const int d = digits[0] - '0';
        // One thousand is just "хиляда", so the digit gives no word and the caller adds the noun.
        if (!(scale == Scale::Thousands && d == 1))
            s = unit(d, g);
        return s;
    }
    if (digits.size() == 2)
        return s2(digits, g);
    const int v = std::stoi(std::string(digits));
    const int last = v % 100;
    if (v == 0)
        return {};
    if (v < 10) {
        s = "и";
        if (!(scale == Scale::Thousands && v == 1))
            add(s, unit(v, g));
        return s;
    }
    if (v < 100)
        return s2(digits.substr(1), g);
    // A round hundred after a higher group is joined: 1200 is "хиляда и двеста".
    if (last == 0 && !leftmost)
        s = "и";
    add(s, Hundreds[v / 100]);
    // The "и" goes before a rest of one word: 120 is "сто и двадесет", while 121 is "сто двадесет
    // и един", where s2 supplies it.
    if ((last >= 1 && last <= 20) || (last >= 30 && last % 10 == 0))
        add(s, "и");
    add(s, s2(digits.substr(1), g));
    return s;
}

} // namespace

// Expects two digits; another length or "00" gives an empty text, and "05" only the unit word.
std::string s2(std::string_view chs, Gender rod)
{
    if (chs.size() != 2)
        return {};
    const int a = chs[0] - '0', b = chs[1] - '0';
    if (a == 0 && b == 0)
        return {};
    if (b == 0)
        return Tens[a];
    if (a == 1)
        return Teens[b];
    std::string s;
    if (a != 0)
        s = std::string(Tens[a]) + " и ";
    return s + unit(b, rod);
}

std::string Slvo(double chis, int year, int month)
{
    return Slvo(chis, frame::currencyOf(year, month));
}

std::string Slvo(double chis, const frame::Currency& currency)
{
    const std::string valuta(currency.unitWord);
    // The limit keeps the unit part to nine digits, and so to the three scales.
    if (std::fabs(chis) >= 999999999)
        return "твърде голямо ми е!...";
    // Rounding to whole cents first removes binary noise (0.29 * 100 comes out just under 29) and
    // makes -0.004 a blank instead of a minus.
    const long long stotinki = std::llround(kb::roundHalfAway(std::fabs(chis), 2) * 100);
    if (stotinki == 0)
        return " ";
    if (chis < 0)
        return "минус " + Slvo(-chis, currency);
    const long long leva = stotinki / 100;
    const int cents = static_cast<int>(stotinki % 100);
    // Singular for 1, 21, 31 and so on, but not for 11.
    const std::string val01(cents % 10 == 1 && cents != 11 ? currency.centWord : currency.centsWord);
    const Gender units = currency.neuterUnit ? Gender::Neuter : Gender::Masculine;
    if (leva == 0)
        return "нула " + valuta + " и " + std::to_string(cents) + " " + val01;

    const std::string l = std::to_string(leva);
    std::vector<std::string_view> groups; // from the left: millions?, thousands?, units
    // The first group takes the leftover digits: 1234567 splits into 1, 234 and 567.
    const std::size_t head = l.size() % 3 == 0 ? 3 : l.size() % 3;
    groups.push_back(std::string_view(l).substr(0, head));
    for (std::size_t i = head; i < l.size(); i += 3)
        groups.push_back(std::string_view(l).substr(i, 3));

    std::string words;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Scale scale = static_cast<Scale>(groups.size() - 1 - i);
        const std::string_view d = groups[i];
        const int v = std::stoi(std::string(d));
        // An all-zero group gets no scale word, so 1000000 has no "хиляди".
        if (v == 0)
            continue;
        add(words, group(d, scale, i == 0, units));
        if (scale == Scale::Thousands)
            add(words, v == 1 ? "хиляда" : "хиляди");
        else if (scale == Scale::Millions)
            add(words, v == 1 ? "милион" : "милиона");
    }
    std::string s = words + " " + valuta;
    if (cents > 0) {
        char c[4];
        // A single digit is padded with a leading space.
        std::snprintf(c, sizeof c, "%2d", cents);
        s += " и " + std::string(c) + " " + val01;
    }
    return s;
}

} // namespace kb::report
