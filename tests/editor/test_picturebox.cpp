// The toolkit's picture box: invert mode restores exactly, box outlines and
// fills in pixels, kept versus screen-only drawing, stretched pictures and
// mouse positions in twips.
#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{

// A picture whose neighbouring pixels all differ, so any change shows.
Picture noisePicture(int w, int h)
{
    // Each pixel takes the next value of a fixed-seed linear congruential sequence, so every call
    // with the same size gives the same picture, and two boxes built from it start out pixel for
    // pixel equal.
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The multiply and add are done on quint32, so they wrap modulo 2^32, which is defined
            // behaviour for unsigned integers.
            seed = seed * 1103515245u + 12345u;
            // Shifting right by 8 keeps the upper 24 bits of the seed as the RGB value, and the
            // alpha byte is forced to opaque.
            img.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    return Picture::fromImage(img);
}

// A picture in one flat colour, so that a single changed pixel can be told from the background by
// its exact value.
Picture plainPicture(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return Picture::fromImage(img);
}

// Converts pixels to twips along x. PictureBox's drawing methods and mouse signals work in twips,
// so the tests write their positions in pixels and pass them through tx and ty.
double tx(double px)
{
    return px * twips::perPixelX();
}
double ty(double px)
{
    return px * twips::perPixelY();
}

// A box of 40 × 30 pixels of drawing area (no border) over `picture`.
struct Box {
    // The box under test; the test reads its state through image() and screenImage().
    PictureBox box;
    explicit Box(const Picture& picture, QSize area = QSize(40, 30))
    {
        // With no border the drawing area is the whole widget, so resize(area) makes the area
        // exactly `area` and twip positions map straight to image pixels.
        box.setBorderStyle(0);
        box.resize(area);
        // The picture is painted with AutoRedraw on, so it becomes the persistent image.
        // AutoRedraw is then switched off, so later drawing is screen-only unless a test turns it
        // back on.
        box.setAutoRedraw(true);
        box.PaintPicture(picture, 0, 0, tx(area.width()), ty(area.height()));
        box.setAutoRedraw(false);
    }
};

} // namespace

class TestPictureBox : public QObject
{
    Q_OBJECT
private slots:
    void invertTwiceRestores_data();
    void invertTwiceRestores();
    void boxOutlineReachesHalfThePenBeyond();
    void solidBoxFillsTheInside();
    void fillBoxAreaEqualsLoopOfOutlines_data();
    void fillBoxAreaEqualsLoopOfOutlines();
    void keptAndScreenOnlyDrawing();
    void clsWithAutoRedrawGoesBackToTheBackground();
    void paintPictureStretches();
    void autoSizeTakesThePictureWithoutChangingIt();
    void drawingIntoThePictureMakesNoCopy();
    void mousePositionsInTwips();
    void drawingAreaInsideTheBox();
};

void TestPictureBox::invertTwiceRestores_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fillStyle");
    QTest::newRow("line, 1 pixel") << "line" << 1 << 1;
    QTest::newRow("line, 10 pixels") << "line" << 10 << 1;
    QTest::newRow("line, 30 pixels, past the edge") << "edgeline" << 30 << 1;
    QTest::newRow("zero-length line") << "point" << 7 << 1;
    QTest::newRow("box outline, 1 pixel") << "box" << 1 << 1;
    QTest::newRow("box outline, 6 pixels") << "box" << 6 << 1;
    QTest::newRow("solid box") << "box" << 3 << 0;
    QTest::newRow("box dragged up-left") << "backbox" << 1 << 1;
    QTest::newRow("circle") << "circle" << 2 << 1;
    QTest::newRow("solid circle") << "circle" << 1 << 0;
}

// Invert mode is its own inverse. Each row draws one shape twice, including a line running past
// the edges, a zero-length line with a wide pen and a box given corner to corner the other way
// round.
void TestPictureBox::invertTwiceRestores()
{
    // Drawing the same band twice in invert mode leaves the screen exactly as it was.
    QFETCH(QString, shape);
    QFETCH(int, width);
    QFETCH(int, fillStyle);
    Box b(noisePicture(40, 30));
    b.box.setDrawMode(PictureBox::ModeInvert);
    b.box.setDrawWidth(width);
    b.box.setFillStyle(fillStyle);
    // The same 255 that another test reads back as red. Inversion does not depend on the colour,
    // but the first draw must change some pixels.
    b.box.setForeColor(255);
    // copy() gives a deep copy, so later drawing cannot reach the reference image.
    const QImage before = b.box.screenImage().copy();
    auto draw = [&] {
        if (shape == "line")
            b.box.Line(tx(3), ty(4), tx(33), ty(21));
        else if (shape == "edgeline")
            b.box.Line(tx(-5), ty(2), tx(45), ty(28));
        else if (shape == "point")
            b.box.Line(tx(20), ty(15), tx(20), ty(15));
        else if (shape == "box")
            b.box.Box(tx(5), ty(5), tx(30), ty(22));
        else if (shape == "backbox")
            b.box.Box(tx(30), ty(22), tx(5), ty(5));
        else
            b.box.Circle(tx(20), ty(15), tx(9));
    };
    draw();
    // Without this check, a draw that did nothing would also pass the comparison two lines below.
    QVERIFY(b.box.screenImage() != before);
    draw();
    QCOMPARE(b.box.screenImage(), before);
    QCOMPARE(b.box.image(), before); // screen-only: the persistent image never changed
}

