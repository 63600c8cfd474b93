// Shared GDI drawing state and primitives of the WMF and EMF players.
#include "toolkit/metafile/GdiPlayer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cmath>

namespace metafile
{
namespace
{

// storeObject drops any index at or past this, so the object table never grows beyond 65536 slots,
// however large an index a record asks for.
constexpr std::size_t MaxObjects = 65536;
// Once this many states are held, saveDc pushes nothing, so a later numbered restore counts only
// the states that were actually stored.
constexpr std::size_t MaxSavedStates = 10000;
// Text-align bits tested against m_dc.textAlign in textOut. TaCenter includes the TaRight bit, so
// masking with it yields 0 (left), 2 (right) or 6 (centre). TaBaseline includes the TaBottom bit,
// so baseline is tested first, by full equality.
constexpr std::uint32_t TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaBottom = 8, TaBaseline = 24;
// Text output option bits: EtoOpaque fills the given rectangle with the background colour and
// EtoClipped limits the text to that rectangle; both apply only when a rectangle is passed.
constexpr std::uint32_t EtoOpaque = 2, EtoClipped = 4;

// Length of the image of a unit step along one axis. For a 30° rotation scaled by 2, the x row is
// (2cos30, 2sin30) and its length is 2, so font heights and spacing scale the same way under any
// rotation.
double axisScale(const QTransform& t, bool vertical)
{
    return vertical ? std::hypot(t.m21(), t.m22()) : std::hypot(t.m11(), t.m12());
}

// False if any coordinate or size is NaN or infinite; noteBounds and drawBitmap use it to drop
// unusable geometry.
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Tolerance is 1 unit or 1% of a's larger side, whichever is more. For a 400×300 rectangle it is
// 4, so every edge within 4 units counts as the same place; drawBitmap uses this to pair a mask
// with its image.
bool nearlySame(const QRectF& a, const QRectF& b)
{
    const double tol = std::max(1.0, 0.01 * std::max(std::abs(a.width()), std::abs(a.height())));
    return std::abs(a.left() - b.left()) <= tol && std::abs(a.top() - b.top()) <= tol &&
           std::abs(a.right() - b.right()) <= tol && std::abs(a.bottom() - b.bottom()) <= tol;
}

} // namespace

// Hatch indices 0-5 map to Qt line patterns; any other value falls back to a solid fill rather
// than failing.
Qt::BrushStyle GdiHatchStyle(int hatch)
{
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    case 5:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

// Saves the painter once so the destructor can restore it; m_base is the transform from target
// coordinates to the device, and applyClip depends on this saved level being present.
GdiPlayer::GdiPlayer(QPainter* painter, const QRectF& target) : m_painter(painter), m_target(target)
{
    if (m_painter) {
        m_painter->save();
        m_base = m_painter->transform();
        applyClip();
    }
}

// applyClip always restores and saves again, so the stack depth stays at one; this restore returns
// the painter to exactly its state before playback.
GdiPlayer::~GdiPlayer()
{
    if (m_painter)
        m_painter->restore();
}

// Rejects transforms that have a non-finite entry, an entry above 1e12, or |determinant| ≤ 1e-24,
// which would collapse shapes or yield NaN geometry. For example, a uniform scale of 1e-13 gives a
// determinant of 1e-26 and is refused; callers then skip the drawing.
bool GdiPlayer::usable(const QTransform& t)
{
    const double v[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double x : v)
        if (!std::isfinite(x) || std::abs(x) > 1e12)
            return false;
    const double det = t.determinant();
    return std::isfinite(det) && std::abs(det) > 1e-24;
}

// Builds extents while drawing() is false. A null m_bounds is replaced instead of united, so the
// origin is not pulled into the result.
void GdiPlayer::noteBounds(const QRectF& r)
{
    if (finite(r))
        m_bounds = m_bounds.isNull() ? r : m_bounds.united(r);
}

// --- objects and states ---------------------------------------------------

void GdiPlayer::storeObject(std::size_t index, GdiObject object)
{
    // Indices at or past MaxObjects are ignored without error, so objectAt later returns null for
    // them.
    if (index >= MaxObjects)
        return;
    // Growing the table marks every skipped slot as free so firstFreeObject can hand them out.
    // Example: with size 2, storing at 5 frees slots 2, 3 and 4 and resizes the table to 6.
    if (index >= m_objects.size()) {
        for (std::size_t gap = m_objects.size(); gap < index; ++gap)
            m_freeObjects.insert(gap);
        m_objects.resize(index + 1);
    }
    // The slot stops being free, whether it was a gap or a deleted entry.
    m_freeObjects.erase(index);
    m_objects[index] = std::move(object);
}

// Returns null both for out-of-range indices and for Empty slots, so callers must check before
// they select.
const GdiObject* GdiPlayer::objectAt(std::size_t index) const
{
    if (index >= m_objects.size() || m_objects[index].type == GdiObject::Empty)
        return nullptr;
    return &m_objects[index];
}

// Out-of-range indices are ignored; otherwise the slot becomes a default GdiObject and is marked
// free for reuse.
void GdiPlayer::deleteObject(std::size_t index)
{
    if (index < m_objects.size()) {
        m_objects[index] = GdiObject();
        m_freeObjects.insert(index);
    }
}

// Gives a free slot if there is one, otherwise the index just past the end, where storeObject
// grows the table by one.
std::size_t GdiPlayer::firstFreeObject() const
{
    return m_freeObjects.empty() ? m_objects.size() : *m_freeObjects.begin();
}

// Only pen, brush and font objects change the DC, by assignment into m_dc, so deleting the object
// afterwards leaves the selection in place; every other type is ignored.
void GdiPlayer::selectObject(const GdiObject& object)
{
    switch (object.type) {
    case GdiObject::Pen:
        m_dc.pen = object.pen;
        break;
    case GdiObject::Brush:
        m_dc.brush = object.brush;
        break;
    case GdiObject::Font:
        m_dc.font = object.font;
        break;
    default:
        break;
    }
}

// Stock numbers 0-4 give solid brushes from white through three greys to black, 5 gives a null
// brush, 6 a white pen, 7 and 19 the default pen, 8 a null pen, 10-14, 16 and 17 the default font,
// and 18 a white brush; any other number is ignored.
void GdiPlayer::selectStockObject(std::uint32_t stock)
{
    // Starts from a default GdiBrush so a hatch or pattern from the previous brush does not carry
    // over.
    auto solid = [this](const QColor& c) {
        m_dc.brush = GdiBrush();
        m_dc.brush.color = c;
    };
    switch (stock) {
    case 0:
        solid(Qt::white);
        break;
    case 1:
        solid(QColor(192, 192, 192));
        break;
    case 2:
        solid(QColor(128, 128, 128));
        break;
    case 3:
        solid(QColor(64, 64, 64));
        break;
    case 4:
        solid(Qt::black);
        break;
    case 5:
        m_dc.brush = GdiBrush();
        m_dc.brush.kind = GdiBrush::Null;
        break;
    case 6:
        m_dc.pen = GdiPen();
        m_dc.pen.color = Qt::white;
        break;
    case 7:
        m_dc.pen = GdiPen();
        break;
    case 8:
        m_dc.pen = GdiPen();
        m_dc.pen.null = true;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        m_dc.font = GdiFont();
        break;
    case 18:
        solid(Qt::white);
        break;
    case 19:
        m_dc.pen = GdiPen();
        break;
    default:
        break;
    }
}

// Pushes a copy of the whole DC, including clip, pen, brush, font and current position.
void GdiPlayer::saveDc()
{
    if (m_saved.size() < MaxSavedStates)
        m_saved.push_back(m_dc);
}

// Example with three saved states: -1 gives keep 2, so it restores m_saved[2] and leaves two
// entries; 1 gives keep 0, so it restores the first state and empties the stack. Zero, or a count
// or number past the stack, changes nothing.
void GdiPlayer::restoreDc(int relative)
{
    // Negative: that many states back; positive: the state with that number.
    std::size_t keep = 0;
    if (relative < 0) {
        // Negating through qint64 keeps INT_MIN from overflowing int.
        const std::size_t back = std::size_t(-qint64(relative));
        if (back > m_saved.size())
            return;
        keep = m_saved.size() - back;
    } else if (relative > 0) {
        if (std::size_t(relative) > m_saved.size())
            return;
        keep = std::size_t(relative) - 1;
    } else {
        return;
    }
    // The restored entry is removed along with every entry after it.
    m_dc = m_saved[keep];
    m_saved.resize(keep);
    // The clip is part of the DC, so the painter's clip must be rebuilt from the restored state.
    applyClip();
}

// --- pens, brushes, clipping ------------------------------------------------

QPen GdiPlayer::makePen(const QTransform& xf) const
{
    const GdiPen& p = m_dc.pen;
    // The low nibble is the line style; bits 0x0f00 choose the cap and bits 0xf000 the join below.
    // Style 5, or the null flag, gives no pen at all.
    const int style = p.style & 0x0f;
    if (p.null || style == 5)
        return Qt::NoPen;
    // Scales the logical width by sqrt(|det|), the geometric mean of the two axis scales: width 2
    // under scales 3 and 12 gives det 36 and width 12. hairlineOrWidth may still turn the result
    // into a cosmetic pen.
    QPen pen = hairlineOrWidth(p.color, p.width * std::sqrt(std::abs(xf.determinant())));
    switch (style) {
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
    case 7: {
        // User dashes are given in logical units; Qt counts in pen widths.
        QList<qreal> pattern;
        double total = 0;
        // The divisor is the pen width, or 1 for hairline or zero-width pens. Example: width 4
        // with dashes 8,4 gives the Qt pattern 2,1.
        const double unit = p.width > 0 && !pen.isCosmetic() ? p.width : 1.0;
        for (double d : p.dashes) {
            // The 0.001 floor keeps zero or negative entries from becoming empty dash segments.
            pattern << std::max(d / unit, 0.001);
            total += d;
        }
        // An odd count is repeated once so that on and off segments keep alternating: 3,1,2
        // becomes 3,1,2,3,1,2.
        if (pattern.size() % 2)
            pattern += QList<qreal>(pattern);
        // When the dashes add up to nothing, the pen keeps the solid line it got from
        // hairlineOrWidth.
        if (total > 0 && !pattern.isEmpty())
            pen.setDashPattern(pattern);
        break;
    }
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    // Cap: 0x0100 square, 0x0200 flat, otherwise round. Join: 0x1000 bevel, 0x2000 miter,
    // otherwise round.
    switch (p.style & 0x0f00) {
    case 0x0100:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case 0x0200:
        pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (p.style & 0xf000) {
    case 0x1000:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    return pen;
}

QPen GdiPlayer::hairlineOrWidth(const QColor& color, double width) const
{
    // Up to one pixel of the reference device the pen is a hairline: one pixel of
    // whatever it is drawn on, however much the picture is scaled (a file whose
    // reference device is 55 pixels wide would otherwise draw 14-pixel lines at 800).
    if (!std::isfinite(width) || width <= m_devicePixel * 1.0001) {
        QPen pen(color, 0);
        pen.setCosmetic(true);
        return pen;
    }
    // Caps the width at twice the target diagonal plus one. A 300×400 target gives a limit of
    // 1001, which still covers the whole target.
    width = std::min(width, 2.0 * std::hypot(m_target.width(), m_target.height()) + 1.0);
    return QPen(color, width);
}

// Null gives no brush. Hatched draws only the lines, in the brush colour; paintTargetPath lays
// down any background. Pattern uses the image and falls back to the colour when there is none;
// every other kind is solid.
QBrush GdiPlayer::makeBrush() const
{
    const GdiBrush& b = m_dc.brush;
    switch (b.kind) {
    case GdiBrush::Null:
        return Qt::NoBrush;
    case GdiBrush::Hatched:
        return QBrush(b.color, GdiHatchStyle(b.hatch));
    case GdiBrush::Pattern:
        if (!b.pattern.isNull())
            return QBrush(b.pattern);
        return QBrush(b.color);
    default:
        return QBrush(b.color);
    }
}

// Relies on the constructor's save: restore goes back to the state before playback, and the new
// save keeps exactly one level on the stack.
void GdiPlayer::applyClip()
{
    if (!m_painter)
        return;
    // Back to the painter's own clip from before playing, then the frame, then ours.
    m_painter->restore();
    m_painter->save();
    m_painter->setTransform(m_base);
    // The target rectangle, in base coordinates, is intersected with any clip the painter already
    // had before playback, or replaces it when there was none.
    m_painter->setClipRect(m_target, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (m_dc.clipped) {
        // m_dc.clip is held in device pixels, so it is applied under the identity transform before
        // the base transform is put back for drawing.
        m_painter->setTransform(QTransform());
        m_painter->setClipRegion(m_dc.clip, Qt::IntersectClip);
        m_painter->setTransform(m_base);
    }
}

QRect GdiPlayer::clipBounds() const
{
    // The device rectangle that covers the target, grown by one pixel on each side and cut to the
    // device size grown the same way; it serves as the whole-frame region and as the polygon
    // clipping box.
    QRect bounds = m_base.mapRect(m_target).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (m_painter && m_painter->device())
        bounds &=
            QRect(0, 0, m_painter->device()->width(), m_painter->device()->height()).adjusted(-1, -1, 1, 1);
    return bounds;
}

namespace
{

// Sutherland-Hodgman: the part of a polygon inside an axis-parallel rectangle.
QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& box)
{
    // Clips against the four box edges one at a time, stopping early once nothing is left.
    QPolygonF in = polygon;
    for (int edge = 0; edge < 4 && !in.isEmpty(); ++edge) {
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0:
                return p.x() >= box.left();
            case 1:
                return p.x() <= box.right();
            case 2:
                return p.y() >= box.top();
            default:
                return p.y() <= box.bottom();
            }
        };
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t = 0;
            switch (edge) {
            case 0:
                // Called only when prev and cur lie on opposite sides of this edge, so their
                // coordinates along the axis differ and the denominator is never zero.
                t = (box.left() - a.x()) / (b.x() - a.x());
                break;
            case 1:
                t = (box.right() - a.x()) / (b.x() - a.x());
                break;
            case 2:
                t = (box.top() - a.y()) / (b.y() - a.y());
                break;
            default:
                t = (box.bottom() - a.y()) / (b.y() - a.y());
                break;
            }
            return a + (b - a) * t;
        };
        QPolygonF out;
        out.reserve(in.size() + 4);
        for (int i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            // For i = 0 the previous vertex wraps to the last one, so the closing edge is clipped
            // as well.
            const QPointF& prev = in[(i + in.size() - 1) % in.size()];
            // Inside to inside keeps cur; outside to inside adds the crossing, then cur; inside to
            // outside adds only the crossing; outside to outside adds nothing.
            if (inside(cur)) {
                if (!inside(prev))
                    out << cross(prev, cur);
                out << cur;
            } else if (inside(prev)) {
                out << cross(prev, cur);
            }
        }
        in = out;
    }
    return in;
}

} // namespace

QRegion GdiPlayer::regionOf(const QPainterPath& target)
{
    // Clip regions are kept as QRegion in device pixels: combining complex clip
    // paths with QPainterPath's boolean operations can take minutes.
    const QRect bounds = clipBounds();
    // An empty frame means the target covers no device pixels, so every clip region is empty.
    if (bounds.isEmpty())
        return {};
    // toFillPolygon flattens curves into straight segments, and m_base carries them into device
    // pixels.
    QPolygonF polygon = m_base.map(target.toFillPolygon());
    // Every vertex is charged to m_clipBudget. Once it drops below zero, every later clip region
    // is only a bounding box for the rest of the playback.
    m_clipBudget -= polygon.size();
    // A NaN or infinite vertex gives an empty region instead of reaching QRegion.
    for (const QPointF& p : polygon)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return {};
    if (m_clipBudget < 0) {
        // Past the budget only the bounding box counts.
        return QRegion(polygon.boundingRect().intersected(QRectF(bounds)).toAlignedRect());
    }
    // Cutting the polygon to the device frame first keeps huge coordinates out of toPolygon, which
    // rounds to integers.
    polygon = clipPolygon(polygon, QRectF(bounds));
    // Fewer than three points enclose no area.
    if (polygon.size() < 3)
        return {};
    return QRegion(polygon.toPolygon(), target.fillRule());
}

// Modes: 1 intersect, 2 union, 3 xor, 4 current minus new, 5 replace, 6 new minus current; other
// values leave the clip alone. With no clip yet, current is the whole frame, so excluding a
// rectangle gives the frame minus that rectangle.
void GdiPlayer::combineClip(const QPainterPath& target, int mode)
{
    // Clip changes are skipped while drawing() is false, so measured bounds ignore clipping.
    if (!drawing())
        return;
    const QRegion frame(clipBounds());
    const QRegion current = m_dc.clipped ? m_dc.clip : frame;
    const QRegion add = regionOf(target);
    switch (mode) {
    case 1:
        m_dc.clip = current & add;
        break;
    case 2:
        m_dc.clip = current | add;
        break;
    case 3:
        m_dc.clip = current ^ add;
        break;
    case 4:
        m_dc.clip = current - add;
        break;
    case 5:
        m_dc.clip = add;
        break;
    case 6:
        m_dc.clip = add - current;
        break;
    default:
        return;
    }
    m_dc.clipped = true;
    applyClip();
}

void GdiPlayer::offsetClip(const QPointF& targetShift)
{
    if (!m_dc.clipped || !drawing())
        return;
    // The shift is taken as a difference of two mapped points, so the base translation cancels and
    // only scale and rotation act. Base scale 2 with offset 100 turns (5,0) into (110)-(100), that
    // is 10 pixels.
    const QPointF device = m_base.map(targetShift) - m_base.map(QPointF(0, 0));
    // Non-finite shifts and shifts over 1e6 pixels are ignored, keeping toPoint within int range.
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || std::abs(device.x()) > 1e6 ||
        std::abs(device.y()) > 1e6)
        return;
    m_dc.clip.translate(device.toPoint());
    applyClip();
}

// deviceClip must be in device pixels, the same space combineClip produces.
void GdiPlayer::setClip(bool clipped, const QRegion& deviceClip)
{
    m_dc.clipped = clipped;
    m_dc.clip = clipped ? deviceClip : QRegion();
    applyClip();
}

void GdiPlayer::resetClip()
{
    m_dc.clipped = false;
    m_dc.clip = QRegion();
    applyClip();
}

void GdiPlayer::intersectClipRect(const QRectF& logical)
{
    // The logical rectangle is mapped to target space and intersected (mode 1) with the current
    // clip; nothing happens under an unusable transform.
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    QPainterPath p;
    p.addRect(logical.normalized());
    combineClip(xf.map(p), 1);
}

void GdiPlayer::excludeClipRect(const QRectF& logical)
{
    // Same as intersectClipRect, but the rectangle is cut out of the clip (mode 4).
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    QPainterPath p;
    p.addRect(logical.normalized());
    combineClip(xf.map(p), 4);
}

// --- shapes -----------------------------------------------------------------

void GdiPlayer::addToPath(const QPainterPath& target)
{
    // Collects target-space geometry while a path bracket is open; only strokeAndFillPath or
    // selectClipPath turns it into drawing or clip.
    m_path.addPath(target);
}

// The path is already in target coordinates; xf only scales the pen width. When drawing() is false
// only its extent is recorded.
void GdiPlayer::paintTargetPath(const QPainterPath& path, bool fill, bool stroke, const QTransform& xf)
{
    if (!drawing()) {
        noteBounds(path.boundingRect());
        return;
    }
    // A held-back bitmap half must be drawn before anything else covers it, so the drawing order
    // is kept.
    flushPendingBitmap();
    m_painter->setTransform(m_base);
    if (fill && m_dc.brush.kind != GdiBrush::Null) {
        // A hatched brush with an opaque background first gets the background colour underneath,
        // filling the gaps between the hatch lines.
        if (m_dc.brush.kind == GdiBrush::Hatched && m_dc.bkOpaque)
            m_painter->fillPath(path, m_dc.bkColor);
        m_painter->fillPath(path, makeBrush());
    }
    if (stroke) {
        const QPen pen = makePen(xf);
        if (pen.style() != Qt::NoPen)
            m_painter->strokePath(path, pen);
    }
}

void GdiPlayer::drawShape(const QPainterPath& logical, bool fill, bool stroke)
{
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    QPainterPath target = xf.map(logical);
    target.setFillRule(m_dc.fillRule);
    // While a path bracket is open, shapes are recorded instead of drawn, and their fill and
    // stroke flags are dropped; strokeAndFillPath decides these later.
    if (m_pathOpen) {
        addToPath(target);
        return;
    }
    paintTargetPath(target, fill, stroke, xf);
}

void GdiPlayer::polyline(const QPolygonF& points)
{
    // A single point makes no line.
    if (points.size() < 2)
        return;
    QPainterPath p;
    p.addPolygon(points);
    drawShape(p, false, true);
}

void GdiPlayer::polylineTo(const QPolygonF& points)
{
    if (points.isEmpty())
        return;
    // Inside a path bracket each point goes through lineTo, so it extends the current figure.
    if (m_pathOpen) {
        for (const QPointF& pt : points)
            lineTo(pt);
        return;
    }
    QPolygonF all;
    all.reserve(points.size() + 1);
    // Draws from the current position through every point, then moves the current position to the
    // last point.
    all << m_dc.current << points;
    polyline(all);
    m_dc.current = points.last();
}

void GdiPlayer::polygon(const QPolygonF& points)
{
    // Two points still close into a degenerate polygon; fewer draw nothing.
    if (points.size() < 2)
        return;
    QPainterPath p;
    p.addPolygon(points);
    p.closeSubpath();
    drawShape(p, true, true);
}

void GdiPlayer::polyPolygon(const std::vector<QPolygonF>& polygons)
{
    QPainterPath p;
    for (const QPolygonF& poly : polygons) {
        // Sub-polygons with fewer than two points are skipped. The rest share one path and so one
        // fill rule, which decides how overlapping areas fill.
        if (poly.size() < 2)
            continue;
        p.addPolygon(poly);
        p.closeSubpath();
    }
    if (!p.isEmpty())
        drawShape(p, true, true);
}

void GdiPlayer::polyPolyline(const std::vector<QPolygonF>& polylines)
{
    QPainterPath p;
    for (const QPolygonF& poly : polylines)
        if (poly.size() >= 2)
            p.addPolygon(poly);
    if (!p.isEmpty())
        drawShape(p, false, true);
}

// Points are taken in triples of control, control, end, and an incomplete last triple is ignored.
// Without fromCurrent the first point is the start, so 7 points give two curves.
void GdiPlayer::polyBezier(const QPolygonF& points, bool fromCurrent)
{
    QPainterPath p;
    int i = 0;
    // The fromCurrent form starts at the current position and leaves the current position at the
    // last end point.
    if (fromCurrent) {
        p.moveTo(m_dc.current);
    } else {
        if (points.isEmpty())
            return;
        p.moveTo(points[0]);
        i = 1;
    }
    for (; i + 2 < points.size(); i += 3)
        p.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent && !points.isEmpty()) {
        if (m_pathOpen) {
            const QTransform xf = logicalToTarget();
            if (!usable(xf))
                return;
            // Continue the open figure rather than starting a new one.
            const QPointF start = xf.map(m_dc.current);
            // A moveTo is added only when the figure does not already end there, so a connected
            // sequence stays one subpath that closeFigure can close.
            if (m_path.elementCount() == 0 || m_path.currentPosition() != start)
                m_path.moveTo(start);
            QPainterPath mapped = xf.map(p);
            // Element 0 of the mapped path is its moveTo; the elements after it are read three at
            // a time as control, control, end.
            for (int k = 1; k + 2 < mapped.elementCount(); k += 3)
                m_path.cubicTo(mapped.elementAt(k), mapped.elementAt(k + 1), mapped.elementAt(k + 2));
            m_dc.current = p.currentPosition();
            return;
        }
        // With fewer than three points no curve is added, and the current position stays where it
        // was.
        m_dc.current = p.currentPosition();
    }
    drawShape(p, false, true);
}

