// The picture browser inside the main window: the open-folder command and its
// folder dialog, the clearing and reading of the thumbnail grid, the scroll
// handler, and the preview slots' handlers (thumbnail clicks, swap, hand
// pointer, drags over the previews, slot reload after editing).
#pragma once

#include "browser/FileList.h"
#include "toolkit/Picture.h"

#include <QObject>
#include <QString>
#include <Qt>
#include <array>
#include <functional>

class DescriptionBox;
class FolderWatcher;
struct LoadResult;
class ImageControl;
class PreviewSlots;
class QLabel;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QWidget;
class Session;
class SettingsStore;
class ThumbnailGrid;

// The desktop's folder dialog with `title`, opening at `startFolder`; the chosen
// folder, or "" when cancelled. `root` (0 = the desktop) and `editBox` have no
// counterpart in the desktop's dialog; `includeFiles` shows files too.
QString BrowseForFolder(const QString& title, const QString& startFolder, qint32 root, qint16 editBox,
                        qint16 includeFiles, QWidget* owner);

namespace browser
{
// Where the folder dialog opens: `lastPath` when it is a folder, else the
// user's pictures folder, else the home folder.
QString FolderDialogStart(const QString& lastPath);
} // namespace browser

// The main window's controls the browser works with (all owned by the window).
struct BrowserWidgets {
    QWidget* window = nullptr;      // the main window: owner of messages, dialogs and the progress window
    QWidget* frm = nullptr;         // the grid frame; the grid is made inside it
    QScrollBar* VScroll1 = nullptr; // the grid's scroll bar
    QPushButton* cmdTauschen = nullptr;
    std::array<ImageControl*, 2> pics{};    // the preview pictures
    std::array<DescriptionBox*, 2> texts{}; // their descriptions
    QStatusBar* SBar = nullptr;
    std::array<QLabel*, 8> panels{};   // status bar panels 1 … 8
    SettingsStore* settings = nullptr; // "LastPath"
};

// What the browser asks of the window it sits in.
class BrowserHost
{
public:
    // The window's inner height and its command bar's and status bar's (twips).
    struct Heights {
        double SH = 0, TB = 0, SB = 0;
    };
    virtual Heights heights() const = 0;
    virtual QString title() const = 0;     // the caption of the browser's messages
    virtual void folderChosen() = 0;       // another folder is about to be read
    virtual void openEditor(int slot) = 0; // a double-click (or Enter) on a preview picture

protected:
    ~BrowserHost() = default;
};

// The browser's controller: owns the folder being browsed, the grid's
// measures, the pointer's last thumbnail and the last click; works on the
// session's slots. Lives on the interface thread.
class PictureBrowser : public QObject
{
    Q_OBJECT

public:
    PictureBrowser(Session& session, QObject* parent);

    // Creates the thumbnail grid in `widgets.frm` and connects every handler;
    // once, before anything else is called. `host` outlives the browser.
    void attach(const BrowserWidgets& widgets, BrowserHost& host);
    ThumbnailGrid* grid() const { return m_grid; }

    void OpenFolderCommand();
    void ClearThumbnails();
    // Reads the folder of File into the grid, and makes it the session's folder.
    void LoadThumbnails();
    void SetPicImage(int PicIndex);

    // The folder read last is gone or can no longer be read.
    bool FolderGone() const;
    // Empties the grid (the slots stay) and says that the folder is gone; once:
    // an empty grid says nothing.
    void FolderVanished();
    // A note in the status bar for a few seconds.
    void StatusNote(const QString& text);

    // Handlers, public for the tests.
    void ThumbnailClick(int k);
    void ThumbnailDoubleClick(int k);
    void ThumbnailMouseMove(int k, double x, double y);
    void ScrollChanged(int value);
    // Wheel steps (positive: up the grid) move the scroll bar by as many values.
    void WheelScroll(int steps);
    // Scrolls as little as needed to show thumbnail `index` with its caption whole.
    void ShowThumbnail(int index);
    void SwapClick();
    void PreviewDoubleClick(int i);
    void PreviewDragOver(int i);

    // ---- the browsing state (the main window shows these under the same names)
    FileList File;                // the hidden file list
    bool FolderOpened = false;    // a folder was chosen in this run (File lists it)
    qint32 LastHoverIndex = 0;    // thumbnail the pointer last moved over
    Picture tmpImage;             // holds a picture during the swap
    qint32 GridViewHeight = 0;    // twips of the grid the window shows (set by its layout too)
    qint32 GridContentHeight = 0; // twips of all thumbnail rows
    double GridScrollSteps = 0;   // scroll steps from the first row to the last
    // Test seam: start folder -> chosen folder ("" = cancel) instead of the dialog.
    std::function<QString(const QString&)> folderHook;

private:
    // The last thumbnail click: a double-click's own load may take its picture.
    struct LastClick {
        int thumbnail = -1;
        int slot = -1;
        quint64 generation = 0;
        bool failed = false; // the click found no picture and said so
    };

    PreviewSlots& previewSlots() const;
    QLabel* panel(int number) const { return m_w.panels[size_t(number - 1)]; }
    bool reading() const; // the grid is being read: a vanished folder waits for its end
    void resizeFrameToWindow();
    void showSlotSource(int i);
    bool loadClicked(int s, int k, LoadResult& r);
    void tellUnreadable(int k, const LoadResult& r);

    Session& m_session;
    BrowserHost* m_host = nullptr;
    BrowserWidgets m_w;
    ThumbnailGrid* m_grid = nullptr;
    FolderWatcher* m_watcher = nullptr; // the folder read last and its parent, by their bytes
    LastClick m_lastClick;
};
