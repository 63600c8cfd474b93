// Where a picture goes inside a box: the largest rectangle of the picture's
// proportions that fits the box, centred in it. Every view that shows a
// picture (thumbnails, preview slots, magnified view, editor) places it so.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class Picture;

// The largest rectangle with the proportions of `content` inside `box`,
// centred; `box` itself when either has no area. Any unit.
QRectF FitCentred(const QSizeF& content, const QRectF& box);

// The same in whole pixels: the width or the height fills the box and the
// other side is rounded to the nearest pixel (at least 1); the rest of the box
// is shared between both sides, the odd pixel going right or down.
QRect FitCentredPx(const QSizeF& content, const QRect& box);

// A picture's proportions: a raster picture's pixel size, a vector picture's
// declared size in HIMETRIC; empty for the empty picture.
QSizeF PictureProportions(const Picture& picture);
