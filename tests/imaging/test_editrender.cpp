// The edit renderer: one picture from the unchanged picture and the edit, at
// any size. The settings are those of the adjustment kernels; each mark lands
// at its fractions of the picture with its pen scaled to the size; blackouts
// lie under every other mark; nothing of the original changes.
#include "../support/MarkPixels.h"
#include "imaging/EditRender.h"
#include "imaging/PixelBuffers.h"

#include <QtTest>
#include <cmath>

namespace
{

using markpixels::Grey;
using markpixels::isRed;
using markpixels::markBox;
constexpr qint32 Red = 255; // red in the low byte

// A photo with something in every channel: a gradient with a pattern.
QImage photo(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xFF));
    return img;
}

// The adjustment kernels on their own, through the pixel buffers as the editor fills them.
QImage adjusted(const QImage& source, const Adjustments& a)
{
    Picture p = Picture::fromImage(source.convertToFormat(QImage::Format_RGB32).copy());
    PixelBuffers buffers;
    ByteStorage s, t;
    if (!PictureToBuffers(p, buffers, s, t))
        return {};
    ApplyAdjustments(buffers, a);
    QImage out(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const uint8_t* px =
                buffers.Target.bmTopDown
                    ? buffers.Target.bmBits + (size_t(y) * out.width() + x) * 4
                    : buffers.Target.bmBits + (size_t(out.height() - 1 - y) * out.width() + x) * 4;
            out.setPixel(x, y, qRgb(px[2], px[1], px[0]));
        }
    return out;
}

EditRecipe withMark(MarkKind kind, QPointF from, QPointF to, int pen = 10, int viewWidth = 400)
{
    EditRecipe r;
    r.viewWidth = viewWidth;
    r.marks.append(EditMark{kind, from, to, Red, pen});
    return r;
}

} // namespace

class TestEditRender : public QObject
{
    Q_OBJECT
private slots:
    void adjustmentsAreTheKernels_data();
    void adjustmentsAreTheKernels();
    void sizeScalesThePictureOnly();
    void markKeepsItsPlaceAtAnySize_data();
    void markKeepsItsPlaceAtAnySize();
    void penScalesWithTheSize();
    void rectangleIsFilledWhenDraggedDownwards();
    void blackoutLiesUnderEveryOtherMark();
    void markersCountInTheOrderPlaced();
    void theOriginalNeverChanges();
    void transparentAndNullPictures();
};

void TestEditRender::adjustmentsAreTheKernels_data()
{
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("saturation");
    QTest::newRow("start positions: the picture as it is") << 50 << 50 << 50;
    QTest::newRow("Kontrast flat") << 0 << 50 << 50;
    QTest::newRow("Kontrast strong") << 90 << 50 << 50;
    QTest::newRow("Farbe warm") << 50 << 80 << 50;
    QTest::newRow("Sättigung grey") << 50 << 50 << 0;
    QTest::newRow("all three") << 70 << 30 << 80;
}

void TestEditRender::adjustmentsAreTheKernels()
{
    // At the picture's own size the result is the kernels' result, byte for byte.
    QFETCH(int, contrast);
    QFETCH(int, colour);
    QFETCH(int, saturation);
    const QImage original = photo(QSize(97, 61));
    EditRecipe r;
    r.adjustments = Adjustments{contrast, colour, saturation};
    const QImage out = RenderEdit(original, r, QSize());
    QCOMPARE(out.format(), QImage::Format_RGB32);
    QCOMPARE(out, adjusted(original, r.adjustments));
    QCOMPARE(RenderEdit(original, r, original.size()), out); // its own size: the same
}

void TestEditRender::sizeScalesThePictureOnly()
{
    // At another size: the picture scaled first (through 4 × 4 samples where it
    // is more than four times as large), the adjustment computed on that.
    const QImage original = photo(QSize(800, 600));
    EditRecipe r;
    r.adjustments = Adjustments{70, 40, 60};
    for (const QSize size : {QSize(160, 120), QSize(400, 300), QSize(1000, 750)}) {
        const QImage out = RenderEdit(original, r, size);
        QCOMPARE(out.size(), size);
        QCOMPARE(out, adjusted(ScaleForEdit(original, size), r.adjustments));
    }
}

