// The footer of a print of several pages: "Seite k von n" at the bottom right
// of the page, inside the printable area.
#pragma once

#include "print/PrintSurface.h"

#include <QString>
#include <vector>

namespace footer
{
constexpr double FontSize = 9; // points, as the descriptions
inline const char* Font = "Arial";
// Room kept free above the footer line (twips of the page).
constexpr double Gap = 120;
} // namespace footer

// "Seite k von n".
QString PageFooterText(int page, int pages);

// How much of the page's bottom (twips of the page, before it is fitted to the
// paper) the footer takes, its gap above included: no description line is
// printed there.
double PageFooterHeight(const PrintTarget& metrics);

// The footer's line on a page printed on `metrics`: "Seite k von n" with its
// right end at the right edge of the page as fitted to the printable area
// (FitPageToPrintable) and its bottom at the page's bottom, in twips of the
// printable area and the font scaled with the page.
PrintOp PageFooterOp(const PrintTarget& metrics, int page, int pages);
