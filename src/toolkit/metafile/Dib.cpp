// Decoding of device-independent bitmaps from metafile records.
#include "toolkit/metafile/Dib.h"

#include <QBuffer>
#include <QImageReader>

#include <array>
#include <vector>

namespace metafile {
namespace {

// BI_ALPHABITFIELDS (6) has no name here; readHeader turns it into BiBitfields.
enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4, BiPng = 5 };

struct DibHeader {
    std::uint32_t headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative: top-down
    int bitCount = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    int paletteEntrySize = 4; // 3 in OS/2 core headers
};

// The convenience readers give 0 for fields past the end, so a short core header is caught only by
// the final has().
bool readHeader(ByteView info, DibHeader& h)
{
    if (!info.u32(0, h.headerSize))
        return false;
    if (h.headerSize == 12) { // BITMAPCOREHEADER
        h.width = info.u16(4);
        // The core header holds 16-bit sizes and no compression, colour count or masks, so those
        // keep their defaults.
        h.height = info.i16(6);
        h.bitCount = info.u16(10);
        h.paletteEntrySize = 3;
        return info.has(0, 12);
    }
    // A header of 40 bytes or more is read by its first 40 bytes, plus the masks below; sizes from
    // 13 to 39 are refused.
    if (h.headerSize < 40 || !info.has(0, 40))
        return false;
    h.width = info.i32(4);
    h.height = info.i32(8);
    h.bitCount = info.u16(14);
    h.compression = info.u32(16);
    h.colorsUsed = info.u32(32);
    // For BI_ALPHABITFIELDS four masks are read. Headers of 56 bytes or more take the alpha mask
    // from offset 52 either way. After this, both forms are handled as BiBitfields.
    if (h.compression == BiBitfields || h.compression == 6 /* BI_ALPHABITFIELDS */) {
        // Masks follow a 40-byte header; larger headers hold them inside.
        for (int i = 0; i < (h.compression == 6 ? 4 : 3); ++i)
            h.masks[i] = info.u32(40 + 4 * i);
        if (h.headerSize >= 56)
            h.masks[3] = info.u32(52);
        h.compression = BiBitfields;
    }
    return true;
}

std::size_t maskedTableBytes(const DibHeader& h)
{
    // BITMAPINFOHEADER with bit fields keeps its three masks after the header.
    return (h.headerSize == 40 && h.compression == BiBitfields) ? 12 : 0;
}

// Counts the zero bits below the lowest set bit: 0x03e0 gives 5, and a zero mask gives 0.
int maskShift(std::uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// The run of ones starting at the lowest set bit: 0x03e0 gives 5, and 0x00ff0000 gives 8.
int maskBits(std::uint32_t mask)
{
    mask >>= maskShift(mask);
    int n = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// Scales a masked channel to 0..255 with rounding: a 5-bit value of 16 gives (16 * 255 + 15) / 31
// = 132.
int scaleChannel(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask)
        return 0;
    const int bits = maskBits(mask);
    if (bits == 0)
        return 0;
    const std::uint32_t v = (pixel & mask) >> maskShift(mask);
    // For a 32-bit mask, 1u << 32 would be undefined, so its maximum is written out.
    const std::uint32_t max = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1);
    return int((std::uint64_t(v) * 255 + max / 2) / max);
}

QImage decodeEmbedded(ByteView bits)
{
    // fromRawData does not copy, so `bits` must stay valid until the read is done.
    QByteArray bytes = QByteArray::fromRawData(bits.data(), qsizetype(bits.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The limit is given in megabytes, worked out at four bytes per pixel.
    reader.setAllocationLimit(int(MaxDibPixels * 4 / (1024 * 1024)));
    const QSize size = reader.size();
    // The declared size is checked before any pixels are decoded; when no size is known, read()
    // runs under the allocation limit alone.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxDibPixels)
        return {};
    QImage image = reader.read();
    // ARGB32 matches the format decodeDib builds for the other kinds of bitmap.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// RLE4/RLE8 into an index buffer (bottom-up row order as stored).
bool decodeRle(ByteView bits, int bitCount, int width, int height, std::vector<std::uint8_t>& indices)
{
    // Indices start at 0, so pixels skipped by a delta or an early end take palette entry 0.
    indices.assign(std::size_t(width) * std::size_t(height), 0);
    std::size_t pos = 0;
    int x = 0, y = 0; // y counts rows as stored
    // Writes outside the bitmap are dropped but x still advances, so a long run does not spill
    // into the next row.
    auto put = [&](int value) {
        if (x < width && y < height)
            indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(value);
        ++x;
    };
    while (y < height) {
        std::uint8_t count = 0, value = 0;
        if (!bits.u8(pos, count) || !bits.u8(pos + 1, value))
            return true; // truncated: keep what was decoded
        pos += 2;
        if (count > 0) {
            // An encoded run repeats one byte; at 4 bits its two nibbles alternate, high first:
            // count 3 with value 0x12 gives 1, 2, 1.
            for (int i = 0; i < count && x < width; ++i)
                put(bitCount == 8 ? value : ((i & 1) ? (value & 0x0f) : (value >> 4)));
            continue;
        }
        // A count of 0 starts an escape: 0 ends the line, 1 ends the bitmap, 2 moves the position,
        // and any other value starts an absolute run.
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            std::uint8_t dx = 0, dy = 0;
            if (!bits.u8(pos, dx) || !bits.u8(pos + 1, dy))
                return true;
            pos += 2;
            x += dx;
            y += dy;
        } else { // absolute run of `value` pixels, padded to 16 bits
            const int n = value;
            // Four-bit runs hold two pixels a byte, so 5 pixels take 3 bytes.
            const std::size_t bytes = bitCount == 8 ? std::size_t(n) : std::size_t((n + 1) / 2);
            if (!bits.has(pos, bytes))
                return true;
            for (int i = 0; i < n; ++i) {
                const std::uint8_t b = bits.u8(pos + (bitCount == 8 ? std::size_t(i) : std::size_t(i / 2)));
                put(bitCount == 8 ? b : ((i & 1) ? (b & 0x0f) : (b >> 4)));
            }
            // Runs are padded to an even byte count, so 3 bytes advance pos by 4.
            pos += (bytes + 1) & ~std::size_t(1);
        }
    }
    return true;
}

} // namespace

QImage decodeDib(ByteView info, ByteView bits)
{
    DibHeader h;
    if (!readHeader(info, h))
        return {};
    // JPEG and PNG bitmaps carry their own size, so the header's width, height and bit count are
    // not checked for them.
    if (h.compression == BiJpeg || h.compression == BiPng)
        return decodeEmbedded(bits);
    // Width must be positive, and a negative height means rows stored top-down; the lowest 32-bit
    // value is refused as a height.
    if (h.width <= 0 || h.height == 0 || h.height == std::numeric_limits<std::int32_t>::min())
        return {};
    const bool topDown = h.height < 0;
    const qint64 width = h.width;
    const qint64 height = topDown ? -h.height : h.height;
    // Each side may be at most 65535 and the pixel count at most MaxDibPixels, which keeps
    // int(width) and the row arithmetic below in range.
    if (width > 65535 || height > 65535 || width * height > MaxDibPixels)
        return {};
    const int bpp = h.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return {};
    if (h.compression != BiRgb && h.compression != BiBitfields && h.compression != BiRle8 &&
        h.compression != BiRle4)
        return {};
    if ((h.compression == BiRle8 && bpp != 8) || (h.compression == BiRle4 && bpp != 4))
        return {};

    // Colour table.
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (bpp <= 8) {
        // A colour count of 0 means the full 2^bpp entries; larger counts are cut to the 256 that
        // `palette` holds.
        std::uint32_t entries = h.colorsUsed ? h.colorsUsed : (1u << bpp);
        entries = std::min<std::uint32_t>(entries, 256);
        // The table follows the header and, for a 40-byte header with bit fields, its three masks.
        const std::size_t tableStart = h.headerSize + maskedTableBytes(h);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::size_t at = tableStart + std::size_t(i) * std::size_t(h.paletteEntrySize);
            if (!info.has(at, 3))
                break; // a short table: the missing entries stay black
            // Entries are stored blue, green, red, with a fourth reserved byte when entries are 4
            // bytes.
            palette[i] = qRgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
        }
    }
    // A monochrome bitmap with no room for a two-entry table after its header gets black and
    // white.
    if (bpp == 1 && h.colorsUsed == 0 && !info.has(h.headerSize, 8)) {
        palette[0] = qRgb(0, 0, 0);
        palette[1] = qRgb(255, 255, 255);
    }

    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const int w = int(width), hgt = int(height);
    // Bottom-up bitmaps store their last line first: with 10 rows, stored row 0 becomes image row
    // 9.
    auto rowOf = [&](int stored) { return topDown ? stored : hgt - 1 - stored; };

    if (h.compression == BiRle8 || h.compression == BiRle4) {
        std::vector<std::uint8_t> indices;
        // The index buffer is always sized w * hgt, so the loop below stays inside it wherever
        // decodeRle stopped.
        decodeRle(bits, bpp, w, hgt, indices);
        for (int y = 0; y < hgt; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(rowOf(y)));
            for (int x = 0; x < w; ++x)
                line[x] = palette[indices[std::size_t(y) * std::size_t(w) + std::size_t(x)]];
        }
        return image;
    }

    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits use 9 bytes, padded to 12.
    const std::size_t stride = ((std::size_t(w) * std::size_t(bpp) + 31) / 32) * 4;
    // The last row need not carry its padding: 3 x 2 pixels at 24 bits need 12 * 2 - (12 - 9) = 21
    // bytes.
    if (!bits.has(0, stride * std::size_t(hgt) - (stride - (std::size_t(w) * std::size_t(bpp) + 7) / 8)))
        return {}; // too few bits for the declared size

