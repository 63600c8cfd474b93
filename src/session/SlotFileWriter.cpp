// The slot files' writes, on the io lane.
#include "session/SlotFileWriter.h"

#include "toolkit/PictureLoader.h"

#include "work/Work.h"

#include <QFuture>
#include <QHash>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace slotfiles
{
namespace
{

// One queued write; its image is given up when a later write to the same
// file comes before it has begun.
struct Job {
    std::function<QImage(const StopToken&)> produce;
    bool begun = false;
};

struct State {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<Job>> latest; // path → the write queued last
    std::condition_variable done;
    QHash<QString, int> pending;        // path → writes queued or running
    std::vector<QFuture<void>> futures; // the writes on the io lane, for DropAll()
};

// Never destroyed: a write may end while static destructors run.
State& state()
{
    static State* s = new State;
    return *s;
}

// Counts one write as pending from its queueing until its job ends, runs or
// not: the io lane drops a job unrun at shutdown or DropAll(), and then this
// goes with it.
class PendingMark
{
public:
    explicit PendingMark(QString path) : m_path(std::move(path)) {}
    ~PendingMark()
    {
        State& st = state();
        const std::lock_guard lock(st.mutex);
        if (--st.pending[m_path] <= 0)
            st.pending.remove(m_path);
        st.done.notify_all();
    }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;

private:
    QString m_path;
};

} // namespace

// The write itself: `produce` may wait for its image and looks at the stop while it does.
static void queueWrite(std::function<QImage(const StopToken&)> produce, const QString& path);

void WriteLater(const QImage& image, const QString& path)
{
    // The image is shared, not copied: nobody writes into the accepted picture's pixels.
    WriteLater([image] { return image; }, path);
}

void WriteLater(const QFuture<QImage>& image, const QString& path)
{
    // The future is asked again and again rather than waited on: a dropped
    // write (quitting, a file about to be removed) must not wait for an edit
    // being rendered, nor for the decode that edit may wait on.
    queueWrite(
        [image](const StopToken& stop) -> QImage {
            QFuture<QImage> f = image;
            while (!f.isFinished()) {
                if (stop.stopRequested())
                    return QImage();
                QThread::msleep(5);
            }
            try {
                Work::waitFor(f);
                return f.isCanceled() || f.resultCount() == 0 ? QImage() : f.result();
            } catch (...) {
                return QImage();
            }
        },
        path);
}

void WriteLater(std::function<QImage()> produce, const QString& path)
{
    queueWrite([produce = std::move(produce)](const StopToken&) { return produce ? produce() : QImage(); },
               path);
}

void queueWrite(std::function<QImage(const StopToken&)> produce, const QString& path)
{
    State& s = state();
    auto job = std::make_shared<Job>();
    job->produce = std::move(produce);
    std::function<QImage(const StopToken&)> overtaken; // let go of outside the lock
    {
        const std::lock_guard lock(s.mutex);
        ++s.pending[path];
        // A write still waiting for its turn would be overwritten by this one
        // before anybody could read it: it is left out, and its image let go.
        if (const std::shared_ptr<Job> before = s.latest.value(path); before && !before->begun)
            overtaken = std::exchange(before->produce, nullptr);
        s.latest.insert(path, job);
    }
    auto mark = std::make_shared<PendingMark>(path);
    const QFuture<void> future = Work::run(Lane::Io, [job, path, mark](const StopToken& stop) {
        State& st = state();
        Work::pass(Checkpoint::SlotWrite, path);
        std::function<QImage(const StopToken&)> produce;
        {
            const std::lock_guard lock(st.mutex);
            job->begun = true;
            produce = std::exchange(job->produce, nullptr);
            if (st.latest.value(path) == job)
                st.latest.remove(path);
        }
        // SaveBitmapAsBmp writes a temporary file and renames it over `path`
        // once complete. A failure (an exception included) leaves the file as
        // it was; the slot holds the picture all the same, and only a later
        // load of the file would miss it.
        try {
            if (produce && !stop.stopRequested()) {
                const QImage image = produce(stop);
                if (!stop.stopRequested() &&
                    !SaveBitmapAsBmp(image, path, [&stop] { return stop.stopRequested(); }) &&
                    !stop.stopRequested())
                    qWarning("Die Datei %s wurde nicht geschrieben.", qPrintable(path));
            }
        } catch (const std::exception& e) {
            qWarning("Die Datei %s wurde nicht geschrieben: %s", qPrintable(path), e.what());
        } catch (...) {
            qWarning("Die Datei %s wurde nicht geschrieben.", qPrintable(path));
        }
    });
    const std::lock_guard lock(s.mutex);
    std::erase_if(s.futures, [](const QFuture<void>& f) { return f.isFinished(); });
    s.futures.push_back(future);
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

bool WaitForAll(int msecs)
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    return s.done.wait_for(lock, std::chrono::milliseconds(msecs), [&] { return s.pending.isEmpty(); });
}

void DropAll()
{
    State& s = state();
    std::vector<QFuture<void>> futures;
    {
        const std::lock_guard lock(s.mutex);
        futures = std::exchange(s.futures, {});
        for (const std::shared_ptr<Job>& job : std::as_const(s.latest))
            if (!job->begun)
                job->produce = nullptr;
        s.latest.clear();
    }
    for (QFuture<void>& f : futures)
        f.cancel();
}

int Pending(const QString& path)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return s.pending.value(path, 0);
}

} // namespace slotfiles
