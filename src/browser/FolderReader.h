// FolderReader: makes the thumbnails of a folder's files on every core and hands
// them out in list order. The grid and the benchmark read folders through it.
#pragma once

#include "browser/PictureList.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

enum class ThumbnailSource {
    None,          // not a picture, unreadable, vanished or too large: an empty thumbnail
    Exif,          // the thumbnail the camera embedded in the JPEG's EXIF data or the HEIC/HEIF
                   // file, a stand-in to be replaced by a decoded one later
    ExifFinal,     // the embedded thumbnail of a JPEG whose EXIF data shows no later editing:
                   // as good as a decoded one, kept
    EmbeddedFinal, // the thumbnail a HEIC/HEIF file embeds, final by ReadHeifThumbnail's
                   // rules (which include the picture's data being whole in the file): kept,
                   // and the picture is never decoded to check it
    Decoded,       // decoded from the photo at the box size
};

struct ThumbnailResult {
    QImage image; // exactly the box size (stretched, proportions not kept), or null
    ThumbnailSource source = ThumbnailSource::None;
    bool emptyFile = false; // no image because the file holds no bytes
};

// Makes one thumbnail of `boxPx` device pixels for the file at `path`. With
// `allowExif`, an embedded thumbnail (JPEG EXIF, HEIC/HEIF) is used instead of
// decoding where it shows the whole photo: as the final thumbnail when it is
// trustworthy (ExifFinal, EmbeddedFinal), otherwise as a stand-in (Exif). With `final`, a
// stand-in is not enough: the photo is decoded unless the embedded thumbnail
// is final.
// Thread-safe; never throws for a bad file.
ThumbnailResult MakeThumbnail(const QString& path, const QSize& boxPx, bool allowExif, bool final = false);

class FolderReader
{
public:
    // `names` are the file names of `folder` in list order; `boxPx` the inner box
    // of a thumbnail in device pixels. Decoding starts at once on the lane of
    // the thumbnails in view. Without `allowExif` every thumbnail is decoded.
    // Thumbnails 0 … `finalFirst` - 1 (those the user sees first) are made final
    // straight away: no stand-ins among them.
    FolderReader(const QString& folder, const QStringList& names, const QSize& boxPx, bool allowExif = true,
                 int finalFirst = 0);
    // Stops the decoding (files not started are skipped) and waits for the workers.
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    int count() const { return int(m_entries.size()); }
    const PictureEntry& entry(int i) const { return m_entries[i]; }

    // The thumbnail of file i, waiting for it. With `painting` the interface
    // thread's windows keep painting while it waits (Work::waitPainting).
    // Each index may be taken once; the reader keeps no copy afterwards.
    ThumbnailResult take(int i, bool painting = false);

private:
    void work();

    PictureList m_entries;
    QSize m_box;
    bool m_allowExif = true;
    int m_finalFirst = 0;
    std::vector<ThumbnailResult> m_results;
    std::vector<char> m_done;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<QFuture<void>> m_workers; // on Lane::ThumbnailsInView
};

// Decodes thumbnails anew from their photos in the background, where the
// embedded ones were only stand-ins. The thumbnails in view go first, in list
// order, then the rest in list order; a new view (scrolling) moves its
// thumbnails to the front of what is left. While thumbnails in view wait, the
// work runs at normal priority; the rest runs at a lower priority so that the
// program stays quick to answer.
class ThumbnailRefiner
{
public:
    // Called on a worker thread for every index done (a null image when the
    // photo gave no picture), in the order they are done.
    using Done = std::function<void(int index, const QImage& image)>;
    struct Item {
        int index;
        QString path;
    };
    // `items` in list order; `threads` workers at a time (0: one per core).
    static std::shared_ptr<ThumbnailRefiner> create(std::vector<Item> items, const QSize& boxPx, int threads,
                                                    Done done);
    ThumbnailRefiner(const ThumbnailRefiner&) = delete;
    ThumbnailRefiner& operator=(const ThumbnailRefiner&) = delete;

    // Thumbnails `first` … `last` are in view (none when last < first). Starts the work
    // when it has not started yet.
    void setView(int first, int last);
    // Files not started yet are skipped; `done` is not called any more.
    void stop();
    // Waits until the workers of every refiner have finished (before the program ends).
    static void waitForAll();
    // (Workers pass Checkpoint::ThumbnailTake before they take their next file.)

private:
    struct Private;
    explicit ThumbnailRefiner(std::shared_ptr<Private> d) : d(std::move(d)) {}
    std::shared_ptr<Private> d;
};