void GdiPlayer::moveTo(const QPointF& p)
{
    // The current position moves even when the transform is unusable, so later commands still
    // start from the right place.
    m_dc.current = p;
    if (m_pathOpen) {
        const QTransform xf = logicalToTarget();
        if (usable(xf))
            m_path.moveTo(xf.map(p));
    }
}

void GdiPlayer::lineTo(const QPointF& p)
{
    // Inside a path bracket the segment joins the open figure, with a new moveTo only when the
    // figure does not already end at the current position.
    if (m_pathOpen) {
        const QTransform xf = logicalToTarget();
        if (usable(xf)) {
            const QPointF a = xf.map(m_dc.current);
            if (m_path.elementCount() == 0 || m_path.currentPosition() != a)
                m_path.moveTo(a);
            m_path.lineTo(xf.map(p));
        }
        // The current position advances even when the transform is unusable.
        m_dc.current = p;
        return;
    }
    QPainterPath path;
    path.moveTo(m_dc.current);
    path.lineTo(p);
    m_dc.current = p;
    drawShape(path, false, true);
}

void GdiPlayer::rectangle(const QRectF& r)
{
    QPainterPath p;
    p.addRect(r.normalized());
    drawShape(p, true, true);
}

void GdiPlayer::roundRect(const QRectF& r, const QSizeF& corner)
{
    QPainterPath p;
    // The corner is given as a full ellipse width and height, while Qt takes radii: a 20×10 corner
    // gives radii 10 and 5, in absolute units.
    p.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    drawShape(p, true, true);
}

