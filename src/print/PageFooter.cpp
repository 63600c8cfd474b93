// The footer of a print of several pages.
#include "print/PageFooter.h"

#include "print/PrintPage.h"

#include <cmath>

namespace
{
// The footer font scaled with the page's fit: at scale 0.9 the 9-point font becomes 8.1 points.
PrintFont footerFont(double scale)
{
    PrintFont font;
    font.name = QString::fromLatin1(footer::Font);
    font.size = footer::FontSize * scale;
    return font;
}
} // namespace

QString PageFooterText(int page, int pages)
{
    return QStringLiteral("Seite %1 von %2").arg(page).arg(pages);
}

double PageFooterHeight(const PrintTarget& metrics)
{
    const PageFit fit = FitPageToPrintable(metrics.printableSize());
    // A scale of zero or less falls back to 1, so the division below never uses it.
    const double scale = fit.scale > 0 ? fit.scale : 1;
    // Measured in the scaled font, divided by the scale to give twips of the unfitted page, then
    // the gap is added.
    return metrics.lineHeight(footerFont(scale)) / scale + footer::Gap;
}

PrintOp PageFooterOp(const PrintTarget& metrics, int page, int pages)
{
    const PageFit fit = FitPageToPrintable(metrics.printableSize());
    const double scale = fit.scale > 0 ? fit.scale : 1;
    // An empty fitted area falls back to the whole printable size.
    const QSizeF area = fit.area.isEmpty() ? metrics.printableSize() : fit.area;
    PrintOp op;
    op.kind = PrintOp::Kind::Text;
    op.font = footerFont(scale);
    op.text = PageFooterText(page, pages);
    const double width = metrics.textWidth(op.font, op.text);
    const double height = metrics.lineHeight(op.font);
    const QPointF bottomRight = fit.toPrintable(QPointF(area.width(), area.height()));
    // From the fitted page's bottom-right corner, one text width left and one line height up,
    // floored to whole twips so the text stays inside that corner.
    op.pos = QPointF(std::floor(bottomRight.x() - width), std::floor(bottomRight.y() - height));
    return op;
}
