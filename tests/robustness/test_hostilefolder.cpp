// The real main window on a hostile folder: empty, truncated and disguised
// files, absurd headers, broken metafiles, a file that vanishes, links, a pipe
// and awkward names. Reading completes, every listed file gets its place,
// clicks, the editor, the magnified view and printing behave as for any empty
// or invalid picture, and nothing in the folder is ever written.
#include "HostileFiles.h"

#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "session/SlotFileWriter.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"
#include "views/frmVollbild.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace hostile;

namespace
{

// What a file of the hostile folder is expected to be.
enum class Kind {
    Picture,   // loads into a slot, has a thumbnail
    NoPicture, // never loads, empty thumbnail
    Damaged,   // may load partly; whatever the loader says, the window follows
};

struct HostileFile {
    QByteArray name; // raw bytes
    QByteArray content;
    Kind kind;
};

// The name as the grid shows it: "�" for each byte that is not UTF-8.
QString nameOf(const QByteArray& raw)
{
    return DisplayFileName(FileNameFromBytes(raw));
}

} // namespace

class TestHostileFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readingCompletes();
    void fileVanishedAfterListing();
    void clickEveryThumbnail();
    void commandsOnEmptySlots();
    void userFolderIsNeverWritten();

private:
    std::unique_ptr<frmThumb> makeWindow();
    void openFolder(frmThumb& w);
    void click(frmThumb& w, int i);
    int indexOf(frmThumb& w, const QByteArray& raw) const;
    Kind kindOf(const QString& caption) const;
    frmBearbeitung* openEditor(frmThumb& w, int slot);
    // Runs the magnified view; returns the pictures it showed, then closes it.
    QList<Picture> magnify(frmThumb& w);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QString m_folder;
    QList<HostileFile> m_files;
    QList<MsgBoxCall> m_messages;
    MsgResult m_answer = MsgResult::Yes;
};

void TestHostileFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    QDir(m_dir->path()).mkdir("Fotos");
    QDir(m_dir->path()).mkdir("Ausgabe");
    m_folder = m_dir->filePath("Fotos");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    m_answer = MsgResult::Yes;
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        return call.buttons == MsgButtons::YesNo ? m_answer : MsgResult::Ok;
    });

    const QByteArray jpeg = encoded(gradient(64, 48), "JPEG");
    const QByteArray bmp = encoded(gradient(40, 30), "BMP");
    const QByteArray gif = tinyGif();
    m_files = {
        {"Gutes Foto.jpg", jpeg, Kind::Picture},
        {"leer.jpg", {}, Kind::NoPicture},
        {"abgeschnitten.jpg", jpeg.left(jpeg.size() / 2), Kind::Damaged},
        {"abgeschnitten.gif", gif.left(20), Kind::Damaged},
        {"abgeschnitten.bmp", bmp.left(54 + 200), Kind::Damaged},
        {"nur Text.bmp", "Dies ist kein Bild, nur eine Notiz.\n", Kind::NoPicture},
        {"PNG verkleidet.jpg", encoded(gradient(30, 20), "PNG"), Kind::Picture},
        {"riesig.bmp", bmpHeader(100000, 100000, 64), Kind::NoPicture},
        {"kaputt.wmf", brokenWmf(), Kind::Damaged},
        {"kaputt.emf", brokenEmf(), Kind::Damaged},
        {"Schäden Über Ölfleck.bmp", bmp, Kind::Picture},
        {"Zitat \"eins\" 'zwei'.jpg", jpeg, Kind::Picture},
        {"Zeile\nUmbruch.gif", gif, Kind::Picture},
        {"  Leerzeichen  .JPG", jpeg, Kind::Picture},
        {"ungültig \xff\xfe.jpg", jpeg, Kind::Picture}, // not UTF-8
        {"gesperrt.jpg", jpeg, geteuid() == 0 ? Kind::Picture : Kind::NoPicture},
    };
    const QByteArray folder = QFile::encodeName(m_folder);
    for (const HostileFile& f : m_files) {
        const QByteArray path = folder + "/" + f.name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        QCOMPARE(::write(fd, f.content.constData(), size_t(f.content.size())), ssize_t(f.content.size()));
        ::close(fd);
    }
    // Without read permission: root reads it all the same, so there it is a picture.
    QCOMPARE(::chmod((folder + "/gesperrt.jpg").constData(), 0), 0);
    QVERIFY(QDir(m_folder).mkdir("Unterordner"));
    QVERIFY(QDir(m_folder).mkdir("Ordner.jpg")); // a folder with a picture's name
    QVERIFY(QFile::link(m_folder + "/Unterordner", m_folder + "/Verknüpfung zum Ordner.jpg"));
    QVERIFY(QFile::link(m_folder + "/gibt es nicht.jpg", m_folder + "/verwaist.jpg"));
    QVERIFY(QFile::link(m_folder + "/Gutes Foto.jpg", m_folder + "/Verweis.jpg"));
    // A named pipe: opening it for reading would wait for a writer for ever.
    QCOMPARE(::mkfifo((folder + "/Rohr.jpg").constData(), 0644), 0);
    m_files.append({"Verweis.jpg", jpeg, Kind::Picture});
}

