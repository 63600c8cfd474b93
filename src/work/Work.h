// The one owner of background work: every thread the program starts belongs
// to one of Work's lanes; jobs come back to the interface thread one way.
#pragma once

#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <QThreadPool>
#include <QUnhandledException>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define WORK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WORK_THREAD_SANITIZER 1
#endif
#endif
#ifdef WORK_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// The lanes. Each has its own threads, so a lane's work never waits behind
// another lane's; their counts and priorities are fixed in Work.cpp ("per
// core" means one thread per core, at least two):
//   Decode            full-size pictures for the slots and views (2 threads, normal priority)
//   Edit              the editor's full-size copies, accepted edits, the kernels' helpers,
//                     page rasters and pictures (per core, normal priority)
//   Io                slot bitmap files; one thread, so writes keep the order they were asked in
//   ThumbnailsInView  thumbnails the user sees now, folder reading (per core, normal priority)
//   ThumbnailsRest    thumbnails further down the folder (per core, lowered priority: nice 5)
enum class Lane { Decode, Edit, Io, ThumbnailsInView, ThumbnailsRest };

// Places where background work passes the test gate (see Work::setGate).
enum class Checkpoint {
    FullDecode,     // a full-size decode for a view or slot is about to read its file (what: the path)
    EditorFullSize, // the editor's full-size copy is about to be read
    Accept,         // an accepted edit is about to be rendered at full size
    SlotWrite,      // a slot bitmap write is about to begin (what: the file)
    ThumbnailTake,  // a thumbnail worker is about to take its next photo
    PageLoad,       // a picture for the printed page is about to be read (what: the path)
    HeifDecode,     // a HEIC/HEIF file's picture is about to be decoded whole, on any thread (what: the path)
};

// What a job sees of its own cancellation; pass it down to long loops.
class StopToken
{
public:
    StopToken() = default;
    explicit StopToken(const QFutureInterfaceBase* job) : m_job(job) {}
    // True once the job's future was cancelled or Work is shutting down: stop
    // and return anything (the result is dropped). Any thread.
    bool stopRequested() const;

private:
    const QFutureInterfaceBase* m_job = nullptr;
};

// Cancelling stale work: the contract every user of Work keeps.
//
// - Whoever starts a job keeps its QFuture and is the only one to cancel it.
//   A view, editor, slot or page that is closed, cleared or given another
//   picture calls cancel() on the futures it still holds (or lets a Batch do
//   it) before letting them go.
// - A job that has not begun when it is cancelled never runs. A job that is
//   running sees stopRequested() (when it takes a StopToken) and returns as
//   soon as it can; what it returns is dropped.
// - Results reach the interface thread only through Work::whenDone. Its
//   callback is not called for a cancelled job, nor once its context object
//   is gone; so a result can never land in a window that no longer wants it,
//   and no "ticket" or generation check is needed at the receiving end.
// - A job that throws never takes the program down: the exception is kept in
//   the future (result() rethrows it) and whenDone calls the failure callback.
// - Jobs must not touch widgets or QObjects living on the interface thread;
//   they take their inputs by value and return their outputs.
// - Work::shutdown() (from main, after the event loop and before the
//   application object goes) cancels everything, waits for the running jobs
//   and refuses new ones: nothing of ours runs after QApplication is gone.
class Work
{
public:
    // The pool of `lane`, for code that must hand a QThreadPool to Qt
    // (QtConcurrent::map and the like). Prefer run().
    static QThreadPool& pool(Lane lane);

    // Runs `job` on `lane` and returns its future. `job` is called either
    // with no arguments or with a `const StopToken&`. Within a lane, jobs of
    // a higher `priority` are taken first. After shutdown() the
    // returned future is already cancelled and `job` never runs.
    template <typename Job> static auto run(Lane lane, Job job, int priority = 0);

    // Calls `onResult(result)` on the interface thread when `future` finishes
    // with a result, or `onFailed(message)` when its job threw. Neither is
    // called when the future was cancelled or `context` is gone.
    template <typename T, typename OnResult>
    static void whenDone(const QFuture<T>& future, QObject* context, OnResult onResult,
                         std::function<void(const QString&)> onFailed = {});

