// What a drawing object needs of the surface it draws on: pen and fill
// settings and three primitives, all in the surface's units (twips).
#pragma once

#include <QtGlobal>

// Colours are 24-bit values with red in the low byte, green in the second and
// blue in the third (16711680 is blue).
class DrawCanvas
{
public:
    enum : qint32 { FillSolid = 0, FillTransparent = 1 };
    enum : qint32 { ModeInvert = 6, ModeCopyPen = 13 };

    virtual ~DrawCanvas() = default;

    virtual void setForeColor(qint32 color) = 0;
    virtual void setFillColor(qint32 color) = 0;
    virtual void setFillStyle(qint32 style) = 0; // FillSolid or FillTransparent
    virtual void setDrawWidth(int pixels) = 0;   // pen width in pixels
    virtual void setDrawMode(qint32 mode) = 0;   // ModeInvert or ModeCopyPen

    // Primitives in the fore colour; a box's inside follows the fill style.
    virtual void line(double x1, double y1, double x2, double y2) = 0;
    virtual void box(double x1, double y1, double x2, double y2) = 0;
    virtual void circle(double x, double y, double radius) = 0;
};
