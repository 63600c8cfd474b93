// Layout arithmetic of the main window, in twips: where the preview frame, the
// thumbnail grid, the scroll bar and the swap button go for a window size.
#pragma once

#include "browser/ThumbnailGeometry.h"

#include <cstdint>

namespace mainlayout
{

// Sizes that never change while the program runs.
constexpr double GridFrameWidth = 6460;      // frm
constexpr double ScrollBarWidth = 285;       // VScroll1
constexpr double PreviewFrameHeight = 13995; // frmPic
constexpr double DescriptionHeight = 1095;   // txtPic(0), txtPic(1)
constexpr double UpperPictureTop = 210;      // Pic(0)
constexpr double SlotLeft = 180;             // Pic(i), txtPic(i)
constexpr double SwapButtonWidth = 510;      // cmdTauschen
constexpr double SwapButtonHeight = 1095;
constexpr double ThumbTop = 150;     // ImagePic(0), inside frm
constexpr double ThumbHeight = 1515; // ImagePic(0)
constexpr double GridTopGap = 200;   // frm below the command bar at scroll value 0

// The smallest window that still lays out the preview completely.
constexpr double MinInnerWidth = 8460;
constexpr double MinOuterHeight = 4190;

struct Input {
    double TB = 600; // height of the command bar
    double SB = 465; // height of the status bar
    double SW = 0;   // inner width of the window
    double SH = 0;   // inner height of the window
    double H = 0;    // outer height of the window
    std::int32_t GridContentHeight = 0;
    int scrollValue = 0; // VScroll1's value: the grid stays where the scroll bar says
};

struct Layout {
    double frmTop = 0, frmLeft = 0;
    double frmPicTop = 0, frmPicWidth = 0;
    double scrollLeft = 0, scrollTop = 0, scrollHeight = 0;
    // The preview pictures and descriptions, inside frmPic.
    double pic0Height = 0, pic1Height = 0, pic0Width = 0, pic1Width = 0, pic1Top = 0;
    double txt0Top = 0, txt1Top = 0, txt0Width = 0, txt1Width = 0;
    bool previewFits = true; // no size had to be held at 0 (the window is big enough)
    std::int32_t GridViewHeight = 0;
    double GridScrollSteps = 0;
    int scrollMaximum = 0;
    double swapLeft = 0, swapTop = 0; // cmdTauschen, inside frmPic
};

// The resize handler with ArrangePreview, in their order. A size that would come
// out below zero in a window smaller than the minimum is held at 0, so the
// previews shrink to nothing and come back when the window grows.
Layout compute(const Input& in);

// The grid's view height and scroll range for the window's inner height SH
// (thumbgrid::GridScrollFor, which the reading of a folder uses too).
using GridScroll = thumbgrid::GridScroll;
inline GridScroll gridScroll(double SH, double SB, double TB, std::int32_t GridContentHeight)
{
    return thumbgrid::GridScrollFor(SH, SB, TB, GridContentHeight);
}

} // namespace mainlayout
