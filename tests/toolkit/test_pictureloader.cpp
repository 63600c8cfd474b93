// Picture loading: every raster format and BMP depth, HIMETRIC sizes, EXIF
// orientation, the memory cap, BMP round trips, thumbnails decoded small, and
// pictures for windows whose full-size pixels arrive later.
#include "toolkit/PendingPixels.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace
{

QString fixture(const QString& name)
{
    return QStringLiteral(PICTAVON_TEST_DATA "/pictures/") + name;
}

bool near(QRgb actual, QColor expected, int tolerance)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A JPEG whose frame header claims another size (the data stays that of the fixture).
// A GIF whose screen is `width` × `height` pixels, holding one pixel: a few
// dozen bytes that a decoder without a limit would turn into a whole canvas.
QByteArray gifClaiming(quint16 width, quint16 height)
{
    QByteArray gif("GIF89a");
    auto word = [&gif](quint16 v) { gif.append(char(v & 0xFF)).append(char(v >> 8)); };
    word(width);
    word(height);
    gif.append(char(0x80)).append(char(0)).append(char(0)); // a global table of two colours
    gif.append(QByteArray::fromHex("ff0000" "0000ff"));
    gif.append(char(0x2C));
    word(0), word(0), word(1), word(1);
    gif.append(char(0));
    gif.append(QByteArray::fromHex("02" "02" "4401" "00")); // LZW: clear, 0, end
    gif.append(char(0x3B));
    return gif;
}

QByteArray jpegClaiming(const QByteArray& jpeg, quint16 width, quint16 height)
{
    QByteArray out = jpeg;
    for (int i = 2; i + 9 < out.size(); ++i) {
        const auto m = static_cast<unsigned char>(out[i + 1]);
        if (static_cast<unsigned char>(out[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            out[i + 5] = char(height >> 8);
            out[i + 6] = char(height & 0xff);
            out[i + 7] = char(width >> 8);
            out[i + 8] = char(width & 0xff);
            break;
        }
    }
    return out;
}

QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         (y < h / 2) ? (x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (x < w / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    return img;
}

} // namespace

class TestPictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void loadsEveryFormat_data();
    void loadsEveryFormat();
    void himetricIsPixelsAt96Dpi();
    void exifOrientationMakesPhotosUpright();
    void statusTellsFailuresApart_data();
    void statusTellsFailuresApart();
    void capAdmitsCameraPhotos();
    void bmpRoundTripIsExact_data();
    void bmpRoundTripIsExact();
    void saveRefusesNullImage();
    void thumbnailDecodesAtBoxSize_data();
    void thumbnailDecodesAtBoxSize();
    void thumbnailsFromWorkerThreads();
    void assignedPicturesShareOneObject();
    void contentDecidesNotName();
    void viewLoadKnowsTheWholePictureAtOnce_data();
    void viewLoadKnowsTheWholePictureAtOnce();
    void viewLoadFailingLateKeepsTheStandIn();
    void fileChangedAfterTheClickFails_data();
    void fileChangedAfterTheClickFails();
    void readerNeverQueuesBehindOtherDecodes();
};

namespace
{

// A JPEG of `photo` with an EXIF block that holds only `orientation`.
QByteArray jpegTurned(const QImage& photo, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 90);
    // APP1 "Exif": big-endian TIFF header, one IFD entry (0x0112 SHORT), no next IFD.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                          "0001"
                                          "011200030000000100000000"
                                          "00000000");
    qToBigEndian<quint16>(orientation, tiff.data() + 8 + 2 + 8);
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char(0)).append(char(2 + 6 + tiff.size()));
    app1.append(QByteArray("Exif\0\0", 6)).append(tiff);
    jpeg.insert(2, app1);
    return jpeg;
}

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Holds the full-size decodes of files whose name contains a held word until
// released; counts the decodes that began.
struct DecodeGate {
    QStringList held;
    QSemaphore open;
    QAtomicInt began;
    DecodeGate(QStringList words) : held(std::move(words))
    {
        Work::setGate(Work::gateAt(Checkpoint::FullDecode, [this](const QString& path) {
            began.fetchAndAddOrdered(1);
            for (const QString& w : held)
                if (path.contains(w))
                    open.acquire();
        }));
    }
    ~DecodeGate()
    {
        open.release(100);
        Work::setGate({});
    }
};

} // namespace