void GdiPlayer::ellipse(const QRectF& r)
{
    QPainterPath p;
    p.addEllipse(r.normalized());
    drawShape(p, true, true);
}

void GdiPlayer::arc(ArcKind kind, const QRectF& rawBox, const QPointF& start, const QPointF& end)
{
    // The box is normalised first; zero, negative or NaN radii draw nothing.
    const QRectF box = rawBox.normalized();
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (!(rx > 0) || !(ry > 0))
        return;
    const QPointF c = box.center();
    // Angles in Qt's sense (counter-clockwise as seen with y pointing down).
    auto angleOf = [&](const QPointF& p) {
        // Each point is measured on the box scaled to a unit circle, with y negated, so the angle
        // matches the radial line through the point. For box (0,0,200,100), point (200,100) gives
        // atan2(-1,1) = -45°, not the -26.6° of the raw offsets.
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
    };
    const double a1 = angleOf(start);
    const double a2 = angleOf(end);
    double sweep = a2 - a1;
    // Counter-clockwise sweeps are forced into (0,360] and clockwise sweeps into [-360,0). Equal
    // start and end give a full ellipse, and a1 = 90 with a2 = 0 counter-clockwise gives 270.
    if (m_dc.clockwiseArcs) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    // A NaN angle fails the loop tests at once, and this check stops it from reaching the path.
    if (!std::isfinite(sweep))
        return;
    QPainterPath p;
    // Pie: from the centre to the arc start, along the arc, and back to the centre.
    if (kind == ArcKind::Pie) {
        p.moveTo(c);
        p.arcTo(box, a1, sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(box, a1);
        // ArcTo first draws a line from the current position to the arc start, and afterwards
        // moves the current position to the arc end.
        if (kind == ArcKind::ArcTo) {
            const QPointF arcStart = p.currentPosition();
            p = QPainterPath();
            p.moveTo(m_dc.current);
            p.lineTo(arcStart);
        }
        p.arcTo(box, a1, sweep);
        if (kind == ArcKind::Chord)
            p.closeSubpath();
    }
    if (kind == ArcKind::ArcTo)
        m_dc.current = p.currentPosition();
    // Only chords and pies are filled; the other arc kinds are only stroked.
    const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
    drawShape(p, closed, true);
}

// Fills with a fixed colour and no outline, ignoring the DC brush and any open path bracket.
void GdiPlayer::fillRect(const QRectF& logical, const QColor& color)
{
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    QPainterPath p;
    p.addRect(logical.normalized());
    const QPainterPath t = xf.map(p);
    if (!drawing()) {
        noteBounds(t.boundingRect());
        return;
    }
    flushPendingBitmap();
    m_painter->setTransform(m_base);
    m_painter->fillPath(t, color);
}

// Fills with the DC brush and no outline. The path bracket is set aside for the call so the fill
// is painted rather than recorded; the pen and the bracket flag are then put back.
void GdiPlayer::fillRectWithBrush(const QRectF& logical)
{
    const GdiPen keep = m_dc.pen;
    m_dc.pen.null = true;
    QPainterPath p;
    p.addRect(logical.normalized());
    const bool open = m_pathOpen;
    m_pathOpen = false;
    drawShape(p, true, false);
    m_pathOpen = open;
    m_dc.pen = keep;
}

// Blackness and whiteness fill with fixed colours, DstInvert and the no-op code draw nothing, and
// every other raster op is treated as a fill with the current brush.
void GdiPlayer::patBlt(const QRectF& dest, std::uint32_t rasterOp)
{
    switch (rasterOp) {
    case rop::Blackness:
        fillRect(dest, Qt::black);
        break;
    case rop::Whiteness:
        fillRect(dest, Qt::white);
        break;
    case rop::DstInvert:
    case 0x00AA0029: // destination unchanged
        break;
    default:
        fillRectWithBrush(dest);
        break;
    }
}

// --- paths --------------------------------------------------------------------

void GdiPlayer::beginPath()
{
    // Any path collected so far is discarded.
    m_path = QPainterPath();
    m_pathOpen = true;
}

void GdiPlayer::abortPath()
{
    m_path = QPainterPath();
    m_pathOpen = false;
}

void GdiPlayer::closeFigure()
{
    if (m_pathOpen)
        m_path.closeSubpath();
}

void GdiPlayer::strokeAndFillPath(bool fill, bool stroke)
{
    // The path is taken and the bracket closed before painting, so a second call finds an empty
    // path and returns.
    QPainterPath path = m_path;
    m_path = QPainterPath();
    m_pathOpen = false;
    if (path.isEmpty())
        return;
    path.setFillRule(m_dc.fillRule);
    const QTransform xf = logicalToTarget();
    // The fill does not depend on xf, which only sizes the pen, so it is painted even under an
    // unusable transform.
    if (fill) {
        // A fill closes every open figure.
        QPainterPath closed;
        closed.setFillRule(m_dc.fillRule);
        closed.addPath(path);
        closed.closeSubpath();
        paintTargetPath(closed, true, false, xf);
        if (stroke)
            paintTargetPath(path, false, true, usable(xf) ? xf : QTransform());
        return;
    }
    paintTargetPath(path, false, stroke, usable(xf) ? xf : QTransform());
}

void GdiPlayer::selectClipPath(int mode)
{
    // The path is used up and the bracket closed, as in strokeAndFillPath; mode has the same
    // meaning as in combineClip.
    QPainterPath path = m_path;
    m_path = QPainterPath();
    m_pathOpen = false;
    path.setFillRule(m_dc.fillRule);
    path.closeSubpath();
    combineClip(path, mode);
}

// --- text ---------------------------------------------------------------------

namespace
{

// Scripts whose letters change shape with their neighbours or run right to
// left: such strings are drawn whole, as the font shapes them.
bool needsShaping(const QString& text)
{
    // Returns true at the first character outside the listed scripts. Digits and punctuation are
    // Script_Common, so on their own they never force shaping.
    for (const QChar c : text) {
        switch (c.script()) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Unknown:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Armenian:
        case QChar::Script_Georgian:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Bopomofo:
            break;
        default:
            return true;
        }
    }
    return false;
}

// Start (in UTF-16 units) of each character as a reader sees it: a base letter
// with its combining marks, or a surrogate pair.
std::vector<qsizetype> clusterStarts(const QString& text)
{
    std::vector<qsizetype> starts;
    // Each boundary the grapheme finder returns starts a cluster, and -1 at the end stops the
    // loop. An empty string gives an empty vector; "e" plus a combining acute plus "x" gives
    // starts 0 and 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    while (at >= 0 && at < text.size()) {
        starts.push_back(at);
        at = finder.toNextBoundary();
    }
    return starts;
}

} // namespace

