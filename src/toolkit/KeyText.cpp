// German key names for tooltips.
#include "toolkit/KeyText.h"

#include <QKeySequence>

// Takes the sequence's portable text and swaps the English modifier and key names for German ones,
// e.g. "Ctrl+Return" becomes "Strg+Eingabe".
QString KeyText(const QKeySequence& keys)
{
    QString t = keys.toString(QKeySequence::PortableText);
    t.replace("Ctrl+", "Strg+")
        .replace("Shift+", "Umschalt+")
        .replace("Return", "Eingabe")
        .replace("Del", "Entf");
    return t;
}
