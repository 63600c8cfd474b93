// The edit renderer: scale, adjust, mark.
#include "imaging/EditRender.h"

#include "imaging/MarkPainter.h"
#include "imaging/PixelBuffers.h"
#include "toolkit/Picture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// Whole pixels: a position maps to the nearest one, a half upwards.
int nearest(double v)
{
    return int(std::floor(v + 0.5));
}

// Every fourth byte 0xFF, as the kernels pass it through to an opaque picture.
void makeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
}

// A 32-bit RGB picture in rows without padding (the kernels run over one
// block) whose every fourth byte is 0xFF already: read as it is.
bool opaqueRgb32(const QImage& image)
{
    if (image.format() != QImage::Format_RGB32 || image.bytesPerLine() != qsizetype(4) * image.width())
        return false;
    quint32 all = 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            all &= line[x];
    }
    return (all & 0xFF000000u) == 0xFF000000u;
}

BufferDesc describe(const QImage& image)
{
    BufferDesc d;
    d.bmWidth = image.width();
    d.bmHeight = image.height();
    d.bmWidthBytes = int32_t(image.bytesPerLine());
    d.bmPlanes = 1;
    d.bmBitsPixel = 32;
    d.bmBits = const_cast<uint8_t*>(image.constBits()); // Source: only read
    d.bmTopDown = true;
    return d;
}

void paintMarks(QImage& target, const EditRecipe& recipe)
{
    if (recipe.marks.isEmpty())
        return;
    const double w = target.width(), h = target.height();
    const double scale = recipe.viewWidth > 0 ? w / recipe.viewWidth : 1.0;
    // Markers count in the order they were placed, blackouts or not.
    QList<int> numbers;
    int n = 0;
    for (const EditMark& m : recipe.marks)
        numbers.append(m.kind == MarkKind::Number ? ++n : 0);
    auto paintOne = [&](int i) {
        const EditMark& m = recipe.marks[i];
        const QPoint a(nearest(m.from.x() * w), nearest(m.from.y() * h));
        const QPoint b(nearest(m.to.x() * w), nearest(m.to.y() * h));
        const int width = std::max(1, int(std::lround(m.penWidth * scale)));
        switch (m.kind) {
        case MarkKind::Line:
            marks::paintLine(target, a, b, width, m.color);
            break;
        case MarkKind::Rectangle:
            // Filled when dragged downwards.
            marks::paintBox(target, a, b, width, m.color, m.from.y() < m.to.y());
            break;
        default: {
            QPainter painter(&target);
            marks::paint(painter, m.kind, a, b, width, m.color, numbers[i], m.penWidth, scale);
        }
        }
    };
    for (int i = 0; i < recipe.marks.size(); ++i)
        if (recipe.marks[i].kind == MarkKind::Blackout)
            paintOne(i);
    for (int i = 0; i < recipe.marks.size(); ++i)
        if (recipe.marks[i].kind != MarkKind::Blackout)
            paintOne(i);
}

} // namespace

QImage ScaleForEdit(const QImage& source, QSize size)
{
    QImage copy;
    if (size.isEmpty() || size == source.size())
        copy = source.convertToFormat(QImage::Format_RGB32);
    else if (source.width() > 4 * size.width() && source.height() > 4 * size.height())
        copy = source.scaled(size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB32);
    else
        copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB32);
    if (copy.isNull())
        return copy;
    if (copy.constBits() == source.constBits())
        copy.detach(); // the fourth byte is set in a copy of its own
    makeOpaque(copy);
    return copy;
}

QImage RenderEdit(const QImage& original, const EditRecipe& recipe, QSize size)
{
    if (original.isNull())
        return QImage();
    try {
        const bool ownSize = size.isEmpty() || size == original.size();
        // At its own size an opaque picture is read in place, not copied first.
        QImage base = ownSize && opaqueRgb32(original) ? original : ScaleForEdit(original, size);
        if (base.isNull())
            return base;
        if (recipe.adjustments.isNeutral()) {
            paintMarks(base, recipe);
            return base;
        }
        QImage result(base.size(), QImage::Format_RGB32);
        if (result.isNull())
            return result;
        PixelBuffers buffers;
        buffers.Source = describe(base);
        buffers.Target = describe(result);
        buffers.Target.bmBits = result.bits();
        ApplyAdjustments(buffers, recipe.adjustments);
        base = QImage(); // the marks go into the adjusted picture only
        paintMarks(result, recipe);
        return result;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

QImage RenderEdit(const Picture& original, const EditRecipe& recipe, QSize size)
{
    if (original.isEmpty())
        return QImage();
    return RenderEdit(original.isRaster() ? original.image() : original.toImage(), recipe, size);
}