void TestHostileFolder::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w))
            delete e;
    SetMsgBoxHandler({});
    SetProgramPointer(PointerKind::Default);
    if (m_dir)
        ::chmod(QFile::encodeName(m_folder + "/gesperrt.jpg").constData(), 0644);
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<frmThumb> TestHostileFolder::makeWindow()
{
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

void TestHostileFolder::openFolder(frmThumb& w)
{
    const QString folder = m_folder;
    w.folderHook = [folder](const QString&) { return folder; };
    w.toolButton(1)->trigger();
}

void TestHostileFolder::click(frmThumb& w, int i)
{
    const QRect r = w.grid->thumbnailRect(i);
    QTest::mouseClick(w.grid, Qt::LeftButton, Qt::NoModifier,
                      twips::toPx(r.x(), r.y(), r.width(), r.height()).center());
}

int TestHostileFolder::indexOf(frmThumb& w, const QByteArray& raw) const
{
    const PictureList& list = w.grid->pictures();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].caption == nameOf(raw))
            return i;
    return -1;
}

Kind TestHostileFolder::kindOf(const QString& caption) const
{
    for (const HostileFile& f : m_files)
        if (nameOf(f.name) == caption)
            return f.kind;
    return Kind::Damaged;
}

frmBearbeitung* TestHostileFolder::openEditor(frmThumb& w, int slot)
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    w.OpenEditor(slot);
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(t); e && !before.contains(t))
            return e;
    return nullptr;
}

QList<Picture> TestHostileFolder::magnify(frmThumb& w)
{
    // The view is modal: a timer looks for it while it runs and closes it.
    QList<Picture> shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = qobject_cast<frmVollbild*>(QApplication::activeModalWidget());
        if (!view)
            return;
        poll.stop();
        shown << view->Pic(1)->picture();
        if (view->cmdPic->isEnabled()) {
            QTest::mouseClick(view->cmdPic, Qt::LeftButton);
            shown << view->Pic(1)->picture();
        }
        view->reject();
    });
    poll.start();
    w.MagnifierCommand();
    poll.stop();
    return shown;
}

