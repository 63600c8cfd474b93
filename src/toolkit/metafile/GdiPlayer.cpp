// Shared GDI drawing state and primitives of the WMF and EMF players.
#include "toolkit/metafile/GdiPlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QStringDecoder>

#include <cmath>

namespace metafile {
namespace {

constexpr std::size_t MaxObjects = 65536;
constexpr std::size_t MaxSavedStates = 10000;
constexpr std::uint32_t TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaBottom = 8, TaBaseline = 24;
constexpr std::uint32_t EtoOpaque = 2, EtoClipped = 4;

double axisScale(const QTransform& t, bool vertical)
{
    return vertical ? std::hypot(t.m21(), t.m22()) : std::hypot(t.m11(), t.m12());
}

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

Qt::BrushStyle hatchStyle(int hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

bool nearlySame(const QRectF& a, const QRectF& b)
{
    const double tol = std::max(1.0, 0.01 * std::max(std::abs(a.width()), std::abs(a.height())));
    return std::abs(a.left() - b.left()) <= tol && std::abs(a.top() - b.top()) <= tol &&
           std::abs(a.right() - b.right()) <= tol && std::abs(a.bottom() - b.bottom()) <= tol;
}

} // namespace

GdiPlayer::GdiPlayer(QPainter* painter, const QRectF& target) : m_painter(painter), m_target(target)
{
    if (m_painter) {
        m_painter->save();
        m_base = m_painter->transform();
        applyClip();
    }
}

GdiPlayer::~GdiPlayer()
{
    if (m_painter)
        m_painter->restore();
}

bool GdiPlayer::usable(const QTransform& t)
{
    const double v[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double x : v)
        if (!std::isfinite(x) || std::abs(x) > 1e12)
            return false;
    const double det = t.determinant();
    return std::isfinite(det) && std::abs(det) > 1e-24;
}

void GdiPlayer::noteBounds(const QRectF& r)
{
    if (finite(r))
        m_bounds = m_bounds.isNull() ? r : m_bounds.united(r);
}

// --- objects and states ---------------------------------------------------

void GdiPlayer::storeObject(std::size_t index, GdiObject object)
{
    if (index >= MaxObjects)
        return;
    if (index >= m_objects.size()) {
        for (std::size_t gap = m_objects.size(); gap < index; ++gap)
            m_freeObjects.insert(gap);
        m_objects.resize(index + 1);
    }
    m_freeObjects.erase(index);
    m_objects[index] = std::move(object);
}

const GdiObject* GdiPlayer::objectAt(std::size_t index) const
{
    if (index >= m_objects.size() || m_objects[index].type == GdiObject::Empty)
        return nullptr;
    return &m_objects[index];
}

void GdiPlayer::deleteObject(std::size_t index)
{
    if (index < m_objects.size()) {
        m_objects[index] = GdiObject();
        m_freeObjects.insert(index);
    }
}

std::size_t GdiPlayer::firstFreeObject() const
{
    return m_freeObjects.empty() ? m_objects.size() : *m_freeObjects.begin();
}

void GdiPlayer::selectObject(const GdiObject& object)
{
    switch (object.type) {
    case GdiObject::Pen: m_dc.pen = object.pen; break;
    case GdiObject::Brush: m_dc.brush = object.brush; break;
    case GdiObject::Font: m_dc.font = object.font; break;
    default: break;
    }
}

void GdiPlayer::selectStockObject(std::uint32_t stock)
{
    auto solid = [this](const QColor& c) {
        m_dc.brush = GdiBrush();
        m_dc.brush.color = c;
    };
    switch (stock) {
    case 0: solid(Qt::white); break;
    case 1: solid(QColor(192, 192, 192)); break;
    case 2: solid(QColor(128, 128, 128)); break;
    case 3: solid(QColor(64, 64, 64)); break;
    case 4: solid(Qt::black); break;
    case 5: m_dc.brush = GdiBrush(); m_dc.brush.kind = GdiBrush::Null; break;
    case 6: m_dc.pen = GdiPen(); m_dc.pen.color = Qt::white; break;
    case 7: m_dc.pen = GdiPen(); break;
    case 8: m_dc.pen = GdiPen(); m_dc.pen.null = true; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: m_dc.font = GdiFont(); break;
    case 18: solid(Qt::white); break;
    case 19: m_dc.pen = GdiPen(); break;
    default: break;
    }
}

void GdiPlayer::saveDc()
{
    if (m_saved.size() < MaxSavedStates)
        m_saved.push_back(m_dc);
}

void GdiPlayer::restoreDc(int relative)
{
    // Negative: that many states back; positive: the state with that number.
    std::size_t keep = 0;
    if (relative < 0) {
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
    m_dc = m_saved[keep];
    m_saved.resize(keep);
    applyClip();
}

// --- pens, brushes, clipping ------------------------------------------------

QPen GdiPlayer::makePen(const QTransform& xf) const
{
    const GdiPen& p = m_dc.pen;
    const int style = p.style & 0x0f;
    if (p.null || style == 5)
        return Qt::NoPen;
    double width = p.width * std::sqrt(std::abs(xf.determinant()));
    if (!std::isfinite(width) || width < m_devicePixel)
        width = m_devicePixel;
    width = std::min(width, 2.0 * std::hypot(m_target.width(), m_target.height()) + 1.0);
    QPen pen(p.color, width);
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case 7: {
        // User dashes are given in logical units; Qt counts in pen widths.
        QList<qreal> pattern;
        double total = 0;
        const double unit = p.width > 0 ? p.width : 1.0;
        for (double d : p.dashes) {
            pattern << std::max(d / unit, 0.001);
            total += d;
        }
        if (pattern.size() % 2)
            pattern += QList<qreal>(pattern);
        if (total > 0 && !pattern.isEmpty())
            pen.setDashPattern(pattern);
        break;
    }
    default: pen.setStyle(Qt::SolidLine); break;
    }
    switch (p.style & 0x0f00) {
    case 0x0100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x0200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (p.style & 0xf000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    return pen;
}

QBrush GdiPlayer::makeBrush() const
{
    const GdiBrush& b = m_dc.brush;
    switch (b.kind) {
    case GdiBrush::Null: return Qt::NoBrush;
    case GdiBrush::Hatched: return QBrush(b.color, hatchStyle(b.hatch));
    case GdiBrush::Pattern:
        if (!b.pattern.isNull())
            return QBrush(b.pattern);
        return QBrush(b.color);
    default: return QBrush(b.color);
    }
}

void GdiPlayer::applyClip()
{
    if (!m_painter)
        return;
    // Back to the painter's own clip from before playing, then the frame, then ours.
    m_painter->restore();
    m_painter->save();
    m_painter->setTransform(m_base);
    m_painter->setClipRect(m_target, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (m_dc.clipped) {
        m_painter->setTransform(QTransform());
        m_painter->setClipRegion(m_dc.clip, Qt::IntersectClip);
        m_painter->setTransform(m_base);
    }
}

QRect GdiPlayer::clipBounds() const
{
    QRect bounds = m_base.mapRect(m_target).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (m_painter && m_painter->device())
        bounds &= QRect(0, 0, m_painter->device()->width(), m_painter->device()->height()).adjusted(-1, -1, 1, 1);
    return bounds;
}

namespace {

// Sutherland-Hodgman: the part of a polygon inside an axis-parallel rectangle.
QPolygonF clipPolygon(const QPolygonF& polygon, const QRectF& box)
{
    QPolygonF in = polygon;
    for (int edge = 0; edge < 4 && !in.isEmpty(); ++edge) {
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= box.left();
            case 1: return p.x() <= box.right();
            case 2: return p.y() >= box.top();
            default: return p.y() <= box.bottom();
            }
        };
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t = 0;
            switch (edge) {
            case 0: t = (box.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (box.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (box.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (box.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return a + (b - a) * t;
        };
        QPolygonF out;
        out.reserve(in.size() + 4);
        for (int i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            const QPointF& prev = in[(i + in.size() - 1) % in.size()];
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
    if (bounds.isEmpty())
        return {};
    QPolygonF polygon = m_base.map(target.toFillPolygon());
    m_clipBudget -= polygon.size();
    for (const QPointF& p : polygon)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return {};
    if (m_clipBudget < 0) {
        // Past the budget only the bounding box counts.
        return QRegion(polygon.boundingRect().intersected(QRectF(bounds)).toAlignedRect());
    }
    polygon = clipPolygon(polygon, QRectF(bounds));
    if (polygon.size() < 3)
        return {};
    return QRegion(polygon.toPolygon(), target.fillRule());
}

void GdiPlayer::combineClip(const QPainterPath& target, int mode)
{
    if (!drawing())
        return;
    const QRegion frame(clipBounds());
    const QRegion current = m_dc.clipped ? m_dc.clip : frame;
    const QRegion add = regionOf(target);
    switch (mode) {
    case 1: m_dc.clip = current & add; break;
    case 2: m_dc.clip = current | add; break;
    case 3: m_dc.clip = current ^ add; break;
    case 4: m_dc.clip = current - add; break;
    case 5: m_dc.clip = add; break;
    default: return;
    }
    m_dc.clipped = true;
    applyClip();
}

void GdiPlayer::offsetClip(const QPointF& targetShift)
{
    if (!m_dc.clipped || !drawing())
        return;
    const QPointF device = m_base.map(targetShift) - m_base.map(QPointF(0, 0));
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || std::abs(device.x()) > 1e6 ||
        std::abs(device.y()) > 1e6)
        return;
    m_dc.clip.translate(device.toPoint());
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
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    QPainterPath p;
    p.addRect(logical.normalized());
    combineClip(xf.map(p), 1);
}

void GdiPlayer::excludeClipRect(const QRectF& logical)
{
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
    m_path.addPath(target);
}

void GdiPlayer::paintTargetPath(const QPainterPath& path, bool fill, bool stroke, const QTransform& xf)
{
    if (!drawing()) {
        noteBounds(path.boundingRect());
        return;
    }
    flushPendingBitmap();
    m_painter->setTransform(m_base);
    if (fill && m_dc.brush.kind != GdiBrush::Null) {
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
    if (m_pathOpen) {
        addToPath(target);
        return;
    }
    paintTargetPath(target, fill, stroke, xf);
}

void GdiPlayer::polyline(const QPolygonF& points)
{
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
    if (m_pathOpen) {
        for (const QPointF& pt : points)
            lineTo(pt);
        return;
    }
    QPolygonF all;
    all.reserve(points.size() + 1);
    all << m_dc.current << points;
    polyline(all);
    m_dc.current = points.last();
}

void GdiPlayer::polygon(const QPolygonF& points)
{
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

void GdiPlayer::polyBezier(const QPolygonF& points, bool fromCurrent)
{
    QPainterPath p;
    int i = 0;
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
            if (m_path.elementCount() == 0 || m_path.currentPosition() != start)
                m_path.moveTo(start);
            QPainterPath mapped = xf.map(p);
            for (int k = 1; k + 2 < mapped.elementCount(); k += 3)
                m_path.cubicTo(mapped.elementAt(k), mapped.elementAt(k + 1), mapped.elementAt(k + 2));
            m_dc.current = p.currentPosition();
            return;
        }
        m_dc.current = p.currentPosition();
    }
    drawShape(p, false, true);
}

void GdiPlayer::moveTo(const QPointF& p)
{
    m_dc.current = p;
    if (m_pathOpen) {
        const QTransform xf = logicalToTarget();
        if (usable(xf))
            m_path.moveTo(xf.map(p));
    }
}

void GdiPlayer::lineTo(const QPointF& p)
{
    if (m_pathOpen) {
        const QTransform xf = logicalToTarget();
        if (usable(xf)) {
            const QPointF a = xf.map(m_dc.current);
            if (m_path.elementCount() == 0 || m_path.currentPosition() != a)
                m_path.moveTo(a);
            m_path.lineTo(xf.map(p));
        }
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
    const QRectF box = rawBox.normalized();
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (!(rx > 0) || !(ry > 0))
        return;
    const QPointF c = box.center();
    // Angles in Qt's sense (counter-clockwise as seen with y pointing down).
    auto angleOf = [&](const QPointF& p) {
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
    };
    const double a1 = angleOf(start);
    const double a2 = angleOf(end);
    double sweep = a2 - a1;
    if (m_dc.clockwiseArcs) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    if (!std::isfinite(sweep))
        return;
    QPainterPath p;
    if (kind == ArcKind::Pie) {
        p.moveTo(c);
        p.arcTo(box, a1, sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(box, a1);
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
    const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
    drawShape(p, closed, true);
}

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

void GdiPlayer::patBlt(const QRectF& dest, std::uint32_t rasterOp)
{
    switch (rasterOp) {
    case rop::Blackness: fillRect(dest, Qt::black); break;
    case rop::Whiteness: fillRect(dest, Qt::white); break;
    case rop::DstInvert:
    case 0x00AA0029: // destination unchanged
        break;
    default: fillRectWithBrush(dest); break;
    }
}

// --- paths --------------------------------------------------------------------

void GdiPlayer::beginPath()
{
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
    QPainterPath path = m_path;
    m_path = QPainterPath();
    m_pathOpen = false;
    if (path.isEmpty())
        return;
    path.setFillRule(m_dc.fillRule);
    const QTransform xf = logicalToTarget();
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
    QPainterPath path = m_path;
    m_path = QPainterPath();
    m_pathOpen = false;
    path.setFillRule(m_dc.fillRule);
    path.closeSubpath();
    combineClip(path, mode);
}

// --- text ---------------------------------------------------------------------

void GdiPlayer::textOut(const QPointF& reference, const QString& text, const std::vector<double>& dx,
                        std::uint32_t options, const std::optional<QRectF>& rect)
{
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    if ((options & EtoOpaque) && rect)
        fillRect(*rect, m_dc.bkColor);
    if (text.isEmpty())
        return;
    m_textBudget -= int(text.size());
    if (m_textBudget < 0)
        return;

    const bool updateCp = m_dc.textAlign & TaUpdateCp;
    const QPointF ref = updateCp ? m_dc.current : reference;
    const double sx = axisScale(xf, false), sy = axisScale(xf, true);
    double height = std::abs(m_dc.font.height) * sy;
    if (m_dc.font.height == 0)
        height = 12 * m_devicePixel;
    else if (m_dc.font.height > 0)
        height *= 0.8; // cell height to character height
    if (!std::isfinite(height) || height <= 0 || height > 1e5)
        return;

    QFont font;
    if (!m_dc.font.face.isEmpty())
        font.setFamily(m_dc.font.face);
    const int pixels = std::max(1, int(std::lround(height)));
    const double fontScale = height / pixels;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(std::clamp(m_dc.font.weight <= 0 ? 400 : m_dc.font.weight, 100, 900)));
    font.setItalic(m_dc.font.italic);
    font.setUnderline(m_dc.font.underline);
    font.setStrikeOut(m_dc.font.strikeOut);
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    const double natural = metrics.horizontalAdvance(text) * fontScale;
    double advanceLogical = 0;
    for (double d : dx)
        advanceLogical += d;
    double stretch = 1.0;
    if (!dx.empty() && natural > 0 && advanceLogical * sx > 0)
        stretch = std::clamp(advanceLogical * sx / natural, 0.25, 4.0);
    const double width = natural * stretch;

    const QPointF at = xf.map(ref);
    const QPointF axis = xf.map(QPointF(1, 0)) - xf.map(QPointF(0, 0));
    double angle = std::atan2(axis.y(), axis.x()) * 180.0 / M_PI;
    if (axis.x() < 0)
        angle -= 180; // mirrored pages still show readable text
    angle -= m_dc.font.escapement / 10.0;

    double x0 = 0;
    const std::uint32_t horizontal = m_dc.textAlign & TaCenter;
    if (horizontal == TaCenter)
        x0 = -width / 2;
    else if (horizontal == TaRight)
        x0 = -width;
    const double ascent = metrics.ascent() * fontScale, descent = metrics.descent() * fontScale;
    double y0 = ascent;
    if ((m_dc.textAlign & TaBaseline) == TaBaseline)
        y0 = 0;
    else if (m_dc.textAlign & TaBottom)
        y0 = -descent;

    if (updateCp) {
        const double advance = dx.empty() ? (sx > 0 ? natural / sx : 0) : advanceLogical;
        m_dc.current = ref + QPointF(horizontal == TaRight ? -advance : advance, 0);
    }

    QTransform local;
    local.translate(at.x(), at.y());
    local.rotate(angle);
    if (!drawing()) {
        noteBounds(local.mapRect(QRectF(x0, y0 - ascent, width, ascent + descent)));
        return;
    }
    flushPendingBitmap();
    m_painter->save();
    m_painter->setTransform(m_base);
    if ((options & EtoClipped) && rect) {
        QPainterPath clip;
        clip.addRect(rect->normalized());
        m_painter->setClipPath(xf.map(clip), Qt::IntersectClip);
    }
    m_painter->setTransform(local * m_base);
    if (m_dc.bkOpaque && !(options & EtoOpaque))
        m_painter->fillRect(QRectF(x0, y0 - ascent, width, ascent + descent), m_dc.bkColor);
    m_painter->scale(stretch * fontScale, fontScale);
    m_painter->setFont(font);
    m_painter->setPen(m_dc.textColor);
    m_painter->drawText(QPointF(x0 / (stretch * fontScale), y0 / fontScale), text);
    m_painter->restore();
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

QString GdiPlayer::decodeAnsi(const char* bytes, std::size_t length, int charset)
{
    const char* name = nullptr;
    switch (charset) {
    case 238: name = "windows-1250"; break; // East European
    case 204: name = "windows-1251"; break; // Cyrillic
    case 161: name = "windows-1253"; break; // Greek
    case 162: name = "windows-1254"; break; // Turkish
    case 177: name = "windows-1255"; break; // Hebrew
    case 178: name = "windows-1256"; break; // Arabic
    case 186: name = "windows-1257"; break; // Baltic
    case 163: name = "windows-1258"; break; // Vietnamese
    case 222: name = "windows-874"; break;  // Thai
    case 128: name = "Shift_JIS"; break;
    case 129: name = "EUC-KR"; break;
    case 134: name = "GBK"; break;
    case 136: name = "Big5"; break;
    default: break;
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
    if (!drawing()) {
        noteBounds(transform.mapRect(QRectF(image.rect())));
        return;
    }
    QImage source = image;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rasterOp) {
    case rop::SrcAnd: mode = QPainter::CompositionMode_Multiply; break;
    case rop::SrcPaint: mode = QPainter::CompositionMode_Lighten; break;
    case rop::NotSrcCopy: source.invertPixels(); break;
    default: break;
    }
    m_painter->save();
    m_painter->setTransform(transform * m_base);
    m_painter->setCompositionMode(mode);
    m_painter->setOpacity(std::clamp(opacity, 0.0, 1.0));
    m_painter->drawImage(QPointF(0, 0), source);
    m_painter->restore();
}

void GdiPlayer::flushPendingBitmap()
{
    if (!m_pending)
        return;
    PendingBitmap p = std::move(*m_pending);
    m_pending.reset();
    drawImageTarget(p.image, p.transform, p.rasterOp, 1.0);
}

void GdiPlayer::drawBitmap(const QImage& image, const QRectF& dest, const QRectF& source, std::uint32_t rasterOp,
                           double opacity)
{
    if (image.isNull() || !finite(dest) || !finite(source) || source.width() == 0 || source.height() == 0 ||
        dest.width() == 0 || dest.height() == 0)
        return;
    const QTransform xf = logicalToTarget();
    if (!usable(xf))
        return;
    const QRect wanted = source.normalized().toAlignedRect().intersected(image.rect());
    if (wanted.isEmpty())
        return;
    const QImage part = wanted == image.rect() ? image : image.copy(wanted);
    QTransform t = QTransform::fromTranslate(wanted.x() - source.x(), wanted.y() - source.y());
    t *= QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height());
    t *= QTransform::fromTranslate(dest.x(), dest.y());
    t *= xf;
    if (!usable(t))
        return;
    const QRectF destTarget = t.mapRect(QRectF(part.rect()));

    // Transparent bitmaps come as a mask and an image drawn over the same place:
    // mask with SRCPAINT then image with SRCAND, or mask with SRCAND then image
    // with SRCPAINT/SRCINVERT. The pair is drawn as one image with alpha.
    const bool maskOp = rasterOp == rop::SrcAnd || rasterOp == rop::SrcPaint || rasterOp == rop::SrcInvert;
    if (maskOp && m_pending && nearlySame(m_pending->destTarget, destTarget) &&
        ((m_pending->rasterOp == rop::SrcPaint && rasterOp == rop::SrcAnd) ||
         (m_pending->rasterOp == rop::SrcAnd && (rasterOp == rop::SrcPaint || rasterOp == rop::SrcInvert)))) {
        const bool opaqueWhereWhite = m_pending->rasterOp == rop::SrcPaint;
        const QImage mask = m_pending->image.scaled(part.size()).convertToFormat(QImage::Format_ARGB32);
        m_pending.reset();
        QImage combined = part.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < combined.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(combined.scanLine(y));
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            for (int x = 0; x < combined.width(); ++x) {
                const int grey = qGray(m[x]);
                const int alpha = opaqueWhereWhite ? grey : 255 - grey;
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha * qAlpha(line[x]) / 255);
            }
        }
        drawImageTarget(combined, t, rop::SrcCopy, opacity);
        return;
    }
    flushPendingBitmap();
    if ((rasterOp == rop::SrcAnd || rasterOp == rop::SrcPaint) && !m_pathOpen) {
        m_pending = PendingBitmap{part, t, rasterOp, destTarget};
        return;
    }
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
    default: break;
    }
    drawImageTarget(part, t, rasterOp, opacity);
}

} // namespace metafile
