// Fitting a picture into a box: the largest rectangle of the picture's
// proportions, centred; the rest of the box stays free.
#include "toolkit/FitRect.h"
#include "toolkit/Picture.h"

#include <QtTest>
#include <cmath>

// Checks FitCentredPx (whole pixels) and FitCentred (exact) against fixed rectangles and against
// the rules of a fit: proportions, one side filling the box, centring.
class TestFitRect : public QObject
{
    Q_OBJECT
private slots:
    void fitsAndCentres_data();
    void fitsAndCentres();
    void emptyInputsGiveTheBox();
    void pictureProportions();
};

void TestFitRect::fitsAndCentres_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("expected");
    // The landscape preview slot (460 x 231) and the grid's thumbnail box (134 x 99).
    QTest::newRow("4:3 in a wide slot")
        << QSize(4032, 3024) << QRect(1, 1, 460, 231) << QRect(77, 1, 308, 231);
    // 231 × 3/4 = 173.25 gives width 173, and the exact left edge 1 + (460 − 173.25) / 2 = 144.375
    // lands on 144.
    QTest::newRow("3:4 phone photo in a wide slot")
        << QSize(3024, 4032) << QRect(1, 1, 460, 231) << QRect(144, 1, 173, 231);
    QTest::newRow("square") << QSize(500, 500) << QRect(0, 0, 134, 99) << QRect(17, 0, 99, 99);
    QTest::newRow("16:9") << QSize(1920, 1080) << QRect(0, 0, 134, 99) << QRect(0, 12, 134, 75);
    QTest::newRow("panorama 6:1") << QSize(6000, 1000) << QRect(0, 0, 134, 99) << QRect(0, 38, 134, 22);
    QTest::newRow("exactly the box's proportions")
        << QSize(790, 650) << QRect(0, 0, 395, 325) << QRect(0, 0, 395, 325);
    // The box's height limits: 100 × 4/3 ≈ 133.3 wide, starting (400 − 133.3) / 2 ≈ 133.3 in.
    QTest::newRow("smaller than the box: enlarged")
        << QSize(40, 30) << QRect(0, 0, 400, 100) << QRect(133, 0, 133, 100);
    // 134 × 10/100000 would be 0.0134 pixels high; the result keeps a height of 1, at (99 − 1) / 2
    // = 49.
    QTest::newRow("a hair-thin panorama keeps one pixel")
        << QSize(100000, 10) << QRect(0, 0, 134, 99) << QRect(0, 49, 134, 1);
}

void TestFitRect::fitsAndCentres()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, box);
    QFETCH(QRect, expected);
    const QRect r = FitCentredPx(QSizeF(picture), box);
    QCOMPARE(r, expected);
    QVERIFY(box.contains(r));
    // Proportions within a pixel, one side filling the box, centred within a pixel.
    const double ratio = double(picture.width()) / picture.height();
    // A one-pixel rounding of the height shows up as up to `ratio` pixels of width, hence that
    // tolerance; for 6:1, 22 × 6 = 132 against 134 passes.
    QVERIFY(std::fabs(r.width() - r.height() * ratio) <= std::max(1.0, ratio) ||
            std::fabs(r.height() - r.width() / ratio) <= 1);
    QVERIFY(r.width() == box.width() || r.height() == box.height());
    // QRect::right() is left + width − 1, so both margins are counted the same way; the 4:3 case
    // has 76 on each side.
    QVERIFY(std::abs((r.left() - box.left()) - (box.right() - r.right())) <= 1);
    QVERIFY(std::abs((r.top() - box.top()) - (box.bottom() - r.bottom())) <= 1);

    // The unrounded fit must keep the proportions and the box's centre exactly.
    const QRectF f = FitCentred(QSizeF(picture), QRectF(box));
    QVERIFY(std::fabs(f.width() / f.height() - ratio) < 1e-9);
    QVERIFY(std::fabs(f.center().x() - QRectF(box).center().x()) < 1e-9);
    QVERIFY(std::fabs(f.center().y() - QRectF(box).center().y()) < 1e-9);
}

// A picture with no area, or a box with no width, returns the box unchanged.
void TestFitRect::emptyInputsGiveTheBox()
{
    QCOMPARE(FitCentredPx(QSizeF(), QRect(3, 4, 50, 60)), QRect(3, 4, 50, 60));
    QCOMPARE(FitCentredPx(QSizeF(0, 10), QRect(3, 4, 50, 60)), QRect(3, 4, 50, 60));
    QCOMPARE(FitCentredPx(QSizeF(10, 10), QRect(3, 4, 0, 60)), QRect(3, 4, 0, 60));
    QCOMPARE(FitCentred(QSizeF(), QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
}

void TestFitRect::pictureProportions()
{
    // An empty picture has no proportions; a raster one has its pixel size.
    QVERIFY(PictureProportions(Picture()).isEmpty());
    QCOMPARE(PictureProportions(Picture::fromImage(QImage(30, 40, QImage::Format_RGB32))), QSizeF(30, 40));
    // A drawing's proportions are those of its declared size.
    struct Blank : VectorGraphic {
        void paint(QPainter&, const QRectF&) const override {}
    };
    QCOMPARE(PictureProportions(Picture::fromVector(std::make_shared<Blank>(), 21000, 2970)),
             QSizeF(21000, 2970));
}

QTEST_GUILESS_MAIN(TestFitRect)
#include "test_fitrect.moc"
