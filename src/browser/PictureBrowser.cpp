// Picture browser: folder selection, reading the folder into the grid, and
// the preview slots' handlers of the main window.
#include "browser/PictureBrowser.h"

#include "app/frmThumb.h"
#include "browser/CursorFile.h"
#include "browser/FolderReader.h"
#include "browser/HeicNotice.h"
#include "browser/ThumbnailGeometry.h"
#include "browser/ThumbnailGrid.h"
#include "browser/frmStatus.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWheelEvent>

#include <QScopeGuard>

#include <memory>

QString BrowseForFolder(const QString& title, const QString& startFolder, qint32 root, qint16 editBox,
                        qint16 includeFiles, QWidget* owner)
{
    Q_UNUSED(root);    // the desktop's dialog always starts from the whole file system
    Q_UNUSED(editBox); // the desktop's dialog always has its own path entry
    QFileDialog::Options options;
    if (!includeFiles)
        options |= QFileDialog::ShowDirsOnly;
    // The dialog opens with the start folder selected; a folder that no longer
    // exists leaves it at the dialog's own choice.
    return QFileDialog::getExistingDirectory(owner, title, startFolder, options);
}

namespace browser
{

namespace
{

// Drags over a preview picture that accepts drops (the upper one).
class PreviewDragWatcher : public QObject
{
public:
    PreviewDragWatcher(frmThumb& w, int index) : QObject(&w), m_w(w), m_index(index) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
            PreviewDragOver(m_w, m_index);
            static_cast<QDragEnterEvent*>(event)->accept(); // keeps the moves coming
            return true;
        case QEvent::DragMove:
            PreviewDragOver(m_w, m_index);
            static_cast<QDragMoveEvent*>(event)->ignore(); // nothing is done with a drop
            return true;
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    frmThumb& m_w;
    int m_index;
};

// Wheel turns over the scroll bar move the grid as they do over the grid.
class ScrollBarWheel : public QObject
{
public:
    explicit ScrollBarWheel(frmThumb& w) : QObject(&w), m_w(w) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        m_remainder += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = m_remainder / 120;
        m_remainder -= steps * 120;
        if (steps != 0)
            WheelScroll(m_w, steps);
        return true;
    }

private:
    frmThumb& m_w;
    int m_remainder = 0;
};

void setPointer(PointerKind kind, const QCursor& custom = QCursor())
{
    if (CurrentProgramPointer() != kind || kind == PointerKind::Custom)
        SetProgramPointer(kind, custom);
}

// A HEIC or HEIF file while the decoder is missing: the notice at the
// reading has said why it shows no picture.
bool heifWithoutDecoder(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return (suffix == "heic" || suffix == "heif") && !heif::decoderAvailable();
}

// How long a note stays in the status bar.
constexpr int NoteMilliseconds = 10000;

QFileSystemWatcher* folderWatcher(frmThumb& w)
{
    return w.findChild<QFileSystemWatcher*>(QStringLiteral("folderWatcher"), Qt::FindDirectChildrenOnly);
}

// The grid is being read: a vanished folder is dealt with after the reading.
bool reading(const frmThumb& w)
{
    return w.grid->property("reading").toBool();
}

// The slot's file name in its status panel, with the note when the file
// ended before its picture did.
void showSlotSource(frmThumb& w, int i)
{
    const QString name = w.Slots.sourceName(i);
    const bool incomplete = w.Slots.picture(i).incomplete();
    w.panel(i == 0 ? 2 : 4)->setText(incomplete ? name + QString::fromUtf8(" – Bild unvollständig") : name);
    if (incomplete)
        StatusNote(w, QString::fromUtf8("Bild unvollständig: „%1“").arg(name));
}

} // namespace

void StatusNote(frmThumb& w, const QString& text)
{
    w.SBar->showMessage(text, NoteMilliseconds);
}

bool FolderGone(const frmThumb& w)
{
    if (!w.FolderOpened)
        return false;
    const QFileInfo folder(w.File.path());
    return !folder.isDir() || !folder.isReadable() || !folder.isExecutable();
}

