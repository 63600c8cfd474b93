// PrintSurface: a printer's drawing surface in twips, measured from the top left
// corner of the printable area. Text goes out at a current position that moves
// to the next line; pictures, lines, end and cancel of the job. The surface
// keeps the page until EndDoc and only then hands it to its target, so a
// cancelled job (KillDoc) never reaches the printer.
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

    // Width and height of the printable area, twips.
    double ScaleWidth() const { return m_target.printableSize().width(); }
    double ScaleHeight() const { return m_target.printableSize().height(); }
    // Width of `text` on one line and height of one line in the current font, twips.
    double TextWidth(const QString& text) const { return m_target.textWidth(m_font, text); }
    double TextHeight() const { return m_target.lineHeight(m_font); }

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

    PrintTarget& m_target;
    float m_x = 0;
    float m_y = 0;
    PrintFont m_font;
    bool m_open = false; // the first output opens the job
    std::vector<PrintOp> m_page;
};
