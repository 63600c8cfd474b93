// MarkPainter: draws the marks that point at damage (outline, filled
// rectangle, ellipse, arrow, numbered marker) and the blackout onto any
// picture, in its pixels; also the menu's plain line and rectangle as the
// picture box draws them. The edit renderer draws every mark through here.
// Safe on any thread.
#pragma once

#include "imaging/Adjustments.h"

#include <QPoint>
#include <QRect>
#include <QtGlobal>

class QImage;
class QPainter;

namespace marks
{

// The marker's radius in pixels on a picture where the pen is `penWidth` wide.
int numberRadius(int penWidth);
// The arrow head's length in pixels for a pen `penWidth` wide.
int arrowHeadLength(int penWidth);

// Draws a mark of `kind` from `a` to `b` (pixels; a number is centred on `a`)
// with a pen `penWidth` pixels wide in `color` (red in the low byte); `number`
// is the marker's number. `viewPenWidth` is the pen on the editor's views and
// `scale` the target's pixels per view pixel: a marker and an arrow head keep
// their share of the picture at any size. The rectangle and line of the menu
// are drawn by the picture box's own primitives, not here.
void paint(QPainter& painter, MarkKind kind, QPoint a, QPoint b, int penWidth, qint32 color, int number,
           int viewPenWidth, double scale);

// The menu's line from `a` to `b` as the picture box draws it: not smoothed,
// `width` pixels wide with round ends (1 or less: one pixel).
void paintLine(QImage& target, QPoint a, QPoint b, int width, qint32 color);
// The menu's rectangle between the corners `a` and `b` as the picture box
// draws it: an outline `width` pixels wide centred on the edges, or the whole
// area when `filled` (or when the outline leaves no inside).
void paintBox(QImage& target, QPoint a, QPoint b, int width, qint32 color, bool filled);

// The area a mark covers, in pixels, for hit tests and repaints.
QRect bounds(MarkKind kind, QPoint a, QPoint b, int penWidth, int viewPenWidth, double scale);

} // namespace marks