void FolderVanished(frmThumb& w)
{
    if (w.grid->pictures().isEmpty())
        return; // said already: the grid is empty
    if (QFileSystemWatcher* watcher = folderWatcher(w); watcher && !watcher->directories().isEmpty())
        watcher->removePaths(watcher->directories());
    // The grid goes; the slots, their descriptions and the case stay.
    w.grid->clearThumbnails();
    w.GridContentHeight = 0;
    w.GridScrollSteps = 0;
    w.VScroll1->setValue(0);
    w.VScroll1->setMaximum(0);
    const mainlayout::Input in = w.layoutInput();
    w.frm->resize(w.frm->width(), std::max(0, twips::toPxY(in.SH - 200)));
    w.panel(6)->setText(QString());
    w.panel(7)->setText(QString());
    MsgBox(&w,
           QString::fromUtf8("Der Ordner „%1“ ist nicht mehr vorhanden.")
               .arg(QDir::toNativeSeparators(w.File.path())),
           MsgIcon::Warning, MsgButtons::Ok, w.AppTitle);
}

QString FolderDialogStart(const QString& lastPath)
{
    if (!lastPath.isEmpty() && QFileInfo(lastPath).isDir())
        return lastPath;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void Attach(frmThumb& w)
{
    w.grid = new ThumbnailGrid(w.frm);
    frmThumb* win = &w;
    QObject::connect(w.grid, &ThumbnailGrid::clicked, &w, [win](int k) { ThumbnailClick(*win, k); });
    QObject::connect(w.grid, &ThumbnailGrid::doubleClicked, &w,
                     [win](int k) { ThumbnailDoubleClick(*win, k); });
    QObject::connect(w.grid, &ThumbnailGrid::mouseMoved, &w,
                     [win](int k, Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                         ThumbnailMouseMove(*win, k, x, y);
                     });
    QObject::connect(w.grid, &ThumbnailGrid::movedOverFrame, &w, [] { setPointer(PointerKind::Default); });
    QObject::connect(w.VScroll1, &QScrollBar::valueChanged, &w, [win](int v) { ScrollChanged(*win, v); });
    // Panels 2 and 4 name the file of the upper and the lower slot's picture
    // whenever the slot changes (click, double-click, swap, edit, clearing).
    QObject::connect(&w.Slots, &PreviewSlots::changed, &w, [win](int i) {
        if (PreviewSlots::isSlot(i))
            showSlotSource(*win, i);
    });
    // A paste or an inserted date that did not fit in full: said in the status bar.
    for (int i = 0; i < 2; ++i)
        QObject::connect(w.txtPic(i), &DescriptionBox::textCut, &w, [win](int dropped) {
            StatusNote(*win, dropped == 1
                                 ? QString::fromUtf8("Text gekürzt: 1 Zeichen passte nicht.")
                                 : QString::fromUtf8("Text gekürzt: %1 Zeichen passten nicht.").arg(dropped));
        });
    // The folder read last is watched: when it goes (or can no longer be read),
    // the grid is emptied and the user told once.
    auto* watcher = new QFileSystemWatcher(&w);
    watcher->setObjectName(QStringLiteral("folderWatcher"));
    // Its parent is watched too: a folder renamed or moved away says nothing to itself.
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, &w, [win](const QString&) {
        if (!reading(*win) && FolderGone(*win))
            FolderVanished(*win);
    });
    // The wheel over the grid and over its scroll bar moves the grid in its scroll steps.
    QObject::connect(w.grid, &ThumbnailGrid::wheelSteps, &w, [win](int steps) { WheelScroll(*win, steps); });
    w.VScroll1->installEventFilter(new ScrollBarWheel(w));
    QObject::connect(w.grid, &ThumbnailGrid::focusIndexChanged, &w, [win](int i) { ShowThumbnail(*win, i); });
    QObject::connect(w.grid, &ThumbnailGrid::pageKey, &w, [win](int direction) {
        const int rows = thumbgrid::RowsPerView(win->GridViewHeight);
        win->grid->setFocusIndex(std::max(0, win->grid->focusIndex()) + direction * rows * 3);
    });
    QObject::connect(w.cmdTauschen, &QPushButton::clicked, &w, [win] { SwapClick(*win); });
    for (int i = 0; i < 2; ++i) {
        QObject::connect(w.Pic(i), &ImageControl::doubleClicked, &w,
                         [win](int index) { PreviewDoubleClick(*win, index); });
        // From the keyboard, Enter or Space on a focused preview picture opens the editor.
        QObject::connect(w.Pic(i), &ImageControl::activated, &w,
                         [win](int index) { PreviewDoubleClick(*win, index); });
    }
    // The upper picture reports drags over it; the lower one accepts no drops.
    w.Pic(0)->setAcceptDrops(true);
    w.Pic(0)->installEventFilter(new PreviewDragWatcher(w, 0));
}

