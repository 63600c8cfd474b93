// The editor's tables and arithmetic.
#include "editor/EditorRules.h"

#include "editor/clsDraw_Object.h"
#include "toolkit/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace editor
{

// Searches the table from entry 0 and gives the first match, so 255 gives 2; a colour outside the
// table, such as 128, gives -1.
int penColorIndex(qint32 color)
{
    for (int i = 0; i < int(PenColors.size()); ++i)
        if (PenColors[i] == color)
            return i;
    return -1;
}

std::optional<MarkKind> markKindOfTool(int index)
{
    // Entry 0 is never read, because index 0 (Auswahl) is turned away below; tools 0 and 3 both
    // place plain lines.
    static constexpr std::array<MarkKind, 8> kinds{MarkKind::Line,   MarkKind::Outline, MarkKind::Filled,
                                                   MarkKind::Line,   MarkKind::Arrow,   MarkKind::Ellipse,
                                                   MarkKind::Number, MarkKind::Blackout};
    if (index <= 0 || index >= int(kinds.size()))
        return std::nullopt;
    return kinds[size_t(index)];
}

Tool toolForIndex(int index)
{
    // Entry 1 (Kreis) has an empty tool name, so choosing it leaves the current tool; any other
    // index gives object type 0.
    switch (index) {
    case 0:
        return {clsDraw_Object::TypeRectangle, "rectangle"};
    case 1:
        return {clsDraw_Object::TypeCircle, ""};
    case 2:
        return {clsDraw_Object::TypeLine, "line"};
    default:
        return {0, ""};
    }
}

// Reads up to five characters from `start`: leading blanks, an optional sign, then digits until
// the first non-digit. " -050" gives -50, "abc" gives 0, and a start past the end gives 0.
static qint16 fieldValue(const QString& text, int start)
{
    const QString field = text.mid(start, 5);
    qint64 value = 0;
    int i = 0;
    while (i < field.size() && field[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == QLatin1Char('-') || field[i] == QLatin1Char('+')))
        negative = field[i++] == QLatin1Char('-');
    for (; i < field.size() && field[i].isDigit(); ++i)
        value = value * 10 + field[i].digitValue();
    if (negative)
        value = -value;
    // Five digits always fit in qint64; the clamp keeps "99999" at 32767 rather than letting it
    // wrap.
    return qint16(
        std::clamp<qint64>(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

ScrollSettings parseScrollSettings(const QString& text)
{
    ScrollSettings s;
    // The offsets step by 6 so that each separator is skipped; in a shorter text, the fields past
    // its end stay 0.
    s.min = fieldValue(text, 0);
    s.max = fieldValue(text, 6);
    s.value = fieldValue(text, 12);
    s.smallChange = fieldValue(text, 18);
    s.largeChange = fieldValue(text, 24);
    return s;
}

float hueForSlider(int value, int max)
{
    // For example, value 50 with max 100 gives 3.0. Max 0 gives 0 instead of dividing by zero.
    return max != 0 ? float(6.0 * double(value) / double(max)) : 0.0f;
}

float saturationForSlider(int value, int max)
{
    return max != 0 ? float(double(value) / double(max)) : 0.0f;
}

double scaleFactor(double targetSize, double canvasSize)
{
    return canvasSize > 0 ? targetSize / canvasSize : 0.0;
}

bool rectangleGetsFilled(double top, double bottom)
{
    // A non-finite edge never starts the fill loop. Otherwise, top 2.5 rounds to 2, which is below
    // 3, so the rectangle is filled; top 5 with bottom 3 is not filled.
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return false;
    return roundHalfEven(top) < bottom;
}

QSize deviceViewSize(QSize logical, double devicePixelRatio)
{
    if (logical.isEmpty())
        return logical;
    // For example, 101 × 51 at ratio 1.5 gives 151.5 and 76.5, which lround takes away from zero
    // to 152 × 77.
    const double r = (devicePixelRatio >= 1 && std::isfinite(devicePixelRatio)) ? devicePixelRatio : 1.0;
    return QSize(std::max(1, int(std::lround(logical.width() * r))),
                 std::max(1, int(std::lround(logical.height() * r))));
}

} // namespace editor
