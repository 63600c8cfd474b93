// The adapter that lets the editor's drawing objects use a PictureBox as the
// surface they draw on.
#pragma once

#include "editor/DrawCanvas.h"

class PictureBox;

// Forwards a drawing object's settings and primitives to a picture box.
class PictureBoxCanvas : public DrawCanvas
{
public:
    explicit PictureBoxCanvas(PictureBox* box) : m_box(box) {}
    void setForeColor(qint32 color) override;
    void setFillColor(qint32 color) override;
    void setFillStyle(qint32 style) override;
    void setDrawWidth(int pixels) override;
    void setDrawMode(qint32 mode) override;
    void line(double x1, double y1, double x2, double y2) override;
    void box(double x1, double y1, double x2, double y2) override;
    void circle(double x, double y, double radius) override;

private:
    PictureBox* m_box; // not owned
};
