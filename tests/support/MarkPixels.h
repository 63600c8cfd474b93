// Test fixture: a mark found by its colour in a rendered picture, on the light
// grey photo the mark tests draw on.
#pragma once

#include <QImage>
#include <QRectF>
#include <algorithm>
#include <climits>

namespace markpixels
{

// The photo's colour.
const QRgb Grey = qRgb(200, 200, 200);

// A pixel of a red mark, after scaling, adjusting and printing.
inline bool isRed(QRgb c)
{
    return qRed(c) > 160 && qGreen(c) < 110 && qBlue(c) < 110;
}

// The bounding box of the pixels of `image` inside `within` that `match`, as
// fractions of `within`; null when there are none.
inline QRectF markBox(const QImage& image, const QRect& within, bool (*match)(QRgb))
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (match(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    const double w = within.width(), h = within.height();
    return QRectF((left - within.left()) / w, (top - within.top()) / h, (right - left + 1) / w,
                  (bottom - top + 1) / h);
}

// The same over the whole picture.
inline QRectF markBox(const QImage& image, bool (*match)(QRgb))
{
    return markBox(image, image.rect(), match);
}

} // namespace markpixels