void GdiPlayer::textOut(const QPointF& reference, const QString& rawText, const std::vector<double>& dx,
                        std::uint32_t options, const std::optional<QRectF>& rect)
{
    // Nothing is drawn under an unusable logical-to-target transform, not even the opaque
    // rectangle.
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    // The opaque rectangle is filled even when the text is empty or the text budget is spent.
    if ((options & EtoOpaque) && rect)
        fillRect(*rect, m_dc.bkColor);
    if (rawText.isEmpty())
        return;
    // Each call charges its length to m_textBudget; once the budget is negative, all later text is
    // skipped.
    m_textBudget -= int(rawText.size());
    if (m_textBudget < 0)
        return;

    // With the update-current-position bit set, the passed reference point is ignored and the
    // current position is used instead.
    const bool updateCp = m_dc.textAlign & TaUpdateCp;
    const QPointF ref = updateCp ? m_dc.current : reference;
    const double sx = axisScale(xf, false), sy = axisScale(xf, true);
    // The logical height times the vertical scale. Positive heights are cell heights and are cut
    // by 0.8; negative ones are used as they are; zero means 12 device pixels. Height 20 with sy
    // 0.5 gives 10 × 0.8 = 8.
    double height = std::abs(m_dc.font.height) * sy;
    if (m_dc.font.height == 0)
        height = 12 * m_devicePixel;
    else if (m_dc.font.height > 0)
        height *= 0.8; // cell height to character height
    // Rejects non-finite heights, heights that are zero or less, and heights over 1e5.
    if (!std::isfinite(height) || height <= 0 || height > 1e5)
        return;

    QFont font;
    QString text = rawText;
    // Symbol faces are remapped to Unicode and drawn with the substitute families.
    if (isSymbolFace(m_dc.font.face)) {
        text = mapSymbolText(m_dc.font.face, rawText);
        font.setFamilies(symbolFamilies());
    } else if (!m_dc.font.face.isEmpty()) {
        font.setFamily(m_dc.font.face);
    }
    // Pixel sizes are whole numbers, so the fraction is put back by painting at scale fontScale:
    // height 8.4 gives 8 pixels and fontScale 1.05. Every metric below is multiplied by fontScale
    // for the same reason.
    const int pixels = std::max(1, int(std::lround(height)));
    const double fontScale = height / pixels;
    font.setPixelSize(pixels);
    // Weights of zero or less become 400, and the result is clamped to 100-900.
    font.setWeight(QFont::Weight(std::clamp(m_dc.font.weight <= 0 ? 400 : m_dc.font.weight, 100, 900)));
    font.setItalic(m_dc.font.italic);
    font.setUnderline(m_dc.font.underline);
    font.setStrikeOut(m_dc.font.strikeOut);
    // With kerning off, a character's advance does not depend on its neighbour, so the
    // per-character advances used below stay fixed.
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    const double natural = metrics.horizontalAdvance(text) * fontScale;

    // A spacing array places every character: its glyph keeps the font's shape
    // and starts where the advances of the characters before it end.
    std::vector<std::pair<qsizetype, double>>
        placed; // cluster start, offset along the baseline (target units)
    // The spacing is summed in logical units; with spacing given, the width becomes |sum × sx|
    // instead of the font's natural width.
    double advanceLogical = 0;
    for (double d : dx)
        advanceLogical += d;
    double width = natural;
    // Text that needs shaping leaves placed empty and is drawn whole; in that case the spacing
    // only sets the width and alignment.
    if (!dx.empty() && std::isfinite(advanceLogical * sx)) {
        width = std::abs(advanceLogical * sx);
        if (!needsShaping(text)) {
            double offset = 0;
            qsizetype previous = 0;
            // Each cluster's offset is the spacing of all UTF-16 units before it, so the entries
            // of combining marks and low surrogates add to their cluster's advance. Units past the
            // end of dx use the font advance. Example: dx 10,10,10 with sx 2 for "abc" gives
            // offsets 0, 20, 40.
            for (const qsizetype start : clusterStarts(text)) {
                for (qsizetype i = previous; i < start; ++i)
                    offset += std::size_t(i) < dx.size() ? dx[std::size_t(i)] * sx
                                                         : metrics.horizontalAdvance(text.at(i)) * fontScale;
                placed.emplace_back(start, offset);
                previous = start;
            }
        }
    }

    const QPointF at = xf.map(ref);
    // axis is the image of the logical x direction, so angle follows the baseline. Escapement is
    // in tenths of a degree and is subtracted because Qt rotates clockwise with y pointing down:
    // escapement 900 gives -90°, and the text runs upwards.
    const QPointF axis = xf.map(QPointF(1, 0)) - xf.map(QPointF(0, 0));
    double angle = std::atan2(axis.y(), axis.x()) * 180.0 / M_PI;
    if (axis.x() < 0)
        angle -= 180; // mirrored pages still show readable text
    angle -= m_dc.font.escapement / 10.0;

    double x0 = 0;
    // Centre and right alignment move the start back by half or all of the width: a width of 100
    // centred gives x0 = -50.
    const std::uint32_t horizontal = m_dc.textAlign & TaCenter;
    if (horizontal == TaCenter)
        x0 = -width / 2;
    else if (horizontal == TaRight)
        x0 = -width;
    const double ascent = metrics.ascent() * fontScale, descent = metrics.descent() * fontScale;
    // Top alignment, the default, puts the baseline one ascent below the reference point; baseline
    // alignment puts it at the point; bottom puts it one descent above.
    double y0 = ascent;
    if ((m_dc.textAlign & TaBaseline) == TaBaseline)
        y0 = 0;
    else if (m_dc.textAlign & TaBottom)
        y0 = -descent;

    if (updateCp) {
        // The current position advances in logical units, by the spacing sum or by the natural
        // width divided by sx, and moves left for right-aligned text. A natural width of 40 with
        // sx 2 advances 20.
        const double advance = dx.empty() ? (sx > 0 ? natural / sx : 0) : advanceLogical;
        m_dc.current = ref + QPointF(horizontal == TaRight ? -advance : advance, 0);
    }

    // Local frame: origin at the reference point in target space, rotated so x runs along the
    // baseline; x0 and y0 are measured in it.
    QTransform local;
    local.translate(at.x(), at.y());
    local.rotate(angle);
    if (!drawing()) {
        // Measured extents use the larger of the spacing width and the natural width.
        noteBounds(local.mapRect(QRectF(x0, y0 - ascent, std::max(width, natural), ascent + descent)));
        return;
    }
    flushPendingBitmap();
    m_painter->save();
    m_painter->setTransform(m_base);
    // The clip rectangle is set inside save and restore, so it limits only this text.
    if ((options & EtoClipped) && rect) {
        QPainterPath clip;
        clip.addRect(rect->normalized());
        m_painter->setClipPath(xf.map(clip), Qt::IntersectClip);
    }
    m_painter->setTransform(local * m_base);
    // An opaque background mode fills the text box, unless the opaque option has already filled
    // the rectangle.
    if (m_dc.bkOpaque && !(options & EtoOpaque))
        m_painter->fillRect(QRectF(x0, y0 - ascent, width, ascent + descent), m_dc.bkColor);
    // The painter is scaled by fontScale and coordinates are divided by it, so positions stay the
    // same while glyphs reach the exact height.
    m_painter->scale(fontScale, fontScale);
    m_painter->setFont(font);
    m_painter->setPen(m_dc.textColor);
    if (placed.empty()) {
        m_painter->drawText(QPointF(x0 / fontScale, y0 / fontScale), text);
    } else {
        // Each cluster is drawn alone, from its start up to the next cluster's start; the last one
        // runs to the end of the text.
        for (std::size_t k = 0; k < placed.size(); ++k) {
            const qsizetype start = placed[k].first;
            const qsizetype end = k + 1 < placed.size() ? placed[k + 1].first : text.size();
            m_painter->drawText(QPointF((x0 + placed[k].second) / fontScale, y0 / fontScale),
                                text.mid(start, end - start));
        }
    }
    m_painter->restore();
}

