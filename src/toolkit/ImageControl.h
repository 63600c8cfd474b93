// Image control: shows its picture as large as the control allows in the
// picture's own proportions, centred, with an optional single-line border; reports clicks,
// double-clicks (always after a click) and pointer moves in twips. A control that takes
// the keyboard focus shows a focus frame and reports Enter and Space as `activated`.
#pragma once

#include "toolkit/Picture.h"

#include <QFutureWatcher>
#include <QImage>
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
    // What a raster rendering was made from and for.
    struct RenderKey {
        quintptr handle = 0;
        quint64 generation = 0;
        qint64 source = 0; // the pixels' cacheKey: a stand-in or the full-size picture
        QSize device;
        bool operator==(const RenderKey&) const = default;
    };
    void drawRaster(QPainter& painter, const QRect& inner);
    void scaled(); // a worker's rendering has arrived

    // Raster pictures are scaled once per size and pixels. A large picture is
    // scaled on a worker; meanwhile the last rendering of the same picture, or
    // a rough one, is shown stretched.
    QPixmap m_cache;
    RenderKey m_cacheKey;
    bool m_cacheFinal = false;
    QFutureWatcher<QImage>* m_scaler = nullptr;
    RenderKey m_scalingKey; // what m_scaler works on
};
