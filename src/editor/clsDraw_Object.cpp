// clsDraw_Object: rubber band, drawing and hit tests of one canvas shape.
#include "editor/clsDraw_Object.h"

#include <algorithm>
#include <cmath>

// Sets the object's own FillStyle and DrawWidth rather than the canvas's, so Draw later shows this
// shape unfilled and one pixel wide unless they are changed after this call.
void clsDraw_Object::InitDrawing(float x, float y)
{
    if (picCanvas)
        picCanvas->setDrawMode(DrawCanvas::ModeInvert);
    FillStyle = DrawCanvas::FillTransparent;
    DrawWidth = 1;
    mStartX = x;
    mStartY = y;
    mCurX = x;
    mCurY = y;
}

// The band in the canvas's present pen and fill settings.
void clsDraw_Object::drawBand()
{
    if (!picCanvas)
        return;
    switch (ObjType) {
    case TypeRectangle:
        picCanvas->box(mStartX, mStartY, mCurX, mCurY);
        break;
    // The circle is inscribed in the dragged box: dragging from (0,0) to (100,40) gives centre
    // (50,20) and radius min(100,40)/2 = 20.
    case TypeCircle: {
        const float cx = (mStartX + mCurX) / 2;
        const float cy = (mStartY + mCurY) / 2;
        const float r = std::min(std::fabs(mStartX - mCurX), std::fabs(mStartY - mCurY)) / 2;
        picCanvas->circle(cx, cy, r);
        break;
    }
    case TypeLine:
        picCanvas->line(mStartX, mStartY, mCurX, mCurY);
        break;
    default:
        break;
    }
}

// Erasing before drawing inverts each band twice, so after the move only the band to (x, y)
// remains visible.
void clsDraw_Object::WhileDrawing(float x, float y)
{
    drawBand(); // erases the present band
    mCurX = x;
    mCurY = y;
    drawBand();
}

void clsDraw_Object::EndDrawing(float, float)
{
    // No drawBand runs here, so the last inverted band stays on the canvas until it is redrawn.
    if (picCanvas)
        picCanvas->setDrawMode(DrawCanvas::ModeCopyPen);
    switch (ObjType) {
    case TypeLine:
    case TypeRectangle:
        X1 = mStartX;
        Y1 = mStartY;
        X2 = mCurX;
        Y2 = mCurY;
        break;
    case TypeCircle: {
        X0 = (mStartX + mCurX) / 2;
        Y0 = (mStartY + mCurY) / 2;
        const float w = std::fabs(mStartX - mCurX);
        const float h = std::fabs(mStartY - mCurY);
        // Same shorter-side rule as drawBand, so the stored circle matches the last band shown.
        Radius = (w <= h ? w : h) / 2;
        break;
    }
    default:
        break;
    }
    Selected = true;
}

void clsDraw_Object::Draw()
{
    if (!picCanvas)
        return;
    // Selection only changes the pen colour used; ForeColor itself is kept for when Selected is
    // cleared.
    picCanvas->setForeColor(Selected ? SelectedColor : ForeColor);
    picCanvas->setFillStyle(FillStyle);
    picCanvas->setFillColor(FillColor);
    picCanvas->setDrawWidth(DrawWidth);
    picCanvas->setDrawMode(DrawCanvas::ModeCopyPen);
    switch (ObjType) {
    case TypeLine:
        picCanvas->line(X1, Y1, X2, Y2);
        break;
    case TypeCircle:
        picCanvas->circle(X0, Y0, Radius);
        break;
    case TypeRectangle:
        picCanvas->box(X1, Y1, X2, Y2);
        break;
    default:
        break;
    }
}

bool clsDraw_Object::IsAt(float x, float y) const
{
    switch (ObjType) {
    case TypeLine:
        return DistToSegment(x, y, X1, Y1, X2, Y2) < HitDistance;
    case TypeCircle: {
        const double dx = double(X0) - x;
        const double dy = double(Y0) - y;
        // Strict comparison: a point exactly on the rim misses, e.g. centre (0,0), radius 10,
        // point (10,0) gives 100 < 100, false.
        const float lhs = float(dx * dx + dy * dy);
        const float rhs = float(double(Radius) * Radius);
        return lhs < rhs;
    }
    case TypeRectangle:
        // Edges count as inside.
        return X1 <= x && x <= X2 && Y1 <= y && y <= Y2;
    default:
        return false;
    }
}

float clsDraw_Object::DistToSegment(float px, float py, float X1, float Y1, float X2, float Y2)
{
    const float dx = float(double(X2) - X1);
    const float dy = float(double(Y2) - Y1);
    // A zero-length segment is a point, and the projection below would divide by zero.
    if (dx == 0 && dy == 0)
        return float(
            std::sqrt((double(px) - X1) * (double(px) - X1) + (double(py) - Y1) * (double(py) - Y1)));
    // t is the projection of the point onto the segment's line, clamped to the ends: segment
    // (0,0)-(10,0), point (15,3) gives t = 1.5, nearest (10,0), distance √34 ≈ 5.83.
    const float t = float((double(dx) * (double(px) - X1) + double(dy) * (double(py) - Y1)) /
                          (double(dx) * dx + double(dy) * dy));
    double nx, ny;
    if (t < 0) {
        nx = X1;
        ny = Y1;
    } else if (t > 1) {
        nx = X2;
        ny = Y2;
    } else {
        nx = X1 + double(t) * dx;
        ny = Y1 + double(t) * dy;
    }
    return float(std::sqrt((px - nx) * (px - nx) + (py - ny) * (py - ny)));
}
