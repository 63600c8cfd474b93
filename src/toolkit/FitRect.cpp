// Fitting a picture's proportions into a box.
#include "toolkit/FitRect.h"

#include "toolkit/Picture.h"

#include <cmath>

QRectF FitCentred(const QSizeF& content, const QRectF& box)
{
    if (!(content.width() > 0 && content.height() > 0) || !(box.width() > 0 && box.height() > 0))
        return box;
    // The smaller ratio keeps both sides inside the box: content 400×200 in a 100×100 box gives
    // min(0.25, 0.5) = 0.25, so a 100×50 rectangle placed 25 down.
    const double scale = std::min(box.width() / content.width(), box.height() / content.height());
    const QSizeF size(content.width() * scale, content.height() * scale);
    return QRectF(box.left() + (box.width() - size.width()) / 2,
                  box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

QRect FitCentredPx(const QSizeF& content, const QRect& box)
{
    // Written as negated greater-than tests, so a NaN width or height also returns the box
    // unchanged.
    if (!(content.width() > 0 && content.height() > 0) || box.width() <= 0 || box.height() <= 0)
        return box;
    int w = box.width(), h = box.height();
    // Compared in products, so a picture of exactly the box's proportions fills it.
    if (content.width() * box.height() >= content.height() * box.width())
        h = std::max(
            1, std::min(box.height(), int(std::lround(box.width() * content.height() / content.width()))));
    else
        w = std::max(
            1, std::min(box.width(), int(std::lround(box.height() * content.width() / content.height()))));
    // Integer halving puts any odd pixel after the picture: a 50-high picture in a 101-high box
    // starts 25 down, leaving 26 below.
    return QRect(box.left() + (box.width() - w) / 2, box.top() + (box.height() - h) / 2, w, h);
}

QSizeF PictureProportions(const Picture& picture)
{
    if (picture.isEmpty())
        return {};
    if (picture.isRaster())
        return QSizeF(picture.pixelSize()); // known before the pixels are decoded
    // Any picture that is not raster gives its Width and Height.
    return QSizeF(picture.Width(), picture.Height());
}
