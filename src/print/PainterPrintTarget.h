// PainterPrintTarget: draws a finished page with QPainter on any paint device
// (printer, PDF writer, image), converting twips to the device's pixels.
#pragma once

#include "print/PrintSurface.h"

#include <QFont>

class QPaintDevice;
class QPageLayout;
class QPainter;

class PainterPrintTarget : public PrintTarget
{
public:
    // `device` (not owned) must outlive the target.
    explicit PainterPrintTarget(QPaintDevice& device);

    // Raster pictures are sent with at most this many pixels per inch of their
    // printed size (0: the device's resolution). Vector pictures stay vectors.
    void setMaxRasterDpi(double dpi) { m_maxRasterDpi = dpi; }
    double maxRasterDpi() const { return m_maxRasterDpi; }
    // Pixels per inch a raster picture is sent with at most: the limit above, or
    // the device's resolution where that is lower.
    double rasterPpi() const;

    double lineHeight(const PrintFont& font) const override;
    double textWidth(const PrintFont& font, const QString& text) const override;
    // The device's paint area (a printer's printable area), twips.
    QSizeF printableSize() const override;
    PrintError output(const std::vector<PrintOp>& page) override;

    // Draws the page on `painter`, which is active on the device.
    void paintPage(QPainter& painter, const std::vector<PrintOp>& page) const;

    static QFont toQFont(const PrintFont& font);
    // The pixels a raster picture is sent with when printed `twips` large at
    // `ppi` pixels per inch at most: the picture itself when it has no more,
    // else a smooth reduction with the picture's proportions.
    static QImage rasterForBox(const QImage& image, const QSizeF& twips, double ppi);

protected:
    // Opens the job on the device; false when the device refuses.
    virtual bool beginJob(QPainter& painter);
    // Closes the job; false when the page did not go out.
    virtual bool endJob(QPainter& painter);

    QPaintDevice& m_device;

private:
    double dpiX() const;
    double dpiY() const;
    double m_maxRasterDpi = 0;
};

// The whole sheet of `layout` at `dpi` pixels per inch, white, with `page` drawn
// where a printer with that layout puts it: twip 0, 0 at the top left corner of
// the printable area (inside the margins).
QImage RenderSheet(const std::vector<PrintOp>& page, const QPageLayout& layout, double dpi);
