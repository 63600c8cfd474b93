// CaseKeeper: keeps the session's case on disk after every change, so that
// nothing the user typed or edited is lost to a quit, a crash or a power cut.
// Each case has its own file in the user's data folder (cases/, named by the
// time it was started); the file of the case in work is named in "current".
// Saves are made whole under a temporary name and renamed (a file is never
// half written), on the io lane: the window never waits for the disk.
// Edits are kept as their recipe with the photo's path: the printed picture is
// made again from the unchanged photo. Lives on the user-interface thread.
#pragma once

#include "session/CaseDocument.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class Session;

// One kept case as the list of recent cases shows it.
struct KeptCase {
    QString file;     // its file in the data folder
    QString claim;    // its claim number ("" none)
    QDateTime saved;  // when it was last changed (local time)
    int pages = 0;
};

class CaseKeeper : public QObject
{
    Q_OBJECT
public:
    // Cases kept in the list of recent ones.
    static constexpr int RecentCount = 10;

    // `folder`: the data folder ($XDG_DATA_HOME/pictavon); made when missing.
    // Without a folder nothing is kept until setFolder().
    CaseKeeper(Session& session, const QString& folder = QString(), QObject* parent = nullptr);
    void setFolder(const QString& folder);

    // The folder named by XDG_DATA_HOME (else ~/.local/share) + "/pictavon".
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // The file the case in work is kept in.
    QString currentFile() const { return m_file; }

    // Reads the case kept last into the session; false (the session left
    // empty) when there is none or it cannot be read (`message` says why).
    bool restore(QString* message = nullptr);
    // Starts keeping the session's case in a new file ("Neuer Fall", a case
    // opened from elsewhere): the previous file stays as it is.
    void startNewFile();
    // Writes what is pending and stops keeping until startNewFile() or
    // continueIn(): the session can be given another case meanwhile.
    void detach();
    // Keeps the case in `file` from now on (a recent case reopened).
    void continueIn(const QString& file);
    // The cases kept, newest first, at most RecentCount.
    QList<KeptCase> recentCases() const;

    // Writes what is not yet written and waits for it, at most `msecs`
    // (quitting, a termination signal). True when everything is on the disk.
    bool flush(int msecs = 2000);
    // True while a change is waiting to be written or being written.
    bool pending() const { return m_dirty || m_writing.isRunning(); }

signals:
    // A save failed (the disk full, the folder unwritable): once until a save
    // succeeds again. The last good file stays as it was.
    void saveFailed(const QString& message);
    void saved();

private:
    void schedule();
    void writeNow();
    void pointCurrentAt(const QString& file);
    QString newFileName() const;

    Session& m_session;
    QString m_folder;
    QString m_file;
    QTimer m_timer;
    QFuture<QString> m_writing;
    bool m_dirty = false;
    bool m_failedSaid = false;
    bool m_loading = false;
};

// Photos of `document` (pages and slots) whose file is gone, in page order,
// each once.
QStringList MissingCasePhotos(const CaseDocument& document);
// Points every missing photo of `document` at a file of the same name in
// `folder` (or a folder inside it), of the same size when its size is known;
// the number of photos found.
int RelocateCasePhotos(CaseDocument& document, const QString& folder);