// A 5-pixel pen draws its centre line on the edge and reaches 2 pixels to either side. Column 10
// is red from 8 to 12, so 7 stays white; column 30 is red from 28 to 32, so 33 stays white. Rows
// work the same way.
void TestPictureBox::boxOutlineReachesHalfThePenBeyond()
{
    Box b(plainPicture(40, 30, Qt::white));
    b.box.setAutoRedraw(true);
    b.box.setDrawWidth(5);
    b.box.setForeColor(255); // red
    b.box.Box(tx(10), ty(8), tx(30), ty(20));
    const QImage img = b.box.image();
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // Edges at columns 10 and 30, rows 8 and 20; the pen covers 2 pixels either side.
    QCOMPARE(img.pixel(8, 14), red);
    QCOMPARE(img.pixel(7, 14), white);
    QCOMPARE(img.pixel(32, 14), red);
    QCOMPARE(img.pixel(33, 14), white);
    QCOMPARE(img.pixel(20, 6), red);
    QCOMPARE(img.pixel(20, 5), white);
    QCOMPARE(img.pixel(20, 22), red);
    QCOMPARE(img.pixel(20, 23), white);
    // (13, 11) lies 3 pixels inside both the left and the top edge, one past the pen's reach. (12,
    // 10) lies 2 inside both, the last red pixel on the diagonal.
    QCOMPARE(img.pixel(13, 11), white); // inside, transparent
    QCOMPARE(img.pixel(12, 10), red);
}

// The corners take the outline's fore colour (0, black). The inside takes the fill colour 65280,
// read back as pure green. Column 31 lies outside the box and keeps the white background.
void TestPictureBox::solidBoxFillsTheInside()
{
    Box b(plainPicture(40, 30, Qt::white));
    b.box.setAutoRedraw(true);
    b.box.setFillStyle(PictureBox::FillSolid);
    b.box.setFillColor(65280);
    b.box.setForeColor(0);
    b.box.Box(tx(10), ty(8), tx(30), ty(20));
    const QImage img = b.box.image();
    QCOMPARE(img.pixel(10, 8), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(30, 20), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(20, 14), qRgb(0, 255, 0));
    QCOMPARE(img.pixel(31, 14), qRgb(255, 255, 255));
}

// p is the number of twips in one pixel down. The rows cover whole and fractional positions, wide
// pens, right-to-left and bottom-to-top boxes, and heights under one pixel.
void TestPictureBox::fillBoxAreaEqualsLoopOfOutlines_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<int>("width");
    const double p = twips::perPixelY();
    QTest::newRow("whole pixels, pen 1") << tx(5) << 5 * p << tx(30) << 20 * p << 1;
    QTest::newRow("fractions, pen 1") << tx(5.3) << 5.4 * p + 0.5 << tx(30.7) << 20.2 * p + 0.3 << 1;
    QTest::newRow("pen 10") << tx(8) << 6 * p << tx(25) << 22 * p << 10;
    QTest::newRow("pen 7, right to left") << tx(31) << 4.6 * p << tx(9) << 19.5 * p << 7;
    QTest::newRow("one pixel high") << tx(5) << 10 * p << tx(30) << 10 * p + 3 << 3;
    QTest::newRow("a fraction of a twip high") << tx(5) << 10 * p + 0.2 << tx(30) << 10 * p + 0.4 << 4;
    QTest::newRow("upwards") << tx(5) << 20 * p << tx(30) << 5 * p << 2;
}

