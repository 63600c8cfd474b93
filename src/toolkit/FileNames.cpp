// Byte-exact file names: a UTF-8 decoder that keeps the bytes it cannot
// decode, its inverse, opening and stat by those bytes, and the way back
// from a folder dialog's lossy names to them.
#include "toolkit/FileNames.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>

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

bool HasRawBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isEscape(path[i].unicode()) && !(i > 0 && QChar::isHighSurrogate(path[i - 1].unicode())))
            return true;
    return false;
}

QString FileNameToText(const QString& path)
{
    if (!HasRawBytes(path))
        return path;
    return QStringLiteral("file://") + QString::fromLatin1(FileNameBytes(path).toPercentEncoding("/"));
}

QString FileNameFromText(const QString& text)
{
    if (!text.startsWith(QStringLiteral("file://")))
        return text;
    return FileNameFromBytes(QByteArray::fromPercentEncoding(text.mid(7).toLatin1()));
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

namespace
{

UserFileInfo infoOf(const struct stat& st)
{
    UserFileInfo info;
    info.exists = true;
    info.isFile = S_ISREG(st.st_mode);
    info.isDir = S_ISDIR(st.st_mode);
    info.size = st.st_size;
    info.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.device = quint64(st.st_dev);
    info.inode = quint64(st.st_ino);
    return info;
}

} // namespace

UserFileInfo StatUserFile(const QString& path)
{
    struct stat st {
    };
    if (path.isEmpty() || ::stat(FileNameBytes(path).constData(), &st) != 0)
        return {};
    return infoOf(st);
}

UserFileInfo StatOpenedFile(const QFile& file)
{
    struct stat st {
    };
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return {};
    return infoOf(st);
}

bool IsReadableFolder(const QString& path)
{
    if (!StatUserFile(path).isDir)
        return false;
    return ::access(FileNameBytes(path).constData(), R_OK | X_OK) == 0;
}

bool IsSymbolicLink(const QString& path)
{
    struct stat st {
    };
    return !path.isEmpty() && ::lstat(FileNameBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList FolderEntryNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(FileNameBytes(folder).constData());
    if (!dir)
        return names;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray raw(d->d_name);
        if (raw != "." && raw != "..")
            names << FileNameFromBytes(raw);
    }
    ::closedir(dir);
    return names;
}

bool RemoveFileTree(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = FileNameBytes(path);
    const auto remove = [](const char* entry, const struct stat*, int, FTW*) { return ::remove(entry); };
    ::nftw(bytes.constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
    struct stat st {
    };
    return ::lstat(bytes.constData(), &st) != 0;
}

QString FolderForDialog(const QString& folder)
{
    if (!HasRawBytes(folder))
        return folder;
    // Up to the part before the first name that is not text.
    qsizetype first = 0;
    while (!HasRawBytes(folder.left(first + 1)))
        ++first;
    const qsizetype slash = folder.lastIndexOf(u'/', first);
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

namespace
{

// A name as a dialog shows it, with each run of "�" as one: Qt's decoders
// give one "�" for an invalid sequence or for each of its bytes.
QString lossyKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name)
        if (c != QChar::ReplacementCharacter || !key.endsWith(QChar::ReplacementCharacter))
            key.append(c);
    return key;
}

// The one folder in `parent` whose name reads as `shown`, by its bytes; empty
// when none or several do. The same reading ("�" for "�") wins over a looser one.
QString folderReadingAs(const QString& parent, const QString& shown)
{
    const QByteArray parentBytes = FileNameBytes(parent.isEmpty() ? QStringLiteral("/") : parent);
    DIR* dir = ::opendir(parentBytes.constData());
    if (!dir)
        return {};
    const QString key = lossyKey(shown);
    QStringList exact, loose;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray raw(d->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString read = QString::fromUtf8(raw);
        if (read != shown && lossyKey(read) != key)
            continue;
        struct stat st {
        };
        if (::stat((parentBytes + '/' + raw).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        (read == shown ? exact : loose) << FileNameFromBytes(raw);
    }
    ::closedir(dir);
    if (exact.size() == 1)
        return exact.first();
    if (exact.isEmpty() && loose.size() == 1)
        return loose.first();
    return {};
}

} // namespace

QString FolderFromDialog(const QString& chosen)
{
    if (chosen.isEmpty() || StatUserFile(chosen).isDir || !chosen.startsWith(u'/') ||
        !chosen.contains(QChar::ReplacementCharacter))
        return chosen;
    QString resolved; // the real path so far, without a trailing "/"
    for (const QString& part : chosen.split(u'/', Qt::SkipEmptyParts)) {
        const QString next = resolved + u'/' + part;
        if (!part.contains(QChar::ReplacementCharacter) || StatUserFile(next).exists) {
            resolved = next;
            continue;
        }
        const QString real = folderReadingAs(resolved, part);
        if (real.isEmpty())
            return chosen;
        resolved += u'/' + real;
    }
    return StatUserFile(resolved).isDir ? resolved : chosen;
}
