// Pending full-size pixels: one decode, a stand-in, and arrival notices.
#include "toolkit/PendingPixels.h"

#include <QThread>

PendingPixels::PendingPixels(std::function<QImage()> decode, const QImage& standIn)
    : m_decode(std::move(decode)), m_standIn(standIn), m_relay(new PixelsArrivalRelay)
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

void PendingPixels::abandon()
{
    PixelsArrivalRelay* relay = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        if (!m_begun)
            m_decode = nullptr;
        relay = std::exchange(m_relay, nullptr);
        m_ended.notify_all();
    }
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

QMetaObject::Connection PendingPixels::onArrival(QObject* context, std::function<void()> receiver)
{
    std::lock_guard lock(m_mutex);
    if (!m_relay || !context)
        return {};
    return QObject::connect(m_relay, &PixelsArrivalRelay::arrived, context, std::move(receiver));
}

void PendingPixels::announce()
{
    if (!m_relay)
        return;
    PixelsArrivalRelay* relay = m_relay;
    // Queued even on the relay's own thread: receivers run from the event loop,
    // never inside a decode or a paint.
    QMetaObject::invokeMethod(
        relay, [relay] { emit relay->arrived(); }, Qt::QueuedConnection);
}
