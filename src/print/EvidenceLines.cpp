// Evidence lines under a picture.
#include "print/EvidenceLines.h"

#include <algorithm>
#include <cmath>

EvidenceLayout LayoutEvidence(const QStringList& texts, const QRectF& area, double pictureLeft,
                              double printWidth, double descriptionLineHeight, double lineHeight,
                              const std::function<double(const QString&)>& measure)
{
    EvidenceLayout layout;
    // Lines of the evidence height that fit the whole area, handed to LayoutDescription as the
    // room for each text.
    const int roomForAll = LinesThatFit(area.top(), area.bottom(), lineHeight);
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        // Each text is wrapped on its own with an empty second text, and its lines are appended
        // after those of the texts before it.
        const DescriptionLayout wrapped = LayoutDescription(text, QString(), printWidth, pictureLeft,
                                                            area.left(), area.right(), roomForAll, measure);
        for (const DescriptionLine& line : wrapped.lines) {
            const double width = measure(line.text);
            // Centred under a wide picture: pictureLeft 1000, printWidth 6000 and width 2000 give
            // x = 1000 + 3000 − 1000 = 3000; a picture of 5000 twips or less gets its left edge.
            double x = printWidth > 5000 ? pictureLeft + printWidth / 2 - width / 2 : pictureLeft;
            // Floored so the line's right end stays inside area.right(), then held at area.left()
            // at least, which wins when a line is wider than the area.
            x = std::max(area.left(), std::min(x, std::floor(area.right() - width)));
            layout.lines.push_back({line.text, x});
        }
    }
    // Description lines that remain once the given number of evidence lines is taken from the
    // area's bottom.
    const auto descriptionRoom = [&](size_t evidenceLines) {
        return LinesThatFit(area.top(), area.bottom() - double(evidenceLines) * lineHeight,
                            descriptionLineHeight);
    };
    // The description keeps one line (its text or "Bild n") where the area has one.
    const bool oneFits = LinesThatFit(area.top(), area.bottom(), descriptionLineHeight) >= 1;
    // Where the area holds one description line, evidence lines are dropped from the end until
    // that line fits above them.
    while (!layout.lines.empty() && oneFits && descriptionRoom(layout.lines.size()) < 1)
        layout.lines.pop_back();
    // Where not even one description line fits, evidence lines are dropped only until they fit the
    // area themselves.
    while (!layout.lines.empty() && !oneFits &&
           LinesThatFit(area.top(), area.bottom(), lineHeight) < int(layout.lines.size()))
        layout.lines.pop_back();
    layout.descriptionLines = descriptionRoom(layout.lines.size());
    return layout;
}

EvidenceLayout LayoutEvidence(PrintSurface& surface, const QStringList& texts, const QRectF& area,
                              double pictureLeft, double printWidth)
{
    const double descriptionLineHeight = surface.TextHeight();
    const double size = surface.font().size;
    surface.setFontSize(page::EvidenceFontSize);
    const EvidenceLayout layout =
        LayoutEvidence(texts, area, pictureLeft, printWidth, descriptionLineHeight, surface.TextHeight(),
                       [&surface](const QString& line) { return surface.TextWidth(line); });
    surface.setFontSize(size);
    return layout;
}

PrintError PrintEvidence(PrintSurface& surface, const EvidenceLayout& layout)
{
    if (layout.lines.empty())
        return PrintError::None;
    const double size = surface.font().size;
    surface.setFontSize(page::EvidenceFontSize);
    PrintError error = PrintError::None;
    for (const DescriptionLine& line : layout.lines) {
        surface.setCurrentX(float(line.x));
        error = surface.Print(line.text);
        if (error != PrintError::None)
            break;
    }
    surface.setFontSize(size);
    return error;
}
