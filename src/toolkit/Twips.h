// Lengths in twips (1440 per inch) and their conversion to the screen's
// device-independent pixels (at 96 dpi, 15 twips per pixel).
#pragma once

#include <QPoint>
#include <QRect>
#include <cmath>

namespace twips {

constexpr double PerInch = 1440.0;

// Twips per device-independent pixel for a logical dpi (96 dpi gives 15).
constexpr double perPixel(double logicalDpi) { return logicalDpi > 0 ? PerInch / logicalDpi : 15.0; }

// Twips per pixel of the primary screen in each direction (15 when there is none).
double perPixelX();
double perPixelY();

inline int toPxX(double tw) { return int(std::lround(tw / perPixelX())); }
inline int toPxY(double tw) { return int(std::lround(tw / perPixelY())); }
inline double fromPxX(double px) { return px * perPixelX(); }
inline double fromPxY(double px) { return px * perPixelY(); }

// A rectangle given in twips (left, top, width, height) as pixels.
inline QRect toPx(double left, double top, double width, double height)
{
    return QRect(toPxX(left), toPxY(top), toPxX(width), toPxY(height));
}

} // namespace twips
