// Pending full-size pixels: one decode, a stand-in, and arrival notices.
#include "toolkit/PendingPixels.h"
#include "work/Work.h"

#include <QFutureInterface>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <vector>

// Each arrival ends a future of its own, and Work::whenDone brings that end
// to the receivers' thread; a receiver then listens for the next arrival.
struct PendingPixels::Arrivals {
    std::mutex mutex;
    QFutureInterface<void> next; // ends at the next arrival; guarded by mutex
    bool last = false;           // the decode has ended: nothing follows
    bool abandoned = false;      // nobody wants the pixels: no receiver is called

    Arrivals() { next.reportStarted(); }

    bool listening() // call with mutex held
    {
        return !last && !abandoned;
    }

    static bool listen(const std::shared_ptr<Arrivals>& arrivals, QObject* context,
                       std::function<void()> receiver)
    {
        QFuture<void> next;
        {
            std::lock_guard lock(arrivals->mutex);
            if (!arrivals->listening())
                return false;
            next = arrivals->next.future();
        }
        // Not called once the arrival was cancelled (abandoned) or `context` is gone.
        Work::whenDone(next, context, [arrivals, context = QPointer<QObject>(context), receiver] {
            {
                std::lock_guard lock(arrivals->mutex);
                if (arrivals->abandoned)
                    return;
            }
            listen(arrivals, context, receiver);
            receiver();
        });
        return true;
    }
};

PendingPixels::PendingPixels(std::function<QImage()> decode, const QImage& standIn)
    : m_decode(std::move(decode)), m_standIn(standIn), m_arrivals(std::make_shared<Arrivals>())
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
    announce(true);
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
    announce(false);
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
    std::vector<QFuture<void>> jobs;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        jobs = std::exchange(m_jobs, {});
        if (!m_begun)
            m_decode = nullptr;
        m_ended.notify_all();
    }
    for (QFuture<void>& job : jobs)
        job.cancel();
    // Arrivals already on their way are dropped where they land.
    std::lock_guard lock(m_arrivals->mutex);
    if (std::exchange(m_arrivals->abandoned, true) || m_arrivals->last)
        return;
    m_arrivals->next.cancel();
    m_arrivals->next.reportFinished();
}

bool PendingPixels::abandoned() const
{
    std::lock_guard lock(m_mutex);
    return m_abandoned;
}

bool PendingPixels::onArrival(QObject* context, std::function<void()> receiver)
{
    if (!context || !receiver || context->thread() != QThread::currentThread())
        return false;
    return Arrivals::listen(m_arrivals, context, std::move(receiver));
}

void PendingPixels::announce(bool last)
{
    std::lock_guard lock(m_arrivals->mutex);
    if (!m_arrivals->listening())
        return;
    QFutureInterface<void> now = std::exchange(m_arrivals->next, QFutureInterface<void>());
    m_arrivals->last = last;
    if (!last)
        m_arrivals->next.reportStarted();
    // What was done before the arrival happened before its receivers run.
    work_detail::handOver(work_detail::endToken(now));
    now.reportFinished();
}
