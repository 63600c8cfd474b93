// The case file: a CaseDocument as JSON ("format": "pictavon-case"), UTF-8,
// readable by other programs (docs/case-file.md describes every field).
#pragma once

#include "session/CaseDocument.h"

#include <QByteArray>
#include <QString>

namespace casefile
{
constexpr const char* Format = "pictavon-case";
// The version this program writes and the newest it reads.
constexpr int Version = 1;
// A case file larger than this is not read (a case of 1000 pages stays far below).
constexpr qint64 MaxBytes = 64 * 1024 * 1024;
} // namespace casefile

// The case as the bytes of its file: keys in a fixed order, two spaces of
// indentation, a line break at the end. The same case gives the same bytes,
// so write, read and write again gives what was written first.
QByteArray CaseToJson(const CaseDocument& document);

// Reads a case from the bytes of a case file. On success `document` is
// replaced and the result is empty; otherwise `document` is left as it was and
// the result says in German what is wrong, naming the file by `fileName`
// ("Die Falldatei „Fall.json“ ist unvollständig: …").
QString CaseFromJson(const QByteArray& bytes, const QString& fileName, CaseDocument& document);

// Reads the case file `path` into `document`: empty on success, else the
// message (the file cannot be opened, is too large, or as CaseFromJson) with
// `document` unchanged. The file is only read.
QString ReadCaseFile(const QString& path, CaseDocument& document);

// Writes `document` to `path` whole or not at all (a temporary file beside it,
// renamed over it when every byte is on the disk): empty on success, else the
// German message naming the file; a failure leaves an earlier file as it was.
QString WriteCaseFile(const QString& path, const CaseDocument& document);

// Fills in what a picture of the case records about its file when it is taken
// in: its size, its modification time (UTC, to the millisecond) and, when
// `withHash`, its SHA-256. A file that cannot be read keeps the place unknown
// (-1, invalid time, empty hash). Reads the whole file for the hash.
void RecordFileState(CasePicture& picture, bool withHash = true);

// Whether the photo of `picture` is still the file it was when it was added:
// each recorded property (size, modification time, SHA-256 when `checkHash`)
// must match; unknown ones are not compared.
enum class PictureFileState { Same, Missing, Changed };
PictureFileState CheckFileState(const CasePicture& picture, bool checkHash = false);
