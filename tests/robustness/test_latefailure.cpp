// A photo whose full-size pixels cannot be read after its click (deleted,
// replaced, unreadable): the page, the page preview and the editor never take
// its thumbnail-sized stand-in for the photo; they say which photo it is, and
// the slot keeps its description.
#include "HostileFiles.h"

#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/FileNames.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestLateFailure : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void printAndPreviewRefuseTheStandIn_data();
    void printAndPreviewRefuseTheStandIn();
    void editorClosesOnAFailedPhoto_data();
    void editorClosesOnAFailedPhoto();

private:
    // Puts the photo into the upper slot as a click does, its full decode held.
    void putHeld();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<frmThumb> m_main;
    QString m_photo;
    QSemaphore m_hold;
    QList<MsgBoxCall> m_messages;
};

void TestLateFailure::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("Pictavon.ini"), QSettings::IniFormat);
    m_main = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    m_photo = m_dir->filePath("Riss.png");
    QImage photo(2400, 1800, QImage::Format_RGB32);
    photo.fill(QColor(120, 160, 200));
    QVERIFY(photo.save(m_photo));
    m_hold.tryAcquire(m_hold.available()); // what the last test released is not this one's
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
    Work::setGate(Work::gateAt(Checkpoint::FullDecode, [this](const QString& path) {
        if (path == m_photo)
            m_hold.acquire();
    }));
}

void TestLateFailure::cleanup()
{
    m_hold.release(10);
    Work::setGate({});
    QList<QPointer<QWidget>> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmBearbeitung*>(w))
            editors << w;
    qDeleteAll(editors);
    m_main.reset();
    m_settings.reset();
    hostile::removeTree(QFile::encodeName(m_dir->path())); // names that are not UTF-8 included
    m_dir.reset();
    SetMsgBoxHandler({});
}

void TestLateFailure::putHeld()
{
    QImage thumb(160, 120, QImage::Format_RGB32);
    thumb.fill(QColor(120, 160, 200));
    const LoadResult r = LoadPictureForView(m_photo, QSize(300, 225), thumb);
    QVERIFY(r.ok());
    QVERIFY(!r.picture.ready());
    m_main->Slots.put(0, r.picture, m_photo, QStringLiteral("Riss über dem Fenster"));
}

namespace
{
// What happens to the photo: deleted, replaced by a photo of another size, or
// cut off after its header, each after its click; cut off already when it was
// clicked (unchanged since, so merely unreadable); after its click another
// picture of the same size written into it, its bytes kept but its time
// changed, or another file of the same pixel size, byte size and time renamed
// into its place.
enum class Fault { Deleted, Replaced, CutOffLater, CutOff, SamePixelSize, Touched, SwappedIn };

using hostile::writeRaw;

// Uncompressed: pictures of one pixel size give files of one byte size.
QByteArray storedPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

QByteArray png(const QImage& image)
{
    return hostile::encoded(image, "PNG");
}
} // namespace

void TestLateFailure::printAndPreviewRefuseTheStandIn_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("name"); // the photo's file name, as bytes
    const QByteArray plain("Riss.png"), latin1("Ri\xdf \xfc"
                                               "ber T\xfcr.png");
    QTest::newRow("print, photo deleted") << false << int(Fault::Deleted) << plain;
    QTest::newRow("print, photo replaced") << false << int(Fault::Replaced) << plain;
    QTest::newRow("preview, photo deleted") << true << int(Fault::Deleted) << plain;
    QTest::newRow("print, photo cut off") << false << int(Fault::CutOff) << plain;
    // Names that are not UTF-8 are looked at by their bytes, never taken for gone.
    QTest::newRow("print, Latin-1 name, cut off") << false << int(Fault::CutOff) << latin1;
    QTest::newRow("print, Latin-1 name, replaced") << false << int(Fault::Replaced) << latin1;
    QTest::newRow("preview, Latin-1 name, deleted") << true << int(Fault::Deleted) << latin1;
    QTest::newRow("print, name with newline, cut off")
        << false << int(Fault::CutOff) << QByteArray("Riss\n\xe4.png");
    QTest::newRow("print, name with tab, cut off")
        << false << int(Fault::CutOff) << QByteArray("Riss\t\xe4.png");
    QTest::newRow("print, name with tab, replaced")
        << false << int(Fault::Replaced) << QByteArray("Riss\t\xe4.png");
    // Another picture of the same size is told by the file, not by the header.
    QTest::newRow("print, same size, other picture") << false << int(Fault::SamePixelSize) << plain;
    QTest::newRow("preview, same size, other picture") << true << int(Fault::SamePixelSize) << plain;
    QTest::newRow("print, Latin-1 name, same size, other picture")
        << false << int(Fault::SamePixelSize) << latin1;
    QTest::newRow("print, same bytes, other time") << false << int(Fault::Touched) << plain;
    QTest::newRow("print, same sizes and time, another file") << false << int(Fault::SwappedIn) << plain;
    QTest::newRow("print, photo cut off after the click") << false << int(Fault::CutOffLater) << plain;
}

