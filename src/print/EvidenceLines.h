// The lines under a picture that declare its edit and identify its original,
// printed in a smaller font after its description, inside the same area (on
// the sheet, never over a picture).
#pragma once

#include "print/PrintPage.h"

#include <QStringList>

namespace page
{
constexpr double EvidenceFontSize = 7; // points: smaller than the description's
}

struct EvidenceLayout {
    int descriptionLines = 0;           // the most lines the description may take above them
    std::vector<DescriptionLine> lines; // the evidence lines, in order, x in twips
};

// Lays out `texts` (empty ones left out) wrapped to `area`'s width, each line
// `lineHeight` high and `measure` wide: centred under a picture wider than
// 5000 twips, else starting at its left edge `pictureLeft`, moved to stay
// inside the area. They keep their room first; the description gets the lines
// of `descriptionLineHeight` left above them, at least one where the area
// holds one, the evidence lines then losing what no longer fits.
EvidenceLayout LayoutEvidence(const QStringList& texts, const QRectF& area, double pictureLeft,
                              double printWidth, double descriptionLineHeight, double lineHeight,
                              const std::function<double(const QString&)>& measure);

// LayoutEvidence on `surface` for its current font as the description's.
EvidenceLayout LayoutEvidence(PrintSurface& surface, const QStringList& texts, const QRectF& area,
                              double pictureLeft, double printWidth);
// Prints `layout`'s lines from the current position down in the evidence
// font; the surface's font is as before afterwards.
PrintError PrintEvidence(PrintSurface& surface, const EvidenceLayout& layout);
