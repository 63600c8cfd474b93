// Test fixture: JPEG files with an embedded EXIF thumbnail and orientation,
// built in memory (a big-endian TIFF block with IFD0 and IFD1).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QtEndian>

namespace fixture {

inline QByteArray jpegBytes(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

inline QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// `photo` with an APP1 block holding `orientation`, `thumbnail` (JPEG bytes; empty:
// none) and, when given, the writing program `software`.
inline QByteArray jpegWithExif(const QImage& photo, const QByteArray& thumbnail, int orientation,
                               const QByteArray& software = {})
{
    auto be16 = [](QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xFF)); };
    auto be32 = [&be16](QByteArray& b, quint32 v) { be16(b, quint16(v >> 16)); be16(b, quint16(v & 0xFFFF)); };
    QByteArray tiff("MM\0\x2A", 4);
    be32(tiff, 8);
    // IFD0: orientation (SHORT), the program (ASCII) when given, then the offset of IFD1.
    const quint16 entries = software.isEmpty() ? 1 : 2;
    QByteArray text = software;
    if (!text.isEmpty()) {
        text.append('\0');
        while (text.size() < 5) // longer than four bytes: stored after the IFD
            text.append('\0');
    }
    const quint32 textAt = 8 + 2 + 12 * entries + 4;
    be16(tiff, entries);
    be16(tiff, 0x0112); be16(tiff, 3); be32(tiff, 1); be16(tiff, quint16(orientation)); be16(tiff, 0);
    if (!text.isEmpty()) {
        be16(tiff, 0x0131); be16(tiff, 2); be32(tiff, quint32(text.size())); be32(tiff, textAt);
    }
    const quint32 ifd1 = textAt + quint32(text.size());
    be32(tiff, thumbnail.isEmpty() ? 0 : ifd1);
    tiff.append(text);
    if (!thumbnail.isEmpty()) {
        be16(tiff, 2);
        const quint32 data = ifd1 + 2 + 24 + 4;
        be16(tiff, 0x0201); be16(tiff, 4); be32(tiff, 1); be32(tiff, data);
        be16(tiff, 0x0202); be16(tiff, 4); be32(tiff, 1); be32(tiff, quint32(thumbnail.size()));
        be32(tiff, 0);
        tiff.append(thumbnail);
    }
    QByteArray app1("\xFF\xE1", 2);
    be16(app1, quint16(2 + 6 + tiff.size()));
    app1.append(QByteArray("Exif\0\0", 6)).append(tiff);
    QByteArray jpeg = jpegBytes(photo);
    jpeg.insert(2, app1);
    return jpeg;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace fixture
