// Picture: shared raster or vector picture with a HIMETRIC size.
#include "toolkit/Picture.h"

#include <QPainter>
#include <QRectF>

struct Picture::Data {
    QImage image;                                 // raster pixels, or null
    std::shared_ptr<const VectorGraphic> graphic; // vector drawing, or null
    int widthHimetric = 0;
    int heightHimetric = 0;
    quint64 generation = 0;
};

Picture Picture::fromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    return fromImage(image, pixelsToHimetric(image.width()), pixelsToHimetric(image.height()));
}

Picture Picture::fromImage(const QImage& image, int widthHimetric, int heightHimetric)
{
    if (image.isNull())
        return {};
    Picture p;
    p.d = std::make_shared<Data>();
    p.d->image = image;
    p.d->widthHimetric = widthHimetric;
    p.d->heightHimetric = heightHimetric;
    return p;
}

Picture Picture::fromVector(std::shared_ptr<const VectorGraphic> graphic, int widthHimetric,
                            int heightHimetric)
{
    if (!graphic)
        return {};
    Picture p;
    p.d = std::make_shared<Data>();
    p.d->graphic = std::move(graphic);
    p.d->widthHimetric = widthHimetric;
    p.d->heightHimetric = heightHimetric;
    return p;
}

int Picture::Width() const { return d ? d->widthHimetric : 0; }
int Picture::Height() const { return d ? d->heightHimetric : 0; }
bool Picture::isVector() const { return d && d->graphic; }
bool Picture::isRaster() const { return d && !d->graphic; }

QSize Picture::pixelSize() const
{
    if (!d)
        return {};
    if (!d->graphic)
        return d->image.size();
    return QSize(qMax(1, himetricToPixels(d->widthHimetric)), qMax(1, himetricToPixels(d->heightHimetric)));
}

const QImage& Picture::image() const
{
    static const QImage none;
    return (d && !d->graphic) ? d->image : none;
}

QImage* Picture::mutableImage() { return (d && !d->graphic) ? &d->image : nullptr; }
quint64 Picture::generation() const { return d ? d->generation : 0; }

void Picture::touch()
{
    if (d)
        ++d->generation;
}

const VectorGraphic* Picture::vector() const { return d ? d->graphic.get() : nullptr; }

QImage Picture::toImage(QSize size) const
{
    if (!d)
        return {};
    if (!d->graphic) {
        if (!size.isValid() || size == d->image.size())
            return d->image;
        return d->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!size.isValid() || size.isEmpty())
        size = pixelSize();
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    d->graphic->paint(painter, QRectF(0, 0, size.width(), size.height()));
    return out;
}

void Picture::paint(QPainter& painter, const QRectF& target) const
{
    if (!d || target.isEmpty())
        return;
    if (d->graphic) {
        painter.save();
        d->graphic->paint(painter, target);
        painter.restore();
    } else {
        painter.drawImage(target, d->image);
    }
}