// Every raster fixture loads with its size, HIMETRIC size and quadrant colours.
void TestPictureLoader::loadsEveryFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("topRight");
    QTest::addColumn<QColor>("bottomRight");
    QTest::addColumn<int>("tolerance");
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255), grey(76, 76, 76);
    QTest::newRow("BMP 1 bit") << "bmp1.bmp" << red << blue << red << 0;
    QTest::newRow("BMP 4 bits") << "bmp4.bmp" << red << green << white << 0;
    QTest::newRow("BMP 4 bits RLE") << "bmp4-rle.bmp" << red << green << white << 0;
    QTest::newRow("BMP 8 bits") << "bmp8.bmp" << red << green << white << 0;
    QTest::newRow("BMP 8 bits RLE") << "bmp8-rle.bmp" << red << green << white << 0;
    QTest::newRow("BMP 16 bits 555") << "bmp16.bmp" << red << green << white << 8;
    QTest::newRow("BMP 16 bits 565 bit fields") << "bmp16-565.bmp" << red << green << white << 8;
    QTest::newRow("BMP 24 bits") << "bmp24.bmp" << red << green << white << 0;
    QTest::newRow("BMP 24 bits top-down") << "bmp24-topdown.bmp" << red << green << white << 0;
    QTest::newRow("BMP 32 bits") << "bmp32.bmp" << red << green << white << 0;
    QTest::newRow("JPEG baseline") << "jpeg-baseline.jpg" << red << green << white << 40;
    QTest::newRow("JPEG progressive") << "jpeg-progressive.jpg" << red << green << white << 40;
    QTest::newRow("JPEG greyscale") << "jpeg-grey.jpg" << grey << QColor(150, 150, 150) << white << 40;
    QTest::newRow("JPEG CMYK") << "jpeg-cmyk.jpg" << red << green << white << 50;
    QTest::newRow("GIF first frame") << "gif-two-frames.gif" << red << green << white << 0;
    QTest::newRow("PNG") << "png-rgb.png" << red << green << white << 0;
    QTest::newRow("TIFF") << "tiff-rgb.tif" << red << green << white << 0;
    QTest::newRow("WebP") << "webp-lossless.webp" << red << green << white << 0;
}

void TestPictureLoader::loadsEveryFormat()
{
    QFETCH(QString, file);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, topRight);
    QFETCH(QColor, bottomRight);
    QFETCH(int, tolerance);
    const LoadResult r = LoadPicture(fixture(file));
    QCOMPARE(r.status, LoadStatus::Ok);
    QVERIFY(r.picture.isRaster());
    QVERIFY(r.picture.Handle() != 0);
    QCOMPARE(r.picture.image().size(), QSize(13, 6));
    QCOMPARE(r.picture.Width(), 344);  // 13 × 2540 / 96 = 343.96
    QCOMPARE(r.picture.Height(), 159); // 6 × 2540 / 96 = 158.75
    const QImage& img = r.picture.image();
    QVERIFY2(near(img.pixel(1, 1), topLeft, tolerance), qPrintable(describe(img.pixel(1, 1))));
    QVERIFY2(near(img.pixel(11, 1), topRight, tolerance), qPrintable(describe(img.pixel(11, 1))));
    QVERIFY2(near(img.pixel(11, 4), bottomRight, tolerance), qPrintable(describe(img.pixel(11, 4))));
}

