// JPEG marker walk and the trust checks; the EXIF block itself is read by libexif.
#include "browser/ExifThumbnail.h"

#include "browser/PhotoMetadata.h"
#include "toolkit/FileNames.h"
#include "toolkit/HeifPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{

// Bounds-checked reads from a byte range.
class Bytes
{
public:
    Bytes(const char* data, qsizetype size, bool bigEndian = true) : m_d(data), m_n(size), m_big(bigEndian) {}
    qsizetype size() const { return m_n; }
    bool has(qsizetype offset, qsizetype len) const
    {
        return offset >= 0 && len >= 0 && offset <= m_n && len <= m_n - offset;
    }
    quint8 u8(qsizetype o) const { return quint8(m_d[o]); }
    quint16 u16(qsizetype o) const
    {
        return m_big ? quint16(u8(o) << 8 | u8(o + 1)) : quint16(u8(o + 1) << 8 | u8(o));
    }
    quint32 u32(qsizetype o) const
    {
        return m_big ? (quint32(u16(o)) << 16 | u16(o + 2)) : (quint32(u16(o + 2)) << 16 | u16(o));
    }
    void setBigEndian(bool big) { m_big = big; }
    const char* data() const { return m_d; }

private:
    const char* m_d;
    qsizetype m_n;
    bool m_big;
};

bool isSof(quint8 m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Whether an embedded thumbnail shows the photo's whole picture: the same
// proportions within 2 %. Both sizes upright.
bool sameProportions(const QSize& thumbUpright, const QSize& photoUpright)
{
    if (thumbUpright.isEmpty() || photoUpright.isEmpty() || thumbUpright.width() > 1024 ||
        thumbUpright.height() > 1024)
        return false;
    const double photoAspect = double(photoUpright.width()) / photoUpright.height();
    const double thumbAspect = double(thumbUpright.width()) / thumbUpright.height();
    return std::abs(thumbAspect / photoAspect - 1.0) <= 0.02;
}

// Whether a thumbnail has the picture's proportions within 1 %, or within the
// rounding of its sides to whole pixels (a 40 x 27 thumbnail of a 3:2 photo).
// Both sizes upright.
bool closeProportions(const QSize& thumbUpright, const QSize& photoUpright)
{
    if (thumbUpright.isEmpty() || photoUpright.isEmpty() || thumbUpright.width() > 1024 ||
        thumbUpright.height() > 1024)
        return false;
    const double photoAspect = double(photoUpright.width()) / photoUpright.height();
    const double thumbAspect = double(thumbUpright.width()) / thumbUpright.height();
    if (std::abs(thumbAspect / photoAspect - 1.0) <= 0.01)
        return true;
    // The exact height for the thumbnail's width, or the exact width for its height, rounds to it.
    return std::abs(thumbUpright.width() / photoAspect - thumbUpright.height()) < 1.0 ||
           std::abs(thumbUpright.height() * photoAspect - thumbUpright.width()) < 1.0;
}

// Whether it is at least as large as the photo shrunk to the box.
bool largeEnoughFor(const QSize& thumbUpright, const QSize& photoUpright, const QSize& boxPx)
{
    const QSize need = photoUpright.scaled(boxPx, Qt::KeepAspectRatio);
    return thumbUpright.width() >= need.width() && thumbUpright.height() >= need.height();
}

// Whether `n` pixels `step` apart are a line of a black bar: each near black,
// and all alike within the noise JPEG and HEVC leave on black.
bool isBarLine(const QRgb* p, int n, int step)
{
    int darkest = 255, lightest = 0;
    for (int i = 0; i < n; ++i, p += step) {
        const QRgb c = *p;
        if (std::max({qRed(c), qGreen(c), qBlue(c)}) > 48)
            return false;
        const int grey = qGray(c);
        darkest = std::min(darkest, grey);
        lightest = std::max(lightest, grey);
    }
    return lightest <= 32 && lightest - darkest <= 24;
}

// The upright thumbnail cut to `picture` (PictureInsideBars).
QImage withoutBars(const QImage& upright, const QRect& picture)
{
    // The two lines next to each bar share colour samples with it (stored at half
    // resolution, then smoothed): they take the colours of the next line inward.
    QImage cropped = upright.copy(picture).convertToFormat(QImage::Format_RGB32);
    const int w = cropped.width(), h = cropped.height();
    if (picture.width() == upright.width() && h > 8) {
        for (int y : {0, 1})
            std::memcpy(cropped.scanLine(y), cropped.constScanLine(2), 4 * std::size_t(w));
        for (int y : {h - 1, h - 2})
            std::memcpy(cropped.scanLine(y), cropped.constScanLine(h - 3), 4 * std::size_t(w));
    } else if (picture.height() == upright.height() && w > 8) {
        for (int y = 0; y < h; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(cropped.scanLine(y));
            line[0] = line[1] = line[2];
            line[w - 1] = line[w - 2] = line[w - 3];
        }
    }
    return cropped;
}

} // namespace

