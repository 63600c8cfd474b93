// Window placement helpers.
#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

// Where CenterForm puts a window (twips, screen coordinates of its outer
// top-left corner): half the main window's inner size less half the window's
// inner size. It centres the window over the main window only when the main
// window's inner area starts at the screen's top-left corner.
inline QPointF CenterFormPosition(const QSizeF& mainInnerTwips, const QSizeF& innerTwips)
{
    return QPointF(mainInnerTwips.width() / 2 - innerTwips.width() / 2,
                   mainInnerTwips.height() / 2 - innerTwips.height() / 2);
}

// Moves the window `w` to CenterFormPosition from the inner sizes of `mainWindow` and `w`.
void CenterForm(QWidget* w, const QWidget* mainWindow);
