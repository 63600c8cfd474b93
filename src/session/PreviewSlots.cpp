// The preview slots' pictures, descriptions and fill order.
#include "session/PreviewSlots.h"

#include "session/SlotFileWriter.h"
#include "toolkit/FileNames.h"
#include "toolkit/PictureLoader.h"

#include <QFileInfo>

namespace
{
// One shared empty picture that the readers return by reference for an index that is no slot;
// being a namespace-scope constant, the reference stays valid for the whole run.
const Picture NoPicture;
}

PreviewSlots::PreviewSlots(const QString& slotFolder, QObject* parent) : QObject(parent), m_folder(slotFolder)
{
}

const Picture& PreviewSlots::picture(int i) const
{
    return isSlot(i) ? m_slots[size_t(i)].picture : NoPicture;
}

bool PreviewSlots::holdsPicture(int i) const
{
    return picture(i).Width() > 0;
}

QString PreviewSlots::description(int i) const
{
    return isSlot(i) ? m_slots[size_t(i)].description : QString();
}

QString PreviewSlots::sourcePath(int i) const
{
    return isSlot(i) ? m_slots[size_t(i)].path : QString();
}

QString PreviewSlots::sourceName(int i) const
{
    const QString path = sourcePath(i);
    // As the grid shows it: a byte that is not UTF-8 as "�".
    return path.isEmpty() ? QString() : DisplayFileName(QFileInfo(path).fileName());
}

const Picture& PreviewSlots::original(int i) const
{
    if (!isSlot(i))
        return NoPicture;
    const Slot& s = m_slots[size_t(i)];
    // A slot without an edit keeps `original` empty, so its shown picture is returned as the
    // picture the edit would start from.
    return s.original.isEmpty() ? s.picture : s.original;
}

EditRecipe PreviewSlots::edit(int i) const
{
    return isSlot(i) ? m_slots[size_t(i)].edit : EditRecipe();
}

SlotContent PreviewSlots::content(int i) const
{
    if (!isSlot(i))
        return {};
    const Slot& s = m_slots[size_t(i)];
    return {s.picture, s.path, s.description, s.original, s.edit};
}

void PreviewSlots::setContent(int i, const SlotContent& c)
{
    if (!isSlot(i))
        return;
    replacePicture(i, c.picture, c.path);
    // replacePicture has just cleared original and edit, so they come back only when both are
    // present; an edit without its original leaves the slot unedited.
    if (!c.edit.isEmpty() && !c.original.isEmpty()) {
        m_slots[size_t(i)].original = c.original;
        m_slots[size_t(i)].edit = c.edit;
    }
    setDescription(i, c.description);
}

void PreviewSlots::empty(int i)
{
    // A default SlotContent has no picture, no path, no description and no edit, so the slot ends
    // with all four empty.
    setContent(i, SlotContent());
}

quint64 PreviewSlots::generation(int i) const
{
    return isSlot(i) ? m_slots[size_t(i)].generation : 0;
}

QString PreviewSlots::SlotTempFile(int i) const
{
    // Index 0 gives "bild0.bmp"; every other index, valid or not, gives "bild1.bmp".
    return m_folder + (i == 0 ? "/bild0.bmp" : "/bild1.bmp");
}

int PreviewSlots::takeNextSlot()
{
    // The alternation starts on the upper slot: false yields 0 and becomes true, so the next call
    // yields 1 and sets it back to false.
    const int s = bolLowerNext ? 1 : 0;
    bolLowerNext = !bolLowerNext;
    return s;
}

