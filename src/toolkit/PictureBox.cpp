// PictureBox: persistent image, screen layer and the raster primitives.
#include "toolkit/PictureBox.h"

#include "toolkit/Twips.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtWidgets/qdrawutil.h>
#include <cmath>
#include <cstring>

namespace
{

// A drawing widget that keeps a persistent image and, while AutoRedraw is off, a separate screen
// layer, and draws lines, boxes, circles and pictures given in twips. Each drawing method converts
// twips to pixels, gets the image to draw into from drawTarget(), draws by filling or with a
// painter (through an inverted mask in invert mode), then calls drawn() to touch the picture and
// schedule a repaint. resetImage rebuilds the persistent image when the picture, area, border or
// back colour changes, and syncSize resizes it lazily to the drawing area. paintEvent shows
// screenImage() over the back colour, clipped to the drawing area.
QColor toQColor(qint32 c)
{
    // Red sits in the low byte, then green, then blue; the top byte is ignored, so 0x0000FF gives
    // (255, 0, 0).
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Device pixels are whole numbers; a twips position maps to the nearest one.
int nearest(double v)
{
    // Halves round upward for negative values too: 2.5 gives 3 and -2.5 gives -2.
    return int(std::floor(v + 0.5));
}

// Up makes emitMouse report the released button instead of the buttons still held.
enum MouseKind { Down, Move, Up };

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    // Lets mouseMove be emitted without a button held.
    setMouseTracking(true);
    // paintEvent fills the inside itself, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QColor face = palette().color(QPalette::Button);
    // Packed in the same red-low order that toQColor reads, replacing the default back colour.
    m_backColor = face.red() | (face.green() << 8) | (face.blue() << 16);
    resetImage();
}

int PictureBox::twipsToPixelX(double tw)
{
    // With 15 twips per pixel, 100 twips is 6.67 and maps to column 7.
    return nearest(tw / twips::perPixelX());
}
int PictureBox::twipsToPixelY(double tw)
{
    return nearest(tw / twips::perPixelY());
}

QSize PictureBox::insidePixels() const
{
    // qMax keeps the size from going negative: a widget 3 pixels wide with a 2-pixel border gives
    // 0, not -1.
    return QSize(qMax(0, width() - 2 * border()), qMax(0, height() - 2 * border()));
}

QRect PictureBox::areaRect() const
{
    // With AutoSize and a picture, m_area and the widget's size are ignored.
    if (m_autoSize && !m_picture.isEmpty())
        return QRect(QPoint(0, 0), m_picture.pixelSize());
    return m_area.isNull() ? QRect(QPoint(0, 0), insidePixels()) : m_area;
}

void PictureBox::setArea(const QRect& area)
{
    m_area = area;
    // The persistent image is rebuilt, so earlier drawing is gone.
    resetImage();
    update();
}

QSize PictureBox::areaPixels() const
{
    return areaRect().size();
}

double PictureBox::ScaleWidth() const
{
    return twips::fromPxX(areaPixels().width());
}
double PictureBox::ScaleHeight() const
{
    return twips::fromPxY(areaPixels().height());
}

void PictureBox::setAutoSize(bool on)
{
    m_autoSize = on;
    // A 100 × 50 picture with the border gives a 104 × 54 widget; turning AutoSize off keeps the
    // size.
    if (on && !m_picture.isEmpty())
        resize(m_picture.pixelSize() + QSize(2 * border(), 2 * border()));
}

void PictureBox::setBorderStyle(int style)
{
    // Any non-zero style is stored as 1, which border() turns into 2 pixels.
    m_borderStyle = style ? 1 : 0;
    resetImage();
    update();
}

void PictureBox::setBackColor(qint32 color)
{
    m_backColor = color;
    resetImage();
    update();
}

// The back colour with the picture at (0, 0) in its own pixel size.
QImage PictureBox::background(QSize size) const
{
    // RGB32 is what the 32-bit XOR loops in fillRects and paintShape expect.
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(toQColor(m_backColor));
    if (!m_picture.isEmpty()) {
        QPainter p(&img);
        // Drawn in its own pixel size, not stretched; any remaining area shows the back colour.
        m_picture.paint(p, QRectF(QPointF(0, 0), QSizeF(m_picture.pixelSize())));
    }
    return img;
}

void PictureBox::resetImage()
{
    m_screen = QImage();
    m_screenIsImage = true;
    // The persistent image can be the picture's own raster only when no conversion is needed;
    // image() waits for a pending decode.
    m_imageIsPicture =
        m_autoSize && m_picture.isRaster() && m_picture.image().format() == QImage::Format_RGB32;
    if (m_imageIsPicture) {
        // No second reference, so in-place writes to the picture never copy; the
        // old image's memory is kept for the next drawing (see drawTarget).
        if (m_image.isDetached())
            m_spare = std::move(m_image);
        m_image = QImage();
        return;
    }
    m_spare = QImage();
    // A vector picture is rendered on white at its pixel size; without AutoSize the image is the
    // back colour plus picture at the area's size.
    if (m_autoSize && m_picture.isRaster())
        m_image = m_picture.image().convertToFormat(QImage::Format_RGB32);
    else if (m_autoSize && m_picture.isVector())
        m_image = m_picture.toImage().convertToFormat(QImage::Format_RGB32);
    else
        m_image = background(areaPixels());
}

void PictureBox::setPicture(const Picture& picture)
{
    // The resize comes first; its resizeEvent's syncSize returns early under AutoSize with a
    // picture.
    m_picture = picture;
    if (m_autoSize && !picture.isEmpty())
        resize(picture.pixelSize() + QSize(2 * border(), 2 * border()));
    resetImage();
    update();
}

QImage PictureBox::image() const
{
    return m_imageIsPicture ? m_picture.image() : m_image;
}

Picture PictureBox::imagePicture() const
{
    // A new picture object of its own, with HIMETRIC derived from the pixel size.
    return Picture::fromImage(image());
}

QImage PictureBox::screenImage() const
{
    return m_screenIsImage ? image() : m_screen;
}

QImage& PictureBox::drawTarget()
{
    // A hidden box gets no resize event, so the image is sized here before every drawing.
    syncSize();
    // mutableImage gives null only for vector or empty pictures; the code then falls through to
    // the copy path.
    if (m_imageIsPicture && m_drawsIntoPicture && m_autoRedraw) {
        if (QImage* own = m_picture.mutableImage()) { // gets memory of its own when a copy shares it
            // Makes drawn() call touch(), bumping the generation that caches such as scaledFor key
            // on.
            m_pictureDrawn = true;
            m_screenIsImage = true;
            m_screen = QImage();
            return *own;
        }
    }
    if (m_imageIsPicture) {
        // The first drawing makes the persistent image a copy of its own, in the
        // memory of the previous one when that fits: pictures adjusted step by
        // step then cost a copy, not a fresh allocation, per step.
        const QImage& picture = m_picture.image();
        // Same stride and size means one memcpy of sizeInBytes fills the whole spare image.
        if (m_spare.size() == picture.size() && m_spare.format() == picture.format() &&
            m_spare.isDetached() && m_spare.bytesPerLine() == picture.bytesPerLine()) {
            std::memcpy(m_spare.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
            m_image = std::move(m_spare);
        } else {
            m_image = picture.copy();
        }
        m_spare = QImage();
        // From here on drawing goes into m_image and the picture stays untouched.
        m_imageIsPicture = false;
    }
    if (m_autoRedraw) {
        m_screenIsImage = true;
        m_screen = QImage();
        return m_image;
    }
    if (m_screenIsImage) {
        // A shallow copy: the first write into the screen layer detaches it, so the persistent
        // image stays as it was.
        m_screen = m_image;
        m_screenIsImage = false;
    }
    return m_screen;
}

void PictureBox::drawn()
{
    if (m_pictureDrawn) {
        m_pictureDrawn = false;
        // Done after the write so views caching by handle and generation repaint with the new
        // pixels.
        m_picture.touch();
    }
    update();
}

void PictureBox::fillRects(QImage& target, const QList<QRect>& rects, qint32 color)
{
    const QRect all = target.rect();
    // XOR with 0x00FFFFFF flips each channel, so 0x00112233 becomes 0x00EEDDCC and a second invert
    // restores it.
    if (m_drawMode == ModeInvert) {
        for (const QRect& r0 : rects) {
            // Clipped because scanLine access is unchecked; QRect's right and bottom are
            // inclusive, hence <=.
            const QRect r = r0 & all;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<quint32*>(target.scanLine(y));
                for (int x = r.left(); x <= r.right(); ++x)
                    line[x] ^= 0x00FFFFFFu;
            }
        }
        return;
    }
    fillOn(target, rects, color);
}

void PictureBox::fillOn(QImage& target, const QList<QRect>& rects, qint32 color)
{
    QPainter p(&target);
    for (const QRect& r : rects)
        p.fillRect(r, toQColor(color));
}

void PictureBox::penLine(QPainter& p, QPoint a, QPoint b, int w, const QColor& color)
{
    // Width 0 is a cosmetic pen one device pixel wide; wider pens get round caps and joins.
    if (w <= 1)
        p.setPen(QPen(color, 0));
    else
        p.setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A zero-length segment is drawn as a point so that it still marks a pixel.
    if (a == b)
        p.drawPoint(a);
    else
        p.drawLine(a, b);
}

void PictureBox::lineOn(QImage& target, QPoint a, QPoint b, int width, qint32 color)
{
    QPainter p(&target);
    // Without antialiasing every pixel is either the pen colour or untouched.
    p.setRenderHint(QPainter::Antialiasing, false);
    penLine(p, a, b, width, toQColor(color));
}

void PictureBox::paintShape(QImage& target, const QRect& bounds, const std::function<void(QPainter&)>& paint)
{
    if (m_drawMode != ModeInvert) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, false);
        paint(p);
        return;
    }
    const QRect r = bounds & target.rect();
    if (r.isEmpty())
        return;
    // Pixels the shape touches more than once, such as overlapping caps, are still inverted only
    // once, because the mask records coverage rather than counting it.
    QImage mask(r.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The callback draws in drawing-area pixels; shifting by the clipped corner lands them at
        // the mask's origin.
        p.translate(-r.topLeft());
        paint(p);
    }
    for (int y = 0; y < r.height(); ++y) {
        const auto* m = reinterpret_cast<const quint32*>(mask.constScanLine(y));
        auto* line = reinterpret_cast<quint32*>(target.scanLine(y + r.top())) + r.left();
        for (int x = 0; x < r.width(); ++x)
            if (m[x] >> 24)
                line[x] ^= 0x00FFFFFFu;
    }
}

