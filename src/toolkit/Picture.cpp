// Picture: shared raster or vector picture with a HIMETRIC size.
#include "toolkit/Picture.h"

#include "toolkit/PendingPixels.h"

#include <QPainter>
#include <QRectF>

#include <atomic>
#include <mutex>

struct Picture::Data {
    QImage image;                                 // raster pixels, or null (until resolved)
    std::shared_ptr<const VectorGraphic> graphic; // vector drawing, or null
    int widthHimetric = 0;
    int heightHimetric = 0;
    quint64 generation = 0;
    bool incomplete = false; // the file ended before the picture did
    bool failed = false;     // the full-size decode ended without pixels; set before `resolved`
    UserFileInfo sourceFile; // the file it was read from, as it was then

    // Pixels still being decoded: the full picture's pixel size, the decode,
    // and once it has ended the stand-in it had, kept for small views.
    QSize pendingSize;
    std::shared_ptr<PendingPixels> pending; // null once resolved; guarded by mutex
    QImage standIn;                         // guarded by mutex
    std::atomic<bool> resolved{true};       // image holds what the picture will show
    std::mutex mutex;

    ~Data()
    {
        // Nobody wants the pixels any more: arrivals still on their way are
        // dropped, even when a worker holds the decode a little longer.
        if (pending)
            pending->abandon();
        if (keepRelay)
            keepRelay->abandon();
    }

    // Waits for the decode (outside the lock, so readers that do not wait go
    // on) and moves its pixels into `image`.
    void resolve()
    {
        if (resolved.load(std::memory_order_acquire))
            return;
        std::shared_ptr<PendingPixels> p;
        {
            std::lock_guard lock(mutex);
            p = pending;
        }
        if (!p)
            return;
        p->wait();
        std::lock_guard lock(mutex);
        if (resolved.load(std::memory_order_relaxed))
            return;
        QImage full = p->takeFull();
        standIn = p->standIn();
        // A failed decode: the stand-in the windows showed stays what they
        // show, and the picture says that it failed.
        failed = full.isNull();
        image = full.isNull() ? standIn : std::move(full);
        pending.reset(); // its arrival notices still reach the views that wait for them
        keepRelay = p;
        resolved.store(true, std::memory_order_release);
    }
    // The ended decode, kept so views hear of its last arrival.
    std::shared_ptr<PendingPixels> keepRelay;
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

Picture Picture::fromPending(std::shared_ptr<PendingPixels> pixels, QSize pixelSize, int widthHimetric,
                             int heightHimetric)
{
    if (!pixels || pixelSize.isEmpty())
        return {};
    Picture p;
    p.d = std::make_shared<Data>();
    p.d->pendingSize = pixelSize;
    p.d->pending = std::move(pixels);
    p.d->resolved.store(false);
    p.d->widthHimetric = widthHimetric;
    p.d->heightHimetric = heightHimetric;
    return p;
}

bool Picture::incomplete() const
{
    return d && d->incomplete;
}
void Picture::markIncomplete()
{
    if (d)
        d->incomplete = true;
}

UserFileInfo Picture::sourceFile() const
{
    return d ? d->sourceFile : UserFileInfo();
}
void Picture::setSourceFile(const UserFileInfo& file)
{
    if (d)
        d->sourceFile = file;
}

int Picture::Width() const
{
    return d ? d->widthHimetric : 0;
}
int Picture::Height() const
{
    return d ? d->heightHimetric : 0;
}
bool Picture::isVector() const
{
    return d && d->graphic;
}
bool Picture::isRaster() const
{
    return d && !d->graphic;
}

QSize Picture::pixelSize() const
{
    if (!d)
        return {};
    if (!d->graphic)
        return d->resolved.load(std::memory_order_acquire) ? d->image.size() : d->pendingSize;
    return QSize(qMax(1, himetricToPixels(d->widthHimetric)), qMax(1, himetricToPixels(d->heightHimetric)));
}

QSize Picture::declaredPixelSize() const
{
    if (d && !d->graphic && d->pendingSize.isValid())
        return d->pendingSize;
    return pixelSize();
}

const QImage& Picture::image() const
{
    static const QImage none;
    if (!d || d->graphic)
        return none;
    d->resolve();
    return d->image;
}

QImage* Picture::mutableImage()
{
    if (!d || d->graphic)
        return nullptr;
    d->resolve();
    std::lock_guard lock(d->mutex);
    d->standIn = QImage(); // the pixels may change: no smaller copy of the old ones stays
    return &d->image;
}

quint64 Picture::generation() const
{
    return d ? d->generation : 0;
}

void Picture::touch()
{
    if (!d)
        return;
    ++d->generation;
    std::lock_guard lock(d->mutex);
    d->standIn = QImage();
}

bool Picture::failed() const
{
    if (!d || !ready())
        return false;
    d->resolve(); // the decode has ended: takes its result without waiting
    return d->failed;
}

bool Picture::ready() const
{
    if (!d || d->resolved.load(std::memory_order_acquire))
        return true;
    std::lock_guard lock(d->mutex);
    return !d->pending || d->pending->finished();
}

QImage Picture::bestImage(QSize wanted) const
{
    if (!d || d->graphic)
        return {};
    if (!d->resolved.load(std::memory_order_acquire)) {
        std::shared_ptr<PendingPixels> p;
        {
            std::lock_guard lock(d->mutex);
            p = d->pending;
        }
        if (p && !p->finished())
            return p->standIn();
        d->resolve(); // ended: taking its pixels does not wait
    }
    QImage standIn;
    {
        std::lock_guard lock(d->mutex);
        standIn = d->standIn;
    }
    // Two pixels short still count as large enough (rounding of the view's box).
    if (wanted.isValid() && !standIn.isNull() && standIn.width() + 2 >= wanted.width() &&
        standIn.height() + 2 >= wanted.height())
        return standIn;
    return d->image;
}

bool Picture::onPixelsArrived(QObject* context, std::function<void()> receiver) const
{
    if (!d || d->resolved.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(d->mutex);
    if (!d->pending || d->pending->finished())
        return false;
    return d->pending->onArrival(context, std::move(receiver));
}

const VectorGraphic* Picture::vector() const
{
    return d ? d->graphic.get() : nullptr;
}

QImage Picture::toImage(QSize size) const
{
    if (!d)
        return {};
    if (!d->graphic) {
        d->resolve();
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
        painter.drawImage(target, image());
    }
}
