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
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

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

} // namespace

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
            win->panel(i == 0 ? 2 : 4)->setText(win->Slots.sourceName(i));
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
    for (int i = 0; i < 2; ++i)
    {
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
    QString start = w.settings().get("LastPath", "");
    if (start.isEmpty())
        start = "/";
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
    w.Slots.clearPictures();
    w.grid->clearThumbnails();
    const mainlayout::Input in = w.layoutInput();
    w.frm->resize(w.frm->width(), std::max(0, twips::toPxY(in.SH - 200)));
    w.VScroll1->setMaximum(0);
}

void LoadThumbnails(frmThumb& w)
{
    ThumbnailGrid* grid = w.grid;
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
            grid->setThumbnail(i, place, r.image, r.source == ThumbnailSource::Exif, reader.entry(i).caption);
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
    return LoadPictureForView(w.grid->pictures()[k].path, box, w.grid->thumbnailImage(k));
}

// The last thumbnail click: a double-click's own load may take its picture.
struct LastClick {
    const frmThumb* window = nullptr;
    int thumbnail = -1;
    int slot = -1;
    quint64 generation = 0;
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
    const LoadResult r = loadForSlot(w, s, k);
    if (!r.ok())
        return; // deleted since the reading, or not a picture: the slot stays as it is
    w.Slots.put(s, r.picture, list[k].path, list[k].caption);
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
    if (last.window == &w && last.thumbnail == k && w.Slots.generation(last.slot) == last.generation &&
        w.Slots.sourcePath(last.slot) == list[k].path) {
        w.Slots.put(0, w.Slots.picture(last.slot), list[k].path, list[k].caption);
        return;
    }
    const LoadResult r = loadForSlot(w, 0, k);
    if (!r.ok())
        return;
    w.Slots.put(0, r.picture, list[k].path, list[k].caption);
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
    w.Slots.swap();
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
