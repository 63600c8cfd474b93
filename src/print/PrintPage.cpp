// The printed page and the fitting of its pictures.
#include "print/PrintPage.h"

#include "print/EvidenceLines.h"
#include "toolkit/Rounding.h"
#include "toolkit/ScaledDecode.h"
#include "work/Work.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <atomic>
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

// The largest size with the picture's proportions that fits `box`, at its top left.
PicturePlacement fitIntoBox(double W, double H, const QRectF& box)
{
    const double scale = std::min(box.width() / W, box.height() / H);
    return {QRectF(box.left(), box.top(), W * scale, H * scale), false};
}

bool keepsProportions(const PrintSize& s, double W, double H)
{
    if (!(s.PrintWidth > 0 && s.PrintHeight > 0))
        return false;
    const double ratio = (s.PrintWidth / s.PrintHeight) / (W / H);
    return std::fabs(ratio - 1) <= page::ProportionTolerance;
}

// Grapheme boundaries of `text` (0 and its length included).
std::vector<qsizetype> graphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

// The longest start of `word` (at least one grapheme) that is at most `width` wide.
qsizetype fittingPrefix(const QString& word, double width,
                        const std::function<double(const QString&)>& measure)
{
    const std::vector<qsizetype> bounds = graphemeBounds(word);
    qsizetype best = bounds.size() > 1 ? bounds[1] : word.size();
    for (size_t i = 2; i < bounds.size(); ++i) {
        if (measure(word.left(bounds[i])) > width)
            break;
        best = bounds[i];
    }
    return best;
}

// The lines of `text` on `width`, stopping once there are more than `limit`.
QStringList wrapText(const QString& text, double width, size_t limit,
                     const std::function<double(const QString&)>& measure)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2029|\u2028"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList paragraphs = text.split(lineBreak);
    while (!paragraphs.isEmpty() && paragraphs.last().trimmed().isEmpty())
        paragraphs.removeLast(); // blank lines at the end show nothing
    QStringList lines;
    const auto full = [&] { return size_t(lines.size()) > limit; };
    for (const QString& paragraph : paragraphs) {
        if (full())
            break;
        if (measure(paragraph) <= width) {
            lines.append(paragraph);
            continue;
        }
        QString current;
        for (QString word : paragraph.split(space, Qt::SkipEmptyParts)) {
            if (full())
                break;
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (measure(joined) <= width) {
                current = joined;
                continue;
            }
            if (!current.isEmpty())
                lines.append(current);
            while (measure(word) > width && !full()) {
                const qsizetype n = fittingPrefix(word, width, measure);
                lines.append(word.left(n));
                word = word.mid(n);
            }
            current = word;
        }
        if (!current.isEmpty())
            lines.append(current);
    }
    return lines;
}

// `line` shortened as far as needed to end with "…" within `width`.
QString withEllipsis(QString line, double width, const std::function<double(const QString&)>& measure)
{
    const QString ellipsis(QChar(0x2026));
    while (!line.isEmpty() && measure(line.trimmed() + ellipsis) > width) {
        const std::vector<qsizetype> bounds = graphemeBounds(line);
        line.truncate(bounds.size() > 1 ? bounds[bounds.size() - 2] : 0);
    }
    return line.trimmed() + ellipsis;
}

// A target that keeps the page it is given and answers with another target's metrics.
class CapturePrintTarget : public PrintTarget
{
public:
    explicit CapturePrintTarget(const PrintTarget& metrics) : m_metrics(metrics) {}
    double lineHeight(const PrintFont& font) const override { return m_metrics.lineHeight(font); }
    double textWidth(const PrintFont& font, const QString& text) const override
    {
        return m_metrics.textWidth(font, text);
    }
    QSizeF printableSize() const override { return m_metrics.printableSize(); }
    PrintError output(const std::vector<PrintOp>& page) override
    {
        captured = page;
        return PrintError::None;
    }
    std::vector<PrintOp> captured;

private:
    const PrintTarget& m_metrics;
};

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

PageFit FitPageToPrintable(const QSizeF& printable)
{
    PageFit fit;
    const double width = printable.width();
    const double height = printable.height();
    const QSizeF design = width > height ? QSizeF(page::DesignHeight, page::DesignWidth)
                                         : QSizeF(page::DesignWidth, page::DesignHeight);
    fit.area = design;
    if (!(width > 0) || !(height > 0)) {
        fit.scale = 0; // nothing to print on
        return fit;
    }
    fit.scale = std::min({1.0, width / (design.width() - page::DesignTolerance),
                          height / (design.height() - page::DesignTolerance)});
    // As large as the paper allows, but no larger than the A4 page: within the
    // tolerance the printable area itself, so that A4 keeps every position.
    const auto own = [](double room, double design) {
        return room <= design + page::DesignTolerance ? room : design;
    };
    fit.area = QSizeF(own(width / fit.scale, design.width()), own(height / fit.scale, design.height()));
    fit.offset =
        QPointF((width - fit.area.width() * fit.scale) / 2, (height - fit.area.height() * fit.scale) / 2);
    return fit;
}

