// The main window's command bar (13 numbered positions and the page preview)
// and status bar (8 panels, the date kept current).
#pragma once

#include <QObject>
#include <array>

class QAction;
class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;
class QWidget;

// Builds both bars as children of the window, their commands not yet
// connected: the window connects each button's `triggered`. The date panel
// (panel 8) turns over just after midnight.
class MainBars : public QObject
{
public:
    explicit MainBars(QWidget* window);

    QToolBar* toolBar = nullptr;
    QStatusBar* statusBar = nullptr;
    std::array<QAction*, 13> buttons{}; // positions 1 … 13; nullptr for separators and the placeholder
    QAction* previewButton = nullptr;   // the page preview, right after the print button (Strg+Umschalt+P)
    std::array<QLabel*, 8> panels{};    // panels 1 … 8

private:
    void updateDatePanel();
    QTimer* m_dateTimer = nullptr;
};
