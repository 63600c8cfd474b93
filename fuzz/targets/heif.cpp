// Photos as phones and cameras deliver them, on arbitrary bytes: the picture
// loader and the thumbnail maker on a file named ".heic" (HEIC/HEIF through
// libheif, recognised by content), the embedded HEIF thumbnail and EXIF block,
// and the EXIF fields (libexif) and the JPEG marker walk on the same bytes.
// fuzz-sources: src/toolkit/PictureLoader.cpp src/toolkit/Picture.cpp src/toolkit/HeifPicture.cpp
// fuzz-sources: src/toolkit/PendingPixels.cpp src/toolkit/HeifCodedSize.cpp src/toolkit/FileNames.cpp
// fuzz-sources: src/toolkit/metafile/Dib.cpp src/toolkit/metafile/EmfPlayer.cpp
// fuzz-sources: src/toolkit/metafile/GdiPlayer.cpp src/toolkit/metafile/Metafile.cpp
// fuzz-sources: src/toolkit/metafile/WmfPlayer.cpp src/toolkit/metafile/EmfPlus.cpp
// fuzz-sources: src/browser/ExifThumbnail.cpp src/browser/PhotoMetadata.cpp src/work/Work.cpp
// fuzz-seeds: tests/data/heif
#include "browser/ExifThumbnail.h"
#include "browser/PhotoMetadata.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/PictureLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <unistd.h>

namespace {

QString scratch()
{
    static const QString path = [] {
        const QString d = QDir::tempPath() + QString("/pictavon-fuzz-heif-%1").arg(getpid());
        QDir().mkpath(d);
        return d + "/photo.heic";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(scratch());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    const LoadResult r = LoadPicture(scratch());
    if (r.ok() && (r.picture.pixelSize().isEmpty() || r.picture.Width() <= 0))
        __builtin_trap(); // a picture that loaded has a size
    LoadThumbnail(scratch(), QSize(134, 99));
    TrustedHeifThumbnail(scratch(), QSize(134, 99));
    ReadCaptureDate(scratch());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray exif = heif::readExif(buffer);
    ParseExif(exif);
    const ExifFields f = ParseExif(bytes);
    if (f.orientation < 1 || f.orientation > 8)
        __builtin_trap();
    TrustedExifThumbnail(ParseJpegHeader(bytes), QSize(134, 99));
    return 0;
}
