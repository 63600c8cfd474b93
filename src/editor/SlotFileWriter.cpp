// The slot files' writer thread.
#include "editor/SlotFileWriter.h"

#include "toolkit/PictureLoader.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

namespace slotfiles
{
namespace
{

struct State {
    std::mutex mutex;
    std::condition_variable done;
    QHash<QString, int> pending; // path → writes queued or running
    std::function<void()> gate;
    QThreadPool pool; // one thread: the writes keep their order
    State()
    {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
    ~State() { pool.waitForDone(); }
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void WriteLater(const QImage& image, const QString& path)
{
    // The image is shared, not copied: nobody writes into the accepted picture's pixels.
    WriteLater([image] { return image; }, path);
}

void WriteLater(std::function<QImage()> produce, const QString& path)
{
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        ++s.pending[path];
    }
    static bool quitHooked = false;
    if (!quitHooked && QCoreApplication::instance()) {
        // A file that is being written when the program ends is written to its end.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { WaitForAll(); });
        quitHooked = true;
    }
    s.pool.start([produce = std::move(produce), path] {
        State& st = state();
        std::function<void()> gate;
        {
            const std::lock_guard lock(st.mutex);
            gate = st.gate;
        }
        if (gate)
            gate();
        // SaveBitmapAsBmp writes a temporary file and renames it over `path` once complete.
        // A failure leaves the file as it was; the slot holds the picture all the
        // same, and only a later load of the file would miss it.
        SaveBitmapAsBmp(produce(), path);
        const std::lock_guard lock(st.mutex);
        if (--st.pending[path] <= 0)
            st.pending.remove(path);
        st.done.notify_all();
    });
}

void WaitFor(const QString& path)
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return !s.pending.contains(path); });
}

void WaitForAll()
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return s.pending.isEmpty(); });
}

int Pending(const QString& path)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.pending.value(path, 0);
}

void SetWriteGate(std::function<void()> gate)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.gate = std::move(gate);
}

} // namespace slotfiles
