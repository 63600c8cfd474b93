// SafeFileWriter: a file written whole or not at all. The data go to a
// temporary file in the target's folder, which is flushed to the disk and
// renamed over the target only when every byte is written; a failure leaves
// the target as it was (or absent) and no temporary file behind.
#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <sys/types.h>

class SafeFileWriter : public QIODevice
{
public:
    explicit SafeFileWriter(const QString& target);
    ~SafeFileWriter() override; // an uncommitted temporary file is removed

    // Creates the temporary file beside the target (`mode` must be WriteOnly);
    // false with errorNumber() set when it cannot be made.
    bool open(OpenMode mode) override;
    // Writes what is buffered, flushes it to the disk and renames the file over
    // the target. False (errorNumber() set, the temporary file removed, the
    // target untouched) when any write, the flush or the rename failed.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

    QString target() const { return m_target; }
    // Whether the target was there when the file was opened (it is replaced on commit).
    bool replacing() const { return m_replacing; }
    // errno of the first failure; 0 while none.
    int errorNumber() const { return m_errno; }
    // Why the file could not be written, said to the user ("Auf dem Datenträger
    // ist kein Platz mehr."); empty while nothing failed.
    QString reason() const { return ReasonText(m_errno); }
    static QString ReasonText(int errorNumber);

    // Tests put a failing write in place (called like write(2), setting errno);
    // an empty hook restores the system's.
    using WriteFunction = std::function<ssize_t(int fd, const char* data, size_t size)>;
    static void SetWriteHook(WriteFunction hook);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool flushBuffer();
    void fail(int errorNumber);

    QString m_target;
    QString m_path;      // the file written: the target, or the file a link there points to
    QString m_temporary; // the file being written; empty when none
    int m_fd = -1;
    int m_errno = 0;
    bool m_replacing = false;
    QByteArray m_buffer; // written out in pieces of BufferSize
    static constexpr qsizetype BufferSize = 256 * 1024;
};
