// The main window as a desktop user meets it: every command on a key, the
// Tab order, names for the screen reader, the printer set-up kept between
// runs (with the test spooler's queue where it runs), a printer that has
// gone, no printer at all, and a PDF file that is there already.
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "editor/frmBearbeitung.h"
#include "print/PrinterSetup.h"
#include "print/frmSchadensNr.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "views/frmAbout.h"
#include "views/modAPI.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

class UrlSink : public QObject
{
    Q_OBJECT
public:
    // URLs that the desktop services handler delivered here instead of to a browser or mail
    // program; the mail row of the shortcut test checks only whether this list grew.
    QList<QUrl> urls;
public slots:
    // The slot name must stay "open", because initTestCase passes that name as a string to
    // QDesktopServices::setUrlHandler, which calls the slot by name.
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs every private slot as a test: initTestCase once first, then init and cleanup around
// each test function, and around each data row of a data-driven test.
class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void shortcutsRunTheCommands_data();
    void shortcutsRunTheCommands();
    void tabReachesEveryControl();
    void everyControlHasAGermanName();
    void setUpDialogHasNoPrintButton();
    void pdfChoiceSurvivesARestart();
    void spoolerQueueSurvivesARestart();
    void vanishedPrinterFallsBackSilently();
    void noPrinterOffersTheSetUp();
    void existingPdfIsReplacedOnlyAfterAsking();
    void editorStaysAboveTheMainWindow();
    void enterOnAPreviewPictureOpensTheEditor();

private:
    std::unique_ptr<frmThumb> makeWindow();
    // The ini path lies in the temporary directory, and init deletes the file, so no stored
    // printer choice carries from one test into the next.
    QString iniPath() const { return m_dir.filePath("Pictavon.ini"); }

    // The temporary directory holds the ini file, the slots folder and the PDF files, and is
    // removed with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    // Every message box the code under test asks for is recorded here by the handler set in init,
    // so tests can check its text and buttons instead of a dialog appearing.
    QList<MsgBoxCall> m_messages;
    // This is the answer given to Yes/No questions; any other kind of box gets Ok.
    MsgResult m_answer = MsgResult::Yes;
    UrlSink m_urls;
};

// Restores the URL handling and the mail program check that initTestCase replaced, so nothing
// captured by this object outlives the tests.
void TestDesktop::cleanupTestCase()
{
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
    SetMailProgramCheck({});
}

void TestDesktop::initTestCase()
{
    // Sends http, https and mailto links to m_urls, so the commands that open a link or a mail
    // start no real program while testing.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &m_urls, "open");
    SetMailProgramCheck([] { return true; }); // the handler above takes the mail
}

void TestDesktop::init()
{
    // The ini file is removed before the QSettings object is made, so the new object starts from
    // an empty file.
    QFile::remove(iniPath());
    // mkpath succeeds when the folder already exists, so repeated runs of init are harmless.
    QDir().mkpath(m_dir.filePath("slots"));
    m_settings = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    m_messages.clear();
    m_answer = MsgResult::Yes;
    m_urls.urls.clear();
    // The handler records each call and answers Yes/No questions with m_answer; for example,
    // noPrinterOffersTheSetUp sets m_answer to No and then Yes to reach both branches.
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return call.buttons == MsgButtons::YesNo ? m_answer : MsgResult::Ok;
    });
}

void TestDesktop::cleanup()
{
    // Each hook gets an empty function, so no lambda that captures this test's state stays
    // installed for the next one.
    SetMsgBoxHandler({});
    SetAvailablePrintersHook({});
    // An about box left open by the F1 row would make a later "about" check pass without the key
    // doing anything, so it is closed here.
    if (frmAbout* box = frmAbout::instance())
        box->close();
    // The settings are released only here, after each test's windows have been destroyed at the
    // end of its function, because frmThumb is given a reference to them.
    m_settings.reset();
}

std::unique_ptr<frmThumb> TestDesktop::makeWindow()
{
    // The window receives *m_settings by reference, so m_settings must stay alive as long as the
    // window does.
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir.filePath("slots"));
    w->show();
    w->activateWindow();
    // A window that fails to become active only produces a warning, and keyboard input may then
    // miss it, which makes the later comparison fail.
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

