// The main window: start-up from the settings, command bar, status bar,
// layout and shutdown.
#include "app/frmThumb.h"
#include "session/SlotFileWriter.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <atomic>
#include <optional>
#include <thread>

// One test object serves every slot; m_dir lives as long as it does, so the slots folder made in
// init persists between tests while the settings file does not.
class TestFrmThumb : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before and cleanup after every test slot; each _data slot supplies the rows
    // for the test of the same name, which then runs once per row.
    void init();
    void cleanup();
    void firstStartWithEmptyStore();
    void storedValuesAreApplied();
    void corruptValuesFallBackToDefaults_data();
    void corruptValuesFallBackToDefaults();
    void shutdownSavesAndDeletesSlotFiles_data();
    void shutdownSavesAndDeletesSlotFiles();
    void closeWhileAnAcceptAndAWriteAreHeld_data();
    void closeWhileAnAcceptAndAWriteAreHeld();
    void placementSurvivesRestart();
    void commandBarButtons();
    void separatorsDoNothing();
    void statusBarPanels();
    void layoutFollowsResize();
    void printerSetupCancelChangesNothing();

private:
    // The settings file sits in the temporary folder, so no test reads or writes a user's real
    // settings.
    QString iniPath() const { return m_dir.filePath("Pictavon.ini"); }
    QString slotFolder() const { return m_dir.filePath("slots"); }

    QTemporaryDir m_dir;
    // Every message box request is recorded here instead of shown; tests assert it stays empty to
    // prove that no dialog would have appeared.
    QList<MsgBoxCall> m_messages;
};

void TestFrmThumb::init()
{
    // Removing the file makes each test start from an empty store, so values written by an earlier
    // test cannot leak into the next.
    QFile::remove(iniPath());
    QDir().mkpath(slotFolder());
    m_messages.clear();
    // Answering Ok at once keeps any message box from blocking the test.
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return MsgResult::Ok;
    });
}

// An empty handler removes the recorder, whose captured this would dangle after the test object
// goes away.
void TestFrmThumb::cleanup() { SetMsgBoxHandler({}); }

void TestFrmThumb::firstStartWithEmptyStore()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    QCOMPARE(w.AppTitle, QString("Pictavon"));
    QCOMPARE(w.windowTitle(), QString("Pictavon"));
    QCOMPARE(w.Claim.bolSNR, false);
    QCOMPARE(w.Claim.SNR, QString());
    QCOMPARE(w.Claim.bolDate, false);
    QCOMPARE(w.Claim.Trennzeichen, QString("."));
    QCOMPARE(w.pos(), QPoint(0, 0));
    // The default outer size is given in twips and converted with the same helpers the window
    // uses, so the check holds at any screen resolution.
    QCOMPARE(w.size(), QSize(twips::toPxX(13250), twips::toPxY(10350)));
    // The letterhead logo: 282 x 125 pixels, 7461 x 3307 HIMETRIC.
    QCOMPARE(w.ImageVemmo->picture().Width(), 7461);
    QCOMPARE(w.ImageVemmo->picture().Height(), 3307);
    // Neither preview slot holds a picture at a first start.
    QVERIFY(!w.slotHoldsPicture(0));
    QVERIFY(!w.slotHoldsPicture(1));
    QCOMPARE(w.PrintCounter, qint16(0));
    QVERIFY(m_messages.isEmpty());
}

void TestFrmThumb::storedValuesAreApplied()
{
    {
        // The inner scope destroys this writer, flushing its values to the file, before the
        // window's own QSettings reads them.
        QSettings s(iniPath(), QSettings::IniFormat);
        s.setValue("Settings/MainLeft", "1500");
        s.setValue("Settings/MainTop", "750");
        s.setValue("Settings/MainWidth", "15000");
        s.setValue("Settings/MainHeight", "12000");
        // Booleans are stored as the words True and False, not as numbers.
        s.setValue("Settings/bolSNR", "True");
        s.setValue("Settings/SNR", "4711-A");
        s.setValue("Settings/bolDate", "False");
        s.setValue("Settings/Trennzeichen", "-");
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    // The expected pixels assume 15 twips per pixel, e.g. 1500 / 15 = 100 and 12000 / 15 = 800.
    QCOMPARE(w.pos(), QPoint(100, 50));
    QCOMPARE(w.size(), QSize(1000, 800));
    QCOMPARE(w.Claim.bolSNR, true);
    QCOMPARE(w.Claim.SNR, QString("4711-A"));
    QCOMPARE(w.Claim.bolDate, false);
    QCOMPARE(w.Claim.Trennzeichen, QString("-"));
}

void TestFrmThumb::corruptValuesFallBackToDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The rows cover text where a number is expected, an empty value, a non-boolean word and a
    // number beyond double range.
    QTest::newRow("MainWidth abc") << "MainWidth" << "abc";
    QTest::newRow("MainHeight empty") << "MainHeight" << "";
    QTest::newRow("bolSNR vielleicht") << "bolSNR" << "vielleicht";
    QTest::newRow("MainLeft huge") << "MainLeft" << "1e400";
}