void TestHostileFolder::readingCompletes()
{
    auto w = makeWindow();
    openFolder(*w);
    QVERIFY(m_messages.isEmpty());

    // Listed: the regular files and the link to one, the name that is not
    // UTF-8 too; not the folder, the folder link, the dangling link or the pipe.
    const QStringList listed = w->File.files();
    for (const HostileFile& f : m_files)
        QVERIFY2(listed.contains(FileNameFromBytes(f.name)), f.name.constData());
    for (const char* absent : {"Ordner.jpg", "Verknüpfung zum Ordner.jpg", "verwaist.jpg", "Rohr.jpg"})
        QVERIFY2(!listed.contains(QString::fromUtf8(absent)), absent);

    // Every listed file has its place, caption and thumbnail slot.
    const int n = w->File.ListCount();
    QCOMPARE(w->grid->pictures().size(), n);
    QCOMPARE(w->grid->thumbnailCount(), n);
    QCOMPARE(w->panel(6)->text(), QString::number(n));
    QSet<QPair<int, int>> places;
    for (int i = 0; i < n; ++i) {
        const PictureEntry& e = w->grid->pictures()[i];
        QCOMPARE(e.caption, DisplayFileName(listed[i]));
        QCOMPARE(e.path, m_folder + "/" + listed[i]);
        QCOMPARE(w->grid->captionText(i), e.caption);
        QVERIFY(w->grid->thumbnailVisible(i));
        QVERIFY(w->grid->captionVisible(i));
        const QRect r = w->grid->thumbnailRect(i);
        QVERIFY(!places.contains({r.x(), r.y()}));
        places.insert({r.x(), r.y()});
        const Kind kind = kindOf(e.caption);
        const QImage thumb = w->grid->thumbnailImage(i);
        if (kind == Kind::Picture)
            QVERIFY2(!thumb.isNull(), qPrintable(e.caption));
        else if (kind == Kind::NoPicture)
            QVERIFY2(thumb.isNull(), qPrintable(e.caption));
        else if (!LoadPicture(e.path).ok()) // damaged: no thumbnail for what does not load
            QVERIFY2(thumb.isNull(), qPrintable(e.caption));
    }
    QCOMPARE(LoadPicture(m_folder + "/riesig.bmp").status, LoadStatus::TooLarge);
    QCOMPARE(LoadPicture(m_folder + "/leer.jpg").status, LoadStatus::InvalidPicture);
    QCOMPARE(LoadPicture(m_folder + "/Rohr.jpg").status == LoadStatus::Ok, false);

    // The header claiming 100000 × 100000 pixels was never decoded (40 GB).
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QVERIFY2(usage.ru_maxrss < 1536L * 1024, qPrintable(QString("peak %1 MB").arg(usage.ru_maxrss / 1024)));
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
}

void TestHostileFolder::fileVanishedAfterListing()
{
    // Deleted between the listing and the reading: its place stays, empty.
    const QString vanishing = "verschwindet.jpg";
    QVERIFY(QFile::copy(m_folder + "/Gutes Foto.jpg", m_folder + "/" + vanishing));
    auto w = makeWindow();
    w->File.setPath(m_folder);
    const int n = w->File.ListCount();
    QVERIFY(w->File.files().contains(vanishing));
    QVERIFY(QFile::remove(m_folder + "/" + vanishing));
    w->ClearThumbnails();
    w->LoadThumbnails();
    QCOMPARE(w->grid->thumbnailCount(), n);
    const int k = w->File.files().indexOf(vanishing);
    QCOMPARE(w->grid->captionText(k), vanishing);
    QVERIFY(w->grid->thumbnailImage(k).isNull());
    QVERIFY(!w->grid->thumbnailImage(indexOf(*w, "Gutes Foto.jpg")).isNull());

    // A click on it leaves the slot as it was.
    click(*w, indexOf(*w, "Gutes Foto.jpg"));
    const Picture upper = w->Pic(0)->picture();
    QVERIFY(w->slotHoldsPicture(0));
    w->bolLowerNext = false;
    click(*w, k);
    QCOMPARE(w->Pic(0)->picture().Handle(), upper.Handle());
    QCOMPARE(w->txtPic(0)->text(), QString("Gutes Foto.jpg"));

    // Vanished after the reading too: the click finds nothing and changes nothing.
    const int good = indexOf(*w, "Verweis.jpg");
    QVERIFY(QFile::remove(m_folder + "/Gutes Foto.jpg")); // the link now dangles
    w->bolLowerNext = false;
    click(*w, good);
    QCOMPARE(w->Pic(0)->picture().Handle(), upper.Handle());
    // Each click said, once, that its file is gone.
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[0].text,
             QString::fromUtf8("Die Datei „%1“ ist nicht mehr vorhanden.").arg(vanishing));
    QCOMPARE(m_messages[1].text, QString::fromUtf8("Die Datei „Verweis.jpg“ ist nicht mehr vorhanden."));
}

