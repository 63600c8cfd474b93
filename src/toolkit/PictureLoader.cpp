// Picture loading: raster formats through Qt's image readers, HEIC/HEIF
// through libheif, WMF and EMF through our own metafile reader. Nothing here throws or keeps shared state,
// so every function may run on worker threads.
#include "toolkit/PictureLoader.h"

#include "toolkit/FileNames.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/metafile/Metafile.h"
#include "work/Work.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace
{

// Metafiles larger than this are refused before they are read into memory.
constexpr qint64 MaxMetafileBytes = 256LL * 1024 * 1024;

bool fitsAllocationLimit(const QSize& size)
{
    if (!size.isValid())
        return true; // unknown until decoded: Qt's own limit below still applies
    // Pixels, not bytes: two sides up to 2^31 multiply to below 2^62, but four
    // bytes each would overflow.
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    return pixels <= qint64(PictureAllocationLimitMB) * 1024 * 1024 / 4;
}

} // namespace

bool JpegTooShortForItsSize(qint64 fileBytes, const QSize& declared)
{
    if (!declared.isValid())
        return false;
    const qint64 blocks = (qint64(declared.width()) + 7) / 8 * ((qint64(declared.height()) + 7) / 8);
    return fileBytes * 8 < blocks;
}

namespace
{

// The pixel size a BMP or GIF header claims, read before Qt sees the file: Qt refuses
// huge BMP headers as damaged, where the caller should hear "too large".
QSize declaredBmpSize(const QByteArray& head)
{
    const auto u16 = [&](int at) { return qint64(quint8(head[at])) | (qint64(quint8(head[at + 1])) << 8); };
    // A GIF's logical screen: its decoder allocates all of it, whatever the
    // file holds, and tells its size only once it has read it.
    if (head.size() >= 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
        if (u16(6) <= 0 || u16(8) <= 0)
            return {};
        return QSize(int(u16(6)), int(u16(8)));
    }
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const auto i32 = [&](int at) { return qint32(quint32(u16(at)) | (quint32(u16(at + 2)) << 16)); };
    const qint64 headerSize = u16(14) | (u16(16) << 16);
    qint64 w = 0, h = 0;
    if (headerSize == 12) {
        w = u16(18);
        h = u16(20);
    } else if (headerSize >= 40) {
        w = i32(18);
        h = i32(22);
        h = h < 0 ? -h : h;
    }
    if (w <= 0 || h <= 0)
        return {};
    return QSize(int(std::min<qint64>(w, INT_MAX)), int(std::min<qint64>(h, INT_MAX)));
}

enum class OpenResult { Ok, Unreadable };

OpenResult openFile(const QString& path, QFile& file)
{
    // Regular files only, by the bytes of their names: a named pipe or a
    // device would block the reading for ever or never end.
    return OpenUserFile(path, file) ? OpenResult::Ok : OpenResult::Unreadable;
}

void prepareReader(QImageReader& reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Our own check on the declared size comes first; this stays as a backstop
    // for formats that cannot tell their size before decoding.
    reader.setAllocationLimit(PictureAllocationLimitMB);
}

// The size a reader will deliver after its EXIF rotation.
QSize uprightSize(QImageReader& reader, const QSize& stored)
{
    if (!stored.isValid())
        return stored;
    return (reader.transformation() & QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

LoadResult loadMetafile(QFile& file)
{
    LoadResult result;
    if (file.size() > MaxMetafileBytes) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    const QByteArray data = file.readAll();
    metafile::MetafileLoad load = metafile::readMetafile(data);
    // A drawing that draws nothing is no picture: it would print as a blank.
    if (!load.graphic || !metafile::drawsAnything(load)) {
        result.status = LoadStatus::InvalidPicture;
        return result;
    }
    result.picture = Picture::fromVector(std::move(load.graphic), load.widthHimetric, load.heightHimetric);
    result.status = LoadStatus::Ok;
    return result;
}

LoadResult loadRaster(QFile& file)
{
    LoadResult result;
    if (!fitsAllocationLimit(declaredBmpSize(file.peek(26)))) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    QImageReader reader(&file);
    prepareReader(reader);
    if (!reader.canRead()) {
        result.status = LoadStatus::InvalidPicture;
        return result;
    }
    const bool jpeg = reader.format() == "jpeg";
    if (jpeg && JpegTooShortForItsSize(file.size(), reader.size())) {
        result.status = LoadStatus::InvalidPicture;
        return result;
    }
    if (!fitsAllocationLimit(reader.size())) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.status = LoadStatus::InvalidPicture;
        return result;
    }
    result.picture = Picture::fromImage(image);
    if (jpeg && JpegEndsEarly(file))
        result.picture.markIncomplete();
    result.status = LoadStatus::Ok;
    return result;
}

QImage metafileThumbnail(QFile& file, const QSize& box)
{
    if (file.size() > MaxMetafileBytes)
        return {};
    const metafile::MetafileLoad load = metafile::readMetafile(file.readAll());
    if (!load.graphic || load.widthHimetric <= 0 || load.heightHimetric <= 0 ||
        !metafile::drawsAnything(load))
        return {};
    const QSize size = QSize(load.widthHimetric, load.heightHimetric)
                           .scaled(box, Qt::KeepAspectRatio)
                           .expandedTo(QSize(1, 1));
    return Picture::fromVector(load.graphic, load.widthHimetric, load.heightHimetric).toImage(size);
}

QImage rasterThumbnail(QFile& file, const QSize& box)
{
    const QSize declared = declaredBmpSize(file.peek(26));
    if (!fitsAllocationLimit(declared))
        return {};
    QImageReader reader(&file);
    prepareReader(reader);
    if (!reader.canRead())
        return {};
    const QSize stored = reader.size();
    if (reader.format() == "jpeg" && JpegTooShortForItsSize(file.size(), stored))
        return {};
    if (!fitsAllocationLimit(stored))
        return {};
    // Without a reduced decode the whole picture is decoded first: bounded.
    // (A GIF's decoder tells the size of its first image but allocates the
    // whole logical screen: the header's size counts.)
    const QSize whole = declared.isValid() ? declared : stored;
    // (Only JPEG's decoder reduces while it decodes; the others that offer a
    // scaled size scale the whole decoded picture.)
    if (reader.format() != "jpeg" && whole.isValid() &&
        qint64(whole.width()) * whole.height() > qint64(ThumbnailDecodeLimitMB) * 1024 * 1024 / 4)
        return {};
    const QSize upright = uprightSize(reader, stored);
    if (upright.isValid() && (upright.width() > box.width() || upright.height() > box.height())) {
        // The decoder scales before it rotates, so the target is given unrotated.
        QSize target = upright.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (upright != stored)
            target.transpose();
        reader.setScaledSize(target);
    }
    return reader.read();
}

// ---- pictures for windows: the header at once, the pixels on a worker

enum class StandInSource { None, ScaledDecode, HeifThumbnail };

// Proportions equal within 2 %: a smaller version of the whole picture (a
// letterboxed thumbnail is none).
bool sameProportions(const QSize& a, const QSize& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const double want = double(b.width()) / b.height();
    const double have = double(a.width()) / a.height();
    return std::abs(have - want) <= 0.02 * want;
}

QImage acceptStandIn(const QImage& standIn, const QSize& upright)
{
    return !standIn.isNull() && sameProportions(standIn.size(), upright) ? standIn : QImage();
}

// The size a JPEG decoder gives without any scaling of its own: the smallest
// 1/2, 1/4 or 1/8 of the stored size that still covers `box`, upright
// (the decoder's DCT scaling, so a slightly larger stand-in costs nothing).
QSize coveringDecodeSize(const QSize& upright, const QSize& box)
{
    for (int divisor : {8, 4, 2}) {
        const QSize s((upright.width() + divisor - 1) / divisor, (upright.height() + divisor - 1) / divisor);
        if (s.width() >= box.width() || s.height() >= box.height())
            return s;
    }
    return upright;
}

QImage heifStandIn(QFile& file, const QSize& box, const QSize& atLeast)
{
    const heif::EmbeddedThumbnail t = heif::readEmbeddedThumbnail(file, [&](QSize thumb, QSize picture) {
        // Only a thumbnail of the whole picture that is sharper than what is shown.
        return thumb.width() > atLeast.width() && sameProportions(thumb, picture);
    });
    if (t.image.isNull())
        return {};
    if (t.image.width() <= box.width() && t.image.height() <= box.height())
        return t.image;
    return t.image.scaled(t.image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

LoadResult loadOpened(QFile& file);
QImage thumbnailOfOpened(QFile& file, const QSize& box);

// Opens `path` by its bytes when it is still the file `atClick` describes
// (the same file, size and modification time).
bool openUnchanged(const QString& path, const UserFileInfo& atClick, QFile& file)
{
    return atClick.exists && openFile(path, file) == OpenResult::Ok && StatOpenedFile(file) == atClick;
}

LoadResult startViewLoad(const QString& path, const UserFileInfo& atClick, const QSize& upright,
                         StandInSource source, const QSize& box, const QImage& standIn)
{
    // The full-size pixels as LoadPicture gives them, for the size the header
    // told, from the file as it was at the click: a file changed since then
    // (gone, another file in its place, another size or modification time,
    // also while it is read) yields nothing, and the picture says that it
    // failed. A file renamed away while it is read still gives its pixels:
    // they are the photo that was clicked.
    auto decode = [path, upright, atClick]() -> QImage {
        Work::pass(Checkpoint::FullDecode, path);
        QFile file;
        if (!openUnchanged(path, atClick, file))
            return {};
        const LoadResult r = GuardedLoad([&] { return loadOpened(file); });
        if (!r.ok() || !r.picture.isRaster() || r.picture.pixelSize() != upright ||
            StatOpenedFile(file) != atClick)
            return {};
        return r.picture.image();
    };
    const QImage accepted = acceptStandIn(standIn, upright);
    auto pending = std::make_shared<PendingPixels>(std::move(decode), accepted);
    LoadResult result;
    result.picture = Picture::fromPending(pending, upright, Picture::pixelsToHimetric(upright.width()),
                                          Picture::pixelsToHimetric(upright.height()));
    result.status = result.picture.isEmpty() ? LoadStatus::InvalidPicture : LoadStatus::Ok;
    if (result.picture.isEmpty())
        return result;

    if (source != StandInSource::None && box.isValid() && !box.isEmpty()) {
        const QSize shown = accepted.size();
        // A stand-in comes before any full-size decode.
        pending->keep(Work::run(
            Lane::Decode,
            [pending, path, upright, source, box, shown, atClick] {
                if (pending->finished() || pending->abandoned())
                    return;
                QFile file;
                if (!openUnchanged(path, atClick, file))
                    return; // another picture under the same name: never its stand-in
                QImage image;
                try {
                    if (source == StandInSource::ScaledDecode)
                        image = thumbnailOfOpened(file, coveringDecodeSize(upright, box));
                    else
                        image = heifStandIn(file, box, shown);
                } catch (...) {
                    image = QImage();
                }
                if (StatOpenedFile(file) != atClick)
                    return;
                if (!acceptStandIn(image, upright).isNull())
                    pending->offerStandIn(image);
            },
            1));
    }
    pending->keep(Work::run(Lane::Decode, [pending] { pending->run(); }));
    return result;
}

LoadResult loadForView(QFile& file, const QString& path, const UserFileInfo& atClick, const QSize& box,
                       const QImage& standIn)
{
    if (metafile::looksLikeMetafile(file.peek(metafile::SignatureBytes)))
        return loadMetafile(file);
    if (heif::looksLikeHeif(file.peek(heif::SignatureBytes))) {
        QSize upright;
        const LoadStatus status = heif::readPictureSize(file, &upright);
        if (status != LoadStatus::Ok) {
            LoadResult result;
            result.status = status;
            return result;
        }
        if (qint64(upright.width()) * upright.height() <= ViewLoadWholePixelsHeif) {
            file.seek(0);
            return heif::loadPicture(file);
        }
        return startViewLoad(path, atClick, upright, StandInSource::HeifThumbnail, box, standIn);
    }

    LoadResult result;
    if (!fitsAllocationLimit(declaredBmpSize(file.peek(26)))) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    QSize upright;
    bool scalable = false;
    {
        QImageReader reader(&file);
        prepareReader(reader);
        if (!reader.canRead()) {
            result.status = LoadStatus::InvalidPicture;
            return result;
        }
        const QSize stored = reader.size();
        if (reader.format() == "jpeg" && JpegTooShortForItsSize(file.size(), stored)) {
            result.status = LoadStatus::InvalidPicture;
            return result;
        }
        if (!fitsAllocationLimit(stored)) {
            result.status = LoadStatus::TooLarge;
            return result;
        }
        upright = uprightSize(reader, stored);
        scalable = reader.supportsOption(QImageIOHandler::ScaledSize);
    }
    if (!upright.isValid() || upright.isEmpty() ||
        qint64(upright.width()) * upright.height() <= ViewLoadWholePixels) {
        file.seek(0);
        return loadRaster(file);
    }
    LoadResult pending = startViewLoad(
        path, atClick, upright, scalable ? StandInSource::ScaledDecode : StandInSource::None, box, standIn);
    if (pending.ok() && JpegEndsEarly(file))
        pending.picture.markIncomplete();
    return pending;
}

} // namespace

LoadResult LoadPictureForView(const QString& path, const QSize& box, const QImage& standIn)
{
    return GuardedLoad([&]() -> LoadResult {
        QFile file;
        if (openFile(path, file) != OpenResult::Ok)
            return LoadResult(); // Unreadable
        const UserFileInfo atClick = StatOpenedFile(file);
        LoadResult result = loadForView(file, path, atClick, box, standIn);
        result.picture.setSourceFile(atClick);
        return result;
    });
}

namespace
{

QString unreadMessage(const QString& path, const QString& name, const QSize& pixelSize,
                      const UserFileInfo& then)
{
    // Gone, another file or changed since it was read, or of another size now
    // (turned either way): changed since the click.
    const UserFileInfo now = StatUserFile(path);
    bool changed = !now.isFile || (then.exists && now != then);
    QFile file;
    if (!changed && OpenUserFile(path, file)) {
        const QSize size = QImageReader(&file).size();
        changed = size.isValid() && size != pixelSize && size.transposed() != pixelSize;
    }
    const QString text = changed ? QStringLiteral("Das Bild „%1“ wurde inzwischen geändert oder gelöscht.")
                                 : QStringLiteral("Das Bild „%1“ konnte nicht vollständig gelesen werden.");
    return text.arg(name) + QStringLiteral(" Klicken Sie es in der Übersicht erneut an.");
}

} // namespace

QString UnreadPictureMessage(const QString& path, const QString& name, const QSize& pixelSize)
{
    return unreadMessage(path, name, pixelSize, UserFileInfo());
}

QString UnreadPictureMessage(const QString& path, const QString& name, const Picture& picture)
{
    return unreadMessage(path, name, picture.declaredPixelSize(), picture.sourceFile());
}

LoadResult GuardedLoad(const std::function<LoadResult()>& load)
{
    LoadResult result;
    try {
        return load();
    } catch (const std::bad_alloc&) {
        result.status = LoadStatus::TooLarge;
    } catch (...) {
        result.status = LoadStatus::InvalidPicture;
    }
    return result;
}

namespace
{

LoadResult loadOpened(QFile& file)
{
    if (metafile::looksLikeMetafile(file.peek(metafile::SignatureBytes)))
        return loadMetafile(file);
    if (heif::looksLikeHeif(file.peek(heif::SignatureBytes)))
        return heif::loadPicture(file);
    return loadRaster(file);
}

QImage thumbnailOfOpened(QFile& file, const QSize& box)
{
    if (metafile::looksLikeMetafile(file.peek(metafile::SignatureBytes)))
        return metafileThumbnail(file, box);
    if (heif::looksLikeHeif(file.peek(heif::SignatureBytes)))
        return heif::loadThumbnail(file, box);
    return rasterThumbnail(file, box);
}

} // namespace

LoadResult LoadPicture(const QString& path)
{
    return GuardedLoad([&]() -> LoadResult {
        QFile file;
        if (openFile(path, file) != OpenResult::Ok)
            return LoadResult(); // Unreadable
        const UserFileInfo read = StatOpenedFile(file);
        LoadResult result = loadOpened(file);
        result.picture.setSourceFile(read);
        return result;
    });
}

QImage LoadThumbnail(const QString& path, const QSize& box)
{
    if (!box.isValid() || box.isEmpty())
        return {};
    try {
        QFile file;
        if (openFile(path, file) != OpenResult::Ok)
            return {};
        return thumbnailOfOpened(file, box);
    } catch (...) {
        return {};
    }
}

namespace
{
constexpr qint64 JpegEndLookBack = 64 * 1024;
}

bool JpegEndsEarly(QFile& file)
{
    const qint64 size = file.size();
    if (size < 4)
        return false;
    uchar* mapped = file.map(0, size);
    QByteArray copy;
    if (!mapped) {
        const qint64 at = file.pos();
        file.seek(0);
        copy = file.readAll();
        file.seek(at);
    }
    const auto unmap = qScopeGuard([&] {
        if (mapped)
            file.unmap(mapped);
    });
    const uchar* p = mapped ? mapped : reinterpret_cast<const uchar*>(copy.constData());
    const qint64 n = mapped ? size : copy.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    // The segments up to the first scan, by their lengths (an embedded
    // thumbnail's own end marker lies inside one of them).
    qint64 i = 2;
    for (;;) {
        if (i + 4 > n)
            return false; // ends among the headers: the decoder refuses it anyway
        if (p[i] != 0xFF)
            return false; // not a structure this check knows: left to the decoder
        const uchar marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const qint64 length = (qint64(p[i + 2]) << 8) | p[i + 3];
        i += 2 + length;
        if (marker == 0xDA)
            break;
    }
    // Inside the scans a 0xFF byte of data is always followed by 0x00, so any
    // 0xFF 0xD9 from here on means the picture is whole. A whole file nearly
    // always has it within its last bytes (its own end, or the end of a
    // preview stored after it): looked for there first, so a click does not
    // read the whole photo.
    const qint64 scanStart = i;
    const qint64 tailStart = std::max(scanStart, n - JpegEndLookBack);
    for (qint64 j = n - 2; j >= tailStart; --j) {
        if (p[j] == 0xFF && p[j + 1] == 0xD9)
            return false;
    }
    for (; i + 1 < n; ++i) {
        const void* hit = std::memchr(p + i, 0xFF, size_t(n - i - 1));
        if (!hit)
            return true;
        i = static_cast<const uchar*>(hit) - p;
        if (p[i + 1] == 0xD9)
            return false;
    }
    return true;
}

bool SaveBitmapAsBmp(const QImage& image, const QString& path, const std::function<bool()>& stopped)
{
    if (image.isNull())
        return false;
    try {
        // Opaque pictures are written with 24 bits per pixel. Pictures with
        // transparency need 32 bits with an alpha mask (a V4 header), which Qt's
        // own BMP writer does not write: it drops the alpha.
        const bool alpha = image.hasAlphaChannel();
        const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const int w = src.width(), h = src.height();
        const int bpp = alpha ? 32 : 24;
        const qint64 stride = ((qint64(w) * bpp + 31) / 32) * 4;
        const quint32 infoSize = alpha ? 108 : 40;
        const qint64 pixelBytes = stride * h;
        const qint64 offset = 14 + infoSize;
        if (offset + pixelBytes > 0xffffffffLL)
            return false;

        // The header here, the rows written one by one: no file-sized copy in memory.
        QByteArray out;
        out.reserve(qsizetype(offset));
        auto u16 = [&](quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
        auto u32 = [&](quint32 v) {
            u16(v & 0xffff);
            u16(v >> 16);
        };
        out.append("BM");
        u32(quint32(offset + pixelBytes));
        u32(0);
        u32(quint32(offset));
        u32(infoSize);
        u32(quint32(w));
        u32(quint32(h)); // bottom-up
        u16(1);
        u16(quint32(bpp));
        u32(alpha ? 3 : 0); // BI_BITFIELDS : BI_RGB
        u32(quint32(pixelBytes));
        u32(3780); // 96 dpi
        u32(3780);
        u32(0);
        u32(0);
        if (alpha) {
            u32(0x00ff0000);
            u32(0x0000ff00);
            u32(0x000000ff);
            u32(0xff000000);
            u32(0x73524742);                       // 'sRGB'
            out.append(QByteArray(36 + 12, '\0')); // end points, gamma
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (file.write(out) != out.size())
            return false;
        QByteArray row(qsizetype(stride), '\0'); // the padding at its end stays 0
        for (int y = h - 1; y >= 0; --y) {
            if (stopped && y % 64 == 0 && stopped())
                return false; // the temporary file goes with `file`
            const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            auto* p = reinterpret_cast<uchar*>(row.data());
            for (int x = 0; x < w; ++x) {
                *p++ = uchar(qBlue(line[x]));
                *p++ = uchar(qGreen(line[x]));
                *p++ = uchar(qRed(line[x]));
                if (alpha)
                    *p++ = uchar(qAlpha(line[x]));
            }
            if (file.write(row) != row.size())
                return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}
