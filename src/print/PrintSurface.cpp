// PrintSurface: twip drawing surface that hands a finished page to its target.
#include "print/PrintSurface.h"

#include <QRegularExpression>

PrintSurface::PrintSurface(PrintTarget& target) : m_target(target) {}

// Without a page fit (empty area), this is the printable area's width. With a fit, it is the
// page's own width, not its printed width.
double PrintSurface::ScaleWidth() const
{
    return m_fit.area.isEmpty() ? m_target.printableSize().width() : m_fit.area.width();
}

double PrintSurface::ScaleHeight() const
{
    return m_fit.area.isEmpty() ? m_target.printableSize().height() : m_fit.area.height();
}

// Scales the point size by the fit's factor. For example, a 9 pt font on a page scaled by 0.5 goes
// out at 4.5 pt. TextWidth and TextHeight divide the target's measurements by the same factor.
PrintFont PrintSurface::printedFont() const
{
    PrintFont font = m_font;
    font.size *= m_fit.scale;
    return font;
}

// Measured in the font as printed and taken back to the page's twips: a line
// measured to fit the page fits it as printed, whatever the font does at that size.
double PrintSurface::TextWidth(const QString& text) const
{
    return m_target.textWidth(printedFont(), text) / m_fit.scale;
}

double PrintSurface::TextHeight() const
{
    return m_target.lineHeight(printedFont()) / m_fit.scale;
}

PrintError PrintSurface::Print(const QString& text)
{
    m_open = true;
    // The alternation tries CRLF first, so a CRLF pair counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2029|\u2028"));
    const QStringList lines = text.split(lineBreak);
    const double height = TextHeight();
    const PrintFont printed = printedFont();
    // Each line starts at the same x, one line height lower in page twips. For example, from y
    // 1000 with a 200-twip line, two lines go to 1000 and 1200 and the position ends at 1400.
    double y = m_y;
    for (const QString& line : lines) {
        PrintOp op;
        op.kind = PrintOp::Kind::Text;
        op.pos = m_fit.toPrintable(QPointF(m_x, y));
        op.text = line;
        op.font = printed;
        m_page.push_back(std::move(op));
        y += height;
    }
    m_x = 0;
    m_y = float(y);
    return PrintError::None;
}

// Needs a positive HIMETRIC size, and either a vector picture or a raster one with pixels.
bool PrintSurface::drawable(const Picture& picture)
{
    if (picture.isEmpty() || picture.Width() <= 0 || picture.Height() <= 0)
        return false;
    return picture.isVector() || !picture.image().isNull();
}

PrintError PrintSurface::PaintPicture(const Picture& picture, double left, double top)
{
    // The job counts as opened even when the picture is then rejected.
    m_open = true;
    if (!drawable(picture))
        return PrintError::InvalidPicture;
    PrintOp op;
    op.kind = PrintOp::Kind::Picture;
    // HIMETRIC becomes twips (2540 HIMETRIC gives 1440 twips) before the fit scales and moves the
    // rect.
    op.rect = m_fit.toPrintable(
        QRectF(left, top, himetricToTwips(picture.Width()), himetricToTwips(picture.Height())));
    op.pos = op.rect.topLeft();
    op.ownSize = true;
    op.picture = picture;
    m_page.push_back(std::move(op));
    return PrintError::None;
}

PrintError PrintSurface::PaintPicture(const Picture& picture, double left, double top, double width,
                                      double height)
{
    m_open = true;
    if (!drawable(picture))
        return PrintError::InvalidPicture;
    PrintOp op;
    op.kind = PrintOp::Kind::Picture;
    op.rect = m_fit.toPrintable(QRectF(left, top, width, height));
    op.pos = op.rect.topLeft();
    op.picture = picture;
    m_page.push_back(std::move(op));
    return PrintError::None;
}

PrintError PrintSurface::Line(double x1, double y1, double x2, double y2)
{
    m_open = true;
    PrintOp op;
    op.kind = PrintOp::Kind::Line;
    op.pos = m_fit.toPrintable(QPointF(x1, y1));
    op.end = m_fit.toPrintable(QPointF(x2, y2));
    m_page.push_back(std::move(op));
    return PrintError::None;
}

PrintError PrintSurface::EndDoc()
{
    // The page is taken out and the surface reset before the target runs. The surface is empty
    // afterwards whatever output returns.
    std::vector<PrintOp> page;
    page.swap(m_page);
    m_open = false;
    m_x = m_y = 0;
    return m_target.output(page);
}

void PrintSurface::KillDoc()
{
    // Nothing was sent yet, because only EndDoc hands ops to the target.
    m_page.clear();
    m_open = false;
    m_x = m_y = 0;
}
