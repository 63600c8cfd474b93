// Keeping the case: what the user typed, placed, edited and collected comes
// back after a quit, a restart or a kill; saves are whole or not at all; a
// full disk is said once and the last good file stays. Driven in the real
// main window with keys and clicks.
#include "../robustness/FullDisk.h"
#include "../robustness/HostileFiles.h"
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "case/CaseCommands.h"
#include "case/CaseKeeper.h"
#include "case/CaseOverview.h"
#include "session/CaseFile.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QCryptographicHash>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{
// Hashes every file in the folder, in name order, into one SHA-256, so any change to the photos
// changes the result. Files that cannot be opened are skipped.
QByteArray folderDigest(const QString& folder)
{
    QCryptographicHash all(QCryptographicHash::Sha256);
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all.addData(f.fileName().toUtf8() + file.readAll());
    }
    return all.result().toHex();
}

// The child of savesAreNeverHalfWritten: changes its case as fast as it can
// until it is killed.
int keepChanging(const QString& folder)
{
    // The session keeps its slot data in a "slots" folder below the given folder.
    Session session(folder + "/slots");
    // Every picture is a small gray image made in memory, so the child needs no photos on disk.
    session.setPictureSource([](const CasePicture&) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return Picture::fromImage(image);
    });
    CaseKeeper keeper(session, folder);
    // Starts a fresh case file, which the keeper then saves to as the session changes.
    keeper.startNewFile();
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // The loop never ends; the child stops only when the parent sends SIGKILL.
    for (int n = 0;; ++n) {
        // The description is repeated eight times, so each save writes a sizeable amount of text.
        session.placePicture(0, Picture::fromImage(image), QString("/fotos/IMG_%1.JPG").arg(n),
                             QString("Beschreibung %1 ").repeated(8).arg(n));
        // A page is added every third round, so the case keeps growing.
        if (n % 3 == 0)
            session.addPage();
        // Lets pending events be handled inside the endless loop.
        QCoreApplication::processEvents();
        // After 31 rounds, the child prints "running", which the parent waits for before timing
        // the kill; the flush is needed because stdout is a pipe and would otherwise hold the line
        // back.
        if (n == 30)
            std::printf("running\n"), std::fflush(stdout);
    }
}
} // namespace

