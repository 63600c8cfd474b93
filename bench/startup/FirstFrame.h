// Tells the start-up bench when a window's first frame is painted: prints the
// monotonic clock then (first_frame_ns=N, the clock the bench started the
// process by) and ends the event loop.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace startupbench
{

// Watches `window` (the interface thread); once its first paint has been
// handed to the screen, reports and quits. The report is posted from the first
// paint at high priority: the children's paint and the flush of the frame come
// first, work the program put off until after its first frame comes after.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && watched == parent() && event->type() == QEvent::Paint) {
            m_seen = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return QObject::eventFilter(watched, event);
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first_frame_ns=%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::quit();
        return true;
    }

private:
    bool m_seen = false;
};

} // namespace startupbench