void PictureBox::Paint(const QRect& bounds, const std::function<void(QPainter&)>& paint)
{
    QImage& target = drawTarget();
    paintShape(target, bounds, paint);
    drawn();
}

void PictureBox::Line(double x1, double y1, double x2, double y2)
{
    const QPoint a(twipsToPixelX(x1), twipsToPixelY(y1));
    const QPoint b(twipsToPixelX(x2), twipsToPixelY(y2));
    const int w = m_drawWidth;
    // In invert mode only coverage matters, so any opaque colour serves.
    const QColor color = m_drawMode == ModeInvert ? QColor(Qt::white) : toQColor(m_foreColor);
    QImage& target = drawTarget();
    // Widened by the pen so the caps fit: a = (10, 10), b = (20, 10), w = 3 gives columns 6 to 24
    // and rows 6 to 14.
    const QRect bounds = QRect(a, b).normalized().adjusted(-w - 1, -w - 1, w + 1, w + 1);
    paintShape(target, bounds, [&](QPainter& p) { penLine(p, a, b, w, color); });
    drawn();
}

// Corners in pixels; the pen of width w covers w pixels across each edge,
// starting w / 2 pixels outside it.
void PictureBox::boxRects(double x1, double y1, double x2, double y2, QRect& outer, QRect& inner) const
{
    boxRectsPx(twipsToPixelX(x1), twipsToPixelY(y1), twipsToPixelX(x2), twipsToPixelY(y2), m_drawWidth, outer,
               inner);
}

