// Helpers for the tests that print a page and look at it: a test page in
// pure colours, PDF rendering with pdftoppm and pixel measurements.
#pragma once

#include "print/PrintPage.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <cmath>
#include <functional>

namespace pagetest
{

constexpr int RenderDpi = 144; // 10 twips a pixel

inline QImage solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Renders page 1 of a PDF at RenderDpi; a null image when pdftoppm is missing or fails.
inline QImage renderPdf(const QString& pdf, const QString& folder)
{
    const QString base = folder + "/render" + QString::number(QRandomGenerator::global()->generate());
    QProcess p;
    p.start("pdftoppm",
            {"-r", QString::number(RenderDpi), "-png", "-singlefile", "-f", "1", "-l", "1", pdf, base});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(base + ".png");
}

// Bounding box of the pixels that satisfy `match` inside `area` (pixels).
inline QRect boxOf(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    QRect box;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

inline bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
inline bool isGreen(QColor c)
{
    return c.green() > 100 && c.red() < 60 && c.blue() < 60;
}
inline bool isBlue(QColor c)
{
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}
inline bool isDark(QColor c)
{
    return c.red() < 160 && c.green() < 160 && c.blue() < 160;
}

// Pixels of a twip length at RenderDpi.
inline double px(double tw)
{
    return tw * RenderDpi / 1440.0;
}

inline bool near(double a, double b, double tolerance = 2)
{
    return std::fabs(a - b) <= tolerance;
}

inline QString describe(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline PageContent testPage()
{
    PageContent content;
    content.logo = Picture::fromImage(solid(282, 125, QColor(0, 160, 0)));        // 7461 x 3307 HIMETRIC
    content.pictures[0] = Picture::fromImage(solid(800, 600, QColor(255, 0, 0))); // large
    content.pictures[1] = Picture::fromImage(solid(300, 200, QColor(0, 0, 255))); // small
    content.bolSNR = true;
    content.SNRText = "H4711";
    return content;
}

} // namespace pagetest
