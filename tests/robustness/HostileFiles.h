// Test fixture: the bytes of damaged and hostile picture files, and a snapshot
// of a folder taken below Qt (raw names, lstat, content hashes) to prove that
// nothing in it was written, added or removed.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QMap>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes `bytes` to the file named by the raw bytes `path` (a name that is not
// UTF-8 too), replacing it; false when it cannot.
inline bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// A small picture with a gradient, so that a wrong decode shows.
inline QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

// A 1 × 1 GIF (white and black palette).
inline QByteArray tinyGif()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                      43);
}

inline void le16(QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
inline void le32(QByteArray& b, quint32 v)
{
    le16(b, quint16(v & 0xffff));
    le16(b, quint16(v >> 16));
}

// A BMP header (BITMAPINFOHEADER, 24 bits) claiming `w` × `h` pixels, followed
// by only `pixelBytes` bytes of pixels.
inline QByteArray bmpHeader(qint32 w, qint32 h, int pixelBytes)
{
    QByteArray b("BM");
    const quint32 stride = quint32(((qint64(w) * 24 + 31) / 32) * 4);
    le32(b, quint32(54 + qint64(stride) * h));
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, quint32(w));
    le32(b, quint32(h));
    le16(b, 1);
    le16(b, 24);
    le32(b, 0);
    le32(b, 0);
    le32(b, 2835);
    le32(b, 2835);
    le32(b, 0);
    le32(b, 0);
    b.append(QByteArray(pixelBytes, '\x40'));
    return b;
}

// A placeable WMF whose header declares more words than the file holds, with
// a rectangle record whose size runs past the end and one too short for its
// parameters.
inline QByteArray brokenWmf()
{
    QByteArray b;
    le32(b, 0x9AC6CDD7); // placeable key
    le16(b, 0);          // handle
    le16(b, 0);
    le16(b, 0);
    le16(b, 2000); // right
    le16(b, 1500); // bottom
    le16(b, 1440); // units per inch
    le32(b, 0);
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(quint8(b[2 * i]) | quint8(b[2 * i + 1]) << 8);
    le16(b, sum);
    le16(b, 1);          // memory metafile
    le16(b, 9);          // header words
    le16(b, 0x0300);     // version
    le32(b, 0x7fffffff); // file size in words: far past the end
    le16(b, 3);
    le32(b, 0x7fffffff); // largest record
    le16(b, 0);
    // META_SETWINDOWEXT with its proper size.
    le32(b, 5);
    le16(b, 0x020C);
    le16(b, 1500);
    le16(b, 2000);
    // META_RECTANGLE claiming a huge size.
    le32(b, 0x40000000);
    le16(b, 0x041B);
    le16(b, 10);
    // META_POLYGON too short for its point count.
    le32(b, 4);
    le16(b, 0x0324);
    le16(b, 30000);
    return b;
}

// An EMF whose header says the file is larger than it is, with a description
// offset past the end and a polyline record whose size and count point past it.
inline QByteArray brokenEmf()
{
    QByteArray b;
    le32(b, 1);  // EMR_HEADER
    le32(b, 88); // record size
    for (qint32 v : {0, 0, 199, 149})
        le32(b, quint32(v)); // bounds (device units)
    for (qint32 v : {0, 0, 5291, 3969})
        le32(b, quint32(v)); // frame (0.01 mm)
    le32(b, 0x464D4520);     // " EMF"
    le32(b, 0x00010000);     // version
    le32(b, 0x7ffffff0);     // file size: far past the end
    le32(b, 1000);           // records
    le16(b, 4);              // handles
    le16(b, 0);
    le32(b, 0x100000);   // description characters
    le32(b, 0x7fff0000); // description offset: past the end
    le32(b, 0);          // palette entries
    le32(b, 1024);       // device pixels
    le32(b, 768);
    le32(b, 320); // device millimetres
    le32(b, 240);
    // EMR_POLYLINE: record size and point count far past the end.
    le32(b, 4);
    le32(b, 0x7ffffff0);
    for (qint32 v : {0, 0, 100, 100})
        le32(b, quint32(v));
    le32(b, 0x10000000);
    le32(b, 5);
    le32(b, 5);
    return b;
}

// What a folder holds, seen below Qt: raw name -> kind, size, mode, change
// time and content hash (regular files) or link target (symbolic links).
struct Entry {
    QByteArray kind;
    qint64 size = 0;
    quint32 mode = 0;
    qint64 mtimeNs = 0;
    QByteArray content; // hash, link target, or "unreadable"
    bool operator==(const Entry&) const = default;
};
using Snapshot = QMap<QByteArray, Entry>;

inline Snapshot snapshot(const QByteArray& folder)
{
    Snapshot s;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return s;
    while (dirent* d = readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.constData(), &st) != 0)
            continue;
        Entry e;
        e.size = st.st_size;
        e.mode = st.st_mode;
        e.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.constData(), target, sizeof target);
            e.kind = "link";
            e.content = QByteArray(target, n > 0 ? int(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            e.kind = "dir";
        } else if (!S_ISREG(st.st_mode)) {
            e.kind = "other"; // pipes and devices are never opened
        } else {
            e.kind = "file";
            const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) {
                e.content = "unreadable";
            } else {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                char buf[65536];
                ssize_t n;
                while ((n = read(fd, buf, sizeof buf)) > 0)
                    hash.addData(QByteArrayView(buf, n));
                close(fd);
                e.content = hash.result().toHex();
            }
        }
        s.insert(name, e);
    }
    closedir(dir);
    return s;
}

// Removes `path` (bytes) and everything below it, whatever the names: Qt's
// own removal cannot reach a name that is not UTF-8.
inline bool removeTree(const QByteArray& path)
{
    const auto remove = [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); };
    return ::nftw(path.constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace hostile
