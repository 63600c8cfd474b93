// The run's private folder and the clean-up after runs that did not end.
#include "app/RunFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runfolder
{

namespace
{

// Accepts only a non-empty path that is an existing, writable folder in which a temporary folder
// can really be made.
bool usable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || !info.isWritable())
        return false;
    // Made and removed once: a read-only file system or a full one says no here.
    QTemporaryDir probe(path + "/pictavon-probe-XXXXXX");
    return probe.isValid();
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return true; // unknown: kept
    // Signal 0 only tests the process; any error other than ESRCH, such as a process of another
    // user, counts as alive, so its folder is kept.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

QString baseFolder()
{
    const QString candidates[] = {qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp"),
                                  QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
    for (const QString& c : candidates) {
        // The cache folder may not exist yet, so it is made before being tested.
        if (c == QStandardPaths::writableLocation(QStandardPaths::CacheLocation) && !c.isEmpty())
            QDir().mkpath(c);
        if (usable(c))
            return QDir(c).absolutePath();
    }
    return {};
}

QString templateFor(qint64 pid)
{
    return QStringLiteral("pictavon-%1-XXXXXX").arg(pid);
}

QStringList removeStale(const QString& base)
{
    QStringList removed;
    // The whole name must match, for example "pictavon-4211-a8Kq2Z", which gives process id 4211.
    static const QRegularExpression name(QStringLiteral("^pictavon-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir dir(base);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink())
            continue;
        struct stat st;
        const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
        // lstat does not follow links, so the folder type and the owner are checked on the entry
        // itself.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        // The run's own folder is never removed.
        if (pid == qint64(::getpid()) || processAlive(pid))
            continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            removed << entry.absoluteFilePath();
    }
    return removed;
}

} // namespace runfolder
