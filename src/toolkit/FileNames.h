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
#include <QStringList>

class QFile;

// A name or path from the file system's bytes; every valid UTF-8 name gives
// the same text as QFile::decodeName.
QString FileNameFromBytes(const QByteArray& bytes);
// The bytes of a path made by FileNameFromBytes (or of any other text: UTF-8).
QByteArray FileNameBytes(const QString& path);
// The text to show for a name: every byte that is not UTF-8 as "�".
QString DisplayFileName(const QString& name);
// Whether a path made by FileNameFromBytes holds bytes that are not UTF-8.
bool HasRawBytes(const QString& path);
// A path as text for a settings file: unchanged when it is UTF-8, else as a
// "file://" address with its bytes percent-encoded (a path never starts so).
QString FileNameToText(const QString& path);
// The path FileNameToText gave `text` for; any other text unchanged.
QString FileNameFromText(const QString& text);

// Opens a regular file (or a link to one) for reading by its bytes. False for
// a missing or unreadable file, a folder, a pipe or a device (never waiting
// for a pipe's writer).
bool OpenUserFile(const QString& path, QFile& file);

// What the file system says of a path, following links.
struct UserFileInfo {
    bool exists = false;
    bool isFile = false; // a regular file
    bool isDir = false;  // a folder
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since 1970
    quint64 device = 0;    // the file's identity: its file system and inode there
    quint64 inode = 0;     // (another file renamed into its place has others)
    bool operator==(const UserFileInfo&) const = default;
};
UserFileInfo StatUserFile(const QString& path);
// The same for a file opened by OpenUserFile (the file itself, whatever its
// name now leads to).
UserFileInfo StatOpenedFile(const QFile& file);

// Whether `path` is a folder whose entries can be listed and opened.
bool IsReadableFolder(const QString& path);
// Whether `path` is a symbolic link itself (the link, not what it leads to).
bool IsSymbolicLink(const QString& path);
// The names in `folder`, by their bytes, as FileNameFromBytes makes them
// ("." and ".." left out, hidden names kept; in the file system's order); empty
// when it cannot be read.
QStringList FolderEntryNames(const QString& folder);
// Removes `path` and, for a folder, everything in it, by the names' bytes
// (QDir::removeRecursively and QTemporaryDir leave names that are not UTF-8
// behind); links are removed, never followed. True when nothing is left.
bool RemoveFileTree(const QString& path);

// Folders and Qt's file dialogs. A dialog shows and returns a name that is not
// UTF-8 with "�" in place of the bytes it could not read, and cannot go to a
// path that holds such bytes.

// Where a folder dialog starts for `folder`: the folder itself when its path
// is all text, else its nearest parent folder that is.
QString FolderForDialog(const QString& folder);
// The folder a dialog returned, by its real bytes: every part of the path
// that is not there as written and holds "�" is looked up among the folders of
// its parent whose names read the same way. `chosen` unchanged when no folder
// or more than one fits (two names differing only in such bytes).
QString FolderFromDialog(const QString& chosen);
