// The pointer-file reader: the shipped hand pointer, other well-formed files,
// and malformed bytes that must be refused without reading out of bounds.
#include "browser/CursorFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

namespace {

// Writes the low byte first, so 0x1234 becomes the bytes 34 12, the order the cursor format uses
// throughout.
void le16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void le32(QByteArray& b, quint32 v) { le16(b, quint16(v & 0xFFFF)); le16(b, quint16(v >> 16)); }

// A .cur with one DIB image of w x h at `bpp` (1 or 24), hot spot (hx, hy):
// a black square top-left quarter, the rest transparent by the AND mask.
QByteArray makeCur(int w, int h, int bpp, int hx, int hy)
{
    // The 40-byte DIB header stores twice the height, because the colour bits and the AND mask are
    // stacked one above the other in the data; the six zeros leave compression off and the
    // remaining counts unset.
    QByteArray dib;
    le32(dib, 40); le32(dib, quint32(w)); le32(dib, quint32(h * 2)); le16(dib, 1); le16(dib, quint16(bpp));
    le32(dib, 0); le32(dib, 0); le32(dib, 0); le32(dib, 0); le32(dib, 0); le32(dib, 0);
    // Only the 1-bit image carries a palette, two entries, so index 0 is black.
    if (bpp == 1) {
        le32(dib, 0x00000000); // black
        le32(dib, 0x00FFFFFF); // white
    }
    // Each row is rounded up to a multiple of four bytes: at width 20 the AND row needs 20 bits,
    // (20 + 31) / 32 = 1 word, so 4 bytes instead of 3, which is what the padded-rows case
    // exercises.
    const int xorStride = ((w * bpp + 31) / 32) * 4;
    const int andStride = ((w + 31) / 32) * 4;
    QByteArray xorBits(xorStride * h, '\0'); // all black (index 0, or 0,0,0)
    QByteArray andBits(andStride * h, '\0');
    // A set AND bit makes a pixel transparent, so only the top-left quarter stays clear; rows are
    // written bottom-up, so image row y goes to stored row h - 1 - y, and bit x % 8 counts from
    // the high bit, 0x80 for x = 0.
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y; // bottom-up
        for (int x = 0; x < w; ++x) {
            const bool opaque = x < w / 2 && y < h / 2;
            if (!opaque)
                andBits[row * andStride + x / 8] = char(andBits[row * andStride + x / 8] | (0x80 >> (x % 8)));
        }
    }
    dib.append(xorBits).append(andBits);
    // A 6-byte directory (reserved 0, type 2, one entry) and a 16-byte entry whose offset 22 = 6 +
    // 16 puts the image right after it.
    QByteArray cur;
    le16(cur, 0); le16(cur, 2); le16(cur, 1);
    cur.append(char(w)).append(char(h)).append('\0').append('\0');
    le16(cur, quint16(hx)); le16(cur, quint16(hy)); le32(cur, quint32(dib.size())); le32(cur, 22);
    return cur.append(dib);
}

} // namespace

class TestCursorFile : public QObject
{
    Q_OBJECT
private slots:
    void shippedHand();
    void wellFormed_data();
    void wellFormed();
    void pngImage();
    void malformed_data();
    void malformed();
    void everyTruncationIsRefused();
    void missingFileGivesFallback();
};