// A raster picture reports pixels × 2540 / 96 HIMETRIC, rounded.
void TestPictureLoader::himetricIsPixelsAt96Dpi()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logo.bmp");
    QVERIFY(SaveBitmapAsBmp(quadrants(282, 125), path));
    const LoadResult r = LoadPicture(path);
    QCOMPARE(r.status, LoadStatus::Ok);
    QCOMPARE(r.picture.Width(), 7461);
    QCOMPARE(r.picture.Height(), 3307);
}

// A photo taken with the camera turned is shown upright, with the upright size.
void TestPictureLoader::exifOrientationMakesPhotosUpright()
{
    const LoadResult r = LoadPicture(fixture("jpeg-exif-rotate90.jpg"));
    QCOMPARE(r.status, LoadStatus::Ok);
    const QImage& img = r.picture.image();
    QCOMPARE(img.size(), QSize(6, 13));
    QCOMPARE(r.picture.Width(), 159);
    QCOMPARE(r.picture.Height(), 344);
    // Stored top left (red) is top right once turned a quarter clockwise.
    QVERIFY2(near(img.pixel(4, 1), Qt::red, 40), qPrintable(describe(img.pixel(4, 1))));
    QVERIFY2(near(img.pixel(1, 1), Qt::blue, 40), qPrintable(describe(img.pixel(1, 1))));
}

// Missing files, files that are no pictures and absurd sizes are told apart.
void TestPictureLoader::statusTellsFailuresApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: not created
    QTest::addColumn<LoadStatus>("expected");
    const QByteArray jpeg = readFile(fixture("jpeg-baseline.jpg"));
    QTest::newRow("missing file") << "missing.jpg" << QByteArray() << LoadStatus::Unreadable;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray("") << LoadStatus::InvalidPicture;
    QTest::newRow("text named .bmp") << "text.bmp" << QByteArray("Dies ist kein Bild.\n")
                                     << LoadStatus::InvalidPicture;
    QTest::newRow("BMP header only") << "head.bmp" << readFile(fixture("bmp24.bmp")).left(20)
                                     << LoadStatus::InvalidPicture;
    QTest::newRow("EMF signature, damaged header")
        << "damaged.emf"
        << QByteArray::fromHex("01000000") + QByteArray(36, '\xff') + QByteArray(" EMF") + QByteArray(8, 0)
        << LoadStatus::InvalidPicture;
    QTest::newRow("BMP claiming 100000 x 100000")
        << "huge.bmp" << readFile(fixture("huge-header.bmp")) << LoadStatus::TooLarge;
    QByteArray widest = readFile(fixture("huge-header.bmp"));
    qToLittleEndian<qint32>(std::numeric_limits<qint32>::max(), widest.data() + 18);
    qToLittleEndian<qint32>(std::numeric_limits<qint32>::min() + 1, widest.data() + 22); // top-down
    QTest::newRow("BMP claiming 2^31 x 2^31") << "widest.bmp" << widest << LoadStatus::TooLarge;
    // Its few KB end long before such a picture would: damaged before it is too large.
    QTest::newRow("JPEG claiming 60000 x 60000")
        << "huge.jpg" << jpegClaiming(jpeg, 60000, 60000) << LoadStatus::InvalidPicture;
    // Its data ends long before a picture of that size would: damaged, not decoded to a grey square.
    QTest::newRow("JPEG of a few KB claiming 16000 x 16000")
        << "leer-riesig.jpg" << jpegClaiming(jpeg, 16000, 16000) << LoadStatus::InvalidPicture;
    QTest::newRow("GIF of 16000 x 16000") << "riesig.gif" << gifClaiming(16000, 16000) << LoadStatus::TooLarge;
}

void TestPictureLoader::statusTellsFailuresApart()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(LoadStatus, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!content.isNull())
        writeFile(path, content);
    const LoadResult r = LoadPicture(path);
    QCOMPARE(r.status, expected);
    QVERIFY(r.picture.isEmpty());
    QCOMPARE(r.picture.Handle(), quintptr(0));
    QCOMPARE(r.picture.Width(), 0);
    QVERIFY(LoadThumbnail(path, QSize(100, 100)).isNull());
    // A picture for a window tells the same from the header alone.
    const LoadResult v = LoadPictureForView(path, QSize(300, 200), QImage());
    QCOMPARE(v.status, expected);
    QVERIFY(v.picture.isEmpty());
}