// Each test gets a fresh temporary folder with three photos, its own settings file and a
// message-box handler that records every message instead of showing it.
class TestCaseKeeping : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QString m_photos, m_data;
    // Every message box raised during a test, in order.
    QList<MsgBoxCall> m_messages;
    // The answer given to Yes/No questions; every other box gets Ok.
    MsgResult m_answer = MsgResult::No;

    // Shows the main window, makes it active, sets the folder hook so that opening a folder picks
    // m_photos without asking, and only then starts keeping the case in m_data.
    std::unique_ptr<frmThumb> makeWindow()
    {
        auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
        w->show();
        QTest::qWaitForWindowExposed(w.get());
        QApplication::setActiveWindow(w.get()); // the window's shortcuts work in the active window
        QTest::qWaitForWindowActive(w.get());
        w->folderHook = [this](const QString&) { return m_photos; };
        w->keepCase(m_data);
        return w;
    }
    void openPhotos(frmThumb& w)
    {
        w.OpenFolderCommand();
        // Thumbnails appear after OpenFolderCommand returns, so the count is waited for rather
        // than checked once.
        QTRY_COMPARE(w.grid->thumbnailCount(), 3);
    }
    void clickThumbnail(frmThumb& w, int i)
    {
        // thumbnailRect is given in twips; it is converted to pixels before clicking the
        // thumbnail's centre.
        const QRect t = w.grid->thumbnailRect(i);
        const QRect r = twips::toPx(t.x(), t.y(), t.width(), t.height());
        QTest::mouseClick(w.grid, Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // A key of the main window's own: the window is the active one, as under the user's hands.
    void windowKey(frmThumb& w, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QApplication::setActiveWindow(&w);
        QTRY_VERIFY(w.isActiveWindow());
        QTest::keyClick(&w, key, modifiers);
    }
    // Returns the path of the current case file, whose name is read from the "current" file in
    // m_data; it returns an empty string when there is no "current" file.
    QString keptFile() const
    {
        QFile current(m_data + "/current");
        if (!current.open(QIODevice::ReadOnly))
            return {};
        // trimmed drops a trailing newline from the stored name.
        return m_data + "/cases/" + QString::fromUtf8(current.readAll()).trimmed();
    }

private slots:
    // Runs before each test, so every test starts without an earlier case.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir(m_dir->path()).mkdir("slots");
        // The photo folder's name has an umlaut, so non-ASCII paths are exercised throughout.
        m_photos = m_dir->filePath("Schäden");
        m_data = m_dir->filePath("daten/pictavon");
        QDir().mkpath(m_photos);
        const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(colours[i]);
            // Three solid-colour JPEGs: red, green and blue.
            QVERIFY(image.save(m_photos + QString("/Bild %1.jpg").arg(i + 1)));
        }
        m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
        m_messages.clear();
        m_answer = MsgResult::No;
        SetMsgBoxHandler([this](const MsgBoxCall& call) {
            m_messages.append(call);
            return call.buttons == MsgButtons::YesNo ? m_answer : MsgResult::Ok;
        });
    }
    void cleanup()
    {
        // The handler is removed before the fixture is taken down; the settings go before the
        // folder that holds their ini file.
        SetMsgBoxHandler({});
        m_settings.reset();
        m_dir.reset();
    }

    void typedTextComesBackByUndoInTheWindow()
    {
        auto w = makeWindow();
        openPhotos(*w);
        clickThumbnail(*w, 0);
        // Two clicks fill both slots, so the next click replaces the upper one.
        clickThumbnail(*w, 1);
        w->txtPic(0)->setFocus();
        QTest::keyClicks(w->txtPic(0), " mit Riss");
        const QString typed = w->txtPic(0)->text();
        clickThumbnail(*w, 2); // replaces the upper slot
        QCOMPARE(w->Slots.sourceName(0), QString("Bild 3.jpg"));
        // Focus leaves the text box first, so Ctrl+Z reaches the window's undo rather than the
        // line edit's own.
        w->grid->setFocus();
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->Slots.sourceName(0), QString("Bild 1.jpg"));
        // Undo restores the typed description together with the picture it belonged to.
        QCOMPARE(w->txtPic(0)->text(), typed);
        // Ctrl+Shift+Z redoes the replacement.
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->Slots.sourceName(0), QString("Bild 3.jpg"));
    }

    void deleteOnAPreviewPictureEmptiesItsSlot()
    {
        auto w = makeWindow();
        openPhotos(*w);
        clickThumbnail(*w, 0);
        clickThumbnail(*w, 1);
        w->txtPic(1)->setText("unten");
        QApplication::setActiveWindow(w.get());
        w->Pic(1)->setFocus();
        // The focus change is waited for so that Delete reaches the preview picture.
        QTRY_VERIFY(w->Pic(1)->hasFocus());
        QTest::keyClick(w->Pic(1), Qt::Key_Delete);
        QVERIFY(!w->slotHoldsPicture(1));
        QCOMPARE(w->txtPic(1)->text(), QString());
        QVERIFY(w->slotHoldsPicture(0));
        // Printing one picture needs nothing more now; and undo brings it back.
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w->slotHoldsPicture(1));
        QCOMPARE(w->txtPic(1)->text(), QString("unten"));
        QCOMPARE(w->caseCommands().removePicture[1]->text(), QString::fromUtf8("Bild entfernen"));
    }

    void pagesAreCollectedReorderedRemovedAndOpened()
    {
        auto w = makeWindow();
        openPhotos(*w);
        for (int k = 0; k < 3; ++k) {
            clickThumbnail(*w, k);
            w->txtPic(0)->setText(QString("Seite %1").arg(k + 1));
            // Each Ctrl+Return adds the upper slot as a page, and the check below shows that this
            // empties the slot again.
            windowKey(*w, Qt::Key_Return, Qt::ControlModifier); // "Seite zum Fall hinzufügen"
            QVERIFY(!w->slotHoldsPicture(0));
        }
        QCOMPARE(w->session().pageCount(), 3);
        // Thumbnails whose photos are in the case are marked as used.
        QVERIFY(w->grid->isUsed(0) && w->grid->isUsed(2));
        windowKey(*w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        CaseOverview* o = w->caseCommands().overview();
        QTRY_VERIFY(o->isVisible());
        QListWidget* list = o->list();
        QCOMPARE(list->count(), 3);
        QVERIFY(o->rowText(0).contains("Seite 1"));
        list->setFocus();
        list->setCurrentRow(0);
        // Alt+Down moves the first page down, so the page made from Bild 2 now comes first and the
        // selection follows it.
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(w->session().casePhotos().first(), m_photos + "/Bild 2.jpg");
        QCOMPARE(list->currentRow(), 1);
        // Delete removes the current row, which is the page made from Bild 1, so its thumbnail is
        // no longer marked as used.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(w->session().pageCount(), 2);
        QVERIFY(!w->grid->isUsed(0));
        // Row 1 now holds the page made from Bild 3.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return); // back into the slots
        QCOMPARE(w->Slots.sourceName(0), QString("Bild 3.jpg"));
        QCOMPARE(w->txtPic(0)->text(), QString("Seite 3"));
        w->txtPic(0)->setText("Seite 3, geändert");
        // Editing a page that was opened from the case marks it as changed.
        QVERIFY(w->session().openedPageChanged());
        windowKey(*w, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier); // "Seite übernehmen"
        QCOMPARE(w->session().page(1).page.places[0].text, QString("Seite 3, geändert"));
        // Removing a page is undone like every other step.
        w->grid->setFocus();
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier); // the write-back
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier); // the opening
        windowKey(*w, Qt::Key_Z, Qt::ControlModifier); // the removal
        // The three undo steps bring back the removed page.
        QCOMPARE(w->session().pageCount(), 3);
    }

    void everythingComesBackAfterAQuit()
    {
        // The digest is taken before any window exists.
        const QByteArray before = folderDigest(m_photos);
        {
            auto w = makeWindow();
            openPhotos(*w);
            clickThumbnail(*w, 0);
            clickThumbnail(*w, 1);
            w->txtPic(0)->setText("Riss in der Fassade");
            windowKey(*w, Qt::Key_Return, Qt::ControlModifier);
            clickThumbnail(*w, 2);
            w->txtPic(0)->setText(QString::fromUtf8("Wasserfleck, 160 Zeichen … "));
            EditRecipe recipe;
            recipe.adjustments.contrast = 80;
            // The same picture is passed as both pictures; only the recipe matters here.
            w->Slots.setEdited(0, w->Slots.picture(0), w->Slots.picture(0), recipe);
            // The window closes in an inner scope and is destroyed before the next one opens on
            // the same m_data.
            w->close();
        }
        auto w = makeWindow();
        QCOMPARE(w->session().pageCount(), 1);
        QCOMPARE(w->session().page(0).page.places[0].text, QString("Riss in der Fassade"));
        QCOMPARE(w->Slots.sourceName(0), QString("Bild 3.jpg"));
        QCOMPARE(w->txtPic(0)->text(), QString::fromUtf8("Wasserfleck, 160 Zeichen … "));
        QCOMPARE(w->Slots.edit(0).adjustments.contrast, 80);
        // The photo is loaded again after the restart, which takes time, so it is waited for.
        QTRY_VERIFY(w->Slots.picture(0).ready());
        QVERIFY(!w->Slots.picture(0).failed());
        QCOMPARE(w->grid->thumbnailCount(), 3); // the photo folder is open again
        QVERIFY(m_messages.isEmpty());
        // The folder digest is unchanged, which shows that keeping the case never wrote to the
        // photos.
        QCOMPARE(folderDigest(m_photos), before); // the photos were never written
        QVERIFY(QDir(m_photos).entryList(QDir::Files).size() == 3);
    }

    void goneAndMovedPhotosAreNamedAndFound()
    {
        {
            auto w = makeWindow();
            openPhotos(*w);
            clickThumbnail(*w, 0);
            windowKey(*w, Qt::Key_Return, Qt::ControlModifier);
            w->close();
        }
        // The photos move to another folder (another machine, a renamed share).
        const QString moved = m_dir->filePath("anderswo/DCIM");
        QDir().mkpath(moved);
        // Renaming the whole photo folder leaves every saved path pointing at nothing.
        QVERIFY(QDir().rename(m_photos, moved + "/Fotos"));
        // Yes answers the question the program asks about the missing photos.
        m_answer = MsgResult::Yes;
        // This time the window is not shown. The hook returns "anderswo", two levels above the new
        // photo folder, so the search has to look below the chosen folder.
        auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
        w->caseCommands().folderHook = [this](const QString&) { return m_dir->filePath("anderswo"); };
        w->keepCase(m_data);
        // Exactly one message appears, and it names the missing photo.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].text.contains(QString::fromUtf8("Bild 1.jpg")));
        QCOMPARE(w->session().page(0).page.places[0].file, moved + "/Fotos/Bild 1.jpg");
    }

    void movedPhotosAreFoundByTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("photo");  // its name where the case last had it
        QTest::addColumn<QByteArray>("folder"); // the folder the user searches
        QTest::addColumn<QByteArray>("now");    // where it lies now, below that folder
        // An empty entry means no look-alike file is made.
        QTest::addColumn<QByteArray>("alike");  // a file that only reads the same, or empty
        QTest::newRow("Latin-1 photo name") << QByteArray("M\xfcller 1.jpg") << QByteArray("anderswo")
                                            << QByteArray("DCIM/M\xfcller 1.jpg") << QByteArray();
        QTest::newRow("Latin-1 folder below") << QByteArray("Bild 1.jpg") << QByteArray("anderswo")
                                              << QByteArray("Sch\xe4den/Bild 1.jpg") << QByteArray();
        QTest::newRow("Latin-1 folder searched") << QByteArray("Bild 1.jpg") << QByteArray("Sch\xe4den")
                                                 << QByteArray("Bild 1.jpg") << QByteArray();
        // alike holds a name that displays like the photo's name but is made of other bytes; it
        // must not be taken.
        QTest::newRow("the UTF-8 name is another photo")
            << QByteArray("M\xfcller 1.jpg") << QByteArray("anderswo") << QByteArray("DCIM/M\xfcller 1.jpg")
            << QByteArray("DCIM/M\xc3\xbcller 1.jpg");
        QTest::newRow("newline and tab") << QByteArray("Riss\n\t\xe4.jpg") << QByteArray("anderswo")
                                         << QByteArray("100FOTO/Riss\n\t\xe4.jpg") << QByteArray();
    }
    void movedPhotosAreFoundByTheirBytes()
    {
        // "Ordner suchen" finds a case's moved photo by its name's bytes, also
        // where names of photos or folders are not UTF-8, and never takes a
        // name that merely reads the same.
        QFETCH(QByteArray, photo);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, now);
        QFETCH(QByteArray, alike);
        const QByteArray root = QFile::encodeName(m_dir->path());
        const QByteArray search = root + '/' + folder;
        const auto cleanUp = qScopeGuard([&] { hostile::removeTree(search); });
        // Both files get the same PNG content, so only the bytes of their names tell them apart.
        const QByteArray bytes = hostile::encoded(hostile::gradient(30, 20), "PNG");
        for (const QByteArray& file : {now, alike}) {
            if (file.isEmpty())
                continue;
            const QByteArray path = search + '/' + file;
            // Creates the searched folder and each folder below it. For "S/DCIM/x.jpg" it makes S,
            // then S/DCIM, then stops when no further slash is found; errors for folders that
            // already exist are ignored.
            for (qsizetype slash = search.size(); slash >= 0; slash = path.indexOf('/', slash + 1))
                ::mkdir(path.left(slash).constData(), 0700);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        CaseDocument doc;
        doc.pages.resize(1);
        // The case records the photo in an "alt" folder that does not exist, with the size of the
        // PNG bytes.
        doc.pages[0].places[0].file = FileNameFromBytes(root + "/alt/" + photo);
        doc.pages[0].places[0].size = bytes.size();
        QCOMPARE(MissingCasePhotos(doc).size(), 1);
        // RelocateCasePhotos returns how many photos it found; here that is the one missing photo.
        QCOMPARE(RelocateCasePhotos(doc, FileNameFromBytes(search)), 1);
        QCOMPARE(FileNameBytes(doc.pages[0].places[0].file), search + '/' + now);
        QVERIFY(MissingCasePhotos(doc).isEmpty());
    }

    void aFullDiskIsSaidOnceAndTheLastGoodFileStays()
    {
        FullDisk disk(256);
        // Without the small file system there is nothing to fill, so the test is skipped.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error()));
        m_data = disk.filePath("pictavon");
        auto w = makeWindow();
        openPhotos(*w);
        clickThumbnail(*w, 0);
        w->txtPic(0)->setText("gesichert");
        // flush saves at once; the file written now is the last good one that must survive.
        QVERIFY(w->caseKeeper().flush());
        const QString file = keptFile();
        QFile good(file);
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray saved = good.readAll();
        good.close();
        QVERIFY(disk.fill());
        // Pages the file system still hands out one at a time go too.
        for (int n = 0; n < 16 && QStorageInfo(disk.path()).bytesAvailable() > 0; ++n) {
            QFile rest(disk.filePath(QString("rest%1").arg(n)));
            if (!rest.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                break;
            // Unbuffered single-byte writes take the last free bytes until a write fails.
            while (rest.write("r", 1) == 1) {
            }
        }
        w->txtPic(0)->setText(QString(150, QChar('x')));
        // The change triggers a save on the full disk; the message it raises arrives later, so it
        // is waited for.
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].text.contains(QFileInfo(file).fileName()));
        w->txtPic(0)->setText(QString(155, QChar('y')));
        // A second failed save must not raise a second message.
        w->caseKeeper().flush();
        QCOMPARE(m_messages.size(), 1); // said once
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), saved);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no stray file
        // The disk is released before the last check.
        disk.release();
        QVERIFY(w->isVisible()); // the program goes on
    }

    void aCasePrintDeclaresItsEdits()
    {
        // Each edited picture of a case page says so under it, as on the one-page print.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext is not installed");
        auto w = makeWindow();
        openPhotos(*w);
        clickThumbnail(*w, 0);
        EditRecipe recipe;
        recipe.adjustments.contrast = 70;
        // Only the first picture is edited and the second page is left alone, so exactly one
        // "Bearbeitet: Kontrast" line is expected.
        w->Slots.setEdited(0, w->Slots.picture(0), w->Slots.picture(0), recipe);
        windowKey(*w, Qt::Key_Return, Qt::ControlModifier);
        clickThumbnail(*w, 1);
        windowKey(*w, Qt::Key_Return, Qt::ControlModifier);
        const QString pdf = m_dir->filePath("fall.pdf");
        w->printer().setOutputFormat(QPrinter::PdfFormat);
        w->printer().setOutputFileName(pdf);
        // Yes answers any question the print asks before it starts.
        m_answer = MsgResult::Yes;
        windowKey(*w, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier); // "Fall drucken …"
        QVERIFY(QFileInfo(pdf).size() > 0);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QCOMPARE(out.count(QString::fromUtf8("Bearbeitet: Kontrast")), 1);
        QVERIFY(out.contains("Seite 1 von 2") && out.contains("Seite 2 von 2"));
        // The file names the case: its title is the first description (no claim number is printed).
        QProcess info;
        info.start("pdfinfo", {pdf});
        QVERIFY(info.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Title:\\s+Bild 1.jpg")));
    }

    void savesAreNeverHalfWritten()
    {
        // A kill at any moment of the saves leaves a case file that reads.
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The variable makes the relaunched binary run keepChanging on m_data instead of the
            // tests (see main).
            env.insert("CASE_KEEPING_CHILD", m_data);
            child.setProcessEnvironment(env);
            // The child is this same test binary.
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            // Waits for the child's "running" line, so that saves are already under way before the
            // kill.
            QVERIFY(child.waitForReadyRead(20000));
            // The delay of 5 to 119 ms lands the kill at a different moment of the saves in each
            // round.
            QTest::qWait(int(QRandomGenerator::global()->bounded(5, 120))); // kills at random moments
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            CaseDocument doc;
            const QString file = keptFile();
            // Whatever moment the kill hit, the current case file reads without error.
            QCOMPARE(ReadCaseFile(file, doc), QString());
            // Nothing but case files: a save cut short leaves no temporary file behind.
            const QStringList all = QDir(m_data + "/cases").entryList(QDir::Files | QDir::Hidden);
            // Every file in the cases folder ends in ".json", including hidden ones, so no
            // temporary file was left behind.
            QCOMPARE(all.filter(QRegularExpression("\\.json$")).size(), all.size());
        }
    }
};

int main(int argc, char* argv[])
{
    // In the child only keepChanging runs, and no test is executed; a QGuiApplication is used
    // there.
    if (qEnvironmentVariableIsSet("CASE_KEEPING_CHILD")) {
        QGuiApplication app(argc, argv);
        return keepChanging(qEnvironmentVariable("CASE_KEEPING_CHILD"));
    }
    QApplication app(argc, argv);
    TestCaseKeeping test;
    const int result = QTest::qExec(&test, argc, argv);
    // Called after all tests have run and their windows are gone.
    Work::shutdown();
    return result;
}
#include "test_casekeeping.moc"
