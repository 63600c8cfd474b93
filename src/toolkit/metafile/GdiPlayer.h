// The drawing state and primitives that WMF and EMF records share: pens,
// brushes, fonts, the object table, saved states, paths, clipping, text and
// bitmaps, drawn onto a QPainter in the coordinates of the target rectangle.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace metafile
{

// The brush style of GDI hatch 0 … 5; solid for any other number.
Qt::BrushStyle GdiHatchStyle(int hatch);

struct GdiPen {
    bool null = false;
    int style = 0;    // PS_* style and end-cap/join flags
    double width = 0; // logical units; 0 is one device pixel
    QColor color = Qt::black;
    std::vector<double> dashes; // PS_USERSTYLE dash and gap lengths, logical units
};

struct GdiBrush {
    enum Kind { Solid, Null, Hatched, Pattern };
    Kind kind = Solid;
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct GdiFont {
    double height = 0;  // logical units; negative: character height, positive: cell height
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    QString face;
};

struct GdiObject {
    enum Type { Empty, Pen, Brush, Font, Region, Other };
    Type type = Empty;
    GdiPen pen;
    GdiBrush brush;
    GdiFont font;
    QRectF region; // bounding box of a WMF region, logical units
};

// Raster operations of the bitmap records that the player tells apart.
namespace rop
{
constexpr std::uint32_t SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6,
                        SrcInvert = 0x00660046, NotSrcCopy = 0x00330008, PatCopy = 0x00F00021,
                        PatInvert = 0x005A0049, DstInvert = 0x00550009, Blackness = 0x00000042,
                        Whiteness = 0x00FF0062, MergeCopy = 0x00C000CA, SrcErase = 0x00440328;
}

class GdiPlayer
{
public:
    // `painter` null: measure only (boundsDrawn() collects what would be drawn).
    GdiPlayer(QPainter* painter, const QRectF& target);
    virtual ~GdiPlayer();

    QRectF boundsDrawn() const { return m_bounds; }

protected:
    struct DcState {
        GdiPen pen;
        GdiBrush brush;
        GdiFont font;
        QColor textColor = Qt::black;
        QColor bkColor = Qt::white;
        bool bkOpaque = true;
        std::uint32_t textAlign = 0;
        Qt::FillRule fillRule = Qt::OddEvenFill;
        int mapMode = 1;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        bool windowSet = false;
        QTransform world;
        QPointF current; // logical
        bool clipped = false;
        QRegion clip; // device coordinates of the painter
        bool clockwiseArcs = false;
    };

    // Logical (after world transform) to target coordinates.
    virtual QTransform pageToTarget() const = 0;
    QTransform logicalToTarget() const { return m_dc.world * pageToTarget(); }

    // Object table.
    void storeObject(std::size_t index, GdiObject object);
    void selectObject(const GdiObject& object);
    const GdiObject* objectAt(std::size_t index) const;
    void deleteObject(std::size_t index);
    std::size_t firstFreeObject() const;
    void selectStockObject(std::uint32_t stock);

    void saveDc();
    void restoreDc(int relative);

    // Drawing in logical coordinates.
    void drawShape(const QPainterPath& logical, bool fill, bool stroke);
    void polyline(const QPolygonF& points);
    void polylineTo(const QPolygonF& points);
    void polygon(const QPolygonF& points);
    void polyPolygon(const std::vector<QPolygonF>& polygons);
    void polyPolyline(const std::vector<QPolygonF>& polylines);
    void polyBezier(const QPolygonF& points, bool fromCurrent);
    void lineTo(const QPointF& p);
    void moveTo(const QPointF& p);
    void rectangle(const QRectF& r);
    void roundRect(const QRectF& r, const QSizeF& corner);
    void ellipse(const QRectF& r);
    enum class ArcKind { Arc, Chord, Pie, ArcTo };
    void arc(ArcKind kind, const QRectF& box, const QPointF& start, const QPointF& end);
    void fillRect(const QRectF& logical, const QColor& color);
    void fillRectWithBrush(const QRectF& logical);
    void textOut(const QPointF& reference, const QString& text, const std::vector<double>& dx,
                 std::uint32_t options, const std::optional<QRectF>& rect);
    // Draws `image` (its part `source`, in image pixels) into `dest` (logical).
    void drawBitmap(const QImage& image, const QRectF& dest, const QRectF& source, std::uint32_t rasterOp,
                    double opacity = 1.0);
    void patBlt(const QRectF& dest, std::uint32_t rasterOp);
    void flushPendingBitmap();

    // Paths (EMF).
    void beginPath();
    void endPath() { m_pathOpen = false; }
    void closeFigure();
    void strokeAndFillPath(bool fill, bool stroke);
    void selectClipPath(int mode);
    void abortPath();

    // Clipping. Rectangles in logical units; regions in target units.
    void intersectClipRect(const QRectF& logical);
    void excludeClipRect(const QRectF& logical);
    // Modes as RGN_AND (1), RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY (5); 6: the new area less the current clip.
    void combineClip(const QPainterPath& target, int mode);
    void offsetClip(const QPointF& targetShift);
    void setClip(bool clipped, const QRegion& deviceClip);
    void resetClip();

    // Fills or strokes a path given in target coordinates (gradients, EMF+ shapes).
    void fillTargetPath(const QPainterPath& target, const QBrush& brush);
    void strokeTargetPath(const QPainterPath& target, const QPen& pen);
    // Draws `image` with `transform` from its pixels to target coordinates.
    void drawImageTransformed(const QImage& image, const QTransform& transform);
    // Text drawn in a coordinate system of its own: `toTarget` maps it to the
    // target, `font` is sized in its units. `dx` places each character (empty:
    // the font's own advances); `align` is Qt alignment within `layout` when
    // that is valid, else text starts at `origin` on its baseline.
    void drawTextIn(const QTransform& toTarget, const QFont& font, const QColor& color, const QString& text,
                    const QPointF& origin, const std::vector<QPointF>& positions, const QRectF& layout,
                    int align);
    // Charges `characters` against the text budget; false when it is used up.
    bool spendText(qsizetype characters);
    // A pen for the target: `width` in target units; widths that come to at
    // most one pixel of the reference device are cosmetic (one pixel of every output).
    QPen hairlineOrWidth(const QColor& color, double width) const;
    void noteBounds(const QRectF& r);
    bool drawing() const { return m_painter != nullptr; }
    // The painter's own transform when playing started (target to device).
    const QTransform& baseTransform() const { return m_base; }
    // Text of an 8-bit string in a font's character set.
    static QString decodeAnsi(const char* bytes, std::size_t length, int charset);
    // Symbol fonts (Symbol, Wingdings, MT Extra) keep their characters at Latin
    // code points; this gives the Unicode symbols they show, and the font to use.
    static bool isSymbolFace(const QString& face);
    static QString mapSymbolText(const QString& face, const QString& text);
    static QStringList symbolFamilies();
    static QColor colorRef(std::uint32_t value)
    {
        return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
    }

    // A transform is usable when it is finite and not degenerate.
    static bool usable(const QTransform& t);

    QPainter* m_painter;
    QRectF m_target;
    DcState m_dc;
    std::vector<DcState> m_saved;
    std::vector<GdiObject> m_objects;
    std::set<std::size_t> m_freeObjects; // empty slots below m_objects.size()
    double m_devicePixel = 1.0;          // one pixel of the reference device, in target units

private:
    struct PendingBitmap {
        QImage image;
        QTransform transform; // image pixel space to target
        std::uint32_t rasterOp = 0;
        QRectF destTarget;
    };

    QRegion regionOf(const QPainterPath& target);
    QRect clipBounds() const;
    QPen makePen(const QTransform& xf) const;
    QBrush makeBrush() const;
    void applyClip();
    void paintTargetPath(const QPainterPath& path, bool fill, bool stroke, const QTransform& xf);
    void addToPath(const QPainterPath& target);
    void drawImageTarget(const QImage& image, const QTransform& transform, std::uint32_t rasterOp,
                         double opacity);

    QTransform m_base; // the painter's own transform when playing started
    bool m_pathOpen = false;
    QPainterPath m_path; // target coordinates
    std::optional<PendingBitmap> m_pending;
    QRectF m_bounds;
    int m_textBudget = 200000;     // characters drawn at most per playback
    qint64 m_clipBudget = 4000000; // polygon points turned into clip regions per playback
};

} // namespace metafile
