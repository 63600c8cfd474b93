// Image control with a scaled-pixmap cache for large photos.
#include "toolkit/ImageControl.h"

#include "toolkit/FitRect.h"
#include "toolkit/Twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ImageControl::ImageControl(QWidget* parent, int index) : QWidget(parent), m_index(index)
{
    setMouseTracking(true);
}

void ImageControl::setPicture(const Picture& picture)
{
    m_picture = picture;
    m_cache = QPixmap();
    update();
    emit pictureSet();
}

void ImageControl::setBorder(bool border)
{
    m_border = border;
    update();
}

void ImageControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect box = m_border ? rect().adjusted(1, 1, -1, -1) : rect();
    // The picture in its own proportions, as large as the box allows, centred;
    // the rest of the box shows the background behind it.
    const QRect inner = FitCentredPx(PictureProportions(m_picture), box);
    if (!m_picture.isEmpty() && !inner.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        const QSize device = (QSizeF(inner.size()) * dpr).toSize();
        if (m_picture.isRaster()) {
            if (m_cache.isNull() || m_cache.size() != device || m_cacheHandle != m_picture.Handle() ||
                m_cacheGeneration != m_picture.generation()) {
                m_cache = QPixmap::fromImage(
                    m_picture.image().scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                m_cache.setDevicePixelRatio(dpr);
                m_cacheHandle = m_picture.Handle();
                m_cacheGeneration = m_picture.generation();
            }
            painter.drawPixmap(inner.topLeft(), m_cache);
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setClipRect(inner);
            // A drawing is made on paper: white behind what it leaves open.
            painter.fillRect(inner, Qt::white);
            m_picture.paint(painter, QRectF(inner));
        }
    }
    if (m_border) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        // The keyboard focus: a frame in the highlight colour inside the border.
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
}

void ImageControl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            emit activated(m_index);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageControl::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void ImageControl::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ImageControl::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    QWidget::mousePressEvent(event);
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (m_inDoubleClick) {
        m_inDoubleClick = false;
        return;
    }
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit clicked(m_index);
}

void ImageControl::mouseDoubleClickEvent(QMouseEvent*)
{
    m_inDoubleClick = true;
    m_pressed = false;
    emit doubleClicked(m_index);
}

void ImageControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    emit mouseMoved(m_index, event->buttons(), event->modifiers(), twips::fromPxX(p.x()),
                    twips::fromPxY(p.y()));
}