void TestHostileFolder::clickEveryThumbnail()
{
    auto w = makeWindow();
    openFolder(*w);
    const PictureList list = w->grid->pictures();
    QString pdfFolder = m_dir->filePath("Ausgabe");
    int pages = 0;
    for (int k = 0; k < list.size(); ++k) {
        const int s = w->bolLowerNext ? 1 : 0;
        const quintptr before = w->Pic(s)->picture().Handle();
        const QString beforeText = w->txtPic(s)->text();
        const LoadResult r = LoadPicture(list[k].path);
        const Kind kind = kindOf(list[k].caption);
        if (kind == Kind::Picture)
            QVERIFY2(r.ok(), qPrintable(list[k].caption));
        if (kind == Kind::NoPicture)
            QVERIFY2(!r.ok(), qPrintable(list[k].caption));
        click(*w, k);
        QCOMPARE(w->bolLowerNext, s == 0); // the next click goes to the other slot either way
        if (!r.ok()) {
            // Not a picture: the slot keeps its picture and its text.
            QCOMPARE(w->Pic(s)->picture().Handle(), before);
            QCOMPARE(w->txtPic(s)->text(), beforeText);
            continue;
        }
        QVERIFY(w->slotHoldsPicture(s));
        QCOMPARE(w->Pic(s)->picture().Width(), r.picture.Width());
        QCOMPARE(w->txtPic(s)->text(), list[k].caption.left(160));

        // The editor on it: draw a rectangle, move a slider, accept.
        QPointer<frmBearbeitung> e = openEditor(*w, s);
        QVERIFY2(e, qPrintable(list[k].caption));
        e->mnuObject(0)->trigger();
        const QPoint a(e->picMyCanvas()->width() / 4, e->picMyCanvas()->height() / 4);
        QTest::mousePress(e->picMyCanvas(), Qt::LeftButton, {}, a);
        QTest::mouseMove(e->picMyCanvas(), a * 2);
        QTest::mouseRelease(e->picMyCanvas(), Qt::LeftButton, {}, a * 2);
        e->HScrollBrightness()->setValue(e->HScrollBrightness()->value() + 10);
        QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
        QTRY_VERIFY(e.isNull());
        QVERIFY2(w->slotHoldsPicture(s), qPrintable(list[k].caption));

        // The magnified view shows what the slots hold.
        const QList<Picture> shown = magnify(*w);
        QVERIFY(!shown.isEmpty());
        for (const Picture& p : shown)
            QVERIFY(p.Handle() == w->Pic(0)->picture().Handle() ||
                    p.Handle() == w->Pic(1)->picture().Handle());

        // And the page prints.
        const QString pdf = QString("%1/seite%2.pdf").arg(pdfFolder).arg(k);
        w->printer().setOutputFormat(QPrinter::PdfFormat);
        w->printer().setOutputFileName(pdf);
        w->PrintCommand();
        QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(list[k].caption));
        ++pages;
    }
    QVERIFY(pages >= 7); // the sure pictures; damaged ones that load partly come on top
    // Besides one word for each file that gives no picture, only the print
    // questions were asked: no failure anywhere.
    // (A small photo's note that it prints blurred comes before its question.)
    int told = 0, notes = 0;
    for (const MsgBoxCall& m : m_messages) {
        if (m.text.startsWith(QString::fromUtf8("Die Datei „")))
            ++told;
        else if (m.text.contains(" ppi gedruckt und kann unscharf aussehen."))
            ++notes;
        else
            QCOMPARE(m.text, QString("Bild jetzt drucken?"));
    }
    QCOMPARE(m_messages.size() - told - notes, pages);
    QCOMPARE(told, int(list.size()) - pages);
}

