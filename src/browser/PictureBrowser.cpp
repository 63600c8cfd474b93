// Picture browser: folder selection, reading the folder into the grid, and
// the preview slots' handlers of the main window.
#include "browser/PictureBrowser.h"

#include "browser/CursorFile.h"
#include "browser/FolderReader.h"
#include "browser/HeicNotice.h"
#include "browser/ThumbnailGeometry.h"
#include "browser/ThumbnailGrid.h"
#include "browser/frmStatus.h"
#include "session/PreviewSlots.h"
#include "session/Session.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/FolderWatcher.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/SettingsStore.h"
#include "toolkit/Twips.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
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
    // The dialog opens with the start folder selected (or, for a name that is
    // not UTF-8, its parent); a folder that no longer exists leaves it at the
    // dialog's own choice. The desktop's dialog gives such a name with "�":
    // its answer is taken back to the folder's real bytes.
    return FolderFromDialog(
        QFileDialog::getExistingDirectory(owner, title, FolderForDialog(startFolder), options));
}

namespace browser
{

QString FolderDialogStart(const QString& lastPath)
{
    if (!lastPath.isEmpty() && StatUserFile(lastPath).isDir)
        return lastPath;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

} // namespace browser

namespace
{

// Drags over a preview picture that accepts drops (the upper one).
class PreviewDragWatcher : public QObject
{
public:
    PreviewDragWatcher(PictureBrowser& b, int index) : QObject(&b), m_b(b), m_index(index) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
            m_b.PreviewDragOver(m_index);
            static_cast<QDragEnterEvent*>(event)->accept(); // keeps the moves coming
            return true;
        case QEvent::DragMove:
            m_b.PreviewDragOver(m_index);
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
    PictureBrowser& m_b;
    int m_index;
};

// Wheel turns over the scroll bar move the grid as they do over the grid.
class ScrollBarWheel : public QObject
{
public:
    explicit ScrollBarWheel(PictureBrowser& b) : QObject(&b), m_b(b) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        m_remainder += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = m_remainder / 120;
        m_remainder -= steps * 120;
        if (steps != 0)
            m_b.WheelScroll(steps);
        return true;
    }

private:
    PictureBrowser& m_b;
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

} // namespace

PictureBrowser::PictureBrowser(Session& session, QObject* parent)
    : QObject(parent), File(QDir::currentPath()), m_session(session)
{
}

PreviewSlots& PictureBrowser::previewSlots() const
{
    return m_session.previewSlots();
}

bool PictureBrowser::reading() const
{
    return m_grid->property("reading").toBool();
}

// The grid frame as the clearing leaves it: the window's inner height - 200.
void PictureBrowser::resizeFrameToWindow()
{
    m_w.frm->resize(m_w.frm->width(), std::max(0, twips::toPxY(m_host->heights().SH - 200)));
}

// The slot's file name in its status panel, with the note when the file
// ended before its picture did.
void PictureBrowser::showSlotSource(int i)
{
    const QString name = previewSlots().sourceName(i);
    const bool incomplete = previewSlots().picture(i).incomplete();
    panel(i == 0 ? 2 : 4)->setText(incomplete ? name + QString::fromUtf8(" – Bild unvollständig") : name);
    if (incomplete)
        StatusNote(QString::fromUtf8("Bild unvollständig: „%1“").arg(name));
}

void PictureBrowser::StatusNote(const QString& text)
{
    m_w.SBar->showMessage(text, NoteMilliseconds);
}

bool PictureBrowser::FolderGone() const
{
    if (!FolderOpened)
        return false;
    return !IsReadableFolder(File.path()); // by the folder name's bytes
}

void PictureBrowser::FolderVanished()
{
    if (m_grid->pictures().isEmpty())
        return; // said already: the grid is empty
    m_watcher->clear();
    // The grid goes; the slots, their descriptions and the case stay.
    m_grid->clearThumbnails();
    GridContentHeight = 0;
    GridScrollSteps = 0;
    m_w.VScroll1->setValue(0);
    m_w.VScroll1->setMaximum(0);
    resizeFrameToWindow();
    panel(6)->setText(QString());
    panel(7)->setText(QString());
    MsgBox(m_w.window,
           QString::fromUtf8("Der Ordner „%1“ ist nicht mehr vorhanden.")
               .arg(DisplayFileName(QDir::toNativeSeparators(File.path()))),
           MsgIcon::Warning, MsgButtons::Ok, m_host->title());
}

void PictureBrowser::attach(const BrowserWidgets& widgets, BrowserHost& host)
{
    m_w = widgets;
    m_host = &host;
    m_grid = new ThumbnailGrid(m_w.frm);
    connect(m_grid, &ThumbnailGrid::clicked, this, &PictureBrowser::ThumbnailClick);
    connect(m_grid, &ThumbnailGrid::doubleClicked, this, &PictureBrowser::ThumbnailDoubleClick);
    connect(m_grid, &ThumbnailGrid::mouseMoved, this,
            [this](int k, Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                ThumbnailMouseMove(k, x, y);
            });
    connect(m_grid, &ThumbnailGrid::movedOverFrame, this, [] { setPointer(PointerKind::Default); });
    connect(m_w.VScroll1, &QScrollBar::valueChanged, this, &PictureBrowser::ScrollChanged);
    // Panels 2 and 4 name the file of the upper and the lower slot's picture
    // whenever the slot changes (click, double-click, swap, edit, clearing).
    connect(&previewSlots(), &PreviewSlots::changed, this, [this](int i) {
        if (PreviewSlots::isSlot(i))
            showSlotSource(i);
    });
    // A paste or an inserted date that did not fit in full: said in the status bar.
    for (DescriptionBox* text : m_w.texts)
        connect(text, &DescriptionBox::textCut, this, [this](int dropped) {
            StatusNote(dropped == 1
                           ? QString::fromUtf8("Text gekürzt: 1 Zeichen passte nicht.")
                           : QString::fromUtf8("Text gekürzt: %1 Zeichen passten nicht.").arg(dropped));
        });
    // The folder read last is watched: when it goes (or can no longer be read),
    // the grid is emptied and the user told once. By its bytes: a folder whose
    // name is not UTF-8 is watched too.
    m_watcher = new FolderWatcher(this);
    m_watcher->setObjectName(QStringLiteral("folderWatcher"));
    // Its parent is watched too: a folder renamed or moved away says nothing to itself.
    connect(m_watcher, &FolderWatcher::folderChanged, this, [this](const QString&) {
        if (!reading() && FolderGone())
            FolderVanished();
    });
    // The wheel over the grid and over its scroll bar moves the grid in its scroll steps.
    connect(m_grid, &ThumbnailGrid::wheelSteps, this, &PictureBrowser::WheelScroll);
    m_w.VScroll1->installEventFilter(new ScrollBarWheel(*this));
    connect(m_grid, &ThumbnailGrid::focusIndexChanged, this, &PictureBrowser::ShowThumbnail);
    connect(m_grid, &ThumbnailGrid::pageKey, this, [this](int direction) {
        const int rows = thumbgrid::RowsPerView(GridViewHeight);
        m_grid->setFocusIndex(std::max(0, m_grid->focusIndex()) + direction * rows * 3);
    });
    connect(m_w.cmdTauschen, &QPushButton::clicked, this, &PictureBrowser::SwapClick);
    for (ImageControl* pic : m_w.pics) {
        connect(pic, &ImageControl::doubleClicked, this, &PictureBrowser::PreviewDoubleClick);
        // From the keyboard, Enter or Space on a focused preview picture opens the editor.
        connect(pic, &ImageControl::activated, this, &PictureBrowser::PreviewDoubleClick);
    }
    // The upper picture reports drags over it; the lower one accepts no drops.
    m_w.pics[0]->setAcceptDrops(true);
    m_w.pics[0]->installEventFilter(new PreviewDragWatcher(*this, 0));
}

void PictureBrowser::OpenFolderCommand()
{
    // The folder chosen last, else the user's pictures, else the home folder.
    const QString last = FileNameFromText(m_w.settings->get("LastPath", ""));
    const QString start = browser::FolderDialogStart(last);
    QString chosen = folderHook ? folderHook(start)
                                : BrowseForFolder(QString::fromUtf8("Bitte Bilderordner wählen..."), start, 0,
                                                  0, 0, m_w.window);
    if (chosen.isEmpty())
        return; // cancelled: nothing changes and nothing is said
    m_w.settings->save("LastPath", FileNameToText(chosen)); // a name that is not UTF-8 keeps its bytes
    File.setPath(chosen);
    FolderOpened = true;
    if (File.ListCount() == 0) {
        MsgBox(m_w.window, "Keine Bilder gefunden, oder Einlesen der Ordnerstruktur abgebrochen!",
               MsgIcon::Information, MsgButtons::Ok, "Pictavon - Hinweis");
        return;
    }
    m_host->folderChosen();
    ClearThumbnails();
    LoadThumbnails();
}

void PictureBrowser::ClearThumbnails()
{
    // Another folder: the slots' pictures and descriptions go together (undoable);
    // the case keeps its pages.
    m_session.emptySlots();
    m_grid->clearThumbnails();
    resizeFrameToWindow();
    m_w.VScroll1->setMaximum(0);
}

void PictureBrowser::LoadThumbnails()
{
    m_session.setFolder(File.path());
    ThumbnailGrid* grid = m_grid;
    grid->setProperty("reading", true);
    const auto readingEnds = qScopeGuard([grid] { grid->setProperty("reading", false); });
    m_watcher->clear();
    QString folder = File.path();
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QStringList watched{folder};
    const qsizetype slash = folder.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    if (parent != folder && StatUserFile(parent).isDir)
        watched << parent;
    m_watcher->addFolders(watched);
    GridScrollSteps = 0;
    GridViewHeight = 0;
    grid->pictures().clear();
    SetProgramPointer(PointerKind::Busy);

    QWidget* frm = m_w.frm;
    std::unique_ptr<frmStatus> status;
    // The grid paints once its first screen is final (the thumbnails in view when
    // the reading starts); then the progress window counts the rest.
    grid->setUpdatesEnabled(false);
    try {
        const int n = File.ListCount();
        const QString folder = File.path();
        panel(6)->setText(QString::number(n));
        panel(7)->setText(DisplayFileName(folder));

        // The workers start before the progress window comes up.
        const int firstView = grid->thumbnailsInFirstView(n);
        FolderReader reader(folder, File.files(), grid->thumbnailBoxPx(), true, firstView);

        status = std::make_unique<frmStatus>(m_w.window);
        status->PBar->setMinimum(0);
        status->PBar->setMaximum(std::max(0, n - 1));
        status->show();
        status->repaint();

        // The windows keep painting while the reading waits (take) and now and then while
        // the thumbnails are placed, but take no user input until it is done.
        QElapsedTimer sincePump;
        sincePump.start();
        auto pump = [&sincePump] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePump.restart();
        };

        const thumbgrid::GridLayout layout =
            thumbgrid::LayoutThumbnails(n, int(std::lround(twips::fromPxY(frm->height()))));
        int frameHeight = int(std::lround(twips::fromPxY(frm->height())));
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
                frm->resize(frm->width(), twips::toPxY(frameHeight));
            }
            const ThumbnailResult r = reader.take(i, true);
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

