// The case kept on disk after every change.
#include "case/CaseKeeper.h"

#include "session/CaseFile.h"
#include "session/Session.h"
#include "toolkit/FileNames.h"
#include "work/Work.h"

#include <QDir>
#include <QFileInfo>
#include <QMultiHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

namespace
{
// Names the file in the data folder that holds, on one line, only the file name of the case in
// work; restore() reads it and pointCurrentAt() rewrites it.
const char* CurrentName = "current"; // names the file of the case in work
const char* CasesFolder = "cases";
} // namespace

CaseKeeper::CaseKeeper(Session& session, const QString& folder, QObject* parent)
    : QObject(parent), m_session(session)
{
    // setFolder() also makes the cases subfolder, which newFileName() and recentCases() rely on
    // being there.
    setFolder(folder);
    // Every change in one turn of the event loop is written once, at once.
    m_timer.setSingleShot(true);
    // The timer is single-shot with a zero interval, so every schedule() in one turn of the event
    // loop restarts the same pending shot and writeNow() runs once after all of them.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CaseKeeper::writeNow);
    // Both session signals only mark the case dirty through schedule(); nothing is written from
    // inside the signal.
    connect(&session, &Session::changed, this, &CaseKeeper::schedule);
    connect(&session, &Session::pagesChanged, this, &CaseKeeper::schedule);
}

void CaseKeeper::setFolder(const QString& folder)
{
    m_folder = folder;
    if (!folder.isEmpty())
        QDir().mkpath(m_folder + "/" + CasesFolder);
}

QString CaseKeeper::defaultFolder()
{
    // A relative XDG_DATA_HOME is ignored like an unset one, as the XDG base directory rules ask,
    // and the home fallback is used.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/share";
    return base + "/pictavon";
}

QString CaseKeeper::newFileName() const
{
    // The stem is local time to the second; a second case started in the same second gets "_2", a
    // third "_3", and so on, by the loop below.
    const QString stem = QDateTime::currentDateTime().toString("yyyy-MM-dd_HHmmss");
    QString name = m_folder + "/" + CasesFolder + "/" + stem + ".json";
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = m_folder + "/" + CasesFolder + "/" + stem + "_" + QString::number(n) + ".json";
    return name;
}

void CaseKeeper::pointCurrentAt(const QString& file)
{
    m_file = file;
    // QSaveFile writes to a temporary file and renames it on commit, so "current" names either the
    // old file or the new one. If opening or committing fails, m_file has still changed while
    // "current" keeps naming the earlier file.
    QSaveFile current(m_folder + "/" + CurrentName);
    if (current.open(QIODevice::WriteOnly)) {
        // Only the bare file name is stored; restore() rebuilds the path from the cases folder.
        current.write(QFileInfo(file).fileName().toUtf8() + "\n");
        current.commit();
    }
}

bool CaseKeeper::restore(QString* message)
{
    if (m_folder.isEmpty())
        return false;
    QFile current(m_folder + "/" + CurrentName);
    QString name;
    // At most 4096 bytes are read, and the trailing newline written by pointCurrentAt() is trimmed
    // off.
    if (current.open(QIODevice::ReadOnly))
        name = QString::fromUtf8(current.read(4096)).trimmed();
    // Only a plain name of a file in the cases folder is followed.
    if (name.isEmpty() || name.contains('/') || name.startsWith('.')) {
        startNewFile();
        return false;
    }
    const QString file = m_folder + "/" + CasesFolder + "/" + name;
    CaseDocument doc;
    const QString why = ReadCaseFile(file, doc);
    if (!why.isEmpty()) {
        // A reason is handed back only when the named file exists but cannot be read; a missing
        // file silently starts a new case.
        if (message && QFileInfo::exists(file))
            *message = why;
        startNewFile(); // the unreadable file stays as it is
        return false;
    }
    // While m_loading is set, schedule() returns at once, so the change signals that load() raises
    // do not write back the case just read.
    m_loading = true;
    m_session.load(doc);
    m_loading = false;
    m_file = file;
    m_dirty = false;
    // The file already holds what was loaded, so any pending shot is cancelled and nothing is
    // marked dirty.
    m_timer.stop();
    return true;
}

void CaseKeeper::startNewFile()
{
    // Flushed first so that a change still pending lands in the previous file, not in the new one.
    flush();
    if (m_folder.isEmpty())
        return;
    // The file is there before "current" names it: a kill in between leaves
    // the earlier case named.
    const QString file = newFileName();
    // Reset so that a failure of the new file is reported even when the old file's failure was
    // already reported.
    m_failedSaid = false;
    const QString why = WriteCaseFile(file, m_session.document());
    if (!why.isEmpty()) {
        m_file = file; // kept trying at the next change
        m_failedSaid = true;
        emit saveFailed(why);
        return;
    }
    pointCurrentAt(file);
    m_dirty = false;
}

void CaseKeeper::detach()
{
    // After the flush, clearing m_file makes schedule(), writeNow() and flush() do nothing until
    // startNewFile() or continueIn() sets a file again.
    flush();
    m_timer.stop();
    m_dirty = false;
    m_file.clear();
}

void CaseKeeper::continueIn(const QString& file)
{
    flush();
    pointCurrentAt(file);
    // Marks the case dirty, so the session's case is written into `file` on the next turn even
    // when nothing changes.
    schedule();
}

