// The picture browser inside the main window: the open-folder command and its
// folder dialog, the clearing and reading of the thumbnail grid, the scroll
// handler, and the preview slots' handlers (thumbnail clicks, swap, hand
// pointer, drags over the previews, slot reload after editing).
#pragma once

#include <QString>
#include <Qt>

class frmThumb;
class QWidget;

// The desktop's folder dialog with `title`, opening at `startFolder`; the chosen
// folder, or "" when cancelled. `root` (0 = the desktop) and `editBox` have no
// counterpart in the desktop's dialog; `includeFiles` shows files too.
QString BrowseForFolder(const QString& title, const QString& startFolder, qint32 root, qint16 editBox,
                        qint16 includeFiles, QWidget* owner);

namespace browser
{

// Creates the thumbnail grid in `frm` and connects every handler of the browser.
void Attach(frmThumb& w);

void OpenFolderCommand(frmThumb& w);
void ClearThumbnails(frmThumb& w);
void LoadThumbnails(frmThumb& w);
void SetPicImage(frmThumb& w, int PicIndex);

// Where the folder dialog opens: `lastPath` when it is a folder, else the
// user's pictures folder, else the home folder.
QString FolderDialogStart(const QString& lastPath);
// The folder read last is gone or can no longer be read.
bool FolderGone(const frmThumb& w);
// Empties the grid (the slots stay) and says that the folder is gone; once:
// an empty grid says nothing.
void FolderVanished(frmThumb& w);
// A note in the status bar for a few seconds.
void StatusNote(frmThumb& w, const QString& text);

// Handlers, public for the tests.
void ThumbnailClick(frmThumb& w, int k);
void ThumbnailDoubleClick(frmThumb& w, int k);
void ThumbnailMouseMove(frmThumb& w, int k, double x, double y);
void ScrollChanged(frmThumb& w, int value);
// Wheel steps (positive: up the grid) move the scroll bar by as many values.
void WheelScroll(frmThumb& w, int steps);
// Scrolls as little as needed to show thumbnail `index` with its caption whole.
void ShowThumbnail(frmThumb& w, int index);
void SwapClick(frmThumb& w);
void PreviewDoubleClick(frmThumb& w, int i);
void PreviewDragOver(frmThumb& w, int i);

} // namespace browser
