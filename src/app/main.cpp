// Pictavon: starts the main window.
#include "app/MemoryTrim.h"
#include "app/frmThumb.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdio>

int main(int argc, char* argv[])
{
    memorytrim::configureAllocator(); // before any thread starts
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        platform.isEmpty()) {
        std::fprintf(stderr, "Pictavon braucht eine grafische Oberfläche: keine Anzeige gefunden "
                             "(DISPLAY und WAYLAND_DISPLAY sind leer).\n"
                             "Starten Sie das Programm in einer Desktop-Sitzung oder unter xvfb-run.\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pictavon");
    QApplication::setOrganizationName("Pictavon");
    QApplication::setApplicationVersion(PICTAVON_VERSION);
    QApplication::setDesktopFileName("pictavon");
    memorytrim::Trimmer trimmer; // freed pictures go back to the system once the program is idle

    // The program speaks German, and so do Qt's own dialogs (folder, printer).
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // The run's private folder for the edited slot pictures (readable by the user alone).
    QTemporaryDir slotFolder(QDir::tempPath() + "/pictavon-XXXXXX");
    if (!slotFolder.isValid()) {
        std::fprintf(stderr, "Pictavon: kein temporärer Ordner: %s\n", qPrintable(slotFolder.errorString()));
        return 1;
    }
    // A damaged settings file keeps its good values and becomes writable again.
    SettingsStore::repairFile(
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Pictavon", "Pictavon").fileName());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Pictavon", "Pictavon");

    frmThumb window(settings, slotFolder.path());
    window.show();
    return app.exec();
}
