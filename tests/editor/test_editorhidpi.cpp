// The editor on a screen with two device pixels per pixel: the copy that the
// steps of a slider drag are computed on has the result view's size in device
// pixels, so the view stays as sharp as the screen can show it.
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestEditorHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void dragStepsUseDevicePixels();
};

void TestEditorHiDpi::dragStepsUseDevicePixels()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("slots");
    QSettings settings(dir.filePath("Pictavon.ini"), QSettings::IniFormat);
    frmThumb main(settings, dir.filePath("slots"));
    SetMsgBoxHandler([](const MsgBoxCall&) { return MsgResult::Ok; });

    QImage photo(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / photo.width(), y * 255 / photo.height(), 128));
    const QString path = dir.filePath("photo.png");
    QVERIFY(photo.save(path, "PNG"));
    const LoadResult loaded = LoadPicture(path);
    QVERIFY(loaded.ok());
    main.Pic(0)->setPicture(loaded.picture);

    const QList<QWidget*> before = QApplication::topLevelWidgets();
    main.OpenEditor(0);
    QPointer<frmBearbeitung> e;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmBearbeitung*>(w); f && !before.contains(w))
            e = f;
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QCOMPARE(e->PicErgebnis()->devicePixelRatioF(), 2.0);
    QVERIFY(QTest::qWaitFor([&e] { return !e->fullSizePending(); }, 10000));

    QScrollBar* bar = e->HScrollSaturation();
    bar->setSliderDown(true);
    bar->setSliderPosition(12000);
    const QSize view = e->PicErgebnis()->areaPixels();
    QVERIFY(!view.isEmpty());
    QCOMPARE(e->viewCopySize().width(), 2 * view.width());
    QCOMPARE(e->viewCopySize().height(), 2 * view.height());
    QCOMPARE(e->acceptedImage().size(), photo.size()); // the accepted picture is full size
    bar->setSliderDown(false);
    e->close();
    SetMsgBoxHandler({});
}

int main(int argc, char* argv[])
{
    // Two device pixels per pixel on every screen, offscreen as on a real one.
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEditorHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_editorhidpi.moc"
