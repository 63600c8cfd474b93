// Window placement helpers and the mail command.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QString;
class QWidget;
struct MakerDetails;

// Where CenterForm puts a window of `size` (pixels, its top-left corner in
// screen coordinates): centred over the main window's outer rectangle
// `mainFrame`, then moved into `available` (the main window's screen, less
// panels) as far as it fits there.
QPoint CenterFormPosition(const QRect& mainFrame, const QSize& size, const QRect& available);

// Moves the window `w` to CenterFormPosition over `mainWindow`, on its screen.
void CenterForm(QWidget* w, const QWidget* mainWindow);

// The mail command: a new mail to the maker in the desktop's mail program, or,
// where the desktop has none, a message over `parent` with the address to copy.
void MailToMaker(QWidget* parent, const MakerDetails& maker, const QString& appTitle);
