// FileList: the hidden file list of the main window. Lists the picture files of
// one folder (regular files matching the picture patterns, hidden files left
// out), sorted by name as the desktop's file manager sorts. Names keep the
// bytes of names that are not UTF-8 (FileNameFromBytes): they open through
// OpenUserFile and are shown through DisplayFileName.
#pragma once

#include <QString>
#include <QStringList>

class FileList
{
public:
    // The folder the list starts in (the working folder at start).
    explicit FileList(const QString& folder = QString());

    // Sets the folder and lists its files anew.
    void setPath(const QString& folder);
    void refresh();
    QString path() const { return m_folder; }
    int ListCount() const { return int(m_files.size()); }
    QString fileName(int i) const { return m_files.value(i); }
    const QStringList& files() const { return m_files; }

    // The file name patterns, without regard to case.
    static const QStringList& patterns();
    // Sorts like a file manager: without regard to case, numbers by value.
    static void sortNames(QStringList& names);

private:
    QString m_folder;
    QStringList m_files;
};
