// Main window layout arithmetic.
#include "app/MainLayout.h"

#include "browser/ThumbnailGeometry.h"
#include "toolkit/Rounding.h"

#include <algorithm>
#include <cmath>

namespace mainlayout
{

Layout compute(const Input& in)
{
    Layout l;
    l.frmTop = thumbgrid::FrameTopForScroll(in.TB, in.scrollValue);
    l.frmPicTop = in.TB;
    l.frmPicWidth = std::max(0.0, in.SW - in.TB - in.SB);
    l.frmLeft = in.SW - GridFrameWidth - 500;
    l.scrollLeft = in.SW - ScrollBarWidth;
    l.scrollTop = l.frmPicTop + 100;
    l.scrollHeight = PreviewFrameHeight - 100;

    // ArrangePreview
    auto fit = [&l](double v) {
        if (v < 0) {
            l.previewFits = false;
            return 0.0;
        }
        return v;
    };
    l.pic0Height = fit(in.H / 2 - (1000 + DescriptionHeight));
    l.pic1Height = fit(in.H / 2 - (1000 + DescriptionHeight));
    l.txt0Top = l.pic0Height + 260;
    l.pic1Top = l.pic0Height + 370 + DescriptionHeight;
    l.pic0Width = fit(in.SW - (GridFrameWidth + 2000));
    l.pic1Width = l.pic0Width;
    l.txt0Width = l.pic0Width;
    l.txt1Width = l.pic1Width;
    l.txt1Top = l.pic0Height + l.pic1Height + DescriptionHeight + 430;
    // This replaces the height set from PreviewFrameHeight above with one that follows the inner
    // height. With SH = 1200 it would be -300, so it is held at 0.
    l.scrollHeight = fit(in.SH - 1500);

    const GridScroll g = gridScroll(in.SH, in.SB, in.TB, in.GridContentHeight);
    l.GridViewHeight = g.GridViewHeight;
    l.GridScrollSteps = g.GridScrollSteps;
    l.scrollMaximum = g.scrollMaximum;

    // The swap button sits 300 twips right of the pictures, whose width can be 0 in a small
    // window.
    l.swapLeft = l.pic0Width + 300;
    l.swapTop = UpperPictureTop + l.pic0Height + 650;
    return l;
}

} // namespace mainlayout
