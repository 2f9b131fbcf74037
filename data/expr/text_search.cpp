/*
 * Prepares the border table that lets a long search fall back within the pattern instead of
 * rereading text; find() then takes the first hit of forEach().
 */
#include "data/expr/text_search.h"

#include "platform/text.h"

namespace kb::expr {

TextSearch::TextSearch(std::string_view pattern) : m_pattern(pattern)
{
    if (pattern.size() <= Direct)
        return;
    m_border.resize(pattern.size());
    std::size_t k = 0;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        // A pattern starting aabaaa has borders 0 1 0 1 2 2: at the last a, k drops from 2 to 1,
        // then grows to 2.
        while (k > 0 && pattern[i] != pattern[k])
            k = m_border[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        m_border[i] = k;
    }
}

std::size_t TextSearch::find(std::string_view text, std::size_t from) const
{
    if (from > text.size())
        return std::string_view::npos;
    if (m_pattern.size() <= Direct)
        return text.find(m_pattern, from);
    std::size_t found = std::string_view::npos;
    forEach(text.substr(from), false, [&](std::size_t at) {
        found = from + at;
        return false;
    });
    return found;
}

std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    std::size_t p = at;
    kb::text::decodeAt(text, p);
    // Moves on at least one byte, so an overlapping search ends even if decoding leaves p unmoved.
    return p > at ? p : at + 1;
}

} // namespace kb::expr
