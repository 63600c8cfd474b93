// PainterPrintTarget: draws a finished page with QPainter on any paint device
// (printer, PDF writer, image), converting twips to the device's pixels.
#pragma once

#include "print/PrintSurface.h"

#include <QFont>

class QPaintDevice;
class QPainter;

class PainterPrintTarget : public PrintTarget
{
public:
    // `device` (not owned) must outlive the target.
    explicit PainterPrintTarget(QPaintDevice& device);

    // Raster pictures are sent with at most this many pixels per inch of their
    // printed size (0: the device's resolution). Vector pictures stay vectors.
    void setMaxRasterDpi(double dpi) { m_maxRasterDpi = dpi; }

    double lineHeight(const PrintFont& font) const override;
    PrintError output(const std::vector<PrintOp>& page) override;

    // Draws the page on `painter`, which is active on the device.
    void paintPage(QPainter& painter, const std::vector<PrintOp>& page) const;

    static QFont toQFont(const PrintFont& font);
    // The pixels a raster picture is sent with for a box of `pixels` device
    // pixels at `scale` (raster dpi / device dpi, at most 1): the picture itself
    // when it has no more, else a smooth reduction.
    static QImage rasterForBox(const QImage& image, QSizeF pixels, double scale);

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
