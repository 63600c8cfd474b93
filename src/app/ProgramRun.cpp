// The program's run: what main does from start to end.
#include "app/ProgramRun.h"

#include "app/MemoryTrim.h"
#include "app/RunFolder.h"
#include "app/StartStyle.h"
#include "app/TerminationSignals.h"
#include "app/frmThumb.h"
#include "case/CaseKeeper.h"
#include "toolkit/AfterFirstFrame.h"
#include "toolkit/MsgBox.h"
#include "work/Work.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdio>

int RunProgram(int& argc, char** argv, const std::function<void(frmThumb&)>& started)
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
    QApplication::setStyle(new StartStyle(QApplication::style()->name())); // the desktop's style
    QApplication::setApplicationName("Pictavon");
    QApplication::setOrganizationName("Pictavon");
    QApplication::setApplicationVersion(PICTAVON_VERSION);
    QApplication::setDesktopFileName("pictavon");
    memorytrim::Trimmer trimmer; // freed pictures go back to the system once the program is idle
    // Logout, shutdown and kill end the program as Strg+Q does: the windows
    // close (saving what they keep), then the private folder goes. Taken from
    // here on; acted on once the event loop runs.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::requested, &app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    // The program speaks German, and so do Qt's own dialogs (folder, printer);
    // their translations are read once the main window's first frame is painted.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtTranslator;

    // The run's private folder for the edited slot pictures (readable by the
    // user alone), named with the process id so that a later start can remove
    // it when this run is killed.
    const QString base = runfolder::baseFolder();
    if (base.isEmpty()) {
        MsgBox(nullptr,
               QStringLiteral("Es gibt keinen beschreibbaren Ordner für temporäre Dateien (TMPDIR, /tmp). "
                              "Pictavon kann nicht starten."),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("Pictavon"));
        return 1;
    }
    runfolder::removeStale(base);
    QTemporaryDir slotFolder(base + "/" + runfolder::templateFor(QCoreApplication::applicationPid()));
    if (!slotFolder.isValid()) {
        MsgBox(nullptr,
               QStringLiteral("Pictavon kann keinen temporären Ordner anlegen (%1): %2")
                   .arg(base, slotFolder.errorString()),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("Pictavon"));
        return 1;
    }
    // A damaged settings file keeps its good values and becomes writable again.
    SettingsStore::repairFile(
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Pictavon", "Pictavon").fileName());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Pictavon", "Pictavon");

    frmThumb window(settings, slotFolder.path());
    AfterFirstFrame(&window, [&qtTranslator] {
        if (qtTranslator.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTranslator);
    });
    window.show();
    window.keepCase(CaseKeeper::defaultFolder()); // the case of the last run comes back
    if (started)
        started(window);
    const int code = app.exec();
    // Background work ends first: nothing of it runs once the windows, the
    // private folder and the application object are gone.
    Work::shutdown();
    return code;
}