void PictureBox::boxRectsPx(int l, int t, int r, int b, int w, QRect& outer, QRect& inner)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Example: l = 10, r = 20, w = 3 gives a = 1, outer columns 9 to 21 and inner columns 12 to
    // 18, so the pen covers 9 to 11 and 19 to 21; with w = 1 the pen covers exactly 10 and 20.
    const int a = w / 2;
    outer = QRect(QPoint(l - a, t - a), QPoint(r - a + w - 1, b - a + w - 1));
    inner = QRect(QPoint(l - a + w, t - a + w), QPoint(r - a - 1, b - a - 1));
}

void PictureBox::Box(double x1, double y1, double x2, double y2)
{
    QRect outer, inner;
    boxRects(x1, y1, x2, y2, outer, inner);
    QImage& target = drawTarget();
    // A box narrower than twice the pen is filled solid in the fore colour, even when FillStyle is
    // solid.
    if (inner.width() <= 0 || inner.height() <= 0) {
        fillRects(target, {outer}, m_foreColor);
        drawn();
        return;
    }
    if (m_fillStyle == FillSolid)
        fillRects(target, {inner}, m_fillColor);
    // The top and bottom bands span the full width and the side bands only the inner rows, so no
    // pixel is in two bands and invert mode flips each pixel once.
    const QList<QRect> bands{
        QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)),
        QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())),
        QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
        QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())),
    };
    fillRects(target, bands, m_foreColor);
    drawn();
}

