// FullDisk: a small file system of the test's own (a tmpfs mounted in a
// temporary folder) that can be filled to the last byte. Mounting needs root
// (or the right to mount); where it is refused, error() says why and the test skips.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk
{
public:
    explicit FullDisk(int kilobytes)
    {
        if (!m_dir.isValid()) {
            m_error = "no temporary folder";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_error =
                QString("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte with a file of its own; true once a write was refused
    // for want of room.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath("fuellung")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray chunk(64 * 1024, 'x');
        bool full = false;
        for (qsizetype piece = chunk.size(); piece >= 1 && !full; piece /= 2) {
            for (;;) {
                const ssize_t n = ::write(fd, chunk.constData(), size_t(piece));
                if (n < 0) {
                    full = errno == ENOSPC && piece == 1;
                    break;
                }
            }
        }
        ::close(fd);
        return full;
    }
    // Gives the room taken by fill() back.
    void release() { QFile::remove(filePath("fuellung")); }

    // The files in the file system's root, hidden ones included (the filler left out).
    QStringList files() const
    {
        QStringList names = QDir(path()).entryList(
            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll("fuellung");
        return names;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
