// .cur parsing: ICONDIR, ICONDIRENTRY, then a DIB (BITMAPINFOHEADER, palette,
// XOR bitmap, AND mask) or PNG data.
#include "browser/CursorFile.h"

#include "toolkit/DataFolder.h"

#include <QFile>
#include <QPixmap>

#include <cstring>

namespace {

// Checked twice: against the file's size on disk before reading it, and against the bytes handed
// to the parser.
constexpr qsizetype MaxCursorFileSize = 4 * 1024 * 1024;
// Applies to both the DIB and the PNG form; larger images are rejected rather than scaled.
constexpr int MaxCursorSide = 256;

// Reads little-endian values. The readers do no bounds checks of their own, so every read must lie
// inside a range that has() has already accepted.
struct LE {
    const QByteArray& b;
    bool has(qint64 offset, qint64 len) const { return offset >= 0 && len >= 0 && offset + len <= b.size(); }
    quint8 u8(qint64 o) const { return quint8(b[o]); }
    quint16 u16(qint64 o) const { return quint16(u8(o) | u8(o + 1) << 8); }
    quint32 u32(qint64 o) const { return quint32(u16(o)) | quint32(u16(o + 2)) << 16; }
    qint32 s32(qint64 o) const { return qint32(u32(o)); }
};

// Turns a DIB into ARGB32: a BITMAPINFOHEADER, then a palette for 8 bits or fewer, then the XOR
// rows and the 1-bit AND rows, both stored bottom-up. An empty QImage means the data was rejected.
QImage parseDib(const QByteArray& data)
{
    const LE d{data};
    if (!d.has(0, 40))
        return {};
    const quint32 headerSize = d.u32(0);
    const qint32 width = d.s32(4);
    const qint32 doubledHeight = d.s32(8);
    const quint16 planes = d.u16(12);
    const quint16 bpp = d.u16(14);
    const quint32 compression = d.u32(16);
    quint32 colorsUsed = d.u32(32);
    if (headerSize < 40 || headerSize > quint32(data.size()) || planes != 1 || compression != 0)
        return {};
    // The stored height covers the XOR bitmap and the AND mask stacked, so it must be even; a 32 x
    // 32 cursor stores 64, giving h = 32.
    if (width <= 0 || width > MaxCursorSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
        doubledHeight / 2 > MaxCursorSide)
        return {};
    const int w = width;
    const int h = doubledHeight / 2;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return {};
    qint64 pos = headerSize;
    QVector<QRgb> palette;
    if (bpp <= 8) {
        // For 4 bpp, maxColors is 16; a colorsUsed of 0 or above 16 is taken as 16, and each entry
        // is 4 bytes in blue, green, red, reserved order.
        const quint32 maxColors = 1u << bpp;
        if (colorsUsed == 0 || colorsUsed > maxColors)
            colorsUsed = maxColors;
        if (!d.has(pos, qint64(colorsUsed) * 4))
            return {};
        for (quint32 c = 0; c < colorsUsed; ++c) {
            const qint64 o = pos + qint64(c) * 4;
            palette.append(qRgb(d.u8(o + 2), d.u8(o + 1), d.u8(o)));
        }
        pos += qint64(colorsUsed) * 4;
    }
    // Rows are padded to whole 32-bit words. For w = 32 at 4 bpp: (128 + 31) / 32 * 4 = 16 bytes;
    // the 1-bit AND row for w = 32 is (32 + 31) / 32 * 4 = 4 bytes.
    const qint64 xorStride = ((qint64(w) * bpp + 31) / 32) * 4;
    const qint64 andStride = ((qint64(w) + 31) / 32) * 4;
    const qint64 xorPos = pos;
    const qint64 andPos = xorPos + xorStride * h;
    // The AND mask may be missing on 32-bit images, which carry their own alpha.
    const bool haveMask = d.has(andPos, andStride * h);
    if (!d.has(xorPos, xorStride * h) || (!haveMask && bpp != 32))
        return {};

    QImage image(w, h, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const qint64 row = xorPos + xorStride * (h - 1 - y); // bottom-up rows
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb px = 0;
            switch (bpp) {
            case 32: {
                const qint64 o = row + qint64(x) * 4;
                px = qRgba(d.u8(o + 2), d.u8(o + 1), d.u8(o), d.u8(o + 3));
                anyAlpha = anyAlpha || d.u8(o + 3) != 0;
                break;
            }
            case 24: {
                const qint64 o = row + qint64(x) * 3;
                px = qRgb(d.u8(o + 2), d.u8(o + 1), d.u8(o));
                break;
            }
            default: {
                // Packed pixels are taken from the most significant bits first. At 4 bpp and x =
                // 3: byte 1, shift 8 - 4 * 2 = 0, so it is the low nibble.
                const int perByte = 8 / bpp;
                const quint8 byte = d.u8(row + x / perByte);
                const int shift = 8 - bpp * (x % perByte + 1);
                const int index = (byte >> shift) & ((1 << bpp) - 1);
                // An index past a short palette gives black instead of reading beyond the palette.
                px = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            }
            out[x] = px;
        }
    }
    // The AND mask makes pixels transparent (bit 1) unless a 32-bit image has its own alpha.
    if (bpp != 32 || !anyAlpha) {
        for (int y = 0; y < h; ++y) {
            QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            const qint64 row = andPos + andStride * (h - 1 - y);
            for (int x = 0; x < w; ++x) {
                // Without a mask (possible only at 32 bpp) every pixel stays opaque.
                const bool transparent = haveMask && ((d.u8(row + x / 8) >> (7 - x % 8)) & 1);
                out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
            }
        }
    }
    return image;
}

} // namespace