QRectF SlotBox(int slot, double printableWidth)
{
    const double width = std::min(page::BoxWidth, printableWidth - page::PictureLeft);
    if (!(width > 0))
        return {};
    return QRectF(page::PictureLeft, page::PictureTop[size_t(slot == 0 ? 0 : 1)], width, page::BoxHeight);
}

QRectF SlotBoxOnPage(int slot, const QSizeF& page)
{
    if (!isAcross(page))
        return SlotBox(slot, page.width());
    const double width = std::min(page::BoxWidth, (page.width() - page::PictureLeft - page::AcrossGap) / 2);
    if (!(width > 0))
        return {};
    const double left = page::PictureLeft + (slot == 0 ? 0 : width + page::AcrossGap);
    return QRectF(left, page::PictureTop[0], width, page::BoxHeight);
}

QRectF DescriptionArea(int slot, const QSizeF& page)
{
    if (!isAcross(page)) {
        const double top = page::DescriptionTop[size_t(slot == 0 ? 0 : 1)];
        const double bottom = slot == 0 ? page::UpperDescriptionBottom : page.height();
        return QRectF(QPointF(0, top), QPointF(page.width(), std::max(top, bottom)));
    }
    // Each half of the page: the boundary halfway between the boxes.
    const QRectF upper = SlotBoxOnPage(0, page);
    const double middle = upper.isEmpty() ? page.width() / 2 : upper.right() + page::AcrossGap / 2;
    const double top = page::DescriptionTop[0];
    const double bottom = std::max(top, page.height());
    return slot == 0 ? QRectF(QPointF(0, top), QPointF(middle, bottom))
                     : QRectF(QPointF(middle, top), QPointF(page.width(), bottom));
}

PicturePlacement PlacePicture(int W, int H, const QRectF& box)
{
    if (W <= 0 || H <= 0 || !(box.width() > 0) || !(box.height() > 0))
        return {};
    const PrintSize fit = FitPicture(W, H);
    const double tolerance = page::BoxTolerance;
    if (!isLargePicture(W, H)) {
        // Drawn at its own size; FitPicture leaves its HIMETRIC height in PrintHeight.
        const double width = PrintSurface::himetricToTwips(W);
        const double height = PrintSurface::himetricToTwips(H);
        if (width <= box.width() + tolerance && height <= box.height() + tolerance) {
            double top = box.top() + fit.PrintHeight / 2;
            if (top + height > box.bottom())
                top = std::max(box.top(), box.bottom() - height);
            return {QRectF(box.left(), top, width, height), true};
        }
        return fitIntoBox(W, H, box);
    }
    if (keepsProportions(fit, W, H) && fit.PrintWidth <= box.width() + tolerance &&
        fit.PrintHeight <= box.height() + tolerance)
        return {QRectF(box.left(), box.top(), fit.PrintWidth, fit.PrintHeight), false};
    return fitIntoBox(W, H, box);
}

QSizeF PrintedSize(int slot, int W, int H, double printableWidth)
{
    const QRectF box = SlotBox(slot, printableWidth);
    if (box.isEmpty())
        return {};
    const PicturePlacement place = PlacePicture(W, H, box);
    return place.valid() ? place.rect.size() : QSizeF();
}

QSizeF PrintedSizeOnPaper(int slot, int W, int H, const QSizeF& printable)
{
    const PageFit fit = FitPageToPrintable(printable);
    if (!(fit.scale > 0))
        return {};
    const QRectF box = SlotBoxOnPage(slot, fit.area);
    if (box.isEmpty())
        return {};
    const PicturePlacement place = PlacePicture(W, H, box);
    return place.valid() ? place.rect.size() * fit.scale : QSizeF();
}

double PrintedPpi(const QSize& pixels, const QSizeF& twips)
{
    if (pixels.isEmpty() || !(twips.width() > 0) || !(twips.height() > 0))
        return 0;
    return std::min(pixels.width() / (twips.width() / 1440.0), pixels.height() / (twips.height() / 1440.0));
}

QSize RasterPixelsFor(const QSizeF& twips, double ppi)
{
    // Doubles first: a printed size may be far larger than any image.
    auto pixels = [ppi](double length) {
        const double n = std::ceil(std::fabs(length) / 1440.0 * ppi);
        return int(std::clamp(n, 1.0, double(std::numeric_limits<int>::max() / 2)));
    };
    return QSize(pixels(twips.width()), pixels(twips.height()));
}

