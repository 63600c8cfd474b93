// Adapters from the editor's logic to the toolkit's picture box.
#include "editor/PictureBoxAdapters.h"

#include "toolkit/PictureBox.h"

void PictureBoxCanvas::setForeColor(qint32 color)
{
    // Each setter hands its value unchanged to the picture box, which is not owned and must
    // outlive this adapter.
    m_box->setForeColor(color);
}
void PictureBoxCanvas::setFillColor(qint32 color)
{
    m_box->setFillColor(color);
}
void PictureBoxCanvas::setFillStyle(qint32 style)
{
    m_box->setFillStyle(style);
}
void PictureBoxCanvas::setDrawWidth(int pixels)
{
    m_box->setDrawWidth(pixels);
}
void PictureBoxCanvas::setDrawMode(qint32 mode)
{
    m_box->setDrawMode(mode);
}
void PictureBoxCanvas::line(double x1, double y1, double x2, double y2)
{
    // The primitives map onto the box's Line, Box and Circle with the same coordinates; nothing is
    // converted here.
    m_box->Line(x1, y1, x2, y2);
}
void PictureBoxCanvas::box(double x1, double y1, double x2, double y2)
{
    m_box->Box(x1, y1, x2, y2);
}
void PictureBoxCanvas::circle(double x, double y, double radius)
{
    m_box->Circle(x, y, radius);
}
