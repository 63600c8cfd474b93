// PainterPrintTarget: twips -> device pixels, one QPainter per page.
#include "print/PainterPrintTarget.h"

#include "print/PrintPage.h"
#include "toolkit/ScaledDecode.h"
#include "work/Work.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

PainterPrintTarget::PainterPrintTarget(QPaintDevice& device) : m_device(device) {}

double PainterPrintTarget::dpiX() const
{
    // A device without a positive resolution is taken as 96 dpi, so the twip conversions never
    // divide by zero.
    return m_device.logicalDpiX() > 0 ? m_device.logicalDpiX() : 96;
}
double PainterPrintTarget::dpiY() const
{
    return m_device.logicalDpiY() > 0 ? m_device.logicalDpiY() : 96;
}

QFont PainterPrintTarget::toQFont(const PrintFont& font)
{
    QFont f(font.name);
    // A size of zero or less becomes 1 point.
    f.setPointSizeF(font.size > 0 ? font.size : 1);
    f.setBold(font.bold);
    // Where the face is missing, take a metric-compatible one (Arial -> Liberation Sans).
    f.setStyleHint(QFont::SansSerif);
    // Typographic metrics on every device: a line is as long on a 144-dpi
    // preview as on a 1200-dpi printer (hinting would round each glyph).
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double PainterPrintTarget::lineHeight(const PrintFont& font) const
{
    const QFontMetricsF fm(toQFont(font), &m_device);
    // Device pixels to twips at 1440 twips per inch: 20 pixels at 144 dpi give 200 twips.
    return fm.height() * 1440.0 / dpiY();
}

double PainterPrintTarget::textWidth(const PrintFont& font, const QString& text) const
{
    const QFontMetricsF fm(toQFont(font), &m_device);
    return fm.horizontalAdvance(text) * 1440.0 / dpiX();
}

QSizeF PainterPrintTarget::printableSize() const
{
    return QSizeF(m_device.width() * 1440.0 / dpiX(), m_device.height() * 1440.0 / dpiY());
}

bool PainterPrintTarget::beginJob(QPainter& painter)
{
    return painter.begin(&m_device);
}
bool PainterPrintTarget::endJob(QPainter& painter)
{
    return painter.end();
}

// Each page is its own job: the painter is opened and closed around it, a refused start skips
// painting, and a failed close reports Failed.
PrintError PainterPrintTarget::output(const std::vector<PrintOp>& page)
{
    QPainter painter;
    if (!beginJob(painter))
        return PrintError::Failed;
    paintPage(painter, page);
    return endJob(painter) ? PrintError::None : PrintError::Failed;
}

double PainterPrintTarget::rasterPpi() const
{
    // The lower of the limit and the device's higher axis resolution: a limit of 300 on a 600-dpi
    // printer gives 300, and a limit of 0 gives 600.
    const double device = std::max(dpiX(), dpiY());
    return m_maxRasterDpi > 0 ? std::min(m_maxRasterDpi, device) : device;
}

QImage PainterPrintTarget::rasterForBox(const QImage& image, const QSizeF& twips, double ppi)
{
    return ReduceToFit(image, RasterPixelsFor(twips, ppi));
}

void PainterPrintTarget::paintPage(QPainter& painter, const std::vector<PrintOp>& page) const
{
    // Twips to device pixels: at 600 dpi, 1440 twips become 600 pixels.
    const double sx = dpiX() / 1440.0;
    const double sy = dpiY() / 1440.0;
    const double ppi = rasterPpi();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each photo is reduced to the pixels its box needs on the edit lane:
    // two large photos take the time of one. (After the shutdown of the
    // background work, or should a reduction fail there, here when it is drawn.)
    struct Raster {
        QFuture<QImage> future;
        std::function<QImage()> reduce;
        // Waits for the reduction on the edit lane; if that was cancelled, gave no result or
        // threw, the same reduction runs here, so the picture is still drawn.
        QImage take()
        {
            try {
                Work::waitFor(future);
                if (!future.isCanceled() && future.resultCount() > 0)
                    return future.result();
            } catch (...) {
            }
            return reduce();
        }
    };
    std::vector<Raster> rasters;
    // All raster reductions are started before anything is drawn, so they run while the ops before
    // them are painted; vector pictures need none.
    for (const PrintOp& op : page) {
        if (op.kind != PrintOp::Kind::Picture || op.picture.isVector())
            continue;
        // Image, box size and ppi are captured by value, so the reduction does not depend on `op`
        // while it runs on the edit lane.
        std::function<QImage()> reduce = [image = op.picture.image(), box = op.rect.size(), ppi] {
            return rasterForBox(image, box, ppi);
        };
        rasters.push_back(Raster{Work::run(Lane::Edit, reduce), reduce});
    }
    // The drawing pass meets the raster pictures in the same order as the loop above, so
    // nextRaster always points at the reduction of the current op.
    size_t nextRaster = 0;
    for (const PrintOp& op : page) {
        switch (op.kind) {
        case PrintOp::Kind::Text: {
            if (op.text.isEmpty())
                break;
            const QFont font = toQFont(op.font);
            const QFontMetricsF fm(font, painter.device());
            painter.setFont(font);
            painter.setPen(Qt::black);
            // op.pos is the top of the text line and drawText wants the baseline, so the ascent in
            // device pixels is added.
            painter.drawText(QPointF(op.pos.x() * sx, op.pos.y() * sy + fm.ascent()), op.text);
            break;
        }
        case PrintOp::Kind::Picture: {
            const QRectF box(op.rect.x() * sx, op.rect.y() * sy, op.rect.width() * sx, op.rect.height() * sy);
            if (op.picture.isVector()) {
                op.picture.paint(painter, box);
            } else {
                const QImage sent = rasters[nextRaster++].take();
                painter.drawImage(box, sent);
            }
            break;
        }
        case PrintOp::Kind::Line: {
            // The printer's default width: the thinnest line the device draws (one dot).
            QPen pen(Qt::black, 0);
            // Cosmetic keeps the one-dot width whatever the painter's transform is, such as the
            // translation in RenderSheet.
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawLine(QPointF(op.pos.x() * sx, op.pos.y() * sy),
                             QPointF(op.end.x() * sx, op.end.y() * sy));
            break;
        }
        }
    }
}

QImage RenderSheet(const std::vector<PrintOp>& page, const QPageLayout& layout, double dpi)
{
    // Both rectangles are in points, and scale turns points into pixels: a 595-point wide sheet at
    // 144 dpi is 1190 pixels.
    const QRectF sheet = layout.fullRect(QPageLayout::Point);
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    const double scale = dpi / 72.0;
    // qMax keeps at least one pixel per side for a degenerate layout.
    QImage image(qMax(1, qRound(sheet.width() * scale)), qMax(1, qRound(sheet.height() * scale)),
                 QImage::Format_RGB32);
    // Dots per metre from dpi: 300 dpi gives about 11811, so the image reports dpi as its
    // resolution and the target converts twips at that rate.
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    PainterPrintTarget target(image);
    QPainter painter(&image);
    // The shift puts twip 0, 0 at the printable area's top left corner, inside the margins as on a
    // printer.
    painter.translate(printable.left() * scale, printable.top() * scale);
    target.paintPage(painter, page);
    return image;
}
