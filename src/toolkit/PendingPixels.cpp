// Pending full-size pixels: one decode, a stand-in, and arrival notices.
#include "toolkit/PendingPixels.h"
#include "work/Work.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <vector>

// Lives on the thread that made the pending pixels (the user-interface
// thread); arrivals are posted to it, so its receivers run there, from the
// event loop, never inside a decode or a paint. Needs no meta-object code of
// its own (the loader also builds without moc).
class ArrivalRelay : public QObject
{
public:
    struct Receiver {
        QPointer<QObject> context;
        std::function<void()> receiver;
    };
    std::vector<Receiver> receivers; // touched on this object's thread only

    // The notice posted to the relay at an arrival, from any thread. It is an
    // event of our own rather than a queued lambda so that its passage
    // through Qt's event queue can be told to a thread checker (Work.h):
    // what the poster did before posting happened before the notice is read
    // or dropped here.
    class Notice final : public QEvent
    {
    public:
        static QEvent::Type kind()
        {
            static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
            return type;
        }
        Notice() : QEvent(kind()) {}
        ~Notice() override { work_detail::takeOver(this); } // also when dropped unread
    };

    bool event(QEvent* e) override
    {
        work_detail::takeOver(e); // before the notice is read at all
        if (e->type() != Notice::kind())
            return QObject::event(e);
        arrive();
        return true;
    }

    void arrive()
    {
        // Receivers whose context has gone are dropped; a receiver may add others.
        std::erase_if(receivers, [](const Receiver& r) { return r.context.isNull(); });
        const std::vector<Receiver> now = receivers;
        for (const Receiver& r : now)
            if (r.context)
                r.receiver();
    }
};

PendingPixels::PendingPixels(std::function<QImage()> decode, const QImage& standIn)
    : m_decode(std::move(decode)), m_standIn(standIn), m_relay(new ArrivalRelay)
{
}

PendingPixels::~PendingPixels()
{
    abandon();
}

void PendingPixels::run()
{
    std::function<QImage()> decode;
    {
        std::lock_guard lock(m_mutex);
        if (m_begun || m_abandoned)
            return;
        m_begun = true;
        decode = std::move(m_decode);
    }
    QImage full;
    try {
        full = decode ? decode() : QImage();
    } catch (...) {
        full = QImage(); // a failed decode leaves the stand-in as the picture
    }
    std::lock_guard lock(m_mutex);
    m_full = std::move(full);
    m_finished = true;
    m_decode = nullptr;
    m_ended.notify_all();
    announce();
}

void PendingPixels::wait()
{
    bool decodeHere = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        decodeHere = !m_begun && !m_abandoned;
    }
    if (decodeHere)
        run();
    std::unique_lock lock(m_mutex);
    // Abandoned before it began: nobody will decode, and nobody waits either.
    m_ended.wait(lock, [this] { return m_finished || (m_abandoned && !m_begun); });
}

bool PendingPixels::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void PendingPixels::offerStandIn(const QImage& image)
{
    if (image.isNull())
        return;
    std::lock_guard lock(m_mutex);
    if (m_finished || m_abandoned)
        return;
    m_standIn = image;
    announce();
}

QImage PendingPixels::standIn() const
{
    std::lock_guard lock(m_mutex);
    return m_standIn;
}

QImage PendingPixels::takeFull()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_full, QImage());
}

void PendingPixels::keep(const QFuture<void>& job)
{
    std::lock_guard lock(m_mutex);
    if (m_abandoned) {
        QFuture<void>(job).cancel();
        return;
    }
    std::erase_if(m_jobs, [](const QFuture<void>& f) { return f.isFinished(); });
    m_jobs.push_back(job);
}

void PendingPixels::abandon()
{
    ArrivalRelay* relay = nullptr;
    std::vector<QFuture<void>> jobs;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        jobs = std::exchange(m_jobs, {});
        if (!m_begun)
            m_decode = nullptr;
        relay = std::exchange(m_relay, nullptr);
        m_ended.notify_all();
    }
    for (QFuture<void>& job : jobs)
        job.cancel();
    if (!relay)
        return;
    // Posted notices die with the relay; it is deleted on its own thread.
    if (relay->thread() == QThread::currentThread())
        delete relay;
    else
        relay->deleteLater();
}

bool PendingPixels::abandoned() const
{
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

bool PendingPixels::onArrival(QObject* context, std::function<void()> receiver)
{
    std::lock_guard lock(m_mutex);
    if (!m_relay || !context || !receiver || context->thread() != m_relay->thread())
        return false;
    m_relay->receivers.push_back({context, std::move(receiver)});
    return true;
}

void PendingPixels::announce()
{
    if (!m_relay)
        return;
    // Queued even on the relay's own thread; dropped if the relay goes first.
    auto* notice = new ArrivalRelay::Notice;
    work_detail::handOver(notice);
    QCoreApplication::postEvent(m_relay, notice);
}