void TestDesktop::shortcutsRunTheCommands_data()
{
    // The effect column holds either a marker that the test sets itself or the exact text of the
    // last message box.
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Strg+O opens a folder") << QKeySequence("Ctrl+O") << "folder";
    QTest::newRow("Strg+P prints") << QKeySequence("Ctrl+P") << "Kein Bild zum Drucken!";
    QTest::newRow("Strg+Alt+P sets up the printer") << QKeySequence("Ctrl+Alt+P") << "printer";
    QTest::newRow("Strg+Umschalt+M writes a mail") << QKeySequence("Ctrl+Shift+M") << "mail";
    QTest::newRow("F1 shows the about box") << QKeySequence("F1") << "about";
    QTest::newRow("F11 magnifies") << QKeySequence("F11") << QString::fromUtf8("Kein Bild zum Vergrößern!");
    QTest::newRow("Strg+Umschalt+N claim number") << QKeySequence("Ctrl+Shift+N") << "claim";
    QTest::newRow("Strg+T swaps") << QKeySequence("Ctrl+T") << "swap";
    QTest::newRow("Strg+Q ends") << QKeySequence("Ctrl+Q") << "closed";
}

void TestDesktop::shortcutsRunTheCommands()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);
    auto w = makeWindow();
    QString happened;
    // Replaces the folder chooser: it records that the command ran and returns an empty string, so
    // no dialog opens.
    w->folderHook = [&happened](const QString&) {
        happened = "folder";
        return QString();
    };
    // Replaces the printer set-up dialog: it records the call and returns false, which does not
    // confirm any choice.
    w->printerSetupHook = [&happened](QPrinter&) {
        happened = "printer";
        return false;
    };
    // The claim-number dialog is modal, so keySequence returns only after it closes; a zero-delay
    // timer runs inside the dialog's event loop, finds it as the active modal widget and closes it
    // with Escape.
    if (effect == "claim")
        QTimer::singleShot(0, [&happened] {
            if (auto* dialog = qobject_cast<frmSchadensNr*>(QApplication::activeModalWidget())) {
                happened = "claim";
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
    if (effect == "swap") {
        // Two different pictures with different texts make the swap visible in both slots.
        QImage red(8, 6, QImage::Format_RGB32), blue(8, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        blue.fill(Qt::blue);
        w->Pic(0)->setPicture(Picture::fromImage(red));
        w->Pic(1)->setPicture(Picture::fromImage(blue));
        w->txtPic(0)->setText("oben");
        w->txtPic(1)->setText("unten");
    }
    QTest::keySequence(w.get(), keys);
    if (effect == "swap") // the button shows its press before it acts
        QTRY_COMPARE(w->txtPic(0)->text(), QString("unten"));
    // Each marker is proven by its own evidence. Any other row compares the last message text; for
    // example, Ctrl+P with no picture must leave "Kein Bild zum Drucken!". When no message came,
    // happened keeps whatever a hook set, or stays empty.
    if (effect == "mail")
        happened = m_urls.urls.isEmpty() ? QString() : "mail";
    else if (effect == "about")
        happened = frmAbout::instance() ? "about" : QString();
    else if (effect == "swap")
        happened = w->txtPic(1)->text() == "oben" ? "swap" : QString();
    else if (effect == "closed")
        happened = w->isVisible() ? QString() : "closed";
    else if (!m_messages.isEmpty())
        happened = m_messages.last().text;
    QCOMPARE(happened, effect);
}

void TestDesktop::tabReachesEveryControl()
{
    // From the first command, Tab visits every command of the bar that can be
    // used now (adding a page waits for a picture), each preview picture and
    // its description, the swap button and the grid, and comes round again;
    // Shift+Tab goes back the same way.
    auto w = makeWindow();
    // Expected focus order: the tool buttons in toolbar order, keeping only enabled buttons
    // because disabled ones are not reached by Tab.
    QList<QWidget*> expected;
    for (QAction* a : w->ToolBar->actions())
        if (auto* b = qobject_cast<QToolButton*>(w->ToolBar->widgetForAction(a)); b && b->isEnabled())
            expected << b;
    QVERIFY(expected.size() >= 8);
    expected << w->Pic(0) << w->txtPic(0) << w->Pic(1) << w->txtPic(1) << w->cmdTauschen << w->grid;
    expected.first()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), expected.first());
    // i runs up to expected.size() inclusive, so the last press must wrap around. With 14 widgets,
    // the 14th Tab must land on expected[14 % 14], which is expected[0].
    for (int i = 1; i <= expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected[i % expected.size()]);
    }
    // The loop ends with focus on the first widget, so one Shift+Tab must reach the last widget in
    // the list, the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), expected.last());
}

