// EMF+ records (in EMR_COMMENT records of an EMF) onto a painter: the object
// table (brushes, pens, paths, regions, images, fonts, string formats), the
// fills and draws of shapes, text and images, the world and page transforms,
// saved states and containers, and clipping. Every field is read through
// ByteView; a record that claims more than it holds is skipped.
#include "toolkit/metafile/EmfPlayer.h"

#include "toolkit/metafile/Dib.h"
#include "toolkit/metafile/Metafile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>

#include <array>
#include <cmath>

namespace metafile
{
namespace
{

constexpr std::uint32_t PlusSignature = 0x2B464D45; // "EMF+"
// Object table size. Every object id is checked against it, so ids 64 and above are dropped when
// stored and never found when a record names them.
constexpr std::size_t MaxPlusObjects = 64;
// Cap on the save and container stack. plusSave drops pushes past it without notice, so a later
// restore with that index finds an older entry with the same index, or none.
constexpr std::size_t MaxPlusStates = 1000;
// Nesting limit for region trees. parseRegionNode fails once a node lies deeper than this, which
// keeps its recursion bounded however deep the data claims to go.
constexpr int MaxRegionDepth = 32;
// Largest width times height that parseImage decodes, for raw pixels and for QImageReader alike
// (16 777 216 pixels, for example 4096 × 4096).
constexpr qint64 MaxImagePixels = 16LL * 1024 * 1024;

// Flag bits shared by many records.
constexpr std::uint16_t FlagColor = 0x8000;      // S: the brush is an ARGB colour
constexpr std::uint16_t FlagCompressed = 0x4000; // C: 16-bit integer coordinates
constexpr std::uint16_t FlagRelative = 0x0800;   // P: relative, packed coordinates

// Object kinds as they appear in bits 8 to 14 of an object record's flags. Object::kind holds one
// of these, with Invalid for a slot that was never stored or whose last parse failed.
enum ObjectKind : std::uint8_t {
    Invalid = 0,
    Brush = 1,
    Pen = 2,
    Path = 3,
    Region = 4,
    Image = 5,
    Font = 6,
    Format = 7
};

// Unpacks a value laid out as alpha, red, green, blue from the high byte down, so 0x80FF0000 gives
// full red at alpha 128.
QColor argb(std::uint32_t v)
{
    return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, (v >> 24) & 0xff);
}

// Rejects NaN, infinities and magnitudes of 1e9 or more, so transforms and painter paths built
// later never receive such values.
bool finiteCoordinate(double v)
{
    return std::isfinite(v) && std::abs(v) < 1e9;
}

// Reads x, y, width and height at `at`: four 16-bit integers (8 bytes) when compressed, otherwise
// four floats (16 bytes) that must all pass finiteCoordinate. On false, `out` is left as it was.
bool readRect(ByteView d, std::size_t at, bool compressed, QRectF& out)
{
    if (compressed) {
        if (!d.has(at, 8))
            return false;
        out = QRectF(d.i16(at), d.i16(at + 2), d.i16(at + 4), d.i16(at + 6));
        return true;
    }
    if (!d.has(at, 16))
        return false;
    const double x = d.f32(at), y = d.f32(at + 4), w = d.f32(at + 8), h = d.f32(at + 12);
    if (!finiteCoordinate(x) || !finiteCoordinate(y) || !finiteCoordinate(w) || !finiteCoordinate(h))
        return false;
    out = QRectF(x, y, w, h);
    return true;
}

// Points in one of the three forms (floats, 16-bit integers, packed relative
// offsets). `at` moves past them. False when they are not all there.
bool readPoints(ByteView d, std::size_t& at, std::uint32_t count, std::uint16_t flags, QPolygonF& out)
{
    // In this form `at` advances by one or two bytes per coordinate, so the presence of each byte
    // is checked as it is read rather than once up front.
    if (flags & FlagRelative) {
        // Each coordinate is 7 bits in one byte or 15 bits in two, counted from the previous point.
        QPointF current;
        for (std::uint32_t i = 0; i < count; ++i) {
            double v[2] = {0, 0};
            for (double& c : v) {
                std::uint8_t b = 0;
                if (!d.u8(at, b))
                    return false;
                // High bit set: a two-byte, 15-bit two's complement value. The bytes 0x85 0x10
                // give 0x0510 = 1296, and 0xC0 0x00 give 0x4000 - 0x8000 = -16384.
                if (b & 0x80) {
                    std::uint8_t low = 0;
                    if (!d.u8(at + 1, low))
                        return false;
                    int value = ((b & 0x7f) << 8) | low;
                    if (value & 0x4000)
                        value -= 0x8000;
                    c = value;
                    at += 2;
                } else {
                    // High bit clear: a 7-bit two's complement value in one byte, so 0x05 gives 5
                    // and 0x7F gives 127 - 128 = -1.
                    int value = b & 0x7f;
                    if (value & 0x40)
                        value -= 0x80;
                    c = value;
                    at += 1;
                }
            }
            // Offsets accumulate from (0, 0), so the first point is itself an offset from the
            // origin.
            current += QPointF(v[0], v[1]);
            out << current;
        }
        return true;
    }
    // The fixed-size forms take 4 bytes per point when compressed and 8 as floats.
    const std::size_t step = (flags & FlagCompressed) ? 4 : 8;
    // The count is compared with the room left by division rather than by multiplying count by
    // step, so a count near 2^32 cannot overflow the comparison.
    if (!d.has(at, 0) || count > (d.size() - at) / step)
        return false;
    // Points are appended to whatever `out` holds; every caller in this file passes an empty
    // polygon.
    out.reserve(out.size() + qsizetype(count));
    for (std::uint32_t i = 0; i < count; ++i, at += step) {
        if (flags & FlagCompressed) {
            out << QPointF(d.i16(at), d.i16(at + 2));
        } else {
            const double x = d.f32(at), y = d.f32(at + 4);
            if (!finiteCoordinate(x) || !finiteCoordinate(y))
                return false;
            out << QPointF(x, y);
        }
    }
    return true;
}

// Reads six floats as m11, m12, m21, m22, dx, dy. `out` is assigned before the range check, so
// callers must not use it after a false return.
bool readMatrix(ByteView d, std::size_t at, QTransform& out)
{
    if (!d.has(at, 24))
        return false;
    out = QTransform(d.f32(at), d.f32(at + 4), d.f32(at + 8), d.f32(at + 12), d.f32(at + 16), d.f32(at + 20));
    const double v[] = {out.m11(), out.m12(), out.m21(), out.m22(), out.dx(), out.dy()};
    for (double x : v)
        if (!std::isfinite(x) || std::abs(x) > 1e9)
            return false;
    return true;
}

// Cardinal spline through `p` as cubic Béziers (tension 0: straight lines).
QPainterPath cardinalSpline(const QPolygonF& p, double tension, bool closed)
{
    // Fewer than two points give an empty path, which plusStroke and plusFill then skip.
    QPainterPath path;
    const int n = int(p.size());
    if (n < 2)
        return path;
    // With tension t, each control point lies t/3 of the neighbouring chord away from its end
    // point, so tension 0 puts the controls on the ends. For open points (0,0), (3,0), (3,3) at
    // tension 1, segment 0 has c1 = (0,0) + (3,0)/3 = (1,0) and c2 = (3,0) - (3,3)/3 = (2,-1).
    tension = std::clamp(tension, 0.0, 4.0);
    // Closed curves wrap indices around, so -1 becomes n-1. Open curves repeat the end points for
    // indices outside 0..n-1.
    auto at = [&](int i) {
        if (closed)
            return p[((i % n) + n) % n];
        return p[std::clamp(i, 0, n - 1)];
    };
    path.moveTo(p[0]);
    // A closed curve has one more segment, from the last point back to the first.
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * (tension / 3);
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * (tension / 3);
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// The first six hatches are GDI's; the many percent and texture hatches after them are shaded.
Qt::BrushStyle hatchOf(std::uint32_t style)
{
    // GdiHatchStyle is only given values 0 to 5; every larger style value, however large, becomes
    // Dense4Pattern.
    return style <= 5 ? GdiHatchStyle(int(style)) : Qt::Dense4Pattern;
}

} // namespace

// A brush from the object table or from an inline colour. plusFill paints `background` first when
// it has any alpha, then `brush`, applying `transform` only to patterned styles.
struct EmfPlusBrush {
    QBrush brush = QBrush(Qt::black);
    QColor background = Qt::transparent; // hatch background
    // Identity unless a texture or linear gradient record carries a matrix.
    QTransform transform;                // brush space to world
};

namespace
{

// What parsePen keeps of a pen record. plusStroke builds a QPen from it and takes the colour or
// pattern from the Object's brush.
struct PlusPen {
    double width = 1;       // in `unit`
    std::uint32_t unit = 0; // 0: world units
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    // Replaced only by a finite record value in [1, 1000).
    double miter = 10;
    // In plusStroke, 1 to 4 select Qt's stock dash styles, 5 selects `dashes`, and any other value
    // draws solid.
    int lineStyle = 0;
    // Dash and gap lengths. parsePen doubles an odd-length list, so the count is always even.
    QList<qreal> dashes;
};

// Font object fields: em size in `unit`, style bits as textFont applies them (1 bold, 2 italic, 4
// underline, 8 strike-out), and a family of at most 64 UTF-16 units.
struct PlusFont {
    double emSize = 12;
    // The default unit 3 gives dpi / 72 pixels per unit in plusUnitPixels.
    std::uint32_t unit = 3;
    std::int32_t style = 0;
    QString family;
};

// As plusDrawString reads them, align and lineAlign use 0 for near, 1 for centre and 2 for far,
// and flag bit 0x1000 turns word wrap off.
struct PlusFormat {
    std::uint32_t flags = 0;
    std::uint32_t align = 0;
    std::uint32_t lineAlign = 0;
};

} // namespace

// Everything EMF+ playback keeps between comment records of one player: the header result, the
// resolution, the world and page transforms, the object table, the save stack, a continued object
// still being assembled, and the boolean-operation budget. comment() creates it on the first EMF+
// comment.
struct EmfPlusState {
    // One slot of the object table. Only the members for `kind` are filled and the rest keep their
    // defaults. Path and region objects both land in `path`, and records tell them apart by kind.
    struct Object {
        std::uint8_t kind = Invalid;
        EmfPlusBrush brush;
        PlusPen pen;
        QPainterPath path; // paths and regions, world units
        QImage image;
        // When set, plusDrawImage paints this graphic instead of `image`.
        std::shared_ptr<const VectorGraphic> drawing; // a metafile image
        QSizeF drawingSize;                           // its size in pixels at 96 per inch
        PlusFont font;
        PlusFormat format;
    };
    // One entry of the save and container stack: the record's index, plus the world transform,
    // page unit, page scale and DC clip at the time of the push.
    struct Saved {
        // Matched by plusRestore. Indexes need not be unique; the newest match wins.
        std::uint32_t index;
        QTransform world;
        std::uint32_t pageUnit;
        double pageScale;
        bool clipped;
        QRegion clip;
    };
    // Only the first header record is read. Later header records reach plusRecord, which ignores
    // them.
    bool seenHeader = false;
    // False until a header allows playing, so records before any header are not drawn.
    bool play = false; // EMF+ only: its records are the drawing
    // Reference resolution, replaced from the header only when both values lie in 10..20000.
    // plusUnitPixels scales the non-pixel units by it.
    double dpiX = 96, dpiY = 96;
    QTransform world;
    // Page unit 2 counts as one pixel per unit in plusUnitPixels.
    std::uint32_t pageUnit = 2;
    double pageScale = 1;
    std::array<Object, MaxPlusObjects> objects;
    std::vector<Saved> saved;
    // An object that spans several records (continued objects).
    QByteArray pending;
    // The size the pieces must add up to, taken from the first piece.
    std::uint32_t pendingTotal = 0;
    // The first piece's flags without bit 15. A piece whose id or kind differs starts a new
    // object.
    std::uint16_t pendingFlags = 0;
    // Shared by all region objects of one playback. Once it is spent, every later region combines
    // its parts without boolean operations.
    qint64 booleanBudget = 200000; // path elements given to boolean path operations per playback
};

namespace
{

bool parseBrush(ByteView d, std::size_t at, EmfPlusBrush& out);

// Decodes an image object at `at`. Type 1 is either a compressed file that QImageReader reads, or
// raw pixels converted to ARGB32 here. Any failure gives a null QImage, which callers take as no
// image.
QImage parseImage(ByteView d, std::size_t at)
{
    std::uint32_t type = 0;
    if (!d.u32(at + 4, type) || type != 1)
        return {}; // metafile images are not drawn
    // A 28-byte header is needed. From offset 8 it holds width, height, stride, pixel format and
    // the data kind.
    if (!d.has(at, 28))
        return {};
    const qint64 w = d.i32(at + 8), h = d.i32(at + 12), stride = d.i32(at + 16);
    const std::uint32_t format = d.u32(at + 20), kind = d.u32(at + 24);
    std::size_t p = at + 28;
    if (kind == 1) { // PNG, JPEG, GIF, BMP, TIFF in a block of their own
        if (!d.has(p, 0))
            return {};
        // The formats an EMF+ image may hold, told by their first bytes; no other reader is asked.
        QByteArray bytes = QByteArray::fromRawData(d.data() + p, qsizetype(d.size() - p));
        QByteArray format;
        if (bytes.startsWith("\x89PNG"))
            format = "png";
        else if (bytes.startsWith("\xFF\xD8"))
            format = "jpeg";
        else if (bytes.startsWith("GIF8"))
            format = "gif";
        else if (bytes.startsWith("BM"))
            format = "bmp";
        else if (bytes.startsWith("II*") || bytes.startsWith(QByteArrayView("MM\0*", 4)))
            format = "tiff";
        else
            return {};
        // `bytes` wraps the record data without copying (fromRawData), so the buffer and reader
        // must not outlive `d`.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        // The format is fixed from the leading bytes above, so the reader does not probe other
        // handlers.
        reader.setDecideFormatFromContent(false);
        // The size declared in the image header is checked before decoding, so an image above
        // MaxImagePixels is refused before its pixels are allocated.
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > MaxImagePixels)
            return {};
        return reader.read();
    }
    // Raw pixels need positive width, height and stride. The product w * h is taken in 64 bits, so
    // 100000 × 100000 is caught rather than wrapping.
    if (kind != 0 || w <= 0 || h <= 0 || w * h > MaxImagePixels || stride <= 0)
        return {};
    QList<QRgb> palette;
    if (format & 0x00010000) { // indexed: a palette comes first
        const std::uint32_t count = d.u32(p + 4);
        // The palette holds at most 256 entries and takes 8 header bytes plus 4 per entry. `p`
        // then moves past it to the pixels.
        if (!d.has(p, 8) || count > 256 || !d.has(p + 8, std::size_t(count) * 4))
            return {};
        for (std::uint32_t i = 0; i < count; ++i)
            palette << argb(d.u32(p + 8 + 4 * std::size_t(i))).rgba();
        p += 8 + std::size_t(count) * 4;
    }
    // Bits per pixel sit in bits 8 to 15 of the format word, so 0x00021808 gives 0x18 = 24.
    const int bits = int((format >> 8) & 0xff);
    // Each row needs at least ceil(w × bits / 8) bytes; 10 pixels at 24 bits need (240 + 7) / 8 =
    // 30. All h rows of `stride` bytes must be present.
    if (bits == 0 || stride < (w * bits + 7) / 8 || !d.has(p, std::size_t(stride) * std::size_t(h)))
        return {};
    // Every format below is converted pixel by pixel into non-premultiplied ARGB32.
    QImage img(int(w), int(h), QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    // Rows are read in stored order, the first stored row becoming the top scan line.
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint8_t*>(d.data() + p + std::size_t(y) * std::size_t(stride));
        QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c = qRgb(0, 0, 0);
            switch (format) {
            case 0x0026200A: // 32 bpp ARGB
                // Stored byte order is blue, green, red, alpha.
                c = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                break;
            case 0x000E200B: // 32 bpp premultiplied ARGB
                c = qUnpremultiply(qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]));
                break;
            case 0x00022009: // 32 bpp RGB
                c = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            case 0x00021808: // 24 bpp RGB
                c = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            case 0x00021005: { // 16 bpp 555
                const int v = row[2 * x] | (row[2 * x + 1] << 8);
                // Five-bit channels are scaled to 0..255, so 31 gives 255 and 16 gives 16 × 255 /
                // 31 = 131.
                c = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 0x00021006: { // 16 bpp 565
                const int v = row[2 * x] | (row[2 * x + 1] << 8);
                // Green has six bits in this layout, so it is scaled by 255 / 63.
                c = qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
                break;
            }
            // Indexed formats; which of the 1, 4 or 8 bit readings applies comes from `bits`, not
            // from the case label.
            case 0x00030101:
            case 0x00030402:
            case 0x00030803: {
                int index = 0;
                // At 8 bits each byte is one index. At 4 bits, even x takes the high nibble and
                // odd x the low one, so x = 3 reads the low nibble of row[1]. At 1 bit the most
                // significant bit comes first, so x = 9 reads bit 6 of row[1].
                if (bits == 8)
                    index = row[x];
                else if (bits == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xf;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                // An index beyond the palette is drawn black, and so is any index when no palette
                // was read.
                c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            // Any other pixel format fails the whole image.
            default:
                return {};
            }
            out[x] = c;
        }
    }
    return img;
}

// Builds a brush from an object at `at`, whose type sits at at+4. Returns false for an unknown
// type or a short body. A texture whose image cannot be decoded still succeeds, as plain gray.
bool parseBrush(ByteView d, std::size_t at, EmfPlusBrush& out)
{
    std::uint32_t type = 0;
    if (!d.u32(at + 4, type))
        return false;
    // Resetting first keeps a transform or background left from an earlier use of `out` from
    // carrying over.
    out = EmfPlusBrush();
    switch (type) {
    case 0: // solid
        if (!d.has(at + 8, 4))
            return false;
        out.brush = QBrush(argb(d.u32(at + 8)));
        return true;
    case 1: // hatch
        if (!d.has(at + 8, 12))
            return false;
        // The style is the first field and the foreground colour the second. The third field
        // becomes the background that plusFill paints underneath.
        out.brush = QBrush(argb(d.u32(at + 12)), hatchOf(d.u32(at + 8)));
        out.background = argb(d.u32(at + 16));
        return true;
    case 2: { // texture
        if (!d.has(at + 8, 8))
            return false;
        const std::uint32_t flags = d.u32(at + 8);
        std::size_t p = at + 16;
        // Flag 0x02 puts a 24-byte matrix before the image data.
        if (flags & 0x02) {
            if (!readMatrix(d, p, out.transform))
                return false;
            p += 24;
        }
        QImage image = parseImage(d, p);
        if (image.isNull()) {
            out.brush = QBrush(Qt::gray);
            return true;
        }
        // A texture larger than 512 on either side is scaled down with its aspect kept, so 2048 ×
        // 1024 becomes 512 × 256.
        if (image.width() > 512 || image.height() > 512)
            image = image.scaled(512, 512, Qt::KeepAspectRatio);
        out.brush = QBrush(image);
        return true;
    }
    case 3: { // path gradient: drawn in the mean of its centre and outer colour
        if (!d.has(at + 8, 24))
            return false;
        // Only the centre colour is read, plus the first surrounding colour when the surround
        // count is non-zero and the colour is present. 0xFF0000FF and 0xFFFF0000 average to red
        // 127, green 0, blue 127, alpha 255.
        const QColor centre = argb(d.u32(at + 16));
        QColor outer = centre;
        const std::uint32_t surrounding = d.u32(at + 28);
        if (surrounding > 0 && d.has(at + 32, 4))
            outer = argb(d.u32(at + 32));
        out.brush = QBrush(QColor((centre.red() + outer.red()) / 2, (centre.green() + outer.green()) / 2,
                                  (centre.blue() + outer.blue()) / 2, (centre.alpha() + outer.alpha()) / 2));
        return true;
    }
    case 4: { // linear gradient
        if (!d.has(at + 8, 40))
            return false;
        const std::uint32_t flags = d.u32(at + 8), wrap = d.u32(at + 12);
        QRectF rect;
        if (!readRect(d, at + 16, false, rect))
            return false;
        // The ramp runs across the rectangle from its left edge to its right edge. Any tilt comes
        // from the brush transform.
        QLinearGradient g(rect.topLeft(), rect.topRight());
        g.setColorAt(0, argb(d.u32(at + 32)));
        g.setColorAt(1, argb(d.u32(at + 36)));
        // Wrap mode 0 repeats, 4 pads, and every other value reflects.
        g.setSpread(wrap == 0   ? QGradient::RepeatSpread
                    : wrap == 4 ? QGradient::PadSpread
                                : QGradient::ReflectSpread);
        // The optional parts start at offset 48, after the rectangle, the two colours and 8
        // further bytes that are not read.
        std::size_t p = at + 48;
        if (flags & 0x02) {
            if (!readMatrix(d, p, out.transform))
                return false;
            p += 24;
        }
        if (flags & 0x04) { // preset colours: positions and colours
            const std::uint32_t count = d.u32(p);
            // The stop list holds 2 to 256 stops: count float positions, then count colours, so 8
            // bytes per stop. Non-finite positions are dropped and the rest clamped into 0..1. If
            // fewer than two stops remain, the two-colour ramp stays.
            if (count >= 2 && count <= 256 && d.has(p + 4, std::size_t(count) * 8)) {
                QGradientStops stops;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const double pos = d.f32(p + 4 + 4 * std::size_t(i));
                    if (std::isfinite(pos))
                        stops << QGradientStop(
                            std::clamp(pos, 0.0, 1.0),
                            argb(d.u32(p + 4 + 4 * std::size_t(count) + 4 * std::size_t(i))));
                }
                if (stops.size() >= 2)
                    g.setStops(stops);
            }
        }
        out.brush = QBrush(g);
        return true;
    }
    default:
        return false;
    }
}

