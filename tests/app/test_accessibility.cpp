// Every window as a screen reader reads it: each visible control has a name,
// the grid lists its photos and follows the arrow keys, status messages are
// announced; and the whole job done with the keyboard alone, from opening a
// folder to a printed page.
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "browser/frmStatus.h"
#include "editor/frmBearbeitung.h"
#include "print/PrintPage.h"
#include "print/PrinterSetup.h"
#include "print/frmSchadensNr.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "views/MakerDetails.h"
#include "views/frmAbout.h"
#include "views/frmVollbild.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cmath>

namespace
{

// What assistive technology was told, in order.
QList<QPair<QAccessible::Event, int>> g_events; // event, child (-1: the object itself)
QList<QObject*> g_eventObjects;

void recordEvent(QAccessibleEvent* event)
{
    g_events.append({event->type(), event->child()});
    g_eventObjects.append(event->object());
}

// Roles a user operates (or reads as the content of a window).
bool interactive(const QAccessibleInterface* iface)
{
    switch (iface->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ToolBar:
    case QAccessible::StatusBar:
    case QAccessible::ProgressBar:
    case QAccessible::Graphic:
        return true;
    default:
        return iface->state().focusable;
    }
}

QString describe(const QAccessibleInterface* iface)
{
    QString what = QString::number(int(iface->role()));
    if (QObject* o = iface->object())
        what += QStringLiteral(" %1 \"%2\"")
                    .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName());
    return what;
}

// Walks the tree below `iface`; every visible interactive element without a name is listed.
void collectUnnamed(QAccessibleInterface* iface, const QString& path, QStringList& unnamed, int& seen)
{
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    const QString here = path + " / " + describe(iface);
    if (interactive(iface)) {
        ++seen;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << here;
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), here, unnamed, seen);
}

// WCAG's contrast ratio of two colours (1 … 21).
double contrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White on black with a yellow highlight, as desktops offer for low vision.
QPalette highContrastPalette()
{
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, Qt::black);
        p.setColor(g, QPalette::WindowText, Qt::white);
        p.setColor(g, QPalette::Base, Qt::black);
        p.setColor(g, QPalette::AlternateBase, QColor(40, 40, 40));
        p.setColor(g, QPalette::Text, Qt::white);
        p.setColor(g, QPalette::Button, Qt::black);
        p.setColor(g, QPalette::ButtonText, Qt::white);
        p.setColor(g, QPalette::Highlight, QColor(255, 255, 0));
        p.setColor(g, QPalette::HighlightedText, Qt::black);
        p.setColor(g, QPalette::ToolTipBase, Qt::black);
        p.setColor(g, QPalette::ToolTipText, Qt::white);
        p.setColor(g, QPalette::Link, QColor(0, 255, 255));
        p.setColor(g, QPalette::PlaceholderText, QColor(200, 200, 200));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(170, 170, 170));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(170, 170, 170));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(170, 170, 170));
    p.setColor(QPalette::Disabled, QPalette::Window, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Base, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Button, Qt::black);
    return p;
}

QAccessibleInterface* iface(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void editorViewsNameWhatTheyShow();
    void gridListsEveryPhoto();
    void focusFollowsTheArrowKeys();
    void statusMessagesAreAnnounced();
    void statusPanelsSayTheirValues();
    void marksWithTheKeys_data();
    void marksWithTheKeys();
    void keyboardAlone();
    void highContrast_data();
    void highContrast();

private:
    // The main window shown, with `count` photos "Bild 001.png" … in its folder (read).
    std::unique_ptr<frmThumb> makeWindow(int count);
    frmBearbeitung* openEditor(frmThumb& w, int slot);
    // The window named in the test rows, shown (`owned` keeps a dialog made for the test).
    QWidget* showWindow(frmThumb& w, const QString& window, std::unique_ptr<QWidget>& owned);
    // The window comes to the front with the keyboard (the reading's progress window took it).
    static void activate(QWidget* window)
    {
        window->activateWindow();
        // A transient window counts as active while its parent is: ask for the window itself.
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 1000))
            QApplication::setActiveWindow(window);
        if (QApplication::activeWindow() != window)
            qWarning("%s not active", window->metaObject()->className());
    }
    // A key as a user types it: to whatever has the keyboard focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text typed into what has the focus, umlauts included.
    static void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // Tab (at most 40 times) until `target` has the focus.
    bool tabTo(QWidget* target);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QList<MsgBoxCall> m_messages;
};

