#include "report/ui/page_painter.h"

#include "report/ui/qt_text.h"

#include <QFontMetricsF>

#include <optional>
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

void paintPage(QPainter& painter, const Document& doc, std::size_t page)
{
    if (page >= doc.pages.size())
        return;
    QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / MmPerInch;
    const double sy = device->logicalDpiY() / MmPerInch;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Font* lastFont = nullptr;
    std::optional<QFontMetricsF> metrics;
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
                metrics.emplace(painter.font(), device);
                lastFont = &it.font;
            }
            const Qt::Alignment a = it.align == Align::Left     ? Qt::AlignLeft
                                    : it.align == Align::Right  ? Qt::AlignRight
                                                                : Qt::AlignHCenter;
            // Clipped to the item: a text that was not allowed to wrap or
            // stretch shows what fits, as on the printed form. A text that
            // fits needs no clip (which costs every page of a PDF dearly).
            const QRectF box(it.x * sx, it.y * sy, it.w * sx, it.h * sy);
            bool fits = static_cast<double>(it.lines.size()) * it.lineHeight <= it.h + 1e-6;
            for (std::size_t i = 0; fits && i < it.lines.size(); ++i)
                fits = metrics->horizontalAdvance(qs(it.lines[i])) <= box.width();
            if (!fits) {
                painter.save();
                painter.setClipRect(box);
            }
            double y = it.y;
            for (const std::string& line : it.lines) {
                painter.drawText(QRectF(it.x * sx, y * sy, it.w * sx, it.lineHeight * sy),
                                 a | Qt::AlignTop | Qt::TextSingleLine, qs(line));
                y += it.lineHeight;
            }
            if (!fits)
                painter.restore();
        }
        }
    }
    painter.restore();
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
    device.setPageLayout(pageLayoutOf(doc));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(painter, doc, i);
    }
    return painter.end();
}

} // namespace kb::report
