// What an edit did to a photo, said on the printed page and in the PDF: a
// picture that differs from its original is never shown as if untouched.
#pragma once

#include "imaging/Adjustments.h"

#include <QString>

// The line printed under an edited picture: "Bearbeitet: " and, in this order,
// the sliders moved away from their start ("Farbe", "Kontrast", "Sättigung"),
// the marks ("1 Markierung", "2 Markierungen") and the blacked-out areas
// ("1 Schwärzung", "2 Schwärzungen"). Empty for an unedited picture.
QString EditDeclaration(const EditRecipe& edit);

// The same edit in numbers, to reproduce it: each slider's position (start
// 50, range 0 … 100) and each mark with its kind, its corners in fractions
// of the picture (0 … 1), its colour and pen, e.g.
// "Farbe 50, Kontrast 62, Sättigung 70; Schwärzung 0.100,0.200-0.300,0.400 #000000 1".
QString EditRecipeInNumbers(const EditRecipe& edit);

// The German name of a kind of mark ("Linie", "Rechteck", …, "Schwärzung").
QString MarkKindName(MarkKind kind);
