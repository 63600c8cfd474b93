// FileList over the folder's raw entries with a numeric, case-insensitive collation.
#include "browser/FileList.h"

#include "toolkit/FileNames.h"

#include <QCollator>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

FileList::FileList(const QString& folder) : m_folder(folder) {}

const QStringList& FileList::patterns()
{
    static const QStringList p = {"*.bmp", "*.jpg", "*.jpeg", "*.wmf", "*.emf", "*.gif",
                                  "*.png", "*.tif", "*.tiff", "*.webp", "*.heic", "*.heif"};
    return p;
}

namespace {

// Splits a name into runs of digits and runs of other characters.
QStringList chunks(const QString& name)
{
    QStringList parts;
    int start = 0;
    for (int i = 1; i <= name.size(); ++i) {
        if (i == name.size() || name[i].isDigit() != name[start].isDigit()) {
            parts << name.mid(start, i - start);
            start = i;
        }
    }
    return parts;
}

// Compares two runs of digits by their value, however long they are.
int compareNumbers(const QString& a, const QString& b)
{
    int i = 0, j = 0;
    while (i < a.size() - 1 && a[i] == '0')
        ++i;
    while (j < b.size() - 1 && b[j] == '0')
        ++j;
    const int la = int(a.size()) - i, lb = int(b.size()) - j;
    if (la != lb)
        return la < lb ? -1 : 1;
    for (; i < a.size(); ++i, ++j)
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
    return 0;
}

} // namespace

void FileList::sortNames(QStringList& names)
{
    // Numbers compare by value whatever the locale offers; text runs compare
    // without regard to case in the user's language.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto less = [&collator](const QString& a, const QString& b) {
        const QStringList ca = chunks(a), cb = chunks(b);
        for (int k = 0; k < ca.size() && k < cb.size(); ++k) {
            const bool digits = ca[k][0].isDigit() && cb[k][0].isDigit();
            int c = digits ? compareNumbers(ca[k], cb[k]) : collator.compare(ca[k], cb[k]);
            if (c == 0 && !digits)
                c = QString::compare(ca[k], cb[k], Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        if (ca.size() != cb.size())
            return ca.size() < cb.size();
        return a < b;
    };
    std::stable_sort(names.begin(), names.end(), less);
}

void FileList::setPath(const QString& folder)
{
    m_folder = folder;
    refresh();
}

void FileList::refresh()
{
    m_files.clear();
    if (m_folder.isEmpty())
        return;
    // Read below Qt, by the names' bytes: a name that is not UTF-8 (Latin-1 from
    // an old archive) is listed too and opens by the same bytes later.
    const QByteArray folder = FileNameBytes(m_folder);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QStringList names;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray raw(d->d_name);
        if (raw.startsWith('.')) // hidden files, "." and ".."
            continue;
        const QString name = FileNameFromBytes(raw);
        const bool matches = std::any_of(patterns().cbegin(), patterns().cend(), [&](const QString& p) {
            return name.endsWith(QStringView(p).mid(1), Qt::CaseInsensitive);
        });
        if (!matches)
            continue;
        // Regular files and links to them; no folders, fifos or devices.
        struct stat st {};
        if (::stat((folder + '/' + raw).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names << name;
    }
    ::closedir(dir);
    sortNames(names);
    m_files = names;
}