JpegHeaderInfo ParseJpegHeader(const QByteArray& head)
{
    JpegHeaderInfo info;
    const Bytes b(head.constData(), head.size());
    if (!b.has(0, 2) || b.u8(0) != 0xFF || b.u8(1) != 0xD8)
        return info;
    info.isJpeg = true;
    qsizetype pos = 2;
    while (b.has(pos, 4)) {
        if (b.u8(pos) != 0xFF)
            return info; // not at a marker: give up on the header
        const quint8 marker = b.u8(pos + 1);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return info; // end of image or start of scan before any frame header
        const quint16 len = b.u16(pos + 2);
        if (len < 2)
            return info;
        const qsizetype seg = pos + 4;
        const qsizetype segLen = len - 2;
        if (isSof(marker)) {
            if (b.has(seg, 5)) {
                const int h = b.u16(seg + 1);
                const int w = b.u16(seg + 3);
                if (w > 0 && h > 0)
                    info.frameSize = QSize(w, h);
            }
            return info;
        }
        if (marker == 0xE1 && info.thumbnail.isEmpty() && b.has(seg, 6) && segLen >= 6 &&
            memcmp(head.constData() + seg, "Exif\0\0", 6) == 0) {
            const qsizetype avail = std::min<qsizetype>(segLen, b.size() - seg);
            if (avail > 6) {
                ExifFields exif = ParseExif(QByteArray(head.constData() + seg, avail));
                info.orientation = exif.orientation;
                info.thumbnail = std::move(exif.thumbnail);
                info.captureDate = exif.captureDate;
                info.editedLater = ShowsLaterEditing(exif);
            }
        }
        pos = seg + segLen;
    }
    return info;
}

JpegHeaderInfo ReadJpegHeader(const QString& path)
{
    QFile f;
    if (!OpenUserFile(path, f))
        return {};
    // Copy the markers up to the frame header; skip the bodies of segments that
    // carry nothing needed (ICC profiles, maker data in APP2 and later).
    QByteArray head;
    head.reserve(70000);
    char m[4];
    if (f.read(m, 2) != 2 || quint8(m[0]) != 0xFF || quint8(m[1]) != 0xD8)
        return {};
    head.append(m, 2);
    for (int guard = 0; guard < 64; ++guard) {
        if (f.read(m, 4) != 4 || quint8(m[0]) != 0xFF)
            break;
        const quint8 marker = quint8(m[1]);
        const int len = (quint8(m[2]) << 8) | quint8(m[3]);
        if (marker == 0xDA || marker == 0xD9 || len < 2)
            break;
        const bool keep = marker == 0xE1 || isSof(marker);
        if (keep) {
            head.append(m, 4);
            const QByteArray body = f.read(len - 2);
            head.append(body);
            if (body.size() != len - 2 || isSof(marker))
                break;
        } else if (!f.seek(f.pos() + len - 2)) {
            break;
        }
    }
    return ParseJpegHeader(head);
}

QImage ApplyExifOrientation(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

bool HasBlackBars(const QImage& image)
{
    if (image.width() < 4 || image.height() < 4)
        return false;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const QRgb* p = reinterpret_cast<const QRgb*>(img.constBits());
    const int stride = int(img.bytesPerLine() / sizeof(QRgb));
    const int w = img.width(), h = img.height();
    return (isBarLine(p, w, 1) && isBarLine(p + qsizetype(h - 1) * stride, w, 1)) ||
           (isBarLine(p, h, stride) && isBarLine(p + w - 1, h, stride));
}

QImage TrustedExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx)
{
    EmbeddedThumbnail embedded = ReadExifThumbnail(info, boxPx);
    return embedded.largeEnough ? std::move(embedded.image) : QImage();
}

EmbeddedThumbnail ReadExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx)
{
    if (info.thumbnail.isEmpty() || !info.frameSize.isValid() || !boxPx.isValid())
        return {};
    QBuffer buffer;
    buffer.setData(info.thumbnail);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // orientation comes from the photo's own tag
    reader.setAllocationLimit(16);  // an embedded thumbnail is small
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // Stored like the photo, so both turn alike.
    const bool turned = info.orientation >= 5;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize photoUpright = turned ? info.frameSize.transposed() : info.frameSize;
    if (!sameProportions(upright, photoUpright))
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.size() != stored || HasBlackBars(image))
        return {};
    return {ApplyExifOrientation(image, info.orientation), largeEnoughFor(upright, photoUpright, boxPx)};
}

