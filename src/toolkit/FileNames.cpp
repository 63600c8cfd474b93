// Byte-exact file names: a UTF-8 decoder that keeps the bytes it cannot
// decode, its inverse, and opening and stat by those bytes.
#include "toolkit/FileNames.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char16_t EscapeBase = 0xDC00; // byte b (0x80 … 0xFF) rides as U+DC00 + b

bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at data[i], or 0.
int validSequence(const uchar* data, qsizetype n, qsizetype i)
{
    const uchar b = data[i];
    int length = 0;
    uchar low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    if (data[i + 1] < low || data[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (data[i + k] < 0x80 || data[i + k] > 0xBF)
            return 0;
    return length;
}

} // namespace

QString FileNameFromBytes(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (data[i] < 0x80) {
            out.append(QChar(char16_t(data[i])));
            ++i;
            continue;
        }
        const int length = validSequence(data, n, i);
        if (length == 0) {
            out.append(QChar(char16_t(EscapeBase + data[i])));
            ++i;
            continue;
        }
        out.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return out;
}

QByteArray FileNameBytes(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    qsizetype start = 0; // the run of ordinary text not yet written
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (!isEscape(c))
            continue;
        // A low surrogate after a high one is half of a character, not an escape.
        if (i > 0 && QChar::isHighSurrogate(path[i - 1].unicode()))
            continue;
        out += QStringView(path).mid(start, i - start).toUtf8();
        out += char(c - EscapeBase);
        start = i + 1;
    }
    out += QStringView(path).mid(start).toUtf8();
    return out;
}

QString DisplayFileName(const QString& name)
{
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isEscape(out[i].unicode()) && !(i > 0 && QChar::isHighSurrogate(out[i - 1].unicode())))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

bool OpenUserFile(const QString& path, QFile& file)
{
    if (path.isEmpty())
        return false;
    // Without waiting: opening a pipe for reading would wait for its writer.
    const int fd = ::open(FileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

UserFileInfo StatUserFile(const QString& path)
{
    UserFileInfo info;
    struct stat st {
    };
    if (path.isEmpty() || ::stat(FileNameBytes(path).constData(), &st) != 0)
        return info;
    info.exists = true;
    info.isFile = S_ISREG(st.st_mode);
    info.size = st.st_size;
    info.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return info;
}