// Uses the caller's transform, font and colour rather than the DC. A valid layout rectangle wraps
// the text with the align flags; otherwise positions, indexed by each cluster's UTF-16 start,
// place the clusters, and drawing stops at the first cluster with no position.
void GdiPlayer::drawTextIn(const QTransform& toTarget, const QFont& font, const QColor& color,
                           const QString& text, const QPointF& origin, const std::vector<QPointF>& positions,
                           const QRectF& layout, int align)
{
    // Shares the text budget with textOut through spendText.
    if (text.isEmpty() || !usable(toTarget) || !spendText(text.size()))
        return;
    const QFontMetricsF metrics(font);
    if (!drawing()) {
        if (layout.isValid())
            noteBounds(toTarget.mapRect(layout));
        else
            noteBounds(toTarget.mapRect(QRectF(origin.x(), origin.y() - metrics.ascent(),
                                               metrics.horizontalAdvance(text), metrics.height())));
        return;
    }
    flushPendingBitmap();
    m_painter->save();
    m_painter->setTransform(toTarget * m_base);
    m_painter->setFont(font);
    m_painter->setPen(color);
    if (layout.isValid()) {
        m_painter->drawText(layout, align, text);
    } else if (positions.empty()) {
        m_painter->drawText(origin, text);
    } else {
        const std::vector<qsizetype> starts = clusterStarts(text);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const qsizetype start = starts[k];
            const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : text.size();
            if (std::size_t(start) >= positions.size())
                break;
            m_painter->drawText(positions[std::size_t(start)], text.mid(start, end - start));
        }
    }
    m_painter->restore();
}

