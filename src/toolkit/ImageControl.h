// Image control: shows its picture as large as the control allows in the
// picture's own proportions, centred, with an optional single-line border; reports clicks,
// double-clicks (always after a click) and pointer moves in twips. A control that takes
// the keyboard focus shows a focus frame and reports Enter and Space as `activated`.
#pragma once

#include "toolkit/Picture.h"

#include <QPixmap>
#include <QWidget>

class ImageControl : public QWidget
{
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr, int index = 0);

    void setPicture(const Picture& picture); // shares the picture; repaints
    const Picture& picture() const { return m_picture; }
    void setBorder(bool border);
    int index() const { return m_index; } // position in its control array

signals:
    void pictureSet(); // setPicture was called
    void clicked(int index);
    void doubleClicked(int index);
    void activated(int index); // Enter or Space while the control has the keyboard focus
    void mouseMoved(int index, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double xTwips,
                    double yTwips);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Picture m_picture;
    int m_index;
    bool m_border = false;
    bool m_pressed = false;       // a press inside the control waits for its release
    bool m_inDoubleClick = false; // the release that ends a double-click is no click
    // Raster pictures are scaled once per size and pixel generation.
    QPixmap m_cache;
    quintptr m_cacheHandle = 0;
    quint64 m_cacheGeneration = 0;
};
