// The main window's command bar and status bar.
#include "app/MainBars.h"

#include "toolkit/Twips.h"

#include <QAction>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace
{

// Command bar: picture key, tooltip; an empty key is a separator, "-" the placeholder.
struct ButtonDesign {
    const char* key;
    const char* tooltip;
};
// The entry at index n-1 is position n: the constructor stores it in buttons[n-1] and gives its
// action the data n, so inserting an entry renumbers every later position.
const ButtonDesign Buttons[13] = {
    {"open", " Verzeichnisauswahl ... "},
    {"print", " Dokument drucken ... "},
    {"-", nullptr},
    {"printersetup", " Drucker-Einstellungen ... "},
    {"", nullptr},
    {"mail", " EMail senden ... "},
    {"about", " Info ... "},
    {"", nullptr},
    {"magnifier", "Vergrösserte Ansicht ..."},
    {"", nullptr},
    {"logo", "Schadensnummer drucken ..."},
    {"", nullptr},
    {"exit", " Programm beenden ... "},
};

// Freedesktop theme names for the keys that have one; our own icon otherwise.
QIcon commandIcon(const QString& key)
{
    // Built once on the first call; a key with no entry here, such as "logo", gets only the
    // program's own resource icon.
    static const QHash<QString, QString> theme = {
        {"open", "document-open"},    {"print", "document-print"}, {"printersetup", "document-page-setup"},
        {"mail", "mail-message-new"}, {"about", "help-about"},     {"magnifier", "zoom-in"},
        {"exit", "application-exit"}};
    const QIcon own(":/pictavon/icons/" + key + ".svg");
    // When the desktop theme lacks the name, fromTheme returns the program's own icon instead.
    return theme.contains(key) ? QIcon::fromTheme(theme.value(key), own) : own;
}

// Status bar panels: width (twips), fixed text, tooltip.
struct PanelDesign {
    int width;
    const char* text;
    const char* tooltip;
};
// Panel 7's width is not used as a fixed width: it stretches with a 1440-twip minimum. Panel 8's
// empty text is replaced by the date as soon as the constructor runs.
const PanelDesign Panels[8] = {
    {650, "Bild1:", nullptr},
    {3000, "", " Datei im oberen Bild .. "},
    {650, "Bild2:", nullptr},
    {3000, "", " Datei im unteren Bild .. "},
    {1300, "Dateienanzahl:", nullptr},
    {700, "", " Anzahl der gezählten Dateien ... "},
    {1575, "", " Aktuelles Verzeichnis in sich die Dateien befinden ... "},
    {1100, "", " Aktuelles System-Datum ... "},
};

// These heights match the Input defaults TB = 600 and SB = 465 in MainLayout.h.
constexpr int ToolBarHeightTwips = 600;
constexpr int StatusBarHeightTwips = 465;

} // namespace

MainBars::MainBars(QWidget* window) : QObject(window)
{
    toolBar = new QToolBar(window);
    toolBar->setObjectName("ToolBar");
    toolBar->setMovable(false);
    toolBar->setAutoFillBackground(true); // opaque over the grid frame that scrolls under it
    toolBar->setIconSize(QSize(24, 24));
    toolBar->setFixedHeight(twips::toPxY(ToolBarHeightTwips));
    // The loop counts from 1 so that n is the position number; index n-1 reads the table and fills
    // buttons.
    for (int n = 1; n <= 13; ++n) {
        const ButtonDesign& b = Buttons[n - 1];
        const QString key = QString::fromLatin1(b.key);
        if (key.isEmpty()) {
            toolBar->addSeparator();
        } else if (key == "-") {
            // A zero-width widget fills position 3 without showing a gap or a separator line.
            auto* placeholder = new QWidget(toolBar);
            placeholder->setFixedWidth(0);
            toolBar->addWidget(placeholder);
        } else {
            QAction* action = toolBar->addAction(commandIcon(key), QString());
            action->setObjectName("button_" + key);
            action->setToolTip(QString::fromUtf8(b.tooltip));
            // The position number travels with the action, so a handler can tell which position
            // was triggered.
            action->setData(n);
            buttons[size_t(n - 1)] = action;
        }
        // The preview action is added right after position 2's action, so it sits between print
        // and the placeholder but has no slot in buttons.
        if (n == 2) { // the page preview beside the print button, outside the numbered positions
            const QIcon own(":/pictavon/icons/preview.svg");
            previewButton = toolBar->addAction(QIcon::fromTheme("document-print-preview", own), QString());
            previewButton->setObjectName("button_preview");
            previewButton->setToolTip("Seitenansicht");
            previewButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
            // The shortcut fires whenever the focus is anywhere in this window.
            previewButton->setShortcutContext(Qt::WindowShortcut);
        }
    }

    statusBar = new QStatusBar(window);
    statusBar->setObjectName("SBar");
    statusBar->setSizeGripEnabled(false);
    statusBar->setAutoFillBackground(true); // opaque over the grid frame that scrolls under it
    statusBar->setFixedHeight(twips::toPxY(StatusBarHeightTwips));
    // The 8-point font is set on the bar before the labels are made, so the panels take it from
    // their parent.
    QFont small = statusBar->font();
    small.setPointSizeF(8);
    statusBar->setFont(small);
    for (int n = 1; n <= 8; ++n) {
        const PanelDesign& p = Panels[n - 1];
        auto* label = new QLabel(QString::fromUtf8(p.text), statusBar);
        label->setObjectName(QString("panel%1").arg(n));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (p.tooltip)
            label->setToolTip(QString::fromUtf8(p.tooltip));
        if (n == 7) {
            // The folder panel takes what width is left, at least 1440 twips.
            label->setMinimumWidth(twips::toPxX(1440));
            // Stretch factor 1 gives this panel all the width the fixed panels leave over.
            statusBar->addWidget(label, 1);
        } else {
            label->setFixedWidth(twips::toPxX(p.width));
            statusBar->addWidget(label);
        }
        panels[size_t(n - 1)] = label;
    }
    // The single-shot timer is re-armed by every updateDatePanel call, so it fires again and
    // again.
    m_dateTimer = new QTimer(this);
    m_dateTimer->setSingleShot(true);
    connect(m_dateTimer, &QTimer::timeout, this, &MainBars::updateDatePanel);
    // Fills the date at once and arms the timer for the first time.
    updateDatePanel();
}

void MainBars::updateDatePanel()
{
    const QDateTime now = QDateTime::currentDateTime();
    panels[7]->setText(now.date().toString("dd.MM.yyyy"));
    // Wake just after the next midnight so the panel stays current.
    const qint64 ms = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 1)));
    // The wait is clamped to between 1 s and 1 h. It never drops to zero or below, for example
    // when the clock is set forward, and it fits in an int.
    m_dateTimer->start(int(qBound(qint64(1000), ms, qint64(3600 * 1000))));
}
