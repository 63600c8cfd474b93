// EditorActions: the editor window's menu bar and tool bar, built once: the
// menu's tools, pen widths and colours, the tool bar's tools, its colour and
// width buttons, undo and redo. The window connects them.
#pragma once

#include <QtGlobal>
#include <array>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

class EditorActions
{
public:
    // Builds both bars as children of `window`.
    explicit EditorActions(QWidget* window);

    QMenuBar* menuBar() const { return m_menuBar; }
    QMenu* objects() const { return m_objects; }       // "&Auswahl"
    QMenu* attributes() const { return m_attributes; } // "&Eigenschaften"
    QMenu* drawWidths() const { return m_drawWidths; } // "&Strichstärke"
    QMenu* colors() const { return m_colors; }         // "&Farbe"
    QToolBar* toolBar() const { return m_toolBar; }
    QActionGroup* toolGroup() const { return m_toolGroup; }
    QAction* object(int i) const { return m_object[size_t(i)]; }       // 0 … 2: Rechteck, Kreis, Linie
    QAction* drawWidth(int i) const { return m_drawWidth[size_t(i)]; } // 0 … 13: 30 … 1 pixels
    QAction* color(int i) const { return m_color[size_t(i)]; }         // 0 … 4: Schwarz … Blau
    QAction* tool(int i) const { return m_tools[size_t(i)]; }          // 0 … 7: Auswahl … Schwärzen
    static constexpr int ToolCount = 8;
    QAction* undo() const { return m_undo; }
    QAction* redo() const { return m_redo; }
    // Ticks the width entry of `width` pixels, and the colour entry of `color`
    // (none where no entry has it).
    void tickWidth(int width);
    void tickColor(qint32 color);

private:
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_objects = nullptr;
    QMenu* m_attributes = nullptr;
    QMenu* m_drawWidths = nullptr;
    QMenu* m_colors = nullptr;
    QToolBar* m_toolBar = nullptr;
    QActionGroup* m_toolGroup = nullptr;
    std::array<QAction*, 3> m_object{};
    std::array<QAction*, 14> m_drawWidth{};
    std::array<QAction*, 5> m_color{};
    std::array<QAction*, ToolCount> m_tools{};
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};
