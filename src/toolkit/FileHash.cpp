// SHA-256 of a file.
#include "toolkit/FileHash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FileDigest DigestFile(const QString& path)
{
    FileDigest digest;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return digest;
    digest.size = info.size();
    digest.modified = info.lastModified().toUTC();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return digest;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return digest;
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

bool SameFileAs(const QString& path, const FileDigest& then)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (!then.known())
        return true; // nothing was known of it then: nothing to compare
    if (info.size() == then.size && info.lastModified().toUTC() == then.modified)
        return true;
    return DigestFile(path).sha256 == then.sha256;
}
