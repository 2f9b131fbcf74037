#pragma once

// How wide a text is and how tall its lines are, in millimetres. The UI
// measures with the real fonts (QFontMetricsF); pagination tests and the
// core's default use a fixed-width measure, so page dumps do not depend on
// the fonts installed.

#include <string>
#include <string_view>
#include <vector>

#include "report/layout.h"

namespace kb::report {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual double width(std::string_view text, const Font& font) const = 0;
    virtual double lineHeight(const Font& font) const = 0;
};

// Every character 0.2 mm wide per point of the font's size and every line
// 0.4 mm tall per point: a 10-point text has 2 mm characters and 4 mm lines.
class FixedTextMetrics final : public TextMetrics {
public:
    double width(std::string_view text, const Font& font) const override;
    double lineHeight(const Font& font) const override;
};

// The lines of a text: split at CR LF (and at a lone LF or CR); with `wrap`,
// each line is broken at blanks to fit `width`, and a word wider than the
// width is broken between characters. Trailing blanks of a broken line go.
std::vector<std::string> breakLines(std::string_view text, double width, const Font& font,
                                    const TextMetrics& metrics, bool wrap);

} // namespace kb::report
