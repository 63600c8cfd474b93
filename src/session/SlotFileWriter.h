// Writing a preview slot's bitmap file ("bild0.bmp", "bild1.bmp") in the
// background: the accept button puts the edited picture into the slot at
// once and leaves the file to the io lane of Work. Writes run one after another
// in the order they were asked for (the one accepted last lands last); each
// goes to a temporary name and is renamed over the file when complete, so
// the file under its own name is always whole. A write still waiting for its
// turn when a later one to the same file comes is left out (its image is
// never made). Whoever reads a slot file first waits for the writes still
// pending on it.
#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <functional>

namespace slotfiles
{

// Queues `image` to be saved as a BMP file at `path`, after every write
// already queued. Never blocks for the writing itself.
void WriteLater(const QImage& image, const QString& path);
// The same for an image still being made: `produce` runs on the writer thread
// when the write's turn comes and may wait for it there.
void WriteLater(std::function<QImage()> produce, const QString& path);

// The same for an image a background job is still making: the write waits for
// `image` when its turn comes, and a dropped write stops waiting at once. A
// cancelled or failed job writes nothing.
void WriteLater(const QFuture<QImage>& image, const QString& path);

// Blocks until no write to `path` is queued or running. Returns at once when none is.
void WaitFor(const QString& path);

// Blocks until every queued write has ended.
void WaitForAll();
// The same for at most `msecs`; true when every write has ended.
bool WaitForAll(int msecs);

// Drops the writes not yet begun (their images are never made) and tells the
// running one to stop, for files about to be removed: one already writing
// stops within a few rows and removes its temporary file, leaving the file as
// it was (never written half). Pending() counts a dropped write until its job ends.
void DropAll();

// Writes queued or running for `path` (0 when its file is up to date).
int Pending(const QString& path);

// (Every write passes Checkpoint::SlotWrite with its file at its start, on
// the io lane: tests hold the writing there.)

} // namespace slotfiles
