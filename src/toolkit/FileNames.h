// Names of the user's files as the file system holds them: bytes, mostly but
// not always UTF-8 (old archives carry Latin-1 names). Qt decodes a name that
// is not UTF-8 into replacement characters and cannot open it again; here a
// path keeps every byte: the bytes that are not UTF-8 ride along as the code
// units U+DC80 … U+DCFF, which no UTF-8 name gives, and go back to the same
// bytes when the file is opened. Paths made here open only through the
// functions below (a QFile or QFileInfo given such a path finds nothing).
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// A name or path from the file system's bytes; every valid UTF-8 name gives
// the same text as QFile::decodeName.
QString FileNameFromBytes(const QByteArray& bytes);
// The bytes of a path made by FileNameFromBytes (or of any other text: UTF-8).
QByteArray FileNameBytes(const QString& path);
// The text to show for a name: every byte that is not UTF-8 as "�".
QString DisplayFileName(const QString& name);

// Opens a regular file (or a link to one) for reading by its bytes. False for
// a missing or unreadable file, a folder, a pipe or a device (never waiting
// for a pipe's writer).
bool OpenUserFile(const QString& path, QFile& file);

// What the file system says of a path, following links.
struct UserFileInfo {
    bool exists = false;
    bool isFile = false; // a regular file
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since 1970
    bool operator==(const UserFileInfo&) const = default;
};
UserFileInfo StatUserFile(const QString& path);
