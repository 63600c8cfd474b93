// Session: what the user is working on. The two preview slots, the case's
// pages (each what the slots held when it was added), the claim number
// settings in use, the print counter, and one undo history of what the user did
// to them. Windows observe it through its signals and change it through its
// commands; every command that changes the case is one undo step.
// No widgets, no file I/O: pictures for reopened pages come from the loader the
// owner gives it. Lives on the user-interface thread.
#pragma once

#include "session/CaseDocument.h"
#include "session/PreviewSlots.h"

#include <QImage>
#include <QObject>
#include <QUndoStack>
#include <functional>
#include <vector>

// One page of the case as the session holds it: what is stored, and a small
// picture of each place for the case list.
struct SessionPage {
    CasePage page;
    std::array<QImage, 2> previews; // small pictures (at most PreviewSize); null: none
};

class Session : public QObject
{
    Q_OBJECT
public:
    // Longest side of a page's small pictures, pixels.
    static constexpr int PreviewSize = 96;
    // Undo steps kept.
    static constexpr int UndoLimit = 200;

    // `slotFolder` is this run's private folder for the slots' bitmap files.
    explicit Session(const QString& slotFolder, QObject* parent = nullptr);

    PreviewSlots& previewSlots() { return *m_slots; }
    const PreviewSlots& previewSlots() const { return *m_slots; }
    QUndoStack& undoStack() { return m_undo; }

    // Makes a slot's picture from a case place (file and edit): given by the
    // owner, who knows how pictures are read and edits rendered. An empty
    // picture when the file gives none.
    using PictureSource = std::function<Picture(const CasePicture&)>;
    void setPictureSource(PictureSource source) { m_source = std::move(source); }
    // Size, modification time (and hash, when known) of a photo file: given by
    // the owner; without it those stay unknown.
    using FileFacts = std::function<CasePicture(const QString& path)>;
    void setFileFacts(FileFacts facts) { m_facts = std::move(facts); }

    // ---- the case
    int pageCount() const { return int(m_pages.size()); }
    const SessionPage& page(int k) const;
    // The page the slots were opened from (-1: none, the slots hold a new pair).
    int openedPage() const { return m_opened; }
    // Whether the slots differ from the page they were opened from.
    bool openedPageChanged() const;
    // Photos (paths) on the case's pages.
    QStringList casePhotos() const;
    ClaimNumberSettings claim() const { return m_claim; }
    void setClaim(const ClaimNumberSettings& claim);
    qint16 printCounter() const { return m_printCounter; }
    void setPrintCounter(qint16 n) { m_printCounter = n; }

    // The whole case as stored (pages, slots, fill order, claim, folder).
    CaseDocument document() const;
    // Replaces everything by `doc` (a case opened or restored): the slots get
    // their pictures from the picture source; the undo history starts anew.
    void load(const CaseDocument& doc);
    // The photo folder shown (kept with the case).
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);

    // ---- commands (each one undo step; false when nothing changed)
    // A picture into slot `i` by a thumbnail click (the slot's old content can
    // come back by undo).
    void placePicture(int i, const Picture& picture, const QString& path, const QString& description);
    // Empties slot i ("Bild entfernen").
    bool emptySlot(int i);
    // Exchanges the slots (both must hold a picture).
    bool swapSlots();
    // An accepted edit of slot i: `result` made from `original` by `edit`.
    void acceptEdit(int i, const Picture& result, const Picture& original, const EditRecipe& edit);
    // Another folder: both slots' pictures and descriptions go, the pages stay.
    bool emptySlots();
    // "Seite zum Fall hinzufügen": the slots become the case's next page and are
    // emptied for the next pair; false when neither holds a picture.
    bool addPage();
    // "Seite übernehmen": the slots are written back to the page they were opened from.
    bool writeBackPage();
    bool removePage(int k);
    // Moves page `from` to position `to`.
    bool movePage(int from, int to);
    // Puts page k into the slots (what they held before can come back by undo).
    bool openPage(int k);

signals:
    // Pages were added, removed, moved, changed or opened.
    void pagesChanged();
    // Anything that is kept changed (slots, descriptions, pages, claim, folder).
    void changed();

private:
    friend class SessionCommand;
    // A state of slots and pages without pixels: undo keeps no photo in memory.
    struct State {
        std::array<CasePicture, 2> places; // what the upper and lower slot show
        bool lowerNext = false;
        std::vector<SessionPage> pages;
        int opened = -1;
    };
    State state() const;
    void apply(const State& s);
    // Pushes one undo step from `before` to the current state named `text`.
    void record(const State& before, const QString& text);
    SessionPage pageFromSlots() const;
    CasePicture placeFromSlot(int i) const;
    SlotContent slotFromPlace(const CasePicture& place) const;
    // Slot i shows `place` (kept as it is when it shows that photo with that edit already).
    void showInSlot(int i, const CasePicture& place);

    struct CommandScope;
    void recordOutsideChange();

    PreviewSlots* m_slots;
    State m_shadow;           // the state after the last recorded step
    bool m_inCommand = false; // a command is changing the slots
    QUndoStack m_undo;
    std::vector<SessionPage> m_pages;
    int m_opened = -1;
    ClaimNumberSettings m_claim;
    qint16 m_printCounter = 0;
    QString m_folder;
    QDateTime m_created;
    PictureSource m_source;
    FileFacts m_facts;
    bool m_applying = false; // undo or redo is restoring a state
};