void TestFrmThumb::corruptValuesFallBackToDefaults()
{
    // A bad value falls back to its key's default; start-up goes on with the rest.
    QFETCH(QString, key);
    QFETCH(QString, value);
    {
        QSettings s(iniPath(), QSettings::IniFormat);
        // Only the key under test is corrupted; SNR and bolDate hold valid values so the test can
        // show that reading goes on past the bad key.
        s.setValue("Settings/" + key, value);
        s.setValue("Settings/SNR", "S-1");
        s.setValue("Settings/bolDate", "True");
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    QCOMPARE(w.windowTitle(), QString("Pictavon"));
    QVERIFY(w.ImageVemmo->picture().Width() > 0);
    QCOMPARE(w.Claim.SNR, QString("S-1"));
    QCOMPARE(w.Claim.bolDate, true);
    // Trennzeichen is never written, so it keeps its default whatever the corrupted key.
    QCOMPARE(w.Claim.Trennzeichen, QString("."));
    QCOMPARE(w.Claim.bolSNR, false);
    QVERIFY(w.width() >= w.minimumWidth());
    QVERIFY(w.height() >= w.minimumHeight());
}

void TestFrmThumb::shutdownSavesAndDeletesSlotFiles_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("no slot file") << 0;
    QTest::newRow("one slot file") << 1;
    QTest::newRow("two slot files") << 2;
}