// The cap lets 100-megapixel camera photos through and a folder is unreadable.
void TestPictureLoader::capAdmitsCameraPhotos()
{
    {
        // A GIF within the cap but too large to decode whole for a thumbnail
        // (its decoder cannot reduce) gets none, before anything is decoded.
        QTemporaryDir gifDir;
        const QString gif = gifDir.filePath("gross.gif");
        writeFile(gif, gifClaiming(8000, 6000));
        QVERIFY(qint64(8000) * 6000 * 4 > qint64(ThumbnailDecodeLimitMB) * 1024 * 1024);
        QVERIFY(LoadThumbnail(gif, QSize(160, 120)).isNull());
    }
    QVERIFY(qint64(PictureAllocationLimitMB) * 1024 * 1024 >= 100'000'000LL * 4);
    QVERIFY(qint64(PictureAllocationLimitMB) * 1024 * 1024 < 60000LL * 60000 * 4);
    QTemporaryDir dir;
    QCOMPARE(LoadPicture(dir.path()).status, LoadStatus::Unreadable);
    // Truncated photos never crash: a partial picture or "not a picture".
    const QByteArray jpeg = readFile(fixture("jpeg-progressive.jpg"));
    for (int cut : {2, 30, int(jpeg.size() / 2), int(jpeg.size()) - 2}) {
        const QString path = dir.filePath(QStringLiteral("cut%1.jpg").arg(cut));
        writeFile(path, jpeg.left(cut));
        const LoadStatus s = LoadPicture(path).status;
        QVERIFY(s == LoadStatus::Ok || s == LoadStatus::InvalidPicture);
    }
}

// Saved bitmaps read back with identical pixels, 24 bits when opaque, 32 with alpha.
void TestPictureLoader::bmpRoundTripIsExact_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("bitsPerPixel");
    QImage noise(37, 23, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xff000000u | (rng.generate() & 0xffffff));
    QImage alpha(9, 5, QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            alpha.setPixel(x, y, qRgba(x * 20, y * 40, 200, 30 + x * 25));
    QTest::newRow("random RGB, odd width") << noise << 24;
    QTest::newRow("with transparency") << alpha << 32;
    QTest::newRow("8-bit greyscale") << quadrants(10, 4).convertToFormat(QImage::Format_Grayscale8) << 24;
    QTest::newRow("1 x 1") << quadrants(1, 1) << 24;
}

void TestPictureLoader::bmpRoundTripIsExact()
{
    QFETCH(QImage, image);
    QFETCH(int, bitsPerPixel);
    QTemporaryDir dir;
    const QString path = dir.filePath("bild0.bmp");
    QVERIFY(SaveBitmapAsBmp(image, path));
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("BM"));
    QCOMPARE(int(quint8(bytes[28])), bitsPerPixel);
    const LoadResult r = LoadPicture(path);
    QCOMPARE(r.status, LoadStatus::Ok);
    const QImage::Format f = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QCOMPARE(r.picture.image().convertToFormat(f), image.convertToFormat(f));
    // Saving over an existing file replaces it.
    QVERIFY(SaveBitmapAsBmp(quadrants(3, 2), path));
    QCOMPARE(LoadPicture(path).picture.image().size(), QSize(3, 2));
}

void TestPictureLoader::saveRefusesNullImage()
{
    QTemporaryDir dir;
    QVERIFY(!SaveBitmapAsBmp(QImage(), dir.filePath("x.bmp")));
    QVERIFY(!SaveBitmapAsBmp(quadrants(2, 2), dir.filePath("no/such/folder/x.bmp")));
}