void PictureBox::FillBoxArea(double x1, double y1, double x2, double y2)
{
    QRect outer, inner;
    boxRects(x1, y1, x2, y2, outer, inner);
    fillRects(drawTarget(), {outer}, m_foreColor);
    drawn();
}

void PictureBox::Circle(double x, double y, double radius)
{
    const QPointF c(twipsToPixelX(x), twipsToPixelY(y));
    // The radius is converted per axis, so differing twips-per-pixel scales give an ellipse.
    const double rx = radius / twips::perPixelX();
    const double ry = radius / twips::perPixelY();
    const int w = m_drawWidth;
    const bool invert = m_drawMode == ModeInvert;
    const QColor pen = invert ? QColor(Qt::white) : toQColor(m_foreColor);
    const QColor fill = invert ? QColor(Qt::white) : toQColor(m_fillColor);
    QImage& target = drawTarget();
    const QRect bounds =
        QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry).toAlignedRect().adjusted(-w - 1, -w - 1, w + 1, w + 1);
    paintShape(target, bounds, [&](QPainter& p) {
        p.setPen(w <= 1 ? QPen(pen, 0) : QPen(pen, w));
        p.setBrush(m_fillStyle == FillSolid ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawEllipse(c, rx, ry);
    });
    drawn();
}

