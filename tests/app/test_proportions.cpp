// Every view shows a picture in its own proportions: thumbnails, both preview
// slots, the magnified view and the editor's canvas and result view draw it as
// large as their box allows, centred, and leave the rest of the box empty.
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"
#include "views/frmVollbild.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace
{

bool isRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Bounding box of the red pixels of `image` inside `box`.
QRect redBounds(const QImage& image, const QRect& box)
{
    QRect found;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isRed(image.pixelColor(x, y)))
                found |= QRect(x, y, 1, 1);
    return found;
}

QString describe(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestProportions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyViewKeepsProportions_data();
    void everyViewKeepsProportions();

private:
    // The picture drawn into `box` (pixels of `widget`) has the proportions
    // `picture`, within a pixel, fills the box in one direction and is centred.
    void checkDrawn(QWidget* widget, const QRect& box, QSize picture, const char* view);
};

void TestProportions::init()
{
    SetMsgBoxHandler([](const MsgBoxCall&) { return MsgResult::Ok; });
}

void TestProportions::cleanup()
{
    QList<QPointer<frmBearbeitung>> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w))
            editors << e;
    qDeleteAll(editors);
    SetMsgBoxHandler({});
}

void TestProportions::checkDrawn(QWidget* widget, const QRect& box, QSize picture, const char* view)
{
    const QImage shown = widget->grab().toImage();
    QCOMPARE(shown.size(), widget->size());
    // Look a pixel beyond the box as well: nothing red may leak out of it.
    const QRect drawn = redBounds(shown, box.adjusted(-1, -1, 1, 1));
    const QString what = QString("%1: drawn %2 in box %3").arg(view, describe(drawn), describe(box));
    QVERIFY2(!drawn.isEmpty() && box.contains(drawn), qPrintable(what));
    const double ratio = double(picture.width()) / picture.height();
    QVERIFY2(std::fabs(drawn.width() - drawn.height() * ratio) <= std::max(1.0, ratio) ||
                 std::fabs(drawn.height() - drawn.width() / ratio) <= 1,
             qPrintable(what));
    QVERIFY2(drawn.width() == box.width() || drawn.height() == box.height(), qPrintable(what));
    QVERIFY2(std::abs((drawn.left() - box.left()) - (box.right() - drawn.right())) <= 1, qPrintable(what));
    QVERIFY2(std::abs((drawn.top() - box.top()) - (box.bottom() - drawn.bottom())) <= 1, qPrintable(what));
}

void TestProportions::everyViewKeepsProportions_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::newRow("landscape 4:3") << QSize(800, 600);
    QTest::newRow("upright 3:4") << QSize(600, 800);
    QTest::newRow("square") << QSize(600, 600);
    QTest::newRow("16:9") << QSize(1280, 720);
    QTest::newRow("panorama 6:1") << QSize(2400, 400);
}

void TestProportions::everyViewKeepsProportions()
{
    QFETCH(QSize, picture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath("slots");
    QDir(dir.path()).mkpath("Fotos");
    QImage red(picture, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath("Fotos/Bild 1.bmp"), "BMP"));

    QSettings settings(dir.filePath("Pictavon.ini"), QSettings::IniFormat);
    frmThumb window(settings, dir.filePath("slots"));
    window.folderHook = [&dir](const QString&) { return dir.filePath("Fotos"); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OpenFolderCommand();
    ThumbnailGrid* grid = window.grid;
    QCOMPARE(grid->pictures().size(), 1);

    // The thumbnail, inside its single-line border.
    const QRect thumb = twips::toPx(grid->thumbnailRect(0).x(), grid->thumbnailRect(0).y(),
                                    grid->thumbnailRect(0).width(), grid->thumbnailRect(0).height());
    checkDrawn(grid, thumb.adjusted(1, 1, -1, -1), picture, "thumbnail");

    // Two clicks on it fill the upper and the lower slot (boxes of other proportions).
    QTest::mouseClick(grid, Qt::LeftButton, {}, thumb.center());
    QTest::mouseClick(grid, Qt::LeftButton, {}, thumb.center());
    QVERIFY(window.slotHoldsPicture(0) && window.slotHoldsPicture(1));
    for (int i = 0; i < 2; ++i)
        checkDrawn(window.Pic(i), window.Pic(i)->rect().adjusted(1, 1, -1, -1), picture,
                   i == 0 ? "upper slot" : "lower slot");

    // The magnified view, at its opening size and made tall and narrow.
    {
        frmVollbild view(window.Pic(0), window.Pic(1), &window);
        view.setModal(false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        checkDrawn(view.Pic(1), view.Pic(1)->rect().adjusted(1, 1, -1, -1), picture, "magnified view");
        view.resize(300, 700);
        QTRY_COMPARE(view.Pic(1)->width(), 300);
        checkDrawn(view.Pic(1), view.Pic(1)->rect().adjusted(1, 1, -1, -1), picture,
                   "magnified view, narrow");
    }

    // The editor: canvas and result view, inside their 2-pixel borders.
    window.OpenEditor(0);
    frmBearbeitung* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w))
            editor = e;
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    for (PictureBox* box : {editor->picMyCanvas(), editor->PicErgebnis()})
        checkDrawn(box, box->rect().adjusted(2, 2, -2, -2), picture,
                   box == editor->picMyCanvas() ? "editor canvas" : "editor result view");
    QCOMPARE(editor->ImgHidden()->size(), editor->picMyCanvas()->areaPixels());
    editor->close();
}

QTEST_MAIN(TestProportions)
#include "test_proportions.moc"
