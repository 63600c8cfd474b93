// Finds the data folder in the installed tree or in the build tree.
#include "toolkit/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramDataFolder()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + "/../share/pictavon";
    candidates << QStringLiteral(PICTAVON_BUILD_DATA) << QStringLiteral(PICTAVON_INSTALLED_DATA);
    for (const QString& c : candidates) {
        if (QFileInfo(c + "/Symbole").isDir())
            return QDir(c).absolutePath();
    }
    return QStringLiteral(PICTAVON_INSTALLED_DATA);
}
