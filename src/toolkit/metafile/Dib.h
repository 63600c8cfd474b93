// Device-independent bitmaps inside metafile records: the header is checked
// field by field and the pixels are decoded by our own code (every depth,
// RLE4/RLE8, bit fields); embedded JPEG/PNG go through Qt's readers.
#pragma once

#include "toolkit/metafile/ByteReader.h"

#include <QImage>

namespace metafile {

// Largest bitmap one record may decode to (pixels).
constexpr qint64 MaxDibPixels = 64LL * 1024 * 1024;

// Decodes a DIB given as its BITMAPINFO (header and colour table) and its
// pixel bits. 32-bit pixels keep their alpha when the bitmap sets any (soft
// edges), premultiplied or not. A null image when the bitmap is damaged.
QImage decodeDib(ByteView info, ByteView bits);

// A packed DIB (header, colour table and bits in one block), as WMF records hold them.
QImage decodePackedDib(ByteView packed);

} // namespace metafile