void TestAccessibility::initTestCase()
{
    // Where a screen reader would be told of each change, the test is. Qt
    // hands the events on only while assistive technology listens (not on the
    // headless platform); there the test checks what a screen reader asks on
    // an event: the names, states and the focused photo.
    QAccessible::installUpdateHandler(recordEvent);
}

void TestAccessibility::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
    g_events.clear();
    g_eventObjects.clear();
}

void TestAccessibility::cleanup()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmBearbeitung*>(w) || qobject_cast<frmAbout*>(w))
            windows << w;
    qDeleteAll(windows);
    SetMsgBoxHandler({});
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<frmThumb> TestAccessibility::makeWindow(int count)
{
    const QString folder = m_dir->filePath("Schaden 17");
    QDir().mkpath(folder);
    QImage image(640, 480, QImage::Format_RGB32);
    for (int i = 1; i <= count; ++i) {
        image.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
        image.save(folder + QString("/Bild %1.png").arg(i, 3, 10, QChar('0')));
    }
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    w->folderHook = [folder](const QString&) { return folder; };
    w->show();
    if (count > 0)
        w->OpenFolderCommand();
    activate(w.get());
    return w;
}

frmBearbeitung* TestAccessibility::openEditor(frmThumb& w, int slot)
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    w.OpenEditor(slot);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(top); e && !before.contains(top))
            return QTest::qWaitForWindowExposed(e) ? e : nullptr;
    return nullptr;
}

QWidget* TestAccessibility::showWindow(frmThumb& w, const QString& window, std::unique_ptr<QWidget>& owned)
{
    QWidget* shown = &w;
    if (window == "Bearbeitung") {
        shown = openEditor(w, 0);
    } else if (window == "Seitenansicht") {
        owned = std::make_unique<frmSeitenansicht>(
            w.printer(), [&w] { return w.pageContent(); }, [] { return PageState{}; });
    } else if (window == "Drucker einrichten") {
        owned = std::make_unique<PrinterSetupDialog>(w.printer());
    } else if (window == "Schadensnummer") {
        owned = std::make_unique<frmSchadensNr>(w.Claim, w.settings(), "Pictavon");
    } else if (window == QString::fromUtf8("Vergrößerte Ansicht")) {
        owned = std::make_unique<frmVollbild>(w.Pic(0), w.Pic(1), &w);
    } else if (window == "Einlesen") {
        owned = std::make_unique<frmStatus>(&w);
    } else if (window == "Info") {
        shown = frmAbout::Show(&w, "Pictavon", DefaultMakerDetails());
    }
    if (owned) {
        owned->show();
        shown = owned.get();
    }
    if (!shown || !QTest::qWaitForWindowExposed(shown))
        return nullptr;
    return shown;
}

void TestAccessibility::press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the keyboard focus");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