LoadResult LoadPictureForPage(const QString& path, int slot, double printableWidth)
{
    return LoadPictureScaled(path, [slot, printableWidth](QSize, int W, int H) {
        const QSizeF printed = PrintedSize(slot, W, H, printableWidth);
        return printed.isEmpty() ? QSize() : RasterPixelsFor(printed, page::MaxRasterPpi);
    });
}

LoadResult LoadPictureForPage(const QString& path, int slot, const QSizeF& printable)
{
    return LoadPictureScaled(path, [slot, printable](QSize, int W, int H) {
        const QSizeF printed = PrintedSizeOnPaper(slot, W, H, printable);
        return printed.isEmpty() ? QSize() : RasterPixelsFor(printed, page::MaxRasterPpi);
    });
}

namespace
{

// Both slots' pictures loaded by `loadOne` at the same time.
std::array<LoadResult, 2> loadBoth(const std::array<QString, 2>& paths,
                                   const std::function<LoadResult(const QString&, int)>& loadOne)
{
    std::array<LoadResult, 2> loads;
    auto load = [&](int slot) {
        if (!paths[size_t(slot)].isEmpty())
            loads[size_t(slot)] = loadOne(paths[size_t(slot)], slot);
    };
    // The lower one on the decode lane; after the shutdown of the background
    // work (the job never runs), one after the other here.
    std::atomic<bool> lowerLoaded{false};
    QFuture<void> lower;
    if (!paths[0].isEmpty() && !paths[1].isEmpty())
        lower = Work::run(
            Lane::Decode,
            [&load, &lowerLoaded] {
                load(1);
                lowerLoaded = true;
            },
            1); // ahead of the views' decodes still waiting: the user waits for the page

    load(0);
    Work::waitFor(lower);
    if (!lowerLoaded)
        load(1);
    return loads;
}

} // namespace

std::array<LoadResult, 2> LoadPicturesForPage(const std::array<QString, 2>& paths, double printableWidth)
{
    return loadBoth(paths, [printableWidth](const QString& path, int slot) {
        return LoadPictureForPage(path, slot, printableWidth);
    });
}

std::array<LoadResult, 2> LoadPicturesForPage(const std::array<QString, 2>& paths, const QSizeF& printable)
{
    return loadBoth(paths, [printable](const QString& path, int slot) {
        return LoadPictureForPage(path, slot, printable);
    });
}

int LinesThatFit(double top, double bottom, double lineHeight)
{
    if (!(lineHeight > 0) || !(bottom > top))
        return 0;
    // A hair of tolerance: lines that end exactly at the bottom fit.
    return int(std::min(1e6, std::floor((bottom - top) / lineHeight + 1e-9)));
}

DescriptionLayout LayoutDescription(const QString& text, const QString& caption, double printWidth,
                                    double printableWidth, int maxLines,
                                    const std::function<double(const QString&)>& measure)
{
    return LayoutDescription(text, caption, printWidth, page::PictureLeft, 0, printableWidth, maxLines,
                             measure);
}