// Reads a pen object. The flag word at +8 says which optional fields follow the width at +16, and
// each present field moves `p` on in a fixed order. The pen's brush comes after all of them.
// Fields the painter cannot use are stepped over by size only.
bool parsePen(ByteView d, std::size_t at, PlusPen& pen, EmfPlusBrush& brush)
{
    if (!d.has(at, 20))
        return false;
    const std::uint32_t flags = d.u32(at + 8);
    pen.unit = d.u32(at + 12);
    pen.width = d.f32(at + 16);
    // A non-finite, negative or huge width becomes 0 rather than failing the pen.
    if (!std::isfinite(pen.width) || pen.width < 0 || pen.width > 1e7)
        pen.width = 0;
    std::size_t p = at + 20;
    auto capOf = [](std::int32_t c) {
        switch (c) {
        case 1:
            return Qt::SquareCap;
        case 2:
            return Qt::RoundCap;
        default:
            return Qt::FlatCap;
        }
    };
    // Every present field must be stepped over in this order even when it is unused, because each
    // later offset depends on it.
    if (flags & 0x01)
        p += 24; // pen transform: not applied
    if (flags & 0x02) {
        // Cap value 1 becomes square and 2 round; every other value is flat.
        pen.cap = capOf(d.i32(p));
        p += 4;
    }
    if (flags & 0x04)
        p += 4;
    if (flags & 0x08) {
        const std::uint32_t j = d.u32(p);
        // Join value 1 becomes bevel and 2 round; every other value is miter.
        pen.join = j == 1 ? Qt::BevelJoin : j == 2 ? Qt::RoundJoin : Qt::MiterJoin;
        p += 4;
    }
    if (flags & 0x10) {
        const double m = d.f32(p);
        // The miter limit is kept only within [1, 1000); otherwise the default 10 stays.
        if (std::isfinite(m) && m >= 1 && m < 1000)
            pen.miter = m;
        p += 4;
    }
    if (flags & 0x20) {
        pen.lineStyle = d.i32(p);
        p += 4;
    }
    if (flags & 0x40)
        p += 4;
    if (flags & 0x80)
        p += 4;
    if (flags & 0x100) {
        // The dash count is checked against the bytes left, by division so a huge count cannot
        // overflow. More than 64 entries are stepped over but not kept, which leaves style 5 with
        // no pattern, and it then draws solid.
        const std::uint32_t count = d.u32(p);
        if (!d.has(p, 4) || count > (d.size() - p - 4) / 4)
            return false;
        if (count <= 64)
            for (std::uint32_t i = 0; i < count; ++i) {
                const double v = d.f32(p + 4 + 4 * std::size_t(i));
                // Each length is clamped to 0.01..1000, and NaN or infinity becomes 1.
                pen.dashes << (std::isfinite(v) ? std::clamp(v, 0.01, 1000.0) : 1.0);
            }
        // An odd list is repeated once so that dashes and gaps alternate: {3, 1, 2} becomes {3, 1,
        // 2, 3, 1, 2}.
        if (pen.dashes.size() % 2)
            pen.dashes += QList<qreal>(pen.dashes);
        p += 4 + 4 * std::size_t(count);
    }
    if (flags & 0x200)
        p += 4;
    // Each block's size is checked against the remaining bytes before `p` moves, so a size beyond
    // the data fails the pen rather than moving `p` past the end.
    for (std::uint32_t bit : {0x400u, 0x800u, 0x1000u}) {
        if (!(flags & bit))
            continue;
        // Compound lines hold floats; custom caps a block of their size.
        const std::uint32_t n = d.u32(p);
        const std::size_t bytes = bit == 0x400u ? std::size_t(n) * 4 : std::size_t(n);
        if (!d.has(p, 4) || bytes > d.size() - p - 4)
            return false;
        p += 4 + bytes;
    }
    // The pen's colour or pattern comes from the trailing brush; if that brush fails, the pen
    // fails.
    return parseBrush(d, p, brush);
}

