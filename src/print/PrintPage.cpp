// The printed page and the fitting of its pictures.
#include "print/PrintPage.h"

#include "toolkit/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// How many "+1" steps from x give exactly x + k at every step (no rounding):
// while the magnitude falls (x <= -1) or stays inside its binade (x >= 1).
double exactRun(double x)
{
    if (x <= -1)
        return std::max(0.0, std::floor(-x) - 1);
    if (x >= 1) {
        int e = 0;
        std::frexp(x, &e); // x in [2^(e-1), 2^e)
        return std::max(0.0, std::floor(std::ldexp(1.0, e) - x) - 1);
    }
    return 0;
}

// Adds 1 to both values as long as height < 5700 and width < 10000. Long runs
// are taken in jumps that give the very same doubles as the single steps.
void grow(double& width, double& height)
{
    while (height < 5700 && width < 10000) {
        const double needed = std::min(std::ceil(5700 - height), std::ceil(10000 - width)) - 1;
        const double k = std::min({needed, exactRun(height), exactRun(width)});
        if (k >= 2) {
            height += k;
            width += k;
        } else {
            height += 1;
            width += 1;
        }
    }
}

} // namespace

bool isLargePicture(int W, int H)
{
    return H > page::LargeHeight || W > page::LargeWidth;
}

PrintSize FitPicture(int W, int H)
{
    PrintSize s;
    bool growing = false;
    if (H > W && H > 5700) {
        const double f = double(H) / 57 - 100;
        s.PrintHeight = H - 57 * f;
        s.PrintWidth = W - 6 * f;
    } else {
        if (W > 10000) {
            const double g = double(W) / 100 - 100;
            s.PrintWidth = W - 100 * g;
            s.PrintHeight = H - 57 * g;
            growing = true;
        } else {
            s.PrintWidth = W;
            s.PrintHeight = H;
        }
        if (H > 5700) {
            const double d = s.PrintHeight / 57 - 100;
            s.PrintHeight = s.PrintHeight - 100 * d;
            s.PrintWidth = s.PrintWidth - 57 * d;
            growing = true;
        } else {
            s.PrintHeight = H;
        }
    }
    if (growing && W > H)
        grow(s.PrintWidth, s.PrintHeight);
    return s;
}

qint32 GetTextX(const QString& text, double printWidth)
{
    // An empty description prints "Bild n": counted as the 7 characters of "Bild 10".
    const double n = text.isEmpty() ? 7 : double(text.size());
    const double x = printWidth > 5000 ? 2000 + printWidth / 2 - 30 * n : 2000 - 30 * n;
    // Far outside the page either way; kept inside the 32-bit range.
    return roundHalfEvenToInt(std::clamp(x, -2147483648.0, 2147483647.0));
}

PrintOutcome PrintPage(PrintSurface& surface, const PageContent& content, PageState& state,
                       const std::function<void(PrintOutcome)>& report)
{
    auto fail = [&](PrintOutcome outcome) {
        if (report)
            report(outcome);
        surface.KillDoc();
        return outcome;
    };
    auto outcomeOf = [](PrintError e) {
        return e == PrintError::InvalidPicture ? PrintOutcome::InvalidPicture : PrintOutcome::Failed;
    };

    // The opening space opens the job and moves to the next line.
    surface.setCurrentX(0);
    surface.setCurrentY(0);
    if (PrintError e = surface.Print(QStringLiteral(" ")); e != PrintError::None)
        return fail(outcomeOf(e));

    const double W = content.logo.Width();
    const double H = content.logo.Height();
    if (PrintError e = surface.PaintPicture(content.logo, page::LogoLeft, page::LogoTop,
                                            W / page::LogoWidthDivisor, H / page::LogoHeightDivisor);
        e != PrintError::None)
        return fail(outcomeOf(e));

    surface.setFontSize(page::ClaimFontSize);
    surface.setCurrentX(float(W - page::ClaimOffsetX));
    surface.setCurrentY(float(surface.CurrentY() + page::ClaimOffsetY));
    if (content.bolSNR) {
        if (PrintError e = surface.Print(content.SNRText); e != PrintError::None)
            return fail(outcomeOf(e));
    }

    surface.setCurrentY(float(H / page::LogoHeightDivisor + 100));
    if (PrintError e = surface.Line(page::RuleLeft, surface.CurrentY() + 600.0, page::RuleRight,
                                    surface.CurrentY() + 600.0);
        e != PrintError::None)
        return fail(outcomeOf(e));

    surface.setFontName(QString::fromLatin1(page::DescriptionFont));
    surface.setFontSize(page::DescriptionFontSize);

    for (int slot = 0; slot < 2; ++slot) {
        const Picture& picture = content.pictures[size_t(slot)];
        const bool holds = picture.Width() > 0;
        if (holds) {
            state.size = FitPicture(picture);
            const double top = page::PictureTop[size_t(slot)];
            PrintError e;
            if (isLargePicture(picture.Width(), picture.Height()))
                e = surface.PaintPicture(picture, page::PictureLeft, top, state.size.PrintWidth,
                                         state.size.PrintHeight);
            else
                e = surface.PaintPicture(picture, page::PictureLeft, top + state.size.PrintHeight / 2);
            if (e != PrintError::None)
                return fail(outcomeOf(e));
            // A 16-bit counter: running past its end is an error like any other.
            if (state.PrintCounter == std::numeric_limits<qint16>::max())
                return fail(PrintOutcome::Failed);
            ++state.PrintCounter;
        }
        const QString& text = content.descriptions[size_t(slot)];
        surface.setCurrentY(float(page::DescriptionTop[size_t(slot)]));
        surface.setCurrentX(float(GetTextX(text, state.size.PrintWidth)));
        if (slot == 0)
            surface.setFontBold(false);
        if (holds) {
            const QString line =
                text.isEmpty() ? QStringLiteral("Bild ") + QString::number(state.PrintCounter) : text;
            if (PrintError e = surface.Print(line); e != PrintError::None)
                return fail(outcomeOf(e));
        }
    }

    if (PrintError e = surface.EndDoc(); e != PrintError::None)
        return fail(outcomeOf(e));
    return PrintOutcome::Printed;
}