void PreviewSlots::replacePicture(int i, const Picture& picture, const QString& path)
{
    // Does not check `i`: callers pass only 0 or 1, and `1 - i` relies on that to reach the other
    // slot.
    Slot& s = m_slots[size_t(i)];
    // The same picture from the same path changes nothing: no generation step, no edit dropped, no
    // `changed`.
    if (s.picture.sameObject(picture) && s.path == path)
        return;
    // Tested before the assignment: a picture this slot or the other one already held gets no
    // second pixel callback here, because announceReady looks at every slot holding that handle.
    const bool known = s.picture.sameObject(picture) || m_slots[size_t(1 - i)].picture.sameObject(picture);
    s.picture = picture;
    s.path = path;
    s.original = Picture();
    s.edit = EditRecipe();
    // Cleared so the new picture gets its own pictureReady, even if the old one was already
    // announced.
    s.readyAnnounced = false;
    ++s.generation;
    if (!picture.ready() && !known) {
        // Called only while the picture lives: its handle stays unique meanwhile.
        const quintptr handle = picture.Handle();
        // The callback holds only the handle; if the slot holds another picture when the pixels
        // arrive, announceReady finds no match and stays silent.
        picture.onPixelsArrived(this, [this, handle] { announceReady(handle); });
    }
    emit changed(i);
}

void PreviewSlots::announceReady(quintptr handle)
{
    // A picture held by both slots is announced once for each slot.
    for (int i = 0; i < Count; ++i) {
        Slot& s = m_slots[size_t(i)];
        if (s.picture.Handle() != handle || s.readyAnnounced || !s.picture.ready())
            continue;
        s.readyAnnounced = true;
        emit pictureReady(i);
    }
}

void PreviewSlots::put(int i, const Picture& picture, const QString& path, const QString& description)
{
    if (!isSlot(i))
        return;
    replacePicture(i, picture, path);
    setDescription(i, description);
}

void PreviewSlots::setPicture(int i, const Picture& picture)
{
    if (isSlot(i))
        replacePicture(i, picture, m_slots[size_t(i)].path);
}

void PreviewSlots::setEdited(int i, const Picture& result, const Picture& original, const EditRecipe& edit)
{
    if (!isSlot(i))
        return;
    if (edit.isEmpty()) {
        // An empty edit restores the original, and replacePicture drops the stored original and
        // edit, so the slot ends unedited.
        replacePicture(i, original, m_slots[size_t(i)].path);
        return;
    }
    // replacePicture clears original and edit, so they are stored only after it.
    replacePicture(i, result, m_slots[size_t(i)].path);
    m_slots[size_t(i)].original = original;
    m_slots[size_t(i)].edit = edit;
}

void PreviewSlots::setDescription(int i, const QString& text)
{
    // Setting the same text emits no descriptionChanged.
    if (!isSlot(i) || m_slots[size_t(i)].description == text)
        return;
    m_slots[size_t(i)].description = text;
    emit descriptionChanged(i);
}

bool PreviewSlots::swap()
{
    if (!holdsPicture(0) || !holdsPicture(1))
        return false;
    // Copies are taken first because replacePicture on slot 0 overwrites it before slot 1 reads
    // it.
    const Slot upper = m_slots[0];
    const Slot lower = m_slots[1];
    replacePicture(0, lower.picture, lower.path);
    replacePicture(1, upper.picture, upper.path);
    // The edits are restored only after both replacePicture calls, since each of those calls
    // clears them.
    m_slots[0].original = lower.original;
    m_slots[0].edit = lower.edit;
    m_slots[1].original = upper.original;
    m_slots[1].edit = upper.edit;
    setDescription(0, lower.description);
    setDescription(1, upper.description);
    return true;
}

void PreviewSlots::clearPictures()
{
    for (int i = 0; i < Count; ++i)
        replacePicture(i, Picture(), QString());
}

bool PreviewSlots::SetPicImage(int i)
{
    if (!isSlot(i))
        return false;
    // Waits for the slot's bitmap file before reading it.
    slotfiles::WaitFor(SlotTempFile(i)); // an accepted edit may still be being written
    const LoadResult r = LoadPicture(SlotTempFile(i));
    if (!r.ok())
        return false;
    // Keeps source and description; drops the edit when the loaded picture is a different object.
    setPicture(i, r.picture);
    return true;
}
