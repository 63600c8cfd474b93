// The editor's menus and tool bar.
#include "editor/EditorActions.h"

#include "editor/EditorRules.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

// The menus and tool bar are created with `window` as their parent.
EditorActions::EditorActions(QWidget* window)
{
    m_menuBar = new QMenuBar(window);
    // The menu bar stays a widget inside the window instead of moving to a platform menu bar.
    m_menuBar->setNativeMenuBar(false);
    m_objects = m_menuBar->addMenu(QStringLiteral("&Auswahl"));
    const char* const objects[] = {"&Rechteck", "&Kreis", "&Linie"};
    for (int i = 0; i < 3; ++i)
        m_object[size_t(i)] = m_objects->addAction(QString::fromUtf8(objects[i]));
    // Hiding the circle, instead of leaving it out, keeps Linie as the third action of the menu.
    m_object[1]->setVisible(false); // the circle tool is not offered
    m_attributes = m_menuBar->addMenu(QStringLiteral("&Eigenschaften"));
    m_drawWidths = m_attributes->addMenu(QStringLiteral("&Strichstärke"));
    // Entry i stands for editor::PenWidths[i], and tickWidth depends on that pairing.
    for (int i = 0; i < int(editor::PenWidths.size()); ++i) {
        m_drawWidth[size_t(i)] = m_drawWidths->addAction(QStringLiteral("&%1").arg(editor::PenWidths[i]));
        m_drawWidth[size_t(i)]->setCheckable(true);
    }
    m_colors = m_attributes->addMenu(QStringLiteral("&Farbe"));
    const char* const colors[] = {"&Schwarz", "&Weiß", "&Rot", "&Grün", "B&lau"};
    // tickColor pairs entry i with editor::PenColors[i], so this order must follow that list.
    for (int i = 0; i < 5; ++i) {
        m_color[size_t(i)] = m_colors->addAction(QString::fromUtf8(colors[i]));
        m_color[size_t(i)]->setCheckable(true);
    }

    m_toolBar = new QToolBar(window);
    m_toolBar->setAccessibleName(QStringLiteral("Werkzeuge"));
    // The button a bar too narrow for its tools shows.
    if (auto* more = m_toolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("Weitere Werkzeuge"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolGroup = new QActionGroup(m_toolBar);
    // At most one tool can be checked, and unchecking the checked one leaves none checked.
    m_toolGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    struct ToolText {
        const char* text;
        const char* key;
        const char* tip;
    };
    const ToolText tools[] = {
        {"Auswahl", "A", "Marken anklicken, verschieben, löschen (Entf) oder umfärben"},
        {"Rechteck", "R", "Rahmen um den Schaden ziehen"},
        {"Gefüllt", "G", "Gefülltes Rechteck ziehen"},
        {"Linie", "L", "Linie ziehen"},
        {"Pfeil", "P", "Pfeil ziehen: die Spitze liegt, wo das Ziehen endet"},
        {"Ellipse", "E", "Ellipse um den Schaden ziehen"},
        {"Nummer", "N", "Nummerierte Marke setzen (1, 2, 3 …), auf die sich die Beschreibung beziehen kann"},
        {"Schwärzen", "S", "Bereich unwiderruflich schwarz abdecken (Kennzeichen, Gesichter)"},
    };
    for (int i = 0; i < ToolCount; ++i) {
        QAction* a = m_toolBar->addAction(QString::fromUtf8(tools[i].text));
        a->setCheckable(true);
        // Each tool's shortcut is its single letter with no modifier.
        a->setShortcut(QKeySequence(QString::fromLatin1(tools[i].key)));
        a->setToolTip(QStringLiteral("%1 (%2): %3")
                          .arg(QString::fromUtf8(tools[i].text), QString::fromLatin1(tools[i].key),
                               QString::fromUtf8(tools[i].tip)));
        m_toolGroup->addAction(a);
        m_tools[size_t(i)] = a;
        // A separator sets Auswahl apart from the drawing tools.
        if (i == 0)
            m_toolBar->addSeparator();
    }
    // The editor starts out selecting, so Auswahl is checked.
    m_tools[0]->setChecked(true);
    m_toolBar->addSeparator();
    // The colour and width menus also open from tool bar buttons; because both places share the
    // same QMenu, their ticks agree.
    for (QMenu* menu : {m_colors, m_drawWidths}) {
        const bool colour = menu == m_colors;
        auto* button = new QToolButton(m_toolBar);
        button->setText(colour ? QStringLiteral("Farbe") : QStringLiteral("Stärke"));
        button->setAccessibleName(colour ? QStringLiteral("Farbe der Marke")
                                         : QStringLiteral("Strichstärke der Marke"));
        button->setToolTip(colour ? QStringLiteral("Farbe der nächsten und der gewählten Marke")
                                  : QStringLiteral("Strichstärke der nächsten und der gewählten Marke"));
        button->setMenu(menu);
        // A click anywhere on the button opens its menu at once.
        button->setPopupMode(QToolButton::InstantPopup);
        m_toolBar->addWidget(button);
    }
    m_toolBar->addSeparator();
    m_undo = m_toolBar->addAction(QStringLiteral("Rückgängig"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_undo->setToolTip(QStringLiteral("Letzte Änderung zurücknehmen (Strg+Z)"));
    m_redo = m_toolBar->addAction(QStringLiteral("Wiederholen"));
    m_redo->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    m_redo->setToolTip(QStringLiteral("Zurückgenommene Änderung wiederholen (Strg+Umschalt+Z)"));
    // Undo and redo start disabled.
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
}

void EditorActions::tickWidth(int width)
{
    // Only the entry equal to `width` is ticked; a width not in the list leaves every entry
    // unticked.
    for (int i = 0; i < int(editor::PenWidths.size()); ++i)
        m_drawWidth[size_t(i)]->setChecked(editor::PenWidths[i] == width);
}

void EditorActions::tickColor(qint32 color)
{
    // Only the entry equal to `color` is ticked; any other value leaves all five unticked.
    for (int i = 0; i < int(editor::PenColors.size()); ++i)
        m_color[size_t(i)]->setChecked(editor::PenColors[i] == color);
}
