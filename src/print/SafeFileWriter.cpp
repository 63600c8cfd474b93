// SafeFileWriter: temporary file beside the target, fsync, rename.
#include "print/SafeFileWriter.h"

#include "toolkit/FileNames.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Writes a file whole or not at all. open resolves the real file (following a symbolic link),
// creates a hidden temporary file with a random name in the same folder and gives it the replaced
// file's permission bits. writeData collects bytes in m_buffer, which flushBuffer pushes out once
// it reaches BufferSize. commit flushes, fsyncs, closes and renames the temporary file over the
// real one, then fsyncs the folder. fail keeps the first errno, after which every write fails;
// discard, which the destructor also runs, closes and unlinks the temporary file, so calls go
// open, writes, then commit or discard.
SafeFileWriter::WriteFunction& writeHook()
{
    static SafeFileWriter::WriteFunction hook;
    return hook;
}

// The hook is one static shared by every writer in the process, so a test's hook replaces write(2)
// for all of them until an empty one is set.
ssize_t writeSome(int fd, const char* data, size_t size)
{
    return writeHook() ? writeHook()(fd, data, size) : ::write(fd, data, size);
}

// By the bytes of the names (a folder whose name is not UTF-8 included).
QByteArray encoded(const QString& path)
{
    return FileNameBytes(path);
}

// The folder part of `path` ("." for a bare name).
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& target) : m_target(target) {}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

void SafeFileWriter::SetWriteHook(WriteFunction hook)
{
    writeHook() = std::move(hook);
}

void SafeFileWriter::fail(int errorNumber)
{
    // Only the first failure is kept; a zero errno becomes EIO, so m_errno is never zero after a
    // failure.
    if (m_errno == 0)
        m_errno = errorNumber ? errorNumber : EIO;
}

bool SafeFileWriter::open(OpenMode mode)
{
    // A second open fails, as does any mode that reads.
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly))
        return false;
    m_errno = 0;
    // A link is followed: the file it points to is replaced, the link stays.
    m_path = m_target;
    if (IsSymbolicLink(m_target)) {
        QByteArray to(4096, '\0');
        const ssize_t n = ::readlink(encoded(m_target).constData(), to.data(), size_t(to.size()));
        // readlink does not terminate the text, and a result that fills all 4096 bytes may be cut
        // short, so only a shorter, non-empty result is followed; otherwise m_path stays the
        // target itself.
        if (n > 0 && n < to.size()) {
            const QString linked = FileNameFromBytes(to.left(n));
            // A relative link is taken from the link's folder: "/a/b.pdf" pointing to "c/d.pdf"
            // gives "/a/c/d.pdf".
            m_path = linked.startsWith(u'/') ? linked : folderOf(m_target) + u'/' + linked;
        }
    }
    const UserFileInfo target = StatUserFile(m_path);
    m_replacing = target.isFile;
    if (target.isDir) {
        fail(EISDIR); // found now rather than after the whole file is written
        return false;
    }
    // A hidden name in the same folder: the rename then never crosses file systems.
    const QString folder = folderOf(m_path);
    const QString fileName = m_path.mid(m_path.lastIndexOf(u'/') + 1);
    // O_EXCL makes EEXIST mean a name clash, which tries a fresh random tag; any other error ends
    // open at once.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString tag = QString::number(QRandomGenerator::global()->generate(), 36);
        QString name = folder + "/." + fileName + "." + tag + ".tmp";
        int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENAMETOOLONG) { // a long name: a short one of our own
            name = folder + "/.pictavon-" + tag + ".tmp";
            fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = name;
        } else if (errno != EEXIST) {
            fail(errno);
            return false;
        }
    }
    // All 100 random names were taken.
    if (m_fd < 0) {
        fail(EEXIST);
        return false;
    }
    // A replaced file keeps who may read it.
    struct stat before;
    // The mask keeps the permission, setuid, setgid and sticky bits but not the file type; without
    // it the new file keeps 0666 as cut by the umask.
    if (m_replacing && ::stat(encoded(m_path).constData(), &before) == 0)
        ::fchmod(m_fd, before.st_mode & 07777);
    m_buffer.reserve(BufferSize);
    // Unbuffered hands every write straight to writeData, so m_buffer is the only buffer.
    return QIODevice::open(mode | Unbuffered);
}

qint64 SafeFileWriter::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_errno)
        return -1;
    m_buffer.append(data, size);
    // For example, one write of 300 KiB passes 256 KiB, and the whole buffer goes out in one
    // flushBuffer call.
    if (m_buffer.size() >= BufferSize && !flushBuffer())
        return -1;
    return size;
}

bool SafeFileWriter::flushBuffer()
{
    const char* at = m_buffer.constData();
    size_t left = size_t(m_buffer.size());
    while (left > 0 && !m_errno) {
        const ssize_t written = writeSome(m_fd, at, left);
        // An interrupted write is tried again with the same bytes.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(written < 0 ? errno : ENOSPC); // nothing taken: the disk is full
            break;
        }
        at += written;
        left -= size_t(written);
    }
    // The buffer is emptied after a failure too, so failed bytes are never written later.
    m_buffer.clear();
    return m_errno == 0;
}

bool SafeFileWriter::commit()
{
    if (m_fd < 0)
        return false;
    // fsync only runs when every byte was written; otherwise m_errno already holds the cause.
    if (flushBuffer() && ::fsync(m_fd) != 0)
        fail(errno);
    const int fd = m_fd;
    // m_fd is reset before close, so discard never closes the descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (!m_errno && ::rename(encoded(m_temporary).constData(), encoded(m_path).constData()) != 0)
        fail(errno);
    if (m_errno) {
        discard();
        return false;
    }
    // The temporary name now stands for the committed file, so it is cleared before anything could
    // unlink it.
    m_temporary.clear();
    QIODevice::close();
    // The new name on the disk as well (where the folder can be opened).
    const int folder = ::open(encoded(folderOf(m_path)).constData(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened or synced leaves the commit successful.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void SafeFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

QString SafeFileWriter::ReasonText(int errorNumber)
{
    switch (errorNumber) {
    case 0:
        return {};
    case ENOSPC:
        return QString::fromUtf8("Auf dem Datenträger ist kein Platz mehr.");
    case EDQUOT:
        return QString::fromUtf8(
            "Der Speicherplatz, der Ihnen auf dem Datenträger zusteht, ist aufgebraucht.");
    case EFBIG:
        return QString::fromUtf8("Die Datei ist zu groß für den Datenträger.");
    case EROFS:
        return QString::fromUtf8("Der Datenträger ist schreibgeschützt.");
    case EACCES:
    case EPERM:
        return QString::fromUtf8("Sie haben keine Berechtigung, dort zu schreiben.");
    case ENOENT:
        return QString::fromUtf8("Den Ordner gibt es nicht.");
    case ENOTDIR:
        return QString::fromUtf8("Ein Teil des Pfades ist kein Ordner.");
    case EISDIR:
        return QString::fromUtf8("Unter diesem Namen gibt es schon einen Ordner.");
    case ENAMETOOLONG:
        return QString::fromUtf8("Der Dateiname ist zu lang.");
    case EIO:
        return QString::fromUtf8("Der Datenträger meldet einen Schreibfehler.");
    default:
        return QString::fromUtf8("Die Datei konnte nicht geschrieben werden (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}
