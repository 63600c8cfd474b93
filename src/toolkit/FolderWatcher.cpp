// FolderWatcher: inotify watches added by the folders' bytes, their events
// read when the descriptor is readable.
#include "toolkit/FolderWatcher.h"

#include "toolkit/FileNames.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// Entries coming, going or changing, and the folder itself going.
constexpr uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR;
} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd); // removes every watch
}

bool FolderWatcher::addFolders(const QStringList& folders)
{
    bool all = true;
    for (const QString& folder : folders) {
        if (m_folders.contains(folder))
            continue;
        const int wd =
            m_fd < 0 ? -1 : ::inotify_add_watch(m_fd, FileNameBytes(folder).constData(), WatchedEvents);
        if (wd < 0) {
            all = false;
            continue;
        }
        if (m_byWatch.contains(wd))
            continue; // the same folder under another name
        m_byWatch.insert(wd, folder);
        m_folders << folder;
    }
    return all;
}

void FolderWatcher::clear()
{
    for (auto it = m_byWatch.cbegin(); it != m_byWatch.cend(); ++it)
        ::inotify_rm_watch(m_fd, it.key());
    m_byWatch.clear();
    m_folders.clear();
}

QStringList FolderWatcher::folders() const
{
    return m_folders;
}

void FolderWatcher::readEvents()
{
    // Each folder is told once per reading, however many of its events came.
    QStringList changed;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break; // EAGAIN: all read
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: any folder may have changed.
                for (const QString& folder : std::as_const(m_folders))
                    if (!changed.contains(folder))
                        changed << folder;
                continue;
            }
            const auto it = m_byWatch.constFind(event->wd);
            if (it == m_byWatch.cend())
                continue; // a watch removed since (clear)
            const QString folder = it.value();
            if (event->mask & IN_IGNORED) {
                // The folder went (or was unmounted): the kernel dropped its watch.
                m_byWatch.erase(it);
                m_folders.removeAll(folder);
            }
            if (!changed.contains(folder))
                changed << folder;
        }
    }
    for (const QString& folder : std::as_const(changed))
        emit folderChanged(folder);
}