        frm->resize(frm->width(), twips::toPxY(layout.frameHeight));
        const BrowserHost::Heights in = m_host->heights();
        GridContentHeight = thumbgrid::CalcGridHeight(n);
        const thumbgrid::GridScroll g = thumbgrid::GridScrollFor(in.SH, in.SB, in.TB, GridContentHeight);
        GridViewHeight = g.GridViewHeight;
        m_w.VScroll1->setMinimum(0);
        m_w.VScroll1->setSingleStep(1);
        m_w.VScroll1->setPageStep(10);
        GridScrollSteps = g.GridScrollSteps;
        m_w.VScroll1->setMaximum(g.scrollMaximum);
        grid->setUpdatesEnabled(true);
        SetProgramPointer(PointerKind::Default);
        grid->startRefresh();
        // HEIC files without their decoder: the user hears why once, the rest goes on.
        TellMissingHeicDecoderOnce(m_w.window, File.files());
        // A folder that went while it was read is noticed now.
        if (FolderGone())
            FolderVanished();
    } catch (...) {
        // An unexpected failure ends the reading; what was read stays, and the
        // progress window and the busy pointer go.
        status.reset();
        grid->setUpdatesEnabled(true);
        SetProgramPointer(PointerKind::Default);
    }
}

void PictureBrowser::SetPicImage(int PicIndex)
{
    previewSlots().SetPicImage(PicIndex); // a missing or unreadable file keeps the slot's picture
}

