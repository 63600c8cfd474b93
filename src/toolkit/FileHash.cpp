// SHA-256 of a file, through OpenSSL's digest (which uses the processor's SHA
// instructions where there are any: a 10 MB photo in a few milliseconds).
#include "toolkit/FileHash.h"

#include "toolkit/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

namespace
{

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Lower-case hex SHA-256 of everything `file` has left to read; empty on a read error.
QString sha256Of(QFile& file)
{
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), block.constData(), size_t(n)) != 1)
            return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

FileDigest DigestFile(const QString& path)
{
    FileDigest digest;
    // By the bytes of its name (a name that is not UTF-8 opens too).
    const UserFileInfo info = StatUserFile(path);
    if (!info.isFile)
        return digest;
    digest.size = info.size;
    digest.modified = QDateTime::fromMSecsSinceEpoch(info.modifiedNs / 1000000, Qt::UTC);
    QFile file;
    if (!OpenUserFile(path, file))
        return digest;
    digest.sha256 = sha256Of(file);
    return digest;
}

bool SameFileAs(const QString& path, const FileDigest& then)
{
    const UserFileInfo info = StatUserFile(path);
    if (!info.isFile)
        return false;
    if (!then.known())
        return true; // nothing was known of it then: nothing to compare
    if (info.size == then.size &&
        QDateTime::fromMSecsSinceEpoch(info.modifiedNs / 1000000, Qt::UTC) == then.modified)
        return true;
    return DigestFile(path).sha256 == then.sha256;
}