    // Blocks until `future` has finished (QFuture::waitForFinished, which
    // rethrows the job's exception). Waiting through here also tells a thread
    // checker that what the job did happened before what follows: code that
    // waits for a job and then touches what the job touched waits here.
    template <typename T> static void waitFor(const QFuture<T>& future);

    // The one wait of the interface thread that keeps its windows painting
    // (the busy pointer is the caller's): asks `finished(msecs)` again and
    // again, and between asks runs the thread's posted events and paints,
    // never user input. `finished` may block up to msecs; one that answers at
    // once is asked again after the thread's next event (a result brought by
    // whenDone, say), within msecs. Gives up after `maxMs` (-1: waits until
    // finished). True once finished.
    static bool waitPainting(const std::function<bool(int msecs)>& finished, int maxMs = -1);

    // Work in flight on `lane` (queued or running); 0 once the lane is idle.
    static int busy(Lane lane);
    // Blocks until `lane` has no queued or running job, at most `msecs`
    // (-1: without limit). True when it became idle.
    static bool waitForIdle(Lane lane, int msecs = -1);

    // The ordered shutdown, called once from main after the event loop ends:
    // refuses new jobs, cancels the queued ones, tells running ones to stop
    // and joins every lane's threads. Idempotent.
    static void shutdown();
    static bool isShutDown();

    // The test gate: `gate(point, what)` is called on the worker thread at
    // each Checkpoint (tests hold or count work with it). An empty function
    // removes it. The one injectable hook of the program.
    using Gate = std::function<void(Checkpoint point, const QString& what)>;
    static void setGate(Gate gate);
    // A gate that calls `fn(what)` at `point` alone and lets the others pass.
    static Gate gateAt(Checkpoint point, std::function<void(const QString& what)> fn)
    {
        return [point, fn = std::move(fn)](Checkpoint p, const QString& what) {
            if (p == point)
                fn(what);
        };
    }
    // Called by the job at a checkpoint; returns at once when no gate is set.
    static void pass(Checkpoint point, const QString& what = {});

private:
    static void start(Lane lane, QRunnable* runnable, int priority);
    static bool accepting();
    static void describeException(std::exception_ptr error, QString& message);
};

// Sets the test gate for one scope and removes it at the end of the scope.
class ScopedGate
{
public:
    explicit ScopedGate(Work::Gate gate) { Work::setGate(std::move(gate)); }
    ~ScopedGate() { Work::setGate({}); }
    ScopedGate(const ScopedGate&) = delete;
    ScopedGate& operator=(const ScopedGate&) = delete;
};