// Reads a path object: the count at +4, flags at +8, count points in any readPoints form, then one
// type byte per point, given plainly or run-length encoded. Type 0 in the low three bits starts a
// figure, 3 marks Bézier points used in threes, other values draw lines, and bit 0x80 closes the
// figure.
bool parsePath(ByteView d, std::size_t at, QPainterPath& out)
{
    if (!d.has(at, 12))
        return false;
    const std::uint32_t count = d.u32(at + 4);
    const std::uint16_t flags = std::uint16_t(d.u32(at + 8));
    std::size_t p = at + 12;
    QPolygonF points;
    // Each point takes at least one byte, so a count above the record size cannot fit. The check
    // also bounds the reserve below.
    if (count > d.size() || !readPoints(d, p, count, flags, points))
        return false;
    std::vector<std::uint8_t> types;
    types.reserve(count);
    if (flags & 0x1000) { // run-length encoded types
        while (types.size() < count) {
            std::uint8_t run = 0, type = 0;
            if (!d.u8(p, run) || !d.u8(p + 1, type))
                return false;
            // Each pair is a run byte (length in its low six bits, 0x80 meaning Bézier) and a type
            // byte. Run 0x85 with type 0x01 adds five entries of (0x01 & 0xf8) | 3 = 3. A
            // zero-length run fails, so the loop always advances, and the last run is cut to fit
            // count.
            const std::size_t n = std::min<std::size_t>(run & 0x3f, count - types.size());
            if (n == 0)
                return false;
            types.insert(types.end(), n, (run & 0x80) ? std::uint8_t((type & 0xf8) | 3) : type);
            p += 2;
        }
    } else {
        if (!d.has(p, count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            types.push_back(d.u8(p + i));
    }
    out = QPainterPath();
    // Every path object fills odd-even.
    out.setFillRule(Qt::OddEvenFill);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t t = types[i];
        switch (t & 0x07) {
        case 0:
            out.moveTo(points[qsizetype(i)]);
            break;
        case 3:
            // Bézier points are used three at a time as control, control, end. A shorter tail of
            // type-3 points is drawn as lines.
            if (i + 2 < count && (types[i + 1] & 0x07) == 3 && (types[i + 2] & 0x07) == 3) {
                out.cubicTo(points[qsizetype(i)], points[qsizetype(i) + 1], points[qsizetype(i) + 2]);
                i += 2;
            } else {
                out.lineTo(points[qsizetype(i)]);
            }
            break;
        default:
            out.lineTo(points[qsizetype(i)]);
            break;
        }
        // After a curve `i` has moved on by two, so the close bit is read from the curve's end
        // point.
        if (types[i] & 0x80)
            out.closeSubpath();
    }
    return true;
}

// A square 2e7 units wide, centred on the origin, stands for the unbounded region.
QPainterPath infiniteArea()
{
    QPainterPath p;
    p.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
    return p;
}

// One node of a region tree; `at` moves past it.
bool parseRegionNode(ByteView d, std::size_t& at, int depth, qint64& budget, QPainterPath& out)
{
    std::uint32_t type = 0;
    if (depth > MaxRegionDepth || !d.u32(at, type))
        return false;
    at += 4;
    switch (type) {
    case 0x10000000: {
        QRectF r;
        if (!readRect(d, at, false, r))
            return false;
        at += 16;
        out = QPainterPath();
        out.addRect(r.normalized());
        return true;
    }
    case 0x10000001: {
        // The path is parsed from its own sub-view of the declared size, so it cannot read into
        // the following node. A path that fails makes the whole region fail.
        const std::uint32_t size = d.u32(at);
        if (!d.has(at + 4, size))
            return false;
        const bool ok = parsePath(d.sub(at + 4, size), 0, out);
        at += 4 + std::size_t(size);
        return ok;
    }
    case 0x10000002:
        out = QPainterPath();
        return true;
    case 0x10000003:
        out = infiniteArea();
        return true;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        QPainterPath left, right;
        if (!parseRegionNode(d, at, depth + 1, budget, left) ||
            !parseRegionNode(d, at, depth + 1, budget, right))
            return false;
        // Boolean operations on large paths take very long: past a size, and
        // past the budget, the parts are combined without them.
        const qint64 cost = left.elementCount() + right.elementCount();
        // The cost is charged even when the fallback is taken, so the budget only ever falls
        // during a playback.
        budget -= cost;
        if (budget < 0 || cost > 4000) {
            // In the fallback, intersection and left-minus-right keep the left part and
            // right-minus-left keeps the right part. Union and symmetric difference draw both
            // parts added into one path.
            out = type == 5 ? right : left;
            if (type == 2 || type == 3)
                out.addPath(right);
            return true;
        }
        switch (type) {
        case 1:
            out = left.intersected(right);
            break;
        case 2:
            out = left.united(right);
            break;
        case 3:
            // Symmetric difference is formed as the union of the two one-sided differences.
            out = left.subtracted(right).united(right.subtracted(left));
            break;
        case 4:
            out = left.subtracted(right);
            break;
        default:
            out = right.subtracted(left);
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

// The font for text of `em` world units drawn through `world`. The text is laid
// out in a system of its own where the em is a whole number of `pixels`, each
// `unit` world units; `toTarget` maps that system onto the target. False where
// the text cannot be drawn (no size, absurd size); the caller checks `toTarget`.
bool textFont(const PlusFont& f, double em, const QTransform& world, QFont& font, QTransform& toTarget,
              double& unit, int& pixels)
{
    if (!(em > 0) || !std::isfinite(em))
        return false;
    // The em in target units is em times the world's linear scale, the square root of the
    // determinant's magnitude. Em 10 under a scale of 2 (determinant 4) gives 20.
    const double targetEm = em * std::sqrt(std::abs(world.determinant()));
    if (!std::isfinite(targetEm) || targetEm > 1e5)
        return false;
    // The target em is rounded and clamped to 8..4096 pixels, and `unit` maps those pixels back to
    // world units. Em 10 at 20 target pixels gives pixels 20 and unit 0.5. Em 1 at scale 1 gives
    // pixels 8 and unit 0.125, so toTarget shrinks the 8-pixel font down to one unit.
    pixels = std::clamp(int(std::lround(targetEm)), 8, 4096);
    unit = em / pixels;
    // QTransform composes left to right, so layout pixels are first scaled to world units and then
    // taken through `world`.
    toTarget = QTransform::fromScale(unit, unit) * world;
    // An empty family leaves QFont's default face.
    if (!f.family.isEmpty())
        font.setFamily(f.family);
    font.setPixelSize(pixels);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return true;
}

} // namespace

EmfPlayer::~EmfPlayer() = default;

void EmfPlusStateDeleter::operator()(EmfPlusState* state) const
{
    delete state;
}

double EmfPlayer::plusUnitPixels(std::uint32_t unit, bool vertical) const
{
    const double dpi = vertical ? m_plus->dpiY : m_plus->dpiX;
    switch (unit) {
    case 3:
        return dpi / 72.0;
    case 4:
        return dpi;
    case 5:
        return dpi / 300.0;
    case 6:
        return dpi / 25.4;
    default:
        return 1.0; // world, display and pixel units: pixels of the reference device
    }
}

// A font's em size in world units: its own unit taken through the page unit.
// 0 where the page unit gives no size.
double EmfPlayer::plusFontEm(double emSize, std::uint32_t unit) const
{
    // Unit 0 means the size is already in world units.
    if (unit == 0)
        return emSize;
    // Otherwise the size is taken to pixels and then into page units. Size 12 in unit 3 at 96 dpi,
    // with page unit 2 and scale 1, gives 12 × 1.333 / 1 = 16 world units.
    const double page = plusUnitPixels(m_plus->pageUnit, true) * m_plus->pageScale;
    return page > 0 ? emSize * plusUnitPixels(unit, true) / page : 0;
}

// World coordinates pass through the world transform, then the page scale (unit pixels times page
// scale on each axis), then the player's device mapping. Every EMF+ fill, stroke, text, image and
// clip goes through this.
QTransform EmfPlayer::plusToTarget() const
{
    const EmfPlusState& s = *m_plus;
    const QTransform page = QTransform::fromScale(plusUnitPixels(s.pageUnit, false) * s.pageScale,
                                                  plusUnitPixels(s.pageUnit, true) * s.pageScale);
    return s.world * page * deviceToTarget();
}

// Handles one EMR_COMMENT. If its data carries the EMF+ identifier, the EMF+ records inside are
// walked in order. Each record has a 12-byte header: type, flags, total size and data size. A size
// below 12, a size past the comment, or a data size larger than the record ends the walk, and the
// remaining records of this comment are not played.
void EmfPlayer::comment(ByteView r)
{
    std::uint32_t dataSize = 0, id = 0;
    // dataSize includes the 4-byte identifier, hence the minimum of 4 and the sub-view of dataSize
    // - 4 bytes after it.
    if (!r.u32(8, dataSize) || !r.u32(12, id) || id != PlusSignature || dataSize < 4 || !r.has(12, dataSize))
        return;
    // The state is made on first use and kept across comments, so objects and transforms carry
    // from one comment to the next.
    if (!m_plus)
        m_plus.reset(new EmfPlusState());
    const ByteView records = r.sub(16, dataSize - 4);
    std::size_t at = 0;
    while (records.has(at, 12)) {
        const std::uint16_t type = records.u16(at), flags = records.u16(at + 2);
        const std::uint32_t size = records.u32(at + 4), data = records.u32(at + 8);
        // The test `data > size - 12` cannot wrap, since size is at least 12 at that point.
        if (size < 12 || !records.has(at, size) || data > size - 12)
            break;
        if (type == 0x4001 && !m_plus->seenHeader) {
            // The first header decides: a dual file draws from its GDI records
            // (unless they draw nothing).
            const ByteView d = records.sub(at + 12, data);
            m_plus->seenHeader = true;
            // Header flag 0x0001 marks a dual file, whose EMF+ records are then played only when
            // m_plusInDual is set.
            m_plus->play = !(flags & 0x0001) || m_plusInDual;
            const std::uint32_t dpiX = d.u32(8), dpiY = d.u32(12);
            // A header too short for the resolution, or a value outside 10..20000, keeps 96.
            if (d.has(8, 8) && dpiX >= 10 && dpiX <= 20000 && dpiY >= 10 && dpiY <= 20000) {
                m_plus->dpiX = dpiX;
                m_plus->dpiY = dpiY;
            }
        } else if (m_plus->play) {
            plusRecord(type, flags, records.sub(at + 12, data));
        }
        // The test comes after dispatch, so this record also reaches plusRecord, which ignores it.
        // No record after it in this comment is read.
        if (type == 0x4002)
            break; // end of the EMF+ records
        at += size;
    }
}

// Resolves a brush argument. With FlagColor the value is an ARGB colour; otherwise it is an object
// id that must hold a brush. On false, callers skip the fill.
bool EmfPlayer::plusBrush(std::uint16_t flags, std::uint32_t brush, EmfPlusBrush& out) const
{
    if (flags & FlagColor) {
        out = EmfPlusBrush();
        out.brush = QBrush(argb(brush));
        return true;
    }
    if (brush >= MaxPlusObjects || m_plus->objects[brush].kind != Brush)
        return false;
    out = m_plus->objects[brush].brush;
    return true;
}

// Maps a world path to the target and fills it, painting the hatch background first when it is not
// fully transparent.
void EmfPlayer::plusFill(const QPainterPath& world, const EmfPlusBrush& brush)
{
    const QTransform xf = plusToTarget();
    if (!usable(xf) || world.isEmpty())
        return;
    const QPainterPath target = xf.map(world);
    if (brush.background.alpha() > 0)
        fillTargetPath(target, brush.background);
    QBrush b = brush.brush;
    // Patterned brushes get their own transform composed with the world-to-target one, so textures
    // and gradients move with the shape. Solid and empty brushes need none.
    if (b.style() != Qt::SolidPattern && b.style() != Qt::NoBrush) {
        const QTransform bt = brush.transform * xf;
        if (!usable(bt))
            return;
        b.setTransform(bt);
    }
    fillTargetPath(target, b);
}

// Strokes a world path with pen object `penId`. Nothing is drawn for an id outside the table, a
// slot that is not a pen, or an empty path.
void EmfPlayer::plusStroke(const QPainterPath& world, std::uint32_t penId)
{
    if (penId >= MaxPlusObjects || m_plus->objects[penId].kind != Pen || world.isEmpty())
        return;
    const EmfPlusState::Object& o = m_plus->objects[penId];
    const QTransform xf = plusToTarget();
    if (!usable(xf))
        return;
    // The width in world units, then in target units.
    double width = o.pen.width;
    // A width given in its own unit is converted into page units. Width 1 in unit 4 at 96 dpi,
    // under page unit 2 and scale 1, becomes 96. A width already in the page unit is kept as it
    // is.
    if (o.pen.unit != 0 && o.pen.unit != m_plus->pageUnit) {
        const double page = plusUnitPixels(m_plus->pageUnit, false) * m_plus->pageScale;
        width = page > 0 ? width * plusUnitPixels(o.pen.unit, false) / page : 0;
    }
    // The world, page and device scales are multiplied in, each as the square root of its
    // determinant's magnitude, so a non-uniform transform uses its mean linear scale: world scale
    // (2, 8) counts as 4.
    const double targetWidth = width * std::sqrt(std::abs(m_plus->world.determinant())) *
                               plusUnitPixels(m_plus->pageUnit, false) * m_plus->pageScale *
                               std::sqrt(std::abs(deviceToTarget().determinant()));
    QPen pen = hairlineOrWidth(Qt::black, targetWidth);
    QBrush b = o.brush.brush;
    if (b.style() != Qt::SolidPattern) {
        const QTransform bt = o.brush.transform * xf;
        if (!usable(bt))
            return;
        b.setTransform(bt);
    }
    pen.setBrush(b);
    pen.setCapStyle(o.pen.cap);
    pen.setJoinStyle(o.pen.join);
    pen.setMiterLimit(o.pen.miter);
    // Styles 1 to 4 take Qt's stock patterns. Style 5 uses the record's dash list when it has one.
    // Every other value draws solid.
    switch (o.pen.lineStyle) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    case 5:
        if (!o.pen.dashes.isEmpty())
            pen.setDashPattern(o.pen.dashes);
        break;
    default:
        break;
    }
    strokeTargetPath(xf.map(world), pen);
}

void EmfPlayer::plusClip(const QPainterPath& world, std::uint32_t mode)
{
    const QTransform xf = plusToTarget();
    if (!usable(xf))
        return;
    // Maps EMF+ combine modes 0..5 onto the numbers combineClip takes: 0 to 5, 1 to 1, 2 to 2, 3
    // to 3, 4 to 4 and 5 to 6. Larger modes are ignored.
    static const int gdiMode[] = {5, 1, 2, 3, 4, 6};
    if (mode > 5)
        return;
    combineClip(xf.map(world), gdiMode[mode]);
}

// Pushes the transforms and the current DC clip under `index`. BeginContainer and
// BeginContainerNoParams push through here too, so saves and containers share one stack.
void EmfPlayer::plusSave(std::uint32_t index)
{
    EmfPlusState& s = *m_plus;
    if (s.saved.size() >= MaxPlusStates)
        return;
    s.saved.push_back({index, s.world, s.pageUnit, s.pageScale, m_dc.clipped, m_dc.clip});
}

// Finds the newest entry with `index`, drops it and everything pushed after it, then puts back its
// transforms and clip. An index with no entry changes nothing.
void EmfPlayer::plusRestore(std::uint32_t index)
{
    EmfPlusState& s = *m_plus;
    for (std::size_t i = s.saved.size(); i-- > 0;) {
        if (s.saved[i].index != index)
            continue;
        // The entry is copied before resize destroys it.
        const EmfPlusState::Saved state = s.saved[i];
        s.saved.resize(i);
        s.world = state.world;
        s.pageUnit = state.pageUnit;
        s.pageScale = state.pageScale;
        setClip(state.clipped, state.clip);
        return;
    }
}

// Parses an object body into a fresh slot and replaces slot `id` whatever the outcome. A failed
// parse leaves the slot Invalid, so later records naming that id draw nothing rather than reuse
// the old object.
void EmfPlayer::plusStoreObject(std::uint8_t id, std::uint8_t kind, ByteView d)
{
    if (id >= MaxPlusObjects)
        return;
    EmfPlusState::Object o;
    bool ok = false;
    switch (kind) {
    case Brush:
        ok = parseBrush(d, 0, o.brush);
        break;
    case Pen:
        ok = parsePen(d, 0, o.pen, o.brush);
        break;
    case Path:
        ok = parsePath(d, 0, o.path);
        break;
    case Region: {
        std::size_t at = 8;
        // Region data has an 8-byte header before its root node. Parsing spends the shared boolean
        // budget.
        ok = d.has(0, 8) && parseRegionNode(d, at, 0, m_plus->booleanBudget, o.path);
        break;
    }
    case Image:
        // Image type 2 is a nested metafile, read by readMetafile and kept as a vector graphic.
        // Other types go to parseImage, which decodes only type 1.
        if (d.u32(4) == 2) {
            // A WMF or EMF of its own: drawn as vectors, nested at most a few deep.
            const std::uint32_t size = d.u32(12);
            if (!d.has(0, 16) || !d.has(16, size))
                break;
            const MetafileLoad load = readMetafile(QByteArray(d.data() + 16, qsizetype(size)));
            if (!load.graphic)
                break;
            o.drawing = load.graphic;
            // Himetric units are hundredths of a millimetre, so 2540 make an inch, or 96 pixels. A
            // 5080 × 2540 himetric graphic becomes 192 × 96.
            o.drawingSize = QSizeF(load.widthHimetric * 96.0 / 2540, load.heightHimetric * 96.0 / 2540);
            ok = true;
            break;
        }
        o.image = parseImage(d, 0);
        ok = !o.image.isNull();
        break;
    case Font: {
        if (!d.has(0, 24))
            break;
        o.font.emSize = d.f32(4);
        o.font.unit = d.u32(8);
        o.font.style = d.i32(12);
        const std::uint32_t length = d.u32(20);
        // The font is kept only with a finite em size in (0, 1e6] and a family of at most 64 units
        // present in full.
        if (!std::isfinite(o.font.emSize) || o.font.emSize <= 0 || o.font.emSize > 1e6 || length > 64 ||
            !d.has(24, std::size_t(length) * 2))
            break;
        // Each UTF-16 code unit becomes one QChar, so surrogate pairs pass through in order.
        for (std::uint32_t i = 0; i < length; ++i)
            o.font.family.append(QChar(char16_t(d.u16(24 + 2 * std::size_t(i)))));
        ok = true;
        break;
    }
    case Format:
        if (!d.has(0, 20))
            break;
        o.format.flags = d.u32(4);
        // Offset 8 is not read; alignment and line alignment come from offsets 12 and 16.
        o.format.align = d.u32(12);
        o.format.lineAlign = d.u32(16);
        ok = true;
        break;
    default:
        break; // image attributes, custom line caps
    }
    o.kind = ok ? kind : std::uint8_t(Invalid);
    m_plus->objects[id] = std::move(o);
}

// Routes an object record. The id is in the low 8 flag bits, the kind in bits 8 to 14, and bit 15
// marks one piece of a continued object. Pieces are appended to `pending` until `pendingTotal`
// bytes have arrived, and the buffer is then stored as one object.
void EmfPlayer::plusObject(std::uint16_t flags, ByteView d)
{
    EmfPlusState& s = *m_plus;
    const std::uint8_t id = flags & 0xff;
    const std::uint8_t kind = (flags >> 8) & 0x7f;
    if (flags & 0x8000) {
        // A continued object: the total size, then this record's part of it.
        std::uint32_t total = 0;
        if (!d.u32(0, total))
            return;
        // A new continued object starts when nothing is pending or when the id and kind differ
        // from the pending one, and older partial data is dropped. A total of 0, or one larger
        // than the whole file, is refused.
        if (s.pending.isEmpty() || s.pendingFlags != (flags & 0x7fff)) {
            s.pending.clear();
            if (total == 0 || total > m_data.size())
                return;
            s.pendingTotal = total;
            s.pendingFlags = flags & 0x7fff;
        }
        // Each piece adds its data after the 4-byte total, cut to what is still missing. With
        // total 100 and 70 already held, a 60-byte piece adds 30.
        const std::size_t part =
            std::min<std::size_t>(d.size() - 4, s.pendingTotal - std::size_t(s.pending.size()));
        s.pending.append(d.data() + 4, qsizetype(part));
        if (std::size_t(s.pending.size()) < s.pendingTotal)
            return;
        // The buffer is moved out and cleared before storing, so `pending` is empty for the next
        // record.
        const QByteArray whole = std::move(s.pending);
        s.pending.clear();
        plusStoreObject(id, kind, ByteView(whole));
        return;
    }
    // `pendingFlags` lacks bit 15, so it equals the flags of a final piece with the same id and
    // kind. The object is stored even if it is still short of its total.
    if (!s.pending.isEmpty() && s.pendingFlags == flags) {
        // The last part of a continued object comes without the continuation flag.
        const std::size_t part =
            std::min<std::size_t>(d.size(), s.pendingTotal - std::size_t(s.pending.size()));
        s.pending.append(d.data(), qsizetype(part));
        const QByteArray whole = std::move(s.pending);
        s.pending.clear();
        plusStoreObject(id, kind, ByteView(whole));
        return;
    }
    // Any other object record abandons a pending continued object.
    s.pending.clear();
    plusStoreObject(id, kind, d);
}

// Draws image object `id` from a source rectangle, read as floats at offset 8, onto either a
// destination rectangle or a parallelogram of three points. Metafile images are painted as
// vectors; bitmaps are cropped and drawn through a transform.
void EmfPlayer::plusDrawImage(std::uint8_t id, ByteView d, std::uint16_t flags, bool points)
{
    if (id >= MaxPlusObjects || m_plus->objects[id].kind != Image || !d.has(0, 24))
        return;
    const EmfPlusState::Object& object = m_plus->objects[id];
    const QImage& image = object.image;
    QRectF source;
    if (!readRect(d, 8, false, source) || source.width() <= 0 || source.height() <= 0 ||
        !QRectF(-1e6, -1e6, 2e6, 2e6).contains(source))
        return;
    // The source rectangle is in the image's pixels (other units are taken as pixels too).
    QTransform place;
    if (points) {
        QPolygonF p;
        std::size_t at = 28;
        // The point form needs a count of exactly 3 at offset 24, with the points from offset 28.
        // The first point receives the source's top left, the second its top right and the third
        // its bottom left.
        if (d.u32(24) != 3 || !readPoints(d, at, 3, flags, p) || p.size() != 3)
            return;
        // The source axes map onto the parallelogram's edges. A 100 × 50 source onto (0,0),
        // (200,0), (0,100) gives m11 = 200 / 100 = 2 and m22 = 100 / 50 = 2.
        place = QTransform((p[1].x() - p[0].x()) / source.width(), (p[1].y() - p[0].y()) / source.width(),
                           (p[2].x() - p[0].x()) / source.height(), (p[2].y() - p[0].y()) / source.height(),
                           p[0].x(), p[0].y());
    } else {
        QRectF dest;
        if (!readRect(d, 24, flags & FlagCompressed, dest) || dest.width() == 0 || dest.height() == 0)
            return;
        // Scale, then translate, so the source size fills the destination. A negative destination
        // size mirrors the image.
        place = QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height()) *
                QTransform::fromTranslate(dest.x(), dest.y());
    }
    if (object.drawing) {
        const QTransform t = QTransform::fromTranslate(-source.x(), -source.y()) * place * plusToTarget();
        if (!usable(t))
            return;
        // When only measuring, the mapped source area is noted as the bounds and nothing is
        // painted.
        if (!drawing()) {
            noteBounds(t.mapRect(QRectF(QPointF(0, 0), source.size())));
            return;
        }
        // Counts nested metafile paints on this thread. A fourth level draws nothing, which bounds
        // recursion through metafiles that hold metafiles.
        static thread_local int nesting = 0;
        if (nesting >= 3)
            return;
        flushPendingBitmap();
        ++nesting;
        m_painter->save();
        m_painter->setTransform(t * baseTransform());
        // The clip is in the nested graphic's own coordinates, so only the chosen source part
        // shows.
        m_painter->setClipRect(source, Qt::IntersectClip);
        object.drawing->paint(*m_painter, QRectF(QPointF(0, 0), object.drawingSize));
        m_painter->restore();
        --nesting;
        return;
    }
    // The source is rounded out to whole pixels and cut to the image. The translation below puts
    // the cropped part back where it lies in source coordinates: source x = -10 crops from 0 and
    // shifts by 10.
    const QRect wanted = source.toAlignedRect().intersected(image.rect());
    if (wanted.isEmpty())
        return;
    const QImage part = wanted == image.rect() ? image : image.copy(wanted);
    const QTransform t =
        QTransform::fromTranslate(wanted.x() - source.x(), wanted.y() - source.y()) * place * plusToTarget();
    if (usable(t))
        drawImageTransformed(part, t);
}

// Draws a string with the font object in the low flag byte and a brush or colour at offset 0. The
// format id is at 4, the length at 8, the layout rectangle at 12, and the UTF-16 text from 28.
// Text is laid out in textFont's pixel system, so the layout box is divided by `unit`.
void EmfPlayer::plusDrawString(std::uint16_t flags, ByteView d)
{
    const std::uint8_t fontId = flags & 0xff;
    if (fontId >= MaxPlusObjects || m_plus->objects[fontId].kind != Font || !d.has(0, 28))
        return;
    const std::uint32_t length = d.u32(8);
    // `length > d.size()` keeps length × 2 from overflowing before the presence check.
    if (length == 0 || length > d.size() || !d.has(28, std::size_t(length) * 2))
        return;
    EmfPlusBrush brush;
    if (!plusBrush(flags, d.u32(0), brush))
        return;
    QRectF layout;
    if (!readRect(d, 12, false, layout))
        return;
    QString text;
    text.reserve(qsizetype(length));
    for (std::uint32_t i = 0; i < length; ++i)
        text.append(QChar(char16_t(d.u16(28 + 2 * std::size_t(i)))));
    const PlusFont& f = m_plus->objects[fontId].font;
    PlusFormat format;
    const std::uint32_t formatId = d.u32(4);
    // Without a valid format object, the defaults give left and top alignment with wrapping.
    if (formatId < MaxPlusObjects && m_plus->objects[formatId].kind == Format)
        format = m_plus->objects[formatId].format;

    QFont font;
    QTransform toTarget;
    double unit = 0;
    int pixels = 0;
    if (!textFont(f, plusFontEm(f.emSize, f.unit), plusToTarget(), font, toTarget, unit, pixels) ||
        !usable(toTarget))
        return;
    if (isSymbolFace(f.family)) {
        text = mapSymbolText(f.family, text);
        font.setFamilies(symbolFamilies());
    }
    // With unit 0.5, a 100 × 40 layout at (10, 20) becomes a 200 × 80 box at (20, 40) in layout
    // pixels.
    const QRectF box(layout.x() / unit, layout.y() / unit, layout.width() / unit, layout.height() / unit);
    int align = 0;
    align |= format.align == 1 ? Qt::AlignHCenter : format.align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    align |= format.lineAlign == 1   ? Qt::AlignVCenter
             : format.lineAlign == 2 ? Qt::AlignBottom
                                     : Qt::AlignTop;
    // Words wrap only when the format does not set 0x1000 and the box has width.
    if (!(format.flags & 0x1000) && box.width() > 0)
        align |= Qt::TextWordWrap;
    // Only solid brushes colour text; gradients, textures and hatches draw black.
    QColor color = brush.brush.color();
    if (brush.brush.style() != Qt::SolidPattern)
        color = Qt::black;
    // A box with no width or no height is used as an anchor point rather than a layout box.
    if (box.width() > 0 && box.height() > 0)
        drawTextIn(toTarget, font, color, text, QPointF(), {}, box, align);
    else {
        // No layout box: the text's top left corner is at the given point.
        const QFontMetricsF metrics(font);
        // drawTextIn is given a baseline origin, hence the ascent added to the top edge.
        drawTextIn(toTarget, font, color, text, QPointF(box.x(), box.y() + metrics.ascent()), {}, QRectF(),
                   0);
    }
}

// Draws count 2-byte values from offset 16, each with a float position after them, and an optional
// matrix after the positions that is multiplied into the text transform. Option 0x1 makes the
// values characters; otherwise they are glyph indexes drawn as a glyph run.
void EmfPlayer::plusDrawDriverString(std::uint16_t flags, ByteView d)
{
    const std::uint8_t fontId = flags & 0xff;
    if (fontId >= MaxPlusObjects || m_plus->objects[fontId].kind != Font || !d.has(0, 16))
        return;
    const std::uint32_t options = d.u32(4), matrixPresent = d.u32(8), count = d.u32(12);
    // Each entry takes 10 bytes, a 2-byte value and an 8-byte position, so the division bounds
    // count by the data present. The matrix is not counted here; readMatrix checks its own bytes.
    if (count == 0 || count > (d.size() - 16) / 10)
        return;
    EmfPlusBrush brush;
    if (!plusBrush(flags, d.u32(0), brush))
        return;
    const std::size_t posAt = 16 + std::size_t(count) * 2;
    std::vector<QPointF> positions;
    positions.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double x = d.f32(posAt + 8 * std::size_t(i)), y = d.f32(posAt + 8 * std::size_t(i) + 4);
        if (!finiteCoordinate(x) || !finiteCoordinate(y))
            return;
        positions.emplace_back(x, y);
    }
    QTransform glyphs;
    if (matrixPresent && !readMatrix(d, posAt + 8 * std::size_t(count), glyphs))
        return;
    const PlusFont& f = m_plus->objects[fontId].font;
    QFont font;
    QTransform toTarget;
    double unit = 0;
    int pixels = 0;
    if (!textFont(f, plusFontEm(f.emSize, f.unit), glyphs * plusToTarget(), font, toTarget, unit, pixels) ||
        !usable(toTarget))
        return;
    QColor color = brush.brush.color();
    if (brush.brush.style() != Qt::SolidPattern)
        color = Qt::black;
    // Positions are moved into textFont's pixel system, the scale the font was sized in.
    for (QPointF& p : positions)
        p /= unit;
    if (options & 0x4) // realized advance: only the first position counts
        positions.resize(1);

    if (options & 0x1) { // the values are characters
        QString text;
        text.reserve(qsizetype(count));
        for (std::uint32_t i = 0; i < count; ++i)
            text.append(QChar(char16_t(d.u16(16 + 2 * std::size_t(i)))));
        if (isSymbolFace(f.family)) {
            text = mapSymbolText(f.family, text);
            font.setFamilies(symbolFamilies());
        }
        // A single position is only an origin; drawTextIn then advances the characters itself.
        const QPointF origin = positions.front();
        if (positions.size() == 1)
            positions.clear();
        drawTextIn(toTarget, font, color, text, origin, positions, QRectF(), 0);
        return;
    }
    // Glyph numbers of the writer's font, taken as numbers of ours.
    if (!spendText(qsizetype(count)))
        return;
    // If no raw font can be made from the chosen font, nothing is drawn.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    QList<quint32> indexes;
    indexes.reserve(qsizetype(count));
    for (std::uint32_t i = 0; i < count; ++i)
        indexes << d.u16(16 + 2 * std::size_t(i));
    QList<QPointF> at;
    // With one position, each glyph sits at the previous glyph's place plus its advance in our
    // font.
    if (positions.size() == 1) {
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        QPointF p = positions.front();
        for (const QPointF& a : advances) {
            at << p;
            p += a;
        }
    } else {
        at = QList<QPointF>(positions.begin(), positions.end());
    }
    // When measuring, each glyph adds a square of `pixels` side standing on its baseline point,
    // mapped to the target.
    if (!drawing()) {
        QRectF box;
        for (const QPointF& p : at)
            box |= QRectF(p.x(), p.y() - pixels, pixels, pixels);
        noteBounds(toTarget.mapRect(box));
        return;
    }
    flushPendingBitmap();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(at);
    m_painter->save();
    m_painter->setTransform(toTarget * baseTransform());
    m_painter->setPen(color);
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    m_painter->restore();
}