bool TestAccessibility::tabTo(QWidget* target)
{
    for (int i = 0; i < 40 && !target->hasFocus(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return target->hasFocus();
}

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"Hauptfenster", "Bearbeitung", "Seitenansicht", "Drucker einrichten",
                             "Schadensnummer", "Info", "Vergrößerte Ansicht", "Einlesen"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void TestAccessibility::everyControlIsNamed()
{
    // Walking each window's accessible tree, every visible control a user
    // operates has a name a screen reader can say.
    QFETCH(QString, window);
    auto w = makeWindow(3);
    QTest::keyClick(w->grid, Qt::Key_Return); // photo 1 into the upper place
    QVERIFY(w->slotHoldsPicture(0));

    std::unique_ptr<QWidget> owned;
    QWidget* shown = showWindow(*w, window, owned);
    QVERIFY(shown);

    QStringList unnamed;
    int seen = 0;
    collectUnnamed(iface(shown), window, unnamed, seen);
    QVERIFY2(seen >= 1, qPrintable(QString("only %1 controls found").arg(seen)));
    QVERIFY2(unnamed.isEmpty(), qPrintable("without a name:\n" + unnamed.join('\n')));
}

void TestAccessibility::editorViewsNameWhatTheyShow()
{
    // The editor's views say which photo they show and how large it is.
    auto w = makeWindow(2);
    QTest::keyClick(w->grid, Qt::Key_Right);
    QTest::keyClick(w->grid, Qt::Key_Return); // "Bild 002.png" into the upper place
    frmBearbeitung* e = openEditor(*w, 0);
    QVERIFY(e);
    QCOMPARE(iface(e->picMyCanvas())->text(QAccessible::Name),
             QString::fromUtf8("Originalbild: Bild 002.png, 640 × 480 Pixel"));
    QCOMPARE(iface(e->PicErgebnis())->text(QAccessible::Name), QString("Ergebnis"));
    QCOMPARE(iface(e->HScrollBrightness())->text(QAccessible::Name), QString("Kontrast"));
    QCOMPARE(iface(e->HScrollColor())->text(QAccessible::Name), QString("Farbe"));
    QCOMPARE(iface(e->HScrollSaturation())->text(QAccessible::Name), QString::fromUtf8("Sättigung"));
}

void TestAccessibility::gridListsEveryPhoto()
{
    // The grid is a list with one item per photo: its file name, its place, and
    // the photo with the focus frame selected.
    auto w = makeWindow(5);
    QAccessibleInterface* grid = iface(w->grid);
    QVERIFY(grid);
    QCOMPARE(grid->role(), QAccessible::List);
    QCOMPARE(grid->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* item = grid->child(i);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), QString("Bild %1.png").arg(i + 1, 3, 10, QChar('0')));
        QCOMPARE(item->text(QAccessible::Description), QString("Bild %1 von 5").arg(i + 1));
        QCOMPARE(item->parent(), grid);
        QCOMPARE(grid->indexOfChild(item), i);
        QVERIFY(item->state().selectable);
        QVERIFY(!item->rect().isEmpty());
        // The same object when asked again, and the photo under its own middle.
        QCOMPARE(grid->child(i), item);
        QCOMPARE(grid->childAt(item->rect().center().x(), item->rect().center().y()), item);
    }
    QVERIFY(!grid->child(5));

    // A photo in a preview place says which.
    QTest::keyClick(w->grid, Qt::Key_Right);
    QTest::keyClick(w->grid, Qt::Key_Return); // photo 2 into the upper place
    QCOMPARE(grid->child(1)->text(QAccessible::Description), QString("Bild 2 von 5, im oberen Bild"));
    QCOMPARE(grid->child(0)->text(QAccessible::Description), QString("Bild 1 von 5"));

    // A folder with fewer photos: the list shrinks with it.
    const QString smaller = m_dir->filePath("klein");
    QDir().mkpath(smaller);
    QImage(30, 20, QImage::Format_RGB32).save(smaller + "/einzig.png");
    w->folderHook = [smaller](const QString&) { return smaller; };
    w->OpenFolderCommand();
    QCOMPARE(grid->childCount(), 1);
    QCOMPARE(grid->child(0)->text(QAccessible::Name), QString("einzig.png"));
    QCOMPARE(grid->child(0)->text(QAccessible::Description), QString("Bild 1 von 1"));
}

