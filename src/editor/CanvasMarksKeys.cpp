// The marks without a mouse: placing, picking and moving them with the keys.
#include "editor/CanvasMarks.h"

#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"

#include <QKeyEvent>
#include <algorithm>

// While the canvas has the keyboard focus: the space bar picks the next mark
// (Umschalt: the one before), the arrow keys move the picked mark by 1 % of
// the picture (Umschalt: 10 %), with Strg only its second corner.
bool CanvasMarks::keyOnMarks(QKeyEvent* event)
{
    if (m_shapes.isEmpty() || m_drawing || m_moving)
        return false;
    const bool back = event->modifiers() & Qt::ShiftModifier;
    if (event->key() == Qt::Key_Space) {
        int index = -1;
        const std::shared_ptr<clsDraw_Object> picked = m_picked.lock();
        for (int i = 0; i < int(m_shapes.size()); ++i)
            if (picked && m_shapes[i].object == picked.get())
                index = i;
        const int n = int(m_shapes.size());
        index = index < 0 ? (back ? n - 1 : 0) : (index + (back ? n - 1 : 1)) % n;
        for (const auto& obj : m_objects) {
            if (obj.get() != m_shapes[index].object)
                continue;
            if (m_tool)
                emit selectingWanted();
            select(obj);
            m_picked = obj;
            break;
        }
        return true;
    }
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    const std::shared_ptr<clsDraw_Object> picked = m_picked.lock();
    if (!picked)
        return false;
    const QSize area = m_box->areaPixels();
    const double step = back ? 0.1 : 0.01;
    const double mx = dx * step * twips::fromPxX(area.width()),
                 my = dy * step * twips::fromPxY(area.height());
    // Strg: only the second corner moves (the mark grows or shrinks).
    const bool resize = event->modifiers() & Qt::ControlModifier;
    for (FinishedShape& s : m_shapes) {
        if (s.object != picked.get())
            continue;
        if (!resize) {
            s.downX += mx;
            s.downY += my;
        }
        s.upX += mx;
        s.upY += my;
        placeObject(*picked, s);
    }
    redraw();
    emit marksChanged();
    return true;
}

// A new mark without a mouse, while a tool is chosen: the arrow keys move a
// crosshair (from the middle) by 1 % of the picture, with Umschalt 10 %;
// Enter sets the first corner where it stands, the arrows then stretch a band
// from it and Enter sets the second corner, which makes the mark as a drag
// between the two would. A number is placed by one Enter. Esc drops a first corner.
bool CanvasMarks::keyPlacing(QKeyEvent* event)
{
    if (!m_tool || m_drawing || m_moving)
        return false;
    const QSizeF area = areaTwips();
    const double w = area.width(), h = area.height();
    const double step = event->modifiers() & Qt::ShiftModifier ? 0.1 : 0.01;
    QPointF c = m_keyCursor.value_or(QPointF(w / 2, h / 2));
    switch (event->key()) {
    case Qt::Key_Left:
        c.rx() -= step * w;
        break;
    case Qt::Key_Right:
        c.rx() += step * w;
        break;
    case Qt::Key_Up:
        c.ry() -= step * h;
        break;
    case Qt::Key_Down:
        c.ry() += step * h;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        m_keyCursor = c;
        const float x = float(c.x()), y = float(c.y());
        if (*m_tool == MarkKind::Number) {
            mouseDown(x, y);
        } else if (!m_keyAnchor) {
            m_keyAnchor = c;
            redraw();
        } else {
            const QPointF a = *m_keyAnchor;
            m_keyAnchor.reset();
            mouseDown(float(a.x()), float(a.y()));
            mouseMove(x, y);
            mouseUp(x, y);
            redraw();
        }
        describeKeyCrosshair();
        return true;
    }
    case Qt::Key_Escape:
        if (!m_keyAnchor)
            return false;
        m_keyAnchor.reset();
        redraw();
        describeKeyCrosshair();
        return true;
    default:
        return false;
    }
    m_keyCursor = QPointF(std::clamp(c.x(), 0.0, w), std::clamp(c.y(), 0.0, h));
    redraw();
    describeKeyCrosshair();
    return true;
}

void CanvasMarks::drawKeyCrosshair()
{
    if (!m_tool || !m_keyCursor)
        return;
    const QSize area = m_box->areaPixels();
    const double arm = 0.04 * twips::fromPxX(std::max(1, std::min(area.width(), area.height())));
    const QPointF c = *m_keyCursor;
    DrawCanvas& canvas = *m_canvas;
    canvas.setDrawMode(DrawCanvas::ModeInvert); // seen on any picture
    canvas.setDrawWidth(1);
    canvas.setFillStyle(DrawCanvas::FillTransparent);
    canvas.line(c.x() - arm, c.y(), c.x() + arm, c.y());
    canvas.line(c.x(), c.y() - arm, c.x(), c.y() + arm);
    if (m_keyAnchor) {
        const QPointF a = *m_keyAnchor;
        if (*m_tool == MarkKind::Line || *m_tool == MarkKind::Arrow)
            canvas.line(a.x(), a.y(), c.x(), c.y());
        else
            canvas.box(a.x(), a.y(), c.x(), c.y());
    }
    canvas.setDrawMode(DrawCanvas::ModeCopyPen);
}

void CanvasMarks::describeKeyCrosshair()
{
    const QSizeF area = areaTwips();
    const QPointF c = m_keyCursor.value_or(QPointF());
    const int left = qRound(100 * c.x() / area.width());
    const int top = qRound(100 * c.y() / area.height());
    QString text = QString::fromUtf8("Fadenkreuz %1 % von links, %2 % von oben").arg(left).arg(top);
    if (m_keyAnchor)
        text += QString::fromUtf8("; erste Ecke gesetzt, Eingabe setzt die zweite");
    m_box->setAccessibleDescription(text);
}