// Thumbnail k's file gives no picture: the user hears so once for the click.
void PictureBrowser::tellUnreadable(int k, const LoadResult& r)
{
    const PictureEntry& entry = m_grid->pictures()[k];
    if (heifWithoutDecoder(entry.path))
        return;
    const char* text = !StatUserFile(entry.path).exists ? "Die Datei „%1“ ist nicht mehr vorhanden."
                       : r.status == LoadStatus::TooLarge
                           ? "Die Datei „%1“ ist zu groß und kann nicht angezeigt werden."
                           : "Die Datei „%1“ ist beschädigt oder leer und kann nicht angezeigt werden.";
    MsgBox(m_w.window, QString::fromUtf8(text).arg(entry.caption), MsgIcon::Warning, MsgButtons::Ok,
           m_host->title());
}

// Loads thumbnail k's picture for slot s anew from its file, at once with its
// full size and a stand-in (the thumbnail, then a version decoded at the
// slot's size), its full-size pixels on a worker. False, with the reason
// told, when the folder or the file gives none.
bool PictureBrowser::loadClicked(int s, int k, LoadResult& r)
{
    if (FolderGone()) {
        FolderVanished();
        return false;
    }
    const ImageControl* pic = m_w.pics[size_t(s)];
    const QSize box = (QSizeF(pic->size()) * pic->devicePixelRatioF()).toSize();
    // An embedded thumbnail not yet checked against the photo may show another
    // picture: it does not stand in for the photo.
    const QImage standIn = m_grid->thumbnailFromExif(k) ? QImage() : m_grid->thumbnailImage(k);
    r = LoadPictureForView(m_grid->pictures()[k].path, box, standIn);
    // A file whose thumbnail could not be made is not taken on the strength of
    // its header alone: its pixels would not come.
    if (r.ok() && m_grid->thumbnailMark(k) != ThumbnailMark::None) {
        r = LoadResult();
        r.status = LoadStatus::InvalidPicture;
    }
    if (!r.ok()) {
        tellUnreadable(k, r);
        return false;
    }
    return true;
}