// A handful of futures owned together: cancelled at once when their owner
// (a view, an editor, a slot) is closed or replaced, or when the Batch goes.
class Batch
{
public:
    Batch() = default;
    ~Batch() { cancel(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    template <typename T> const QFuture<T>& add(const QFuture<T>& future)
    {
        QFuture<void> v(future);
        m_futures.erase(std::remove_if(m_futures.begin(), m_futures.end(),
                                       [](const QFuture<void>& f) { return f.isFinished(); }),
                        m_futures.end());
        m_futures.push_back(v);
        return future;
    }
    // Cancels every future still held and lets them go.
    void cancel()
    {
        for (QFuture<void>& f : m_futures)
            f.cancel();
        m_futures.clear();
    }

private:
    std::vector<QFuture<void>> m_futures;
};

namespace work_detail
{

// ThreadSanitizer cannot see Qt's own synchronisation (Qt is not built with
// it): a job passes from the thread that queued it to its lane's thread
// through QThreadPool's queue, and its end reaches whoever waits through the
// future's state, both under Qt's futex-based mutex. These calls tell the
// checker about those two hand-overs; they are empty in every other build.
inline void handOver([[maybe_unused]] const void* token)
{
#ifdef WORK_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}
inline void takeOver([[maybe_unused]] const void* token)
{
#ifdef WORK_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}
// The token of a job's end: the future's state (shared by every copy of the future).
inline const void* endToken(const QFutureInterfaceBase& state)
{
    return &state.mutex();
}
template <typename T> void tookOverEndOf([[maybe_unused]] const QFuture<T>& future)
{
#ifdef WORK_THREAD_SANITIZER
    takeOver(endToken(QFutureInterfaceBase::get(future)));
#endif
}

// Bookkeeping around each job on its lane's thread (Work.cpp).
void taskBegins(Lane lane);
void taskEnds(Lane lane);

template <typename Job> decltype(auto) call(Job& job, const StopToken& stop)
{
    if constexpr (std::is_invocable_v<Job&, const StopToken&>)
        return job(stop);
    else
        return job();
}

template <typename Job>
using ResultOf = std::decay_t<decltype(call(std::declval<Job&>(), std::declval<const StopToken&>()))>;

// Runs one job on a lane's thread and reports into its future.
template <typename T, typename Job> class Task final : public QRunnable
{
public:
    Task(QFutureInterface<T> iface, Job job, Lane lane)
        : m_iface(std::move(iface)), m_job(std::move(job)), m_lane(lane)
    {
        setAutoDelete(true);
    }
    // A task dropped from its lane's queue unrun (cancel or shutdown) still
    // finishes its future, so nobody waits on it for ever.
    ~Task() override
    {
        takeOver(this); // an unrun task is dropped by whoever cleared the queue
        if (!m_ran) {
            m_iface.cancel();
            m_iface.reportFinished();
            taskEnds(m_lane);
        }
    }
    void run() override
    {
        takeOver(this);
        m_ran = true;
        taskBegins(m_lane);
        if (!m_iface.isCanceled()) {
            m_iface.reportStarted();
            const StopToken stop(&m_iface);
            try {
                if constexpr (std::is_void_v<T>)
                    call(m_job, stop);
                else
                    m_iface.reportResult(call(m_job, stop));
            } catch (...) {
                m_iface.reportException(QUnhandledException(std::current_exception()));
            }
        }
        m_job = Job(); // what the job holds goes before its future says it ended
        handOver(endToken(m_iface));
        m_iface.reportFinished();
        taskEnds(m_lane);
    }

private:
    QFutureInterface<T> m_iface;
    Job m_job;
    Lane m_lane;
    bool m_ran = false;
};

} // namespace work_detail

template <typename Job> auto Work::run(Lane lane, Job job, int priority)
{
    using T = work_detail::ResultOf<Job>;
    QFutureInterface<T> iface;
    iface.reportStarted();
    QFuture<T> future = iface.future();
    if (!accepting()) {
        iface.cancel();
        iface.reportFinished();
        return future;
    }
    auto* task = new work_detail::Task<T, std::function<T(const StopToken&)>>(
        iface,
        [j = std::make_shared<Job>(std::move(job))](const StopToken& s) mutable -> T {
            std::shared_ptr<Job> own = std::move(j); // released when the call returns
            return work_detail::call(*own, s);
        },
        lane);
    start(lane, task, priority);
    return future;
}

template <typename T, typename OnResult>
void Work::whenDone(const QFuture<T>& future, QObject* context, OnResult onResult,
                    std::function<void(const QString&)> onFailed)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, onResult = std::move(onResult), onFailed = std::move(onFailed)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> f = watcher->future();
                         work_detail::tookOverEndOf(f);
                         if (f.isCanceled() && f.resultCount() == 0) {
                             // Either cancelled, or the job threw: only the latter is told.
                             try {
                                 f.waitForFinished();
                             } catch (...) {
                                 if (onFailed) {
                                     QString message;
                                     describeException(std::current_exception(), message);
                                     onFailed(message);
                                 }
                             }
                             return;
                         }
                         if constexpr (std::is_void_v<T>)
                             onResult();
                         else
                             onResult(f.result());
                     });
    watcher->setFuture(future);
}

template <typename T> void Work::waitFor(const QFuture<T>& future)
{
    QFuture<T> f = future;
    try {
        f.waitForFinished();
    } catch (...) { // the job's exception, rethrown as waitForFinished does
        work_detail::tookOverEndOf(f);
        throw;
    }
    work_detail::tookOverEndOf(f);
}
