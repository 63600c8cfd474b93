// EXIF capture date through libexif.
#include "toolkit/CaptureDate.h"

#include "toolkit/HeifPicture.h"

#include <QFile>
#include <QTimeZone>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

namespace
{

// Looks only in the EXIF sub-directory for DateTimeOriginal, and gives an invalid value for null
// data or an entry that is missing, empty or not ASCII text.
QDateTime captureDateOf(ExifData* data)
{
    if (!data)
        return {};
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_ASCII || entry->size == 0)
        return {};
    QByteArray text(reinterpret_cast<const char*>(entry->data), qsizetype(entry->size));
    // The entry's bytes may end in a NUL, so the text is cut at the first one and only the date
    // before it is parsed.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    // "2026:05:12 14:32:07"
    QDateTime at =
        QDateTime::fromString(QString::fromLatin1(text.trimmed()), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    // A parsed date before 1800 is not taken as a real capture date.
    if (!at.isValid() || at.date().year() < 1800)
        return {};
    at.setTimeZone(QTimeZone::utc()); // the wall clock as written, not a moment in a zone
    return at;
}

} // namespace

QDateTime ReadRecordedCaptureDate(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.peek(heif::SignatureBytes);
    ExifData* data = nullptr;
    // A JPEG begins with the bytes FF D8; libexif reads that file again by its path, so the open
    // QFile here only supplies the peeked head.
    if (head.startsWith("\xFF\xD8")) {
        ExifLoader* loader = exif_loader_new();
        const QByteArray local = QFile::encodeName(path);
        exif_loader_write_file(loader, local.constData());
        data = exif_loader_get_data(loader);
        exif_loader_unref(loader);
    } else if (heif::looksLikeHeif(head)) {
        QByteArray block = heif::readExif(file);
        // A bare TIFF block (starting with its byte-order mark) gets the "Exif\0\0" header, so
        // libexif reads it the way it reads a JPEG's block.
        if (block.startsWith("II") || block.startsWith("MM"))
            block.prepend(QByteArray("Exif\0\0", 6));
        if (!block.isEmpty())
            data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(block.constData()),
                                           static_cast<unsigned int>(block.size()));
    }
    const QDateTime at = captureDateOf(data);
    // The date is read before the data is released, and only non-null data is released.
    if (data)
        exif_data_unref(data);
    return at;
}
