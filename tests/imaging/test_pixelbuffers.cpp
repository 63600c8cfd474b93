// Pixel buffers: the buffer layout, the direct and the conversion case of
// reading a picture, and the in-place, refresh-only and new-picture paths of
// showing a buffer.
#include "imaging/PixelBuffers.h"

#include <QPainter>
#include <QtTest>
#include <cstring>

namespace
{

// A picture box as BufferToPicture sees it, counting what happens to it.
class FakeBox : public PictureHolder
{
public:
    // Tests set pic directly to stand for what the box shows, then use sameObject to tell an
    // in-place update from a replacement.
    Picture pic;
    // refreshes counts refresh() and pictureSets counts setPicture(), so a test can tell a
    // refresh-only update (refresh, no set) from a new picture (a set).
    int refreshes = 0;
    int pictureSets = 0;
    // The test at 322 copies box.pic and later finds box.pic.sameObject(copy) true, so copies of a
    // Picture refer to the same object.
    Picture picture() const override { return pic; }
    void setPicture(const Picture& p) override
    {
        pic = p;
        ++pictureSets;
    }
    void refresh() override { ++refreshes; }
};

// Fills whatever target it is given with pure red; once rasterised into a buffer, red sits in byte
// 2 and the fourth byte reads 0 (checked at 233).
class RedDrawing : public VectorGraphic
{
public:
    void paint(QPainter& painter, const QRectF& target) const override
    {
        painter.fillRect(target, QColor(255, 0, 0));
    }
};

// A w × h image whose every pixel differs: blue = x, green = y, red = x + y, fourth byte 0x80 + x.
QImage patterned(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    // Always drawn as ARGB32 and then converted, so every format starts from the same values.
    // Narrow formats such as RGB16 or Indexed8 may change them, which is why tests compare against
    // a converted copy rather than the pattern. Example: pixel (2, 1) has blue 2, green 1, red 3
    // and fourth byte 0x82.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x + y, y, x, 0x80 + x));
    return format == QImage::Format_ARGB32 ? image : image.convertToFormat(format);
}

// Pixel (x, y) of a buffer (y counted from the top of the picture).
QList<int> bufferPixel(const BufferDesc& d, int x, int y)
{
    // A bottom-up buffer stores the top picture row last: with bmHeight 2, picture row 0 is memory
    // row 1.
    const int row = d.bmTopDown ? y : d.bmHeight - 1 - y;
    // bmWidthBytes is the row stride and each pixel takes 4 bytes; the bytes are returned in
    // memory order, the same order imagePixel uses, so the two compare directly.
    const uint8_t* p = d.bmBits + std::size_t(row) * d.bmWidthBytes + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// A buffer pixel as an RGB32 picture holds it: the fourth byte is 0xFF there.
QList<int> opaque(QList<int> pixel)
{
    pixel[3] = 0xFF;
    return pixel;
}

// Reads the raw four bytes of a pixel from the scan line, which only makes sense for a 32-bit
// format.
QList<int> imagePixel(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The buffers plus the two byte stores PictureToBuffers may fill. The stores start as {1,2,3,4}
// and {5,6,7,8}, so a test can see whether a call replaced them.
struct Editor {
    PixelBuffers buffers;
    ByteStorage SourceBytes{1, 2, 3, 4};
    ByteStorage TargetBytes{5, 6, 7, 8};
};

} // namespace

// Each slot reads a picture with PictureToBuffers, optionally runs an effect, then shows a buffer
// with BufferToPicture into a FakeBox.
class TestPixelBuffers : public QObject
{
    Q_OBJECT

private slots:
    // Formats that are not plain 32-bit, or are premultiplied, so each row takes the conversion
    // case.
    void convertedPicturesAreUnpaddedBottomUpRows_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("24-bit") << int(QImage::Format_RGB888);
        QTest::newRow("palette") << int(QImage::Format_Indexed8);
        QTest::newRow("16-bit") << int(QImage::Format_RGB16);
        QTest::newRow("premultiplied 32-bit") << int(QImage::Format_ARGB32_Premultiplied);
    }
    void convertedPicturesAreUnpaddedBottomUpRows()
    {
        // A 3-pixel-wide picture has 12-byte rows: no padding, first row the bottom one.
        QFETCH(int, format);
        // 3 pixels × 4 bytes = 12-byte rows, already a multiple of 4 with no padding, so each
        // store holds 12 × 2 = 24 bytes.
        const QImage original = patterned(3, 2, QImage::Format(format));
        Picture picture = Picture::fromImage(original);
        Editor e;
        // In the conversion case Source and Target both point into the caller's stores, which hold
        // equal copies, and TargetPicture stays empty.
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        QCOMPARE(e.SourceBytes.size(), std::size_t(24));
        QCOMPARE(e.TargetBytes.size(), std::size_t(24));
        for (const BufferDesc* d : {&e.buffers.Source, &e.buffers.Target}) {
            QCOMPARE(d->bmType, 0);
            QCOMPARE(d->bmWidth, 3);
            QCOMPARE(d->bmHeight, 2);
            QCOMPARE(d->bmWidthBytes, 12);
            QCOMPARE(int(d->bmPlanes), 1);
            QCOMPARE(int(d->bmBitsPixel), 32);
            QCOMPARE(d->bmTopDown, false);
        }
        QCOMPARE(e.buffers.Source.bmBits, e.SourceBytes.data());
        QCOMPARE(e.buffers.Target.bmBits, e.TargetBytes.data());
        QVERIFY(e.SourceBytes == e.TargetBytes);
        // The expected bytes come from Qt's own RGB32 conversion of the original, so the lossy
        // formats are checked against what they really hold.
        const QImage rgb = original.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                QList<int> expected = imagePixel(rgb, x, y);
                expected[3] = 0; // the fourth byte after a conversion
                QCOMPARE(bufferPixel(e.buffers.Source, x, y), expected);
            }
        }
        // Bottom row first in memory.
        const QList<int> bottomLeft = bufferPixel(e.buffers.Source, 0, 1);
        // Store bytes 0–3 equal picture pixel (0, 1), the bottom-left one, because a bottom-up
        // buffer begins with the bottom row.
        QCOMPARE((QList<int>{e.SourceBytes[0], e.SourceBytes[1], e.SourceBytes[2], e.SourceBytes[3]}),
                 bottomLeft);
        QVERIFY(e.buffers.TargetPicture.isEmpty());
    }

    void vectorPictureIsRasterisedAtItsPixelSize()
    {
        // 2540 units make one inch, so 2540 × 1270 is 1 × 0.5 inch, which gives 96 × 48 pixels at
        // 96 dpi.
        Picture picture = Picture::fromVector(std::make_shared<RedDrawing>(), 2540, 1270); // 96 × 48 pixels
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        QCOMPARE(e.buffers.Source.bmWidth, 96);
        QCOMPARE(e.buffers.Source.bmHeight, 48);
        // 4 × 96 × 48 = 18432 bytes; the rows are unpadded.
        QCOMPARE(e.SourceBytes.size(), std::size_t(4 * 96 * 48));
        QCOMPARE(bufferPixel(e.buffers.Source, 50, 20), (QList<int>{0, 0, 255, 0}));
    }

    // The two formats whose pixel memory PictureToBuffers uses directly as Target.
    void directCaseUsesThePicturesOwnMemory_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    }
    void directCaseUsesThePicturesOwnMemory()
    {
        QFETCH(int, format);
        // 5 pixels × 4 bytes = 20-byte rows; 20 × 3 = 60 bytes of Source copy.
        Picture picture = Picture::fromImage(patterned(5, 3, QImage::Format(format)));
        // copy() is deep, so these values stay as they were before the call.
        const QImage before = picture.image().copy();
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        // In the direct case Target points into the picture's own pixels, Source is a copy held in
        // SourceBytes, and TargetBytes keeps its initial contents. TargetPicture keeps the picture
        // itself.
        QCOMPARE(e.buffers.Target.bmBits, picture.image().constBits());
        QCOMPARE(e.buffers.Source.bmBits, e.SourceBytes.data());
        QCOMPARE(e.TargetBytes, (ByteStorage{5, 6, 7, 8})); // not touched
        QVERIFY(e.buffers.TargetPicture.sameObject(picture));
        QCOMPARE(e.buffers.Source.bmWidthBytes, 20);
        // Both are top-down, because a QImage stores its top scan line first.
        QVERIFY(e.buffers.Source.bmTopDown && e.buffers.Target.bmTopDown);
        QCOMPARE(e.SourceBytes.size(), std::size_t(60));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(bufferPixel(e.buffers.Source, x, y), imagePixel(before, x, y)); // fourth byte kept
    }

    // bmWidth is preset to 77 so any write to the descriptor shows. An empty picture makes the
    // call return false and leaves the descriptors and both stores as they were.
    void emptyPictureChangesNothing()
    {
        Editor e;
        e.buffers.Source.bmWidth = 77;
        Picture empty;
        QVERIFY(!PictureToBuffers(empty, e.buffers, e.SourceBytes, e.TargetBytes));
        QCOMPARE(e.buffers.Source.bmWidth, 77);
        QVERIFY(e.buffers.Target.bmBits == nullptr);
        QCOMPARE(e.SourceBytes, (ByteStorage{1, 2, 3, 4}));
        QCOMPARE(e.TargetBytes, (ByteStorage{5, 6, 7, 8}));
    }

    void drawingWithAnAbsurdSizeIsNotRendered()
    {
        // 20000 × 20000 inches would be 3.7 × 10^12 pixels at 96 dpi.
        Picture picture = Picture::fromVector(std::make_shared<RedDrawing>(), 2540 * 20000, 2540 * 20000);
        // 2540 × 20000 = 50 800 000 units still fits in an int. The call fails and leaves the
        // stores and Source.bmBits as they were.
        Editor e;
        QVERIFY(!PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        QCOMPARE(e.SourceBytes, (ByteStorage{1, 2, 3, 4}));
        QCOMPARE(e.TargetBytes, (ByteStorage{5, 6, 7, 8}));
        QVERIFY(e.buffers.Source.bmBits == nullptr);
    }

    // Two direct top-down rows and one converted bottom-up row, so the new picture must come out
    // top row first for both orientations.
    void sourceShownAsNewPictureEqualsTheOriginal_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("direct RGB32, top-down") << int(QImage::Format_RGB32);
        QTest::newRow("direct ARGB32, top-down") << int(QImage::Format_ARGB32);
        QTest::newRow("converted, bottom-up") << int(QImage::Format_RGB888);
    }
    void sourceShownAsNewPictureEqualsTheOriginal()
    {
        QFETCH(int, format);
        Picture picture = Picture::fromImage(patterned(7, 4, QImage::Format(format)));
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        FakeBox box;
        box.pic = picture;
        // true forces a new picture; with a null reporter nothing is reported.
        QVERIFY(BufferToPicture(box, e.buffers.Source, true, nullptr));
        QVERIFY(!box.pic.sameObject(picture)); // ForceNew replaces even a same-sized 32-bit picture
        QCOMPARE(box.pictureSets, 1);
        const QImage& shown = box.pic.image();
        // The new picture is RGB32 with the buffer's size, whatever the original format was.
        QCOMPARE(shown.format(), QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(7, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(imagePixel(shown, x, y), opaque(bufferPixel(e.buffers.Source, x, y)));
        // Only the low 24 bits (the colour) are compared with Qt's conversion; RGB888 keeps every
        // colour, so they must match exactly.
        const QImage expected = picture.image().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(shown.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF);
        if (format == QImage::Format_RGB32) // byte for byte, fourth bytes included
            QVERIFY(std::memcmp(shown.constBits(), picture.image().constBits(), 7 * 4 * 4) == 0);
    }

    // The in-place copy must handle a top-down and a bottom-up source.
    void sameGeometryIsCopiedInPlace_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("direct, top-down") << int(QImage::Format_RGB32);
        QTest::newRow("converted, bottom-up") << int(QImage::Format_RGB888);
    }
    void sameGeometryIsCopiedInPlace()
    {
        QFETCH(int, format);
        Picture picture = Picture::fromImage(patterned(6, 5, QImage::Format(format)));
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        FakeBox box;
        // The first show forces a new RGB32 6 × 5 picture, so the next call finds the same
        // geometry.
        QVERIFY(BufferToPicture(box, e.buffers.Source, true, nullptr)); // as the editor does after reading
        const Picture shown = box.pic;
        // The generation is expected to rise when the pixels are rewritten in place.
        const quint64 generation = shown.generation();

        // Changes Target; Source keeps the values as read, which the last loop checks.
        QVERIFY(ApplyContrast(e.buffers, 100));
        // Same size and 32-bit format: the box keeps its picture object and is only refreshed, so
        // pictureSets stays at 1 from the first show and refreshes becomes 1.
        QVERIFY(BufferToPicture(box, e.buffers.Target, false, nullptr));
        QVERIFY(box.pic.sameObject(shown));
        QCOMPARE(box.pictureSets, 1);
        QCOMPARE(box.refreshes, 1);
        QVERIFY(shown.generation() > generation);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(imagePixel(shown.image(), x, y), opaque(bufferPixel(e.buffers.Target, x, y)));
        // The unchanged copy is still there: Source shown again gives the original.
        QVERIFY(BufferToPicture(box, e.buffers.Source, false, nullptr));
        QVERIFY(box.pic.sameObject(shown));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(imagePixel(shown.image(), x, y), opaque(bufferPixel(e.buffers.Source, x, y)));
    }

    // The target is ARGB32, so the comparison uses no opaque(): the fourth byte is copied as is.
    // Pixel (2, 1) was made with 0x80 + 2 = 0x82.
    void argbPictureTakesTheFourthByteAsItIs()
    {
        // Alpha read from an ARGB32 picture goes back into an ARGB32 picture unchanged.
        Picture picture = Picture::fromImage(patterned(4, 3, QImage::Format_ARGB32));
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        FakeBox box;
        // A blank picture of the same size and format, so the in-place path is taken.
        box.pic = Picture::fromImage(QImage(4, 3, QImage::Format_ARGB32));
        const Picture shown = box.pic;
        QVERIFY(BufferToPicture(box, e.buffers.Source, false, nullptr));
        QVERIFY(box.pic.sameObject(shown));
        QCOMPARE(imagePixel(shown.image(), 2, 1), bufferPixel(e.buffers.Source, 2, 1));
        QCOMPARE(imagePixel(shown.image(), 2, 1)[3], 0x82);
    }

    // The box shows the very picture whose memory is Target, so the only thing left to do is
    // refresh: one refresh and no set.
    void bufferThatIsTheShownMemoryIsOnlyRefreshed()
    {
        Picture picture = Picture::fromImage(patterned(4, 4, QImage::Format_RGB32));
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        FakeBox box;
        box.pic = picture;
        const quint64 generation = picture.generation();
        // The checks at the end expect a grey pixel, with its three colour bytes equal.
        QVERIFY(ApplyHueSaturation(e.buffers, -1, 0.f, -1)); // writes straight into the picture
        QVERIFY(BufferToPicture(box, e.buffers.Target, false, nullptr));
        QVERIFY(box.pic.sameObject(picture));
        QCOMPARE(box.refreshes, 1);
        QCOMPARE(box.pictureSets, 0);
        QVERIFY(picture.generation() > generation); // views see the change
        const QList<int> p = imagePixel(picture.image(), 2, 1);
        QCOMPARE(p[0], p[1]);
        QCOMPARE(p[1], p[2]);
    }

    // Each row lacks the 4 × 3 RGB32 geometry of the buffer: no picture, another width, another
    // height, or the same size in 24 bits.
    void otherGeometryOrNoPictureGivesANewPicture_data()
    {
        QTest::addColumn<QImage>("shown");
        QTest::newRow("no picture") << QImage();
        QTest::newRow("other width") << patterned(5, 3, QImage::Format_RGB32);
        QTest::newRow("other height") << patterned(4, 4, QImage::Format_RGB32);
        QTest::newRow("24 bits, same size") << patterned(4, 3, QImage::Format_RGB888);
    }
    void otherGeometryOrNoPictureGivesANewPicture()
    {
        QFETCH(QImage, shown);
        Picture picture = Picture::fromImage(patterned(4, 3, QImage::Format_RGB32));
        Editor e;
        QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        FakeBox box;
        box.pic = Picture::fromImage(shown);
        const Picture before = box.pic;
        // One setPicture with a new 4 × 3 picture; the object the box showed before is not written
        // to.
        QVERIFY(BufferToPicture(box, e.buffers.Source, false, nullptr));
        QVERIFY(!box.pic.isEmpty());
        QVERIFY(!box.pic.sameObject(before));
        QCOMPARE(box.pictureSets, 1);
        QCOMPARE(box.pic.image().size(), QSize(4, 3));
        QCOMPARE(imagePixel(box.pic.image(), 3, 2), opaque(bufferPixel(e.buffers.Source, 3, 2)));
        if (!shown.isNull()) // the picture that was shown is left as it was
            QCOMPARE(before.image(), shown);
    }

    // A descriptor with no memory fails in both modes and reports once per call. The box keeps its
    // picture and is neither set nor refreshed.
    void unusableBufferIsReportedAndTheBoxKeepsItsPicture()
    {
        FakeBox box;
        box.pic = Picture::fromImage(patterned(2, 2, QImage::Format_RGB32));
        const Picture before = box.pic;
        QStringList messages;
        // Collects every text, so both the count and the order of reports are checked.
        auto report = [&messages](const QString& text) { messages << text; };
        BufferDesc none; // never filled: no memory
        QVERIFY(!BufferToPicture(box, none, false, report));
        QVERIFY(!BufferToPicture(box, none, true, report));
        QCOMPARE(messages, (QStringList{"Bildkopie konnte nicht erstellt werden",
                                        "Bildkopie konnte nicht erstellt werden"}));
        QVERIFY(box.pic.sameObject(before));
        QCOMPARE(box.pictureSets, 0);
        QCOMPARE(box.refreshes, 0);
    }

    // The constants are UTF-8 byte strings; decoding them with fromUtf8 also checks the encoding
    // of the umlaut in the first one.
    void failureTexts()
    {
        QCOMPARE(QString::fromUtf8(kMsgNoDeviceContext),
                 QStringLiteral("Gerätekontext konnte nicht erzeugt werden"));
        QCOMPARE(QString::fromUtf8(kMsgNoPictureCopy),
                 QStringLiteral("Bildkopie konnte nicht erstellt werden"));
        QCOMPARE(QString::fromUtf8(kMsgOleError), QStringLiteral("OLE Fehler"));
        QCOMPARE(QString::fromUtf8(kMsgOlePictureCreation), QStringLiteral("OLE picture creation error"));
    }

    // The picture leaves scope right after the call; TargetPicture still shares it, so Target's
    // memory and its 300 × 200 size remain.
    void directTargetStaysValidAfterTheCallerDropsThePicture()
    {
        Editor e;
        {
            Picture picture = Picture::fromImage(patterned(300, 200, QImage::Format_RGB32));
            QVERIFY(PictureToBuffers(picture, e.buffers, e.SourceBytes, e.TargetBytes));
        }
        QVERIFY(ApplyContrast(e.buffers, 30)); // under ASan this would catch a dangling target
        QCOMPARE(e.buffers.TargetPicture.image().size(), QSize(300, 200));
    }
};

QTEST_GUILESS_MAIN(TestPixelBuffers)
#include "test_pixelbuffers.moc"
