// The printed page: letterhead logo, claim number, rule, the two preview
// pictures and their descriptions, all in twips on a PrintSurface.
#pragma once

#include "print/PrintSurface.h"
#include "toolkit/Picture.h"
#include "toolkit/PictureLoader.h"

#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <vector>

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
constexpr double RuleLeft = 200; // the rule runs from here to the page's right edge
constexpr double PictureLeft = 2000;
constexpr std::array<double, 2> PictureTop = {2700, 9200};
constexpr std::array<double, 2> DescriptionTop = {8430, 14930};
constexpr double DescriptionFontSize = 9;
inline const char* DescriptionFont = "Arial";
// A picture is large when higher than 5700 or wider than 10000 HIMETRIC.
constexpr int LargeHeight = 5700;
constexpr int LargeWidth = 10000;
// Upright, each picture stays inside its box: left 2000, top 2700 or 9200, 5700
// high, 10000 wide or as wide as the page allows right of 2000 (across: see
// SlotBoxOnPage).
constexpr double BoxWidth = 10000;
constexpr double BoxHeight = 5700;
// FitPicture's size is printed where it keeps the picture's proportions to 2 %
// and lies inside the box to within a twip (it gives 5700.49 for 16933 x 12700).
constexpr double ProportionTolerance = 0.02;
constexpr double BoxTolerance = 1;
// The upper description ends where the lower box starts.
constexpr double UpperDescriptionBottom = 9200;
// Raster pictures go to every printer with at most this many pixels per inch
// of their printed size, whatever resolution the printer reports.
constexpr double MaxRasterPpi = 300;
// A raster picture printed with fewer pixels per inch than this may look blurred.
constexpr double SharpPpi = 150;
// The page is laid out on the printable area of A4 with margins of 10 points
// (twips), upright or across, and scaled by one factor to fit any other paper.
constexpr double DesignWidth = 210 / 25.4 * 1440 - 400;
constexpr double DesignHeight = 297 / 25.4 * 1440 - 400;
// Across (landscape paper) the two pictures stand side by side in boxes from
// PictureLeft, as high as upright, this far apart; both descriptions start at
// DescriptionTop[0] below them.
constexpr double AcrossGap = 400;
// What a device's rounding to whole pixels may take off that area (twips)
// without the page being scaled.
constexpr double DesignTolerance = 10;
// Paper on which the page would come out smaller than this is not printed on.
constexpr double MinScale = 0.3;
} // namespace page

// Where the page lies on a printable area `printable` twips large: the A4 page
// (page::DesignWidth x DesignHeight, across on an area wider than high) scaled
// by one factor to fit it, never enlarged, centred in the space left over. An area as large as the A4 page's
// (to within page::DesignTolerance either way) gets it unscaled at its top left,
// the page then exactly as large as the area.
PageFit FitPageToPrintable(const QSizeF& printable);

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

// The box of slot 0 (upper) or 1 (lower) on a printable area `printableWidth`
// twips wide; empty when the area ends left of 2000.
QRectF SlotBox(int slot, double printableWidth);

// Whether a page `page` twips large (a PageFit's area) is laid out across.
inline bool isAcross(const QSizeF& page)
{
    return page.width() > page.height();
}
// The box of slot 0 or 1 on a page `page` twips large: upright as SlotBox; across
// side by side, each as wide as half the room right of page::PictureLeft allows.
QRectF SlotBoxOnPage(int slot, const QSizeF& page);
// Where the description of slot 0 or 1 goes on a page `page` twips large: its
// lines from the top down to the bottom, between the left and right edges.
// Upright the whole width, the upper one ending where the lower box starts;
// across each its half of the page.
QRectF DescriptionArea(int slot, const QSizeF& page);

// Where a slot's picture is printed.
struct PicturePlacement {
    QRectF rect;          // twips; empty when the picture cannot be printed
    bool ownSize = false; // a small picture, drawn at its own size
    bool valid() const { return rect.width() > 0 && rect.height() > 0; }
};

// Places a picture of W x H HIMETRIC in `box`. A large picture gets FitPicture's
// size at the box's top left where that keeps its proportions (2 %) and lies
// inside the box, else the largest size with its proportions that fits the box,
// at the box's top left. A small picture keeps its own size and its place
// (box top + its HIMETRIC height / 2) where it ends inside the box, else it
// moves up to end at the box's bottom; one wider than the box is fitted like a
// large one. Nothing is placed for W or H <= 0 or an empty box.
PicturePlacement PlacePicture(int W, int H, const QRectF& box);

// The size (twips) a picture of W x H HIMETRIC is printed at in slot 0 or 1 of
// a printable area `printableWidth` twips wide; empty when it is not printed.
// Known before the picture's pixels are: the page needs only its size.
QSizeF PrintedSize(int slot, int W, int H, double printableWidth);

// The size (twips of the printable area) a picture of W x H HIMETRIC is printed
// at in slot 0 or 1 on a printable area `printable` twips large, the page
// fitted to it (FitPageToPrintable); empty when it is not printed.
QSizeF PrintedSizeOnPaper(int slot, int W, int H, const QSizeF& printable);

// Pixels per inch of a raster picture `pixels` large printed `twips` large
// (the lower of both directions); 0 for an empty size.
double PrintedPpi(const QSize& pixels, const QSizeF& twips);

