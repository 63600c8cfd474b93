// The case's commands in the main window.
#include "case/CaseCommands.h"

#include "case/CaseKeeper.h"
#include "case/CaseOverview.h"
#include "session/CaseFile.h"
#include "session/Session.h"
#include "toolkit/FileNames.h"
#include "toolkit/KeyText.h"
#include "toolkit/MsgBox.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace
{
// A shortcut is set only for a non-empty key sequence; the window context lets it fire anywhere in
// the window the action is added to. The tooltip gets the key text in brackets after the tip; the
// status tip stays without it.
QAction* makeAction(QObject* parent, const QString& text, const QKeySequence& keys, const QString& tip)
{
    auto* a = new QAction(text, parent);
    if (!keys.isEmpty()) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    a->setToolTip(keys.isEmpty() ? tip : tip + " (" + KeyText(keys) + ")");
    a->setStatusTip(tip);
    return a;
}
} // namespace

// Builds every action, the menu "Fall" with its recent-cases submenu, the command-bar button and a
// remove action per preview picture, then wires them to the session and keeper; the final
// updateActions makes the enabled states match the session from the start.
CaseCommands::CaseCommands(Session& session, CaseKeeper& keeper, QWidget* window, QToolBar* bar,
                           const std::array<QWidget*, 2>& pictures)
    : QObject(window), m_session(session), m_keeper(keeper), m_window(window)
{
    addPage =
        makeAction(this, QString::fromUtf8("Seite zum Fall hinzufügen"),
                   QKeySequence(Qt::CTRL | Qt::Key_Return), QString::fromUtf8("Seite zum Fall hinzufügen"));
    addPage->setIcon(QIcon(":/pictavon/icons/addpage.svg"));
    addPage->setObjectName("button_addpage");
    writeBack = makeAction(this, QString::fromUtf8("Seite übernehmen"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                           QString::fromUtf8("Die geänderte Vorschau zurück in ihre Seite übernehmen"));
    showOverview =
        makeAction(this, QString::fromUtf8("Fallübersicht"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                   QString::fromUtf8("Die Seiten des Falls zeigen"));
    printCase =
        makeAction(this, QString::fromUtf8("Fall drucken …"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                   QString::fromUtf8("Alle Seiten des Falls in einem Auftrag drucken"));
    // No keys, so its tooltip is the tip alone.
    previewCase = makeAction(this, QString::fromUtf8("Fallvorschau …"), QKeySequence(),
                             QString::fromUtf8("Alle Seiten des Falls ansehen"));
    undo = makeAction(this, QString::fromUtf8("Rückgängig"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                      QString::fromUtf8("Den letzten Schritt zurücknehmen"));
    redo = makeAction(this, QString::fromUtf8("Wiederholen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                      QString::fromUtf8("Den zurückgenommenen Schritt wiederholen"));
    newCase = makeAction(this, QString::fromUtf8("Neuer Fall"), QKeySequence(Qt::CTRL | Qt::Key_N),
                         QString::fromUtf8("Einen leeren Fall beginnen; der bisherige bleibt gesichert"));
    openCase =
        makeAction(this, QString::fromUtf8("Fall öffnen …"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                   QString::fromUtf8("Eine Falldatei öffnen"));
    saveCaseAs = makeAction(this, QString::fromUtf8("Fall speichern unter …"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                            QString::fromUtf8("Den Fall als Datei speichern"));
    // Adding the actions to the window is what makes their window shortcuts work, even though they
    // otherwise live only in a popup menu.
    for (QAction* a : {addPage, writeBack, showOverview, printCase, previewCase, undo, redo, newCase,
                       openCase, saveCaseAs})
        window->addAction(a);

    m_menu = new QMenu(QString::fromUtf8("Fall"), window);
    m_menu->setObjectName("caseMenu");
    m_menu->addActions({addPage, writeBack, showOverview});
    m_menu->addSeparator();
    m_menu->addActions({printCase, previewCase});
    m_menu->addSeparator();
    m_menu->addActions({undo, redo});
    m_menu->addSeparator();
    m_menu->addActions({newCase, openCase, saveCaseAs});
    // The submenu is refilled each time it is about to open, so it shows the keeper's list as it
    // is then.
    m_recent = m_menu->addMenu(QString::fromUtf8("Zuletzt verwendete Fälle"));
    connect(m_recent, &QMenu::aboutToShow, this, &CaseCommands::fillRecentMenu);

    // On the command bar: the add-page button and the menu "Fall".
    bar->addSeparator();
    bar->addAction(addPage);
    auto* caseButton = new QToolButton(bar);
    caseButton->setObjectName("button_case");
    caseButton->setIcon(QIcon(":/pictavon/icons/case.svg"));
    caseButton->setText(QString::fromUtf8("Fall"));
    caseButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Clicking the button opens the menu at once; the button has no action of its own.
    caseButton->setPopupMode(QToolButton::InstantPopup);
    caseButton->setMenu(m_menu);
    caseButton->setToolTip(QString::fromUtf8("Fall: Seiten, Drucken, Rückgängig, Speichern"));
    caseButton->setAccessibleName(QString::fromUtf8("Fall"));
    bar->addWidget(caseButton);

    // "Bild entfernen" in each preview picture's context menu and on Entf.
    for (int i = 0; i < 2; ++i) {
        // Parented to its picture, with a widget-scoped Delete, so Delete removes a picture only
        // while that picture widget has the focus; i is captured by value, so each action empties
        // its own slot, 0 or 1.
        QAction* a = new QAction(QString::fromUtf8("Bild entfernen"), pictures[size_t(i)]);
        a->setShortcut(QKeySequence(Qt::Key_Delete));
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setToolTip(
            QString::fromUtf8("Bild, Beschreibung und Bearbeitung aus dieser Position entfernen (Entf)"));
        pictures[size_t(i)]->addAction(a);
        pictures[size_t(i)]->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(a, &QAction::triggered, this, [this, i] { m_session.emptySlot(i); });
        removePicture[size_t(i)] = a;
    }

    connect(addPage, &QAction::triggered, this, [this] { m_session.addPage(); });
    connect(writeBack, &QAction::triggered, this, [this] { m_session.writeBackPage(); });
    connect(showOverview, &QAction::triggered, this, [this] {
        // The overview is created on first use and reused; show, raise and activate bring an open
        // one to the front.
        CaseOverview* o = overview();
        o->show();
        o->raise();
        o->activateWindow();
    });
    connect(printCase, &QAction::triggered, this, &CaseCommands::printCaseRequested);
    connect(previewCase, &QAction::triggered, this, &CaseCommands::previewCaseRequested);
    connect(undo, &QAction::triggered, &m_session.undoStack(), &QUndoStack::undo);
    connect(redo, &QAction::triggered, &m_session.undoStack(), &QUndoStack::redo);
    connect(newCase, &QAction::triggered, this, [this] {
        // The case in work stays kept in its file and among the recent cases.
        m_keeper.detach();
        CaseDocument empty;
        // The new case keeps the claim number and folder of the one in work; only its pages start
        // empty, and its creation time is stamped in UTC.
        empty.claim = m_session.claim();
        empty.folder = m_session.folder();
        empty.created = QDateTime::currentDateTimeUtc();
        m_session.load(empty);
        m_keeper.startNewFile();
    });
    connect(openCase, &QAction::triggered, this, [this] {
        const QString path = chooseFile(QString::fromUtf8("Fall öffnen"), false);
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            openCaseFile(path);
    });
    connect(saveCaseAs, &QAction::triggered, this, [this] {
        const QString path = chooseFile(QString::fromUtf8("Fall speichern unter"), true);
        if (path.isEmpty())
            return;
        // An empty result means the file was written; save-as only writes a copy, and the session
        // and keeper stay as they are.
        const QString why = WriteCaseFile(path, m_session.document());
        if (!why.isEmpty())
            MsgBox(m_window, why, MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("Pictavon"));
    });
    // The enabled states and undo texts follow session changes, page changes and every move on the
    // undo stack.
    connect(&m_session, &Session::changed, this, &CaseCommands::updateActions);
    connect(&m_session, &Session::pagesChanged, this, &CaseCommands::updateActions);
    connect(&m_session.undoStack(), &QUndoStack::indexChanged, this, &CaseCommands::updateActions);
    updateActions();
}

CaseOverview* CaseCommands::overview()
{
    if (!m_overview) {
        m_overview = new CaseOverview(m_session, m_window);
        // The overview's buttons trigger the same actions as the menu, so they run the same
        // handlers.
        connect(m_overview, &CaseOverview::addPageRequested, addPage, &QAction::trigger);
        connect(m_overview, &CaseOverview::printRequested, printCase, &QAction::trigger);
        connect(m_overview, &CaseOverview::previewRequested, previewCase, &QAction::trigger);
    }
    return m_overview;
}

void CaseCommands::updateActions()
{
    const PreviewSlots& preview = m_session.previewSlots();
    addPage->setEnabled(preview.holdsPicture(0) || preview.holdsPicture(1));
    // openedPage is -1 while no page of the case is open in the preview.
    writeBack->setEnabled(m_session.openedPage() >= 0);
    printCase->setEnabled(m_session.pageCount() > 0);
    previewCase->setEnabled(m_session.pageCount() > 0);
    QUndoStack& stack = m_session.undoStack();
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    // The undo text names the step, as "Rückgängig: " followed by the stack's undo text; without a
    // step it is the plain word.
    undo->setText(stack.canUndo() ? QString::fromUtf8("Rückgängig: %1").arg(stack.undoText())
                                  : QString::fromUtf8("Rückgängig"));
    redo->setText(stack.canRedo() ? QString::fromUtf8("Wiederholen: %1").arg(stack.redoText())
                                  : QString::fromUtf8("Wiederholen"));
    for (int i = 0; i < 2; ++i)
        removePicture[size_t(i)]->setEnabled(preview.holdsPicture(i) || !preview.description(i).isEmpty());
}

void CaseCommands::fillRecentMenu()
{
    m_recent->clear();
    const QList<KeptCase> cases = m_keeper.recentCases();
    if (cases.isEmpty()) {
        // With no kept cases the submenu shows one disabled entry.
        m_recent->addAction(QString::fromUtf8("(keine)"))->setEnabled(false);
        return;
    }
    for (const KeptCase& c : cases) {
        const QString claim = c.claim.isEmpty() ? QString::fromUtf8("ohne Schadensnummer") : c.claim;
        // An empty claim shows as "ohne Schadensnummer", and one page reads "1 Seite" against "3
        // Seiten" for three.
        QString text = QString::fromUtf8("%1 – %2, %3 %4")
                           .arg(claim, c.saved.toString("dd.MM.yyyy HH:mm"))
                           .arg(c.pages)
                           .arg(c.pages == 1 ? "Seite" : "Seiten");
        if (c.file == m_keeper.currentFile())
            text += QString::fromUtf8(" (aktuell)");
        QAction* a = m_recent->addAction(text);
        const QString file = c.file;
        connect(a, &QAction::triggered, this, [this, file] {
            // Choosing the case already in work does nothing.
            if (file == m_keeper.currentFile())
                return;
            CaseDocument doc;
            // The file is read first; if that fails the case in work is left as it is, since
            // detach comes only after a successful read.
            const QString why = ReadCaseFile(file, doc);
            if (!why.isEmpty()) {
                MsgBox(m_window, why, MsgIcon::Warning, MsgButtons::Ok, QStringLiteral("Pictavon"));
                return;
            }
            m_keeper.detach();
            m_session.load(doc);
            // A recent case goes on being kept in its own file, unlike openCaseFile, which starts
            // a new file for what it opens.
            m_keeper.continueIn(file);
            tellMissingPhotos();
        });
    }
}

QString CaseCommands::chooseFile(const QString& caption, bool save)
{
    const QString start = QDir::homePath();
    // When set, the hook replaces the dialog with the same caption, start folder and mode; no
    // ".json" is added to its result.
    if (fileHook)
        return fileHook(caption, start, save);
    const QString filter = QString::fromUtf8("Falldateien (*.json);;Alle Dateien (*)");
    QString path = save ? QFileDialog::getSaveFileName(m_window, caption, start, filter)
                        : QFileDialog::getOpenFileName(m_window, caption, start, filter);
    // Only when saving: "fall1" becomes "fall1.json", while "fall1.txt" stays as chosen.
    if (save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += ".json";
    return path;
}

// Returns false after showing the read error, with the session unchanged; true once the case is
// loaded.
bool CaseCommands::openCaseFile(const QString& path)
{
    CaseDocument doc;
    const QString why = ReadCaseFile(path, doc);
    if (!why.isEmpty()) {
        MsgBox(m_window, why, MsgIcon::Warning, MsgButtons::Ok, QStringLiteral("Pictavon"));
        return false;
    }
    // The case in work stays kept; the opened one is kept in a file of its own
    // (the file opened is only read).
    m_keeper.detach();
    m_session.load(doc);
    m_keeper.startNewFile();
    tellMissingPhotos();
    return true;
}

void CaseCommands::restoreAtStart()
{
    QString why;
    // A failed restore shows a message only when it gives a reason; the missing-photo check runs
    // only after a successful restore.
    if (!m_keeper.restore(&why)) {
        if (!why.isEmpty())
            MsgBox(m_window,
                   why + QString::fromUtf8(
                             "\n\nEs wird ein neuer Fall begonnen; die Datei bleibt, wie sie ist."),
                   MsgIcon::Warning, MsgButtons::Ok, QStringLiteral("Pictavon"));
        return;
    }
    tellMissingPhotos();
}

void CaseCommands::tellMissingPhotos()
{
    // A copy, because RelocateCasePhotos changes it and it is loaded back into the session only if
    // something was found.
    CaseDocument doc = m_session.document();
    const QStringList missing = MissingCasePhotos(doc);
    if (missing.isEmpty())
        return;
    QStringList names;
    // At most 12 names are listed: with 15 missing the dialog shows 12 names and then "und 3
    // weitere".
    for (const QString& path : missing.mid(0, 12))
        names << QString::fromUtf8("„%1“").arg(DisplayFileName(QDir::toNativeSeparators(path)));
    if (missing.size() > 12)
        names << QString::fromUtf8("und %1 weitere").arg(missing.size() - 12);
    // Singular and plural follow the count: 1 gives "Ein Bild … ist", 5 gives "5 Bilder … sind".
    const QString text =
        QString::fromUtf8(
            "%1 des Falls %2 nicht mehr an ihrem Platz:\n\n%3\n\nWollen Sie den Ordner suchen, in dem "
            "sie jetzt liegen?")
            .arg(missing.size() == 1 ? QString::fromUtf8("Ein Bild")
                                     : QString::fromUtf8("%1 Bilder").arg(missing.size()),
                 missing.size() == 1 ? QString::fromUtf8("ist") : QString::fromUtf8("sind"),
                 names.join('\n'));
    // Any answer but Yes ends here, leaving the case as it is.
    if (MsgBox(m_window, text, MsgIcon::Warning, MsgButtons::YesNo, QStringLiteral("Pictavon")) !=
        MsgResult::Yes)
        return;
    const QString start = QDir::homePath();
    // The desktop's dialog gives a name that is not UTF-8 with "�": taken back to its bytes.
    const QString folder = folderHook ? folderHook(start)
                                      : FolderFromDialog(QFileDialog::getExistingDirectory(
                                            m_window, QString::fromUtf8("Ordner suchen"), start));
    // An empty folder means the search was cancelled.
    if (folder.isEmpty())
        return;
    const int found = RelocateCasePhotos(doc, folder);
    // The session is reloaded only when at least one photo was found there.
    if (found > 0)
        m_session.load(doc);
    // Counted again on the changed copy: with 5 missing and 3 found the user reads "3 von 5
    // Bildern wurden gefunden."; when all are found no message follows.
    const int still = int(MissingCasePhotos(doc).size());
    if (still > 0)
        MsgBox(m_window,
               QString::fromUtf8("%1 von %2 Bildern wurden gefunden.").arg(found).arg(missing.size()),
               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Pictavon"));
}