void GdiPlayer::strokeTargetPath(const QPainterPath& target, const QPen& pen)
{
    if (!drawing()) {
        noteBounds(target.boundingRect());
        return;
    }
    flushPendingBitmap();
    m_painter->setTransform(m_base);
    m_painter->strokePath(target, pen);
}

// Always uses a plain copy at full opacity; drawImageTarget itself records bounds when drawing()
// is false.
void GdiPlayer::drawImageTransformed(const QImage& image, const QTransform& transform)
{
    if (image.isNull() || !usable(transform))
        return;
    flushPendingBitmap();
    drawImageTarget(image, transform, rop::SrcCopy, 1.0);
}

bool GdiPlayer::spendText(qsizetype characters)
{
    // The charge is capped at 2^24 per call so the int conversion cannot overflow. Once the budget
    // is negative this keeps returning false.
    m_textBudget -= int(std::min<qsizetype>(characters, 1 << 24));
    return m_textBudget >= 0;
}

void GdiPlayer::fillTargetPath(const QPainterPath& target, const QBrush& brush)
{
    if (!drawing()) {
        noteBounds(target.boundingRect());
        return;
    }
    flushPendingBitmap();
    m_painter->setTransform(m_base);
    m_painter->fillPath(target, brush);
}

// Charset codes select a named Qt decoder. Unknown charsets, and names the decoder does not
// support, fall through to the built-in Windows-1252 decoding.
QString GdiPlayer::decodeAnsi(const char* bytes, std::size_t length, int charset)
{
    const char* name = nullptr;
    switch (charset) {
    case 238:
        name = "windows-1250";
        break; // East European
    case 204:
        name = "windows-1251";
        break; // Cyrillic
    case 161:
        name = "windows-1253";
        break; // Greek
    case 162:
        name = "windows-1254";
        break; // Turkish
    case 177:
        name = "windows-1255";
        break; // Hebrew
    case 178:
        name = "windows-1256";
        break; // Arabic
    case 186:
        name = "windows-1257";
        break; // Baltic
    case 163:
        name = "windows-1258";
        break; // Vietnamese
    case 222:
        name = "windows-874";
        break; // Thai
    case 128:
        name = "Shift_JIS";
        break;
    case 129:
        name = "EUC-KR";
        break;
    case 134:
        name = "GBK";
        break;
    case 136:
        name = "Big5";
        break;
    default:
        break;
    }
    if (name) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            return decoder.decode(QByteArrayView(bytes, qsizetype(length)));
    }
    // Windows-1252: Latin-1 with printable characters in 0x80-0x9f.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Bytes 0x80-0x9f take their character from the 32-entry table; every other byte becomes the
    // code point with the same value.
    QString out;
    out.reserve(qsizetype(length));
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        out.append(c >= 0x80 && c < 0xa0 ? QChar(high[c - 0x80]) : QChar(c));
    }
    return out;
}

// --- bitmaps ------------------------------------------------------------------

void GdiPlayer::drawImageTarget(const QImage& image, const QTransform& transform, std::uint32_t rasterOp,
                                double opacity)
{
    // When drawing() is false only the transformed image rectangle is recorded.
    if (!drawing()) {
        noteBounds(transform.mapRect(QRectF(image.rect())));
        return;
    }
    QImage source = image;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // SrcAnd draws with Multiply and SrcPaint with Lighten; NotSrcCopy inverts the source and
    // draws it normally; every other op draws source-over unchanged.
    switch (rasterOp) {
    case rop::SrcAnd:
        mode = QPainter::CompositionMode_Multiply;
        break;
    case rop::SrcPaint:
        mode = QPainter::CompositionMode_Lighten;
        break;
    case rop::NotSrcCopy:
        // QImage shares its data copy-on-write, so inverting the copy leaves the caller's image
        // untouched.
        source.invertPixels();
        break;
    default:
        break;
    }
    m_painter->save();
    m_painter->setTransform(transform * m_base);
    m_painter->setCompositionMode(mode);
    // Opacity is clamped to 0-1.
    m_painter->setOpacity(std::clamp(opacity, 0.0, 1.0));
    m_painter->drawImage(QPointF(0, 0), source);
    m_painter->restore();
}