// The most pixels (at least 1 x 1) a raster picture printed `twips` large needs
// at `ppi` pixels per inch.
QSize RasterPixelsFor(const QSizeF& twips, double ppi);

// Loads the picture for slot 0 or 1 of a page on a printable area
// `printableWidth` twips wide, a raster photo decoded with no more pixels than
// it is printed with at page::MaxRasterPpi (see LoadPictureScaled): the page
// comes out as with the whole picture, without decoding all of it.
LoadResult LoadPictureForPage(const QString& path, int slot, double printableWidth);
// The same for a printable area `printable` twips large, the page fitted to it.
LoadResult LoadPictureForPage(const QString& path, int slot, const QSizeF& printable);
// Both slots' pictures loaded that way at the same time; an empty path loads
// nothing (status Unreadable, no picture).
std::array<LoadResult, 2> LoadPicturesForPage(const std::array<QString, 2>& paths, double printableWidth);
std::array<LoadResult, 2> LoadPicturesForPage(const std::array<QString, 2>& paths, const QSizeF& printable);

// Left edge (twips) of a description line of `text` under a picture printed
// `printWidth` twips wide: centred on a wide picture, else left of 2000.
qint32 GetTextX(const QString& text, double printWidth);

// How many lines `lineHeight` high fit between `top` and `bottom`.
int LinesThatFit(double top, double bottom, double lineHeight);

// One printed line of a description, at x twips.
struct DescriptionLine {
    QString text;
    double x = 0;
};
struct DescriptionLayout {
    std::vector<DescriptionLine> lines;
    bool cut = false; // the text needs more than maxLines lines: the last ends with "…"
};

// Lays out a slot's description box `text` (printed as `caption` when empty) on
// a printable area `printableWidth` twips wide; `measure` gives the width of a
// line in twips. The text's own line breaks are kept; a line wider than the
// printable area is wrapped at spaces (a word wider than the area at
// characters). Each line starts at GetTextX of that line (of the empty text
// for the caption) and is moved left just enough to end inside the printable
// area, and right to 0 if it starts left of it. At most `maxLines` lines: the
// last one kept then ends with "…". Blank lines at the end are dropped.
DescriptionLayout LayoutDescription(const QString& text, const QString& caption, double printWidth,
                                    double printableWidth, int maxLines,
                                    const std::function<double(const QString&)>& measure);
// The same for a picture whose left edge is `pictureLeft` (GetTextX moved with
// it) and lines between `left` and `right` (wrapped to that width, moved to end
// inside it and to start at `left` at the least).
DescriptionLayout LayoutDescription(const QString& text, const QString& caption, double printWidth,
                                    double pictureLeft, double left, double right, int maxLines,
                                    const std::function<double(const QString&)>& measure);

// What one page shows.
struct PageContent {
    Picture logo;                        // the letterhead logo
    bool bolSNR = false;                 // print the claim number
    QString SNRText;                     // the composed claim number
    std::array<Picture, 2> pictures;     // upper and lower slot (empty: no picture)
    std::array<QString, 2> descriptions; // the slots' description texts
    double reservedBottom = 0;           // twips at the page's bottom no description reaches (a footer's)
    // Printed under a picture after its description, in a smaller font; empty: not printed.
    std::array<QString, 2> declarations; // what was edited (EditDeclaration)
    std::array<QString, 2> records;      // the original's record (PictureRecordText)
};

// What the main window keeps between pages.
struct PageState {
    qint16 PrintCounter = 0; // pictures printed since the last folder was opened
    PrintSize size;          // the size the last picture was printed at (kept when a slot is empty)
};

enum class PrintOutcome { Printed, InvalidPicture, Failed };

// What the page could not hold, and how sharp its photos come out.
struct PageNotes {
    std::array<bool, 2> descriptionCut{}; // the slot's description is printed shortened, ending with "…"
    std::array<double, 2> ppi{};          // pixels per inch of the slot's raster picture as printed; 0: none
    std::array<bool, 2> incomplete{};     // the slot's photo file ended before its picture did
    // The slot's photo is printed with fewer than page::SharpPpi pixels per inch.
    bool blurred(int slot) const
    {
        const double v = ppi[size_t(slot)];
        return v > 0 && v < page::SharpPpi;
    }
};

// Draws the page on `surface` and ends the job, the page fitted to the
// surface's printable area (FitPageToPrintable). On an error the steps stop,
// `report` is called (before the job is cancelled) and the job is cancelled:
// nothing of the page is printed. PrintCounter increments already made stay.
// A picture that cannot be printed at a size above zero is an invalid picture;
// paper on which the page would be smaller than page::MinScale fails.
PrintOutcome PrintPage(PrintSurface& surface, const PageContent& content, PageState& state,
                       const std::function<void(PrintOutcome)>& report = {}, PageNotes* notes = nullptr);

// The page exactly as PrintPage would send it to a target with the metrics of
// `metrics`, without sending it and without changing the caller's state.
struct ComposedPage {
    PrintOutcome outcome = PrintOutcome::Failed;
    std::vector<PrintOp> ops; // empty unless outcome is Printed
    PageNotes notes;
    PageState after; // the state a print would leave (next "Bild n" numbers)
};
ComposedPage ComposePage(const PrintTarget& metrics, const PageContent& content, const PageState& state);