void TestAccessibility::focusFollowsTheArrowKeys()
{
    // Each move of the focus frame tells the screen reader which photo has the
    // focus now; the grid's focused child is that photo.
    auto w = makeWindow(7);
    w->grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->grid->hasFocus());
    QAccessibleInterface* grid = iface(w->grid);
    if (qEnvironmentVariableIsSet("PICTAVON_ATSPI_BUS"))
        QTRY_VERIFY(QAccessible::isActive()); // on the accessibility bus: the events are checked
    if (!QAccessible::isActive())
        qInfo("no assistive technology listens here: the events are not checked, the state they point to is");
    QCOMPARE(grid->focusChild(), grid->child(0));
    QVERIFY(grid->child(0)->state().focused);

    struct Step {
        Qt::Key key;
        int index;
    };
    const Step steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_End, 6}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1}};
    for (const Step& s : steps) {
        g_events.clear();
        g_eventObjects.clear();
        QTest::keyClick(w->grid, s.key);
        QCOMPARE(w->grid->focusIndex(), s.index);
        if (QAccessible::isActive()) {
            const QPair<QAccessible::Event, int> focus{QAccessible::Focus, s.index};
            QVERIFY2(g_events.contains(focus),
                     qPrintable(QString("no focus event for photo %1").arg(s.index)));
            QCOMPARE(g_eventObjects.at(g_events.indexOf(focus)), w->grid);
        }
        QAccessibleInterface* focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name),
                 QString("Bild %1.png").arg(s.index + 1, 3, 10, QChar('0')));
        QVERIFY(focused->state().focused);
        QVERIFY(focused->state().selected);
        for (int i = 0; i < grid->childCount(); ++i)
            QCOMPARE(bool(grid->child(i)->state().selected), i == s.index);
    }
}

void TestAccessibility::statusMessagesAreAnnounced()
{
    // A message in the status bar reaches the screen reader as the bar's name,
    // with an alert; when it goes, the bar is the status bar again.
    auto w = makeWindow(1);
    if (qEnvironmentVariableIsSet("PICTAVON_ATSPI_BUS"))
        QTRY_VERIFY(QAccessible::isActive());
    QAccessibleInterface* bar = iface(w->SBar);
    g_events.clear();
    g_eventObjects.clear();
    const QString message = QString::fromUtf8("Text gekürzt: 22 Zeichen passten nicht.");
    w->SBar->showMessage(message, 5000);
    QCOMPARE(bar->text(QAccessible::Name), message);
    if (QAccessible::isActive()) {
        QVERIFY(g_events.contains({QAccessible::NameChanged, -1}));
        QVERIFY(g_events.contains({QAccessible::Alert, -1}));
        QCOMPARE(g_eventObjects.at(g_events.indexOf({QAccessible::Alert, -1})), w->SBar);
    }
    w->SBar->clearMessage();
    QCOMPARE(bar->text(QAccessible::Name), QString("Statusleiste"));
}

void TestAccessibility::marksWithTheKeys_data()
{
    // Keys on the canvas: "<", ">", "^", "v" arrows (with "S" before them:
    // Umschalt, "C": Strg), "E" Enter, "X" Esc, "_" the space bar.
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("Rechteck: two corners") << int(Qt::Key_R) << "S< S< E S> Sv E" << int(MarkKind::Outline)
                                           << QPointF(0.3, 0.5) << QPointF(0.4, 0.6);
    QTest::newRow("Pfeil: the tip where the second Enter is")
        << int(Qt::Key_P) << "E S> S> E" << int(MarkKind::Arrow) << QPointF(0.5, 0.5) << QPointF(0.7, 0.5);
    QTest::newRow("Nummer: one Enter")
        << int(Qt::Key_N) << "S^ E" << int(MarkKind::Number) << QPointF(0.5, 0.4) << QPointF(0.5, 0.4);
    QTest::newRow("Esc drops the first corner") << int(Qt::Key_G) << "E X S> E Sv E" << int(MarkKind::Filled)
                                                << QPointF(0.6, 0.5) << QPointF(0.6, 0.6);
    QTest::newRow("the crosshair stops at the edge")
        << int(Qt::Key_L) << "S< S< S< S< S< S< S< E S> E" << int(MarkKind::Line) << QPointF(0.0, 0.5)
        << QPointF(0.1, 0.5);
    QTest::newRow("Strg+arrows pull the second corner")
        << int(Qt::Key_E) << "E S> Sv E _ C> C> Cv" << int(MarkKind::Ellipse) << QPointF(0.5, 0.5)
        << QPointF(0.62, 0.61);
    QTest::newRow("arrows move a picked mark whole")
        << int(Qt::Key_R) << "E S> Sv E _ < ^" << int(MarkKind::Outline) << QPointF(0.49, 0.49)
        << QPointF(0.59, 0.59);
}

