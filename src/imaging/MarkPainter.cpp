// The marks' drawing, for the edit renderer.
#include "imaging/MarkPainter.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace marks
{

namespace
{

// The colour's low byte becomes red, the next byte green and the third blue; the top byte is
// ignored.
QColor toColor(qint32 c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

// A pen under 1 counts as 1: pen 3 gives radius 16, and pen 0 or 1 gives 12.
int numberRadius(int penWidth)
{
    return 10 + 2 * std::max(1, penWidth);
}

// The length is four pens, but never under 10: pen 2 gives 10, pen 5 gives 20.
int arrowHeadLength(int penWidth)
{
    return std::max(10, 4 * std::max(1, penWidth));
}

// A marker's box is centred on `a`, with its view-based radius scaled and rounded up, plus one
// pixel. Any other mark takes the box spanned by its two points, grown by the target pen; an arrow
// also grows by its scaled head length.
QRect bounds(MarkKind kind, QPoint a, QPoint b, int penWidth, int viewPenWidth, double scale)
{
    if (kind == MarkKind::Number) {
        const int r = int(std::ceil(numberRadius(viewPenWidth) * scale)) + 1;
        return QRect(a - QPoint(r, r), a + QPoint(r, r));
    }
    const int grow = std::max(1, penWidth) +
                     (kind == MarkKind::Arrow ? int(std::ceil(arrowHeadLength(viewPenWidth) * scale)) : 0);
    return QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow);
}

void paintLine(QImage& target, QPoint a, QPoint b, int width, qint32 color)
{
    QPainter p(&target);
    // Without antialiasing the line has hard pixel edges. A pen of width 1 or less becomes a
    // cosmetic pen that is one pixel wide.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor c = toColor(color);
    if (width <= 1)
        p.setPen(QPen(c, 0));
    else
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (a == b)
        p.drawPoint(a);
    else
        p.drawLine(a, b);
}

void paintBox(QImage& target, QPoint a, QPoint b, int width, qint32 color, bool filled)
{
    // The corners may come in any order; this sorts them into left, top, right and bottom.
    int l = a.x(), t = a.y(), r = b.x(), bottom = b.y();
    if (l > r)
        std::swap(l, r);
    if (t > bottom)
        std::swap(t, bottom);
    // The pen's first half lies outside the edge, its rest inside.
    const int half = width / 2;
    // With width 4 (half 2) and edges 10 and 20, the outer box spans 8…21 and the inner box 12…17.
    // That leaves bands 8…11 and 18…21, each four pixels wide. Width 1 gives half 0, so the band
    // is the edge pixel itself.
    const QRect outer(QPoint(l - half, t - half), QPoint(r - half + width - 1, bottom - half + width - 1));
    const QRect inner(QPoint(l - half + width, t - half + width), QPoint(r - half - 1, bottom - half - 1));
    QPainter p(&target);
    const QColor c = toColor(color);
    if (filled || inner.width() <= 0 || inner.height() <= 0) {
        p.fillRect(outer, c);
        return;
    }
    // The top and bottom strips span the full outer width. The side strips cover only the inner
    // rows, so no pixel is filled twice.
    p.fillRect(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)), c);
    p.fillRect(QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())), c);
    p.fillRect(QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())), c);
    p.fillRect(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())), c);
}

void paint(QPainter& p, MarkKind kind, QPoint a, QPoint b, int penWidth, qint32 color, int number,
           int viewPenWidth, double scale)
{
    const int w = std::max(1, penWidth);
    const QColor c = toColor(color);
    // Saving and restoring keeps the caller's pen, brush, font and hints as they were.
    p.save();
    // Blackout and filled boxes keep hard edges, so their area stays exactly covered.
    p.setRenderHint(QPainter::Antialiasing, kind != MarkKind::Blackout && kind != MarkKind::Filled);
    const QRect box = QRect(a, b).normalized();
    switch (kind) {
    case MarkKind::Blackout:
        // Opaque black in the pixels, whatever colour is chosen: nothing of them stays.
        p.fillRect(box, QColor(0, 0, 0));
        break;
    case MarkKind::Filled:
        p.fillRect(box, c);
        break;
    case MarkKind::Outline:
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(box));
        break;
    case MarkKind::Ellipse:
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(box));
        break;
    case MarkKind::Arrow: {
        const QPointF from(a), to(b);
        const double dx = to.x() - from.x(), dy = to.y() - from.y();
        const double length = std::hypot(dx, dy);
        // The head is capped at the arrow's own length (at least 1), so a short arrow is all head.
        const double head = std::min<double>(arrowHeadLength(viewPenWidth) * scale, std::max(length, 1.0));
        if (length < 0.5) {
            p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(to);
            break;
        }
        const double ux = dx / length, uy = dy / length;
        // For an arrow from (0,0) to (100,0) with a head of 20, the base is at (80,0), the corners
        // at (80,10) and (80,−10), and the shaft ends at (88,0).
        const QPointF base(to.x() - ux * head, to.y() - uy * head);
        // The shaft ends inside the head, so its round cap never shows past the tip.
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, QPointF(to.x() - ux * head * 0.6, to.y() - uy * head * 0.6));
        const double half = head * 0.5;
        QPainterPath tip;
        tip.moveTo(to);
        tip.lineTo(base.x() - uy * half, base.y() + ux * half);
        tip.lineTo(base.x() + uy * half, base.y() - ux * half);
        tip.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(tip);
        break;
    }
    case MarkKind::Number: {
        const double r = numberRadius(viewPenWidth) * scale;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(a), r, r);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // One digit is drawn at 1.3 × the radius and two or more digits at 1 × the radius, never
        // below 6 pixels.
        font.setPixelSize(std::max(6, int(std::lround(r * (number >= 10 ? 1.0 : 1.3)))));
        p.setFont(font);
        // White on any colour but white, where black keeps it readable.
        p.setPen((color & 0xFFFFFF) == 0xFFFFFF ? QColor(0, 0, 0) : QColor(255, 255, 255));
        p.drawText(QRectF(a.x() - r, a.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(number));
        break;
    }
    case MarkKind::Line:
    case MarkKind::Rectangle:
        break; // drawn by the picture box's primitives
    }
    p.restore();
}

} // namespace marks
