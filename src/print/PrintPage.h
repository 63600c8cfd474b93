// The printed page: letterhead logo, claim number, rule, the two preview
// pictures and their descriptions, all in twips on a PrintSurface.
#pragma once

#include "print/PrintSurface.h"
#include "toolkit/Picture.h"

#include <QString>
#include <array>
#include <functional>

namespace page
{
// Fixed positions on the page (twips from the printable area's top left).
constexpr double LogoLeft = 350;
constexpr double LogoTop = 500;
constexpr double LogoWidthDivisor = 1.763333; // HIMETRIC -> twips for the logo's width
constexpr double LogoHeightDivisor = 1.76333; // ... and for its height (slightly different)
constexpr double ClaimOffsetX = 250;          // claim number at logo width - 250
constexpr double ClaimOffsetY = 1160;         // and one line + 1160 down
constexpr double ClaimFontSize = 12;
constexpr double RuleLeft = 200;
constexpr double RuleRight = 11700;
constexpr double PictureLeft = 2000;
constexpr std::array<double, 2> PictureTop = {2700, 9200};
constexpr std::array<double, 2> DescriptionTop = {8430, 14930};
constexpr double DescriptionFontSize = 9;
inline const char* DescriptionFont = "Arial";
// A picture is large when higher than 5700 or wider than 10000 HIMETRIC.
constexpr int LargeHeight = 5700;
constexpr int LargeWidth = 10000;
} // namespace page

// Printed size of a picture, twips.
struct PrintSize {
    double PrintWidth = 0;
    double PrintHeight = 0;
};

// Printed size for a picture of W × H HIMETRIC: large pictures are reduced
// towards 10000 × 5700 (not keeping proportions exactly), small ones keep their
// size. The result is not bound to the printable area.
PrintSize FitPicture(int W, int H);
inline PrintSize FitPicture(const Picture& picture)
{
    return FitPicture(picture.Width(), picture.Height());
}

bool isLargePicture(int W, int H);

// Left edge (twips) of a description line of `text` under a picture printed
// `printWidth` twips wide: centred on a wide picture, else left of 2000.
qint32 GetTextX(const QString& text, double printWidth);

// What one page shows.
struct PageContent {
    Picture logo;                        // the letterhead logo
    bool bolSNR = false;                 // print the claim number
    QString SNRText;                     // the composed claim number
    std::array<Picture, 2> pictures;     // upper and lower slot (empty: no picture)
    std::array<QString, 2> descriptions; // the slots' description texts
};

// What the main window keeps between pages.
struct PageState {
    qint16 PrintCounter = 0; // pictures printed since the last folder was opened
    PrintSize size;          // the last FitPicture result (kept when a slot is empty)
};

enum class PrintOutcome { Printed, InvalidPicture, Failed };

// Draws the page on `surface` and ends the job. On an error the steps stop,
// `report` is called (before the job is cancelled) and the job is cancelled:
// nothing of the page is printed. PrintCounter increments already made stay.
PrintOutcome PrintPage(PrintSurface& surface, const PageContent& content, PageState& state,
                       const std::function<void(PrintOutcome)>& report = {});
