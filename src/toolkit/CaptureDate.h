// When a photo was taken, as its camera recorded it (EXIF DateTimeOriginal),
// read with libexif from a JPEG file or the EXIF item of an HEIC/HEIF file.
#pragma once

#include <QDateTime>
#include <QString>

// The camera's date and time as written in the file: the zone is unknown, so
// the value carries the camera's clock as UTC and is never converted. Invalid
// when the file has none, is unreadable or the text is no real date.
QDateTime ReadRecordedCaptureDate(const QString& path);