void TestFrmThumb::shutdownSavesAndDeletesSlotFiles()
{
    QFETCH(int, files);
    QSettings settings(iniPath(), QSettings::IniFormat);
    // Heap allocation lets the window be queried for its slot file paths after close and deleted
    // only at the end.
    auto* w = new frmThumb(settings, slotFolder());
    for (int i = 0; i < files; ++i) {
        QFile f(w->SlotTempFile(i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two bytes are enough here; only the file's existence is checked afterwards.
        f.write("BM");
    }
    QCOMPARE(QFileInfo(w->SlotTempFile(0)).fileName(), QString("bild0.bmp"));
    QCOMPARE(QFileInfo(w->SlotTempFile(1)).fileName(), QString("bild1.bmp"));
    w->show();
    // close returns true only if the close was accepted.
    QVERIFY(w->close());
    // Both slot files must be gone for each row, including the row where none was created.
    QVERIFY(!QFile::exists(w->SlotTempFile(0)));
    QVERIFY(!QFile::exists(w->SlotTempFile(1)));
    QVERIFY(m_messages.isEmpty());
    // Flushing the window's store first lets a second QSettings on the same file see what was
    // written at shutdown.
    settings.sync();
    QSettings raw(iniPath(), QSettings::IniFormat);
    raw.beginGroup("Settings");
    // childKeys is searched for the exact spelling Mainleft.
    QVERIFY(raw.childKeys().contains("Mainleft"));
    // No folder was opened: the remembered folder is not touched.
    QVERIFY(!raw.contains("LastPath"));
    delete w;
}

void TestFrmThumb::closeWhileAnAcceptAndAWriteAreHeld_data()
{
    QTest::addColumn<bool>("writeHeld");
    QTest::newRow("the accept still computing its picture") << false;
    QTest::newRow("the slot write held at its start") << true;
}

void TestFrmThumb::closeWhileAnAcceptAndAWriteAreHeld()
{
    // Closing the main window while an accepted edit is still being made and
    // its slot file still waits: the close ends within its short wait, the
    // window goes on painting (the event loop runs) with the busy pointer,
    // and no slot file is written afterwards, whole or half.
    QFETCH(bool, writeHeld);
    QSettings settings(iniPath(), QSettings::IniFormat);
    auto* w = new frmThumb(settings, slotFolder());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Both semaphores start with no permits, so each tryAcquire holds its thread for up to 30
    // seconds or until released.
    QSemaphore accept, write;
    std::optional<ScopedGate> gate;
    // With the gate installed, the slot writer stops at its SlotWrite checkpoint as well as
    // waiting for the picture.
    if (writeHeld)
        gate.emplace(
            Work::gateAt(Checkpoint::SlotWrite, [&write](const QString&) { write.tryAcquire(1, 30000); }));
    // Counts the pictures the queued producers actually finished computing.
    std::atomic<int> made{0};
    // Two deferred writes are queued, one per slot file, each waiting on the accept semaphore.
    for (int i = 0; i < 2; ++i)
        slotfiles::WriteLater(
            [&accept, &made] {
                accept.tryAcquire(1, 30000); // the accept's picture, still being computed
                ++made;
                QImage image(400, 300, QImage::Format_RGB32);
                image.fill(Qt::red);
                return image;
            },
            w->SlotTempFile(i));
    QCOMPARE(slotfiles::Pending(w->SlotTempFile(0)), 1);

    // A safety net only: lets the held work go long after a close that keeps its bound.
    std::atomic<bool> closed{false}, releasedBeforeClose{false};
    // Polls every 100 ms for up to 300 rounds (about 30 s), then releases ten permits on each
    // semaphore so any held work can finish; releasedBeforeClose is true only if it gave up before
    // close returned.
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !closed; ++i)
            QThread::msleep(100);
        releasedBeforeClose = !closed;
        accept.release(10);
        write.release(10);
    });
    int ticks = 0;
    // A 10 ms timer counts ticks during close; any tick proves events were processed while the
    // close waited.
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QVERIFY(w->close());
    // Set only after close returns, so the watchdog leaves its loop within one 100 ms sleep.
    closed = true;
    watchdog.join();
    QVERIFY(!releasedBeforeClose);
    QVERIFY(ticks > 0); // the event loop ran during the wait
    // The busy pointer shown during the wait must be reset once close is done.
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
    // The held work ends without writing.
    QVERIFY(slotfiles::WaitForAll(30000));
    // At most one picture may have been computed; the second queued write must not run to
    // completion after the close.
    QVERIFY(made.load() <= 1);
    // Hidden files are listed too, so a half-written temporary file would also fail the check.
    QCOMPARE(QDir(slotFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    delete w;
}

void TestFrmThumb::placementSurvivesRestart()
{
    // The outer placement written at closing is the one restored at the next start.
    QRect closedAt;
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        frmThumb w(settings, slotFolder());
        // The window is moved and resized before showing, and frameGeometry includes the frame, so
        // the saved outer placement is what gets compared.
        w.move(60, 40);
        w.resize(950, 700);
        w.show();
        closedAt = w.frameGeometry();
        w.close();
    }
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    w.show();
    QCOMPARE(w.frameGeometry(), closedAt);
}

void TestFrmThumb::commandBarButtons()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    // The designed tooltips, each with the key that runs the command.
    const QMap<int, QString> tooltips = {{1, " Verzeichnisauswahl ... (Strg+O)"},
                                         {2, " Dokument drucken ... (Strg+P)"},
                                         {4, " Drucker-Einstellungen ... (Strg+Alt+P)"},
                                         {6, " EMail senden ... (Strg+Umschalt+M)"},
                                         {7, " Info ... (F1)"},
                                         {9, "Vergrösserte Ansicht ... (F11)"},
                                         {11, "Schadensnummer drucken ... (Strg+Umschalt+N)"},
                                         {13, " Programm beenden ... (Strg+Q)"}};
    // Positions absent from the map must have no action; the eight present ones carry an icon and
    // a tooltip but no text.
    for (int n = 1; n <= 13; ++n) {
        QAction* a = w.toolButton(n);
        QCOMPARE(a != nullptr, tooltips.contains(n));
        if (a) {
            QCOMPARE(a->toolTip(), tooltips.value(n));
            QVERIFY(!a->icon().isNull());
            QVERIFY(a->text().isEmpty());
        }
    }
    // The 13 positions in order (8 buttons, 4 separators, the placeholder) and the
    // page preview right after the print button; after them, past a separator,
    // the case's add-page button and its menu.
    QCOMPARE(w.ToolBar->actions().size(), 14 + 3);
    QCOMPARE(w.ToolBar->actions().at(2), w.previewButton);
    QVERIFY(w.ToolBar->actions().at(14)->isSeparator());
    QCOMPARE(w.ToolBar->actions().at(15)->toolTip(), QString::fromUtf8("Seite zum Fall hinzufügen (Strg+Eingabe)"));
}

