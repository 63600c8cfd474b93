// The marks on the editor's canvas: tools, the mouse, picking and moving.
#include "editor/CanvasMarks.h"

#include "editor/EditorRules.h"
#include "imaging/MarkPainter.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"

#include <algorithm>

// The outlines draw through m_canvas, an adapter over the same picture box that m_box uses for the
// cursor, clearing and the drawing area.
CanvasMarks::CanvasMarks(PictureBox* canvas, QObject* parent)
    : QObject(parent), m_box(canvas), m_canvas(std::make_unique<PictureBoxCanvas>(canvas))
{
}

QSizeF CanvasMarks::areaTwips() const
{
    const QSize area = m_box->areaPixels();
    // Each side counts as at least one pixel, so marks() and setMarks(), which divide and multiply
    // by this area, never divide by zero on an empty canvas.
    return QSizeF(twips::fromPxX(std::max(1, area.width())), twips::fromPxY(std::max(1, area.height())));
}

// ---- the pen

CanvasMarks::FinishedShape* CanvasMarks::pickedShape()
{
    // m_picked is a weak pointer, so a mark that was deleted or replaced by setMarks() reads as
    // nothing picked here; a picked mark that has since been deselected also counts as none.
    const std::shared_ptr<clsDraw_Object> picked = m_picked.lock();
    if (!picked || !picked->Selected)
        return nullptr;
    // The finished mark is found by its outline's address; an outline with no finished mark, such
    // as an armed object not yet drawn, gives null.
    for (FinishedShape& s : m_shapes)
        if (s.object == picked.get())
            return &s;
    return nullptr;
}

const CanvasMarks::FinishedShape* CanvasMarks::pickedShape() const
{
    // Shares the search with the non-const overload, which changes nothing.
    return const_cast<CanvasMarks*>(this)->pickedShape();
}

bool CanvasMarks::setPenColor(qint32 color)
{
    // The colour is kept as decimal text; shownColor, finishToolMark and recordShape read it back
    // with toInt().
    m_penColor = QString::number(color);
    // Only a picked mark takes the new pen; a mark that was just drawn and never picked keeps its
    // own.
    if (FinishedShape* shape = pickedShape()) {
        shape->color = color;
        emit marksChanged();
        return true;
    }
    // False means only the next mark's pen changed, so no marksChanged is emitted.
    return false;
}

bool CanvasMarks::setPenWidth(qint16 width)
{
    m_penWidth = width;
    if (FinishedShape* shape = pickedShape()) {
        shape->resultWidth = width;
        emit marksChanged();
        return true;
    }
    return false;
}

qint32 CanvasMarks::shownColor() const
{
    const FinishedShape* shape = pickedShape();
    return shape ? shape->color : m_penColor.toInt();
}

int CanvasMarks::shownWidth() const
{
    const FinishedShape* shape = pickedShape();
    return shape ? shape->resultWidth : m_penWidth;
}

// ---- tools

void CanvasMarks::chooseTool(std::optional<MarkKind> kind)
{
    m_keyAnchor.reset(); // a corner set with the keys belongs to the tool before
    // An armed object that was never drawn goes.
    if (m_current && !m_current->Selected) {
        // An armed object already sits in m_objects, so it is removed there as well, which stops
        // redraw and findAt from seeing it.
        m_objects.removeAll(m_current);
        m_current.reset();
    }
    m_tool = kind;
    // With no tool, selecting is in force: the cross cursor goes and any selection is dropped.
    if (!kind) {
        m_armedKind.reset();
        m_box->unsetCursor();
        select(nullptr);
        return;
    }
    arm(*kind);
}

void CanvasMarks::arm(MarkKind kind)
{
    // Arming drops the pick, so later pen changes set only the next mark.
    m_picked.reset();
    auto obj = std::make_shared<clsDraw_Object>();
    obj->picCanvas = m_canvas.get();
    // Lines and arrows rubber-band as a line and every other kind as a rectangle; placeObject sets
    // the final outline when the mark is finished.
    obj->ObjType = kind == MarkKind::Line || kind == MarkKind::Arrow ? clsDraw_Object::TypeLine
                                                                     : clsDraw_Object::TypeRectangle;
    obj->FillStyle = DrawCanvas::FillTransparent; // the canvas shows where a mark is, not the mark
    // The armed object stays unselected until it is drawn, and mouseDown and chooseTool rely on
    // that to tell armed from finished.
    if (m_current)
        m_current->Selected = false;
    m_current = obj;
    m_objects.append(obj);
    m_armedKind = kind;
    // Only the tool bar's Line keeps the name "line"; the other kinds clear any tool name the menu
    // left behind.
    m_toolName = kind == MarkKind::Line ? QStringLiteral("line") : QString();
    m_box->setCursor(Qt::CrossCursor);
    // True because an armed object counts as current.
    emit selectionChanged(true);
}