void GdiPlayer::flushPendingBitmap()
{
    if (!m_pending)
        return;
    // The pending bitmap is moved out and cleared before drawing; it is drawn with its own raster
    // op at full opacity.
    PendingBitmap p = std::move(*m_pending);
    m_pending.reset();
    drawImageTarget(p.image, p.transform, p.rasterOp, 1.0);
}

void GdiPlayer::drawBitmap(const QImage& image, const QRectF& dest, const QRectF& source,
                           std::uint32_t rasterOp, double opacity)
{
    // Null images, non-finite rectangles and zero-sized source or destination draw nothing.
    if (image.isNull() || !finite(dest) || !finite(source) || source.width() == 0 || source.height() == 0 ||
        dest.width() == 0 || dest.height() == 0)
        return;
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    // The source rectangle is rounded out to whole pixels and cut to the image. For source
    // (-10,0,100,50) on a 60×50 image, wanted is (0,0,60,50), and the first translate of +10 puts
    // pixel 0 where source x 0 belongs.
    const QRect wanted = source.normalized().toAlignedRect().intersected(image.rect());
    if (wanted.isEmpty())
        return;
    const QImage part = wanted == image.rect() ? image : image.copy(wanted);
    // Order: correct for the cut-off offset, scale source size to destination size (a 100 source
    // onto a 200 destination gives 2), move to the destination, then map logical to target.
    QTransform t = QTransform::fromTranslate(wanted.x() - source.x(), wanted.y() - source.y());
    t *= QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height());
    t *= QTransform::fromTranslate(dest.x(), dest.y());
    t *= xf;
    if (!usable(t))
        return;
    // This target rectangle is what pairs a mask with its image.
    const QRectF destTarget = t.mapRect(QRectF(part.rect()));

    // Transparent bitmaps come as a mask and an image drawn over the same place:
    // mask with SRCPAINT then image with SRCAND, or mask with SRCAND then image
    // with SRCPAINT/SRCINVERT. The pair is drawn as one image with alpha.
    const bool maskOp = rasterOp == rop::SrcAnd || rasterOp == rop::SrcPaint || rasterOp == rop::SrcInvert;
    if (maskOp && m_pending && nearlySame(m_pending->destTarget, destTarget) &&
        ((m_pending->rasterOp == rop::SrcPaint && rasterOp == rop::SrcAnd) ||
         (m_pending->rasterOp == rop::SrcAnd && (rasterOp == rop::SrcPaint || rasterOp == rop::SrcInvert)))) {
        // The pending bitmap is the mask, and its grey level becomes alpha: after a SrcPaint mask
        // white is opaque, after a SrcAnd mask black is opaque. A white pixel in a SrcAnd mask
        // gives alpha 0.
        const bool opaqueWhereWhite = m_pending->rasterOp == rop::SrcPaint;
        // The mask is scaled to the image's size so the pixels line up even when the two bitmaps
        // differ in resolution.
        const QImage mask = m_pending->image.scaled(part.size()).convertToFormat(QImage::Format_ARGB32);
        m_pending.reset();
        QImage combined = part.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < combined.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(combined.scanLine(y));
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < combined.width(); ++x) {
                const int grey = qGray(m[x]);
                const int alpha = opaqueWhereWhite ? grey : 255 - grey;
                // The mask alpha is multiplied by the image's own alpha: an image pixel at 128
                // under mask alpha 255 stays at 128.
                line[x] =
                    qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha * qAlpha(line[x]) / 255);
            }
        }
        drawImageTarget(combined, t, rop::SrcCopy, opacity);
        return;
    }
    // Any bitmap that does not complete a pair draws the held one first.
    flushPendingBitmap();
    // SrcAnd and SrcPaint bitmaps outside a path bracket are held back as a possible first half;
    // flushPendingBitmap draws them alone if no partner follows. SrcInvert is never held.
    if ((rasterOp == rop::SrcAnd || rasterOp == rop::SrcPaint) && !m_pathOpen) {
        m_pending = PendingBitmap{part, t, rasterOp, destTarget};
        return;
    }
    // Pattern ops fill with the brush, and the constant ops go through patBlt; every remaining op
    // composites the image.
    switch (rasterOp) {
    case rop::PatCopy:
    case rop::PatInvert:
        fillRectWithBrush(dest);
        return;
    case rop::Blackness:
    case rop::Whiteness:
    case rop::DstInvert:
        patBlt(dest, rasterOp);
        return;
    default:
        break;
    }
    drawImageTarget(part, t, rasterOp, opacity);
}

} // namespace metafile

// --- symbol fonts ---------------------------------------------------------------

