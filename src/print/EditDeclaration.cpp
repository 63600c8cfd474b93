// The declaration of an edit, in words and in numbers.
#include "print/EditDeclaration.h"

#include <QStringList>

namespace
{

// Gives the singular noun only when the count is exactly 1, so 0 would read "0 Markierungen"; the
// callers here pass only counts above zero.
QString counted(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

QString point(const QPointF& p)
{
    // Fixed notation with three decimals, x before y: the point (0.1, 0.2) gives "0.100,0.200".
    return QString::number(p.x(), 'f', 3) + QLatin1Char(',') + QString::number(p.y(), 'f', 3);
}

} // namespace

QString MarkKindName(MarkKind kind)
{
    switch (kind) {
    case MarkKind::Line:
        return QStringLiteral("Linie");
    case MarkKind::Rectangle:
        return QStringLiteral("Rechteck");
    case MarkKind::Outline:
        return QStringLiteral("Rahmen");
    case MarkKind::Filled:
        return QStringLiteral("Fläche");
    case MarkKind::Ellipse:
        return QStringLiteral("Ellipse");
    case MarkKind::Arrow:
        return QStringLiteral("Pfeil");
    case MarkKind::Number:
        return QStringLiteral("Nummer");
    case MarkKind::Blackout:
        return QString::fromUtf8("Schwärzung");
    }
    // Reached only for a value outside the listed kinds, which then gets an empty name.
    return {};
}

QString EditDeclaration(const EditRecipe& edit)
{
    QStringList parts;
    const Adjustments& a = edit.adjustments;
    // A slider counts as edited whenever it is anywhere but Adjustments::Start, so one moved away
    // and back again is left out.
    if (a.colour != Adjustments::Start)
        parts << QStringLiteral("Farbe");
    if (a.contrast != Adjustments::Start)
        parts << QStringLiteral("Kontrast");
    if (a.saturation != Adjustments::Start)
        parts << QString::fromUtf8("Sättigung");
    // Blackouts are counted apart from the other marks: three marks with one Blackout among them
    // give marks 2 and blackouts 1, so "2 Markierungen, 1 Schwärzung".
    qsizetype blackouts = 0;
    for (const EditMark& mark : edit.marks)
        blackouts += mark.kind == MarkKind::Blackout ? 1 : 0;
    const qsizetype marks = edit.marks.size() - blackouts;
    if (marks > 0)
        parts << counted(marks, "Markierung", "Markierungen");
    if (blackouts > 0)
        parts << counted(blackouts, "Schwärzung", "Schwärzungen");
    // No slider moved and no mark: the empty string tells the caller there is nothing to declare.
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Bearbeitet: ") + parts.join(QStringLiteral(", "));
}

QString EditRecipeInNumbers(const EditRecipe& edit)
{
    const Adjustments& a = edit.adjustments;
    QString text =
        QStringLiteral("Farbe %1, Kontrast %2, Sättigung %3").arg(a.colour).arg(a.contrast).arg(a.saturation);
    QStringList marks;
    for (const EditMark& mark : edit.marks) {
        // The colour is stored with red in the low byte.
        const quint32 c = quint32(mark.color);
        // Rebuilt as #RRGGBB, each byte as two lowercase hex digits: c = 0x0000FF, with red in the
        // low byte, gives "#ff0000".
        const QString rgb = QStringLiteral("#%1%2%3")
                                .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
        // Each mark reads as kind, from-point "-" to-point, colour and pen width; the marks are
        // joined by "; " after the slider numbers.
        marks << MarkKindName(mark.kind) + QLatin1Char(' ') + point(mark.from) + QLatin1Char('-') +
                     point(mark.to) + QLatin1Char(' ') + rgb + QLatin1Char(' ') +
                     QString::number(mark.penWidth);
    }
    // Without marks the text ends after the saturation number.
    if (!marks.isEmpty())
        text += QStringLiteral("; ") + marks.join(QStringLiteral("; "));
    return text;
}
