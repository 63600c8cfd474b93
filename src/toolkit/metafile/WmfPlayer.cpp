// WMF records onto a painter; every parameter is read through ByteView.
#include "toolkit/metafile/WmfPlayer.h"

#include "toolkit/metafile/Dib.h"

#include <QPainter>

#include <cmath>

namespace metafile {
namespace {

// The first four bytes of a placeable WMF. When they are present, readWmfHeader expects a 22-byte
// placeable header and reads the standard header after it.
constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
// The upper limit for a declared width or height. sane() rejects anything above it, and anything
// below one hundredth of a millimetre.
constexpr double MaxHimetric = 1000000; // 10 m

// Parameter i (16 bits) of a record; records keep their parameters after the
// 6-byte record header.
std::int16_t p(ByteView r, std::size_t i) { return r.i16(6 + 2 * i); }

// Map modes 2 to 6 have fixed physical units (see himetricPerUnit). Mode 1 and every other value
// are sized as 96-dpi pixels.
bool metricMode(int mode) { return mode >= 2 && mode <= 6; }

// Himetric (0.01 mm) per logical unit. For example, 1000 units in mode 4 give 2540 himetric, which
// is 25.4 mm. Any non-metric mode counts one 96-dpi pixel, about 26.46 himetric.
double himetricPerUnit(int mode)
{
    switch (mode) {
    case 2: return 10.0;          // 0.1 mm
    case 3: return 1.0;           // 0.01 mm
    case 4: return 2.54;          // 0.01 inch
    case 5: return 0.254;         // 0.001 inch
    case 6: return 2540.0 / 1440; // twips
    default: return 2540.0 / 96;
    }
}

// NaN and infinities fail isfinite(), so only real sizes from 1 to MaxHimetric pass.
bool sane(double v) { return std::isfinite(v) && v >= 1 && v <= MaxHimetric; }

// Window extents as 96-dpi pixels; pictures over 50 cm are fitted to 15 cm.
void pixelSize(double w, double h, double& wHim, double& hHim)
{
    // For example, 960 × 480 units give 25400 × 12700 himetric, which is kept. 2400 × 1200 give
    // 63500 × 31750, which is over 50000, so both are scaled by 15000 / 63500 to 15000 × 7500.
    wHim = w * 2540.0 / 96;
    hHim = h * 2540.0 / 96;
    const double longSide = std::max(wHim, hHim);
    if (longSide > 50000) {
        wHim = wHim * 15000 / longSide;
        hHim = hHim * 15000 / longSide;
    }
}

} // namespace

// Finds the picture size from the first source that works. That is the placeable box, then the
// first non-zero window extent in the records, and last a measuring playback. It fills h.frame,
// the logical rectangle pageToTarget maps onto the target. It returns false when the standard
// header is missing or the size is not sane.
bool readWmfHeader(ByteView data, WmfHeader& h)
{
    std::size_t at = 0;
    bool placeable = false;
    QRectF box;
    int unitsPerInch = 0;
    std::uint32_t key = 0;
    if (data.u32(0, key) && key == PlaceableKey) {
        // The whole placeable header must fit before any of its fields is read.
        if (!data.has(0, 22))
            return false;
        placeable = true;
        // The two corners are signed 16-bit values. normalized() gives a positive width and height
        // even when the corners are swapped.
        box = QRectF(QPointF(data.i16(6), data.i16(8)), QPointF(data.i16(10), data.i16(12))).normalized();
        unitsPerInch = data.u16(14);
        at = 22;
    }
    std::uint16_t type = 0, headerWords = 0;
    // A standard header has type 1 or 2, declares 9 header words and must have all 18 bytes
    // present.
    if (!data.u16(at, type) || (type != 1 && type != 2) || !data.u16(at + 2, headerWords) || headerWords != 9 ||
        !data.has(at, 18))
        return false;
    // The declared object count only sizes a reservation in the constructor.
    h.objectCount = data.u16(at + 10);
    h.recordsAt = at + 18;

    // The first window origin and extent and the map mode, from the records.
    bool haveExt = false;
    QPointF org;
    QSizeF ext;
    int mapMode = 1;
    // Origin and extent are taken only until a non-zero extent is found. A later map-mode record
    // still overrides the map mode.
    for (std::size_t off = h.recordsAt; data.has(off, 6);) {
        const std::uint32_t words = data.u32(off);
        const std::uint16_t fn = data.u16(off + 4);
        // These are the same stop conditions play() uses: a zero function, fewer than three words,
        // or a record that runs past the data.
        if (words < 3 || !data.has(off, std::size_t(words) * 2) || fn == 0)
            break;
        const ByteView r = data.sub(off, std::size_t(words) * 2);
        // These records store y before x, so p(r, 1) is x.
        if (fn == 0x020B && r.has(0, 10) && !haveExt)
            org = QPointF(p(r, 1), p(r, 0));
        else if (fn == 0x020C && r.has(0, 10) && !haveExt) {
            ext = QSizeF(p(r, 1), p(r, 0));
            // A zero extent does not count, so a later extent record can still be used.
            haveExt = ext.width() != 0 && ext.height() != 0;
        } else if (fn == 0x0104 && r.has(0, 8))
            mapMode = p(r, 0);
        off += std::size_t(words) * 2;
    }

    double wHim = 0, hHim = 0;
    // For example, a box 1440 wide at 1440 units per inch gives 2540 himetric. The frame is set
    // even if the size then fails sane(); the fallbacks below overwrite it.
    if (placeable && unitsPerInch > 0 && box.width() > 0 && box.height() > 0) {
        wHim = std::round(box.width() * 2540.0 / unitsPerInch);
        hHim = std::round(box.height() * 2540.0 / unitsPerInch);
        h.frame = box;
        if (sane(wHim) && sane(hHim)) {
            h.widthHimetric = int(wHim);
            h.heightHimetric = int(hHim);
            return true;
        }
    }
    if (haveExt) {
        const double w = std::abs(ext.width()), hh = std::abs(ext.height());
        // For example, an extent of 2000 × 1000 in mode 2 gives 20000 × 10000 himetric.
        if (metricMode(mapMode)) {
            wHim = w * himetricPerUnit(mapMode);
            hHim = hh * himetricPerUnit(mapMode);
            // Metric modes count y upwards from the origin.
            h.frame = QRectF(org.x(), org.y(), ext.width(), -std::abs(ext.height()));
        } else {
            // In the pixel case the frame keeps the extent's own signs, so a negative extent flips
            // the picture.
            pixelSize(w, hh, wHim, hHim);
            h.frame = QRectF(org, ext);
        }
    } else {
        // No window: the bounding box of what the records draw.
        WmfHeader probe = h;
        probe.frame = QRectF();
        WmfPlayer measure(nullptr, QRectF(), data, probe);
        measure.play();
        const QRectF drawn = measure.boundsDrawn();
        // Written as !(x > 0) so that NaN bounds are rejected too.
        if (!(drawn.width() > 0) || !(drawn.height() > 0))
            return false;
        pixelSize(drawn.width(), drawn.height(), wHim, hHim);
        h.frame = drawn;
    }
    // Rounding comes before the check, so 0.6 himetric becomes 1 and passes.
    wHim = std::round(wHim);
    hHim = std::round(hHim);
    if (!sane(wHim) || !sane(hHim))
        return false;
    h.widthHimetric = int(wHim);
    h.heightHimetric = int(hHim);
    return true;
}

// A null frame puts the player in measuring mode; readWmfHeader uses this to find the bounds.
WmfPlayer::WmfPlayer(QPainter* painter, const QRectF& target, ByteView data, const WmfHeader& header)
    : GdiPlayer(painter, target), m_data(data), m_header(header), m_measuring(header.frame.isNull())
{
    // Capped so that a huge declared object count cannot reserve a huge table up front.
    m_objects.reserve(std::min<std::size_t>(header.objectCount, 4096));
    // One 96-dpi pixel of the declared width, in target units. For example, 2540 himetric is 96
    // pixels, so a target 192 units wide gives 2. A zero width falls back to 1.
    const double pixels = header.widthHimetric * 96.0 / 2540;
    m_devicePixel = pixels > 0 ? std::abs(target.width()) / pixels : 1.0;
}

// Maps the window onto the target rectangle. The header frame is used until a window record sets
// the window.
QTransform WmfPlayer::pageToTarget() const
{
    if (m_measuring)
        return QTransform(); // logical units, to find the bounding box
    QPointF org = m_header.frame.topLeft();
    QSizeF ext = m_header.frame.size();
    if (m_dc.windowSet) {
        org = m_dc.windowOrg;
        ext = m_dc.windowExt;
        // Metric modes count y upwards, so a negative height makes the transform flip y.
        if (metricMode(m_dc.mapMode))
            ext.setHeight(-std::abs(ext.height()));
    }
    if (ext.width() == 0 || ext.height() == 0)
        return QTransform(0, 0, 0, 0, 0, 0); // unusable: nothing is drawn
    const double sx = m_target.width() / ext.width(), sy = m_target.height() / ext.height();
    // For example, origin (0, 0), extent (1000, −500) and target (0, 0, 200, 100) give sx 0.2 and
    // sy −0.2. Logical y −500 then lands at target y 100.
    return QTransform(sx, 0, 0, sy, m_target.x() - org.x() * sx, m_target.y() - org.y() * sy);
}

void WmfPlayer::play()
{
    std::size_t off = m_header.recordsAt;
    while (m_data.has(off, 6)) {
        const std::uint32_t words = m_data.u32(off);
        const std::uint16_t fn = m_data.u16(off + 4);
        // The words > size/2 test rejects a record length that could not fit, before words * 2 is
        // formed.
        if (fn == 0 || words < 3 || words > m_data.size() / 2 || !m_data.has(off, std::size_t(words) * 2))
            break; // end of file, or a record that does not fit
        record(fn, m_data.sub(off, std::size_t(words) * 2));
        off += std::size_t(words) * 2;
    }
    // A bitmap may still be held back after the last record; it is drawn here.
    flushPendingBitmap();
}

void WmfPlayer::addObject(GdiObject object)
{
    // Uses the lowest free slot that firstFreeObject() gives, so the later record indices match
    // the table.
    storeObject(firstFreeObject(), std::move(object));
}

QPolygonF WmfPlayer::points(ByteView r, std::size_t countAt) const
{
    QPolygonF out;
    std::uint16_t count = 0;
    // The count is followed by x, y pairs of 4 bytes each. A count larger than the remaining bytes
    // allow gives an empty polygon. For example, a 26-byte record with the count at offset 6 holds
    // at most (26 − 8) / 4 = 4 points.
    if (!r.u16(countAt, count) || std::size_t(count) > (r.size() - countAt - 2) / 4)
        return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out << QPointF(r.i16(countAt + 2 + 4 * i), r.i16(countAt + 4 + 4 * i));
    return out;
}

void WmfPlayer::polyPolygonRecord(ByteView r)
{
    std::uint16_t polys = 0;
    // Layout: the polygon count at offset 6, then one point count per polygon, then all the points
    // one after another.
    if (!r.u16(6, polys) || std::size_t(polys) * 2 > r.size() - 8)
        return;
    std::size_t at = 8 + std::size_t(polys) * 2;
    std::vector<QPolygonF> all;
    all.reserve(polys);
    for (std::size_t i = 0; i < polys; ++i) {
        const std::uint16_t n = r.u16(8 + 2 * i);
        // A polygon whose points do not fit ends the list. The polygons read before it are still
        // drawn.
        if (!r.has(at, std::size_t(n) * 4))
            break;
        QPolygonF poly;
        poly.reserve(n);
        for (std::size_t k = 0; k < n; ++k, at += 4)
            poly << QPointF(r.i16(at), r.i16(at + 2));
        all.push_back(std::move(poly));
    }
    polyPolygon(all);
}

void WmfPlayer::textOutRecord(ByteView r, bool extended)
{
    std::vector<double> dx;
    std::optional<QRectF> rect;
    if (!extended) {
        const std::uint16_t count = r.u16(6);
        // The string is padded to an even length. For example, 5 characters take 6 bytes, so y is
        // at offset 14 and x at offset 16.
        const std::size_t padded = (std::size_t(count) + 1) & ~std::size_t(1);
        if (!r.has(8, padded + 4))
            return;
        const QString text = decodeAnsi(r.data() + 8, count, m_dc.font.charset);
        const QPointF at(r.i16(8 + padded + 2), r.i16(8 + padded));
        textOut(at, text, dx, 0, rect);
        return;
    }
    if (!r.has(0, 14))
        return;
    const QPointF at(p(r, 1), p(r, 0));
    const std::uint16_t count = r.u16(10), options = r.u16(12);
    std::size_t strAt = 14;
    // When option bit 0x2 or 0x4 is set, a rectangle of four values comes before the string and is
    // passed on to textOut.
    if (options & 0x6) {
        if (!r.has(14, 8))
            return;
        rect = QRectF(QPointF(r.i16(14), r.i16(16)), QPointF(r.i16(18), r.i16(20)));
        strAt = 22;
    }
    if (!r.has(strAt, count))
        return;
    const QString text = decodeAnsi(r.data() + strAt, count, m_dc.font.charset);
    // The dx array follows the even-padded string. It is used only when all count entries fit;
    // otherwise dx stays empty.
    const std::size_t dxAt = strAt + ((std::size_t(count) + 1) & ~std::size_t(1));
    if (r.has(dxAt, std::size_t(count) * 2)) {
        dx.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            dx.push_back(r.i16(dxAt + 2 * i));
    }
    textOut(at, text, dx, options, rect);
}

void WmfPlayer::dibRecord(std::uint16_t fn, ByteView r)
{
    // The blit records that carry no bitmap are exactly 12 or 14 words long. Those become pattern
    // fills instead of bitmap draws.
    const std::uint32_t words = std::uint32_t(r.size() / 2);
    const std::uint32_t rasterOp = r.u32(6);
    QRectF dest, source;
    std::size_t dibAt = 0;
    bool bottomUpAdjust = true;
    switch (fn) {
    case 0x0940: // DIBBITBLT
        if (words == 12u) {
            // The parameters are read as x, y, width, height, in that order.
            patBlt(QRectF(p(r, 8), p(r, 7), p(r, 6), p(r, 5)), rasterOp);
            return;
        }
        // A plain blit copies at the same size, so source and destination share one width and
        // height.
        source = QRectF(p(r, 3), p(r, 2), p(r, 5), p(r, 4));
        dest = QRectF(p(r, 7), p(r, 6), p(r, 5), p(r, 4));
        dibAt = 22;
        break;
    case 0x0B41: // DIBSTRETCHBLT
        if (words == 14u) {
            patBlt(QRectF(p(r, 10), p(r, 9), p(r, 8), p(r, 7)), rasterOp);
            return;
        }
        source = QRectF(p(r, 5), p(r, 4), p(r, 3), p(r, 2));
        dest = QRectF(p(r, 9), p(r, 8), p(r, 7), p(r, 6));
        dibAt = 26;
        break;
    case 0x0F43: // STRETCHDIB
        source = QRectF(p(r, 6), p(r, 5), p(r, 4), p(r, 3));
        dest = QRectF(p(r, 10), p(r, 9), p(r, 8), p(r, 7));
        dibAt = 28;
        break;
    case 0x0D33: // SETDIBTODEV
        source = QRectF(p(r, 4), p(r, 3), p(r, 6), p(r, 5));
        dest = QRectF(p(r, 8), p(r, 7), p(r, 6), p(r, 5));
        dibAt = 24;
        break;
    default: return;
    }
    // The packed DIB must have at least its 4-byte header size before it is decoded.
    if (!r.has(dibAt, 4))
        return;
    const ByteView dib = r.sub(dibAt, r.size() - dibAt);
    const QImage image = decodePackedDib(dib);
    if (image.isNull())
        return;
    // A bottom-up DIB (header of 40 bytes or more, positive height) counts the source y from its
    // last row. For example, image height 100 with source top 10 and height 20 gives top 70.
    if (bottomUpAdjust && dib.u32(0) >= 40 && dib.i32(8) > 0)
        source.moveTop(image.height() - source.top() - source.height());
    // This record type is always drawn as a plain copy, whatever its first parameter holds.
    drawBitmap(image, dest, source, fn == 0x0D33 ? rop::SrcCopy : rasterOp);
}

void WmfPlayer::record(std::uint16_t fn, ByteView r)
{
    // need(n) is true when n 16-bit parameters fit after the 6-byte record header.
    auto need = [&](std::size_t params) { return r.has(6, params * 2); };
    switch (fn) {
    case 0x0103:
        if (need(1))
            m_dc.bkOpaque = p(r, 0) == 2;
        break;
    case 0x0104:
        // Map modes outside 1 to 8 leave the current mode unchanged.
        if (need(1) && p(r, 0) >= 1 && p(r, 0) <= 8)
            m_dc.mapMode = p(r, 0);
        break;
    case 0x0107:
        if (need(1))
            m_dc.fillRule = p(r, 0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 0x012E:
        if (need(1))
            m_dc.textAlign = r.u16(6);
        break;
    case 0x0201:
        if (need(2))
            m_dc.bkColor = colorRef(r.u32(6));
        break;
    case 0x0209:
        if (need(2))
            m_dc.textColor = colorRef(r.u32(6));
        break;
    case 0x020B:
        if (need(2)) {
            if (!m_dc.windowSet)
                m_dc.windowExt = m_header.frame.size();
            m_dc.windowOrg = QPointF(p(r, 1), p(r, 0));
            m_dc.windowSet = true;
        }
        break;
    case 0x020C:
        if (need(2)) {
            if (!m_dc.windowSet)
                m_dc.windowOrg = m_header.frame.topLeft();
            m_dc.windowExt = QSizeF(p(r, 1), p(r, 0));
            m_dc.windowSet = true;
        }
        break;
    case 0x020F:
        // An offset applies only once a window exists; before that it is ignored.
        if (need(2) && m_dc.windowSet)
            m_dc.windowOrg += QPointF(p(r, 1), p(r, 0));
        break;
    case 0x0410:
        // Scales the extent by x numerator p3 / denominator p2 and y numerator p1 / denominator
        // p0, in doubles. For example, width 1000 scaled by 3/2 gives 1500. Zero denominators skip
        // the record.
        if (need(4) && m_dc.windowSet && p(r, 0) != 0 && p(r, 2) != 0)
            m_dc.windowExt = QSizeF(m_dc.windowExt.width() * p(r, 3) / p(r, 2),
                                    m_dc.windowExt.height() * p(r, 1) / p(r, 0));
        break;
    case 0x0213:
        if (need(2))
            lineTo(QPointF(p(r, 1), p(r, 0)));
        break;
    case 0x0214:
        if (need(2))
            moveTo(QPointF(p(r, 1), p(r, 0)));
        break;
    case 0x0324: polygon(points(r, 6)); break;
    case 0x0325: polyline(points(r, 6)); break;
    case 0x0538: polyPolygonRecord(r); break;
    case 0x041B:
    case 0x0418:
        if (need(4)) {
            // The parameters are stored bottom, right, top, left, so the first corner comes from
            // p3 and p2.
            const QRectF box(QPointF(p(r, 3), p(r, 2)), QPointF(p(r, 1), p(r, 0)));
            fn == 0x041B ? rectangle(box) : ellipse(box);
        }
        break;
    case 0x061C:
        if (need(6))
            roundRect(QRectF(QPointF(p(r, 5), p(r, 4)), QPointF(p(r, 3), p(r, 2))), QSizeF(p(r, 1), p(r, 0)));
        break;
    case 0x0817:
    case 0x081A:
    case 0x0830:
        if (need(8)) {
            // Any case not matched is 0x0830, which becomes a chord.
            const ArcKind kind = fn == 0x0817 ? ArcKind::Arc : fn == 0x081A ? ArcKind::Pie : ArcKind::Chord;
            arc(kind, QRectF(QPointF(p(r, 7), p(r, 6)), QPointF(p(r, 5), p(r, 4))), QPointF(p(r, 3), p(r, 2)),
                QPointF(p(r, 1), p(r, 0)));
        }
        break;
    case 0x041F:
        if (need(4))
            fillRect(QRectF(p(r, 3), p(r, 2), 1, 1), colorRef(r.u32(6)));
        break;
    case 0x001E: saveDc(); break;
    case 0x0127:
        if (need(1))
            restoreDc(p(r, 0));
        break;
    case 0x02FA:
        if (need(5)) {
            GdiObject o;
            o.type = GdiObject::Pen;
            o.pen.style = r.u16(6);
            // The pen width is taken as a magnitude, so a negative width gives the same pen.
            o.pen.width = std::abs(p(r, 1));
            o.pen.color = colorRef(r.u32(12));
            addObject(o);
        }
        break;
    case 0x02FC:
        if (need(3)) {
            GdiObject o;
            o.type = GdiObject::Brush;
            const std::uint16_t style = r.u16(6);
            o.brush.color = colorRef(r.u32(8));
            o.brush.hatch = r.u16(12);
            // Style 1 is null and 2 is hatched. Every other style, including pattern styles, is
            // drawn solid in the brush colour.
            o.brush.kind = style == 1 ? GdiBrush::Null : style == 2 ? GdiBrush::Hatched : GdiBrush::Solid;
            addObject(o);
        }
        break;
    case 0x0142: {
        GdiObject o;
        o.type = GdiObject::Brush;
        o.brush.kind = GdiBrush::Pattern;
        o.brush.color = Qt::gray;
        if (r.has(10, 4)) {
            o.brush.pattern = decodePackedDib(r.sub(10, r.size() - 10));
            // Large patterns are scaled down to fit 256 × 256, keeping their aspect ratio.
            if (o.brush.pattern.width() > 256 || o.brush.pattern.height() > 256)
                o.brush.pattern = o.brush.pattern.scaled(QSize(256, 256), Qt::KeepAspectRatio);
        }
        addObject(o);
        break;
    }
    case 0x01F9: { // pattern brush from an old-style bitmap: drawn grey
        GdiObject o;
        o.type = GdiObject::Brush;
        o.brush.color = Qt::gray;
        addObject(o);
        break;
    }
    case 0x02FB: {
        GdiObject o;
        o.type = GdiObject::Font;
        if (need(9)) {
            o.font.height = p(r, 0);
            o.font.escapement = p(r, 2);
            o.font.weight = p(r, 4);
            o.font.italic = r.u8(16);
            o.font.underline = r.u8(17);
            o.font.strikeOut = r.u8(18);
            o.font.charset = r.u8(19);
            QByteArray face;
            // The face is at most 32 bytes, ending at the first NUL or the end of the record.
            for (std::size_t i = 24; i < 24 + 32 && r.has(i, 1) && r.u8(i); ++i)
                face.append(char(r.u8(i)));
            // The face name is always decoded with charset 0, not with the font's own charset.
            o.font.face = decodeAnsi(face.constData(), std::size_t(face.size()), 0);
        }
        addObject(o);
        break;
    }
    case 0x00F7: { // palette: takes a slot, not drawn
        GdiObject o;
        o.type = GdiObject::Other;
        // Storing a placeholder keeps later object indices matching the file's numbering.
        addObject(o);
        break;
    }
    case 0x06FF: {
        GdiObject o;
        o.type = GdiObject::Region;
        // Only the region's bounding box is kept, so clipping to a region clips to that rectangle.
        if (r.has(20, 8))
            o.region = QRectF(QPointF(r.i16(20), r.i16(22)), QPointF(r.i16(24), r.i16(26))).normalized();
        addObject(o);
        break;
    }
    case 0x012D:
        if (need(1)) {
            const std::uint16_t index = r.u16(6);
            // A missing index is ignored. A region replaces the whole clip with its box; any other
            // object is selected into the state.
            if (const GdiObject* o = objectAt(index)) {
                if (o->type == GdiObject::Region) {
                    resetClip();
                    intersectClipRect(o->region);
                } else {
                    selectObject(*o);
                }
            }
        }
        break;
    case 0x012C:
        if (need(1)) {
            const GdiObject* o = objectAt(r.u16(6));
            // The clip is reset even when the index is invalid or names a non-region object.
            resetClip();
            if (o && o->type == GdiObject::Region)
                intersectClipRect(o->region);
        }
        break;
    case 0x01F0:
        if (need(1))
            deleteObject(r.u16(6));
        break;
    case 0x0415:
    case 0x0416:
        if (need(4)) {
            const QRectF box(QPointF(p(r, 3), p(r, 2)), QPointF(p(r, 1), p(r, 0)));
            // 0x0416 intersects the clip with the box; 0x0415 excludes the box from it.
            fn == 0x0416 ? intersectClipRect(box) : excludeClipRect(box);
        }
        break;
    case 0x0521: textOutRecord(r, false); break;
    case 0x0A32: textOutRecord(r, true); break;
    case 0x061D:
        if (need(6))
            patBlt(QRectF(p(r, 5), p(r, 4), p(r, 3), p(r, 2)), r.u32(6));
        break;
    case 0x0922: // BITBLT / STRETCHBLT without a bitmap fill with the brush
        // Only the exact bitmap-less size is handled; blits that carry a bitmap of this type are
        // skipped.
        if (r.size() / 2 == 12u)
            patBlt(QRectF(p(r, 8), p(r, 7), p(r, 6), p(r, 5)), r.u32(6));
        break;
    case 0x0B23:
        if (r.size() / 2 == 14u)
            patBlt(QRectF(p(r, 10), p(r, 9), p(r, 8), p(r, 7)), r.u32(6));
        break;
    case 0x0940:
    case 0x0B41:
    case 0x0F43:
    case 0x0D33: dibRecord(fn, r); break;
    default: break; // escapes, palettes, mapper flags and the rest
    }
}

} // namespace metafile
