#include "app/MemoryTrim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memorytrim
{

void configureAllocator()
{
#if defined(__GLIBC__)
    // Blocks from 1 MB up (pictures, pixel buffers, decoder buffers) are mapped
    // on their own and go back to the system when freed. A fixed threshold also
    // stops the library from raising it after every large free, which would
    // put the next pictures into the heaps, where they fragment.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Worker threads (thumbnails, picture loading) share two heaps instead of
    // one each.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void trimNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 freeHeapBytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.fordblks);
#else
    return MinimumFreeBytes;
#endif
}

Trimmer::Trimmer(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, &Trimmer::idle);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

Trimmer::~Trimmer()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void Trimmer::schedule()
{
    m_timer.start(); // restarts: the trim follows the last of a burst
}

bool Trimmer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
        schedule();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            schedule();
        break;
    default:
        break;
    }
    return false;
}

void Trimmer::idle()
{
    if (freeHeapBytes() < MinimumFreeBytes)
        return;
    QElapsedTimer clock;
    clock.start();
    trimNow();
    m_longestTrimMs = std::max(m_longestTrimMs, double(clock.nsecsElapsed()) / 1e6);
    ++m_trims;
}

} // namespace memorytrim
