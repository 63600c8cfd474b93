// SlotEvidence: identifies the original of each photo that comes into a
// preview slot (SHA-256, size, capture date), read in the background as it
// arrives so that no click and no page waits for it; a print waits only for
// a reading still running. Fills the page's evidence lines and the PDF's
// metadata, and tells which photos changed on disk since they came in.
// Lives on the user-interface thread; the files are read on Work's io lane.
#pragma once

#include "print/PageOptions.h"
#include "print/PdfMetadata.h"
#include "print/PictureRecord.h"
#include "print/PrintPage.h"
#include "toolkit/FileHash.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <array>

class PreviewSlots;

// What is known of an original file when it came into a slot.
struct OriginalFile {
    PictureRecord record;
    FileDigest digest;
};

class SlotEvidence : public QObject
{
    Q_OBJECT
public:
    // Watches `previewSlots` (not owned; must outlive this object) from now on and
    // reads the originals it holds already.
    explicit SlotEvidence(const PreviewSlots& previewSlots, QObject* parent = nullptr);

    // The original of slot i as it was when it came into the slot; waits for
    // its reading if that is still running. Empty when the slot has no file.
    OriginalFile original(int i);
    // Whether slot i's original is still being read.
    bool reading(int i) const;

    // Puts the declaration (of an edited picture, when `options.declareEdits`)
    // and the record (when `options.pictureRecord`) of each slot holding a
    // picture into `content`.
    void fill(PageContent& content, const PageOptions& options);
    // The PDF's metadata for a page of `content` with claim number `claimNumber`.
    PdfDocumentInfo documentInfo(const PageContent& content, const QString& claimNumber,
                                 const PageOptions& options, const QDateTime& now);
    // The file names of the slots' photos that were changed or removed since
    // they came into their slot (their SHA-256 differs now).
    QStringList changedOriginals();

signals:
    // Slot i's original has been read (original(i) no longer waits).
    void originalRead(int slot);

private:
    void follow(int slot);

    const PreviewSlots& m_slots;
    struct Entry {
        QString path;               // the file being read or read; "" none
        QFuture<OriginalFile> read; // its reading
    };
    std::array<Entry, 2> m_entries;
};

// "Das Foto „a.jpg“ wurde verändert oder gelöscht, seit es in die Vorschau
// übernommen wurde. …Trotzdem drucken?" for the names given; empty for none.
QString ChangedOriginalsMessage(const QStringList& names);