CursorImage ParseCursorFile(const QByteArray& bytes)
{
    CursorImage result;
    const LE b{bytes};
    // The directory header's first field must be 0 and its type 2, the cursor type.
    if (bytes.size() > MaxCursorFileSize || !b.has(0, 6))
        return result;
    if (b.u16(0) != 0 || b.u16(2) != 2)
        return result;
    const quint16 count = b.u16(4);
    if (count == 0 || !b.has(6, qint64(count) * 16))
        return result;
    // The first entry: width, height (0 = 256), colours, reserved, hot spot x and y, size, offset.
    const qint64 e = 6;
    const quint16 hotX = b.u16(e + 4);
    const quint16 hotY = b.u16(e + 6);
    const quint32 size = b.u32(e + 8);
    const quint32 offset = b.u32(e + 12);
    // Both the size and the offset are 32-bit values from the file. has() works in 64 bits, so
    // offset plus size cannot wrap.
    if (size == 0 || !b.has(offset, size))
        return result;
    const QByteArray data = bytes.mid(offset, size);
    QImage image;
    static const char pngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (data.size() >= 8 && std::memcmp(data.constData(), pngSignature, 8) == 0) {
        QImage png;
        if (png.loadFromData(data, "PNG") && png.width() <= MaxCursorSide && png.height() <= MaxCursorSide)
            image = png.convertToFormat(QImage::Format_ARGB32);
    } else {
        image = parseDib(data);
    }
    if (image.isNull())
        return result;
    result.image = image;
    // Clamps the hot spot into the image; a hot spot of (40, 40) on a 32 x 32 image becomes (31,
    // 31).
    result.hotSpot = QPoint(qMin<int>(hotX, image.width() - 1), qMin<int>(hotY, image.height() - 1));
    return result;
}

QCursor CursorFromFile(const QString& path, const QCursor& fallback)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxCursorFileSize)
        return fallback;
    const CursorImage c = ParseCursorFile(f.readAll());
    if (!c.ok())
        return fallback;
    return QCursor(QPixmap::fromImage(c.image), c.hotSpot.x(), c.hotSpot.y());
}

const QCursor& HandPointer()
{
    // A static local, so the file is read only on the first call. Every later call returns the
    // same cursor, even when the file has changed since.
    static const QCursor hand =
        CursorFromFile(ProgramDataFolder() + "/Symbole/hand.cur", QCursor(Qt::PointingHandCursor));
    return hand;
}
