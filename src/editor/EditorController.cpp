// The editor's picture, its edit and the background work for it.
#include "editor/EditorController.h"

#include "imaging/EditRender.h"
#include "session/PreviewSlots.h"
#include "session/SlotFileWriter.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/PictureLoader.h"

#include "work/Work.h"

#include <QFileInfo>
#include <new>

namespace
{

// The full-size pixels of `picture` (a drawing rendered at its size); null
// when its decode failed or nobody wants them any more. Runs on the edit lane.
QImage readFullSize(const Picture& picture, const StopToken& stop)
{
    Work::pass(Checkpoint::EditorFullSize);
    if (stop.stopRequested())
        return QImage();
    try {
        QImage pixels = picture.isRaster() ? picture.image() : picture.toImage();
        if (picture.failed())
            return QImage(); // only the stand-in: never edited as if it were the photo
        return pixels;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

// What a finished job gave: null when it was cancelled or threw.
QImage resultOf(QFuture<QImage> future)
{
    try {
        Work::waitFor(future);
        return future.isCanceled() || future.resultCount() == 0 ? QImage() : future.result();
    } catch (...) {
        return QImage();
    }
}

} // namespace

EditorController::EditorController(PreviewSlots* previewSlots, QObject* parent)
    : QObject(parent), m_slots(previewSlots)
{
}

EditorController::~EditorController()
{
    cancelReading();
}

bool EditorController::hasSlot() const
{
    return (m_slot == 0 || m_slot == 1) && m_slots;
}

Picture EditorController::takeSlotPicture()
{
    if (!hasSlot())
        return Picture();
    m_slotGeneration = m_slots->generation(m_slot);
    return m_slots->original(m_slot);
}

bool EditorController::slotReplaced() const
{
    return hasSlot() && m_slots->generation(m_slot) != m_slotGeneration;
}

EditRecipe EditorController::slotEdit() const
{
    return hasSlot() ? m_slots->edit(m_slot) : EditRecipe();
}

QString EditorController::slotFileName() const
{
    return hasSlot() ? QFileInfo(m_slots->sourcePath(m_slot)).fileName() : QString();
}

QString EditorController::unreadableMessage() const
{
    const QString name = m_slots && !m_slots->sourceName(m_slot).isEmpty()
                             ? m_slots->sourceName(m_slot)
                             : QStringLiteral("Bild %1").arg(m_slot + 1);
    const QString path = m_slots ? m_slots->sourcePath(m_slot) : QString();
    return m_slots ? UnreadPictureMessage(path, name, m_slots->picture(m_slot))
                   : UnreadPictureMessage(path, name, QSize());
}

// The bitmap file is written in the background; a folder that cannot take it
// is found out before, while the editor can still stay open.
bool EditorController::slotFileWritable() const
{
    if (!hasSlot())
        return false;
    const QString file = m_slots->SlotTempFile(m_slot);
    const QFileInfo folder(QFileInfo(file).absolutePath());
    return folder.isDir() && folder.isWritable() && !QFileInfo(file).isDir();
}

void EditorController::cancelReading()
{
    m_reading.cancel(); // not begun: never runs; running: told to stop
    m_reading = QFuture<QImage>();
    delete m_readingContext; // a result on its way is not taken
    m_readingContext = nullptr;
    m_pending = false;
}

void EditorController::start(const Picture& original, QSize viewSize, const QColor& blank)
{
    cancelReading();
    m_original = original;
    m_full = QImage();
    m_view = QImage();
    m_viewFromStandIn = false;
    if (original.isEmpty())
        return;
    if (original.isRaster() && !viewSize.isEmpty()) {
        // The views show a copy at their size at once; a photo still being
        // decoded gives its stand-in, or the blank until it has one.
        try {
            const QImage best = original.bestImage(viewSize);
            m_viewFromStandIn = !original.ready() || best.size() != original.pixelSize();
            if (!best.isNull()) {
                m_view = ScaleForEdit(best, viewSize);
            } else if (!original.ready()) {
                m_view = QImage(viewSize, QImage::Format_RGB32);
                m_view.fill(blank);
            }
        } catch (const std::bad_alloc&) {
            m_view = QImage();
        }
    } else if (original.isVector() && !viewSize.isEmpty()) {
        m_view = ScaleForEdit(original.toImage(), viewSize); // a drawing is small and rendered at once
    }
    m_pending = true;
    m_reading =
        Work::run(Lane::Edit, [original](const StopToken& stop) { return readFullSize(original, stop); });
    m_readingContext = new QObject(this);
    Work::whenDone(m_reading, m_readingContext, [this](const QImage& full) {
        if (m_pending)
            take(full);
    });
}

void EditorController::waitForFullSize()
{
    if (!m_pending)
        return;
    const QImage full = resultOf(m_reading);
    delete m_readingContext; // taken here: the result's receiver goes
    m_readingContext = nullptr;
    take(full);
}

void EditorController::take(const QImage& full)
{
    m_pending = false;
    m_full = full;
    if (m_full.isNull()) {
        if (m_original.failed())
            emit fullSizeFailed();
        return;
    }
    if (m_viewFromStandIn && !m_view.isNull()) {
        try {
            m_view = ScaleForEdit(m_full, m_view.size());
            m_viewFromStandIn = false;
        } catch (const std::bad_alloc&) {
        }
    }
    emit fullSizeArrived();
}

QImage EditorController::renderView(bool exact)
{
    if (m_view.isNull())
        return QImage();
    if (exact)
        ++m_exactRenders;
    return RenderEdit(m_view, m_recipe, m_view.size());
}

QImage EditorController::renderFullSize()
{
    waitForFullSize();
    return RenderEdit(m_full, m_recipe, QSize());
}

void EditorController::accept(const QImage& standIn)
{
    if (!hasSlot())
        return;
    PreviewSlots& previewSlots = *m_slots;
    const int slot = m_slot;
    const QString file = previewSlots.SlotTempFile(slot);
    // The job takes the reading over: closing the editor no longer cancels it.
    const QFuture<QImage> reading = m_pending ? m_reading : QFuture<QImage>();
    const QImage full = m_full;
    const EditRecipe recipe = m_recipe;
    const Picture original = m_original;
    m_reading = QFuture<QImage>();
    delete m_readingContext;
    m_readingContext = nullptr;
    m_pending = false;

    const QFuture<QImage> made = Work::run(Lane::Edit, [reading, full, recipe](const StopToken& stop) {
        QImage pixels = full.isNull() && reading.isValid() ? resultOf(reading) : full;
        Work::pass(Checkpoint::Accept);
        // A photo whose decode failed gives no picture: its stand-in never prints.
        return pixels.isNull() || stop.stopRequested() ? QImage() : RenderEdit(pixels, recipe, QSize());
    });
    auto pixels = std::make_shared<PendingPixels>([made] { return resultOf(made); }, standIn);
    // Its end is taken on the interface thread, where it costs nothing.
    Work::whenDone(
        made, &previewSlots,
        [weak = std::weak_ptr<PendingPixels>(pixels)](const QImage&) {
            if (const std::shared_ptr<PendingPixels> p = weak.lock())
                p->run();
        },
        [weak = std::weak_ptr<PendingPixels>(pixels)](const QString&) {
            if (const std::shared_ptr<PendingPixels> p = weak.lock())
                p->run(); // a null picture: the slot's picture fails, its stand-in never prints
        });
    const QSize size = original.pixelSize();
    previewSlots.setEdited(slot,
                           Picture::fromPending(pixels, size, Picture::pixelsToHimetric(size.width()),
                                                Picture::pixelsToHimetric(size.height())),
                           original, recipe);
    slotfiles::WriteLater(made, file);
}

void EditorController::noteEdit(const EditRecipe& now)
{
    if (now == m_noted)
        return;
    m_undo.append(m_noted);
    if (m_undo.size() > 100)
        m_undo.removeFirst();
    m_redo.clear();
    m_noted = now;
}

bool EditorController::undo(EditRecipe& to)
{
    if (m_undo.isEmpty())
        return false;
    m_redo.append(m_noted);
    to = m_noted = m_undo.takeLast();
    return true;
}

bool EditorController::redo(EditRecipe& to)
{
    if (m_redo.isEmpty())
        return false;
    m_undo.append(m_noted);
    to = m_noted = m_redo.takeLast();
    return true;
}

void EditorController::resetUndo(const EditRecipe& now)
{
    m_undo.clear();
    m_redo.clear();
    m_noted = now;
}