void TestEditRender::markKeepsItsPlaceAtAnySize_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("Rechteck (menu)") << int(MarkKind::Rectangle) << QPointF(0.2, 0.6) << QPointF(0.7, 0.3);
    QTest::newRow("Linie") << int(MarkKind::Line) << QPointF(0.2, 0.15) << QPointF(0.2, 0.8);
    QTest::newRow("Rahmen") << int(MarkKind::Outline) << QPointF(0.15, 0.1) << QPointF(0.6, 0.5);
    QTest::newRow("Rahmen dragged upwards")
        << int(MarkKind::Outline) << QPointF(0.6, 0.5) << QPointF(0.15, 0.1);
    QTest::newRow("Gefüllt") << int(MarkKind::Filled) << QPointF(0.25, 0.35) << QPointF(0.75, 0.8);
    QTest::newRow("Ellipse") << int(MarkKind::Ellipse) << QPointF(0.1, 0.2) << QPointF(0.8, 0.85);
    QTest::newRow("Pfeil") << int(MarkKind::Arrow) << QPointF(0.1, 0.85) << QPointF(0.75, 0.25);
    QTest::newRow("Nummer") << int(MarkKind::Number) << QPointF(0.5, 0.5) << QPointF(0.5, 0.5);
}

void TestEditRender::markKeepsItsPlaceAtAnySize()
{
    // The red area's box, as a share of the picture, is the same on a view
    // 400 pixels wide and on the photo four and 2.5 times as large (within 1 %).
    QFETCH(int, kind);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QImage original(1600, 1200, QImage::Format_RGB32);
    original.fill(Grey);
    const EditRecipe r = withMark(MarkKind(kind), from, to);
    const QRectF onView = markBox(RenderEdit(original, r, QSize(400, 300)), isRed);
    QVERIFY(onView.isValid());
    for (const QSize size : {QSize(1600, 1200), QSize(1000, 750)}) {
        const QRectF other = markBox(RenderEdit(original, r, size), isRed);
        QVERIFY2(std::abs(other.left() - onView.left()) < 0.01 &&
                     std::abs(other.right() - onView.right()) < 0.01 &&
                     std::abs(other.top() - onView.top()) < 0.01 &&
                     std::abs(other.bottom() - onView.bottom()) < 0.01,
                 qPrintable(QStringLiteral("%1 × %2: (%3, %4, %5, %6) against (%7, %8, %9, %10)")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(other.left())
                                .arg(other.top())
                                .arg(other.right())
                                .arg(other.bottom())
                                .arg(onView.left())
                                .arg(onView.top())
                                .arg(onView.right())
                                .arg(onView.bottom())));
    }
}

void TestEditRender::penScalesWithTheSize()
{
    // A 10-pixel pen chosen on a view 400 pixels wide is 40 pixels wide on the
    // photo four times as large; without a view width the pen is in the
    // picture's own pixels; a pen never goes below one pixel.
    QImage original(1600, 1200, QImage::Format_RGB32);
    original.fill(Grey);
    auto widthAcross = [](const QImage& img, int y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += isRed(img.pixel(x, y));
        return n;
    };
    const EditRecipe r = withMark(MarkKind::Line, QPointF(0.5, 0.1), QPointF(0.5, 0.9));
    QCOMPARE(widthAcross(RenderEdit(original, r, QSize(400, 300)), 150), 10);
    QCOMPARE(widthAcross(RenderEdit(original, r, QSize()), 600), 40);
    EditRecipe own = r;
    own.viewWidth = 0;
    QCOMPARE(widthAcross(RenderEdit(original, own, QSize()), 600), 10);
    const EditRecipe thin = withMark(MarkKind::Line, QPointF(0.5, 0.1), QPointF(0.5, 0.9), 1, 4000);
    QCOMPARE(widthAcross(RenderEdit(original, thin, QSize(400, 300)), 150), 1);
}