void CanvasMarks::chooseMenuTool(int index)
{
    // The menu's tools draw one mark each, as they always have; the tool bar's tool is put down.
    m_tool.reset();
    // With no armed kind, the next mouseUp takes the menu branch, which records a mark only for
    // "rectangle" and "line".
    m_armedKind.reset();
    auto obj = std::make_shared<clsDraw_Object>();
    m_picked.reset();
    m_current = obj;
    m_objects.append(obj);
    obj->picCanvas = m_canvas.get();
    const editor::Tool tool = editor::toolForIndex(index);
    obj->ObjType = tool.objType;
    // An entry with an empty tool name keeps the previous m_toolName.
    if (*tool.toolName)
        m_toolName = QString::fromLatin1(tool.toolName);
    m_box->setCursor(Qt::CrossCursor);
}

int CanvasMarks::numberOf(const FinishedShape& shape) const
{
    // Counts the Number marks up to and including `shape` in the order they were placed, so the
    // third number placed reads 3; the result is never below 1.
    int n = 0;
    for (const FinishedShape& s : m_shapes) {
        if (s.kind == MarkKind::Number)
            ++n;
        if (&s == &shape)
            break;
    }
    return std::max(1, n);
}

void CanvasMarks::placeObject(clsDraw_Object& obj, const FinishedShape& s) const
{
    if (s.kind == MarkKind::Number) {
        // A number becomes a square centred on its press point, with a half-side of
        // marks::numberRadius(width) in twips; upX and upY play no part.
        const double r = twips::fromPxX(marks::numberRadius(s.resultWidth));
        obj.ObjType = clsDraw_Object::TypeRectangle;
        obj.X1 = float(s.downX - r);
        obj.Y1 = float(s.downY - r);
        obj.X2 = float(s.downX + r);
        obj.Y2 = float(s.downY + r);
        return;
    }
    obj.X1 = float(s.downX);
    obj.Y1 = float(s.downY);
    obj.X2 = float(s.upX);
    obj.Y2 = float(s.upY);
    // Lines and arrows keep the direction of the drag, because an arrow's point is at its up end,
    // so their corners are not sorted.
    if (s.kind == MarkKind::Line || s.kind == MarkKind::Arrow || s.kind == MarkKind::Rectangle) {
        obj.ObjType =
            s.kind == MarkKind::Rectangle ? clsDraw_Object::TypeRectangle : clsDraw_Object::TypeLine;
        return;
    }
    obj.ObjType = clsDraw_Object::TypeRectangle;
    // Every other kind becomes a rectangle with sorted corners: a drag from (500, 800) to (100,
    // 200) gives X1 100, X2 500, Y1 200 and Y2 800.
    obj.X1 = std::min(float(s.downX), float(s.upX));
    obj.X2 = std::max(float(s.downX), float(s.upX));
    obj.Y1 = std::min(float(s.downY), float(s.upY));
    obj.Y2 = std::max(float(s.downY), float(s.upY));
}

// A tool bar mark ends where the drag ended (a number where it was placed).
void CanvasMarks::finishToolMark(double x, double y)
{
    // m_armedKind must hold a kind here; it is cleared at once so the armed state ends with this
    // mark.
    const MarkKind kind = *m_armedKind;
    m_armedKind.reset();
    // A tool bar Line is recorded through recordShape, just as the menu's line is, so it also sets
    // m_boxPen.
    if (kind == MarkKind::Line) { // the menu's line, as it draws it
        select(m_current);
        m_upX = x;
        m_upY = y;
        recordShape(false, m_penWidth);
        return;
    }
    FinishedShape s;
    s.kind = kind;
    s.downX = m_downX;
    s.downY = m_downY;
    // A number ends where it was pressed, whatever x and y are.
    s.upX = kind == MarkKind::Number ? m_downX : x;
    s.upY = kind == MarkKind::Number ? m_downY : y;
    s.color = m_penColor.toInt();
    s.resultWidth = m_penWidth;
    s.object = m_current.get();
    placeObject(*m_current, s);
    // Once the object is selected, the next press arms a fresh one while the tool stays chosen.
    m_current->Selected = true;
    m_shapes.append(s);
    m_upX = s.upX;
    m_upY = s.upY;
    select(m_current);
    emit marksChanged();
}

