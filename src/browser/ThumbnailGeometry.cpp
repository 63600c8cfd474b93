// Thumbnail grid geometry, following the reading's placement steps.
#include "browser/ThumbnailGeometry.h"

#include "toolkit/Rounding.h"

#include <algorithm>
#include <cmath>

namespace thumbgrid
{

// Places are built step by step: x and y carry the previous thumbnail's position, every third
// index starts a new row at ThumbLeft, and each other index moves one column right by ThumbWidth +
// Gap. With n <= 0 the result has no places and keeps frameHeightBefore.
GridLayout LayoutThumbnails(int n, int frameHeightBefore)
{
    GridLayout g;
    g.frameHeight = frameHeightBefore;
    if (n <= 0)
        return g;
    g.places.reserve(n);
    int x = ThumbLeft;
    int y = ThumbTop;
    for (int i = 0; i < n; ++i) {
        Placement p;
        // Each placement starts at thumbnail 0's designed place; caption 0 keeps CaptionLeft0
        // (465), and every moved caption gets left + ThumbWidth / 4 instead.
        p.thumbnail = QRect(ThumbLeft, y, ThumbWidth, ThumbHeight);
        p.caption = QRect(CaptionLeft0, y + ThumbHeight + Gap, CaptionWidth, CaptionHeight);
        if (i > 0) {
            if (i % 3 == 0) {
                // A new row.
                y = y + ThumbHeight + CaptionHeight + Gap;
                x = ThumbLeft;
                p.thumbnail.moveTo(x, y);
                p.caption.moveTo(x + ThumbWidth / 4, y + ThumbHeight + Gap);
            } else {
                // The frame height is set only on a column step, from the current row's top. For n
                // = 2, i = 1 gives 150 + 1515 + 270 + 100 = 2035, and the line after the loop
                // makes it 3920; for n = 1 it is frameHeightBefore + 1885.
                g.frameHeight = y + ThumbHeight + CaptionHeight + Gap;
                const int left = x + ThumbWidth + Gap;
                p.thumbnail.moveTo(left, y);
                p.caption.moveTo(left + ThumbWidth / 4, y + ThumbHeight + Gap);
                x = left;
            }
        }
        g.places.append(p);
    }
    g.frameHeight += ThumbHeight + CaptionHeight + Gap;
    return g;
}

// For example, i = 4 gives row 1 and column 1, so left = 30 + 2140 = 2170 and top = 150 + 1885 =
// 2035. The caption then goes to 2680, 3650.
Placement PlaceThumbnail(int i)
{
    Placement p;
    const int row = i / 3;
    const int col = i % 3;
    const int left = ThumbLeft + col * (ThumbWidth + Gap);
    const int top = ThumbTop + row * (ThumbHeight + CaptionHeight + Gap);
    p.thumbnail = QRect(left, top, ThumbWidth, ThumbHeight);
    p.caption = QRect(i == 0 ? CaptionLeft0 : left + ThumbWidth / 4, top + ThumbHeight + Gap, CaptionWidth,
                      CaptionHeight);
    return p;
}

std::int32_t CalcGridHeight(int count)
{
    // Rows are rounded up: 4 pictures give (4 + 2) / 3 = 2 rows. The sums are 3030, then 3230,
    // then 3770 (2 × 1885), each one rounded half to even.
    const int rows = count > 0 ? (count + 2) / 3 : 0;
    double sum = roundHalfEven(double(rows) * ThumbHeight);
    sum = roundHalfEven(sum + double(rows) * Gap);
    sum = roundHalfEven(sum + double(rows) * CaptionHeight);
    return std::int32_t(sum);
}

GridScroll GridScrollFor(double SH, double SB, double TB, std::int32_t GridContentHeight)
{
    // The frame sits 200 below the command bar, its first row ThumbTop inside it.
    GridScroll g;
    // Example: SH 9000, TB 400, SB 300 gives 9000 - 1050 = 7950. A window too short for any grid
    // gives 0, not a negative height.
    g.GridViewHeight = std::max(0, roundHalfEvenToInt(SH - (TB + 200 + ThumbTop + SB)));
    // Counted in the steps the scroll bar moves the grid by.
    g.GridScrollSteps = double(GridContentHeight - g.GridViewHeight) / ThumbHeight;
    g.scrollMaximum = g.GridViewHeight < GridContentHeight ? int(std::ceil(g.GridScrollSteps)) : 0;
    return g;
}

double FrameTopForScroll(double TB, int v)
{
    // Example: TB 400 and v = 2 give 600 - 3030 = -2430, so the frame's top lies above the window.
    return TB + 200 - double(v) * ScrollStep;
}

int ScrollValueToShowRow(int row, int current, double viewHeight, int maximum)
{
    // In the frame, value v shows from v × 1515 - 200 down to
    // v × 1515 + 150 + viewHeight; row r spans 150 + r × 1885 … 150 + (r + 1) × 1885.
    const double rowTop = ThumbTop + double(row) * RowPitch;
    // Example: row 2 has rowTop 3920, so highest = 4120 / 1515 ≈ 2.72. A current value of 4
    // becomes 2, which puts the row near the view's top.
    const double highest = (rowTop + 200) / ScrollStep;                             // row at the view's top
    // With view 7950 and row 2, lowest = (3920 + 1885 - 150 - 7950) / 1515 ≈ -1.51, so every value
    // from 0 to 2 leaves the current value unchanged.
    const double lowest = (rowTop + RowPitch - ThumbTop - viewHeight) / ScrollStep; // at its bottom
    int v = current;
    if (v > highest)
        v = int(std::floor(highest));
    else if (v < lowest)
        v = int(std::ceil(lowest));
    // A negative maximum is treated as 0, so the result is never below 0.
    return std::clamp(v, 0, std::max(0, maximum));
}

int RowsPerView(double viewHeight)
{
    // Example: view 7950 gives (7950 + 350) / 1885 ≈ 4.4, which is 4 rows.
    return std::max(1, int((viewHeight + ThumbTop + 200) / RowPitch));
}

int ThumbnailAt(double x, double y, int count)
{
    // Points left of or above the first thumbnail, and any point on an empty grid, hit nothing.
    if (count <= 0 || x < ThumbLeft || y < ThumbTop)
        return -1;
    // Row and column come from the regular pitches 1885 and 2140. A point in a gap still maps to a
    // neighbour here, and the box test below rejects it.
    const int row = int(std::floor((y - ThumbTop) / (ThumbHeight + CaptionHeight + Gap)));
    const int col = int(std::floor((x - ThumbLeft) / (ThumbWidth + Gap)));
    if (col > 2)
        return -1;
    // This is 64-bit, so a very large y cannot overflow the index before it is compared with
    // count.
    const long long i = (long long)row * 3 + col;
    if (i >= count)
        return -1;
    const QRect r = PlaceThumbnail(int(i)).thumbnail;
    // Inside the box, borders included; the gaps between boxes belong to the frame.
    if (x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height())
        return int(i);
    return -1;
}

} // namespace thumbgrid
