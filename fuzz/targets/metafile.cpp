// The WMF/EMF reader and record player on arbitrary bytes: reading the header
// and size, then playing every record onto a small image twice (a plain target
// and an offset, mirrored one), as thumbnails and previews do.
// fuzz-sources: src/toolkit/Picture.cpp src/toolkit/PendingPixels.cpp src/toolkit/metafile/Dib.cpp
// fuzz-sources: src/toolkit/metafile/EmfPlayer.cpp src/toolkit/metafile/EmfPlus.cpp
// fuzz-sources: src/toolkit/metafile/GdiPlayer.cpp
// fuzz-sources: src/toolkit/metafile/Metafile.cpp src/toolkit/metafile/WmfPlayer.cpp
// fuzz-seeds: fuzz/seeds/metafile
#include "toolkit/metafile/Metafile.h"
#include "toolkit/Picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

// Fontconfig keeps its caches until the process ends; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // fonts need the GUI application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    metafile::looksLikeMetafile(bytes.left(metafile::SignatureBytes));
    const metafile::MetafileLoad load = metafile::readMetafile(bytes);
    if (!load.graphic)
        return 0;
    if (load.widthHimetric <= 0 || load.heightHimetric <= 0 || load.widthHimetric > 1000000 ||
        load.heightHimetric > 1000000)
        std::abort(); // the reader promised a sane size
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    load.graphic->paint(painter, QRectF(0, 0, 48, 32));
    painter.translate(40, 4);
    painter.scale(-1, 1);
    load.graphic->paint(painter, QRectF(2, 2, 30, 20));
    return 0;
}
