// ThumbnailGridAccessible: what a screen reader reads of the thumbnail grid.
// The grid is a list; each photo is an item with its file name, its place
// ("Bild 3 von 60") and whether it has the focus frame.
#pragma once

#include <QString>

#include <functional>

class ThumbnailGrid;

namespace thumbgridaccess
{

// Registers the grid's accessible interface with Qt (once; later calls do nothing).
void install();

// What a screen reader adds to photo i's place (empty: nothing), for example
// the preview place it is in. Kept until the grid goes.
void setItemNote(ThumbnailGrid* grid, std::function<QString(int)> note);

// The grid's photos were cleared or a new folder's began to arrive.
void listChanged(ThumbnailGrid* grid);

// The focus frame moved to `index` (or the grid took the focus): a screen
// reader that follows the focus reads that photo.
void focusMoved(ThumbnailGrid* grid, int index);

} // namespace thumbgridaccess
