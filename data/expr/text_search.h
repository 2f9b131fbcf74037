#pragma once

// Finding a text in a text in time linear in both (Knuth, Morris and Pratt):
// texts may be a million characters long, and a plain search is quadratic at
// worst ('aaa…ab' in 'aaaa…').

#include <cstddef>
#include <string_view>
#include <vector>

namespace kb::expr {

class TextSearch {
public:
    explicit TextSearch(std::string_view pattern);

    // The byte offset of the first occurrence at or after `from`; npos when none.
    std::size_t find(std::string_view text, std::size_t from = 0) const;

    // Calls visit(byteOffset) for the occurrences in order until it returns
    // false. Overlapping: every occurrence that starts at or after the start of
    // the previous one's second character (as xBase AT() and OCCURS() count);
    // otherwise each search goes on after the previous occurrence.
    template <class Visit>
    void forEach(std::string_view text, bool overlapping, Visit visit) const;

private:
    // Short patterns are searched directly: at most size() compares a position.
    static constexpr std::size_t Direct = 16;
    std::string_view m_pattern;
    std::vector<std::size_t> m_border; // longest proper border of each prefix
};

// After the occurrence at `at`, where the next one may start: one UTF-8
// character further.
std::size_t nextCharacter(std::string_view text, std::size_t at);

template <class Visit>
void TextSearch::forEach(std::string_view text, bool overlapping, Visit visit) const
{
    const std::size_t m = m_pattern.size();
    if (m == 0)
        return;
    if (m <= Direct) {
        for (std::size_t at = text.find(m_pattern); at != std::string_view::npos;
             at = text.find(m_pattern, overlapping ? nextCharacter(text, at) : at + m))
            if (!visit(at))
                return;
        return;
    }
    std::size_t allowed = 0; // overlapping: the first start a next occurrence may have
    std::size_t k = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != m_pattern[k])
            k = m_border[k - 1];
        if (text[i] == m_pattern[k])
            ++k;
        if (k == m) {
            const std::size_t at = i + 1 - m;
            if (!overlapping) {
                k = 0;
            } else {
                k = m_border[k - 1];
                if (at < allowed)
                    continue;
                allowed = nextCharacter(text, at);
            }
            if (!visit(at))
                return;
        }
    }
}

} // namespace kb::expr
