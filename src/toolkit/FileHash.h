// A file's SHA-256 and what the file system says of it, to identify an
// original photo and to tell later whether it changed.
#pragma once

#include <QDateTime>
#include <QString>

struct FileDigest {
    QString sha256;     // lower-case hex of the whole file; empty when it could not be read
    qint64 size = -1;   // bytes; -1 when unknown
    QDateTime modified; // last modification (UTC); invalid when unknown

    bool known() const { return !sha256.isEmpty(); }
};

// Reads the file at `path` through once in blocks (any thread; a 10 MB photo
// takes about 20 ms). Size and modification time are taken before reading.
FileDigest DigestFile(const QString& path);

// Whether the file at `path` still is what `then` describes: the same size and
// time say so at once; otherwise its content is hashed again (a copy or a
// touch keeps it the same). False when the file is gone or unreadable.
bool SameFileAs(const QString& path, const FileDigest& then);
