// The owner of background work: its cancel contract, failures, the gate and the shutdown.
#include "work/Work.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

// Qt Test case for Work, the lanes and their helpers; slots run in declared order, which keeps
// shutdown last because no jobs can run after it.
class TestWork : public QObject
{
    Q_OBJECT
private slots:
    void resultsArriveOnTheInterfaceThread();
    void cancelledBeforeItBeginsNeverRuns();
    void runningJobSeesItsCancelAndItsResultIsDropped();
    void noResultForAContextThatIsGone();
    void aJobThatThrowsIsReportedNotFatal_data();
    void aJobThatThrowsIsReportedNotFatal();
    void batchCancelsWhatItHolds();
    void gateSeesEveryCheckpointWithItsName();
    void ioLaneKeepsTheOrder();
    void waitPaintingRunsEventsUntilFinished_data();
    void waitPaintingRunsEventsUntilFinished();
    void shutdownJoinsRunningWorkAndRefusesNew(); // last: shutdown is for good
};

void TestWork::resultsArriveOnTheInterfaceThread()
{
    QObject context;
    QThread* seen = nullptr;
    int value = 0;
    // The callback runs on the thread that called whenDone, here the test's main thread, and not
    // on the Decode worker.
    Work::whenDone(Work::run(Lane::Decode, [] { return 42; }), &context, [&](int v) {
        seen = QThread::currentThread();
        value = v;
    });
    // Delivery arrives through the event loop, so QTRY_COMPARE processes events until the value
    // shows up or it times out.
    QTRY_COMPARE(value, 42);
    QCOMPARE(seen, QThread::currentThread());
}

void TestWork::cancelledBeforeItBeginsNeverRuns()
{
    // The lane's only thread is held, so the second job is still queued when cancelled.
    QSemaphore hold, started;
    // The blocker reports that it has started and then waits on hold, which keeps the Io lane's
    // thread busy.
    QFuture<void> blocker = Work::run(Lane::Io, [&] {
        started.release();
        hold.acquire();
    });
    // Waiting for the blocker to start ensures it, and not the second job, holds the thread when
    // the second job is queued.
    started.acquire();
    std::atomic<bool> ran{false};
    QFuture<int> queued = Work::run(Lane::Io, [&] {
        ran = true;
        return 1;
    });
    queued.cancel();
    hold.release();
    blocker.waitForFinished();
    // waitForIdle waits up to 10000 ms and returns true once the lane has no work left.
    QVERIFY(Work::waitForIdle(Lane::Io, 10000));
    QVERIFY(!ran);
    QVERIFY(queued.isCanceled());
    QVERIFY(queued.isFinished());
}

void TestWork::runningJobSeesItsCancelAndItsResultIsDropped()
{
    QSemaphore inside, cancelled;
    QObject context;
    bool delivered = false;
    // A job that takes a StopToken sees the future's cancel as stopRequested while it runs.
    QFuture<int> job = Work::run(Lane::Edit, [&](const StopToken& stop) {
        inside.release();
        cancelled.acquire();
        return stop.stopRequested() ? -1 : 1;
    });
    Work::whenDone(job, &context, [&](int) { delivered = true; });
    inside.acquire();
    job.cancel();
    cancelled.release();
    QVERIFY(Work::waitForIdle(Lane::Edit, 10000));
    // Both kinds of event pumping run before the check, so any delivery that had been posted would
    // already have set delivered.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!delivered);
    // The -1 the job returns after the cancel is not stored as a result.
    QCOMPARE(job.resultCount(), 0);
}

void TestWork::noResultForAContextThatIsGone()
{
    QSemaphore hold;
    bool delivered = false;
    auto* context = new QObject;
    QFuture<int> job = Work::run(Lane::Decode, [&] {
        hold.acquire();
        return 7;
    });
    Work::whenDone(job, context, [&](int) { delivered = true; });
    // whenDone must skip delivery once its context object is destroyed, while the future still
    // holds the value 7.
    delete context; // the window closed while its picture was still being read
    hold.release();
    job.waitForFinished();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
    QCOMPARE(job.result(), 7);
}

void TestWork::aJobThatThrowsIsReportedNotFatal_data()
{
    QTest::addColumn<int>("lane");
    QTest::newRow("io (a slot file write)") << int(Lane::Io);
    QTest::newRow("edit (an accept)") << int(Lane::Edit);
}

void TestWork::aJobThatThrowsIsReportedNotFatal()
{
    QFETCH(int, lane);
    QObject context;
    QString failure;
    bool delivered = false;
    // The exception's message reaches the fourth whenDone argument, and the result callback is not
    // called.
    QFuture<int> job = Work::run(Lane(lane), []() -> int { throw std::runtime_error("Datenträger voll"); });
    Work::whenDone(
        job, &context, [&](int) { delivered = true; }, [&](const QString& m) { failure = m; });
    QTRY_COMPARE(failure, QStringLiteral("Datenträger voll"));
    QVERIFY(!delivered);
    // The lane goes on working after the failure.
    QCOMPARE(Work::run(Lane(lane), [] { return 5; }).result(), 5);
}