    std::uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8 with alpha in the top
    // byte; 24-bit pixels are read directly below.
    if (h.compression != BiBitfields) {
        if (bpp == 16) {
            masks[0] = 0x7c00;
            masks[1] = 0x03e0;
            masks[2] = 0x001f;
        } else {
            masks[0] = 0x00ff0000;
            masks[1] = 0x0000ff00;
            masks[2] = 0x000000ff;
        }
        masks[3] = bpp == 32 ? 0xff000000u : 0;
    }

    for (int y = 0; y < hgt; ++y) {
        const std::size_t rowStart = std::size_t(y) * stride;
        const unsigned char* src = reinterpret_cast<const unsigned char*>(bits.data()) + rowStart;
        // The bytes from this row's start to the end of the bits, checked per pixel in the 16-bit
        // and 32-bit case.
        const std::size_t available = bits.size() - rowStart;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(rowOf(y)));
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
            case 1:
                line[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                line[x] = palette[(x & 1) ? (src[x >> 1] & 0x0f) : (src[x >> 1] >> 4)];
                break;
            case 8:
                line[x] = palette[src[x]];
                break;
            case 24:
                line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            case 16:
            case 32: {
                const std::size_t at = std::size_t(x) * std::size_t(bpp / 8);
                if (at + std::size_t(bpp / 8) > available)
                    break;
                // Pixels are little-endian: the bytes 0x1f 0x7c give 0x7c1f.
                std::uint32_t p = bpp == 16 ? std::uint32_t(src[at] | (src[at + 1] << 8))
                                            : std::uint32_t(src[at] | (src[at + 1] << 8) | (src[at + 2] << 16) |
                                                            (std::uint32_t(src[at + 3]) << 24));
                // With no alpha mask, every pixel is opaque.
                const int a = masks[3] ? scaleChannel(p, masks[3]) : 255;
                line[x] = qRgba(scaleChannel(p, masks[0]), scaleChannel(p, masks[1]), scaleChannel(p, masks[2]), a);
                break;
            }
            }
        }
    }
    if (masks[3]) {
        // 32-bit pixels carry alpha that GDI itself ignores outside alpha blending,
        // but drawing programs rely on it for soft edges. All 0: an opaque bitmap
        // that never set it. Colour values above alpha: straight, not premultiplied.
        bool anyAlpha = false, straight = false;
        // One pass finds whether any pixel has alpha and whether any colour exceeds its alpha; a
        // pixel with alpha 128 and red 200 marks the bitmap straight.
        for (int y = 0; y < hgt; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(line[x]);
                anyAlpha = anyAlpha || a != 0;
                straight = straight || qRed(line[x]) > a || qGreen(line[x]) > a || qBlue(line[x]) > a;
            }
        }
        if (!anyAlpha) {
            for (int y = 0; y < hgt; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    line[x] |= 0xff000000u;
            }
        } else if (!straight) {
            // Colours never above their alpha are taken as premultiplied already; the format
            // changes without touching the pixel values.
            image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    return image;
}

// A packed bitmap holds its header, masks, colour table and pixels in one block, so the table's
// length decides where the pixels start.
QImage decodePackedDib(ByteView packed)
{
    DibHeader h;
    if (!readHeader(packed, h))
        return {};
    std::size_t table = 0;
    if (h.bitCount <= 8 && h.compression != BiJpeg && h.compression != BiPng) {
        // Uses the same count rule as decodeDib: 0 means 2^bitCount entries, with at most 256.
        const std::uint32_t entries = h.colorsUsed ? std::min<std::uint32_t>(h.colorsUsed, 256) : (1u << std::min(h.bitCount, 8));
        table = std::size_t(entries) * std::size_t(h.paletteEntrySize);
    }
    const std::size_t bitsAt = std::size_t(h.headerSize) + maskedTableBytes(h) + table;
    // A block too short to hold its header and table gives a null image.
    if (!packed.has(0, bitsAt))
        return {};
    // Everything after the table is passed on as the pixel bits.
    return decodeDib(packed.sub(0, bitsAt), packed.sub(bitsAt, packed.size() - bitsAt));
}

} // namespace metafile