void TestEditRender::rectangleIsFilledWhenDraggedDownwards()
{
    // The menu's rectangle: filled when dragged downwards, an outline otherwise.
    QImage original(400, 300, QImage::Format_RGB32);
    original.fill(Grey);
    const QImage down =
        RenderEdit(original, withMark(MarkKind::Rectangle, {0.25, 0.25}, {0.75, 0.75}, 4), {});
    const QImage up = RenderEdit(original, withMark(MarkKind::Rectangle, {0.25, 0.75}, {0.75, 0.25}, 4), {});
    QVERIFY(isRed(down.pixel(200, 150)));
    QCOMPARE(up.pixel(200, 150), Grey);
    QVERIFY(isRed(up.pixel(100, 150)) && isRed(up.pixel(200, 75)));
}

void TestEditRender::blackoutLiesUnderEveryOtherMark()
{
    // An arrow drawn before the blackout still lies above it, and the covered
    // area holds nothing of the picture (the photo has green and blue
    // everywhere there), whatever the adjustment.
    const QImage original = photo(QSize(400, 300));
    EditRecipe r = withMark(MarkKind::Arrow, {0.1, 0.1}, {0.5, 0.5});
    r.marks.append(EditMark{MarkKind::Blackout, {0.25, 0.25}, {0.75, 0.75}, Red, 10});
    r.adjustments = Adjustments{80, 70, 30};
    const QImage out = RenderEdit(original, r, {});
    int red = 0;
    for (int y = 80; y < 220; ++y)
        for (int x = 105; x < 295; ++x) {
            const QRgb c = out.pixel(x, y);
            red += isRed(c);
            // Black, the red arrow, and its smoothed edge between them.
            QVERIFY2(qGreen(c) == 0 && qBlue(c) == 0, qPrintable(QString::number(c, 16)));
        }
    QVERIFY(red > 0);
}

void TestEditRender::markersCountInTheOrderPlaced()
{
    // Markers read 1, 2, 3 in the order placed: the third of three is the second
    // of two when the middle one is gone.
    QImage original(600, 200, QImage::Format_RGB32);
    original.fill(Grey);
    EditRecipe three;
    three.viewWidth = 600;
    for (double x : {0.2, 0.5, 0.8})
        three.marks.append(EditMark{MarkKind::Number, {x, 0.5}, {x, 0.5}, Red, 10});
    EditRecipe two = three;
    two.marks.removeAt(1);
    const QImage a = RenderEdit(original, three, {}), b = RenderEdit(original, two, {});
    const QRect at2(300 - 30, 100 - 30, 61, 61), at3(480 - 30, 100 - 30, 61, 61);
    QVERIFY(a.copy(at2) != a.copy(at3));
    QCOMPARE(b.copy(at3).convertToFormat(QImage::Format_RGB32),
             a.copy(at2).convertToFormat(QImage::Format_RGB32));
}

void TestEditRender::theOriginalNeverChanges()
{
    // An opaque picture is read in place: neither the adjustment nor the marks reach it.
    const QImage original = photo(QSize(200, 150));
    const QImage kept = original.copy();
    EditRecipe r = withMark(MarkKind::Filled, {0.1, 0.1}, {0.9, 0.9});
    r.adjustments = Adjustments{20, 50, 50};
    QVERIFY(RenderEdit(original, r, {}) != kept);
    r.adjustments = Adjustments();
    QVERIFY(RenderEdit(original, r, {}) != kept);
    QCOMPARE(original, kept);
    const Picture picture = Picture::fromImage(original);
    QCOMPARE(RenderEdit(picture, r, {}), RenderEdit(original, r, {}));
    QCOMPARE(picture.image(), kept);
}

void TestEditRender::transparentAndNullPictures()
{
    // A picture with transparency becomes opaque 32-bit RGB; nothing gives nothing.
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(qRgba(10, 20, 30, 0));
    const QImage out = RenderEdit(clear, EditRecipe(), {});
    QCOMPARE(out.format(), QImage::Format_RGB32);
    QCOMPARE(qAlpha(out.pixel(5, 5)), 255);
    QCOMPARE(out.constBits()[3], uchar(0xFF));
    QVERIFY(RenderEdit(QImage(), EditRecipe(), QSize(10, 10)).isNull());
    QVERIFY(RenderEdit(Picture(), EditRecipe(), QSize(10, 10)).isNull());
}

QTEST_MAIN(TestEditRender)
#include "test_editrender.moc"
