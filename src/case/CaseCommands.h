// CaseCommands: the case's commands in the main window. "Seite zum Fall
// hinzufügen", "Seite übernehmen", the window "Fallübersicht", "Fall drucken …"
// and its preview, undo and redo, "Bild entfernen" on each preview picture,
// and the named cases ("Neuer Fall", "Fall öffnen …", "Fall speichern unter …",
// the recent cases). They act on the session; the case is kept by its keeper.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class CaseKeeper;
class CaseOverview;
class QAction;
class QMenu;
class QToolBar;
class QWidget;
class Session;

class CaseCommands : public QObject
{
    Q_OBJECT
public:
    // `window`: the main window (shortcuts and message boxes); `bar`: its
    // command bar, which gets the add-page button and the "Fall" menu;
    // `pictures`: the two preview pictures ("Bild entfernen").
    CaseCommands(Session& session, CaseKeeper& keeper, QWidget* window, QToolBar* bar,
                 const std::array<QWidget*, 2>& pictures);

    QAction* addPage = nullptr;
    QAction* writeBack = nullptr;
    QAction* showOverview = nullptr;
    QAction* printCase = nullptr;
    QAction* previewCase = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* newCase = nullptr;
    QAction* openCase = nullptr;
    QAction* saveCaseAs = nullptr;
    std::array<QAction*, 2> removePicture{};
    QMenu* menu() const { return m_menu; }
    CaseOverview* overview();

    // Test seam: the file dialogs. (caption, start, save) -> the chosen file, "" cancelled.
    std::function<QString(const QString& caption, const QString& start, bool save)> fileHook;
    // Test seam: the folder dialog of "Ordner suchen …".
    std::function<QString(const QString& start)> folderHook;

    // The case kept last, back in the session; photos that have gone since are
    // named in one message, which offers to look for them in another folder.
    void restoreAtStart();
    // Opens the case file `path` ("Fall öffnen …"): false, with the reason said,
    // when it cannot be read (the case in work stays as it is).
    bool openCaseFile(const QString& path);
    // Names the case's photos that are gone, once, and offers "Ordner suchen …".
    void tellMissingPhotos();

signals:
    void printCaseRequested();
    void previewCaseRequested();

private:
    void updateActions();
    void fillRecentMenu();
    QString chooseFile(const QString& caption, bool save);

    Session& m_session;
    CaseKeeper& m_keeper;
    QWidget* m_window;
    QMenu* m_menu = nullptr;
    QMenu* m_recent = nullptr;
    CaseOverview* m_overview = nullptr;
};
