// PrintSurface: a printer's drawing surface in twips, measured from the top left
// corner of the printable area. Text goes out at a current position that moves
// to the next line; pictures, lines, end and cancel of the job. The surface
// keeps the page until EndDoc and only then hands it to its target, so a
// cancelled job (KillDoc) never reaches the printer. A page fit lets the page
// be drawn in coordinates of its own, scaled and moved onto the printable area.
#pragma once

#include "toolkit/Picture.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

// Font of the printer's text output: face, size in points, bold.
struct PrintFont {
    QString name = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
    bool operator==(const PrintFont&) const = default;
};

enum class PrintError {
    None,
    InvalidPicture, // a picture the printer cannot draw (empty or without pixels)
    Failed,         // no printer, the spooler refused the job, the file cannot be written
};

// Where a page drawn in coordinates of its own lies on the printable area: its
// `area` (twips of the page) drawn `scale` times as large, with its top left
// at `offset` (twips of the printable area). The default draws the page as it is.
struct PageFit {
    QSizeF area;      // the page's own width and height; empty: the printable area's
    double scale = 1; // printed size / the page's own size, above 0
    QPointF offset;   // top left of the page on the printable area
    QPointF toPrintable(QPointF p) const { return offset + p * scale; }
    QRectF toPrintable(const QRectF& r) const { return QRectF(toPrintable(r.topLeft()), r.size() * scale); }
};

// One drawing operation of a page, positions and sizes in twips.
struct PrintOp {
    enum class Kind { Text, Picture, Line };
    Kind kind = Kind::Text;
    QPointF pos;          // text: top left; picture: top left; line: start
    QPointF end;          // line: end point
    QRectF rect;          // picture: the box it is stretched to
    bool ownSize = false; // picture: drawn at its own size (no width and height given)
    QString text;         // text: one line
    PrintFont font;       // text: the font it was printed in
    Picture picture;      // picture: the picture itself (shared, not copied)
};

// The device a finished page is drawn on.
class PrintTarget
{
public:
    virtual ~PrintTarget() = default;
    // Height of one text line in `font`, twips. Needs no open job.
    virtual double lineHeight(const PrintFont& font) const = 0;
    // Width of `text` printed on one line in `font`, twips. Needs no open job.
    virtual double textWidth(const PrintFont& font, const QString& text) const = 0;
    // Width and height of the printable area, twips.
    virtual QSizeF printableSize() const = 0;
    // Draws the whole page and sends it to the device; None when it went out.
    virtual PrintError output(const std::vector<PrintOp>& page) = 0;
};

class PrintSurface
{
public:
    explicit PrintSurface(PrintTarget& target);

    // Current position, single-precision twips like the printer's own.
    float CurrentX() const { return m_x; }
    float CurrentY() const { return m_y; }
    void setCurrentX(float x) { m_x = x; }
    void setCurrentY(float y) { m_y = y; }

    // From here on positions, sizes and text metrics are in the page's own
    // twips of `fit`; every output is scaled and moved onto the printable area,
    // fonts included. Set before the first output.
    void setPageFit(const PageFit& fit) { m_fit = fit; }
    const PageFit& pageFit() const { return m_fit; }
    // Width and height of the page (the printable area unless a page fit says otherwise), twips.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // The printable area itself, twips.
    QSizeF printableSize() const { return m_target.printableSize(); }
    // Width of `text` on one line and height of one line in the current font, twips of the page.
    double TextWidth(const QString& text) const;
    double TextHeight() const;

    const PrintFont& font() const { return m_font; }
    void setFontName(const QString& name) { m_font.name = name; }
    void setFontSize(double points) { m_font.size = points; }
    void setFontBold(bool bold) { m_font.bold = bold; }

    // Prints `text` with its top left at the current position; afterwards the
    // position is at the start of the next line (x = 0, y one line lower). The
    // lines of a text with line breaks start at the same x, one below the other.
    PrintError Print(const QString& text);
    // Draws the picture at its own size (HIMETRIC converted to twips).
    PrintError PaintPicture(const Picture& picture, double left, double top);
    // Draws the picture stretched to width × height twips.
    PrintError PaintPicture(const Picture& picture, double left, double top, double width, double height);
    PrintError Line(double x1, double y1, double x2, double y2);
    // Ends the job: the page goes to the target.
    PrintError EndDoc();
    // Cancels the job: nothing of it reaches the target.
    void KillDoc();

    // The operations of the page so far (until EndDoc or KillDoc).
    const std::vector<PrintOp>& pendingPage() const { return m_page; }
    bool jobOpen() const { return m_open; }

    static double himetricToTwips(double himetric) { return himetric * 1440.0 / 2540.0; }

private:
    static bool drawable(const Picture& picture);
    // The current font as it is printed: its size scaled with the page.
    PrintFont printedFont() const;

    PrintTarget& m_target;
    float m_x = 0;
    float m_y = 0;
    PrintFont m_font;
    PageFit m_fit;
    bool m_open = false; // the first output opens the job
    std::vector<PrintOp> m_page;
};