void TestDesktop::everyControlHasAGermanName()
{
    // A screen reader can name every control and every command.
    auto w = makeWindow();
    QList<QWidget*> controls;
    controls << w->txtPic(0) << w->txtPic(1) << w->Pic(0) << w->Pic(1) << w->cmdTauschen << w->VScroll1
             << w->ToolBar << w->SBar << w->grid;
    // The status bar panels 1 through 8 are checked along with the other controls.
    for (int n = 1; n <= 8; ++n)
        controls << w->panel(n);
    for (QAction* a : w->ToolBar->actions())
        if (auto* b = qobject_cast<QToolButton*>(w->ToolBar->widgetForAction(a)))
            controls << b;
    for (QWidget* c : controls)
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName() + " has no accessible name"));
    // Beyond being non-empty, two names are pinned exactly: the folder command's button and the
    // second description, which is numbered from 1.
    QCOMPARE(w->ToolBar->widgetForAction(w->toolButton(1))->accessibleName(),
             QString::fromUtf8("Ordner öffnen"));
    QCOMPARE(w->txtPic(1)->accessibleName(), QString::fromUtf8("Beschreibung für Bild 2"));
    // The grid must also carry a description, not only a name.
    QVERIFY(!w->grid->accessibleDescription().isEmpty());
}

void TestDesktop::setUpDialogHasNoPrintButton()
{
    // "Drucker einrichten": printer (or a PDF file), paper and orientation,
    // with "OK" and "Abbrechen"; OK hands the choice to the printer.
    SetAvailablePrintersHook([] { return QStringList(); });
    QPrinter printer(QPrinter::HighResolution);
    PrinterSetupDialog dialog(printer);
    QCOMPARE(dialog.windowTitle(), QString("Drucker einrichten"));
    QStringList texts;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        texts << b->text();
    QVERIFY(texts.contains("OK"));
    QVERIFY(texts.contains("Abbrechen"));
    QVERIFY(!texts.contains("Drucken"));
    // The PDF entry is expected as the last item of the printer list.
    QCOMPARE(dialog.cboPrinter->itemText(dialog.cboPrinter->count() - 1), PrinterSetupDialog::pdfEntryText());
    dialog.cboPrinter->setCurrentIndex(dialog.cboPrinter->count() - 1);
    QVERIFY(dialog.txtPdfFile->isEnabled());
    dialog.txtPdfFile->setText(m_dir.filePath("seite.pdf"));
    // Paper items carry the QPageSize id as int item data, so A5 is found through findData.
    dialog.cboPaper->setCurrentIndex(dialog.cboPaper->findData(int(QPageSize::A5)));
    // Index 1 of the orientation list must yield Landscape, as the final comparison checks.
    dialog.cboOrientation->setCurrentIndex(1);
    // applyTo writes the dialog's current choices into the printer without the dialog being run.
    dialog.applyTo(printer);
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), m_dir.filePath("seite.pdf"));
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A5);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

