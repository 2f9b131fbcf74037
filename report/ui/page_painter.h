#pragma once

// Draws paginated reports with QPainter: to the preview, a printer or a PDF
// writer, and measures texts with the same fonts for line breaking.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPagedPaintDevice>

#include "report/paginate.h"
#include "report/text_metrics.h"

namespace kb::report {

QFont qtFont(const Font& font);

// Widths and line heights from QFontMetricsF at 1200 dpi, so the breaks do
// not depend on the screen.
class QtTextMetrics final : public TextMetrics {
public:
    QtTextMetrics();
    double width(std::string_view text, const Font& font) const override;
    double lineHeight(const Font& font) const override;

private:
    QImage m_device; // only its resolution is used
};

// Draws one page; the painter's device gives the resolution. The page's top
// left corner is the device's origin.
void paintPage(QPainter& painter, const Document& doc, std::size_t page);

// Draws every page on a paged device (printer, PDF writer) and sets it to
// the document's page size; false when the device cannot be painted on.
bool paintDocument(QPagedPaintDevice& device, const Document& doc);

// The same for the pages [first, last) only. Devices in different threads
// may be painted at once (each by one thread).
bool paintPages(QPagedPaintDevice& device, const Document& doc, std::size_t first, std::size_t last);

// The page size of the document for a QPrinter or QPdfWriter.
QPageLayout pageLayoutOf(const Document& doc);

} // namespace kb::report