const QImage& PictureBox::scaledFor(const Picture& picture, QSize size)
{
    // Rescales only when size, picture object, generation or scaling mode differ; holding
    // m_scaledPicture keeps the compared object alive.
    if (m_scaled.size() != size || !m_scaledPicture.sameObject(picture) ||
        m_scaledGeneration != picture.generation() || m_scaledFast != m_fastScaling) {
        const QImage& source = picture.image();
        if (m_fastScaling) {
            m_scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        } else if (source.width() > 4 * size.width() && source.height() > 4 * size.height()) {
            // Averaging 4 × 4 samples per pixel looks as smooth as averaging them all
            // and takes a fraction of the time on a photo many times the view's size.
            m_scaled = source.scaled(size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            m_scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        m_scaledPicture = picture;
        m_scaledGeneration = picture.generation();
        m_scaledFast = m_fastScaling;
    }
    return m_scaled;
}

bool PictureBox::PaintPicture(const Picture& picture, double x, double y, double width, double height)
{
    if (picture.isEmpty())
        return false;
    const int left = twipsToPixelX(x), top = twipsToPixelY(y);
    // Width comes from rounding both edges, so adjacent pictures meet without gaps: x = 100, width
    // = 100 at 15 twips per pixel gives left 7, right 13, width 6.
    const QRect rect(left, top, twipsToPixelX(x + width) - left, twipsToPixelY(y + height) - top);
    // An empty rectangle draws nothing but still counts as success.
    if (rect.isEmpty())
        return true;
    QImage& target = drawTarget();
    QPainter p(&target);
    if (picture.isRaster()) {
        if (rect.size() == picture.pixelSize())
            p.drawImage(rect.topLeft(), picture.image());
        else
            p.drawImage(rect.topLeft(), scaledFor(picture, rect.size()));
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        picture.paint(p, QRectF(rect));
    }
    // The painter ends before drawn(), which may touch the picture.
    p.end();
    drawn();
    return true;
}

void PictureBox::Cls()
{
    syncSize();
    // With AutoRedraw off only the screen layer is dropped; drawing made into the picture's own
    // pixels is not undone.
    if (m_autoRedraw)
        resetImage();
    m_screen = QImage();
    m_screenIsImage = true;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int b = border();
    const QImage shown = screenImage();
    const QRect inside(b, b, width() - 2 * b, height() - 2 * b);
    const QRect area = areaRect().translated(b, b);
    p.fillRect(inside, toQColor(m_backColor));
    // Clipping keeps a picture larger than the area, or an area past the inside, off the border.
    p.setClipRect(area & inside);
    p.drawImage(area.topLeft(), shown);
    p.setClipping(false);
    if (b)
        qDrawWinPanel(&p, rect(), palette(), true);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncSize();
}

// A hidden box gets its resize event only when shown; drawing needs the new size at once.
void PictureBox::syncSize()
{
    // Under AutoSize with a picture, the persistent image already has the picture's size.
    if (m_autoSize && !m_picture.isEmpty())
        return;
    const QSize area = areaPixels();
    if (m_image.size() == area)
        return;
    // The persistent image keeps what it holds, anchored top-left, over fresh background.
    QImage grown = background(area);
    if (!m_image.isNull()) {
        QPainter p(&grown);
        p.drawImage(QPoint(0, 0), m_image);
    }
    m_image = grown;
    // The image is now a copy, so later drawing no longer goes into the picture.
    m_imageIsPicture = false;
    m_screen = QImage();
    m_screenIsImage = true;
}

void PictureBox::emitMouse(QMouseEvent* event, int kind)
{
    // Measured from the drawing area: a click at (12, 12) with a 2-pixel border and the area at
    // (0, 0) is at pixel 10.
    const QPointF pos = event->position() - QPointF(border(), border()) - QPointF(areaRect().topLeft());
    const float x = float(twips::fromPxX(pos.x()));
    const float y = float(twips::fromPxY(pos.y()));
    // On release buttons() no longer holds the released button, so button() is reported instead.
    const Qt::MouseButtons buttons = kind == Up ? Qt::MouseButtons(event->button()) : event->buttons();
    switch (kind) {
    case Down:
        emit mouseDown(buttons, event->modifiers(), x, y);
        break;
    case Move:
        emit mouseMove(buttons, event->modifiers(), x, y);
        break;
    default:
        emit mouseUp(buttons, event->modifiers(), x, y);
        break;
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    emitMouse(event, Down);
}
void PictureBox::mouseMoveEvent(QMouseEvent* event)
{
    emitMouse(event, Move);
}
void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    emitMouse(event, Up);
}