// The loop draws one outline per whole twip, moving down from `top`. FillBoxArea must leave
// exactly the same pixels, including rounding at fractional edges and the pen's overhang.
void TestPictureBox::fillBoxAreaEqualsLoopOfOutlines()
{
    // One fill gives the same pixels as drawing an outline per twip from top to bottom.
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, right);
    QFETCH(double, bottom);
    QFETCH(int, width);
    Box loop(noisePicture(40, 30)), once(noisePicture(40, 30));
    for (Box* b : {&loop, &once}) {
        b->box.setAutoRedraw(true);
        b->box.setForeColor(16711680);
        b->box.setDrawWidth(width);
        b->box.Box(left, top, right, bottom);
    }
    // k counts the steps in whole twips starting from top rounded to the nearest integer, while r
    // keeps top's fraction. With top 150.2 and bottom 150.4, k starts at 150, which is below
    // 150.4, so exactly one outline is drawn.
    qint32 k = qint32(std::nearbyint(top)); // rounds half to even in the default mode
    double r = top;
    int rows = 0;
    while (k < bottom) {
        loop.box.Box(left, r, right, bottom);
        r += 1;
        k += 1;
        ++rows;
    }
    // When top is not below bottom, as in the "upwards" row, the loop draws no outline. The fill
    // is then skipped, and both images should hold only the outline drawn first.
    if (rows > 0)
        once.box.FillBoxArea(left, top, right, bottom);
    QCOMPARE(once.box.image(), loop.box.image());
}

// With AutoRedraw off a line reaches the screen but not the persistent image, and Cls takes it
// away. A line drawn with AutoRedraw on is part of the persistent image, so it survives a later
// Cls even after AutoRedraw is off again.
void TestPictureBox::keptAndScreenOnlyDrawing()
{
    Box b(plainPicture(40, 30, Qt::white));
    b.box.setForeColor(0);
    b.box.Line(tx(0), ty(5), tx(39), ty(5)); // screen only
    QCOMPARE(b.box.screenImage().pixel(20, 5), qRgb(0, 0, 0));
    QCOMPARE(b.box.image().pixel(20, 5), qRgb(255, 255, 255));
    b.box.Cls();
    QCOMPARE(b.box.screenImage().pixel(20, 5), qRgb(255, 255, 255));

    b.box.setAutoRedraw(true);
    b.box.Line(tx(0), ty(9), tx(39), ty(9)); // kept
    b.box.setAutoRedraw(false);
    b.box.Cls();
    QCOMPARE(b.box.screenImage().pixel(20, 9), qRgb(0, 0, 0));
}

// With AutoRedraw on, Cls drops what was painted into the persistent image. The box then shows the
// set picture (green, 5 × 5 at the corner) and the back colour 255 (red) everywhere else, and the
// stretched blue is gone.
void TestPictureBox::clsWithAutoRedrawGoesBackToTheBackground()
{
    PictureBox box;
    box.setBorderStyle(0);
    box.resize(20, 10);
    box.setBackColor(255);
    box.setPicture(plainPicture(5, 5, Qt::green)); // at (0, 0) in its own size
    box.setAutoRedraw(true);
    box.PaintPicture(plainPicture(1, 1, Qt::blue), 0, 0, tx(20), ty(10));
    QCOMPARE(box.image().pixel(10, 8), qRgb(0, 0, 255));
    box.Cls();
    QCOMPARE(box.image().pixel(2, 2), qRgb(0, 255, 0));
    QCOMPARE(box.image().pixel(10, 8), qRgb(255, 0, 0));
}

// A 2 × 1 picture stretched to 40 × 30 keeps pure colours at the far corners with both fast and
// smooth scaling. An empty Picture makes PaintPicture return false.
void TestPictureBox::paintPictureStretches()
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    for (bool fast : {true, false}) {
        Box b(plainPicture(1, 1, Qt::white));
        b.box.setFastScaling(fast);
        b.box.setAutoRedraw(true);
        QVERIFY(b.box.PaintPicture(Picture::fromImage(two), 0, 0, tx(40), ty(30)));
        QCOMPARE(b.box.image().pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(b.box.image().pixel(39, 29), qRgb(0, 0, 255));
        QVERIFY(!b.box.PaintPicture(Picture(), 0, 0, tx(40), ty(30)));
    }
}

// AutoSize gives the area the picture's 300 × 200 pixels, and ScaleWidth reports that width in
// twips. Drawing changes only the box's image and not the Picture passed in. retakePicture copies
// the picture's pixels back into the image.
void TestPictureBox::autoSizeTakesThePictureWithoutChangingIt()
{
    const Picture picture = plainPicture(300, 200, Qt::white);
    PictureBox box;
    box.setBorderStyle(0);
    box.setAutoSize(true);
    box.setPicture(picture);
    QCOMPARE(box.areaPixels(), QSize(300, 200));
    QCOMPARE(box.ScaleWidth(), tx(300));
    box.setAutoRedraw(true);
    box.setForeColor(0);
    box.setDrawWidth(3);
    box.Line(tx(0), ty(100), tx(299), ty(100));
    QCOMPARE(box.image().pixel(150, 100), qRgb(0, 0, 0));
    QCOMPARE(picture.image().pixel(150, 100), qRgb(255, 255, 255));
    box.retakePicture();
    QCOMPARE(box.image().pixel(150, 100), qRgb(255, 255, 255));
}

