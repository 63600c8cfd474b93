// The slots' originals, read in the background.
#include "print/SlotEvidence.h"

#include "print/EditDeclaration.h"
#include "session/PreviewSlots.h"
#include "work/Work.h"

namespace
{

// Keeps a background reading of the original file for each of the two preview slots. follow starts
// or reuses a reading on Work's Io lane when a slot's path changes, and emits originalRead when it
// finishes if the slot still holds that path. original waits for that reading, and fill,
// documentInfo and changedOriginals build the page's lines, the PDF's metadata and the list of
// changed photos from it. ChangedOriginalsMessage turns that list into the question asked before
// printing. readOriginal computes the digest first and hands it to PictureRecordOf.
OriginalFile readOriginal(const QString& path)
{
    OriginalFile file;
    file.digest = DigestFile(path);
    file.record = PictureRecordOf(path, file.digest);
    return file;
}

} // namespace

SlotEvidence::SlotEvidence(const PreviewSlots& previewSlots, QObject* parent)
    : QObject(parent), m_slots(previewSlots)
{
    connect(&previewSlots, &PreviewSlots::changed, this, &SlotEvidence::follow);
    // Slots that already hold a photo are followed once here, since changed fires only for later
    // changes.
    for (int i = 0; i < PreviewSlots::Count; ++i)
        follow(i);
}

void SlotEvidence::follow(int slot)
{
    if (!PreviewSlots::isSlot(slot))
        return;
    // A slot without a picture counts as path "", which drops its reading.
    const QString path = m_slots.holdsPicture(slot) ? m_slots.sourcePath(slot) : QString();
    Entry& entry = m_entries[size_t(slot)];
    if (path == entry.path)
        return; // the same photo (edited, or its pixels arrived)
    // Swapped slots take the other's reading along.
    const Entry& other = m_entries[size_t(1 - slot)];
    // With two slots, 1 - slot is the other one: when a.jpg and b.jpg swap slots, each slot takes
    // the other's future and nothing is read again.
    if (!path.isEmpty() && other.path == path) {
        entry = other;
    } else {
        entry.path = path;
        // An empty QFuture is not valid, so original returns an empty OriginalFile for it.
        entry.read = path.isEmpty() ? QFuture<OriginalFile>()
                                    : Work::run(Lane::Io, [path] { return readOriginal(path); });
    }
    if (path.isEmpty())
        return;
    Work::whenDone(entry.read, this, [this, slot, path](const OriginalFile&) {
        // A slot refilled while its old reading ran does not report that reading.
        if (m_entries[size_t(slot)].path == path)
            emit originalRead(slot);
    });
}

OriginalFile SlotEvidence::original(int i)
{
    if (!PreviewSlots::isSlot(i))
        return {};
    Entry& entry = m_entries[size_t(i)];
    if (entry.path.isEmpty() || !entry.read.isValid())
        return {};
    Work::waitFor(entry.read); // a reading still running
    // A reading that was cancelled or gave no result is redone on this thread, and its result is
    // stored as a ready future so later calls do not read again.
    if (entry.read.isCanceled() || entry.read.resultCount() == 0)
        entry.read = QtFuture::makeReadyFuture(readOriginal(entry.path)); // the lanes are shut: read here
    return entry.read.result();
}

bool SlotEvidence::reading(int i) const
{
    return PreviewSlots::isSlot(i) && m_entries[size_t(i)].read.isRunning();
}

void SlotEvidence::fill(PageContent& content, const PageOptions& options)
{
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        const size_t at = size_t(i);
        // Both lines are cleared for every slot first, so an emptied slot leaves no old text on
        // the page.
        content.declarations[at].clear();
        content.records[at].clear();
        if (!m_slots.holdsPicture(i))
            continue;
        if (options.declareEdits)
            content.declarations[at] = EditDeclaration(m_slots.edit(i));
        // Only slots with a source file get a record; this may wait for a reading still running.
        if (options.pictureRecord && !m_slots.sourcePath(i).isEmpty())
            content.records[at] = PictureRecordText(original(i).record);
    }
}

PdfDocumentInfo SlotEvidence::documentInfo(const PageContent& content, const QString& claimNumber,
                                           const PageOptions& options, const QDateTime& now)
{
    PdfDocumentInfo info;
    info.title = PdfTitle(claimNumber, content.descriptions);
    info.author = options.author.trimmed();
    info.creator = PdfCreator();
    info.created = now;
    info.pdfA = options.pdfA;
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        if (!m_slots.holdsPicture(i))
            continue;
        PdfPicture picture;
        // A picture without a source file gets an empty record; pictures follow slot order.
        picture.record = m_slots.sourcePath(i).isEmpty() ? PictureRecord() : original(i).record;
        picture.edit = m_slots.edit(i);
        info.pictures.push_back(picture);
    }
    return info;
}

QStringList SlotEvidence::changedOriginals()
{
    QStringList changed;
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        const QString path = m_slots.holdsPicture(i) ? m_slots.sourcePath(i) : QString();
        if (path.isEmpty())
            continue;
        const OriginalFile then = original(i);
        // The file as it is now is compared with the digest taken when it came in, so a removed
        // file counts too.
        if (!SameFileAs(path, then.digest))
            changed << then.record.fileName;
    }
    return changed;
}

QString ChangedOriginalsMessage(const QStringList& names)
{
    if (names.isEmpty())
        return {};
    QStringList quoted;
    for (const QString& name : names)
        quoted << QString::fromUtf8("„%1“").arg(name);
    const bool one = names.size() == 1;
    // One name takes the singular; more names are all joined by " und ", and the appended "n"
    // turns "wurde" into "wurden": "Die Fotos „a.jpg“ und „b.jpg“ wurden … übernommen wurden; …".
    return (one ? QString::fromUtf8("Das Foto %1 wurde verändert oder gelöscht, seit es").arg(quoted.first())
                : QString::fromUtf8("Die Fotos %1 wurden verändert oder gelöscht, seit sie")
                      .arg(quoted.join(QStringLiteral(" und ")))) +
           QString::fromUtf8(
               " in die Vorschau übernommen wurde%1; die Prüfsumme im Bildnachweis gilt für die "
               "Datei von damals.\n\nTrotzdem drucken?")
               .arg(one ? QString() : QStringLiteral("n"));
}
