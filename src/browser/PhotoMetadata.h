// What a photo's EXIF metadata says: its orientation, the thumbnail the camera
// embedded and when it was taken. The EXIF block is read by libexif; for JPEG
// files it comes from the APP1 segment, for HEIC/HEIF files from the primary
// image's "Exif" item.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct ExifFields {
    int orientation = 1;  // EXIF orientation 1 … 8 (1 when absent or invalid)
    QByteArray thumbnail; // the embedded JPEG thumbnail (IFD1), empty when there is none
    // When the photo was taken (DateTimeOriginal), as the camera's clock showed
    // it: the zone is unknown, so the value is kept as UTC and never converted.
    // Invalid when not recorded or not a real date.
    QDateTime captureDate;
    // When the file was last changed (DateTime) by whatever wrote it, and the
    // program that wrote it (Software, as stored); invalid or empty when absent.
    QDateTime modifyDate;
    QByteArray software;
};

// True when the EXIF data tells that the photo was changed after it was taken:
// a modification date other than the capture date, or a picture editor named as
// the writing program. An embedded thumbnail may then show the photo as it was
// before, so it is only a stand-in until the photo is decoded.
bool ShowsLaterEditing(const ExifFields& fields);

// Reads an EXIF block that starts with "Exif\0\0" or straight with the TIFF
// header ("II" or "MM"). Any bytes give a result; damage only loses fields.
ExifFields ParseExif(const QByteArray& block);

// When the photo in the file at `path` was taken: from a JPEG's EXIF or the
// EXIF of an HEIC/HEIF file, recognised by content. Invalid when the file is
// neither, unreadable, or has no capture date.
QDateTime ReadCaptureDate(const QString& path);

// The EXIF date text "2026:05:12 14:32:07" as a date and time; invalid for
// anything that is not a real date.
QDateTime ParseExifDateTime(const QByteArray& text);
