// EMF records onto a painter. Every field is read through ByteView, so a record
// that claims more than it holds is skipped instead of read past its end.
#include "toolkit/metafile/EmfPlayer.h"

#include "toolkit/metafile/Dib.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace metafile
{
namespace
{

constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr qint64 MaxHimetric = 1000000;            // 10 m

// Accepts a himetric extent from 1 up to MaxHimetric; zero, negative and larger values fail.
// Extents are computed as right minus left plus one, so a reversed frame gives a value of zero or
// below and is rejected here.
bool sane(qint64 v)
{
    return v > 0 && v <= MaxHimetric;
}

// Reads four signed 32-bit values as left, top, right, bottom and builds the rectangle from its
// two corners. The width is right minus left, so the right and bottom edges are not counted as
// included.
QRectF rectAt(ByteView r, std::size_t at)
{
    const double l = r.i32(at), t = r.i32(at + 4), rr = r.i32(at + 8), b = r.i32(at + 12);
    return QRectF(QPointF(l, t), QPointF(rr, b));
}

QPointF pointAt(ByteView r, std::size_t at)
{
    return QPointF(r.i32(at), r.i32(at + 4));
}

// Rectangles of a RGNDATA block; empty when the block is damaged.
std::vector<QRect> regionRects(ByteView rgn)
{
    // Layout as read here: the header size is at offset 0 and the rectangle count at 8. The
    // rectangles follow the header, 16 bytes each.
    std::vector<QRect> rects;
    std::uint32_t headerSize = 0, count = 0;
    // The header must be at least 32 bytes and lie wholly inside the block. This also keeps the
    // subtraction on the next line from wrapping.
    if (!rgn.u32(0, headerSize) || !rgn.u32(8, count) || headerSize < 32 || !rgn.has(0, headerSize))
        return rects;
    // A count larger than the block can hold is cut down rather than rejected. For example, a
    // 100-byte block with a 32-byte header holds at most (100 - 32) / 16 = 4 rectangles, whatever
    // the count says.
    const std::size_t available = (rgn.size() - headerSize) / 16;
    if (count > available)
        count = std::uint32_t(available);
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = headerSize + std::size_t(i) * 16;
        const qint64 l = rgn.i32(at), t = rgn.i32(at + 4), r = rgn.i32(at + 8), b = rgn.i32(at + 12);
        // Empty or inverted rectangles are dropped, and so are sides of 2^30 or more. This keeps
        // the int width and height of QRect from overflowing.
        if (r > l && b > t && r - l < (1LL << 30) && b - t < (1LL << 30))
            rects.emplace_back(int(l), int(t), int(r - l), int(b - t));
    }
    return rects;
}

// Clip regions past this many rectangles clip to their bounding box: combining
// clip paths of thousands of scattered rectangles takes seconds each.
constexpr int MaxClipRects = 256;

// Builds a path from region rectangles. The rectangles go through QRegion first, so that
// overlapping ones are merged into one area before the path is made.
QPainterPath pathOfRects(const std::vector<QRect>& rects, bool forClipping)
{
    QPainterPath p;
    if (rects.empty())
        return p;
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    // The limit counts the rectangles of the merged region, not the ones in the record. Fill paths
    // never fall back to the bounding box; only clip paths do.
    if (forClipping && region.rectCount() > MaxClipRects)
        p.addRect(region.boundingRect());
    else
        p.addRegion(region);
    return p;
}

} // namespace