void TestDesktop::pdfChoiceSurvivesARestart()
{
    // What the set-up confirmed is used from the next start on; a cancel stores nothing.
    const QString pdf = m_dir.filePath("fall.pdf");
    {
        auto w = makeWindow();
        // A set-up that returns false must store nothing: reading "Printer" with the default
        // "(nichts)" must give that default back.
        w->printerSetupHook = [](QPrinter&) { return false; };
        w->PrinterSetupCommand();
        QCOMPARE(w->settings().get("Printer", "(nichts)"), QString("(nichts)"));
        w->printerSetupHook = [&pdf](QPrinter& p) {
            // The PrinterChoice is built with an empty printer name, PDF output on, the file, A5
            // paper and portrait orientation; confirming it must write it to the settings.
            ApplyPrinterChoice(p, PrinterChoice{QString(), true, pdf, QPageSize::A5, QPageLayout::Portrait});
            return true;
        };
        w->PrinterSetupCommand();
        w->close();
    }
    // A fresh QSettings on the same ini file reads what the closed window wrote, as a new start of
    // the program would.
    m_settings = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    auto again = makeWindow();
    QCOMPARE(again->printer().outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(again->printer().outputFileName(), pdf);
    QCOMPARE(again->printer().pageLayout().pageSize().id(), QPageSize::A5);
    QVERIFY(m_messages.isEmpty());
}

void TestDesktop::spoolerQueueSurvivesARestart()
{
    // With the test spooler's queue: chosen once, it is the printer of the next run.
    const QString queue = "Pictavon-PDF";
    // The test runs only where a spooler offers this queue; elsewhere it is skipped, not failed.
    if (!QPrinterInfo::availablePrinterNames().contains(queue))
        QSKIP("no print spooler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up)");
    {
        auto w = makeWindow();
        w->printerSetupHook = [&queue](QPrinter& p) {
            ApplyPrinterChoice(p,
                               PrinterChoice{queue, false, QString(), QPageSize::A4, QPageLayout::Portrait});
            return true;
        };
        w->PrinterSetupCommand();
        w->close();
    }
    m_settings = std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    auto again = makeWindow();
    QCOMPARE(again->printer().outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(again->printer().printerName(), queue);
}

void TestDesktop::vanishedPrinterFallsBackSilently()
{
    // A stored printer that is gone: the system's default printer, no message.
    m_settings->setValue("Settings/Printer", "Printer:Abgebaut im Keller");
    m_settings->setValue("Settings/PaperSize", "A4");
    // sync writes the values to the ini file before the window reads its settings.
    m_settings->sync();
    auto w = makeWindow();
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // On a machine without printers there is no fallback to compare, so only the absence of
    // messages is checked.
    if (!printers.isEmpty()) {
        QCOMPARE(w->printer().outputFormat(), QPrinter::NativeFormat);
        const QString fallback = QPrinterInfo::defaultPrinterName();
        // The fallback is the system default printer, or the first listed printer when no default
        // is set.
        QCOMPARE(w->printer().printerName(), fallback.isEmpty() ? printers.first() : fallback);
    }
    QVERIFY(m_messages.isEmpty());
    // Without any printer the window starts all the same, and printing says so.
    SetAvailablePrintersHook([] { return QStringList(); });
    m_settings->setValue("Settings/Printer", "Printer:Abgebaut im Keller");
    // The window is only constructed, not shown: loading the vanished printer with no printers at
    // all must raise no message.
    auto bare = std::make_unique<frmThumb>(*m_settings, m_dir.filePath("slots"));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!bare->printer().printerName().contains("Keller"));
}

void TestDesktop::noPrinterOffersTheSetUp()
{
    // No printer at all: printing says so and offers the set-up; nothing is printed.
    SetAvailablePrintersHook([] { return QStringList(); });
    auto w = makeWindow();
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    w->Pic(0)->setPicture(Picture::fromImage(red));
    // Native output makes printing target a real printer, which the hook above reports as absent.
    w->printer().setOutputFormat(QPrinter::NativeFormat);
    int setUps = 0;
    w->printerSetupHook = [&setUps](QPrinter&) {
        ++setUps;
        return false;
    };
    // Each print must ask exactly one Yes/No question. No closes it without a set-up and Yes opens
    // the set-up, so the hook runs once over both rounds.
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        m_messages.clear();
        m_answer = answer;
        w->PrintCommand();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].text.startsWith("Es ist kein Drucker eingerichtet."));
        QCOMPARE(m_messages[0].buttons, MsgButtons::YesNo);
    }
    QCOMPARE(setUps, 1);
    // The print counter stays at zero because nothing was printed.
    QCOMPARE(w->PrintCounter, qint16(0));
}