void TestWork::batchCancelsWhatItHolds()
{
    // On the io lane's one thread, so the second job is surely still queued
    // when the batch goes (on a lane of several it could already be running).
    QSemaphore hold, started;
    std::atomic<int> ran{0};
    QFuture<void> running;
    {
        Batch batch;
        // add returns the future it was given, so running can still be checked after the batch is
        // destroyed.
        running = batch.add(Work::run(Lane::Io, [&](const StopToken& stop) {
            started.release();
            hold.acquire();
            if (!stop.stopRequested())
                ++ran;
        }));
        started.acquire();
        batch.add(Work::run(Lane::Io, [&] { ++ran; }));
    } // the view that owned them is gone
    hold.release();
    QVERIFY(Work::waitForIdle(Lane::Io, 10000));
    QCOMPARE(ran.load(), 0);
    QVERIFY(running.isCanceled());
}

void TestWork::gateSeesEveryCheckpointWithItsName()
{
    QStringList seen;
    std::mutex mutex;
    {
        ScopedGate gate([&](Checkpoint point, const QString& what) {
            const std::lock_guard lock(mutex);
            seen << QString::number(int(point)) + ":" + what;
        });
        Work::run(Lane::Decode, [] { Work::pass(Checkpoint::FullDecode, "Bild 1.jpg"); }).waitForFinished();
        Work::run(Lane::Io, [] { Work::pass(Checkpoint::SlotWrite, "bild0.bmp"); }).waitForFinished();
    }
    Work::run(Lane::Io, [] { Work::pass(Checkpoint::SlotWrite, "bild1.bmp"); }).waitForFinished();
    const std::lock_guard lock(mutex);
    QCOMPARE(seen, (QStringList{QString::number(int(Checkpoint::FullDecode)) + ":Bild 1.jpg",
                                QString::number(int(Checkpoint::SlotWrite)) + ":bild0.bmp"}));
}

void TestWork::ioLaneKeepsTheOrder()
{
    // (std::mutex and waitForIdle: hand-overs that ThreadSanitizer sees.)
    QList<int> order;
    std::mutex mutex;
    for (int i = 0; i < 20; ++i)
        Work::run(Lane::Io, [&, i] {
            const std::lock_guard lock(mutex);
            order << i;
        });
    QVERIFY(Work::waitForIdle(Lane::Io, 30000));
    const std::lock_guard lock(mutex);
    QList<int> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    QCOMPARE(order, expected);
}

void TestWork::waitPaintingRunsEventsUntilFinished_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<bool>("finished");
    QTest::newRow("answers at once, result brought by whenDone") << "at once" << 10000 << true;
    QTest::newRow("blocks, a worker's notice") << "blocks" << 10000 << true;
    QTest::newRow("never finished, gives up at its bound") << "never" << 50 << false;
}

// The predicate is called with a wait time in ms and returns whether the job has finished; "at
// once" depends on whenDone delivering during the wait, "blocks" waits on the condition variable,
// and "never" leaves done false, so the wait gives up after 50 ms and returns false.
void TestWork::waitPaintingRunsEventsUntilFinished()
{
    // The interface thread's events run while it waits (a whenDone result
    // lands meanwhile), and the wait ends once finished, or at its bound.
    QFETCH(QString, ask);
    QFETCH(int, maxMs);
    QFETCH(bool, finished);
    QObject context;
    std::mutex mutex;
    std::condition_variable notice;
    bool done = false;
    int arrived = 0;
    const QFuture<int> job = Work::run(Lane::Decode, [&] {
        {
            const std::lock_guard lock(mutex);
            done = ask == "blocks";
        }
        notice.notify_all();
        return 5;
    });
    Work::whenDone(job, &context, [&](int v) { arrived = v; });
    const bool ended = Work::waitPainting(
        [&](int msecs) {
            if (ask == "at once")
                return arrived == 5;
            std::unique_lock lock(mutex);
            return notice.wait_for(lock, std::chrono::milliseconds(msecs), [&] { return done; });
        },
        maxMs);
    QCOMPARE(ended, finished);
    if (ask == "at once")
        QCOMPARE(arrived, 5);
    // The job captures locals by reference, so it must finish before they are destroyed.
    Work::waitFor(job);
}

void TestWork::shutdownJoinsRunningWorkAndRefusesNew()
{
    QSemaphore started;
    std::atomic<bool> stopSeen{false}, ended{false};
    // This job runs until its stop is requested, so shutdown can only return after it has
    // requested the stop and waited for the job to end.
    QFuture<void> running = Work::run(Lane::Decode, [&](const StopToken& stop) {
        started.release();
        while (!stop.stopRequested())
            QThread::yieldCurrentThread();
        stopSeen = true;
        ended = true;
    });
    QSemaphore hold;
    // With the blocker holding the ThumbnailsRest lane, the second job is still queued when
    // shutdown begins.
    QFuture<void> blocker = Work::run(Lane::ThumbnailsRest, [&] { hold.acquire(); });
    std::atomic<bool> queuedRan{false};
    QFuture<void> queued = Work::run(Lane::ThumbnailsRest, [&] { queuedRan = true; });
    started.acquire();
    hold.release();
    Work::shutdown();
    // Joined: nothing of ours is running once shutdown returns.
    QVERIFY(ended);
    QVERIFY(stopSeen);
    QVERIFY(blocker.isFinished());
    QVERIFY(queued.isFinished());
    QVERIFY(Work::isShutDown());
    std::atomic<bool> lateRan{false};
    // After shutdown, run returns a future that is already cancelled and never runs the job.
    QFuture<void> late = Work::run(Lane::Decode, [&] { lateRan = true; });
    QVERIFY(late.isCanceled());
    QVERIFY(!lateRan);
}

QTEST_GUILESS_MAIN(TestWork)
#include "test_work.moc"