void OpenFolderCommand(frmThumb& w)
{
    // The folder chosen last, else the user's pictures, else the home folder.
    const QString start = FolderDialogStart(w.settings().get("LastPath", ""));
    QString chosen =
        w.folderHook ? w.folderHook(start)
                     : BrowseForFolder(QString::fromUtf8("Bitte Bilderordner wählen..."), start, 0, 0, 0, &w);
    if (chosen.isEmpty())
        return; // cancelled: nothing changes and nothing is said
    w.settings().save("LastPath", chosen);
    w.File.setPath(chosen);
    w.FolderOpened = true;
    if (w.File.ListCount() == 0) {
        MsgBox(&w, "Keine Bilder gefunden, oder Einlesen der Ordnerstruktur abgebrochen!",
               MsgIcon::Information, MsgButtons::Ok, "Pictavon - Hinweis");
        return;
    }
    w.PrintCounter = 0;
    w.ClearThumbnails();
    w.LoadThumbnails();
}

void ClearThumbnails(frmThumb& w)
{
    // Another folder: the slots' pictures and descriptions go together (undoable);
    // the case keeps its pages.
    w.session().emptySlots();
    w.grid->clearThumbnails();
    const mainlayout::Input in = w.layoutInput();
    w.frm->resize(w.frm->width(), std::max(0, twips::toPxY(in.SH - 200)));
    w.VScroll1->setMaximum(0);
}

void LoadThumbnails(frmThumb& w)
{
    ThumbnailGrid* grid = w.grid;
    grid->setProperty("reading", true);
    const auto readingEnds = qScopeGuard([grid] { grid->setProperty("reading", false); });
    if (QFileSystemWatcher* watcher = folderWatcher(w)) {
        if (!watcher->directories().isEmpty())
            watcher->removePaths(watcher->directories());
        QStringList watched{w.File.path()};
        const QDir parent = QFileInfo(w.File.path()).dir();
        if (parent.exists() && parent.absolutePath() != QFileInfo(w.File.path()).absoluteFilePath())
            watched << parent.absolutePath();
        watcher->addPaths(watched);
    }
    w.GridScrollSteps = 0;
    w.GridViewHeight = 0;
    grid->pictures().clear();
    SetProgramPointer(PointerKind::Busy);

    std::unique_ptr<frmStatus> status;
    // The grid paints once its first screen is final (the thumbnails in view when
    // the reading starts); then the progress window counts the rest.
    grid->setUpdatesEnabled(false);
    try {
        const int n = w.File.ListCount();
        const QString folder = w.File.path();
        w.panel(6)->setText(QString::number(n));
        w.panel(7)->setText(folder);

        // The workers start before the progress window comes up.
        const int firstView = grid->thumbnailsInFirstView(n);
        FolderReader reader(folder, w.File.files(), grid->thumbnailBoxPx(), true, firstView);

        status = std::make_unique<frmStatus>(&w);
        status->PBar->setMinimum(0);
        status->PBar->setMaximum(std::max(0, n - 1));
        status->show();
        status->repaint();

        // Events run while the reading waits, but no user input: the windows take none until it is done.
        QElapsedTimer sincePump;
        sincePump.start();
        auto pump = [&sincePump] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePump.restart();
        };

        const thumbgrid::GridLayout layout =
            thumbgrid::LayoutThumbnails(n, int(std::lround(twips::fromPxY(w.frm->height()))));
        int frameHeight = int(std::lround(twips::fromPxY(w.frm->height())));
        for (int i = 0; i < n; ++i) {
            status->PBar->setValue(i);
            status->setWindowTitle(
                QString("Verzeichnisstruktur einlesen ... Bild %1 von %2").arg(i + 1).arg(n));
            grid->pictures().append(reader.entry(i));
            const thumbgrid::Placement& place = layout.places[i];
            if (i > 0 && i % 3 != 0 &&
                frameHeight != place.thumbnail.top() + thumbgrid::ThumbHeight + thumbgrid::CaptionHeight +
                                   thumbgrid::Gap) {
                frameHeight = place.thumbnail.top() + thumbgrid::ThumbHeight + thumbgrid::CaptionHeight +
                              thumbgrid::Gap;
                w.frm->resize(w.frm->width(), twips::toPxY(frameHeight));
            }
            const ThumbnailResult r = reader.take(i, pump);
            // Every embedded thumbnail is checked against the photo in the background.
            const bool embedded = r.source == ThumbnailSource::Exif || r.source == ThumbnailSource::ExifFinal;
            const ThumbnailMark mark = r.emptyFile                                ? ThumbnailMark::Empty
                                       : heifWithoutDecoder(reader.entry(i).path) ? ThumbnailMark::None
                                                                                  : ThumbnailMark::Damaged;
            grid->setThumbnail(i, place, r.image, embedded, reader.entry(i).caption, mark);
            if (i + 1 == firstView && i + 1 < n) {
                grid->setUpdatesEnabled(true);
                grid->repaint();
            }
            if (sincePump.elapsed() >= 40)
                pump();
        }
        status.reset(); // step 7: the progress window closes

        w.frm->resize(w.frm->width(), twips::toPxY(layout.frameHeight));
        const mainlayout::Input in = w.layoutInput();
        w.GridContentHeight = thumbgrid::CalcGridHeight(n);
        const mainlayout::GridScroll g = mainlayout::gridScroll(in.SH, in.SB, in.TB, w.GridContentHeight);
        w.GridViewHeight = g.GridViewHeight;
        w.VScroll1->setMinimum(0);
        w.VScroll1->setSingleStep(1);
        w.VScroll1->setPageStep(10);
        w.GridScrollSteps = g.GridScrollSteps;
        w.VScroll1->setMaximum(g.scrollMaximum);
        grid->setUpdatesEnabled(true);
        SetProgramPointer(PointerKind::Default);
        grid->startRefresh();
        // HEIC files without their decoder: the user hears why once, the rest goes on.
        TellMissingHeicDecoderOnce(&w, w.File.files());
        // A folder that went while it was read is noticed now.
        if (FolderGone(w))
            FolderVanished(w);
    } catch (...) {
        // An unexpected failure ends the reading; what was read stays, and the
        // progress window and the busy pointer go.
        status.reset();
        grid->setUpdatesEnabled(true);
        SetProgramPointer(PointerKind::Default);
    }
}