// Thumbnails come decoded at the size that fits the box, proportions kept.
void TestPictureLoader::thumbnailDecodesAtBoxSize_data()
{
    QTest::addColumn<QString>("file"); // relative to the test data
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("large JPEG") << "generated:1600x1200.jpg" << QSize(160, 120) << QSize(160, 120);
    QTest::newRow("large JPEG, tall box") << "generated:1600x1200.jpg" << QSize(100, 300) << QSize(100, 75);
    QTest::newRow("large BMP") << "generated:800x200.bmp" << QSize(136, 101) << QSize(136, 34);
    QTest::newRow("small picture is not enlarged") << "pictures/bmp24.bmp" << QSize(136, 101) << QSize(13, 6);
    QTest::newRow("EXIF rotated, upright box")
        << "pictures/jpeg-exif-rotate90.jpg" << QSize(10, 10) << QSize(4, 10);
    QTest::newRow("EMF fitted to box") << "metafiles/lo-features.emf" << QSize(136, 101) << QSize(136, 81);
    QTest::newRow("WMF fitted to box") << "metafiles/ink-features.wmf" << QSize(100, 100) << QSize(100, 62);
}

void TestPictureLoader::thumbnailDecodesAtBoxSize()
{
    QFETCH(QString, file);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    QTemporaryDir dir;
    QString path = QStringLiteral(PICTAVON_TEST_DATA "/") + file;
    if (file.startsWith("generated:")) {
        const QString name = file.mid(10);
        const QStringList dims = name.section('.', 0, 0).split('x');
        path = dir.filePath(name);
        QVERIFY(quadrants(dims[0].toInt(), dims[1].toInt()).save(path));
    }
    const QImage thumb = LoadThumbnail(path, box);
    QCOMPARE(thumb.size(), expected);
    if (file.contains("exif"))
        QVERIFY2(near(thumb.pixel(thumb.width() - 1, 0), Qt::red, 60),
                 qPrintable(describe(thumb.pixel(4, 0))));
}

// Thumbnails are made on worker threads: the same results as one after another.
void TestPictureLoader::thumbnailsFromWorkerThreads()
{
    QStringList files;
    for (const char* name :
         {"pictures/jpeg-baseline.jpg", "pictures/bmp8-rle.bmp", "pictures/gif-two-frames.gif",
          "metafiles/lo-features.emf", "metafiles/ink-features.wmf", "pictures/png-rgb.png"})
        for (int i = 0; i < 3; ++i)
            files << QStringLiteral(PICTAVON_TEST_DATA "/") + name;
    QList<QImage> serial;
    for (const QString& f : files)
        serial << LoadThumbnail(f, QSize(120, 90));
    // All at once on the lane the program makes thumbnails on.
    QList<QFuture<QImage>> jobs;
    for (const QString& f : files)
        jobs << Work::run(Lane::ThumbnailsInView, [f] { return LoadThumbnail(f, QSize(120, 90)); });
    QList<QImage> parallel;
    for (const QFuture<QImage>& job : jobs) {
        Work::waitFor(job);
        parallel << job.result();
    }
    QCOMPARE(parallel.size(), serial.size());
    for (int i = 0; i < serial.size(); ++i) {
        QVERIFY(!serial[i].isNull());
        QCOMPARE(parallel[i].size(), serial[i].size());
        if (!files[i].endsWith("mf")) // text rendering may differ by antialiasing only
            QCOMPARE(parallel[i], serial[i]);
    }
}

// Assigning a picture shares the one object; nothing is copied.
void TestPictureLoader::assignedPicturesShareOneObject()
{
    const LoadResult r = LoadPicture(fixture("bmp24.bmp"));
    Picture second = r.picture;
    QCOMPARE(second.Handle(), r.picture.Handle());
    QVERIFY(second.sameObject(r.picture));
    QCOMPARE(second.image().constBits(), r.picture.image().constBits());
}

