// Start-up work that a window's first frame does not need (its icon, Qt's own
// translations), run once that frame is painted, so the window shows sooner.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

// Calls `work` once on the interface thread after `window` has painted its
// first frame: posted at low priority from the window's first paint, so the
// rest of that paint and its flush to the screen come first. Never called when
// the window goes before it paints.
inline void AfterFirstFrame(QWidget* window, std::function<void()> work)
{
    class Watcher : public QObject
    {
    public:
        Watcher(QWidget* window, std::function<void()> work) : QObject(window), m_work(std::move(work))
        {
            window->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!m_posted && watched == parent() && event->type() == QEvent::Paint) {
                m_posted = true;
                parent()->removeEventFilter(this);
                QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
            }
            return QObject::eventFilter(watched, event);
        }
        bool event(QEvent* event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            const std::function<void()> work = std::move(m_work);
            deleteLater();
            if (work)
                work();
            return true;
        }

    private:
        std::function<void()> m_work;
        bool m_posted = false;
    };
    new Watcher(window, std::move(work));
}