void SetPicImage(frmThumb& w, int PicIndex)
{
    w.Slots.SetPicImage(PicIndex); // a missing or unreadable file keeps the slot's picture
}

namespace
{

// The picture of thumbnail k loaded anew from its file for slot s: at once
// with its full size and a stand-in (the thumbnail, then a version decoded at
// the slot's size), its full-size pixels on a worker.
LoadResult loadForSlot(frmThumb& w, int s, int k)
{
    const ImageControl* pic = w.Pic(s);
    const QSize box = (QSizeF(pic->size()) * pic->devicePixelRatioF()).toSize();
    // An embedded thumbnail not yet checked against the photo may show another
    // picture: it does not stand in for the photo.
    const QImage standIn = w.grid->thumbnailFromExif(k) ? QImage() : w.grid->thumbnailImage(k);
    return LoadPictureForView(w.grid->pictures()[k].path, box, standIn);
}

// Thumbnail k's file gives no picture: the user hears so once for the click.
void tellUnreadable(frmThumb& w, int k, LoadStatus status)
{
    const PictureEntry& entry = w.grid->pictures()[k];
    if (heifWithoutDecoder(entry.path))
        return;
    const char* text = !StatUserFile(entry.path).exists ? "Die Datei „%1“ ist nicht mehr vorhanden."
                       : status == LoadStatus::TooLarge
                           ? "Die Datei „%1“ ist zu groß und kann nicht angezeigt werden."
                           : "Die Datei „%1“ ist beschädigt oder leer und kann nicht angezeigt werden.";
    MsgBox(&w, QString::fromUtf8(text).arg(entry.caption), MsgIcon::Warning, MsgButtons::Ok, w.AppTitle);
}

// Loads thumbnail k's picture for slot s; false, with the reason told, when
// the folder or the file gives none.
bool loadClicked(frmThumb& w, int s, int k, LoadResult& r)
{
    if (FolderGone(w)) {
        FolderVanished(w);
        return false;
    }
    r = loadForSlot(w, s, k);
    // A file whose thumbnail could not be made is not taken on the strength of
    // its header alone: its pixels would not come.
    if (r.ok() && w.grid->thumbnailMark(k) != ThumbnailMark::None) {
        r = LoadResult();
        r.status = LoadStatus::InvalidPicture;
    }
    if (!r.ok()) {
        tellUnreadable(w, k, r.status);
        return false;
    }
    return true;
}

// The last thumbnail click: a double-click's own load may take its picture.
struct LastClick {
    const frmThumb* window = nullptr;
    int thumbnail = -1;
    int slot = -1;
    quint64 generation = 0;
    bool failed = false; // the click found no picture and said so
};
LastClick g_lastClick;

} // namespace

