// Parallel thumbnail making with in-order hand-out.
#include "browser/FolderReader.h"

#include "browser/ExifThumbnail.h"
#include "toolkit/FitRect.h"
#include "toolkit/PictureLoader.h"

#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <new>

namespace
{

QImage fitBox(const QImage& image, const QSize& boxPx)
{
    if (image.isNull())
        return {};
    QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                         : image.convertToFormat(QImage::Format_RGB32);
    // The picture's own proportions, as large as the box allows (the grid centres it).
    const QSize fitted = FitCentredPx(QSizeF(rgb.size()), QRect(QPoint(0, 0), boxPx)).size();
    if (rgb.size() == fitted)
        return rgb;
    return rgb.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool looksLikeJpeg(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "jpg" || suffix == "jpeg";
}

bool looksLikeHeif(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "heic" || suffix == "heif";
}

} // namespace

ThumbnailResult MakeThumbnail(const QString& path, const QSize& boxPx, bool allowExif)
{
    ThumbnailResult r;
    try {
        if (allowExif && looksLikeJpeg(path)) {
            const JpegHeaderInfo info = ReadJpegHeader(path);
            const QImage exif = TrustedExifThumbnail(info, boxPx);
            if (!exif.isNull()) {
                r.image = fitBox(exif, boxPx);
                // Same proportions as the upright photo, no bars, large enough: it
                // shows the photo unless the photo was edited after the camera made it.
                r.source = info.editedLater ? ThumbnailSource::Exif : ThumbnailSource::ExifFinal;
                return r;
            }
        }
        if (allowExif && looksLikeHeif(path)) {
            const QImage embedded = TrustedHeifThumbnail(path, boxPx);
            if (!embedded.isNull()) {
                r.image = fitBox(embedded, boxPx);
                r.source = ThumbnailSource::Exif;
                return r;
            }
        }
        const QImage decoded = LoadThumbnail(path, boxPx);
        if (!decoded.isNull()) {
            r.image = fitBox(decoded, boxPx);
            r.source = ThumbnailSource::Decoded;
        }
    } catch (const std::bad_alloc&) {
        r = ThumbnailResult(); // too large for memory: an empty thumbnail
    }
    return r;
}

FolderReader::FolderReader(const QString& folder, const QStringList& names, const QSize& boxPx,
                           bool allowExif)
    : m_box(boxPx), m_allowExif(allowExif), m_results(names.size()), m_done(names.size(), 0)
{
    m_entries.reserve(names.size());
    for (const QString& name : names)
        m_entries.append(PictureEntry{name, PicturePath(folder, name)});
    if (m_entries.isEmpty())
        return;
    m_pool = std::make_unique<QThreadPool>();
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), int(m_entries.size())));
    m_pool->setMaxThreadCount(threads);
    for (int t = 0; t < threads; ++t)
        m_pool->start([this] { work(); });
}

FolderReader::~FolderReader()
{
    m_cancel = true;
    if (m_pool)
        m_pool->waitForDone();
}

void FolderReader::work()
{
    // Workers take files in list order, so the file shown next is ready first.
    for (;;) {
        const int i = m_next.fetch_add(1);
        if (i >= count() || m_cancel)
            return;
        ThumbnailResult r = MakeThumbnail(m_entries[i].path, m_box, m_allowExif);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[i] = std::move(r);
            m_done[i] = 1;
        }
        m_ready.notify_all();
    }
}

ThumbnailResult FolderReader::take(int i, const std::function<void()>& pump)
{
    if (i < 0 || i >= count())
        return {};
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_done[i]) {
        if (pump) {
            lock.unlock();
            pump();
            lock.lock();
            if (m_done[i])
                break;
            m_ready.wait_for(lock, std::chrono::milliseconds(15));
        } else {
            m_ready.wait(lock);
        }
    }
    ThumbnailResult r = std::move(m_results[i]);
    m_results[i] = ThumbnailResult();
    return r;
}