void PictureBrowser::ThumbnailClick(int k)
{
    const int s = previewSlots().takeNextSlot();
    m_lastClick = LastClick();
    const PictureList& list = m_grid->pictures();
    if (k < 0 || k >= list.size())
        return;
    // Loaded anew from the file: the thumbnail is only a small copy.
    LoadResult r;
    if (!loadClicked(s, k, r)) {
        m_lastClick = {k, s, 0, true}; // the double-click of this click says nothing more
        return;                        // the slot stays as it is
    }
    m_session.placePicture(s, r.picture, list[k].path, list[k].caption);
    m_lastClick = {k, s, previewSlots().generation(s)};
}

void PictureBrowser::ThumbnailDoubleClick(int k)
{
    const PictureList& list = m_grid->pictures();
    if (k < 0 || k >= list.size())
        return;
    // The click just before loaded the same file: its picture is shared
    // instead of decoding the photo a second time.
    const LastClick last = std::exchange(m_lastClick, LastClick());
    if (last.thumbnail == k && last.failed)
        return; // its click has just said why there is no picture
    if (last.thumbnail == k && previewSlots().generation(last.slot) == last.generation &&
        previewSlots().sourcePath(last.slot) == list[k].path) {
        m_session.placePicture(0, previewSlots().picture(last.slot), list[k].path, list[k].caption);
        return;
    }
    LoadResult r;
    if (!loadClicked(0, k, r))
        return;
    m_session.placePicture(0, r.picture, list[k].path, list[k].caption);
}

void PictureBrowser::ThumbnailMouseMove(int k, double x, double y)
{
    LastHoverIndex = k;
    // The hand inside the thumbnail, the arrow at its left and top edge and
    // within 100 twips of its right and bottom edge.
    const QRect box = m_grid->thumbnailRect(k);
    const bool hand = x > 1 && y > 1 && x < box.width() - 100 && y < box.height() - 100;
    if (hand)
        setPointer(PointerKind::Custom, HandPointer());
    else
        setPointer(PointerKind::Default);
}

void PictureBrowser::WheelScroll(int steps)
{
    m_w.VScroll1->setValue(m_w.VScroll1->value() - steps); // held in 0 … maximum by the scroll bar
}

void PictureBrowser::ShowThumbnail(int index)
{
    if (index < 0)
        return;
    const int v = thumbgrid::ScrollValueToShowRow(index / 3, m_w.VScroll1->value(), GridViewHeight,
                                                  m_w.VScroll1->maximum());
    m_w.VScroll1->setValue(v);
}

void PictureBrowser::ScrollChanged(int value)
{
    m_w.frm->move(m_w.frm->x(), twips::toPxY(thumbgrid::FrameTopForScroll(m_host->heights().TB, value)));
}

void PictureBrowser::SwapClick()
{
    if (!previewSlots().holdsPicture(0) || !previewSlots().holdsPicture(1))
        return;
    tmpImage = previewSlots().picture(0);
    m_session.swapSlots();
    tmpImage = Picture(); // held only during the swap: no picture outlives its slot here
}

void PictureBrowser::PreviewDoubleClick(int i)
{
    if (i < 0 || i > 1)
        return;
    const Picture& p = previewSlots().picture(i);
    if (p.Width() > 0 || p.Height() > 0)
        m_host->openEditor(i);
}

void PictureBrowser::PreviewDragOver(int i)
{
    if (i == 0 || i == 1)
        panel(i == 0 ? 2 : 4)->setText(m_grid->captionText(LastHoverIndex));
    setPointer(PointerKind::Default);
}