void TestDesktop::existingPdfIsReplacedOnlyAfterAsking()
{
    // Printing into a PDF file that is there: asked first; No leaves the file alone.
    const QString pdf = m_dir.filePath("vorhanden.pdf");
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    auto w = makeWindow();
    QImage red(1600, 1200, QImage::Format_RGB32); // sharp enough on paper: no note before the questions
    red.fill(Qt::red);
    w->Pic(0)->setPicture(Picture::fromImage(red));
    ApplyPrinterChoice(w->printer(),
                       PrinterChoice{QString(), true, pdf, QPageSize::A4, QPageLayout::Portrait});
    // The answers are used in order: Yes to the print question, No to the replace question; once
    // the list is empty, every box gets Yes.
    QList<MsgResult> answers{MsgResult::Yes, MsgResult::No};
    SetMsgBoxHandler([&](const MsgBoxCall& call) {
        m_messages << call;
        return answers.isEmpty() ? MsgResult::Yes : answers.takeFirst();
    });
    w->PrintCommand(); // "Bild jetzt drucken?" yes, "ersetzen?" no
    QCOMPARE(m_messages.size(), 2);
    // The second question must name the existing file.
    QVERIFY(m_messages[1].text.contains("gibt es schon"));
    QVERIFY(m_messages[1].text.contains("vorhanden.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // After No, the file still holds its old three bytes.
    QCOMPARE(f.readAll(), QByteArray("alt"));
    f.close();
    w->PrintCommand(); // both answered yes
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A file that now starts with the PDF signature shows it was replaced by printed output.
    QCOMPARE(f.read(5), QByteArray("%PDF-"));
}

void TestDesktop::editorStaysAboveTheMainWindow()
{
    // The editor is transient for the main window while that shows; when the
    // main window closes, the editor stays open and keeps the program running.
    auto w = makeWindow();
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    w->Pic(0)->setPicture(Picture::fromImage(red));
    w->OpenEditor(0);
    frmBearbeitung* editor = nullptr;
    // The editor is found among the visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(top); e && e->isVisible())
            editor = e;
    QVERIFY(editor);
    QCOMPARE(editor->windowHandle()->transientParent(), w->windowHandle());
    // The spy counts lastWindowClosed, which must not fire while the editor is still open.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    w->close();
    QVERIFY(editor->isVisible());
    // Closing the main window must clear the editor's transient parent, not close the editor.
    QCOMPARE(editor->windowHandle()->transientParent(), nullptr);
    QCOMPARE(lastClosed.count(), 0);
    // The editor is closed here so that no editor is left for the next test.
    editor->close();
}

void TestDesktop::enterOnAPreviewPictureOpensTheEditor()
{
    // A focused preview picture opens the editor on Enter, as a double-click
    // does; on an empty slot the key does nothing.
    auto w = makeWindow();
    // Counts the visible editors, so that a key press with no effect can be told from one that
    // opened an editor.
    auto visibleEditors = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<frmBearbeitung*>(top); e && e->isVisible())
                ++n;
        return n;
    };
    // The key must reach a focused preview picture, so the test waits until focus has really moved
    // there.
    w->Pic(1)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Pic(1)));
    // The slot is still empty here, so Enter must open no editor.
    QTest::keyClick(w->Pic(1), Qt::Key_Return);
    QCOMPARE(visibleEditors(), 0);

    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    w->Pic(1)->setPicture(Picture::fromImage(red));
    QTest::keyClick(w->Pic(1), Qt::Key_Return);
    QCOMPARE(visibleEditors(), 1);
    // Editors opened by this test are closed so that none are left for the next one.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(top); e && e->isVisible())
            e->close();
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
