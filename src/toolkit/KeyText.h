// Key sequences as the program names them in tooltips and screen-reader texts.
#pragma once

#include <QString>

class QKeySequence;

// A key sequence as a German desktop names it: "Strg+O", "Umschalt+F1",
// "Strg+Eingabe", "Entf".
QString KeyText(const QKeySequence& keys);