QList<KeptCase> CaseKeeper::recentCases() const
{
    QList<KeptCase> list;
    if (m_folder.isEmpty())
        return list;
    const QFileInfoList files =
        QDir(m_folder + "/" + CasesFolder).entryInfoList({"*.json"}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : files) {
        if (list.size() >= RecentCount)
            break;
        CaseDocument doc;
        if (!ReadCaseFile(info.absoluteFilePath(), doc).isEmpty())
            continue;
        // The file in work is listed even when its case is empty.
        if (doc.pages.empty() && doc.slotPlaces.isEmpty() && info.absoluteFilePath() != m_file)
            continue; // an empty case is not worth listing
        list.append({info.absoluteFilePath(), doc.claim.SNR, info.lastModified(), int(doc.pages.size())});
    }
    return list;
}

void CaseKeeper::schedule()
{
    if (m_loading || m_file.isEmpty())
        return;
    m_dirty = true;
    // While a write runs, the timer is not started; the done handler in writeNow() starts it again
    // when m_dirty is still set.
    if (!m_writing.isRunning())
        m_timer.start();
}

void CaseKeeper::writeNow()
{
    if (!m_dirty || m_file.isEmpty())
        return;
    if (m_writing.isRunning())
        return; // written again when the running write ends
    // Cleared before the snapshot is taken: a change during the write sets it again and leads to
    // one more write afterwards.
    m_dirty = false;
    const CaseDocument doc = m_session.document();
    const QString file = m_file;
    // The lambda captures `file` and `doc` by value, so the io lane writes a snapshot, never the
    // live session.
    m_writing = Work::run(Lane::Io, [file, doc] { return WriteCaseFile(file, doc); });
    Work::whenDone(m_writing, this, [this](const QString& why) {
        if (why.isEmpty()) {
            m_failedSaid = false;
            emit saved();
        } else if (!m_failedSaid) {
            m_failedSaid = true;
            emit saveFailed(why);
        }
        if (m_dirty)
            m_timer.start();
    });
}

bool CaseKeeper::flush(int msecs)
{
    m_timer.stop();
    // When the running write does not end within `msecs`, false is returned without writing
    // anything here.
    if (m_writing.isRunning() && !Work::waitForIdle(Lane::Io, msecs))
        return false;
    if (!m_dirty || m_file.isEmpty())
        return true;
    m_dirty = false;
    // Written here, on this thread: the program is about to end.
    const QString why = WriteCaseFile(m_file, m_session.document());
    if (!why.isEmpty() && !m_failedSaid) {
        m_failedSaid = true;
        emit saveFailed(why);
    }
    return why.isEmpty();
}

namespace
{
template <typename F> void forEachPlace(CaseDocument& document, F f)
{
    for (CasePage& page : document.pages)
        for (CasePicture& place : page.places)
            f(place);
    for (CasePicture& place : document.slotPlaces.places)
        f(place);
}
} // namespace

QStringList MissingCasePhotos(const CaseDocument& document)
{
    QStringList missing;
    // Copied because forEachPlace() takes a non-const document; the copy is never changed.
    CaseDocument copy = document;
    forEachPlace(copy, [&missing](CasePicture& place) {
        if (place.holdsPicture() && !StatUserFile(place.file).isFile && !missing.contains(place.file))
            missing << place.file;
    });
    return missing;
}

int RelocateCasePhotos(CaseDocument& document, const QString& folder)
{
    // Every file below `folder` by name (two levels deep: a card's DCIM/100XXXXX),
    // read by the names' bytes: names that are not UTF-8 are found too.
    const auto join = [](const QString& f, const QString& name) {
        return f.endsWith(u'/') ? f + name : f + u'/' + name;
    };
    QMultiHash<QString, QString> byName; // file name -> path
    QStringList folders{folder};
    // Depth 0 lists `folder`, depth 1 its folders, and depth 2 theirs, so
    // folder/DCIM/100XXXXX/photo is found.
    for (int depth = 0; depth < 3 && !folders.isEmpty(); ++depth) {
        QStringList next;
        for (const QString& f : folders) {
            QStringList names = FolderEntryNames(f);
            names.sort(); // one choice among names alike, whatever the file system's order
            for (const QString& name : std::as_const(names)) {
                const QString path = join(f, name);
                const UserFileInfo info = StatUserFile(path);
                // Linked folders are not entered, so a link pointing back up cannot make the walk
                // list the same files again.
                if (info.isDir && !IsSymbolicLink(path))
                    next << path;
                else if (info.isFile)
                    byName.insert(name, path);
            }
        }
        folders = next;
    }
    int found = 0;
    forEachPlace(document, [&](CasePicture& place) {
        if (!place.holdsPicture() || StatUserFile(place.file).isFile)
            return;
        // The part after the last '/'; for a path with no '/', lastIndexOf gives -1, so mid(0)
        // takes the whole string.
        const QString name = place.file.mid(place.file.lastIndexOf(u'/') + 1);
        for (const QString& candidate : byName.values(name)) {
            const UserFileInfo info = StatUserFile(candidate);
            // A negative size means the size is unknown, and the first candidate with the name is
            // taken.
            if (place.size >= 0 && info.size != place.size)
                continue;
            place.file = candidate;
            // Copied: its own time, the same bytes.
            place.modified = QDateTime::fromMSecsSinceEpoch(info.modifiedNs / 1000000, QTimeZone::utc());
            ++found;
            return;
        }
    });
    return found;
}
