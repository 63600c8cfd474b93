// Geometry of the thumbnail grid inside the grid frame, in twips: where
// thumbnail i and its caption go, the frame height the reading leaves, the
// content height for the scroll bar, and the frame's top for a scroll value.
#pragma once

#include <QRect>
#include <QVector>
#include <cstdint>

namespace thumbgrid
{

// Thumbnail 0 and caption 0 as designed; every other one is a copy of them.
constexpr int ThumbLeft = 30;
constexpr int ThumbTop = 150;
constexpr int ThumbWidth = 2040;
constexpr int ThumbHeight = 1515;
constexpr int CaptionLeft0 = 465; // caption 0 keeps its designed left edge
constexpr int CaptionTop0 = 1725; // designed top, before the first reading moves it
constexpr int CaptionWidth = 1200;
constexpr int CaptionHeight = 270;
constexpr int Gap = 100;         // between neighbours, and below a thumbnail
constexpr int ScrollStep = 1515; // twips the grid moves per scroll value (thumbnail 0's height)

struct Placement {
    QRect thumbnail; // twips, inside the grid frame
    QRect caption;   // twips, inside the grid frame
};

// The places of thumbnails 0 … n-1 and the grid frame's height at the end of
// the reading, as the reading computes them step by step.
struct GridLayout {
    QVector<Placement> places;
    int frameHeight = 0; // twips
};

// `frameHeightBefore` is the frame's height when the reading starts (the
// clearing sets it to the window's inner height - 200).
GridLayout LayoutThumbnails(int n, int frameHeightBefore);

// The place of thumbnail i alone (same as LayoutThumbnails(i+1, …).places[i]).
Placement PlaceThumbnail(int i);

// Height of all thumbnail rows for `count` pictures: rows × (1515 + 100 + 270).
std::int32_t CalcGridHeight(int count);

// The grid frame's top (twips) for scroll value v: TB + 200 - v × 1515. The
// scroll bar and a resize both place the grid with it, so they always agree.
double FrameTopForScroll(double TB, int v);

// GridViewHeight, GridScrollSteps and the scroll maximum for the window's inner
// height SH, its status bar SB and command bar TB (twips): shared by the
// resize handler and the reading of a folder. GridViewHeight is what the
// window shows of the grid below the first row's top at scroll value 0, down
// to the status bar. Each scroll value moves the grid by ThumbHeight, and the
// maximum is the number of whole steps that brings the last row's caption
// above the status bar (rounded up), so the last row can always be seen whole.
struct GridScroll {
    std::int32_t GridViewHeight = 0;
    double GridScrollSteps = 0;
    int scrollMaximum = 0;
};
GridScroll GridScrollFor(double SH, double SB, double TB, std::int32_t GridContentHeight);

// Height of one thumbnail row with its caption and gap: 1885.
constexpr int RowPitch = ThumbHeight + CaptionHeight + Gap;

// The scroll value that shows row `row` whole, moving as little as possible
// from `current`: a row above the view comes to its top, a row below it to its
// bottom. `viewHeight` is GridViewHeight (see GridScrollFor); the
// result lies in 0 … maximum.
int ScrollValueToShowRow(int row, int current, double viewHeight, int maximum);

// Rows that fit into the view whole, at least 1 (the Page keys move by them).
int RowsPerView(double viewHeight);

// Index of the thumbnail that contains the point (twips, inside the frame),
// among the first `count`; -1 outside every thumbnail.
int ThumbnailAt(double x, double y, int count);

} // namespace thumbgrid