void TestAccessibility::marksWithTheKeys()
{
    // A mark placed and changed without a mouse: the tool's key, then the
    // crosshair moved with the arrow keys and a corner set with each Enter.
    QFETCH(int, tool);
    QFETCH(QString, keys);
    QFETCH(int, kind);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    auto w = makeWindow(1);
    QTest::keyClick(w->grid, Qt::Key_Return);
    frmBearbeitung* e = openEditor(*w, 0);
    QVERIFY(e);
    activate(e);
    e->waitForFullSize();
    press(tool);
    e->picMyCanvas()->setFocus(Qt::TabFocusReason);
    QVERIFY(e->picMyCanvas()->hasFocus());
    for (const QString& token : keys.split(' ')) {
        Qt::KeyboardModifiers modifiers;
        QString key = token;
        if (key.size() > 1 && key.startsWith('S'))
            modifiers = Qt::ShiftModifier;
        if (key.size() > 1 && key.startsWith('C'))
            modifiers = Qt::ControlModifier;
        key = key.right(1);
        const QHash<QString, Qt::Key> named = {
            {"<", Qt::Key_Left},   {">", Qt::Key_Right},  {"^", Qt::Key_Up},   {"v", Qt::Key_Down},
            {"E", Qt::Key_Return}, {"X", Qt::Key_Escape}, {"_", Qt::Key_Space}};
        QVERIFY2(named.contains(key), qPrintable(token));
        press(named.value(key), modifiers);
    }
    const EditRecipe edit = e->recipe();
    QCOMPARE(edit.marks.size(), 1);
    const EditMark& mark = edit.marks.first();
    QCOMPARE(int(mark.kind), kind);
    const auto near = [](QPointF a, QPointF b) {
        return qAbs(a.x() - b.x()) < 0.006 && qAbs(a.y() - b.y()) < 0.006;
    };
    QVERIFY2(near(mark.from, from), qPrintable(QString("from %1, %2").arg(mark.from.x()).arg(mark.from.y())));
    QVERIFY2(near(mark.to, to), qPrintable(QString("to %1, %2").arg(mark.to.x()).arg(mark.to.y())));
    QVERIFY(m_messages.isEmpty());
}

void TestAccessibility::statusPanelsSayTheirValues()
{
    // A panel that shows a value is read as what it is and the value.
    auto w = makeWindow(3);
    QTest::keyClick(w->grid, Qt::Key_Return);
    const auto name = [&w](int n) { return iface(w->panel(n))->text(QAccessible::Name); };
    QCOMPARE(name(1), QString("Bild 1"));
    QCOMPARE(name(2), QString("Datei im oberen Bild: Bild 001.png"));
    QCOMPARE(name(4), QString("Datei im unteren Bild"));
    QCOMPARE(name(6), QString("Anzahl der Dateien: 3"));
    QCOMPARE(name(7), "Aktuelles Verzeichnis: " + w->panel(7)->text());
    QVERIFY(w->panel(7)->text().endsWith("Schaden 17"));
    QCOMPARE(name(8), "Datum: " + QDate::currentDate().toString("dd.MM.yyyy"));
}