void TestCursorFile::shippedHand()
{
    // The test data folder lies two levels below the shipped data folder.
    QFile f(QDir::cleanPath(QStringLiteral(PICTAVON_TEST_DATA) + "/../../data/Symbole/hand.cur"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const CursorImage c = ParseCursorFile(f.readAll());
    QVERIFY(c.ok());
    QCOMPARE(c.image.size(), QSize(32, 32));
    QCOMPARE(c.hotSpot, QPoint(6, 1));
    QCOMPARE(qAlpha(c.image.pixel(0, 31)), 0);     // transparent corner
    QCOMPARE(qAlpha(c.image.pixel(6, 0)), 255);    // outline at the finger tip
    QCOMPARE(c.image.pixel(7, 5), qRgb(255, 255, 255)); // white finger
}

void TestCursorFile::wellFormed_data()
{
    QTest::addColumn<int>("bpp");
    QTest::addColumn<int>("size");
    QTest::newRow("1 bit 32x32") << 1 << 32;
    QTest::newRow("24 bit 16x16") << 24 << 16;
    QTest::newRow("24 bit 20x20 (padded rows)") << 24 << 20;
    QTest::newRow("1 bit 48x48") << 1 << 48;
}

void TestCursorFile::wellFormed()
{
    QFETCH(int, bpp);
    QFETCH(int, size);
    // The hot spot (3, 4) lies inside every size in the table, so it must come back unchanged.
    const CursorImage c = ParseCursorFile(makeCur(size, size, bpp, 3, 4));
    QVERIFY(c.ok());
    QCOMPARE(c.image.size(), QSize(size, size));
    QCOMPARE(c.hotSpot, QPoint(3, 4));
    // The top-left pixel is in the opaque black quarter and the bottom-right one in the masked
    // part.
    QCOMPARE(c.image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(qAlpha(c.image.pixel(size - 1, size - 1)), 0);
}

void TestCursorFile::pngImage()
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray cur;
    // The same directory as makeCur, but the entry points at PNG bytes, so the reader must
    // recognise the image kind from the data rather than the header.
    le16(cur, 0); le16(cur, 2); le16(cur, 1);
    cur.append(char(24)).append(char(24)).append('\0').append('\0');
    le16(cur, 30); le16(cur, 30); le32(cur, quint32(png.size())); le32(cur, 22);
    cur.append(png);
    const CursorImage c = ParseCursorFile(cur);
    QVERIFY(c.ok());
    QCOMPARE(c.image.pixel(5, 5), qRgb(255, 0, 0));
    QCOMPARE(c.hotSpot, QPoint(23, 23)); // a hot spot outside the image is held inside it
}

void TestCursorFile::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // In this file the type sits at byte 2, the count at 4, the image size at 14, its offset at 18
    // and the DIB at 22; the DIB's width, height, bit count and compression follow at 22 + 4, + 8,
    // + 14 and + 16.
    const QByteArray good = makeCur(32, 32, 1, 0, 0);
    auto patched = [&good](int offset, QByteArray with) {
        QByteArray b = good;
        b.replace(offset, with.size(), with);
        return b;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("icon, not cursor") << patched(2, QByteArray("\x01\x00", 2));
    QTest::newRow("no entries") << patched(4, QByteArray("\x00\x00", 2));
    QTest::newRow("65535 entries") << patched(4, QByteArray("\xFF\xFF", 2));
    QTest::newRow("offset beyond the end") << patched(18, QByteArray("\xFF\xFF\xFF\x7F", 4));
    QTest::newRow("size beyond the end") << patched(14, QByteArray("\xFF\xFF\xFF\xFF", 4));
    // A size of 0xFFFFFFF0 plus the offset 22 is 0x100000006, which wraps to 6 in 32 bits and
    // would pass a naive end check.
    QTest::newRow("offset + size wraps") << patched(14, QByteArray("\xF0\xFF\xFF\xFF", 4));
    QTest::newRow("zero size") << patched(14, QByteArray("\x00\x00\x00\x00", 4));
    QTest::newRow("negative width") << patched(22 + 4, QByteArray("\xE0\xFF\xFF\xFF", 4));
    // 0x00010000 is a stored height of 65536.
    QTest::newRow("huge height") << patched(22 + 8, QByteArray("\x00\x00\x01\x00", 4));
    // A stored height of 65 is odd, so it cannot be halved into two equal masks.
    QTest::newRow("odd doubled height") << patched(22 + 8, QByteArray("\x41\x00\x00\x00", 4));
    QTest::newRow("5 bits per pixel") << patched(22 + 14, QByteArray("\x05\x00", 2));
    QTest::newRow("compressed") << patched(22 + 16, QByteArray("\x01\x00\x00\x00", 4));
    QTest::newRow("header size beyond data") << patched(22, QByteArray("\xFF\xFF\x00\x00", 4));
    // For a 32-wide image each AND row is 4 bytes, so dropping 10 bytes cuts off the last two and
    // a half mask rows.
    QTest::newRow("mask cut off") << good.left(good.size() - 10);
    QTest::newRow("damaged PNG") << patched(22, QByteArray("\x89PNG\r\n\x1a\nxxxxxxxx", 16));
}

void TestCursorFile::malformed()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ParseCursorFile(bytes).ok());
}

void TestCursorFile::everyTruncationIsRefused()
{
    // Every prefix of a good file is refused (and read within its bounds).
    const QByteArray good = makeCur(16, 16, 24, 1, 1);
    for (int n = 0; n < good.size(); ++n)
        QVERIFY2(!ParseCursorFile(good.left(n)).ok(), qPrintable(QString::number(n)));
    QVERIFY(ParseCursorFile(good).ok());
}

void TestCursorFile::missingFileGivesFallback()
{
    // Both a path that does not exist and a file that is not a cursor must return the fallback
    // shape.
    const QCursor c = CursorFromFile("/gibt/es/nicht/hand.cur", QCursor(Qt::PointingHandCursor));
    QCOMPARE(c.shape(), Qt::PointingHandCursor);
    QTemporaryFile bad;
    QVERIFY(bad.open());
    bad.write("keine Zeigerdatei");
    bad.close();
    QCOMPARE(CursorFromFile(bad.fileName(), QCursor(Qt::PointingHandCursor)).shape(), Qt::PointingHandCursor);
    // The shipped file makes a bitmap pointer, once, and the same one every time.
    QCOMPARE(HandPointer().shape(), Qt::BitmapCursor);
    // The same address on both calls shows a single object that is built once and handed out each
    // time.
    QCOMPARE(&HandPointer(), &HandPointer());
}

QTEST_MAIN(TestCursorFile)
#include "test_cursorfile.moc"
