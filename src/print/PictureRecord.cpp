// The picture record line.
#include "print/PictureRecord.h"

#include "toolkit/CaptureDate.h"
#include "toolkit/FileHash.h"
#include "toolkit/FileNames.h"

#include <QFileInfo>

QString RecordedDateText(const QDateTime& captureDate)
{
    // PictureRecordText checks validity itself, so it never reaches this empty result.
    if (!captureDate.isValid())
        return {};
    // The camera's clock as written: date and time taken apart, never converted.
    return captureDate.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           captureDate.time().toString(QStringLiteral("HH:mm:ss"));
}

QString PictureRecordText(const PictureRecord& record)
{
    const QString separator = QString::fromUtf8(" · ");
    const QString date = record.captureDate.isValid()
                             ? QStringLiteral("Aufnahme ") + RecordedDateText(record.captureDate)
                             : QStringLiteral("Aufnahmedatum unbekannt");
    // Only the first RecordHashDigits (12) hex digits are shown, and an empty hash is reported as
    // unknown rather than left as an empty field.
    const QString hash = record.sha256.isEmpty()
                             ? QStringLiteral("SHA-256 unbekannt")
                             : QStringLiteral("SHA-256 ") + record.sha256.left(RecordHashDigits);
    return record.fileName + separator + date + separator + hash;
}

PictureRecord PictureRecordOf(const QString& path, const FileDigest& digest)
{
    PictureRecord record;
    // Only the file-name part of the path is kept before DisplayFileName is applied.
    record.fileName = DisplayFileName(QFileInfo(path).fileName());
    record.captureDate = ReadRecordedCaptureDate(path);
    // Hash and size are copied from the given digest, and only the capture date is read from the
    // file here.
    record.sha256 = digest.sha256;
    record.size = digest.size;
    return record;
}

PictureRecord ReadPictureRecord(const QString& path)
{
    // Computes the digest of the file at `path` first, then builds the record from it through
    // PictureRecordOf.
    return PictureRecordOf(path, DigestFile(path));
}