// Header fields are read at fixed offsets in this order: record type and size, signature,
// reference device, bounds, then frame. The frame and bounds then decide the himetric size and
// deviceFrame. The pixels-per-mm values keep what the caller's EmfHeader held until the device
// fields replace them.
bool readEmfHeader(ByteView data, EmfHeader& h)
{
    std::uint32_t type = 0, size = 0, signature = 0;
    // The first record must be of type 1, at least 88 bytes long, fully inside the data, and carry
    // the signature at offset 40.
    if (!data.u32(0, type) || type != 1 || !data.u32(4, size) || size < 88 || !data.has(0, size) ||
        !data.u32(40, signature) || signature != EmfSignature)
        return false;
    // The reference device: its size in pixels and in millimetres. Fields that
    // contradict each other or the file are not trusted.
    const qint64 devX = data.i32(72), devY = data.i32(76);
    const qint64 mmX = data.i32(80), mmY = data.i32(84);
    bool deviceTrusted = false;
    // A device is trusted only when all four of its sizes are positive. For example, 1920 pixels
    // over 508 mm gives about 3.78 pixels per mm.
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        h.pixelsPerMmX = double(devX) / double(mmX);
        h.pixelsPerMmY = double(devY) / double(mmY);
        deviceTrusted = true;
        // The micrometre fields exist only when the header leaves room for them
        // and the description does not start inside them. A description that
        // points past the file tells nothing of where the header ends; then, as
        // always, micrometres count only when they agree with the millimetres.
        const std::uint32_t nDescription = data.u32(60), offDescription = data.u32(64);
        // A description counts as inside the file when it is empty, or when it starts at or past
        // the 88-byte base header and its UTF-16 characters fit in the data.
        const bool descriptionInFile =
            nDescription == 0 ||
            (offDescription >= 88 && data.has(offDescription, std::size_t(nDescription) * 2));
        // The micrometre fields are read only when the record is at least 108 bytes long. Also, a
        // description that really lies in the file must not start before offset 108. For example,
        // a description at offset 100 with characters in the file means the fields at 100 and 104
        // are text, and they are skipped.
        const bool room = size >= 108 && (!descriptionInFile || nDescription == 0 || offDescription >= 108);
        if (room) {
            const qint64 umX = data.i32(100), umY = data.i32(104);
            auto agrees = [](qint64 um, qint64 mm) {
                // The allowed difference is 1 mm plus 1 percent. For example, 508000 µm against
                // 508 mm differs by 0 and agrees; for 508 mm the limit is 6.08 mm.
                return std::abs(um / 1000.0 - double(mm)) <= 1.0 + 0.01 * double(mm);
            };
            if (umX > 0 && umY > 0 && agrees(umX, mmX) && agrees(umY, mmY)) {
                // The micrometre sizes only refine the ratio. 1920 pixels over 508000 µm gives
                // 1920 * 1000 / 508000 ≈ 3.78 pixels per mm.
                h.pixelsPerMmX = double(devX) * 1000.0 / double(umX);
                h.pixelsPerMmY = double(devY) * 1000.0 / double(umY);
            }
        }
    }
    // From 12.7 to 10160 dots per inch.
    if (!(h.pixelsPerMmX >= 0.5 && h.pixelsPerMmX <= 400) ||
        !(h.pixelsPerMmY >= 0.5 && h.pixelsPerMmY <= 400)) {
        // A ratio that is out of range, NaN or infinite resets both axes to 96 dots per inch. It
        // also marks the device as untrusted, so the bounds will later give the drawing's place.
        h.pixelsPerMmX = h.pixelsPerMmY = 96 / 25.4;
        deviceTrusted = false;
    }
    // The bounds of what is drawn, in reference-device pixels (both ends included).
    const qint64 bl = data.i32(8), bt = data.i32(12), br = data.i32(16), bb = data.i32(20);
    // Both ends are included, so bounds from 0 to 99 give a width of 100 pixels.
    const qint64 bw = br - bl + 1, bh = bb - bt + 1;
    const bool boundsUsable = bw > 0 && bh > 0 && bw <= (1LL << 30) && bh <= (1LL << 30);
    const QRectF bounds{double(bl), double(bt), double(bw), double(bh)};

    const qint64 fl = data.i32(24), ft = data.i32(28), fr = data.i32(32), fb = data.i32(36);
    const qint64 fw = fr - fl + 1, fh = fb - ft + 1; // the frame includes both ends
    if (sane(fw) && sane(fh)) {
        h.widthHimetric = int(fw);
        h.heightHimetric = int(fh);
        // The frame is in hundredths of a millimetre, so dividing by 100 gives mm, and the
        // pixels-per-mm value gives pixels. For example, 2100 himetric at 3.78 pixels per mm is
        // about 79.4 pixels.
        h.deviceFrame = QRectF(fl * h.pixelsPerMmX / 100.0, ft * h.pixelsPerMmY / 100.0,
                               fw * h.pixelsPerMmX / 100.0, fh * h.pixelsPerMmY / 100.0);
        // A drawing that would lie mostly outside its own frame shows that the
        // device size is wrong: then the frame gives the size and the bounds the place.
        if (boundsUsable) {
            const QRectF inside = bounds.intersected(h.deviceFrame);
            // This is the share of the bounds area that falls inside the frame. Bounds of 100 by
            // 100 that overlap the frame by 40 by 50 give 2000 / 10000 = 0.2.
            const double shown = inside.isEmpty()
                                     ? 0.0
                                     : inside.width() * inside.height() / (bounds.width() * bounds.height());
            // An untrusted device always takes the bounds as the device frame, while the himetric
            // size stays the frame's. The 25 percent share is the threshold otherwise.
            if (!deviceTrusted || shown < 0.25)
                h.deviceFrame = bounds;
        }
        return true;
    }
    // No usable frame: the bounds in device pixels, scaled by the reference device.
    if (!boundsUsable)
        return false;
    // Pixels are turned back into himetric. For example, 100 pixels at 96 / 25.4 pixels per mm
    // gives round(10000 / 3.7795) = 2646.
    const double wHim = std::round(bw * 100.0 / h.pixelsPerMmX),
                 hHim = std::round(bh * 100.0 / h.pixelsPerMmY);
    if (!sane(qint64(wHim)) || !sane(qint64(hHim)))
        return false;
    h.widthHimetric = int(wHim);
    h.heightHimetric = int(hHim);
    h.deviceFrame = bounds;
    return true;
}

EmfPlayer::EmfPlayer(QPainter* painter, const QRectF& target, ByteView data, const EmfHeader& header)
    : GdiPlayer(painter, target), m_data(data), m_header(header)
{
    // This is the number of target units per reference-device pixel. A target 200 wide over a
    // device frame 100 wide gives 2. The tiny floor keeps an empty frame from causing a division
    // by zero.
    m_devicePixel = std::abs(target.width()) / std::max(1e-9, header.deviceFrame.width());
}