void TestPictureBox::drawingIntoThePictureMakesNoCopy()
{
    // The editor's working picture takes the marks in its own memory; a copy
    // of its pixels taken before keeps what it held.
    Picture picture = plainPicture(300, 200, Qt::white);
    PictureBox box;
    box.setBorderStyle(0);
    box.setAutoSize(true);
    box.setDrawsIntoPicture(true);
    box.setPicture(picture);
    box.setAutoRedraw(true);
    box.setForeColor(0);
    box.setDrawWidth(3);
    const QImage before = picture.image();
    const quint64 generation = picture.generation();
    box.Line(tx(0), ty(100), tx(299), ty(100));
    QCOMPARE(picture.image().pixel(150, 100), qRgb(0, 0, 0));
    // Equal bit pointers show that the box draws into the same pixel memory the Picture holds.
    QCOMPARE(box.image().constBits(), picture.image().constBits());
    QCOMPARE(before.pixel(150, 100), qRgb(255, 255, 255));
    // The generation counter rises with each write into the picture, which gives other holders of
    // the picture a way to see that its pixels changed.
    QVERIFY(picture.generation() > generation); // views holding the picture paint it again

    const uchar* own = picture.image().constBits();
    box.Line(tx(0), ty(50), tx(299), ty(50));
    QCOMPARE(picture.image().constBits(), own); // written in place, no further copy
    QCOMPARE(picture.image().pixel(150, 50), qRgb(0, 0, 0));
}

// The default border is 2 pixels, so a press at widget pixel (12, 22) is reported at area pixel
// (10, 20), and both coordinates are given in twips.
void TestPictureBox::mousePositionsInTwips()
{
    PictureBox box; // with its 2-pixel border
    box.resize(100, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy down(&box, &PictureBox::mouseDown);
    QSignalSpy up(&box, &PictureBox::mouseUp);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(12, 22));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(40, 50));
    QCOMPARE(down.size(), 1);
    QCOMPARE(down[0][2].toFloat(), float(tx(10)));
    QCOMPARE(down[0][3].toFloat(), float(ty(20)));
    QCOMPARE(up.size(), 1);
    QCOMPARE(up[0][2].toFloat(), float(tx(38)));
}

void TestPictureBox::drawingAreaInsideTheBox()
{
    // A drawing area set inside the box: positions, drawing and the mouse count
    // from its corner, drawing stays inside it, the rest shows the back colour.
    PictureBox box; // with its 2-pixel border
    box.resize(104, 84);
    box.setBackColor(0x00FF00); // green
    // The area starts 30 pixels into the 100 × 80 inside. Image pixels, twips and mouse positions
    // count from that corner, and the widget adds the 2-pixel border on top.
    box.setArea(QRect(30, 0, 40, 80));
    QCOMPARE(box.areaPixels(), QSize(40, 80));
    QCOMPARE(box.insidePixels(), QSize(100, 80));
    QCOMPARE(box.ScaleWidth(), tx(40));
    box.setAutoRedraw(true);
    QVERIFY(box.PaintPicture(plainPicture(4, 8, Qt::white), 0, 0, tx(40), ty(80)));
    box.setForeColor(255);
    box.setDrawWidth(3);
    // The line runs from -20 to 60 pixels, but it is clipped to the 40-pixel area. Widget pixels
    // left of 2 + 30 and right of 2 + 70 therefore keep the green back colour.
    box.Line(tx(-20), ty(40), tx(60), ty(40)); // wider than the area
    QCOMPARE(box.image().size(), QSize(40, 80));
    QCOMPARE(box.image().pixel(0, 40), qRgb(255, 0, 0));
    QCOMPARE(box.image().pixel(20, 10), qRgb(255, 255, 255));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage shown = box.grab().toImage();
    QCOMPARE(shown.pixel(2 + 30, 2 + 10), qRgb(255, 255, 255)); // the area's corner
    QCOMPARE(shown.pixel(2 + 29, 2 + 10), qRgb(0, 255, 0));     // beside it
    QCOMPARE(shown.pixel(2 + 10, 2 + 40), qRgb(0, 255, 0));     // the line stops at the area's edge
    QCOMPARE(shown.pixel(2 + 75, 2 + 40), qRgb(0, 255, 0));
    QSignalSpy down(&box, &PictureBox::mouseDown);
    // A press 5 pixels right of the area's left edge is reported as tx(5), not as its distance
    // from the widget's edge.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(2 + 30 + 5, 2 + 7));
    QCOMPARE(down.size(), 1);
    QCOMPARE(down[0][2].toFloat(), float(tx(5)));
    QCOMPARE(down[0][3].toFloat(), float(ty(7)));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(2 + 10, 2 + 7));
    // A null area gives the whole inside back.
    box.setArea(QRect());
    QCOMPARE(box.areaPixels(), QSize(100, 80));
}

QTEST_MAIN(TestPictureBox)
#include "test_picturebox.moc"
