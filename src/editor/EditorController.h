// EditorController: what an open editor works on, without its widgets: the
// slot it edits, the slot's unchanged picture and its full-size pixels as they arrive, the copy
// at the result view's size, the edit (slider settings and marks) with its
// undo steps, and the accept that hands the edited picture to the slot.
// Every picture it gives comes from RenderEdit; the reading and the accept
// run on Work's edit lane. Lives on the interface thread.
#pragma once

#include "imaging/Adjustments.h"
#include "toolkit/Picture.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>

class PreviewSlots;
template <typename T> class QFutureWatcher;

class EditorController : public QObject
{
    Q_OBJECT
public:
    // Edits a slot of `previewSlots` (not owned; they may go first).
    explicit EditorController(PreviewSlots* previewSlots, QObject* parent = nullptr);
    // A reading still under way is cancelled: nobody takes its pixels (an
    // accepted edit's reading is the accept's and goes on).
    ~EditorController() override;

    // The slot edited: 0 upper, 1 lower (-1: none yet).
    void setSlot(int slot) { m_slot = slot; }
    int slot() const { return m_slot; }
    // The slot is one of the two and the preview slots are still there.
    bool hasSlot() const;
    // The slot's unchanged picture, taken now (empty without a slot); the
    // slot's generation is noted with it.
    Picture takeSlotPicture();
    // The slot has received another picture since it was taken.
    bool slotReplaced() const;
    // The edit the slot keeps for its picture (empty without a slot).
    EditRecipe slotEdit() const;
    // The file name of the slot's photo (empty without one).
    QString slotFileName() const;
    // The warning that the slot's photo could not be read whole.
    QString unreadableMessage() const;
    // The folder of the slot's bitmap file can take it.
    bool slotFileWritable() const;

    // Starts on `original` (empty: nothing to edit), shown at `viewSize`
    // device pixels: the view copy is made now from the best pixels there are
    // (`blank` while a photo has none yet), the full-size pixels are awaited
    // in the background. The edit is not touched.
    void start(const Picture& original, QSize viewSize, const QColor& blank);
    const Picture& original() const { return m_original; }
    // The full-size picture's pixel size (known from the start).
    QSize fullSize() const { return m_original.pixelSize(); }

    // The full-size pixels are still awaited.
    bool fullSizePending() const { return m_pending; }
    // They have come, with pixels (false while awaited, or for a failed photo).
    bool fullSizeReady() const { return !m_full.isNull(); }
    // The full-size pixels, shared with the picture (null until they are here).
    const QImage& fullSizePixels() const { return m_full; }
    // Blocks until they have come and takes them (nothing when they have).
    void waitForFullSize();

    // The edit as it stands, and the one the pictures are made with.
    const EditRecipe& recipe() const { return m_recipe; }
    void setRecipe(const EditRecipe& recipe) { m_recipe = recipe; }

    // The result view's picture: the edit made of the view copy, at its size
    // (device pixels). Null before there is a view copy. `exact` false: a step
    // of a thumb drag, shown sampled; exact ones are counted.
    QImage renderView(bool exact);
    // Exact renders of the result view so far (a drag's steps are not).
    quint64 exactRenders() const { return m_exactRenders; }
    // The unchanged picture at the result view's size, in device pixels
    // (null without one); the canvas shows it.
    const QImage& viewCopy() const { return m_view; }
    // The picture "Übernehmen" gives now: the edit made of the full-size
    // pixels (waits for them). Null without them.
    QImage renderFullSize();

    // Hands the edit to the slot and has its bitmap file written: the slot
    // takes at once a picture whose stand-in is `standIn` (the result view) and
    // whose full-size pixels are rendered in the background. Needs a slot.
    void accept(const QImage& standIn);

    // Undo steps: `now` becomes the edit as last noted, the one before goes
    // onto the steps back (at most 100); a new way forward starts.
    void noteEdit(const EditRecipe& now);
    // The edit noted before (after) the one noted last, which becomes the one
    // to go forward (back) to; false when there is none.
    bool undo(EditRecipe& to);
    bool redo(EditRecipe& to);
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    // `now` is the edit as noted, without a step (after an undo or redo put it in place).
    void setNoted(const EditRecipe& now) { m_noted = now; }
    // No steps, `now` the edit as noted (a picture taken afresh).
    void resetUndo(const EditRecipe& now);

signals:
    // The full-size pixels have come; the view copy may have become sharper.
    void fullSizeArrived();
    // The photo could not be read whole: only its stand-in is there.
    void fullSizeFailed();

private:
    void cancelReading();
    void take(const QImage& full);

    QPointer<PreviewSlots> m_slots;      // the preview slots (not owned)
    int m_slot = -1;                     // the slot edited
    quint64 m_slotGeneration = 0;        // its generation when its picture was taken
    Picture m_original;                  // the slot's unchanged picture
    QImage m_full;                       // its full-size pixels once they are here (shared with it)
    QImage m_view;                       // the unchanged picture at the result view's size
    bool m_viewFromStandIn = false;      // m_view was made from a stand-in or the blank
    bool m_pending = false;              // the full-size pixels are awaited
    QFuture<QImage> m_reading;           // the reading of the full-size pixels (Work's edit lane)
    QObject* m_readingContext = nullptr; // its result's receiver: gone, the result is not taken
    EditRecipe m_recipe;
    quint64 m_exactRenders = 0;
    QList<EditRecipe> m_undo, m_redo; // earlier and undone states of the edit
    EditRecipe m_noted;               // the edit as last noted
};