QTransform EmfPlayer::deviceToTarget() const
{
    const QRectF& f = m_header.deviceFrame;
    // Shifts the frame origin to zero, scales the frame onto the target, then moves it to the
    // target origin. For example, a frame at (10,10) sized 100 by 100 onto a target at (0,0) sized
    // 200 by 200 sends device point (60,60) to (50,50), then to (100,100).
    QTransform t = QTransform::fromTranslate(-f.x(), -f.y());
    t *= QTransform::fromScale(m_target.width() / f.width(), m_target.height() / f.height());
    t *= QTransform::fromTranslate(m_target.x(), m_target.y());
    return t;
}

QTransform EmfPlayer::pageTransform() const
{
    double sx = 1, sy = 1;
    const DcState& dc = m_dc;
    auto metric = [&](double mmPerUnit) {
        // The metric modes put the y axis upward, so sy is negative. Mode 3, for example, gives
        // 0.01 mm per unit times 3.78 pixels per mm, which is about 0.0378 pixels per unit.
        sx = mmPerUnit * m_header.pixelsPerMmX;
        sy = -mmPerUnit * m_header.pixelsPerMmY;
    };
    // A mode outside 2 to 8 keeps a unit scale of 1. Only the window and viewport origins then
    // move the page.
    switch (dc.mapMode) {
    case 2:
        metric(0.1);
        break;
    case 3:
        metric(0.01);
        break;
    case 4:
        metric(0.254);
        break;
    case 5:
        metric(0.0254);
        break;
    case 6:
        metric(25.4 / 1440);
        break;
    case 7:
    case 8: {
        // A zero window extent is treated as 1, so the division below cannot be by zero.
        const double wx = dc.windowExt.width() ? dc.windowExt.width() : 1;
        const double wy = dc.windowExt.height() ? dc.windowExt.height() : 1;
        sx = dc.viewportExt.width() / wx;
        sy = dc.viewportExt.height() / wy;
        // Mode 7 forces both axes onto the smaller of the two scales while keeping each sign. For
        // example, a viewport of 200 by 100 over a window of 100 by 100 gives 2 and 1, which
        // become 1 and 1.
        if (dc.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    default:
        break;
    }
    // The window origin is mapped onto the viewport origin: device = viewportOrg + (logical -
    // windowOrg) * scale.
    return QTransform(sx, 0, 0, sy, dc.viewportOrg.x() - dc.windowOrg.x() * sx,
                      dc.viewportOrg.y() - dc.windowOrg.y() * sy);
}

QTransform EmfPlayer::pageToTarget() const
{
    // With Qt's row-vector order, the page transform is applied first, then the device-to-target
    // mapping.
    return pageTransform() * deviceToTarget();
}

void EmfPlayer::play()
{
    std::size_t offset = 0;
    while (m_data.has(offset, 8)) {
        const std::uint32_t type = m_data.u32(offset), size = m_data.u32(offset + 4);
        // Sizes below 8 or not a multiple of 4 stop the walk, and so do records that run past the
        // data. Nothing after such a record is drawn.
        if (size < 8 || size % 4 != 0 || !m_data.has(offset, size))
            break; // a record that does not fit ends the drawing
        record(type, m_data.sub(offset, size));
        // Record type 14 ends the walk even if more bytes follow it.
        if (type == 14) // EOF
            break;
        offset += size;
    }
    // Runs once the walk stops, whether it ended at type 14, at a damaged record or at the end of
    // the data.
    flushPendingBitmap();
}

QPolygonF EmfPlayer::points(ByteView r, std::size_t countAt, std::size_t pointsAt, bool small) const
{
    QPolygonF out;
    std::uint32_t count = 0;
    const std::size_t step = small ? 4 : 8;
    // Checking has(pointsAt, 0) first keeps the subtraction from wrapping. Comparing the count
    // with a quotient avoids multiplying an untrusted count.
    if (!r.u32(countAt, count) || !r.has(pointsAt, 0) || count > (r.size() - pointsAt) / step)
        return out;
    out.reserve(qsizetype(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = pointsAt + std::size_t(i) * step;
        out << (small ? QPointF(r.i16(at), r.i16(at + 2)) : QPointF(r.i32(at), r.i32(at + 4)));
    }
    return out;
}

std::vector<QPolygonF> EmfPlayer::polyPoints(ByteView r, bool small) const
{
    std::vector<QPolygonF> out;
    std::uint32_t polys = 0, total = 0;
    // The polygon count is at 24, the total point count at 28, and one 32-bit count per polygon
    // follows from offset 32. A successful read at 28 implies the record is at least 32 bytes, so
    // r.size() - 32 cannot wrap.
    if (!r.u32(24, polys) || !r.u32(28, total) || polys > (r.size() - 32) / 4)
        return out;
    const std::size_t pointsAt = 32 + std::size_t(polys) * 4;
    const std::size_t step = small ? 4 : 8;
    // The total is bounded by the bytes after the count table, so the loop below never reads past
    // the record as long as the per-polygon counts stay within the total.
    if (!r.has(pointsAt, 0) || total > (r.size() - pointsAt) / step)
        return out;
    std::size_t next = 0;
    out.reserve(polys);
    for (std::uint32_t i = 0; i < polys; ++i) {
        const std::uint32_t n = r.u32(32 + std::size_t(i) * 4);
        // Polygons read before an overlong count are kept. With a total of 10 and counts 4, 4 and
        // 5, the first two polygons are returned and the third is dropped.
        if (n > total - next)
            break; // the counts claim more points than the record holds
        QPolygonF poly;
        poly.reserve(qsizetype(n));
        for (std::uint32_t k = 0; k < n; ++k, ++next) {
            const std::size_t at = pointsAt + next * step;
            poly << (small ? QPointF(r.i16(at), r.i16(at + 2)) : QPointF(r.i32(at), r.i32(at + 4)));
        }
        out.push_back(std::move(poly));
    }
    return out;
}

void EmfPlayer::createPen(ByteView r, bool extended)
{
    GdiObject o;
    o.type = GdiObject::Pen;
    if (extended) {
        if (!r.has(0, 48))
            return;
        o.pen.style = int(r.u32(28));
        o.pen.width = r.u32(32);
        o.pen.color = colorRef(r.u32(40));
        o.pen.null = r.u32(36) == 1; // BS_NULL
        const std::uint32_t entries = r.u32(48);
        // User dash entries are taken only when the low four style bits equal 7, there are at most
        // 16 entries, and all of them fit in the record. Otherwise no dash array is stored.
        if ((o.pen.style & 0x0f) == 7 && entries <= 16 && r.has(52, std::size_t(entries) * 4))
            for (std::uint32_t i = 0; i < entries; ++i)
                o.pen.dashes.push_back(r.u32(52 + 4 * std::size_t(i)));
        // Cosmetic pens are one pixel wide whatever the width says.
        if (!(o.pen.style & 0x00010000))
            o.pen.width = 0;
    } else {
        if (!r.has(0, 28))
            return;
        o.pen.style = int(r.u32(12));
        o.pen.width = r.i32(16);
        o.pen.color = colorRef(r.u32(24));
    }
    // The plain pen's width is read as signed, so a negative width becomes its magnitude.
    o.pen.width = std::abs(o.pen.width);
    storeObject(r.u32(8), o);
}

void EmfPlayer::createBrush(ByteView r)
{
    if (!r.has(0, 24))
        return;
    GdiObject o;
    o.type = GdiObject::Brush;
    const std::uint32_t style = r.u32(12);
    o.brush.color = colorRef(r.u32(16));
    o.brush.hatch = int(r.u32(20));
    // Style 1 gives no fill and style 2 a hatch. Every other style, including styles that would
    // carry a bitmap, falls back to a solid brush of the given colour.
    o.brush.kind = style == 1 ? GdiBrush::Null : style == 2 ? GdiBrush::Hatched : GdiBrush::Solid;
    storeObject(r.u32(8), o);
}

void EmfPlayer::createPatternBrush(ByteView r)
{
    if (!r.has(0, 32))
        return;
    GdiObject o;
    o.type = GdiObject::Brush;
    o.brush.kind = GdiBrush::Pattern;
    o.brush.color = Qt::gray;
    // The header and bits are located by offset and size pairs at 16/20 and 24/28, both relative
    // to the record start. A damaged bitmap leaves a null pattern with the gray colour.
    o.brush.pattern = decodeDib(r.sub(r.u32(16), r.u32(20)), r.sub(r.u32(24), r.u32(28)));
    // Large patterns are shrunk, keeping their aspect ratio. For example, 1024 by 512 becomes 256
    // by 128.
    if (o.brush.pattern.width() > 256 || o.brush.pattern.height() > 256)
        o.brush.pattern = o.brush.pattern.scaled(QSize(256, 256), Qt::KeepAspectRatio);
    storeObject(r.u32(8), o);
}

void EmfPlayer::createFont(ByteView r)
{
    if (!r.has(0, 12 + 28))
        return;
    GdiObject o;
    o.type = GdiObject::Font;
    o.font.height = r.i32(12);
    o.font.escapement = r.i32(20);
    o.font.weight = r.i32(28);
    o.font.italic = r.u8(32);
    o.font.underline = r.u8(33);
    o.font.strikeOut = r.u8(34);
    o.font.charset = r.u8(35);
    QString face;
    // The face name is at most 32 UTF-16 units starting at offset 40. It ends at the first NUL or
    // at the record's end, whichever comes first.
    for (std::size_t i = 0; i < 32 && r.has(40 + 2 * i, 2); ++i) {
        const char16_t c = r.u16(40 + 2 * i);
        if (!c)
            break;
        face.append(QChar(c));
    }
    o.font.face = face;
    storeObject(r.u32(8), o);
}

void EmfPlayer::textRecord(ByteView r, bool wide)
{
    if (!r.has(0, 76))
        return;
    const QPointF ref = pointAt(r, 36);
    const std::uint32_t count = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    const std::size_t unit = wide ? 2 : 1;
    // A count larger than the record itself is rejected before it is multiplied by the character
    // width.
    if (count > r.size() || !r.has(offString, std::size_t(count) * unit))
        return;
    QString text;
    if (count == 0) {
        // No characters: only the opaque rectangle, if any, is drawn.
    } else if (wide) {
        std::vector<char16_t> chars(count);
        // The characters are copied into an aligned buffer, because offString may leave them at an
        // odd address inside the record.
        std::memcpy(chars.data(), r.data() + offString, std::size_t(count) * 2);
        text = QString::fromUtf16(chars.data(), qsizetype(count));
    } else {
        text = decodeAnsi(r.data() + offString, count, m_dc.font.charset);
    }
    std::vector<double> dx;
    const bool pdy = options & 0x2000; // ETO_PDY: x and y advances in pairs
    // With the pair flag set, each character has 8 bytes of advances. Only the first 4 bytes, the
    // x advance, are read; the y advance is skipped.
    const std::size_t dxBytes = std::size_t(count) * (pdy ? 8 : 4);
    if (offDx && r.has(offDx, dxBytes)) {
        dx.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            dx.push_back(r.i32(offDx + std::size_t(i) * (pdy ? 8 : 4)));
    }
    std::optional<QRectF> rect;
    // The rectangle at offset 56 is used when either of the two option bits tested is set.
    // Otherwise textOut receives no rectangle.
    if (options & 0x6)
        rect = rectAt(r, 56);
    // Surrogate pairs count two characters but one advance; drop trailing advances.
    textOut(ref, text, dx, options, rect);
}

void EmfPlayer::bitBlt(ByteView r, std::uint32_t type)
{
    // Types 76 and 78 carry no source size. They use the destination size instead and need only
    // 100 bytes; the others read a source size at 100 and 104.
    const bool stretched = type != 76 && type != 78;
    if (!r.has(0, stretched ? 108 : 100))
        return;
    const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
    const std::uint32_t ropOrBlend = r.u32(40);
    const std::uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
    // A record without a bitmap draws a pattern with its raster operation only for types 76 and
    // 77. The other types then draw nothing.
    if (cbBmi == 0 || offBmi == 0) {
        if (type == 76 || type == 77)
            patBlt(dest, ropOrBlend);
        return;
    }
    const bool alphaBlend = type == 114;
    QImage image = decodeDib(r.sub(offBmi, cbBmi), r.sub(offBits, cbBits));
    if (image.isNull())
        return;
    QRectF source(r.i32(44), r.i32(48), stretched ? r.i32(100) : dest.width(),
                  stretched ? r.i32(104) : dest.height());
    std::uint32_t rasterOp = ropOrBlend;
    double opacity = 1.0;
    if (alphaBlend) {
        rasterOp = rop::SrcCopy;
        // For the alpha blend, bits 16 to 23 of the blend value hold the constant alpha. For
        // example, 0x00800000 gives 128 / 255, about 0.5 opacity.
        opacity = ((ropOrBlend >> 16) & 0xff) / 255.0;
    } else if (type == 116) { // TransparentBlt: the colour that stays transparent
        rasterOp = rop::SrcCopy;
        // Only the RGB part is compared. Matching pixels become fully transparent zero, and the
        // image is converted to ARGB32 first so it has an alpha channel.
        const QRgb key = colorRef(ropOrBlend).rgb();
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xffffff) == (key & 0xffffff))
                    line[x] = 0;
        }
    } else if (type == 78) {
        rasterOp = rop::SrcCopy; // MaskBlt: the mask is not applied
    }
    drawBitmap(image, dest, source, rasterOp, opacity);
}

