// Thumbnails on a high-density screen (two device pixels per pixel, set with
// QT_SCALE_FACTOR before the application starts): the grid makes its
// thumbnails at the box's device-pixel size, so they are sharp; the camera's
// 160 x 120 embedded thumbnail is too small for that and only stands in until
// the photo is decoded.
#include "ExifJpegFixture.h"
#include "app/frmThumb.h"
#include "browser/FolderReader.h"
#include "browser/ThumbnailGrid.h"
#include "toolkit/FitRect.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace fixture;

class TestThumbnailHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void thumbnailsAtDevicePixelSize();
};

void TestThumbnailHiDpi::thumbnailsAtDevicePixelSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkdir("slots");
    QSettings settings(dir.filePath("pictavon.ini"), QSettings::IniFormat);
    SetMsgBoxHandler([](const MsgBoxCall&) { return MsgResult::Ok; });
    const auto unhandle = qScopeGuard([] { SetMsgBoxHandler({}); });
    frmThumb w(settings, dir.filePath("slots"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.grid->devicePixelRatioF(), 2.0);
    // The inner box (136 x 101 pixels less the border) in device pixels.
    const QSize box(2 * (twips::toPxX(2040) - 2), 2 * (twips::toPxY(1515) - 2));
    QCOMPARE(w.grid->thumbnailBoxPx(), box);

    // 30 photos straight from a camera (blue) with their 160 x 120 thumbnails (red).
    const QString folder = dir.filePath("kamera");
    QDir().mkpath(folder);
    const QByteArray file =
        jpegWithExif(filled(1600, 1200, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, "Ver.1.0");
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(folder + QString("/IMG_%1.JPG").arg(i, 4, 10, QChar('0')), file));
    QSemaphore permits; // the refresh waits until the stand-ins are seen
    Work::setGate(Work::gateAt(Checkpoint::ThumbnailTake, [&permits](const QString&) { permits.acquire(); }));
    const auto unhook = qScopeGuard([&permits] {
        permits.release(1000);
        ThumbnailRefiner::waitForAll();
        Work::setGate({});
    });
    QSignalSpy finished(w.grid, &ThumbnailGrid::refreshFinished);
    w.folderHook = [folder](const QString&) { return folder; };
    w.toolButton(1)->trigger();
    QCOMPARE(w.grid->pictures().size(), 30);

    const QSize fitted = FitCentredPx(QSizeF(1600, 1200), QRect(QPoint(0, 0), box)).size();
    QVERIFY(fitted.width() > 160 && fitted.height() > 120);
    auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    auto isRed = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
    // In view: decoded at the device-pixel size while the folder was read.
    const auto [first, last] = w.grid->thumbnailsInView();
    QCOMPARE(first, 0);
    QVERIFY(last >= 2 && last < 27);
    for (int i = 0; i <= last; ++i) {
        QVERIFY(!w.grid->thumbnailFromExif(i));
        QCOMPARE(w.grid->thumbnailImage(i).size(), fitted);
        QVERIFY(isBlue(w.grid->thumbnailImage(i).pixelColor(fitted.width() / 2, fitted.height() / 2)));
    }
    // Out of view: the camera's thumbnail enlarged stands in, then the photo replaces it.
    for (int i = last + 1; i < 30; ++i) {
        QVERIFY(w.grid->thumbnailFromExif(i));
        QCOMPARE(w.grid->thumbnailImage(i).size(), fitted);
        QVERIFY(isRed(w.grid->thumbnailImage(i).pixelColor(fitted.width() / 2, fitted.height() / 2)));
    }
    permits.release(1000);
    QVERIFY(finished.wait(30000) || finished.count() == 1);
    for (int i = 0; i < 30; ++i) {
        QVERIFY(!w.grid->thumbnailFromExif(i));
        QCOMPARE(w.grid->thumbnailImage(i).size(), fitted);
        QVERIFY(isBlue(w.grid->thumbnailImage(i).pixelColor(fitted.width() / 2, fitted.height() / 2)));
    }

    // Painted one device pixel for one thumbnail pixel: a grab of the grid at its
    // device pixel ratio shows the thumbnail's box at the thumbnail's size.
    const QImage shot = w.grid->grab().toImage();
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    const QRect r = w.grid->thumbnailRect(0);
    const QRect px = twips::toPx(r.x(), r.y(), r.width(), r.height());
    QCOMPARE(2 * (px.width() - 2), box.width());
    QVERIFY(isBlue(shot.pixelColor(2 * px.center().x(), 2 * px.center().y())));
}

int main(int argc, char* argv[])
{
    // Before the application exists: the scale applies to every screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestThumbnailHiDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_thumbnailhidpi.moc"