void TestAccessibility::keyboardAlone()
{
    // The whole job without a mouse: open a folder, put two photos into the
    // places, describe both, raise the contrast and draw a frame in the editor,
    // and print the page to a PDF file.
    auto w = makeWindow(0);
    const QString pdf = m_dir->filePath("seite.pdf");
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(pdf);
    const QString folder = m_dir->filePath("Schaden 17");
    QDir().mkpath(folder);
    QImage photo(800, 600, QImage::Format_RGB32);
    for (int i = 1; i <= 3; ++i) {
        photo.fill(QColor::fromHsv(i * 90, 80, 160));
        QVERIFY(photo.save(folder + QString("/Riss %1.png").arg(i)));
    }
    w->setFocus();
    press(Qt::Key_O, Qt::ControlModifier); // the folder dialog answers with the folder
    QCOMPARE(w->grid->pictures().size(), 3);
    activate(w.get()); // back from the reading's progress window, as the desktop does

    QVERIFY(tabTo(w->grid));
    press(Qt::Key_Return); // "Riss 1.png" into the upper place
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Space); // "Riss 3.png" into the lower place
    QVERIFY(w->slotHoldsPicture(0));
    QVERIFY(w->slotHoldsPicture(1));
    QCOMPARE(QFileInfo(w->Slots.sourcePath(1)).fileName(), QString("Riss 3.png"));

    QVERIFY(tabTo(w->txtPic(0)));
    press(Qt::Key_A, Qt::ControlModifier); // over the file name the box starts with
    type(QString::fromUtf8("Riss über der Tür"));
    QVERIFY(tabTo(w->txtPic(1)));
    press(Qt::Key_A, Qt::ControlModifier);
    type(QString::fromUtf8("Feuchte Ecke"));
    QCOMPARE(w->Slots.description(0), QString::fromUtf8("Riss über der Tür"));
    QCOMPARE(w->Slots.description(1), QString::fromUtf8("Feuchte Ecke"));

    // Enter on the upper picture opens the editor.
    QVERIFY(tabTo(w->Pic(0)));
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    press(Qt::Key_Return);
    QPointer<frmBearbeitung> e;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<frmBearbeitung*>(top); editor && !before.contains(top))
            e = editor;
    QVERIFY(e);
    activate(e); // the desktop gives the new window the keyboard
    e->waitForFullSize();

    QVERIFY(tabTo(e->HScrollBrightness()));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_PageUp); // 10 % a step
    QVERIFY2(e->HScrollBrightness()->value() != 50, "the contrast did not move");
    const int contrast = e->HScrollBrightness()->value();

    press(Qt::Key_R); // the frame tool
    QVERIFY(e->tool(frmBearbeitung::ToolOutline)->isChecked());
    QVERIFY(tabTo(e->picMyCanvas()));
    const QImage plain = e->picMyCanvas()->screenImage();
    for (int i = 0; i < 2; ++i)
        press(Qt::Key_Left, Qt::ShiftModifier); // crosshair 20 % left of the middle
    QVERIFY2(e->picMyCanvas()->screenImage() != plain, "no crosshair on the canvas");
    press(Qt::Key_Return);
    QVERIFY(iface(e->picMyCanvas())->text(QAccessible::Description).contains("erste Ecke"));
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ShiftModifier);
    if (const QString folder = qEnvironmentVariable("PICTAVON_SCREENSHOTS"); !folder.isEmpty())
        e->grab().save(folder + "/fadenkreuz.png"); // the band from the first corner to the crosshair
    press(Qt::Key_Return);
    QCOMPARE(e->finishedShapes().size(), 1);
    const EditRecipe edit = e->recipe();
    QCOMPARE(edit.marks.first().kind, MarkKind::Outline);
    QVERIFY(qAbs(edit.marks.first().from.x() - 0.3) < 0.01);
    QVERIFY(qAbs(edit.marks.first().from.y() - 0.5) < 0.01);
    QVERIFY(qAbs(edit.marks.first().to.x() - 0.4) < 0.01);
    QVERIFY(qAbs(edit.marks.first().to.y() - 0.6) < 0.01);

    press(Qt::Key_B, Qt::AltModifier); // Ü&bernehmen
    QTRY_VERIFY(e.isNull());
    QCOMPARE(w->Slots.edit(0).marks.size(), 1);
    QCOMPARE(w->Slots.edit(0).adjustments.contrast, contrast);

    activate(w.get()); // the desktop gives the keyboard back to the main window
    if (!QApplication::focusWidget())
        w->grid->setFocus(); // where the desktop gives the focus back
    press(Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(QFileInfo(pdf).size() > 0);
    QVERIFY(w->PrintCounter > 0);
    QVERIFY(std::any_of(m_messages.cbegin(), m_messages.cend(),
                        [](const MsgBoxCall& c) { return c.text == "Bild jetzt drucken?"; }));
}

