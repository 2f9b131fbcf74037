/*
 * Splits text into lines and, on request, wraps them to a width given in the units of a
 * TextMetrics. breakLines cuts at line breaks and hands each non-empty line to wrapLine, which
 * asks the metrics for the width of ever longer heads until one no longer fits. FixedTextMetrics
 * answers from character count and font size alone.
 */
#include "report/text_metrics.h"

#include "platform/text.h"

namespace kb::report {

namespace {

// Byte length of the UTF-8 character that starts at s[i].
std::size_t charLength(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return i + n > s.size() ? s.size() - i : n;
}

// With 2 mm characters and a width of 10, "abc defgh" fits up to "abc d", is cut at the blank and
// gives "abc" and "defgh".
void wrapLine(std::string_view line, double width, const Font& font, const TextMetrics& m,
              std::vector<std::string>& out)
{
    while (!line.empty()) {
        if (m.width(line, font) <= width) {
            out.emplace_back(line);
            return;
        }
        // The longest head that fits, ending before a blank when there is one.
        std::size_t fit = 0, lastBlank = std::string_view::npos;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ')
                lastBlank = i; // the head before it fits
            const std::size_t next = i + charLength(line, i);
            if (m.width(line.substr(0, next), font) > width)
                break;
            fit = next;
            i = next;
        }
        // A blank at position 0 is no use as a cut, since nothing would be removed and the loop
        // would not end.
        std::size_t cut = lastBlank != std::string_view::npos && lastBlank > 0 ? lastBlank : fit;
        if (cut == 0)
            cut = charLength(line, 0); // not even one character fits: one a line
        std::string_view head = line.substr(0, cut);
        while (!head.empty() && head.back() == ' ')
            head.remove_suffix(1);
        out.emplace_back(head);
        line.remove_prefix(cut);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
    }
}

} // namespace

double FixedTextMetrics::width(std::string_view text, const Font& font) const
{
    return static_cast<double>(kb::text::width(text)) * font.size * 0.2;
}

double FixedTextMetrics::lineHeight(const Font& font) const
{
    return font.size * 0.4;
}

std::vector<std::string> breakLines(std::string_view text, double width, const Font& font,
                                    const TextMetrics& metrics, bool wrap)
{
    std::vector<std::string> lines;
    std::size_t b = 0;
    // Runs one step past the last character to emit the final line. An empty text therefore gives
    // one empty line, and "a\r\n" gives "a" and an empty one.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n')
            continue;
        const std::string_view line = text.substr(b, i - b);
        // wrapLine emits nothing for an empty line, so empty lines are added directly to keep
        // their place.
        if (wrap && !line.empty())
            wrapLine(line, width, font, metrics, lines);
        else
            lines.emplace_back(line);
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
            ++i;
        b = i + 1;
    }
    return lines;
}

} // namespace kb::report
