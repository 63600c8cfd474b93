// The picture loader on arbitrary bytes in a file named ".bmp" (files are
// recognised by their content), and the BMP writer/reader round trip: what
// SaveBitmapAsBmp writes, LoadPicture reads back pixel for pixel.
// fuzz-sources: src/toolkit/PictureLoader.cpp src/toolkit/Picture.cpp src/toolkit/HeifPicture.cpp src/toolkit/HeifCodedSize.cpp src/toolkit/FileNames.cpp
// fuzz-sources: src/toolkit/PendingPixels.cpp src/work/Work.cpp
// fuzz-sources: src/toolkit/metafile/Dib.cpp src/toolkit/metafile/EmfPlayer.cpp
// fuzz-sources: src/toolkit/metafile/GdiPlayer.cpp src/toolkit/metafile/Metafile.cpp
// fuzz-sources: src/toolkit/metafile/WmfPlayer.cpp src/toolkit/metafile/EmfPlus.cpp
// fuzz-seeds: tests/data/pictures tests/data/robustness/bmp
#include "toolkit/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString scratch(const char* name)
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QString("/pictavon-fuzz-bmp-%1").arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir + "/" + name;
}

// A picture built from the input: the first bytes give size and format, the
// rest are pixels (repeated when short).
QImage imageFrom(const uint8_t* data, size_t size)
{
    if (size < 3)
        return {};
    const int w = 1 + data[0] % 67;
    const int h = 1 + data[1] % 45;
    static const QImage::Format formats[] = {
        QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_Grayscale8,
        QImage::Format_RGB16, QImage::Format_RGBA8888, QImage::Format_RGBA64,
    };
    const QImage::Format format = formats[data[2] % (sizeof formats / sizeof formats[0])];
    QImage img(w, h, format);
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono) {
        const int n = format == QImage::Format_Mono ? 2 : 256;
        QList<QRgb> table;
        for (int i = 0; i < n; ++i)
            table << qRgba(i * 37, i * 11, i * 5, (format == QImage::Format_Mono || i % 3) ? 255 : i);
        img.setColorTable(table);
    }
    const uint8_t* px = data + 3;
    const size_t n = size - 3;
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        for (qsizetype i = 0; i < img.bytesPerLine(); ++i)
            line[i] = n ? px[(size_t(y) * img.bytesPerLine() + i) % n] : 0;
    }
    return img;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // 1. Arbitrary bytes named .bmp.
    const QString named = scratch("input.bmp");
    {
        QFile f(named);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const LoadResult loaded = LoadPicture(named);
    if (loaded.ok() == loaded.picture.isEmpty())
        std::abort(); // a picture exactly when it loaded
    if (loaded.ok() && loaded.picture.isRaster()) {
        const QImage& img = loaded.picture.image();
        if (qint64(img.width()) * img.height() * 4 > qint64(PictureAllocationLimitMB) * 1024 * 1024)
            std::abort();
    }
    (void)LoadThumbnail(named, QSize(96, 72));

    // 2. Round trip through our BMP writer.
    const QImage img = imageFrom(data, size);
    if (!img.isNull()) {
        const QString out = scratch("roundtrip.bmp");
        if (!SaveBitmapAsBmp(img, out))
            std::abort();
        const LoadResult back = LoadPicture(out);
        if (!back.ok() || !back.picture.isRaster())
            std::abort();
        const bool alpha = img.hasAlphaChannel();
        const QImage want = img.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QImage got = back.picture.image().convertToFormat(want.format());
        if (got.size() != want.size())
            std::abort();
        for (int y = 0; y < want.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(want.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(got.constScanLine(y));
            for (int x = 0; x < want.width(); ++x) {
                // Fully transparent pixels carry no colour worth keeping.
                if (alpha && qAlpha(a[x]) == 0 && qAlpha(b[x]) == 0)
                    continue;
                // Opaque formats: the unused top byte of RGB32 is not a colour.
                if ((alpha ? a[x] ^ b[x] : (a[x] ^ b[x]) & 0xffffffu) != 0)
                    std::abort();
            }
        }
        QFile::remove(out);
    }
    return 0;
}
