// The picture record ("Bildnachweis"): which original file a printed picture
// came from, when its camera says it was taken, and the start of the file's
// SHA-256, so that the photo in the claim file can be matched to the page.
#pragma once

#include "toolkit/FileHash.h"

#include <QDateTime>
#include <QString>

struct PictureRecord {
    QString fileName;      // the original's file name, without folder
    QDateTime captureDate; // as the camera recorded it (see ReadRecordedCaptureDate); invalid: unknown
    QString sha256;        // lower-case hex SHA-256 of the original; empty: not known
    qint64 size = -1;      // the original's size in bytes; -1: not known
};

// Hex digits of the SHA-256 printed on the page.
constexpr int RecordHashDigits = 12;

// The record line: "Bild 10.jpg · Aufnahme 12.05.2026 14:32:07 · SHA-256 3f2a9c1b0d4e";
// "Aufnahmedatum unbekannt" without a capture date, "SHA-256 unbekannt" when
// the file could not be read.
QString PictureRecordText(const PictureRecord& record);

// The capture date as recorded, "12.05.2026 14:32:07", no zone conversion; empty when unknown.
QString RecordedDateText(const QDateTime& captureDate);

// Reads the record of the file at `path` now (hash and capture date; the
// calling thread waits for the file to be read through).
PictureRecord ReadPictureRecord(const QString& path);
// The record of the file at `path` whose digest is `digest` (its capture date read now).
PictureRecord PictureRecordOf(const QString& path, const FileDigest& digest);
