// FileList over QDir with a numeric, case-insensitive collation.
#include "browser/FileList.h"

#include <QCollator>
#include <QDir>

FileList::FileList(const QString& folder) : m_folder(folder) {}

const QStringList& FileList::patterns()
{
    static const QStringList p = {"*.bmp", "*.jpg", "*.jpeg", "*.wmf", "*.emf", "*.gif",
                                  "*.png", "*.tif", "*.tiff", "*.webp"};
    return p;
}

void FileList::sortNames(QStringList& names)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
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
    QDir dir(m_folder);
    dir.setNameFilters(patterns());
    dir.setFilter(QDir::Files); // regular files (and links to them); no hidden, no fifos or devices
    dir.setSorting(QDir::NoSort);
    QStringList names = dir.entryList();
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return n.startsWith('.'); }),
                names.end());
    sortNames(names);
    m_files = names;
}