void TestLateFailure::printAndPreviewRefuseTheStandIn()
{
    QFETCH(bool, preview);
    QFETCH(int, fault);
    QFETCH(QByteArray, name);
    const QByteArray path = QFile::encodeName(m_dir->path()) + '/' + name;
    QImage photo(2400, 1800, QImage::Format_RGB32);
    photo.fill(QColor(120, 160, 200));
    if (name != "Riss.png" || Fault(fault) == Fault::SwappedIn) {
        QVERIFY(writeRaw(path, Fault(fault) == Fault::SwappedIn ? storedPng(photo) : png(photo)));
        m_photo = FileNameFromBytes(path);
    }
    if (Fault(fault) == Fault::CutOff)
        QCOMPARE(::truncate(path.constData(), 200), 0); // the header says the same size
    putHeld();
    struct stat atClick {
    };
    QCOMPARE(::stat(path.constData(), &atClick), 0);
    switch (Fault(fault)) {
    case Fault::Deleted:
        QCOMPARE(::unlink(path.constData()), 0);
        break;
    case Fault::Replaced: {
        QImage other(1000, 3000, QImage::Format_RGB32);
        other.fill(Qt::red);
        QVERIFY(writeRaw(path, png(other)));
        break;
    }
    case Fault::CutOffLater:
        QCOMPARE(::truncate(path.constData(), 200), 0);
        break;
    case Fault::CutOff:
        break;
    case Fault::SamePixelSize:
        QVERIFY(writeRaw(path, png(hostile::gradient(2400, 1800))));
        break;
    case Fault::Touched: {
        const timespec times[2] = {atClick.st_atim, {atClick.st_mtim.tv_sec - 3600, atClick.st_mtim.tv_nsec}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        break;
    }
    case Fault::SwappedIn: {
        const QByteArray other = path + ".neu";
        QVERIFY(writeRaw(other, storedPng(hostile::gradient(2400, 1800))));
        const timespec times[2] = {atClick.st_atim, atClick.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, other.constData(), times, 0), 0);
        struct stat swapped {
        };
        QCOMPARE(::stat(other.constData(), &swapped), 0);
        QCOMPARE(swapped.st_size, atClick.st_size);
        QCOMPARE(::rename(other.constData(), path.constData()), 0);
        break;
    }
    }
    // Released from inside the command's wait for the full-size pixels.
    QTimer::singleShot(50, this, [this] { m_hold.release(); });
    const QString pdf = m_dir->filePath("seite.pdf");
    m_main->printer().setOutputFormat(QPrinter::PdfFormat);
    m_main->printer().setOutputFileName(pdf);
    bool previewShown = false;
    if (preview) {
        // A preview that opened anyway is closed again, so the test cannot hang.
        QTimer::singleShot(2000, this, [&previewShown] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                previewShown = true;
                d->reject();
            }
        });
        m_main->PreviewCommand();
    } else {
        m_main->PrintCommand();
    }
    QVERIFY(!previewShown);
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(m_messages.size(), 1);
    const QString shown = DisplayFileName(FileNameFromBytes(name));
    const QString expected =
        Fault(fault) == Fault::CutOff
            ? QStringLiteral("Das Bild „%1“ konnte nicht vollständig gelesen werden.").arg(shown)
            : QStringLiteral("Das Bild „%1“ wurde inzwischen geändert oder gelöscht.").arg(shown);
    QVERIFY2(m_messages[0].text.startsWith(expected), qPrintable(m_messages[0].text));
    QCOMPARE(m_main->Slots.description(0), QStringLiteral("Riss über dem Fenster"));
    QVERIFY(m_main->Slots.picture(0).failed());
}

void TestLateFailure::editorClosesOnAFailedPhoto_data()
{
    QTest::addColumn<bool>("cutOff"); // cut off before the click, else another picture of its size after it
    QTest::addColumn<QString>("said");
    QTest::newRow("cut off at the click")
        << true << QString::fromUtf8("konnte nicht vollständig gelesen werden");
    QTest::newRow("same size, other picture")
        << false << QString::fromUtf8("wurde inzwischen geändert oder gelöscht");
}

void TestLateFailure::editorClosesOnAFailedPhoto()
{
    // Opened while the photo is still being read: when the reading fails the
    // editor says so and closes, drawing nothing onto the stand-in; opened on
    // an already failed photo it does not open at all.
    QFETCH(bool, cutOff);
    QFETCH(QString, said);
    if (cutOff)
        QCOMPARE(::truncate(QFile::encodeName(m_photo).constData(), 200), 0); // no longer readable
    putHeld();
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(0);
    QPointer<frmBearbeitung> editor;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before.contains(w))
            editor = e;
    QVERIFY(editor);
    QVERIFY(editor->fullSizePending());
    if (!cutOff)
        QVERIFY(writeRaw(QFile::encodeName(m_photo), png(hostile::gradient(2400, 1800))));
    m_hold.release(2); // the slot's decode and the editor's reading
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QString::fromUtf8("„Riss.png“ ") + said),
             qPrintable(m_messages[0].text));

    m_messages.clear();
    QTRY_VERIFY(m_main->Slots.picture(0).failed());
    const QList<QWidget*> before2 = QApplication::topLevelWidgets();
    m_main->OpenEditor(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before2.contains(w))
            QVERIFY(!e->isVisible());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_main->Slots.description(0), QStringLiteral("Riss über dem Fenster"));
}

QTEST_MAIN(TestLateFailure)
#include "test_latefailure.moc"
