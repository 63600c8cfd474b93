// Twips per pixel from the primary screen's logical dpi.
#include "toolkit/Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace twips {

static double screenDpi(bool x)
{
    if (!qGuiApp)
        return 96.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96.0;
    return x ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
}

double perPixelX() { return perPixel(screenDpi(true)); }
double perPixelY() { return perPixel(screenDpi(false)); }

} // namespace twips