void EmfPlayer::stretchDiBits(ByteView r)
{
    if (!r.has(0, 80))
        return;
    const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
    const std::uint32_t rasterOp = r.u32(68);
    const std::uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
    if (cbBmi == 0 || offBmi == 0) {
        patBlt(dest, rasterOp);
        return;
    }
    const ByteView info = r.sub(offBmi, cbBmi);
    const QImage image = decodeDib(info, r.sub(offBits, cbBits));
    if (image.isNull())
        return;
    // A header of at least 40 bytes with a positive height marks a bottom-up bitmap. Its source y
    // is flipped: height 100, ySrc 10 and cySrc 20 give 100 - 10 - 20 = 70.
    double ySrc = r.i32(36);
    const double cySrc = r.i32(44);
    // The source origin of a bottom-up bitmap counts from its last row.
    if (info.u32(0) >= 40 && info.i32(8) > 0)
        ySrc = image.height() - ySrc - cySrc;
    drawBitmap(image, dest, QRectF(r.i32(32), ySrc, r.i32(40), cySrc), rasterOp);
}

void EmfPlayer::setDiBitsToDevice(ByteView r)
{
    if (!r.has(0, 76))
        return;
    const std::uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
    const ByteView info = r.sub(offBmi, cbBmi);
    const QImage image = decodeDib(info, r.sub(offBits, cbBits));
    if (image.isNull())
        return;
    const double cx = r.i32(40), cy = r.i32(44);
    // The same bottom-up flip applies here as in stretchDiBits. The destination takes the source's
    // size, so no stretching happens, and the copy always uses SrcCopy.
    double ySrc = r.i32(36);
    if (info.u32(0) >= 40 && info.i32(8) > 0)
        ySrc = image.height() - ySrc - cy;
    drawBitmap(image, QRectF(r.i32(24), r.i32(28), cx, cy), QRectF(r.i32(32), ySrc, cx, cy), rop::SrcCopy);
}