// A photo named .emf is a photo, a metafile named .jpg a metafile.
void TestPictureLoader::contentDecidesNotName()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture("jpeg-baseline.jpg"), dir.filePath("foto.emf")));
    QVERIFY(QFile::copy(QStringLiteral(PICTAVON_TEST_DATA "/metafiles/lo-features.emf"),
                        dir.filePath("bild.jpg")));
    const LoadResult photo = LoadPicture(dir.filePath("foto.emf"));
    QCOMPARE(photo.status, LoadStatus::Ok);
    QVERIFY(photo.picture.isRaster());
    const LoadResult drawing = LoadPicture(dir.filePath("bild.jpg"));
    QCOMPARE(drawing.status, LoadStatus::Ok);
    QVERIFY(drawing.picture.isVector());
    QCOMPARE(drawing.picture.Width(), 14944);
}

// A large photo for a window: its upright size (pixels and HIMETRIC) is there
// at once, while the full-size decode is held; the given stand-in shows only
// when it has the picture's proportions; JPEG photos soon show a version
// decoded at the box's size; the full-size pixels are LoadPicture's.
void TestPictureLoader::viewLoadKnowsTheWholePictureAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("standIn");
    QTest::addColumn<bool>("standInShown");
    QTest::addColumn<QSize>("decodedStandIn"); // empty: none follows
    // 2000 x 1200 stored, turned a quarter: 1200 x 2000 upright.
    QTest::newRow("JPEG turned by EXIF") << "turned.jpg" << QSize(60, 100) << true << QSize(300, 500);
    QTest::newRow("JPEG, letterboxed thumbnail")
        << "turned.jpg" << QSize(100, 100) << false << QSize(300, 500);
    QTest::newRow("PNG: no decode at a smaller size") << "plain.png" << QSize(60, 100) << true << QSize();
}

void TestPictureLoader::viewLoadKnowsTheWholePictureAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QSize, standIn);
    QFETCH(bool, standInShown);
    QFETCH(QSize, decodedStandIn);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QImage stored = quadrants(2000, 1200);
    if (name.endsWith(".jpg"))
        QVERIFY((writeFile(path, jpegTurned(stored, 6)), QFile::exists(path)));
    else
        QVERIFY(stored.transformed(QTransform().rotate(90)).save(path));
    const QImage thumbnail = filled(standIn.width(), standIn.height(), Qt::magenta);

    DecodeGate gate({name});
    const LoadResult r = LoadPictureForView(path, QSize(300, 300), thumbnail);
    QCOMPARE(r.status, LoadStatus::Ok);
    const Picture& p = r.picture;
    QVERIFY(p.isRaster());
    QVERIFY(!p.ready());
    QCOMPARE(p.pixelSize(), QSize(1200, 2000));
    QCOMPARE(p.Width(), Picture::pixelsToHimetric(1200));
    QCOMPARE(p.Height(), Picture::pixelsToHimetric(2000));
    if (decodedStandIn.isEmpty())
        QCOMPARE(p.bestImage().size(), standInShown ? standIn : QSize());
    else
        QTRY_COMPARE(p.bestImage().size(), decodedStandIn);
    QVERIFY(!p.ready());

    gate.open.release();
    const LoadResult whole = LoadPicture(path);
    QCOMPARE(p.image(), whole.picture.image()); // waits for the decode
    QVERIFY(p.ready());
    QCOMPARE(p.pixelSize(), QSize(1200, 2000));
    // Upright: the stored top left (red) is at the top right.
    QVERIFY2(near(p.image().pixel(1100, 100), Qt::red, 40), qPrintable(describe(p.image().pixel(1100, 100))));
    QCOMPARE(p.bestImage().size(), QSize(1200, 2000));
    if (!decodedStandIn.isEmpty()) // a view of the stand-in's size keeps taking it
        QCOMPARE(p.bestImage(decodedStandIn).size(), decodedStandIn);
}

