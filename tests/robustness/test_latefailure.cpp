// A photo whose full-size pixels cannot be read after its click (deleted,
// replaced, unreadable): the page, the page preview and the editor never take
// its thumbnail-sized stand-in for the photo; they say which photo it is, and
// the slot keeps its description.
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestLateFailure : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void printAndPreviewRefuseTheStandIn_data();
    void printAndPreviewRefuseTheStandIn();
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

void TestLateFailure::printAndPreviewRefuseTheStandIn_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("deleted"); // otherwise replaced by a photo of another size
    QTest::newRow("print, photo deleted") << false << true;
    QTest::newRow("print, photo replaced") << false << false;
    QTest::newRow("preview, photo deleted") << true << true;
}

void TestLateFailure::printAndPreviewRefuseTheStandIn()
{
    QFETCH(bool, preview);
    QFETCH(bool, deleted);
    putHeld();
    if (deleted) {
        QVERIFY(QFile::remove(m_photo));
    } else {
        QImage other(1000, 3000, QImage::Format_RGB32);
        other.fill(Qt::red);
        QVERIFY(other.save(m_photo));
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
    QVERIFY2(m_messages[0].text.startsWith("Das Bild „Riss.png“ wurde inzwischen geändert oder gelöscht."),
             qPrintable(m_messages[0].text));
    QCOMPARE(m_main->Slots.description(0), QStringLiteral("Riss über dem Fenster"));
    QVERIFY(m_main->Slots.picture(0).failed());
}

void TestLateFailure::editorClosesOnAFailedPhoto()
{
    // Opened while the photo is still being read: when the reading fails the
    // editor says so and closes, drawing nothing onto the stand-in; opened on
    // an already failed photo it does not open at all.
    putHeld();
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(0);
    QPointer<frmBearbeitung> editor;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before.contains(w))
            editor = e;
    QVERIFY(editor);
    QVERIFY(editor->fullSizePending());
    {
        QFile f(m_photo);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.resize(200); // cut off: no longer readable
    }
    m_hold.release(2); // the slot's decode and the editor's reading
    QTRY_VERIFY(editor.isNull());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].text.contains("„Riss.png“ konnte nicht vollständig gelesen werden"));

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