void EmfPlayer::clipRegion(ByteView r)
{
    if (!r.has(0, 16))
        return;
    const std::uint32_t size = r.u32(8), mode = r.u32(12);
    // A missing or overlong region resets the clip only in mode 5. In any other mode such a record
    // is ignored.
    if (size == 0 || !r.has(16, size)) {
        if (mode == 5)
            resetClip();
        return;
    }
    // Clip regions are given in device pixels.
    const QPainterPath device = pathOfRects(regionRects(r.sub(16, size)), true);
    // The region is mapped with the device-to-target transform alone, not through the page or
    // world transform.
    combineClip(deviceToTarget().map(device), int(mode));
}

void EmfPlayer::fillRegion(ByteView r, std::uint32_t type)
{
    // The region data starts at 32 for type 71, at 40 for type 72 and at 28 otherwise. The
    // region's byte size is always read at 24.
    const std::size_t dataAt = type == 71 ? 32 : type == 72 ? 40 : 28;
    if (!r.has(0, dataAt))
        return;
    const std::uint32_t size = r.u32(24);
    const QPainterPath logical = pathOfRects(regionRects(r.sub(dataAt, size)), false);
    if (logical.isEmpty())
        return;
    // The DC is saved so that the brush and pen changed below can be put back. Only those two are
    // restored at the end.
    const DcState keep = m_dc;
    if (type != 74) {
        // Type 74 fills with the brush already selected. The other types name a brush at offset
        // 28; a set high bit means a stock object.
        const std::uint32_t brush = r.u32(28);
        if (brush & 0x80000000u)
            selectStockObject(brush & 0x7fffffffu);
        else if (const GdiObject* o = objectAt(brush))
            selectObject(*o);
    }
    // The pen is reset to a default and given the brush's colour, so the outline takes the brush
    // colour rather than the current pen.
    if (type == 72) { // FrameRgn: outline in the brush's colour
        m_dc.pen = GdiPen();
        m_dc.pen.color = m_dc.brush.color;
        drawShape(logical, false, true);
    } else {
        m_dc.pen.null = true;
        drawShape(logical, true, false);
    }
    m_dc.pen = keep.pen;
    m_dc.brush = keep.brush;
}

