// PictureList: the pictures of the folder read last, in file-list order. Entry i
// belongs to thumbnail i and holds its caption (the file name) and full path.
#pragma once

#include <QString>
#include <QVector>

struct PictureEntry {
    QString caption; // file name with extension, without the folder
    QString path;    // folder, "/", file name
};

using PictureList = QVector<PictureEntry>;

// The path of a file of `folder` as the reading builds it: folder, "/", name.
// A folder that already ends in "/" (the root) gives a doubled separator,
// which the file system accepts.
inline QString PicturePath(const QString& folder, const QString& name) { return folder + "/" + name; }
