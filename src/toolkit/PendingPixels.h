// PendingPixels: the full-size pixels of a raster picture that a worker is
// still decoding, and the stand-in (a smaller version of the same picture)
// that windows show meanwhile. Shared between the picture and its decode
// tasks; every member may be called from any thread.
#pragma once

#include <QFuture>
#include <QImage>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

class PendingPixels
{
public:
    // `decode` makes the full-size pixels (a null image when it cannot). It
    // runs once: on a worker through run(), or on the first thread that waits
    // for the pixels before any worker has begun it.
    explicit PendingPixels(std::function<QImage()> decode, const QImage& standIn = QImage());
    ~PendingPixels();
    PendingPixels(const PendingPixels&) = delete;
    PendingPixels& operator=(const PendingPixels&) = delete;

    // A worker's entry: decodes unless the decode has begun elsewhere or
    // nobody wants the pixels any more.
    void run();
    // Waits for the end of the decode; decodes on this thread when no worker
    // has begun yet (so a waiting reader never queues behind other work).
    void wait();
    // The decode has ended, with or without pixels.
    bool finished() const;

    // A sharper stand-in (from a worker); ignored once the decode has ended.
    void offerStandIn(const QImage& image);
    QImage standIn() const;
    // After the end of the decode: the full-size pixels (null when the decode
    // failed). They are handed over, so no second reference stays here.
    QImage takeFull();

    // Keeps a background job working for these pixels (its decode or its
    // stand-in), so that abandon() cancels it.
    void keep(const QFuture<void>& job);

    // No picture wants the pixels any more: the jobs kept are cancelled (a
    // decode not yet begun is skipped), and nothing more is announced.
    void abandon();
    bool abandoned() const;

    // Calls `receiver` at every later arrival (a sharper stand-in, the end of
    // the decode) while `context` lives and the pixels are wanted, on
    // `context`'s thread, which must be the calling one; from its event loop,
    // never inside a decode or a paint (Work::whenDone brings each arrival).
    // False once abandoned or ended.
    bool onArrival(QObject* context, std::function<void()> receiver);

private:
    struct Arrivals;
    void announce(bool last); // call with m_mutex held

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::function<QImage()> m_decode;
    QImage m_standIn;
    QImage m_full;
    bool m_begun = false;
    bool m_finished = false;
    bool m_abandoned = false;
    std::shared_ptr<Arrivals> m_arrivals; // shared with the receivers waiting for the next arrival
    std::vector<QFuture<void>> m_jobs;    // cancelled by abandon()
};
