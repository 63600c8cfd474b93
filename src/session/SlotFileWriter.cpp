// The slot files' writer thread.
#include "session/SlotFileWriter.h"

#include "toolkit/PictureLoader.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace slotfiles
{
namespace
{

// One queued write; its image is given up when a later write to the same
// file comes before it has begun.
struct Job {
    std::function<QImage()> produce;
    bool begun = false;
};

struct State {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<Job>> latest; // path → the write queued last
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
    auto job = std::make_shared<Job>();
    job->produce = std::move(produce);
    std::function<QImage()> overtaken; // let go of outside the lock
    {
        const std::lock_guard lock(s.mutex);
        ++s.pending[path];
        // A write still waiting for its turn would be overwritten by this one
        // before anybody could read it: it is left out, and its image let go.
        if (const std::shared_ptr<Job> before = s.latest.value(path); before && !before->begun)
            overtaken = std::exchange(before->produce, nullptr);
        s.latest.insert(path, job);
    }
    static bool quitHooked = false;
    if (!quitHooked && QCoreApplication::instance()) {
        // A file that is being written when the program ends is written to its end.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { WaitForAll(); });
        quitHooked = true;
    }
    s.pool.start([job, path] {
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
        std::function<QImage()> produce;
        {
            const std::lock_guard lock(st.mutex);
            job->begun = true;
            produce = std::exchange(job->produce, nullptr);
        }
        if (produce)
            SaveBitmapAsBmp(produce(), path);
        produce = nullptr;
        const std::lock_guard lock(st.mutex);
        if (st.latest.value(path) == job)
            st.latest.remove(path);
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