DescriptionLayout LayoutDescription(const QString& text, const QString& caption, double printWidth,
                                    double pictureLeft, double left, double right, int maxLines,
                                    const std::function<double(const QString&)>& measure)
{
    const double printableWidth = right - left; // the width lines are wrapped to
    DescriptionLayout layout;
    const size_t limit = size_t(std::max(0, maxLines));
    QStringList lines =
        text.isEmpty() ? QStringList{caption} : wrapText(text, printableWidth, limit, measure);
    if (size_t(lines.size()) > limit) {
        layout.cut = true;
        lines = lines.mid(0, qsizetype(limit));
        if (!lines.isEmpty())
            lines.last() = withEllipsis(lines.last(), printableWidth, measure);
    }
    for (const QString& line : lines) {
        const double width = measure(line);
        double x =
            GetTextX(text.isEmpty() ? QString() : line, printWidth) + (pictureLeft - page::PictureLeft);
        if (x + width > right)
            x = std::floor(right - width);
        if (x < left)
            x = left;
        layout.lines.push_back({line, x});
    }
    return layout;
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
                       const std::function<void(PrintOutcome)>& report, PageNotes* notes)
{
    if (notes)
        *notes = PageNotes();
    auto fail = [&](PrintOutcome outcome) {
        if (report)
            report(outcome);
        surface.KillDoc();
        return outcome;
    };
    auto outcomeOf = [](PrintError e) {
        return e == PrintError::InvalidPicture ? PrintOutcome::InvalidPicture : PrintOutcome::Failed;
    };

    // The A4 page, scaled to fit other paper: from here on all twips are the page's.
    const PageFit fit = FitPageToPrintable(surface.printableSize());
    if (!(fit.scale >= page::MinScale))
        return fail(PrintOutcome::Failed); // paper too small for a readable page
    surface.setPageFit(fit);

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
        // A claim number longer than the room right of its place moves left to end on the page.
        const double width = surface.TextWidth(content.SNRText);
        if (surface.CurrentX() + width > surface.ScaleWidth())
            surface.setCurrentX(float(std::max(0.0, std::floor(surface.ScaleWidth() - width))));
        if (PrintError e = surface.Print(content.SNRText); e != PrintError::None)
            return fail(outcomeOf(e));
    }

    surface.setCurrentY(float(H / page::LogoHeightDivisor + 100));
    // The rule ends at the page's right edge: the designed 11700 lie beyond A4's printable width.
    if (PrintError e = surface.Line(page::RuleLeft, surface.CurrentY() + 600.0, surface.ScaleWidth(),
                                    surface.CurrentY() + 600.0);
        e != PrintError::None)
        return fail(outcomeOf(e));

    surface.setFontName(QString::fromLatin1(page::DescriptionFont));
    surface.setFontSize(page::DescriptionFontSize);

    for (int slot = 0; slot < 2; ++slot) {
        const Picture& picture = content.pictures[size_t(slot)];
        const bool holds = picture.Width() > 0;
        if (holds) {
            const QRectF box = SlotBoxOnPage(slot, QSizeF(surface.ScaleWidth(), surface.ScaleHeight()));
            if (box.isEmpty())
                return fail(PrintOutcome::Failed); // paper too narrow for any picture
            const PicturePlacement place = PlacePicture(picture.Width(), picture.Height(), box);
            if (!place.valid())
                return fail(PrintOutcome::InvalidPicture); // nothing of it could be seen
            state.size = {place.rect.width(), place.rect.height()};
            if (notes && picture.isRaster()) {
                notes->ppi[size_t(slot)] = PrintedPpi(picture.pixelSize(), place.rect.size() * fit.scale);
                notes->incomplete[size_t(slot)] = picture.incomplete();
            }
            const PrintError e = place.ownSize
                                     ? surface.PaintPicture(picture, place.rect.left(), place.rect.top())
                                     : surface.PaintPicture(picture, place.rect.left(), place.rect.top(),
                                                            place.rect.width(), place.rect.height());
            if (e != PrintError::None)
                return fail(outcomeOf(e));
            // A 16-bit counter: running past its end is an error like any other.
            if (state.PrintCounter == std::numeric_limits<qint16>::max())
                return fail(PrintOutcome::Failed);
            ++state.PrintCounter;
        }
        const QString& text = content.descriptions[size_t(slot)];
        const QSizeF pageSize(surface.ScaleWidth(), surface.ScaleHeight());
        QRectF area = DescriptionArea(slot, pageSize);
        // A footer's room stays free of description lines.
        area.setBottom(std::max(area.top(), std::min(area.bottom(), pageSize.height() - content.reservedBottom)));
        const double pictureLeft = SlotBoxOnPage(slot, pageSize).left();
        surface.setCurrentY(float(area.top()));
        surface.setCurrentX(float(GetTextX(text, state.size.PrintWidth)));
        if (slot == 0)
            surface.setFontBold(false);
        if (holds) {
            // The declaration and the record keep their room below the description.
            const EvidenceLayout evidence =
                LayoutEvidence(surface, {content.declarations[size_t(slot)], content.records[size_t(slot)]}, area,
                               pictureLeft, state.size.PrintWidth);
            const DescriptionLayout layout =
                LayoutDescription(text, QStringLiteral("Bild ") + QString::number(state.PrintCounter),
                                  state.size.PrintWidth, pictureLeft, area.left(), area.right(),
                                  evidence.descriptionLines,
                                  [&surface](const QString& line) { return surface.TextWidth(line); });
            // Said only of a text that is printed: shortened, not left out.
            if (notes)
                notes->descriptionCut[size_t(slot)] = layout.cut && !layout.lines.empty();
            for (const DescriptionLine& line : layout.lines) {
                surface.setCurrentX(float(line.x));
                if (PrintError e = surface.Print(line.text); e != PrintError::None)
                    return fail(outcomeOf(e));
            }
            if (PrintError e = PrintEvidence(surface, evidence); e != PrintError::None)
                return fail(outcomeOf(e));
        }
    }

    if (PrintError e = surface.EndDoc(); e != PrintError::None)
        return fail(outcomeOf(e));
    return PrintOutcome::Printed;
}

ComposedPage ComposePage(const PrintTarget& metrics, const PageContent& content, const PageState& state)
{
    ComposedPage composed;
    CapturePrintTarget target(metrics);
    PrintSurface surface(target);
    composed.after = state;
    composed.outcome = PrintPage(surface, content, composed.after, {}, &composed.notes);
    if (composed.outcome == PrintOutcome::Printed)
        composed.ops = std::move(target.captured);
    return composed;
}
