// Parallel thumbnail making with in-order hand-out.
#include "browser/FolderReader.h"

#include "browser/ExifThumbnail.h"
#include "toolkit/FileNames.h"
#include "toolkit/FitRect.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <cmath>
#include <mutex>
#include <new>

namespace
{

// `proportions`: the photo's upright size when the image is an embedded
// thumbnail whose sides were rounded (empty: the image's own).
QImage fitBox(const QImage& image, const QSize& boxPx, const QSize& proportions = {})
{
    if (image.isNull())
        return {};
    QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                         : image.convertToFormat(QImage::Format_RGB32);
    // The picture's own proportions, as large as the box allows (the grid centres it).
    const QSize fitted =
        FitCentredPx(QSizeF(proportions.isEmpty() ? rgb.size() : proportions), QRect(QPoint(0, 0), boxPx))
            .size();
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

ThumbnailResult MakeThumbnail(const QString& path, const QSize& boxPx, bool allowExif, bool final)
{
    ThumbnailResult r;
    try {
        if (allowExif && looksLikeJpeg(path)) {
            const JpegHeaderInfo info = ReadJpegHeader(path);
            const QSize photoUpright = info.orientation >= 5 ? info.frameSize.transposed() : info.frameSize;
            // Edited later: the embedded thumbnail can only stand in, and a final
            // thumbnail is wanted: the photo is decoded without looking at it.
            if (!(final && info.editedLater)) {
                const EmbeddedThumbnail exif = ReadExifThumbnail(info, boxPx);
                // Same proportions as the upright photo, no bars, large enough: it
                // shows the photo unless the photo was edited after the camera made
                // it. Too small for the box (a high-density screen): a stand-in.
                if (!exif.image.isNull() && exif.largeEnough && !info.editedLater) {
                    r.image = fitBox(exif.image, boxPx);
                    r.source = ThumbnailSource::ExifFinal;
                    return r;
                }
                if (!exif.image.isNull() && !final) {
                    r.image = fitBox(exif.image, boxPx);
                    r.source = ThumbnailSource::Exif;
                    return r;
                }
            }
            // Letterboxed (a 4:3 thumbnail of a 3:2 photo): without its bars it
            // shows the photo, and the same rules make it final or a stand-in.
            if (!(final && info.editedLater)) {
                const EmbeddedThumbnail boxed = ReadLetterboxedExifThumbnail(info, boxPx);
                if (!boxed.image.isNull() && (!final || (boxed.largeEnough && !info.editedLater))) {
                    r.image = fitBox(boxed.image, boxPx, photoUpright);
                    r.source = boxed.largeEnough && !info.editedLater ? ThumbnailSource::ExifFinal
                                                                      : ThumbnailSource::Exif;
                    return r;
                }
            }
        }
        if (allowExif && looksLikeHeif(path)) {
            // A final one is kept and the picture never decoded for it. Otherwise
            // (too small for a high-density screen, edited later, the picture cut
            // short) it stands in until the picture is decoded, once; when a final
            // thumbnail is wanted the picture is decoded now instead.
            const HeifThumbnail embedded = ReadHeifThumbnail(path, boxPx, final);
            if (!embedded.image.isNull() && (embedded.final || !final)) {
                r.image = fitBox(embedded.image, boxPx, embedded.pictureSize);
                r.source = embedded.final ? ThumbnailSource::EmbeddedFinal : ThumbnailSource::Exif;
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
    if (r.image.isNull()) {
        const UserFileInfo info = StatUserFile(path);
        r.emptyFile = info.isFile && info.size == 0;
    }
    return r;
}

FolderReader::FolderReader(const QString& folder, const QStringList& names, const QSize& boxPx,
                           bool allowExif, int finalFirst)
    : m_box(boxPx), m_allowExif(allowExif), m_finalFirst(finalFirst), m_results(names.size()),
      m_done(names.size(), 0)
{
    m_entries.reserve(names.size());
    for (const QString& name : names)
        m_entries.append(PictureEntry{DisplayFileName(name), PicturePath(folder, name)});
    if (m_entries.isEmpty())
        return;
    // As many workers as the lane of the thumbnails in view has threads.
    const int threads =
        std::max(1, std::min(Work::pool(Lane::ThumbnailsInView).maxThreadCount(), int(m_entries.size())));
    for (int t = 0; t < threads; ++t)
        m_workers.push_back(Work::run(Lane::ThumbnailsInView, [this] { work(); }));
}

FolderReader::~FolderReader()
{
    m_cancel = true;
    for (QFuture<void>& worker : m_workers) {
        worker.cancel(); // a worker not yet begun never touches this reader
        Work::waitFor(worker);
    }
}

void FolderReader::work()
{
    // Workers take files in list order, so the file shown next is ready first.
    for (;;) {
        const int i = m_next.fetch_add(1);
        if (i >= count() || m_cancel)
            return;
        ThumbnailResult r = MakeThumbnail(m_entries[i].path, m_box, m_allowExif, i < m_finalFirst);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[i] = std::move(r);
            m_done[i] = 1;
        }
        m_ready.notify_all();
    }
}

ThumbnailResult FolderReader::take(int i, bool painting)
{
    if (i < 0 || i >= count())
        return {};
    const auto done = [this, i] { return m_done[i] != 0; };
    if (painting)
        Work::waitPainting([this, &done](int msecs) {
            std::unique_lock<std::mutex> lock(m_mutex);
            return m_ready.wait_for(lock, std::chrono::milliseconds(msecs), done);
        });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, done);
    ThumbnailResult r = std::move(m_results[i]);
    m_results[i] = ThumbnailResult();
    return r;
}

namespace
{

} // namespace

struct ThumbnailRefiner::Private : std::enable_shared_from_this<ThumbnailRefiner::Private> {
    std::mutex mutex;
    std::set<int> pending;      // indices not started, ordered
    std::vector<QString> paths; // by index
    QSize box;
    int threads = 1;
    Done done;
    int first = 0, last = -1;
    int viewWorkers = 0, restWorkers = 0;
    bool started = false;
    std::atomic<bool> stopped{false};

    bool viewPending() const
    {
        auto it = pending.lower_bound(first);
        return it != pending.end() && *it <= last;
    }

    // The next index to decode: in view first, then any (for a worker of the
    // rest); -1 when none, and for a worker of the rest also when thumbnails in
    // view wait: it leaves them to normal-priority workers.
    int take(bool inView)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return -1;
        auto it = pending.lower_bound(first);
        if (it != pending.end() && *it <= last && !inView)
            return -1;
        if (it == pending.end() || *it > last) {
            if (inView || pending.empty())
                return -1;
            it = pending.begin();
        }
        const int i = *it;
        pending.erase(it);
        return i;
    }

    // Starts workers as needed, `threads` at most at a time; the mutex is held.
    // Thumbnails in view waiting: normal-priority workers (a worker of the rest
    // leaves after its current file and makes room for one). Otherwise, once
    // those have finished, lower ones.
    void kick()
    {
        if (stopped || !started || pending.empty())
            return;
        if (viewPending()) {
            for (; viewWorkers + restWorkers < threads; ++viewWorkers)
                Work::run(Lane::ThumbnailsInView, [self = shared_from_this()] { self->work(true); });
        } else if (viewWorkers == 0) {
            for (; restWorkers < threads; ++restWorkers)
                Work::run(Lane::ThumbnailsRest, [self = shared_from_this()] { self->work(false); });
        }
    }

    void work(bool inView)
    {
        // (The lane of the rest runs at a lowered priority of its own.)
        for (;;) {
            Work::pass(Checkpoint::ThumbnailTake);
            const int i = take(inView);
            if (i < 0)
                break;
            const ThumbnailResult r = MakeThumbnail(paths[size_t(i)], box, false);
            if (!stopped)
                done(i, r.image);
        }
        std::lock_guard<std::mutex> lock(mutex);
        --(inView ? viewWorkers : restWorkers);
        kick();
    }
};

std::shared_ptr<ThumbnailRefiner> ThumbnailRefiner::create(std::vector<Item> items, const QSize& boxPx,
                                                           int threads, Done done)
{
    auto d = std::make_shared<Private>();
    d->box = boxPx;
    d->threads = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    d->done = std::move(done);
    for (Item& item : items) {
        if (item.index < 0)
            continue;
        if (size_t(item.index) >= d->paths.size())
            d->paths.resize(size_t(item.index) + 1);
        d->paths[size_t(item.index)] = std::move(item.path);
        d->pending.insert(item.index);
    }
    return std::shared_ptr<ThumbnailRefiner>(new ThumbnailRefiner(std::move(d)));
}

void ThumbnailRefiner::setView(int first, int last)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->first = first;
    d->last = last;
    d->started = true;
    d->kick();
}

void ThumbnailRefiner::stop()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stopped = true;
    d->pending.clear();
}

void ThumbnailRefiner::waitForAll()
{
    // A finishing view worker may start rest workers, so wait until both are quiet.
    do {
        Work::waitForIdle(Lane::ThumbnailsInView);
        Work::waitForIdle(Lane::ThumbnailsRest);
    } while (Work::busy(Lane::ThumbnailsInView) > 0 || Work::busy(Lane::ThumbnailsRest) > 0);
}
