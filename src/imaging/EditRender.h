// The one renderer of an edit: the picture an edit makes of the slot's
// unchanged picture, at any size (the editor's result view, the accepted
// picture, the printed one).
#pragma once

#include "imaging/Adjustments.h"

#include <QImage>
#include <QSize>

class Picture;

// `original` scaled to `size` (kept as it is when `size` is empty or its own),
// as an opaque 32-bit RGB picture; then the recipe's adjustments computed from
// it and its marks painted over, blackouts first, the others in their order.
// A mark's place is its fractions of the picture; its pen is scaled by
// size.width() / recipe.viewWidth (at least 1 pixel), a marker's and an arrow
// head's size alike. A picture larger than four times `size` each way is
// scaled through 4 × 4 samples per pixel, averaged. A null `original` gives a
// null picture, as does too little memory. Pure: any thread.
QImage RenderEdit(const QImage& original, const EditRecipe& recipe, QSize size = QSize());

// The same for a picture: its pixels as they are now (a picture still being
// read gives its stand-in: callers that need the photo check ready() and
// failed() first; a drawing is rendered at its own size first).
QImage RenderEdit(const Picture& original, const EditRecipe& recipe, QSize size = QSize());

// `source` at `size` as RenderEdit scales it (an opaque 32-bit RGB picture).
QImage ScaleForEdit(const QImage& source, QSize size);
