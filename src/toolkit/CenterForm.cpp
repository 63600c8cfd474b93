// Window placement over the main window.
#include "toolkit/CenterForm.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CenterFormPosition(const QRect& mainFrame, const QSize& size, const QRect& available)
{
    // Centres over the main frame: a frame at (100,100) of 800×600 with a 400×300 window gives
    // (300,250).
    QPoint p(mainFrame.x() + (mainFrame.width() - size.width()) / 2,
             mainFrame.y() + (mainFrame.height() - size.height()) / 2);
    // With no screen the rectangle is invalid, and the centred point is kept as it is.
    if (available.isValid()) {
        // right()+1−width is the last x that keeps the window inside; on 0..1919 with width 400
        // that is 1520, and max() pins a too-wide window to the left edge.
        p.setX(std::clamp(p.x(), available.left(),
                          std::max(available.left(), available.right() + 1 - size.width())));
        p.setY(std::clamp(p.y(), available.top(),
                          std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    return p;
}

void CenterForm(QWidget* w, const QWidget* mainWindow)
{
    if (!w || !mainWindow)
        return;
    // window() takes the top-level frame even when a child widget is passed.
    const QWidget* main = mainWindow->window();
    const QScreen* screen = main->screen();
    w->move(CenterFormPosition(main->frameGeometry(), w->frameGeometry().size(),
                               screen ? screen->availableGeometry() : QRect()));
}
