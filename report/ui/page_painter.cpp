#include "report/ui/page_painter.h"

#include "report/ui/qt_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>
#include <QPageLayout>
#include <QPageSize>

namespace kb::report {

namespace {

constexpr double MmPerInch = 25.4;

} // namespace

QFont qtFont(const Font& font)
{
    QFont f(qs(font.family));
    f.setPointSizeF(font.size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    return f;
}

QtTextMetrics::QtTextMetrics() : m_device(1, 1, QImage::Format_RGB32)
{
    const int dpm = static_cast<int>(1200 / MmPerInch * 1000);
    m_device.setDotsPerMeterX(dpm);
    m_device.setDotsPerMeterY(dpm);
}

double QtTextMetrics::width(std::string_view text, const Font& font) const
{
    const QFontMetricsF m(qtFont(font), &m_device);
    return m.horizontalAdvance(qs(text)) * MmPerInch / m_device.logicalDpiX();
}

double QtTextMetrics::lineHeight(const Font& font) const
{
    const QFontMetricsF m(qtFont(font), &m_device);
    return m.lineSpacing() * MmPerInch / m_device.logicalDpiY();
}

namespace {

// The texts drawn, laid out once by font and text for one device: a
// document repeats its captions on every page, and laying out a text costs
// more than drawing it. Drawn as QPainter::drawText draws a single line in
// a rectangle: aligned by its advance, clipped when its bounds leave the
// rectangle (but for the rounding of its height).
class TextCache {
public:
    struct Text {
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;   // the natural width
        qreal advance = 0; // with trailing spaces
        qreal height = 0;
    };

    void setDevice(const QPaintDevice* device)
    {
        if (m_device != device) {
            m_device = device;
            m_fonts.clear();
        }
    }
    // The width as QFontMetricsF measures it on the device.
    double width(const QFont& qfont, const Font& font, const QString& text)
    {
        PerFont& f = perFont(qfont, font);
        const auto known = f.widths.constFind(text);
        if (known != f.widths.constEnd())
            return *known;
        const double w = f.metrics.horizontalAdvance(text);
        if (static_cast<std::size_t>(f.widths.size()) < MaxTexts)
            f.widths.insert(text, w);
        return w;
    }
    void draw(QPainter& painter, const Font& font, const QRectF& r, Align align, const QString& text)
    {
        if (text.isEmpty())
            return; // drawText draws nothing, not even its clip
        PerFont& f = perFont(painter.font(), font);
        auto known = f.texts.find(text);
        Text fresh;
        const Text* t = nullptr;
        if (known != f.texts.end()) {
            t = &known->second;
        } else {
            fresh = layOut(painter, text);
            t = &fresh;
            if (f.texts.size() < MaxTexts)
                t = &f.texts.emplace(text, std::move(fresh)).first->second;
        }
        const qreal xBounds = align == Align::Right    ? r.width() - t->width
                              : align == Align::Center ? (r.width() - t->width) / 2
                                                       : 0;
        const qreal x = align == Align::Right    ? r.width() - t->advance
                        : align == Align::Center ? (r.width() - t->advance) / 2
                                                 : 0;
        // The line's height is measured with the fonts at another resolution
        // than the device's; a line that exceeds it by their rounding alone
        // is not clipped (a clip costs every page of a PDF dearly).
        const qreal height = std::max<qreal>(0, t->height - HeightRounding);
        const bool clip = !r.contains(QRectF(r.x() + xBounds, r.y(), t->width, height));
        if (clip) {
            painter.save();
            painter.setClipRect(r, Qt::IntersectClip);
        }
        t->layout->lineAt(0).draw(&painter, QPointF(r.x() + x, r.y()));
        if (clip)
            painter.restore();
    }

private:
    static constexpr std::size_t MaxTexts = 20000; // per font; amounts and names seldom repeat
    static constexpr qreal HeightRounding = 2;     // device pixels: the ascent and the descent rounded up
    struct PerFont {
        Font font;
        QFontMetricsF metrics;
        QHash<QString, double> widths;
        std::unordered_map<QString, Text> texts;
    };

    PerFont& perFont(const QFont& qfont, const Font& font)
    {
        auto at = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const PerFont& f) { return f.font == font; });
        if (at != m_fonts.end())
            return *at;
        m_fonts.push_back({font, QFontMetricsF(qfont, m_device), {}, {}});
        return m_fonts.back();
    }

    static Text layOut(const QPainter& painter, const QString& text)
    {
        Text t;
        t.layout = std::make_unique<QTextLayout>(text, painter.font());
        t.layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(painter.layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        t.layout->setTextOption(option);
        t.layout->beginLayout();
        QTextLine line = t.layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        t.layout->endLayout();
        t.width = line.naturalTextWidth();
        t.advance = line.horizontalAdvance();
        t.height = line.ascent() + line.descent();
        return t;
    }

    const QPaintDevice* m_device = nullptr;
    std::deque<PerFont> m_fonts;
};

void paintPageWith(QPainter& painter, const Document& doc, std::size_t page, TextCache& texts)
{
    if (page >= doc.pages.size())
        return;
    QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / MmPerInch;
    const double sy = device->logicalDpiY() / MmPerInch;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    texts.setDevice(device);
    const Font* lastFont = nullptr;
    QVector<QString> lines;
    for (const PlacedItem& it : doc.pages[page].items) {
        switch (it.kind) {
        case ItemKind::Line: {
            QPen pen(Qt::black, it.penWidth * sx);
            painter.setPen(pen);
            painter.drawLine(QPointF(it.x * sx, it.y * sy), QPointF(it.x2 * sx, it.y2 * sy));
            break;
        }
        case ItemKind::Box: {
            QPen pen(Qt::black, it.penWidth * sx);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(it.x * sx, it.y * sy, it.w * sx, it.h * sy));
            break;
        }
        default: {
            painter.setPen(Qt::black);
            if (!lastFont || !(*lastFont == it.font)) {
                painter.setFont(qtFont(it.font));
                lastFont = &it.font;
            }
            lines.clear();
            for (const std::string& line : it.lines)
                lines.push_back(qs(line));
            // Clipped to the item: a text that was not allowed to wrap or
            // stretch shows what fits, as on the printed form. A text that
            // fits needs no clip (which costs every page of a PDF dearly).
            const QRectF box(it.x * sx, it.y * sy, it.w * sx, it.h * sy);
            bool fits = static_cast<double>(it.lines.size()) * it.lineHeight <= it.h + 1e-6;
            for (qsizetype i = 0; fits && i < lines.size(); ++i)
                fits = texts.width(painter.font(), it.font, lines[i]) <= box.width();
            if (!fits) {
                painter.save();
                painter.setClipRect(box);
            }
            double y = it.y;
            for (const QString& line : lines) {
                texts.draw(painter, it.font, QRectF(it.x * sx, y * sy, it.w * sx, it.lineHeight * sy), it.align, line);
                y += it.lineHeight;
            }
            if (!fits)
                painter.restore();
        }
        }
    }
    painter.restore();
}

} // namespace

void paintPage(QPainter& painter, const Document& doc, std::size_t page)
{
    TextCache texts;
    paintPageWith(painter, doc, page, texts);
}

QPageLayout pageLayoutOf(const Document& doc)
{
    const bool landscape = doc.page.width > doc.page.height;
    const QSizeF portrait = landscape ? QSizeF(doc.page.height, doc.page.width) : QSizeF(doc.page.width, doc.page.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool paintDocument(QPagedPaintDevice& device, const Document& doc)
{
    return paintPages(device, doc, 0, doc.pages.size());
}

bool paintPages(QPagedPaintDevice& device, const Document& doc, std::size_t first, std::size_t last)
{
    device.setPageLayout(pageLayoutOf(doc));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    TextCache texts;
    last = std::min(last, doc.pages.size());
    for (std::size_t i = first; i < last; ++i) {
        if (i > first)
            device.newPage();
        paintPageWith(painter, doc, i, texts);
    }
    return painter.end();
}

} // namespace kb::report
