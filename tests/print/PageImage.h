// Helpers for the tests that print a page and look at it: a test page in
// pure colours, PDF rendering with pdftoppm and pixel measurements.
#pragma once

#include "print/PrintPage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <algorithm>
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
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    const QRect r = area.intersected(rgb.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(QColor::fromRgb(line[x]))) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first >= 0)
            box |= QRect(first, y, last - first + 1, 1);
    }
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

// A test picture: white, a red frame along its edges and a blue circle in the
// middle (diameter 0.8 of the shorter side), so its printed box and whether it
// kept its shape can be measured.
inline QImage frameAndCircle(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int side = std::min(width, height);
    const int frame = std::max(2, side / 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(0, 0, width, frame);
    p.drawRect(0, height - frame, width, frame);
    p.drawRect(0, 0, frame, height);
    p.drawRect(width - frame, 0, frame, height);
    p.setBrush(QColor(0, 0, 255));
    p.setRenderHint(QPainter::Antialiasing);
    const double d = side * 0.8;
    p.drawEllipse(QRectF((width - d) / 2, (height - d) / 2, d, d));
    return image;
}

// The same as a placeable WMF drawing of width x height HIMETRIC (at most 32767).
inline QByteArray wmfFrameAndCircle(int width, int height)
{
    QByteArray records;
    auto u16 = [&](int v) {
        records.append(char(v & 0xFF));
        records.append(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](quint32 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    auto record = [&](int function, std::initializer_list<int> words) {
        u32(quint32(3 + words.size()));
        u16(function);
        for (int w : words)
            u16(w);
    };
    auto brush = [&](quint32 colorref) {
        record(0x02FC, {0, int(colorref & 0xFFFF), int(colorref >> 16), 0}); // CREATEBRUSHINDIRECT, solid
        record(0x012D, {1});                                                 // SELECTOBJECT
    };
    record(0x020B, {0, 0});          // SETWINDOWORG y, x
    record(0x020C, {height, width}); // SETWINDOWEXT y, x
    record(0x02FA, {5, 0, 0, 0, 0}); // CREATEPENINDIRECT: no pen
    record(0x012D, {0});
    const int side = std::min(width, height);
    const int frame = std::max(2, side / 40);
    brush(0x0000FF);                       // red
    record(0x041B, {height, width, 0, 0}); // RECTANGLE bottom, right, top, left
    record(0x01F0, {1});                   // DELETEOBJECT
    brush(0xFFFFFF);
    record(0x041B, {height - frame, width - frame, frame, frame});
    record(0x01F0, {1});
    brush(0xFF0000); // blue
    const int d = side * 8 / 10;
    const int left = (width - d) / 2, top = (height - d) / 2;
    record(0x0418, {top + d, left + d, top, left}); // ELLIPSE
    record(0x0000, {});                             // EOF

    QByteArray file;
    auto put16 = [&](int v) {
        file.append(char(v & 0xFF));
        file.append(char((v >> 8) & 0xFF));
    };
    // Placeable header: box in units of 1/2540 inch, that is HIMETRIC.
    const int placeable[10] = {int(0xCDD7), int(0x9AC6), 0, 0, 0, width, height, 2540, 0, 0};
    int checksum = 0;
    for (int w : placeable) {
        put16(w);
        checksum ^= w & 0xFFFF;
    }
    put16(checksum);
    const quint32 words = quint32(9 + records.size() / 2);
    const int header[9] = {1, 9, 0x0300, int(words & 0xFFFF), int(words >> 16), 2, 8, 0, 0};
    for (int w : header)
        put16(w);
    file.append(records);
    return file;
}

// Word boxes of page 1 of a PDF (points) from pdftotext -bbox; empty when it fails.
struct PdfWord {
    QString text;
    QRectF box;
};
inline QList<PdfWord> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    static const QRegularExpression word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    QList<PdfWord> words;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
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