void EmfPlayer::gradientFill(ByteView r)
{
    if (!r.has(0, 36))
        return;
    const std::uint32_t nVer = r.u32(24), nTri = r.u32(28), mode = r.u32(32);
    // Vertices are 16 bytes each after a 36-byte header. The count is compared with a quotient so
    // the multiplication below cannot overflow.
    if (nVer > (r.size() - 36) / 16)
        return;
    const std::size_t meshAt = 36 + std::size_t(nVer) * 16;
    const std::size_t meshSize = mode == 2 ? 12 : 8;
    // A triangle entry holds three 32-bit vertex indices (12 bytes). A rectangle entry holds two
    // (8 bytes).
    if (nTri > (r.size() - meshAt) / meshSize)
        return;
    // Vertices are logical coordinates. Nothing is drawn when logicalToTarget fails the usable
    // test.
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    auto vertex = [&](std::uint32_t i, QPointF& p, QColor& c) {
        if (i >= nVer)
            return false;
        const std::size_t at = 36 + std::size_t(i) * 16;
        p = QPointF(r.i32(at), r.i32(at + 4));
        // Each colour channel is 16 bits and only its high byte is kept. For example, 0xff00
        // becomes 255.
        c = QColor(r.u16(at + 8) >> 8, r.u16(at + 10) >> 8, r.u16(at + 12) >> 8);
        return true;
    };
    for (std::uint32_t k = 0; k < nTri; ++k) {
        const std::size_t at = meshAt + std::size_t(k) * meshSize;
        QPointF p[3];
        QColor c[3];
        if (mode == 2) {
            if (!vertex(r.u32(at), p[0], c[0]) || !vertex(r.u32(at + 4), p[1], c[1]) ||
                !vertex(r.u32(at + 8), p[2], c[2]))
                continue;
            QPainterPath tri;
            tri.addPolygon(QPolygonF{p[0], p[1], p[2]});
            tri.closeSubpath();
            // Triangles get one flat colour, the mean of their three vertices. Red 255, 0 and 0
            // gives 85.
            const QColor mean((c[0].red() + c[1].red() + c[2].red()) / 3,
                              (c[0].green() + c[1].green() + c[2].green()) / 3,
                              (c[0].blue() + c[1].blue() + c[2].blue()) / 3);
            fillTargetPath(xf.map(tri), mean);
        } else {
            if (!vertex(r.u32(at), p[0], c[0]) || !vertex(r.u32(at + 4), p[1], c[1]))
                continue;
            QPainterPath rect;
            rect.addRect(QRectF(p[0], p[1]).normalized());
            // Mode 0 runs the gradient along x, from the first vertex to the second vertex's x at
            // the first vertex's y. Any other rectangle mode runs it along y.
            const QPointF end = mode == 0 ? QPointF(p[1].x(), p[0].y()) : QPointF(p[0].x(), p[1].y());
            QLinearGradient g(xf.map(p[0]), xf.map(end));
            g.setColorAt(0, c[0]);
            g.setColorAt(1, c[1]);
            fillTargetPath(xf.map(rect), QBrush(g));
        }
    }
}