void ThumbnailClick(frmThumb& w, int k)
{
    const int s = w.Slots.takeNextSlot();
    g_lastClick = LastClick();
    const PictureList& list = w.grid->pictures();
    if (k < 0 || k >= list.size())
        return;
    // Loaded anew from the file: the thumbnail is only a small copy.
    LoadResult r;
    if (!loadClicked(w, s, k, r)) {
        g_lastClick = {&w, k, s, 0, true}; // the double-click of this click says nothing more
        return;                            // the slot stays as it is
    }
    w.session().placePicture(s, r.picture, list[k].path, list[k].caption);
    g_lastClick = {&w, k, s, w.Slots.generation(s)};
}

void ThumbnailDoubleClick(frmThumb& w, int k)
{
    const PictureList& list = w.grid->pictures();
    if (k < 0 || k >= list.size())
        return;
    // The click just before loaded the same file: its picture is shared
    // instead of decoding the photo a second time.
    const LastClick last = std::exchange(g_lastClick, LastClick());
    if (last.window == &w && last.thumbnail == k && last.failed)
        return; // its click has just said why there is no picture
    if (last.window == &w && last.thumbnail == k && w.Slots.generation(last.slot) == last.generation &&
        w.Slots.sourcePath(last.slot) == list[k].path) {
        w.session().placePicture(0, w.Slots.picture(last.slot), list[k].path, list[k].caption);
        return;
    }
    LoadResult r;
    if (!loadClicked(w, 0, k, r))
        return;
    w.session().placePicture(0, r.picture, list[k].path, list[k].caption);
}

void ThumbnailMouseMove(frmThumb& w, int k, double x, double y)
{
    w.LastHoverIndex = k;
    // The hand inside the thumbnail, the arrow at its left and top edge and
    // within 100 twips of its right and bottom edge.
    const QRect box = w.grid->thumbnailRect(k);
    const bool hand = x > 1 && y > 1 && x < box.width() - 100 && y < box.height() - 100;
    if (hand)
        setPointer(PointerKind::Custom, HandPointer());
    else
        setPointer(PointerKind::Default);
}

void WheelScroll(frmThumb& w, int steps)
{
    w.VScroll1->setValue(w.VScroll1->value() - steps); // held in 0 … maximum by the scroll bar
}

void ShowThumbnail(frmThumb& w, int index)
{
    if (index < 0)
        return;
    const int v = thumbgrid::ScrollValueToShowRow(index / 3, w.VScroll1->value(), w.GridViewHeight,
                                                  w.VScroll1->maximum());
    w.VScroll1->setValue(v);
}

void ScrollChanged(frmThumb& w, int value)
{
    const mainlayout::Input in = w.layoutInput();
    w.frm->move(w.frm->x(), twips::toPxY(thumbgrid::FrameTopForScroll(in.TB, value)));
}

void SwapClick(frmThumb& w)
{
    if (!w.slotHoldsPicture(0) || !w.slotHoldsPicture(1))
        return;
    w.tmpImage = w.Slots.picture(0);
    w.session().swapSlots();
    w.tmpImage = Picture(); // held only during the swap: no picture outlives its slot here
}

void PreviewDoubleClick(frmThumb& w, int i)
{
    if (i < 0 || i > 1)
        return;
    const Picture& p = w.Slots.picture(i);
    if (p.Width() > 0 || p.Height() > 0)
        w.OpenEditor(i);
}

void PreviewDragOver(frmThumb& w, int i)
{
    if (i == 0 || i == 1)
        w.panel(i == 0 ? 2 : 4)->setText(w.grid->captionText(w.LastHoverIndex));
    setPointer(PointerKind::Default);
}

} // namespace browser
