// PreviewSlots: the two print positions of the page, 0 upper ("Bild1") and
// 1 lower ("Bild2"): each slot's picture, description, the file the picture
// came from and its bitmap file, and the order in which thumbnail clicks fill
// them. The main window shows them, the editor reads and replaces a slot's
// picture, printing reads both. A slot's picture may still be decoding its
// full-size pixels (Picture::ready()); whoever reads them waits for them.
// Lives on the user-interface thread.
#pragma once

#include "imaging/Adjustments.h"
#include "toolkit/Picture.h"

#include <QObject>
#include <QString>
#include <array>

// Everything one slot holds, as a value (for undo and for the case's pages).
struct SlotContent {
    Picture picture;     // the picture shown and printed (the edit's result when edited)
    QString path;        // the file it came from; "" none
    QString description; // the description as typed
    Picture original;    // what `edit` was applied to; empty without an edit
    EditRecipe edit;     // empty: unedited

    bool holdsPicture() const { return picture.Width() > 0; }
};

class PreviewSlots : public QObject
{
    Q_OBJECT
public:
    static constexpr int Count = 2;

    // `slotFolder` is this run's private folder for "bild0.bmp" and "bild1.bmp".
    explicit PreviewSlots(const QString& slotFolder, QObject* parent = nullptr);

    static bool isSlot(int i) { return i == 0 || i == 1; }

    // ---- reading (an index outside 0 … 1 gives the empty value)
    const Picture& picture(int i) const;
    // A slot holds a picture when its picture's width is greater than 0.
    bool holdsPicture(int i) const;
    QString description(int i) const;
    // Full path of the file the slot's picture was loaded from ("" when not known).
    QString sourcePath(int i) const;
    // Its file name alone.
    QString sourceName(int i) const;
    // Counts the pictures the slot has received: changes whenever another
    // picture is put into it (thumbnail click, swap, reload after an edit,
    // clearing), never when only its description changes.
    quint64 generation(int i) const;
    // The picture the slot's edit was made from: the picture as it came into
    // the slot (thumbnail click, swap), kept beside its edit so that the edit
    // stays editable; the slot's picture itself when it holds no edit.
    const Picture& original(int i) const;
    // The slot's edit (empty when it holds none).
    EditRecipe edit(int i) const;
    // The slot's bitmap file: the slot folder followed by "/bild0.bmp" or "/bild1.bmp".
    QString SlotTempFile(int i) const;

    // The slot the next thumbnail click fills: false the upper, true the lower.
    bool bolLowerNext = false;
    // The slot the alternation names now; flips it for the next click.
    int takeNextSlot();

    // Everything slot i holds (empty for an index outside 0 … 1).
    SlotContent content(int i) const;

    // ---- changing
    // Gives slot i exactly `c` (picture, source, description, edit).
    void setContent(int i, const SlotContent& c);
    // Empties slot i: no picture, no source, no description, no edit.
    void empty(int i);
    // A picture loaded from `path` with `description` (a thumbnail click).
    void put(int i, const Picture& picture, const QString& path, const QString& description);
    // Another picture in the slot; description and source stay. Assigning the
    // picture the slot already holds changes nothing.
    // Drops the slot's edit when the picture is another one.
    void setPicture(int i, const Picture& picture);
    // The result of `edit` applied to `original` in the slot, the edit kept
    // beside its original; an empty edit gives the slot back its original.
    void setEdited(int i, const Picture& result, const Picture& original, const EditRecipe& edit);
    void setDescription(int i, const QString& text);
    // Exchanges pictures, descriptions and sources when both slots hold a
    // picture; false (and nothing changes) otherwise. The alternation stays.
    bool swap();
    // Removes both pictures (opening a folder); descriptions and alternation stay.
    void clearPictures();
    // Loads the slot's bitmap file into the slot; false (slot unchanged) when
    // the file is missing or unreadable, or `i` is no slot.
    bool SetPicImage(int i);

signals:
    // The slot's picture (and with it its source) changed.
    void changed(int slot);
    // The full-size pixels of the slot's picture have arrived: picture(slot)
    // is ready() now (also when its decode failed and its stand-in stays).
    // Once per picture and slot; never for a picture the slot no longer holds.
    void pictureReady(int slot);
    void descriptionChanged(int slot);

private:
    struct Slot {
        Picture picture;
        QString description;
        QString path;
        quint64 generation = 0;
        Picture original; // what `edit` was applied to; empty without an edit
        EditRecipe edit;
        bool readyAnnounced = false; // pictureReady was emitted for this picture
    };
    void replacePicture(int i, const Picture& picture, const QString& path);
    // Emits pictureReady for every slot that holds the picture `handle` once it is ready.
    void announceReady(quintptr handle);

    QString m_folder;
    std::array<Slot, Count> m_slots;
};