void TestHostileFolder::commandsOnEmptySlots()
{
    // Only what is not a picture clicked: the slots stay empty, and the
    // commands that need a picture say so or do nothing.
    auto w = makeWindow();
    openFolder(*w);
    for (const char* name : {"leer.jpg", "nur Text.bmp", "riesig.bmp"}) {
        const int k = indexOf(*w, name);
        QVERIFY2(k >= 0, name);
        click(*w, k);
    }
    QVERIFY(!w->slotHoldsPicture(0));
    QVERIFY(!w->slotHoldsPicture(1));
    QVERIFY(!openEditor(*w, 0));
    QVERIFY(!openEditor(*w, 1));
    QTest::mouseDClick(w->Pic(0), Qt::LeftButton);
    QVERIFY(!openEditor(*w, 0));

    // One word for each click.
    QCOMPARE(m_messages.size(), 3);
    QCOMPARE(
        m_messages[0].text,
        QString::fromUtf8("Die Datei „leer.jpg“ ist beschädigt oder leer und kann nicht angezeigt werden."));
    QCOMPARE(m_messages[1].text,
             QString::fromUtf8("Die Datei „nur Text.bmp“ ist beschädigt oder leer und kann "
                               "nicht angezeigt werden."));
    QCOMPARE(m_messages[2].text,
             QString::fromUtf8("Die Datei „riesig.bmp“ ist zu groß und kann nicht angezeigt werden."));
    m_messages.clear();

    QVERIFY(magnify(*w).isEmpty());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QString::fromUtf8("Kein Bild zum Vergrößern!"));

    const QString pdf = m_dir->filePath("Ausgabe/leer.pdf");
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(pdf);
    w->PrintCommand();
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[1].text, QString("Kein Bild zum Drucken!"));
    QVERIFY(!QFile::exists(pdf));
}

void TestHostileFolder::userFolderIsNeverWritten()
{
    // A whole session: open, click, edit, accept, swap, magnify, print, open
    // again, close. Every file in the folder is as it was, none was added.
    const QByteArray folder = QFile::encodeName(m_folder);
    const Snapshot before = snapshot(folder);
    QVERIFY(before.size() >= m_files.size());
    {
        auto w = makeWindow();
        openFolder(*w);
        const PictureList list = w->grid->pictures();
        for (int k = 0; k < list.size(); ++k)
            click(*w, k);
        for (int slot = 0; slot < 2; ++slot) {
            if (!w->slotHoldsPicture(slot))
                continue;
            QPointer<frmBearbeitung> e = openEditor(*w, slot);
            QVERIFY(e);
            e->mnuObject(0)->trigger();
            QTest::mousePress(e->picMyCanvas(), Qt::LeftButton, {}, QPoint(20, 20));
            QTest::mouseMove(e->picMyCanvas(), QPoint(80, 60));
            QTest::mouseRelease(e->picMyCanvas(), Qt::LeftButton, {}, QPoint(80, 60));
            e->HScrollSaturation()->setValue(e->HScrollSaturation()->maximum());
            QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
            QTRY_VERIFY(e.isNull());
        }
        slotfiles::WaitFor(w->SlotTempFile(0)); // written in the background after accept
        QVERIFY(QFile::exists(w->SlotTempFile(0)));
        QTest::mouseClick(w->cmdTauschen, Qt::LeftButton);
        magnify(*w);
        w->printer().setOutputFormat(QPrinter::PdfFormat);
        w->printer().setOutputFileName(m_dir->filePath("Ausgabe/sitzung.pdf"));
        w->PrintCommand();
        QVERIFY(QFileInfo(m_dir->filePath("Ausgabe/sitzung.pdf")).size() > 0);
        openFolder(*w); // read again
        w->close();
    }
    const Snapshot after = snapshot(folder);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), it.key().constData());
    // The slot files went where they belong and are gone at shutdown.
    QVERIFY(QDir(m_dir->filePath("slots")).isEmpty());
}

QTEST_MAIN(TestHostileFolder)
#include "test_hostilefolder.moc"
