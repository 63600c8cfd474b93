// Watching folders by the bytes of their names: Qt's QFileSystemWatcher takes
// a path as text and cannot watch a folder whose name is not UTF-8.
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// Says when a watched folder's entries change or the folder itself goes
// (deleted, renamed, moved, unmounted), through Linux's inotify. Paths are
// as FileNameFromBytes makes them. Lives on one thread with an event loop.
class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches these folders (after those watched so far); false when one of
    // them could not be watched (gone, not a folder, no watches left).
    bool addFolders(const QStringList& folders);
    // Stops watching every folder.
    void clear();
    // The folders watched now, in the order they were added.
    QStringList folders() const;

signals:
    // An entry of `folder` came, went or changed, or the folder itself did.
    void folderChanged(const QString& folder);

private:
    void readEvents();

    int m_fd = -1;                         // the inotify instance; -1 when none could be made
    QSocketNotifier* m_notifier = nullptr; // reads m_fd on this thread's event loop
    QHash<int, QString> m_byWatch;         // inotify's watch descriptor -> folder
    QStringList m_folders;                 // what folders() says
};
