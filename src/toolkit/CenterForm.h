// Where a dialog or a small window opens: centred over the main window, on its screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where CenterForm puts a window of `size` (pixels, its top-left corner in
// screen coordinates): centred over the main window's outer rectangle
// `mainFrame`, then moved into `available` (the main window's screen, less
// panels) as far as it fits there.
QPoint CenterFormPosition(const QRect& mainFrame, const QSize& size, const QRect& available);

// Moves the window `w` to CenterFormPosition over `mainWindow`, on its screen.
void CenterForm(QWidget* w, const QWidget* mainWindow);