// The shape takes m_downX, m_downY, m_upX and m_upY, so callers set the up point first.
void CanvasMarks::recordShape(bool rectangle, int width)
{
    FinishedShape s;
    s.rectangle = rectangle;
    s.downX = m_downX;
    s.downY = m_downY;
    s.upX = m_upX;
    s.upY = m_upY;
    s.color = m_penColor.toInt();
    s.resultWidth = width;
    s.object = m_current.get();
    s.kind = rectangle ? MarkKind::Rectangle : MarkKind::Line;
    m_shapes.append(s);
    // Each menu line passes its width to the next menu rectangle through m_boxPen.
    if (!rectangle)
        m_boxPen = width;
    emit marksChanged();
}

// ---- the mouse

void CanvasMarks::mouseDown(float x, float y)
{
    m_downX = x;
    m_downY = y;
    // The tool bar's tool stays: each press starts another mark.
    if (m_tool && (!m_current || m_current->Selected))
        arm(*m_tool);
    // A number is finished by the press itself, with no drag.
    if (m_armedKind == MarkKind::Number && m_current && !m_current->Selected) {
        finishToolMark(x, y); // placed by the click itself
        return;
    }
    // When nothing is armed, meaning no current object or one already drawn and selected, the
    // press picks a mark instead of drawing one.
    if (!m_current || m_current->Selected) {
        const std::shared_ptr<clsDraw_Object> hit = findAt(x, y);
        select(hit);
        // A miss stores null, so the pen menus then change only the next mark.
        m_picked = hit;
        // A picked mark follows the mouse until it is let go.
        m_moving = hit && std::any_of(m_shapes.cbegin(), m_shapes.cend(),
                                      [&hit](const FinishedShape& s) { return s.object == hit.get(); });
        // The outline's corners at the press are kept so that each move sets them to start plus
        // total offset, and no rounding piles up step by step.
        if (m_moving) {
            m_moveX = x;
            m_moveY = y;
            m_objectStart[0] = hit->X1;
            m_objectStart[1] = hit->Y1;
            m_objectStart[2] = hit->X2;
            m_objectStart[3] = hit->Y2;
        }
    } else {
        m_current->InitDrawing(x, y);
        m_drawing = true;
    }
}

void CanvasMarks::mouseMove(float x, float y)
{
    if (m_moving && m_current) {
        // The offset is measured from the press, not from the last move.
        const float dx = float(x - m_moveX), dy = float(y - m_moveY);
        m_current->X1 = m_objectStart[0] + dx;
        m_current->Y1 = m_objectStart[1] + dy;
        m_current->X2 = m_objectStart[2] + dx;
        m_current->Y2 = m_objectStart[3] + dy;
        redraw();
        return;
    }
    if (m_drawing && m_current)
        m_current->WhileDrawing(x, y);
}

void CanvasMarks::mouseUp(float x, float y)
{
    // A click with no offset changes no mark and emits nothing.
    if (m_moving) {
        m_moving = false;
        const double dx = x - m_moveX, dy = y - m_moveY;
        if (dx == 0 && dy == 0)
            return;
        // The finished mark moves by the same offset in twips, so marks() reports its new place.
        for (FinishedShape& s : m_shapes) {
            if (s.object != m_current.get())
                continue;
            s.downX += dx;
            s.downY += dy;
            s.upX += dx;
            s.upY += dy;
        }
        emit marksChanged();
        return;
    }
    if (!m_drawing || !m_current)
        return;
    m_current->EndDrawing(x, y);
    if (!m_objects.contains(m_current)) { // the reset removed it
        m_objects.append(m_current);
        m_current->picCanvas = m_canvas.get();
    }
    m_drawing = false;
    // Tool bar marks finish here; the cross cursor stays for as long as a tool stays chosen.
    if (m_armedKind) {
        finishToolMark(x, y);
        if (!m_tool)
            m_box->unsetCursor();
        return;
    }
    m_box->unsetCursor();
    select(m_current);
    m_upX = x;
    m_upY = y;
    // A menu rectangle takes m_boxPen, the width of the last menu line, and not the current pen.
    if (m_toolName == QLatin1String("rectangle"))
        recordShape(true, m_boxPen);
    else if (m_toolName == QLatin1String("line"))
        recordShape(false, m_penWidth);
}

