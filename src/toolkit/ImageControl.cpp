// Image control with a scaled-pixmap cache for large photos.
#include "toolkit/ImageControl.h"

#include "toolkit/FitRect.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace
{
// Pixels up to this many are scaled on the user-interface thread (a few
// milliseconds); larger pictures on a worker.
constexpr qint64 ScaleHereMaxPixels = 2'000'000;
} // namespace

ImageControl::ImageControl(QWidget* parent, int index) : QWidget(parent), m_index(index)
{
    setMouseTracking(true);
    m_scaler = new QFutureWatcher<QImage>(this);
    connect(m_scaler, &QFutureWatcher<QImage>::finished, this, &ImageControl::scaled);
}

void ImageControl::setPicture(const Picture& picture)
{
    m_picture = picture;
    m_cache = QPixmap();
    m_cacheKey = RenderKey();
    m_cacheFinal = false;
    m_scalingKey = RenderKey();
    // A picture still being decoded: repaint as its sharper pixels arrive,
    // while it is still the one shown.
    const quintptr handle = m_picture.Handle();
    m_picture.onPixelsArrived(this, [this, handle] {
        if (m_picture.Handle() == handle)
            update();
    });
    update();
    emit pictureSet();
}

void ImageControl::drawRaster(QPainter& painter, const QRect& inner)
{
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(inner.size()) * dpr).toSize();
    const QImage source = m_picture.bestImage(device);
    if (source.isNull())
        return; // nothing decoded yet: the background shows
    const RenderKey key{m_picture.Handle(), m_picture.generation(), source.cacheKey(), device};
    if (!(m_cacheFinal && m_cacheKey == key)) {
        if (qint64(source.width()) * source.height() <= ScaleHereMaxPixels) {
            m_cache =
                QPixmap::fromImage(source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_cacheKey = key;
            m_cacheFinal = true;
        } else {
            const bool samePicture = !m_cache.isNull() && m_cacheKey.handle == key.handle &&
                                     m_cacheKey.generation == key.generation;
            if (!samePicture) {
                // A rough rendering at once (it only picks pixels), the smooth one follows.
                m_cache =
                    QPixmap::fromImage(source.scaled(device, Qt::IgnoreAspectRatio, Qt::FastTransformation));
                m_cacheKey = key;
                m_cacheFinal = false;
            }
            // One rendering at a time: while the window is being resized, the
            // next one starts when the running one is done (scaled() repaints).
            if (!(m_scalingKey == key) && !m_scaler->isRunning()) {
                m_scalingKey = key;
                m_scaler->setFuture(Work::run(Lane::Edit, [source, device] {
                    return source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }));
            }
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(inner, m_cache);
}

void ImageControl::scaled()
{
    const RenderKey key = std::exchange(m_scalingKey, RenderKey());
    update(); // the next paint starts another rendering if the size has changed meanwhile
    if (m_scaler->future().isCanceled() || m_scaler->future().resultCount() < 1)
        return;
    const QImage image = m_scaler->result();
    // Only for the picture and pixels still shown.
    if (image.isNull() || key.handle != m_picture.Handle() || key.generation != m_picture.generation())
        return;
    m_cache = QPixmap::fromImage(image);
    m_cacheKey = key;
    m_cacheFinal = true;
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
        if (m_picture.isRaster()) {
            drawRaster(painter, inner);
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
