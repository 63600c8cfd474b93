// Writing a preview slot's bitmap file ("bild0.bmp", "bild1.bmp") in the
// background: the accept button puts the edited picture into the slot at
// once and leaves the file to a writer thread. Writes run one after another
// in the order they were asked for (the one accepted last lands last); each
// goes to a temporary name and is renamed over the file when complete, so
// the file under its own name is always whole. A write still waiting for its
// turn when a later one to the same file comes is left out (its image is
// never made). Whoever reads a slot file first waits for the writes still
// pending on it.
#pragma once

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

// Blocks until no write to `path` is queued or running. Returns at once when none is.
void WaitFor(const QString& path);

// Blocks until every queued write has ended.
void WaitForAll();

// Writes queued or running for `path` (0 when its file is up to date).
int Pending(const QString& path);

// Holds every write at its start until `gate` returns (runs on the writer
// thread; tests delay the writing with it). An empty function lets them run.
void SetWriteGate(std::function<void()> gate);

} // namespace slotfiles
