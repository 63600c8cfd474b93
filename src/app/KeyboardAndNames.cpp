// Shortcuts, tooltips with their keys, names for the screen reader and the
// tab order of the main window.
#include "app/KeyboardAndNames.h"

#include "app/StatusPanelAccessible.h"
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "browser/ThumbnailGridAccessible.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/KeyText.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace
{

// What a screen reader says for each command (and its key), by button number.
struct CommandKeys {
    int number;
    const char* name;
    QKeySequence keys;
};

} // namespace

void SetUpKeyboardAndNames(frmThumb& w)
{
    const CommandKeys commands[] = {
        {1, "Ordner öffnen", QKeySequence(QKeySequence::Open)},
        {2, "Drucken", QKeySequence(QKeySequence::Print)},
        {4, "Drucker einrichten", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
        {6, "E-Mail an den Hersteller", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {7, "Info über Pictavon", QKeySequence(Qt::Key_F1)},
        {9, "Vergrößerte Ansicht", QKeySequence(Qt::Key_F11)},
        {11, "Schadensnummer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {13, "Programm beenden", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const CommandKeys& c : commands) {
        QAction* action = w.toolButton(c.number);
        if (!action)
            continue;
        action->setShortcut(c.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The designed tooltip, with the key that runs the command.
        QString tip = action->toolTip();
        while (tip.endsWith(' '))
            tip.chop(1);
        action->setToolTip(tip + " (" + KeyText(c.keys) + ")");
        if (QWidget* button = w.ToolBar->widgetForAction(action)) {
            button->setAccessibleName(QString::fromUtf8(c.name));
            button->setAccessibleDescription(action->toolTip().trimmed());
        }
    }
    // The page preview, like the other commands, names its key in the tooltip.
    if (w.previewButton) {
        w.previewButton->setToolTip("Seitenansicht (" + KeyText(w.previewButton->shortcut()) + ")");
        if (QWidget* button = w.ToolBar->widgetForAction(w.previewButton)) {
            button->setAccessibleName("Seitenansicht");
            button->setAccessibleDescription(w.previewButton->toolTip());
        }
    }
    // Any further command of the bar is named by its tooltip.
    for (QAction* action : w.ToolBar->actions()) {
        QWidget* button = w.ToolBar->widgetForAction(action);
        if (button && qobject_cast<QToolButton*>(button) && button->accessibleName().isEmpty())
            button->setAccessibleName(action->toolTip().trimmed());
    }
    // The swap button: Strg+T.
    w.cmdTauschen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    w.cmdTauschen->setToolTip(w.cmdTauschen->toolTip() + " (" + KeyText(w.cmdTauschen->shortcut()) + ")");

    // Names for the screen reader.
    w.setAccessibleName(w.AppTitle);
    w.ToolBar->setAccessibleName("Befehlsleiste");
    // The button a bar too narrow for its commands shows.
    if (auto* more = w.ToolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("Weitere Befehle"));
    w.SBar->setAccessibleName("Statusleiste");
    w.frmPic->setAccessibleName("Bildvorschau");
    w.frm->setAccessibleName("Miniaturbilder");
    const char* picNames[2] = {"Bild 1 (oben)", "Bild 2 (unten)"};
    const char* txtNames[2] = {"Beschreibung für Bild 1", "Beschreibung für Bild 2"};
    for (int i = 0; i < 2; ++i) {
        w.Pic(i)->setAccessibleName(QString::fromUtf8(picNames[i]));
        w.Pic(i)->setAccessibleDescription(QString::fromUtf8(
            "Das Bild, das gedruckt wird; Doppelklick oder Eingabetaste öffnet die Bearbeitung"));
        w.txtPic(i)->setAccessibleName(QString::fromUtf8(txtNames[i]));
        w.txtPic(i)->setAccessibleDescription(
            QString::fromUtf8("Wird unter dem Bild gedruckt, höchstens 160 Zeichen"));
        w.txtPic(i)->verticalScrollBar()->setAccessibleName(QString::fromUtf8(txtNames[i]) +
                                                            QString::fromUtf8(" blättern"));
        w.txtPic(i)->horizontalScrollBar()->setAccessibleName(QString::fromUtf8(txtNames[i]) +
                                                              QString::fromUtf8(" seitlich blättern"));
    }
    // A message in the status bar (a page sent, a text cut, a broken file, a
    // vanished folder) becomes the bar's name, which a screen reader is told of.
    QObject::connect(w.SBar, &QStatusBar::messageChanged, &w, [&w](const QString& message) {
        w.SBar->setAccessibleName(message.isEmpty() ? QStringLiteral("Statusleiste") : message);
        QAccessibleEvent renamed(w.SBar, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        if (message.isEmpty())
            return;
        QAccessibleEvent alert(w.SBar, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    });
    w.cmdTauschen->setAccessibleName("Bildpositionen tauschen");
    w.cmdTauschen->setAccessibleDescription(
        QString::fromUtf8("Tauscht oberes und unteres Bild mit ihren Beschreibungen"));
    w.VScroll1->setAccessibleName(QString::fromUtf8("Miniaturbilder blättern"));
    const char* panelNames[8] = {"Bild 1",
                                 "Datei im oberen Bild",
                                 "Bild 2",
                                 "Datei im unteren Bild",
                                 "Dateienanzahl",
                                 "Anzahl der Dateien",
                                 "Aktuelles Verzeichnis",
                                 "Datum"};
    for (int n = 1; n <= 8; ++n) {
        if (n % 2 == 0 || n == 7) // the value panels: the name says what, the text is the value
            statuspanel::showsValue(w.panel(n));
        w.panel(n)->setAccessibleName(QString::fromUtf8(panelNames[n - 1]));
    }
    w.ImageVemmo->setAccessibleName("Briefkopf-Logo");

    // A photo in a preview place says so in the grid.
    thumbgridaccess::setItemNote(w.grid, [&w](int i) {
        const QString path = i < int(w.grid->pictures().size()) ? w.grid->pictures().at(i).path : QString();
        if (path.isEmpty())
            return QString();
        if (w.Slots.holdsPicture(0) && w.Slots.sourcePath(0) == path)
            return QStringLiteral("im oberen Bild");
        if (w.Slots.holdsPicture(1) && w.Slots.sourcePath(1) == path)
            return QStringLiteral("im unteren Bild");
        return QString();
    });

    // Tab reaches the command bar, each preview picture with its description,
    // the swap button and the grid, in that order; the focused command shows a frame.
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* next) {
        if (!next)
            return;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (QAction* action : w.ToolBar->actions()) {
        QWidget* button = w.ToolBar->widgetForAction(action);
        if (!button || action->isSeparator() || !qobject_cast<QToolButton*>(button))
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        chain(button);
    }
    w.ToolBar->setStyleSheet(
        "QToolButton:focus { border: 2px solid palette(highlight); border-radius: 3px; }");
    for (int i = 0; i < 2; ++i) {
        // Tab reaches each preview picture before its description; Enter opens the editor.
        w.Pic(i)->setFocusPolicy(Qt::TabFocus);
        chain(w.Pic(i));
        chain(w.txtPic(i));
    }
    w.cmdTauschen->setFocusPolicy(Qt::StrongFocus);
    chain(w.cmdTauschen);
    chain(w.grid);
}