// Dispatches one EMF+ record body by type. The flags carry the compressed and relative point bits,
// the brush-is-colour bit and, for many records, a pen or object id in the low byte. A record that
// fails its checks is dropped without changing any state.
void EmfPlayer::plusRecord(std::uint16_t type, std::uint16_t flags, ByteView d)
{
    EmfPlusState& s = *m_plus;
    const bool compressed = flags & FlagCompressed;
    const std::size_t rectSize = compressed ? 8 : 16;
    switch (type) {
    case 0x4008:
        plusObject(flags, d);
        break;
    case 0x4009: { // Clear
        QPainterPath all;
        // m_target is already in target coordinates, so Clear ignores the world and page
        // transforms.
        all.addRect(m_target);
        if (d.has(0, 4))
            fillTargetPath(all, argb(d.u32(0)));
        break;
    }
    case 0x400A:   // FillRects
    case 0x400B: { // DrawRects
        const bool fill = type == 0x400A;
        // FillRects begins with a brush, so its count and rectangles sit 4 bytes further on.
        const std::size_t countAt = fill ? 4 : 0;
        const std::uint32_t count = d.u32(countAt);
        // The count is bounded by the bytes left per rectangle, 8 or 16 by the compressed bit. A
        // rectangle that fails to read is skipped, not fatal.
        if (!d.has(countAt, 4) || count > (d.size() - countAt - 4) / rectSize)
            break;
        QPainterPath path;
        for (std::uint32_t i = 0; i < count; ++i) {
            QRectF r;
            if (readRect(d, countAt + 4 + std::size_t(i) * rectSize, compressed, r))
                path.addRect(r.normalized());
        }
        if (fill) {
            EmfPlusBrush brush;
            if (plusBrush(flags, d.u32(0), brush))
                plusFill(path, brush);
        } else {
            plusStroke(path, flags & 0xff);
        }
        break;
    }
    case 0x400C: { // FillPolygon
        QPolygonF p;
        std::size_t at = 8;
        EmfPlusBrush brush;
        // The brush is at offset 0, the point count at 4 and the points from 8.
        if (!d.has(0, 8) || !readPoints(d, at, d.u32(4), flags, p) || p.size() < 2 ||
            !plusBrush(flags, d.u32(0), brush))
            break;
        QPainterPath path;
        path.addPolygon(p);
        path.closeSubpath();
        plusFill(path, brush);
        break;
    }
    case 0x400D:   // DrawLines
    case 0x4019: { // DrawBeziers
        QPolygonF p;
        std::size_t at = 4;
        if (!d.has(0, 4) || !readPoints(d, at, d.u32(0), flags, p) || p.size() < 2)
            break;
        QPainterPath path;
        if (type == 0x400D) {
            path.addPolygon(p);
            // Flag 0x2000 closes the lines back to the first point.
            if (flags & 0x2000)
                path.closeSubpath();
        } else {
            path.moveTo(p[0]);
            // Points after the first are taken three at a time, and a trailing one or two are
            // ignored: 6 points give one curve through points 1 to 3.
            for (qsizetype i = 1; i + 2 < p.size(); i += 3)
                path.cubicTo(p[i], p[i + 1], p[i + 2]);
        }
        plusStroke(path, flags & 0xff);
        break;
    }
    case 0x400E:   // FillEllipse
    case 0x400F: { // DrawEllipse
        const bool fill = type == 0x400E;
        QRectF r;
        if (!readRect(d, fill ? 4 : 0, compressed, r))
            break;
        QPainterPath path;
        path.addEllipse(r.normalized());
        EmfPlusBrush brush;
        if (!fill)
            plusStroke(path, flags & 0xff);
        else if (plusBrush(flags, d.u32(0), brush))
            plusFill(path, brush);
        break;
    }
    case 0x4010:   // FillPie
    case 0x4011:   // DrawPie
    case 0x4012: { // DrawArc
        const std::size_t at = type == 0x4010 ? 4 : 0;
        QRectF r;
        if (!d.has(at, 8) || !readRect(d, at + 8, compressed, r))
            break;
        // Start and sweep are in degrees. The sweep is clamped to one turn either way, and both
        // signs are flipped for Qt.
        const double start = d.f32(at), sweep = d.f32(at + 4);
        if (!std::isfinite(start) || !std::isfinite(sweep) || std::abs(start) > 1e6)
            break;
        // Angles run clockwise (y down); Qt's run counter-clockwise.
        const QRectF box = r.normalized();
        QPainterPath path;
        if (type == 0x4012) {
            // arcMoveTo starts the stroke on the ellipse itself, so an arc has no line in from the
            // centre.
            path.arcMoveTo(box, -start);
            path.arcTo(box, -start, -std::clamp(sweep, -360.0, 360.0));
            plusStroke(path, flags & 0xff);
            break;
        }
        // Pies start and close at the centre.
        path.moveTo(box.center());
        path.arcTo(box, -start, -std::clamp(sweep, -360.0, 360.0));
        path.closeSubpath();
        EmfPlusBrush brush;
        if (type == 0x4011)
            plusStroke(path, flags & 0xff);
        else if (plusBrush(flags, d.u32(0), brush))
            plusFill(path, brush);
        break;
    }
    case 0x4013:   // FillRegion
    case 0x4014: { // FillPath
        const std::uint8_t id = flags & 0xff;
        const std::uint8_t kind = type == 0x4013 ? Region : Path;
        EmfPlusBrush brush;
        // The object id comes from the flags and the brush from offset 0. A slot of the other kind
        // draws nothing.
        if (id < MaxPlusObjects && s.objects[id].kind == kind && d.has(0, 4) &&
            plusBrush(flags, d.u32(0), brush))
            plusFill(s.objects[id].path, brush);
        break;
    }
    case 0x4015: { // DrawPath
        const std::uint8_t id = flags & 0xff;
        if (id < MaxPlusObjects && s.objects[id].kind == Path && d.has(0, 4))
            plusStroke(s.objects[id].path, d.u32(0));
        break;
    }
    case 0x4016:   // FillClosedCurve
    case 0x4017:   // DrawClosedCurve
    case 0x4018: { // DrawCurve
        const bool fill = type == 0x4016;
        const std::size_t tensionAt = fill ? 4 : 0;
        // DrawCurve puts the tension at 0, the offset at 4 and the segment count at 8, so its
        // point count is at 12. The closed forms have the count right after the tension.
        const std::size_t countAt = type == 0x4018 ? 12 : tensionAt + 4;
        QPolygonF p;
        std::size_t at = countAt + 4;
        if (!d.has(0, countAt + 4) || !readPoints(d, at, d.u32(countAt), flags, p) || p.size() < 2)
            break;
        const double tension = d.f32(tensionAt);
        if (!std::isfinite(tension))
            break;
        if (type == 0x4018) {
            // Offset and number of segments pick a part of the curve.
            const std::uint32_t offset = d.u32(4), segments = d.u32(8);
            // Segments are counted from `offset` and cut at the last point, so 5 points with
            // offset 1 and 2 segments give points 1 to 3. If fewer than two points remain, the
            // whole curve is drawn.
            if (offset >= std::uint32_t(p.size()))
                break;
            const qsizetype last = std::min<qsizetype>(
                p.size() - 1, qsizetype(offset) + qsizetype(std::min<std::uint32_t>(segments, 1u << 30)));
            QPolygonF part = p.mid(qsizetype(offset), last - qsizetype(offset) + 1);
            plusStroke(cardinalSpline(part.size() >= 2 ? part : p, tension, false), flags & 0xff);
            break;
        }
        QPainterPath path = cardinalSpline(p, tension, true);
        if (!fill) {
            plusStroke(path, flags & 0xff);
            break;
        }
        // Flag 0x2000 picks the winding rule for a filled closed curve.
        path.setFillRule((flags & 0x2000) ? Qt::WindingFill : Qt::OddEvenFill);
        EmfPlusBrush brush;
        if (plusBrush(flags, d.u32(0), brush))
            plusFill(path, brush);
        break;
    }
    case 0x401A:
        plusDrawImage(flags & 0xff, d, flags, false);
        break;
    case 0x401B:
        plusDrawImage(flags & 0xff, d, flags, true);
        break;
    case 0x401C:
        plusDrawString(flags, d);
        break;
    case 0x4036:
        plusDrawDriverString(flags, d);
        break;
    case 0x4025: // Save
    case 0x4028: // BeginContainerNoParams
        if (d.has(0, 4))
            plusSave(d.u32(0));
        break;
    case 0x4026: // Restore
    case 0x4029: // EndContainer
        if (d.has(0, 4))
            plusRestore(d.u32(0));
        break;
    case 0x4027: { // BeginContainer: the source rectangle (in a unit) maps onto the destination
        QRectF dest, source;
        if (!readRect(d, 0, false, dest) || !readRect(d, 16, false, source) || !d.has(32, 4))
            break;
        // The state is pushed before the new mapping, so EndContainer with this index brings back
        // the old world transform.
        plusSave(d.u32(32));
        // The source unit comes from the high byte of the flags.
        const std::uint32_t unit = (flags >> 8) & 0xff;
        // The save stays pushed even when the mapping is rejected.
        if (source.width() == 0 || source.height() == 0)
            break;
        // The source is in `unit`, the destination in the page's units.
        const double px = plusUnitPixels(s.pageUnit, false) * s.pageScale,
                     py = plusUnitPixels(s.pageUnit, true) * s.pageScale;
        if (!(px > 0) || !(py > 0))
            break;
        // ux and uy convert one source unit into page units. With dest (0, 0, 100, 100) and source
        // (0, 0, 50, 50) in the page unit, ux = 1 and the map scales by 2.
        const double ux = plusUnitPixels(unit, false) / px, uy = plusUnitPixels(unit, true) / py;
        const QTransform map = QTransform::fromTranslate(-source.x(), -source.y()) *
                               QTransform::fromScale(dest.width() / (source.width() * ux),
                                                     dest.height() / (source.height() * uy)) *
                               QTransform::fromScale(ux, uy) * QTransform::fromTranslate(dest.x(), dest.y());
        // The container mapping is put before the current world transform. It is kept only when
        // usable accepts the result.
        const QTransform next = map * s.world;
        if (usable(next))
            s.world = next;
        break;
    }
    case 0x402A: { // SetWorldTransform
        QTransform m;
        if (readMatrix(d, 0, m) && usable(m))
            s.world = m;
        break;
    }
    case 0x402B:
        s.world = QTransform();
        break;
    case 0x402C:   // MultiplyWorldTransform
    case 0x402D:   // TranslateWorldTransform
    case 0x402E:   // ScaleWorldTransform
    case 0x402F: { // RotateWorldTransform
        QTransform m;
        if (type == 0x402C) {
            if (!readMatrix(d, 0, m))
                break;
        } else if (type == 0x402F) {
            const double angle = d.f32(0);
            if (!d.has(0, 4) || !std::isfinite(angle))
                break;
            // The angle is reduced modulo 360 before rotating.
            m.rotate(std::fmod(angle, 360.0));
        } else {
            const double a = d.f32(0), b = d.f32(4);
            if (!d.has(0, 8) || !finiteCoordinate(a) || !finiteCoordinate(b))
                break;
            m = type == 0x402D ? QTransform::fromTranslate(a, b) : QTransform::fromScale(a, b);
        }
        // Appended: after the current transform; otherwise before it.
        const QTransform next = (flags & 0x2000) ? s.world * m : m * s.world;
        // A combined transform that usable rejects leaves the world transform as it was.
        if (usable(next))
            s.world = next;
        break;
    }
    case 0x4030: { // SetPageTransform
        const double scale = d.f32(0);
        const std::uint32_t unit = flags & 0xff;
        // The page unit must be 0..6 and the scale strictly within (1e-6, 1e6); otherwise the old
        // page transform stays.
        if (d.has(0, 4) && std::isfinite(scale) && scale > 1e-6 && scale < 1e6 && unit <= 6) {
            s.pageUnit = unit;
            s.pageScale = scale;
        }
        break;
    }
    case 0x4031:
        resetClip();
        break;
    case 0x4032: { // SetClipRect
        QRectF r;
        if (!readRect(d, 0, false, r))
            break;
        QPainterPath path;
        path.addRect(r.normalized());
        // The combine mode is taken from bits 8 to 11 of the flags.
        plusClip(path, (flags >> 8) & 0xf);
        break;
    }
    case 0x4033:   // SetClipPath
    case 0x4034: { // SetClipRegion
        const std::uint8_t id = flags & 0xff;
        const std::uint32_t mode = (flags >> 8) & 0xf;
        // The object must be of the kind the record names, so a path slot cannot serve
        // SetClipRegion.
        if (id >= MaxPlusObjects || s.objects[id].kind != (type == 0x4033 ? Path : Region))
            break;
        plusClip(s.objects[id].path, mode);
        break;
    }
    case 0x4035: { // OffsetClip
        const double dx = d.f32(0), dy = d.f32(4);
        if (!d.has(0, 8) || !finiteCoordinate(dx) || !finiteCoordinate(dy))
            break;
        const QTransform xf = plusToTarget();
        if (usable(xf))
            offsetClip(xf.map(QPointF(dx, dy)) - xf.map(QPointF(0, 0)));
        break;
    }
    default:
        break; // rendering hints, comments, GetDC, serialized objects and the rest
    }
}

} // namespace metafile