QRect PictureInsideBars(const QImage& upright, const QSize& photoUpright)
{
    const int w = upright.width(), h = upright.height();
    if (w < 4 || h < 4 || w > 1024 || h > 1024 || photoUpright.isEmpty() ||
        closeProportions(upright.size(), photoUpright))
        return {};
    const QImage img = upright.convertToFormat(QImage::Format_RGB32);
    const QRgb* pixels = reinterpret_cast<const QRgb*>(img.constBits());
    const int stride = int(img.bytesPerLine() / sizeof(QRgb));
    // Wider than the thumbnail: the picture spans its width between bars above
    // and below. Narrower: its height, between bars beside it. `length` counts
    // the lines across the bars, `inner` of them the picture's.
    const bool rows = double(photoUpright.width()) / photoUpright.height() > double(w) / h;
    const int length = rows ? h : w;
    const int inner = rows ? qRound(double(w) * photoUpright.height() / photoUpright.width())
                           : qRound(double(h) * photoUpright.width() / photoUpright.height());
    if (inner < 2 || length - inner < 2)
        return {};
    auto bar = [&](int line) {
        return rows ? isBarLine(pixels + qsizetype(line) * stride, w, 1)
                    : isBarLine(pixels + line, h, stride);
    };
    int before = 0, after = 0;
    while (before < length / 2 && bar(before))
        ++before;
    while (after < length / 2 && bar(length - 1 - after))
        ++after;
    if (before == 0 || after == 0)
        return {}; // not letterboxed: cropped or squashed by the camera
    // What lies between the bars has the picture's proportions within 1 % (or
    // a line); the line next to each bar, a blend of bar and picture in the
    // JPEG, may count as picture.
    const int between = length - before - after;
    const int slack = std::max(1, qRound(inner * 0.01));
    if (between < inner - slack || between > inner + slack + 2)
        return {};
    const int start = std::clamp(before + (between - inner) / 2, 0, length - inner);
    return rows ? QRect(0, start, w, inner) : QRect(start, 0, inner, h);
}

EmbeddedThumbnail ReadLetterboxedExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx)
{
    if (info.thumbnail.isEmpty() || !info.frameSize.isValid() || !boxPx.isValid() ||
        info.thumbnail.size() > (1 << 20))
        return {};
    QBuffer buffer;
    buffer.setData(info.thumbnail);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // orientation comes from the photo's own tag
    reader.setAllocationLimit(16);  // an embedded thumbnail is small
    const QSize stored = reader.size();
    const bool turned = info.orientation >= 5;
    const QSize photoUpright = turned ? info.frameSize.transposed() : info.frameSize;
    if (!stored.isValid() || stored.width() > 1024 || stored.height() > 1024 ||
        closeProportions(turned ? stored.transposed() : stored, photoUpright))
        return {};
    const QImage image = reader.read();
    if (image.isNull() || image.size() != stored)
        return {};
    const QImage upright = ApplyExifOrientation(image, info.orientation);
    const QRect picture = PictureInsideBars(upright, photoUpright);
    if (picture.isEmpty())
        return {};
    return {withoutBars(upright, picture), largeEnoughFor(picture.size(), photoUpright, boxPx)};
}

QImage TrustedHeifThumbnail(const QString& path, const QSize& boxPx)
{
    HeifThumbnail embedded = ReadHeifThumbnail(path, boxPx, true);
    return embedded.final ? std::move(embedded.image) : QImage();
}

HeifThumbnail ReadHeifThumbnail(const QString& path, const QSize& boxPx, bool finalOnly)
{
    if (!boxPx.isValid() || boxPx.isEmpty())
        return {};
    QFile file;
    if (!OpenUserFile(path, file))
        return {};
    // libheif turns thumbnail and picture by their own transforms: both sizes are
    // upright. A final thumbnail is preferred, then one of other proportions that
    // would be final without black bars (only its pixels tell whether it has
    // them); of several alike, the first.
    std::optional<bool> editedLater; // read from the EXIF data once, when first asked
    const auto isFinal = [&](QSize thumb, const heif::EmbeddedThumbnail& picture) {
        if (!largeEnoughFor(thumb, picture.pictureSize, boxPx) || !picture.pictureDataInFile)
            return false;
        if (!editedLater)
            editedLater = ShowsLaterEditing(ParseExif(picture.exif));
        return !*editedLater;
    };
    const heif::EmbeddedThumbnail embedded =
        heif::readBestEmbeddedThumbnail(file, [&](QSize thumb, const heif::EmbeddedThumbnail& picture) {
            if (thumb.isEmpty() || thumb.width() > 1024 || thumb.height() > 1024 ||
                picture.pictureSize.isEmpty())
                return 0;
            if (closeProportions(thumb, picture.pictureSize))
                return isFinal(thumb, picture) ? 4 : finalOnly ? 0 : 2;
            const QSize inside = picture.pictureSize.scaled(thumb, Qt::KeepAspectRatio);
            return isFinal(inside, picture) ? 3 : finalOnly ? 0 : 1;
        });
    if (embedded.image.isNull())
        return {};
    if (closeProportions(embedded.image.size(), embedded.pictureSize)) {
        if (HasBlackBars(embedded.image))
            return {};
        return {embedded.image, isFinal(embedded.image.size(), embedded), embedded.pictureSize};
    }
    // Other proportions: it shows the picture only between black bars.
    const QRect picture = PictureInsideBars(embedded.image, embedded.pictureSize);
    if (picture.isEmpty())
        return {};
    const bool final = isFinal(picture.size(), embedded);
    if (finalOnly && !final)
        return {};
    return {withoutBars(embedded.image, picture), final, embedded.pictureSize};
}