void CanvasMarks::select(const std::shared_ptr<clsDraw_Object>& obj)
{
    // Only the newly current object keeps Selected; the previous one loses it.
    if (m_current)
        m_current->Selected = false;
    m_current = obj;
    if (m_current)
        m_current->Selected = true;
    emit selectionChanged(m_current != nullptr);
    redraw();
}

std::shared_ptr<clsDraw_Object> CanvasMarks::findAt(float x, float y) const
{
    // Searching from the end finds the last-drawn, topmost outline where outlines overlap.
    for (auto it = m_objects.crbegin(); it != m_objects.crend(); ++it)
        if ((*it)->IsAt(x, y))
            return *it;
    return nullptr;
}

bool CanvasMarks::deleteSelected()
{
    // Nothing is deleted during a drag, or while the current object is only armed.
    if (!m_current || !m_current->Selected || m_drawing)
        return false;
    const clsDraw_Object* gone = m_current.get();
    m_objects.removeAll(m_current);
    // The outline and its finished mark are matched by address, so both go together.
    m_shapes.removeIf([gone](const FinishedShape& s) { return s.object == gone; });
    select(nullptr);
    emit marksChanged();
    return true;
}

void CanvasMarks::clear()
{
    m_objects.clear();
    m_shapes.clear();
}

void CanvasMarks::redraw()
{
    // The canvas is cleared to its picture first, and outlines are drawn in list order, so later
    // marks lie over earlier ones.
    m_box->Cls();
    for (const auto& obj : m_objects)
        obj->Draw();
    // A picked mark shows a handle at each corner of its outline.
    if (const std::shared_ptr<clsDraw_Object> picked = m_picked.lock(); picked && picked->Selected) {
        // Each of the four handles reaches 3 pixels either side of a corner of the outline's
        // sorted bounds.
        const double h = twips::fromPxX(3);
        const float xs[] = {std::min(picked->X1, picked->X2), std::max(picked->X1, picked->X2)};
        const float ys[] = {std::min(picked->Y1, picked->Y2), std::max(picked->Y1, picked->Y2)};
        m_canvas->setDrawMode(DrawCanvas::ModeCopyPen);
        m_canvas->setDrawWidth(1);
        m_canvas->setForeColor(0);
        m_canvas->setFillStyle(DrawCanvas::FillSolid);
        m_canvas->setFillColor(clsDraw_Object::SelectedColor);
        for (float x : xs)
            for (float y : ys)
                m_canvas->box(x - h, y - h, x + h, y + h);
    }
    // The crosshair is drawn last so that it lies over every outline.
    drawKeyCrosshair();
}

// ---- the marks as an edit

QList<EditMark> CanvasMarks::marks() const
{
    const QSizeF area = areaTwips();
    QList<EditMark> out;
    for (const FinishedShape& s : m_shapes) {
        EditMark m;
        m.kind = s.kind;
        // Twips become fractions of the area: a mark at 1440 twips across a 2880-twip-wide area
        // gives x 0.5.
        m.from = QPointF(s.downX / area.width(), s.downY / area.height());
        m.to = QPointF(s.upX / area.width(), s.upY / area.height());
        m.color = s.color;
        m.penWidth = s.resultWidth;
        out.append(m);
    }
    return out;
}

void CanvasMarks::setMarks(const QList<EditMark>& marks)
{
    clear();
    m_current.reset(); // an armed tool's object is made afresh at its next press
    m_picked.reset();
    const QSizeF area = areaTwips();
    // Every mark gets a fresh outline, so no earlier outline stays current or picked.
    for (const EditMark& m : marks) {
        auto obj = std::make_shared<clsDraw_Object>();
        obj->picCanvas = m_canvas.get();
        obj->FillStyle = DrawCanvas::FillTransparent;
        m_objects.append(obj);
        FinishedShape s;
        s.kind = m.kind;
        s.rectangle = m.kind == MarkKind::Rectangle;
        s.downX = m.from.x() * area.width();
        s.downY = m.from.y() * area.height();
        s.upX = m.to.x() * area.width();
        s.upY = m.to.y() * area.height();
        s.color = m.color;
        s.resultWidth = m.penWidth;
        s.object = obj.get();
        // placeObject turns the restored points into the outline's type and corners.
        placeObject(*obj, s);
        m_shapes.append(s);
    }
    // The canvas is drawn once, after every mark is in place.
    redraw();
}