void TestAccessibility::highContrast_data()
{
    everyControlIsNamed_data();
}

void TestAccessibility::highContrast()
{
    // With a high-contrast palette every text keeps a contrast of 4.5 : 1
    // against what it is drawn on, and no one-line label is cut (run at
    // QT_SCALE_FACTOR=2 as well). PICTAVON_SCREENSHOTS=folder keeps a picture
    // of each window.
    QFETCH(QString, window);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(highContrastPalette());
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    auto w = makeWindow(3);
    QTest::keyClick(w->grid, Qt::Key_Return);
    QTest::keyClick(w->grid, Qt::Key_Right);
    QTest::keyClick(w->grid, Qt::Key_Return);
    w->txtPic(0)->setText(QString::fromUtf8("Riss über der Tür"));
    std::unique_ptr<QWidget> owned;
    QWidget* shown = showWindow(*w, window, owned);
    QVERIFY(shown);

    QStringList faults;
    for (QWidget* child : shown->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(shown) || child->window() != shown)
            continue;
        QString text;
        QPalette::ColorRole fg = child->foregroundRole(), bg = QPalette::Window;
        bool oneLine = false;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            text = label->text();
            // The status bar's panels show file names and folders, which may be
            // of any length; the check is for the program's own texts.
            oneLine = !label->wordWrap() && !Qt::mightBeRichText(text) && !text.contains('\n') &&
                      !qobject_cast<QStatusBar*>(label->parentWidget());
            if (label->buddy())
                text.remove('&');
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            text = button->text();
            fg = QPalette::ButtonText;
            bg = QPalette::Button;
        } else if (auto* line = qobject_cast<QLineEdit*>(child)) {
            text = line->text();
            fg = QPalette::Text;
            bg = QPalette::Base;
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(child)) {
            text = edit->toPlainText();
            fg = QPalette::Text;
            bg = QPalette::Base;
        }
        // A check box's box stands out from the window around it.
        if (auto* box = qobject_cast<QCheckBox*>(child)) {
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QImage shot = box->grab(indicator).toImage();
            const QColor around = box->palette().color(QPalette::Window);
            bool seen = false;
            for (int y = 0; y < shot.height() && !seen; ++y)
                for (int x = 0; x < shot.width() && !seen; ++x)
                    seen = contrastRatio(shot.pixelColor(x, y), around) >= 3;
            if (!seen)
                faults << QString("QCheckBox \"%1\": its box cannot be seen").arg(box->objectName());
        }
        if (text.trimmed().isEmpty())
            continue;
        const QString what = QString("%1 \"%2\" (%3)")
                                 .arg(QString::fromLatin1(child->metaObject()->className()),
                                      child->objectName(), text.left(30));
        const double ratio = contrastRatio(child->palette().color(fg), child->palette().color(bg));
        if (ratio < 4.5)
            faults << QString("%1: contrast %2 : 1").arg(what).arg(ratio, 0, 'f', 1);
        if (oneLine && child->fontMetrics().horizontalAdvance(text) > child->contentsRect().width() + 1)
            faults << QString("%1: %2 pixels of text in %3")
                          .arg(what)
                          .arg(child->fontMetrics().horizontalAdvance(text))
                          .arg(child->contentsRect().width());
    }
    const QString folder = qEnvironmentVariable("PICTAVON_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        shown->grab().save(QString("%1/kontrast-%2-%3.png").arg(folder, window, scale));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