void EmfPlayer::record(std::uint32_t type, ByteView r)
{
    // Short helpers for the many cases that read one field or check a minimum size. Each case
    // checks the size before reading, and a record too short for its type is skipped.
    auto i32 = [&](std::size_t at) { return r.i32(at); };
    auto need = [&](std::size_t bytes) { return r.has(0, bytes); };
    switch (type) {
    // Point records come in pairs of types: 2 to 6 carry 32-bit points and 85 to 89 carry 16-bit
    // points, both with the count at 24 and the points at 28.
    case 2:
        polyBezier(points(r, 24, 28, false), false);
        break;
    case 3:
        polygon(points(r, 24, 28, false));
        break;
    case 4:
        polyline(points(r, 24, 28, false));
        break;
    case 5:
        polyBezier(points(r, 24, 28, false), true);
        break;
    case 6:
        polylineTo(points(r, 24, 28, false));
        break;
    case 85:
        polyBezier(points(r, 24, 28, true), false);
        break;
    case 86:
        polygon(points(r, 24, 28, true));
        break;
    case 87:
        polyline(points(r, 24, 28, true));
        break;
    case 88:
        polyBezier(points(r, 24, 28, true), true);
        break;
    case 89:
        polylineTo(points(r, 24, 28, true));
        break;
    case 7:
        // Poly-poly records use the same 32-bit and 16-bit split: types 7 and 8 against 90 and 91.
        polyPolyline(polyPoints(r, false));
        break;
    case 8:
        polyPolygon(polyPoints(r, false));
        break;
    case 90:
        polyPolyline(polyPoints(r, true));
        break;
    case 91:
        polyPolygon(polyPoints(r, true));
        break;
    case 9:
        if (need(16))
            m_dc.windowExt = QSizeF(i32(8), i32(12));
        break;
    case 10:
        if (need(16))
            m_dc.windowOrg = QPointF(i32(8), i32(12));
        break;
    case 11:
        if (need(16))
            m_dc.viewportExt = QSizeF(i32(8), i32(12));
        break;
    case 12:
        if (need(16))
            m_dc.viewportOrg = QPointF(i32(8), i32(12));
        break;
    case 15:
        if (need(20))
            fillRect(QRectF(i32(8), i32(12), 1, 1), colorRef(r.u32(16)));
        break;
    // Only map modes 1 to 8 are accepted. Any other value leaves the current mode in place.
    case 17:
        if (need(12) && r.u32(8) >= 1 && r.u32(8) <= 8)
            m_dc.mapMode = int(r.u32(8));
        break;
    case 18:
        if (need(12))
            m_dc.bkOpaque = r.u32(8) == 2;
        break;
    case 19:
        if (need(12))
            m_dc.fillRule = r.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 22:
        if (need(12))
            m_dc.textAlign = r.u32(8);
        break;
    case 24:
        if (need(12))
            m_dc.textColor = colorRef(r.u32(8));
        break;
    case 25:
        if (need(12))
            m_dc.bkColor = colorRef(r.u32(8));
        break;
    case 26:
        if (need(16) && m_dc.clipped) {
            const QTransform xf = logicalToTarget();
            // Both the offset and the origin are mapped and then subtracted, so the translation of
            // the transform cancels out and only its scale and rotation act on the shift.
            const QPointF shift = xf.map(QPointF(i32(8), i32(12))) - xf.map(QPointF(0, 0));
            if (usable(xf))
                offsetClip(shift);
        }
        break;
    case 27:
        if (need(16))
            moveTo(pointAt(r, 8));
        break;
    case 54:
        if (need(16))
            lineTo(pointAt(r, 8));
        break;
    case 29:
        if (need(24))
            excludeClipRect(rectAt(r, 8));
        break;
    case 30:
        if (need(24))
            intersectClipRect(rectAt(r, 8));
        break;
    case 31:
    case 32:
        // Scales an extent by two ratios, x by the values at 8/12 and y by those at 16/20. For
        // example, a width of 100 times 3 / 2 becomes 150. A zero denominator skips the record.
        if (need(24) && i32(12) != 0 && i32(20) != 0) {
            QSizeF& ext = type == 31 ? m_dc.viewportExt : m_dc.windowExt;
            ext = QSizeF(ext.width() * i32(8) / i32(12), ext.height() * i32(16) / i32(20));
        }
        break;
    case 33:
        saveDc();
        break;
    case 34:
        if (need(12))
            restoreDc(i32(8));
        break;
    case 35:
    case 36: {
        if (!need(type == 35 ? 32 : 36))
            break;
        const QTransform x(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
        // Mode 1 resets the world transform to identity even when the given matrix is not usable.
        if (type == 36 && r.u32(32) == 1) {
            m_dc.world = QTransform();
            break;
        }
        if (!usable(x))
            break;
        QTransform next = x;
        if (type == 36) {
            const std::uint32_t mode = r.u32(32);
            // Mode 2 applies the new matrix before the current world, mode 3 after it, and mode 4
            // replaces it. Any other mode leaves the world unchanged.
            if (mode == 2)
                next = x * m_dc.world;
            else if (mode == 3)
                next = m_dc.world * x;
            else if (mode != 4)
                break;
        }
        // A combined matrix that fails the usable test is dropped, and the previous world is kept.
        if (usable(next))
            m_dc.world = next;
        break;
    }
    case 37:
        if (need(12)) {
            // A set high bit selects a stock object by the remaining bits. Otherwise the handle is
            // looked up in the object table, and unknown handles are ignored.
            const std::uint32_t h = r.u32(8);
            if (h & 0x80000000u)
                selectStockObject(h & 0x7fffffffu);
            else if (const GdiObject* o = objectAt(h))
                selectObject(*o);
        }
        break;
    case 38:
        createPen(r, false);
        break;
    case 95:
        createPen(r, true);
        break;
    case 39:
        createBrush(r);
        break;
    case 93:
    case 94:
        createPatternBrush(r);
        break;
    case 40:
        if (need(12))
            deleteObject(r.u32(8));
        break;
    case 41:
        if (need(28)) {
            const QPointF c = pointAt(r, 8);
            // The radius is an unsigned value. Non-finite angles or a radius above 1e9 skip the
            // record, and the sweep is clamped to one full turn either way.
            const double radius = r.u32(16), start = r.f32(20), sweep = r.f32(24);
            if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e9)
                break;
            // The path starts at the current position. Qt's arcTo then draws a line from there to
            // the arc's start, so the line and arc are stroked together.
            QPainterPath p;
            p.moveTo(m_dc.current);
            p.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), start,
                    std::clamp<double>(sweep, -360, 360));
            // The current position moves to the end of the arc, so later line records continue
            // from there.
            m_dc.current = p.currentPosition();
            drawShape(p, false, true);
        }
        break;
    case 42:
        if (need(24))
            ellipse(rectAt(r, 8));
        break;
    case 43:
        if (need(24))
            rectangle(rectAt(r, 8));
        break;
    case 44:
        if (need(32))
            roundRect(rectAt(r, 8), QSizeF(i32(24), i32(28)));
        break;
    case 45:
    case 46:
    case 47:
    case 55:
        if (need(40)) {
            const ArcKind kind = type == 45   ? ArcKind::Arc
                                 : type == 46 ? ArcKind::Chord
                                 : type == 47 ? ArcKind::Pie
                                              : ArcKind::ArcTo;
            arc(kind, rectAt(r, 8), pointAt(r, 24), pointAt(r, 32));
        }
        break;
    case 56:
    case 92: { // PolyDraw: points with a type byte each
        const bool small = type == 92;
        const QPolygonF pts = points(r, 24, 28, small);
        // One type byte per point follows the points. The records are 16-bit for type 92 and
        // 32-bit for type 56.
        const std::size_t typesAt = 28 + std::size_t(pts.size()) * (small ? 4 : 8);
        if (!r.has(typesAt, std::size_t(pts.size())))
            break;
        for (int i = 0; i < pts.size(); ++i) {
            const std::uint8_t t = r.u8(typesAt + std::size_t(i));
            // Bits 1 and 2 both set start a new figure. Bit 2 alone takes three points as a Bézier
            // when they are present; otherwise a line is drawn. Bit 0 closes the figure after the
            // point.
            if ((t & 0x6) == 0x6) {
                moveTo(pts[i]);
            } else if ((t & 0x6) == 0x4 && i + 2 < pts.size()) {
                polyBezier(QPolygonF{pts[i], pts[i + 1], pts[i + 2]}, true);
                i += 2;
            } else {
                lineTo(pts[i]);
            }
            if (t & 1)
                closeFigure();
        }
        break;
    }
    case 57:
        if (need(12))
            m_dc.clockwiseArcs = r.u32(8) == 2;
        break;
    case 59:
        beginPath();
        break;
    case 60:
        endPath();
        break;
    case 61:
        closeFigure();
        break;
    case 62:
        strokeAndFillPath(true, false);
        break;
    case 63:
        strokeAndFillPath(true, true);
        break;
    case 64:
        strokeAndFillPath(false, true);
        break;
    case 67:
        if (need(12))
            selectClipPath(int(r.u32(8)));
        break;
    case 68:
        abortPath();
        break;
    case 71:
    case 72:
    case 74:
        fillRegion(r, type);
        break;
    case 75:
        clipRegion(r);
        break;
    case 76:
    case 77:
    case 78:
    case 114:
    case 116:
        bitBlt(r, type);
        break;
    case 80:
        setDiBitsToDevice(r);
        break;
    case 81:
        stretchDiBits(r);
        break;
    case 82:
        createFont(r);
        break;
    case 83:
        textRecord(r, false);
        break;
    case 84:
        textRecord(r, true);
        break;
    case 118:
        gradientFill(r);
        break;
    case 70:
        comment(r);
        break;
    // Type numbers not listed here are ignored without changing the drawing state.
    default:
        break; // header, palettes and the rest
    }
}

} // namespace metafile