void TestFrmThumb::separatorsDoNothing()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    w.show();
    // Triggering separator positions must neither close the window nor raise a message.
    for (int n : {3, 5, 8, 10, 12})
        w.commandButton(n);
    QVERIFY(w.isVisible());
    QVERIFY(m_messages.isEmpty());
    // Exit closes the main window.
    w.toolButton(13)->trigger();
    QVERIFY(!w.isVisible());
}

void TestFrmThumb::statusBarPanels()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    QCOMPARE(w.panel(1)->text(), QString("Bild1:"));
    QCOMPARE(w.panel(3)->text(), QString("Bild2:"));
    QCOMPARE(w.panel(5)->text(), QString("Dateienanzahl:"));
    for (int n : {2, 4, 6, 7})
        QVERIFY(w.panel(n)->text().isEmpty());
    QCOMPARE(w.panel(2)->toolTip(), QString(" Datei im oberen Bild .. "));
    QCOMPARE(w.panel(4)->toolTip(), QString(" Datei im unteren Bild .. "));
    QCOMPARE(w.panel(6)->toolTip(), QString::fromUtf8(" Anzahl der gezählten Dateien ... "));
    QCOMPARE(w.panel(7)->toolTip(), QString(" Aktuelles Verzeichnis in sich die Dateien befinden ... "));
    QCOMPARE(w.panel(8)->toolTip(), QString(" Aktuelles System-Datum ... "));
    // The date panel uses day.month.year with leading zeros.
    QCOMPARE(w.panel(8)->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    QCOMPARE(w.panel(2)->width(), twips::toPxX(3000));
}

void TestFrmThumb::layoutFollowsResize()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(1000, 760);
    // The expected layout is computed from the window's own input in twips and converted to pixels
    // for comparison.
    const mainlayout::Layout l = mainlayout::compute(w.layoutInput());
    QCOMPARE(w.Pic(0)->height(), twips::toPxY(l.pic0Height));
    QCOMPARE(w.Pic(1)->y(), twips::toPxY(l.pic1Top));
    QCOMPARE(w.txtPic(1)->y(), twips::toPxY(l.txt1Top));
    // The preview width leaves 8460 twips to its right, and the frame starts 6960 twips from the
    // right edge.
    QCOMPARE(w.Pic(0)->width(), 1000 - twips::toPxX(8460));
    QCOMPARE(w.frm->x(), 1000 - twips::toPxX(6960));
    QCOMPARE(w.VScroll1->maximum(), 0); // nothing read yet
    QVERIFY(w.Pic(0)->isVisible());
    // The window cannot be made so small that the previews are lost.
    w.resize(10, 10);
    QVERIFY(w.width() >= twips::toPxX(8460));
    QVERIFY(w.Pic(0)->isVisible());
}

void TestFrmThumb::printerSetupCancelChangesNothing()
{
    QSettings settings(iniPath(), QSettings::IniFormat);
    frmThumb w(settings, slotFolder());
    w.printer().setOutputFileName(m_dir.filePath("a.pdf"));
    // A hook returning false acts as a cancelled printer dialog; the printer's output file must
    // stay as it was.
    w.printerSetupHook = [](QPrinter&) { return false; };
    w.commandButton(4);
    QCOMPARE(w.printer().outputFileName(), m_dir.filePath("a.pdf"));
    // An accepting hook's changes reach the window's printer, here through the toolbar action
    // rather than the command number.
    w.printerSetupHook = [this](QPrinter& p) {
        p.setOutputFileName(m_dir.filePath("b.pdf"));
        return true;
    };
    w.toolButton(4)->trigger();
    QCOMPARE(w.printer().outputFileName(), m_dir.filePath("b.pdf"));
    QVERIFY(m_messages.isEmpty());
}

// QTEST_MAIN builds a QApplication, which the window and toolbar tests need.
QTEST_MAIN(TestFrmThumb)
#include "test_frmthumb.moc"
