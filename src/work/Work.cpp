// The lanes' pools, their shutdown and the test gate.
#include "work/Work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{

constexpr int laneCount = 5;

struct LaneSetup {
    const char* name;
    int threads;
    int nice; // added to the process's niceness for the lane's threads (0: unchanged)
};

// Indexed by Lane. Thread counts of 0 mean one per core, at least two.
constexpr std::array<LaneSetup, laneCount> setups{{
    {"decode", 2, 0},
    {"edit", 0, 0},
    {"io", 1, 0},
    {"thumbnails in view", 0, 0},
    // The rest of a folder's thumbnails give way to everything the user waits
    // for (nice 5: they still make good progress on a busy machine, where the
    // idle class hardly ever runs).
    {"thumbnails for the rest", 0, 5},
}};

struct LaneState {
    QThreadPool pool;
    int busy = 0; // queued or running, under State::mutex
};

struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::array<LaneState, laneCount> lanes;
    std::atomic<bool> shutDown{false};
    Work::Gate gate;
    bool postRoutineAdded = false;
    State()
    {
        for (int i = 0; i < laneCount; ++i) {
            lanes[i].pool.setMaxThreadCount(setups[i].threads > 0 ? setups[i].threads
                                                                  : std::max(2, QThread::idealThreadCount()));
            lanes[i].pool.setObjectName(QString::fromLatin1(setups[i].name));
            // Threads stay a while for the next job, then go: an idle program holds none.
            lanes[i].pool.setExpiryTimeout(30000);
        }
    }
};

// Deliberately never destroyed: jobs may still ask for it while static
// destructors run in a program that forgot to call shutdown().
State& state()
{
    static State* s = new State;
    return *s;
}

LaneState& laneOf(Lane lane)
{
    return state().lanes[static_cast<int>(lane)];
}

} // namespace

namespace work_detail
{

void taskBegins(Lane lane)
{
#ifdef Q_OS_LINUX
    const int nice = setups[static_cast<int>(lane)].nice;
    if (nice != 0) {
        // Lanes never share threads, so the lowered priority stays with the lane.
        thread_local bool lowered = false;
        if (!lowered) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
            lowered = true;
        }
    }
#else
    Q_UNUSED(lane);
#endif
}

void taskEnds(Lane lane)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    --laneOf(lane).busy;
    s.idle.notify_all();
}

} // namespace work_detail

bool StopToken::stopRequested() const
{
    return state().shutDown.load(std::memory_order_relaxed) || (m_job && m_job->isCanceled());
}

QThreadPool& Work::pool(Lane lane)
{
    return laneOf(lane).pool;
}

void Work::start(Lane lane, QRunnable* runnable, int priority)
{
    State& s = state();
    bool first = false;
    {
        const std::lock_guard lock(s.mutex);
        ++laneOf(lane).busy;
        first = !std::exchange(s.postRoutineAdded, true);
    }
    // A program that does not call shutdown() itself (a test, a tool) still
    // joins its work while its application object ends.
    if (first && QCoreApplication::instance())
        qAddPostRoutine(Work::shutdown);
    work_detail::handOver(runnable); // taken over where the task runs or is dropped
    laneOf(lane).pool.start(runnable, priority);
}

bool Work::accepting()
{
    return !state().shutDown.load();
}

int Work::busy(Lane lane)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return laneOf(lane).busy;
}

bool Work::waitForIdle(Lane lane, int msecs)
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    auto idle = [&] { return laneOf(lane).busy <= 0; };
    if (msecs < 0) {
        s.idle.wait(lock, idle);
        return true;
    }
    return s.idle.wait_for(lock, std::chrono::milliseconds(msecs), idle);
}

bool Work::waitPainting(const std::function<bool(int msecs)>& finished, int maxMs)
{
    // Short asks, so a paint or a posted result is at most this late.
    constexpr int step = 15;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int left = maxMs < 0 ? step : int(std::max<qint64>(0, maxMs - waited.elapsed()));
        const int ask = std::min(step, left);
        QElapsedTimer asked;
        asked.start();
        if (finished(ask))
            return true;
        if (maxMs >= 0 && waited.elapsed() >= maxMs)
            return false;
        const qint64 rest = ask - asked.elapsed();
        if (rest <= 1) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        // `finished` did not wait: the thread waits for its next event instead.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(int(rest));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

void Work::shutdown()
{
    State& s = state();
    if (s.shutDown.exchange(true))
        return;
    // Queued jobs are dropped (their futures end cancelled); running ones see
    // stopRequested() and are joined. The io lane is joined last and not
    // cleared: a slot file being written is written to its end.
    for (Lane lane : {Lane::ThumbnailsRest, Lane::ThumbnailsInView, Lane::Decode, Lane::Edit})
        laneOf(lane).pool.clear();
    for (Lane lane : {Lane::ThumbnailsRest, Lane::ThumbnailsInView, Lane::Decode, Lane::Edit, Lane::Io})
        laneOf(lane).pool.waitForDone();
}

bool Work::isShutDown()
{
    return state().shutDown.load();
}

void Work::setGate(Gate gate)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.gate = std::move(gate);
}

void Work::pass(Checkpoint point, const QString& what)
{
    State& s = state();
    Gate gate;
    {
        const std::lock_guard lock(s.mutex);
        if (!s.gate)
            return;
        gate = s.gate;
    }
    gate(point, what);
}

void Work::describeException(std::exception_ptr error, QString& message)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& e) {
        try {
            if (e.exception())
                std::rethrow_exception(e.exception());
            message = QStringLiteral("unbekannter Fehler");
        } catch (const std::exception& inner) {
            message = QString::fromLocal8Bit(inner.what());
        } catch (...) {
            message = QStringLiteral("unbekannter Fehler");
        }
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("unbekannter Fehler");
    }
}
