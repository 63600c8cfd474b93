// The pointer-file reader on arbitrary bytes: it must not read outside the
// data, and what it accepts must be a small image with the hot spot inside.
// fuzz-sources: src/browser/CursorFile.cpp src/toolkit/DataFolder.cpp
// fuzz-seeds: data/Symbole tests/data/robustness/cursor
#include "browser/CursorFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const CursorImage c = ParseCursorFile(bytes);
    if (c.ok()) {
        const QImage& img = c.image;
        if (img.width() < 1 || img.height() < 1 || img.width() > 256 || img.height() > 256)
            std::abort();
        if (img.format() != QImage::Format_ARGB32)
            std::abort();
        if (!img.rect().contains(c.hotSpot))
            std::abort();
        // Touch every pixel so a bad buffer shows.
        quint32 sum = 0;
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                sum += line[x];
        }
        (void)sum;
    }
    return 0;
}
