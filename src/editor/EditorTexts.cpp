// The editor window's own texts.
#include "editor/EditorTexts.h"

#include <array>

namespace editor
{

QString hintText()
{
    // fromUtf8 is needed because the text holds non-ASCII letters such as Ä.
    return QString::fromUtf8("Hinweis: Alle Änderungen, die Sie hier vornehmen, werden nur für den Ausdruck "
                             "verwendet und verändern nicht das Original.");
}

QString canvasName(const QString& fileName, QSize pixels)
{
    // An empty file name drops the size as well.
    if (fileName.isEmpty())
        return QStringLiteral("Originalbild");
    // For example, "a.jpg" at 4000 × 3000 gives "Originalbild: a.jpg, 4000 × 3000 Pixel". The ×
    // sign is why the text is read as UTF-8.
    return QString::fromUtf8("Originalbild: %1, %2 × %3 Pixel")
        .arg(fileName)
        .arg(pixels.width())
        .arg(pixels.height());
}

QString canvasDescription()
{
    return QString::fromUtf8(
        "Mit einem Werkzeug: Pfeiltasten bewegen das Fadenkreuz (Umschalt: weiter), Eingabe setzt die erste "
        "Ecke, Pfeiltasten und Eingabe die zweite; eine Nummer setzt eine Eingabe. Leertaste wählt die "
        "nächste Marke, Pfeiltasten verschieben sie, Strg+Pfeiltasten ziehen ihre zweite Ecke, Entf löscht "
        "sie.");
}

QString sliderCaption(int index)
{
    // Index must be 0, 1 or 2 here and in sliderTip: the arrays are indexed without a check.
    static constexpr std::array<const char*, 3> captions{"Kontrast", "Farbe", "Sättigung"};
    return QString::fromUtf8(captions[size_t(index)]);
}

QString sliderTip(int index)
{
    static constexpr std::array<const char*, 3> tips{"Links flacher, rechts kräftiger",
                                                     "Links kühler (blauer), rechts wärmer (röter)",
                                                     "Links blasser bis grau, rechts farbiger"};
    // Each tip ends with the same sentence saying that a double click on the thumb returns it to
    // the middle.
    return QString::fromUtf8(tips[size_t(index)]) +
           QStringLiteral(". Doppelklick auf den Schieber: zurück zur Mitte.");
}

QString slotReplacedQuestion()
{
    return QString::fromUtf8(
        "Das Bild an dieser Stelle wurde inzwischen ersetzt. Bearbeitetes Bild trotzdem übernehmen?");
}

QString notSavedMessage()
{
    // Plain ASCII, so a QStringLiteral suffices here, unlike the texts with umlauts.
    return QStringLiteral("Das bearbeitete Bild konnte nicht gespeichert werden.");
}

QString errorMessage()
{
    return QStringLiteral("Es ist ein Fehler aufgetreten !");
}

} // namespace editor
