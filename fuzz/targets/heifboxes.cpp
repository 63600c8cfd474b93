// The HEIC box walk that finds the coded size of the primary picture (its
// decoder configuration, a grid's descriptor and tiles) on arbitrary bytes,
// and the sequence parameter set reader on the same bytes as one NAL unit.
// fuzz-sources: src/toolkit/HeifCodedSize.cpp
// fuzz-seeds: tests/data/heif
#include "toolkit/HeifCodedSize.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(size / 2);
    const QSize coded = heif::codedPrimarySize(buffer);
    if (coded.isValid() && (coded.width() <= 0 || coded.height() <= 0))
        __builtin_trap();
    if (buffer.pos() != qint64(size / 2))
        __builtin_trap(); // the position is left as it was
    const QSize sps = heif::hevcSpsSize(bytes);
    if (sps.isValid() && (sps.width() <= 0 || sps.height() <= 0))
        __builtin_trap();
    return 0;
}
