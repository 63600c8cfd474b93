// Adapters that let the editor's logic use a PictureBox: as the surface a
// drawing object draws on, and as the holder whose picture the pixel buffers
// are copied into.
#pragma once

#include "editor/DrawCanvas.h"
#include "imaging/PixelBuffers.h"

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

// The working picture box as BufferToPicture sees it. A refresh after pixels
// were written in place makes the box take its persistent image from the
// picture again.
class PictureBoxHolder : public PictureHolder
{
public:
    explicit PictureBoxHolder(PictureBox* box) : m_box(box) {}
    Picture picture() const override;
    void setPicture(const Picture& picture) override;
    void refresh() override;

private:
    PictureBox* m_box; // not owned
};