// A file that goes between the header and the full-size decode: the picture
// keeps its size, and the stand-in it showed stays its pixels.
void TestPictureLoader::fileChangedAfterTheClickFails_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("replaced by another size") << "other size";
    QTest::newRow("replaced by the same size") << "same size";
    QTest::newRow("left alone") << QString();
}

void TestPictureLoader::fileChangedAfterTheClickFails()
{
    // The photo read after its click is the one clicked: changed or gone
    // before the full decode, the picture fails instead of showing another.
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath("foto.png");
    QVERIFY(quadrants(2000, 1200).save(path));
    {
        // A minute old, so that a file written again in the same second differs.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    DecodeGate gate({"foto.png"});
    const LoadResult r = LoadPictureForView(path, QSize(300, 300), filled(100, 60, Qt::green));
    QCOMPARE(r.status, LoadStatus::Ok);
    if (change == "deleted")
        QVERIFY(QFile::remove(path));
    else if (change == "other size")
        QVERIFY(filled(1200, 2000, Qt::blue).save(path));
    else if (change == "same size")
        QVERIFY(filled(2000, 1200, Qt::blue).save(path));
    gate.open.release();
    QTRY_VERIFY(r.picture.ready());
    QCOMPARE(r.picture.failed(), !change.isEmpty());
    if (change.isEmpty())
        QCOMPARE(r.picture.image().size(), QSize(2000, 1200));
    else // never the new file's pixels under the old picture
        QVERIFY(!near(r.picture.image().pixel(r.picture.image().width() / 2, 5), Qt::blue, 30));
}

void TestPictureLoader::viewLoadFailingLateKeepsTheStandIn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("weg.png");
    QVERIFY(quadrants(2000, 1200).save(path));
    DecodeGate gate({"weg.png"});
    const LoadResult r = LoadPictureForView(path, QSize(300, 300), filled(100, 60, Qt::green));
    QCOMPARE(r.status, LoadStatus::Ok);
    QVERIFY(QFile::remove(path));
    gate.open.release();
    QCOMPARE(r.picture.image().size(), QSize(100, 60));
    QVERIFY(near(r.picture.image().pixel(50, 30), Qt::green, 0));
    QVERIFY(r.picture.ready());
    QVERIFY(r.picture.failed()); // the stand-in is all there is: it says so
    QCOMPARE(r.picture.Width(), Picture::pixelsToHimetric(2000));
    QCOMPARE(r.picture.Height(), Picture::pixelsToHimetric(1200));
}

// A reader of a picture whose decode has not begun (the workers are busy with
// others) decodes it itself instead of waiting behind them; a picture dropped
// before its decode began is never decoded.
void TestPictureLoader::readerNeverQueuesBehindOtherDecodes()
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        QVERIFY(quadrants(2000, 1200).save(dir.filePath(name)));
    DecodeGate gate({"a.png", "b.png"});
    const LoadResult a = LoadPictureForView(dir.filePath("a.png"), QSize(), QImage());
    const LoadResult b = LoadPictureForView(dir.filePath("b.png"), QSize(), QImage());
    QTRY_COMPARE(gate.began.loadAcquire(), 2); // both workers are held
    {
        const LoadResult dropped = LoadPictureForView(dir.filePath("d.png"), QSize(), QImage());
        QVERIFY(!dropped.picture.ready());
    }
    const LoadResult c = LoadPictureForView(dir.filePath("c.png"), QSize(), QImage());
    QCOMPARE(c.picture.image().size(), QSize(2000, 1200));
    QCOMPARE(gate.began.loadAcquire(), 3);
    QVERIFY(!a.picture.ready() && !b.picture.ready());
    gate.open.release(2);
    QCOMPARE(a.picture.image().size(), QSize(2000, 1200));
    QCOMPARE(b.picture.image().size(), QSize(2000, 1200));
    QCOMPARE(gate.began.loadAcquire(), 3); // d.png was never decoded
}

QTEST_MAIN(TestPictureLoader)
#include "test_pictureloader.moc"