namespace metafile
{
namespace
{

// Symbol: 0x20-0xFE to Unicode (0: the same code point).
constexpr char16_t SymbolTable[0xFF - 0x20] = {
    0,      0,      0x2200, 0,      0x2203, 0,      0,      0x220B, 0,      0,      0x2217, 0,
    0,      0x2212, 0,      0, // 20
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,                                                                      // 30
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, // 40
    0x039B, 0x039C, 0x039D, 0x039F,                                                                 //
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0,      // 50
    0x2234, 0,      0x22A5, 0,                                                                      //
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, // 60
    0x03BB, 0x03BC, 0x03BD, 0x03BF,                                                                 //
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0,      // 70
    0,      0,      0x223C, 0x25A1,                                                                 //
    0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, // 80
    0x25A1, 0x25A1, 0x25A1, 0x25A1,                                                                 //
    0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, 0x25A1, // 90
    0x25A1, 0x25A1, 0x25A1, 0x25A1,                                                                 //
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, // A0
    0x2190, 0x2191, 0x2192, 0x2193,                                                                 //
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, // B0
    0x2026, 0x23D0, 0x23AF, 0x21B5,                                                                 //
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, // C0
    0x2282, 0x2286, 0x2208, 0x2209,                                                                 //
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, // D0
    0x21D0, 0x21D1, 0x21D2, 0x21D3,                                                                 //
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, // E0
    0x23A7, 0x23A8, 0x23A9, 0x23AA,                                                                 //
    0x25A1, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, // F0
    0x23AB, 0x23AC, 0x23AD,                                                                         //
};

// Wingdings: the characters that have a Unicode counterpart (others show as a box).
struct SymbolPair {
    std::uint8_t code;
    // Wide enough for code points above U+FFFF.
    char32_t unicode;
};
constexpr SymbolPair WingdingsTable[] = {
    {0x21, 0x1F589}, {0x22, 0x2702},  {0x23, 0x2701},  {0x24, 0x1F453}, {0x25, 0x1F56D}, {0x26, 0x1F56E},
    {0x27, 0x1F56F}, {0x28, 0x260E},  {0x29, 0x2706},  {0x2A, 0x2709},  {0x2B, 0x1F586}, {0x2C, 0x1F4EA},
    {0x2D, 0x1F4EB}, {0x2E, 0x1F4EC}, {0x2F, 0x1F4ED}, {0x30, 0x1F4C1}, {0x31, 0x1F4C2}, {0x32, 0x1F4C4},
    {0x33, 0x1F5CF}, {0x34, 0x1F5D0}, {0x35, 0x1F5C4}, {0x36, 0x231B},  {0x37, 0x1F5AE}, {0x38, 0x1F5B0},
    {0x39, 0x1F5B2}, {0x3A, 0x1F5B3}, {0x3B, 0x1F5B4}, {0x3C, 0x1F5AB}, {0x3D, 0x1F5AC}, {0x3E, 0x2707},
    {0x3F, 0x270D},  {0x40, 0x1F58E}, {0x41, 0x270C},  {0x42, 0x1F44C}, {0x43, 0x1F44D}, {0x44, 0x1F44E},
    {0x45, 0x261C},  {0x46, 0x261E},  {0x47, 0x261D},  {0x48, 0x261F},  {0x49, 0x1F590}, {0x4A, 0x263A},
    {0x4B, 0x1F610}, {0x4C, 0x2639},  {0x4D, 0x1F4A3}, {0x4E, 0x2620},  {0x4F, 0x1F3F3}, {0x50, 0x1F3F1},
    {0x51, 0x2708},  {0x52, 0x263C},  {0x53, 0x1F4A7}, {0x54, 0x2744},  {0x55, 0x1F546}, {0x56, 0x271E},
    {0x57, 0x1F548}, {0x58, 0x2720},  {0x59, 0x2721},  {0x5A, 0x262A},  {0x5B, 0x262F},  {0x5C, 0x0950},
    {0x5D, 0x2638},  {0x5E, 0x2648},  {0x5F, 0x2649},  {0x60, 0x264A},  {0x61, 0x264B},  {0x62, 0x264C},
    {0x63, 0x264D},  {0x64, 0x264E},  {0x65, 0x264F},  {0x66, 0x2650},  {0x67, 0x2651},  {0x68, 0x2652},
    {0x69, 0x2653},  {0x6A, 0x1F670}, {0x6B, 0x1F675}, {0x6C, 0x25CF},  {0x6D, 0x1F53E}, {0x6E, 0x25A0},
    {0x6F, 0x25A1},  {0x70, 0x1F790}, {0x71, 0x2751},  {0x72, 0x2752},  {0x73, 0x2B27},  {0x74, 0x29EB},
    {0x75, 0x25C6},  {0x76, 0x2756},  {0x77, 0x2B25},  {0x78, 0x2327},  {0x79, 0x2353},  {0x7A, 0x2318},
    {0x7B, 0x2740},  {0x7C, 0x273F},  {0x7D, 0x275D},  {0x7E, 0x275E},  {0x80, 0x24EA},  {0x81, 0x2460},
    {0x82, 0x2461},  {0x83, 0x2462},  {0x84, 0x2463},  {0x85, 0x2464},  {0x86, 0x2465},  {0x87, 0x2466},
    {0x88, 0x2467},  {0x89, 0x2468},  {0x8A, 0x2469},  {0x8B, 0x24FF},  {0x8C, 0x2776},  {0x8D, 0x2777},
    {0x8E, 0x2778},  {0x8F, 0x2779},  {0x90, 0x277A},  {0x91, 0x277B},  {0x92, 0x277C},  {0x93, 0x277D},
    {0x94, 0x277E},  {0x95, 0x277F},  {0x9E, 0x00B7},  {0x9F, 0x2022},  {0xA0, 0x25AA},  {0xA1, 0x25CB},
    {0xA2, 0x2B55},  {0xA4, 0x25C9},  {0xA5, 0x25CE},  {0xA7, 0x25AA},  {0xA8, 0x25FB},  {0xAA, 0x2726},
    {0xAB, 0x2605},  {0xAC, 0x2736},  {0xAD, 0x2734},  {0xAE, 0x2739},  {0xAF, 0x2735},  {0xB1, 0x2316},
    {0xB2, 0x27E1},  {0xB3, 0x2311},  {0xB5, 0x272A},  {0xB6, 0x2730},  {0xD5, 0x232B},  {0xD6, 0x2326},
    {0xD8, 0x27A2},  {0xDF, 0x2190},  {0xE0, 0x2192},  {0xE1, 0x2191},  {0xE2, 0x2193},  {0xE7, 0x2B05},
    {0xE8, 0x2794},  {0xE9, 0x2B06},  {0xEA, 0x2B07},  {0xEF, 0x21E6},  {0xF0, 0x21E8},  {0xF1, 0x21E7},
    {0xF2, 0x21E9},  {0xF3, 0x2B04},  {0xF4, 0x21F3},  {0xFB, 0x2717},  {0xFC, 0x2713},  {0xFD, 0x2612},
    {0xFE, 0x2611},
};

// MT Extra (equation editors): accents (as their spacing forms), ellipses and
// arrows; the bracket pieces and the rest keep their code.
constexpr SymbolPair MtExtraTable[] = {
    {0x23, 0x0060}, {0x24, 0x02C6}, {0x25, 0x02DC}, {0x26, 0x02D9}, {0x43, 0x2210}, {0x44, 0x019B},
    {0x49, 0x2229}, {0x4B, 0x2026}, {0x4C, 0x22EF}, {0x4D, 0x22EE}, {0x4E, 0x22F0}, {0x4F, 0x22F1},
    {0x51, 0x2235}, {0x55, 0x222A}, {0x60, 0x2035}, {0x61, 0x21A6}, {0x62, 0x2195}, {0x63, 0x21D5},
};

// None means an ordinary font whose text is drawn unchanged.
enum class SymbolFace { None, Symbol, Wingdings, MtExtra };

SymbolFace symbolFaceOf(const QString& face)
{
    // Matching ignores case and surrounding spaces, so " Symbol MT " counts as Symbol.
    const QString f = face.trimmed().toLower();
    if (f == QLatin1String("symbol") || f == QLatin1String("symbol mt") ||
        f == QLatin1String("standard symbols ps"))
        return SymbolFace::Symbol;
    if (f == QLatin1String("wingdings"))
        return SymbolFace::Wingdings;
    if (f == QLatin1String("mt extra"))
        return SymbolFace::MtExtra;
    return SymbolFace::None;
}

// Linear search of a table; 0 when the code is absent, which callers read as no mapping.
template <std::size_t N> char32_t lookup(const SymbolPair (&table)[N], std::uint8_t code)
{
    for (const SymbolPair& p : table)
        if (p.code == code)
            return p.unicode;
    return 0;
}

} // namespace

bool GdiPlayer::isSymbolFace(const QString& face)
{
    return symbolFaceOf(face) != SymbolFace::None;
}

QString GdiPlayer::mapSymbolText(const QString& face, const QString& text)
{
    const SymbolFace kind = symbolFaceOf(face);
    if (kind == SymbolFace::None)
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        char16_t c = ch.unicode();
        // Wide strings may carry the symbol font's private-use forms U+F020-U+F0FF.
        if (c >= 0xF020 && c <= 0xF0FF)
            c -= 0xF000;
        // Characters outside 0x20-0xFF pass through unchanged.
        if (c < 0x20 || c > 0xFF) {
            out.append(QChar(c));
            continue;
        }
        char32_t mapped = 0;
        switch (kind) {
        case SymbolFace::Symbol:
            // Symbol uses the table entry when it is nonzero and otherwise keeps the code; 0xFF
            // lies past the table's end and is kept as it is.
            mapped = c < 0xFF && SymbolTable[c - 0x20] ? SymbolTable[c - 0x20] : c;
            break;
        case SymbolFace::Wingdings:
            // Wingdings keeps the space and looks up every other code.
            mapped = c == 0x20 ? 0x20 : lookup(WingdingsTable, std::uint8_t(c));
            break;
        default:
            mapped = lookup(MtExtraTable, std::uint8_t(c));
            break;
        }
        // Codes with no mapping keep their value for MT Extra and become U+25A1 for the other
        // faces.
        if (mapped == 0)
            mapped = kind == SymbolFace::MtExtra ? c : 0x25A1;
        const char32_t one[1] = {mapped};
        // fromUcs4 is needed because mapped values can lie above U+FFFF and then become surrogate
        // pairs.
        out.append(QString::fromUcs4(one, 1));
    }
    return out;
}

// Given to QFont::setFamilies, which tries these names in order when it resolves the font.
QStringList GdiPlayer::symbolFamilies()
{
    return {QStringLiteral("OpenSymbol"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("Noto Sans Symbols2")};
}

} // namespace metafile
