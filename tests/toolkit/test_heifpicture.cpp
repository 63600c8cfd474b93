// HEIC/HEIF pictures: loaded upright by the file's own rotation and mirroring,
// HIMETRIC like every raster picture, the pixel cap, truncated, damaged and
// empty files, a missing decoder, thumbnails and the EXIF block.
// The pictures under tests/data/heif/ are made by make-fixtures.sh there: blue
// with a red stripe along the stored left edge.
#include "toolkit/HeifCodedSize.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

namespace
{

QString heifFile(const QString& name)
{
    return QStringLiteral(PICTAVON_TEST_DATA "/heif/") + name;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool isRed(QRgb c)
{
    return qRed(c) > 150 && qBlue(c) < 100;
}
bool isBlue(QRgb c)
{
    return qBlue(c) > 150 && qRed(c) < 100;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

class TestHeifPicture : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { heif::pretendDecoderMissing(false); }
    void libraryOpenedByTheFirstHeifFile(); // first: nothing has opened libheif before it
    void loadsUpright_data();
    void loadsUpright();
    void keepsTransparency();
    void badFiles_data();
    void badFiles();
    void damagedBytesNeverCrash();
    void contentDecidesNotName();
    void thumbnailsDecodedSmallAndUpright();
    void thumbnailsFromWorkerThreads();
    void missingDecoderGivesNoPicture();
    void exifBlock();
    void forAWindowTheThumbnailStandsIn();
    void pictureDataInFile_data();
    void pictureDataInFile();
};

namespace
{
bool libheifLoaded()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libheif");
}
} // namespace

void TestHeifPicture::libraryOpenedByTheFirstHeifFile()
{
    // libheif and its codecs come into the process with the first HEIF file, not before.
    QVERIFY(!libheifLoaded());
    QVERIFY(!heif::looksLikeHeif(readFile(heifFile("dated.jpg")).left(heif::SignatureBytes)));
    QVERIFY(!heif::looksLikeHeif(QByteArray("\0\0\0\x18"
                                            "ftypisom\0\0\0\0isommp41",
                                            24))); // a video
    QVERIFY(!libheifLoaded());
    QVERIFY(heif::looksLikeHeif(readFile(heifFile("plain.heic")).left(heif::SignatureBytes)));
    QVERIFY(libheifLoaded());
    QVERIFY(heif::decoderAvailable());
}

void TestHeifPicture::loadsUpright_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    QTest::newRow("plain, stripe on the left")
        << "plain.heic" << QSize(64, 48) << QPoint(4, 24) << QPoint(50, 24);
    // Turned 90 degrees clockwise by the file: the stored left edge is the top.
    // Its EXIF says orientation 6 as well, which must not turn it a second time.
    QTest::newRow("rotated by irot") << "rotated.heic" << QSize(48, 64) << QPoint(24, 4) << QPoint(24, 50);
    QTest::newRow("mirrored by imir") << "mirrored.heic" << QSize(64, 48) << QPoint(60, 24) << QPoint(10, 24);
    QTest::newRow("with a thumbnail: the primary image")
        << "red-thumbnail.heic" << QSize(320, 240) << QPoint(20, 120) << QPoint(200, 120);
    QTest::newRow("turned, with a thumbnail")
        << "rotated-thumbnail.heic" << QSize(240, 320) << QPoint(120, 20) << QPoint(120, 200);
    QTest::newRow("made by heif-enc with EXIF")
        << "dated.heic" << QSize(320, 240) << QPoint(20, 120) << QPoint(200, 120);
}

void TestHeifPicture::loadsUpright()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    const LoadResult r = LoadPicture(heifFile(file));
    QCOMPARE(r.status, LoadStatus::Ok);
    QVERIFY(r.picture.isRaster());
    QCOMPARE(r.picture.pixelSize(), size);
    // HIMETRIC by the rule of every raster picture: its pixels at 96 dpi.
    QCOMPARE(r.picture.Width(), Picture::pixelsToHimetric(size.width()));
    QCOMPARE(r.picture.Height(), Picture::pixelsToHimetric(size.height()));
    const QImage& image = r.picture.image();
    QVERIFY2(isRed(image.pixel(red)), qPrintable(describe(image.pixel(red))));
    QVERIFY2(isBlue(image.pixel(blue)), qPrintable(describe(image.pixel(blue))));
    QVERIFY(!image.hasAlphaChannel());
}

void TestHeifPicture::keepsTransparency()
{
    // A red square in a transparent field: the alpha channel comes along.
    const LoadResult r = LoadPicture(heifFile("alpha.heic"));
    QCOMPARE(r.status, LoadStatus::Ok);
    const QImage& image = r.picture.image();
    QVERIFY(image.hasAlphaChannel());
    QVERIFY2(qAlpha(image.pixel(2, 2)) < 30, qPrintable(QString::number(qAlpha(image.pixel(2, 2)))));
    QVERIFY(qAlpha(image.pixel(32, 24)) > 220);
    QVERIFY(isRed(image.pixel(32, 24)));
}

void TestHeifPicture::badFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<LoadStatus>("status");
    // Its size boxes declare far more than its coded 64 x 48 pixels: damaged, not too large.
    QTest::newRow("declares 20000 x 15000 over 64 x 48") << "huge.heic" << LoadStatus::InvalidPicture;
    QTest::newRow("cut off in the picture data") << "truncated.heic" << LoadStatus::InvalidPicture;
    QTest::newRow("cut off in its boxes") << "truncated-head.heic" << LoadStatus::InvalidPicture;
    QTest::newRow("holds no picture") << "no-image.heif" << LoadStatus::InvalidPicture;
    QTest::newRow("missing") << "gibt-es-nicht.heic" << LoadStatus::Unreadable;
}

void TestHeifPicture::badFiles()
{
    QFETCH(QString, file);
    QFETCH(LoadStatus, status);
    const LoadResult r = LoadPicture(heifFile(file));
    QCOMPARE(r.status, status);
    QVERIFY(r.picture.isEmpty());
    QCOMPARE(r.picture.Width(), 0);
    QVERIFY(LoadThumbnail(heifFile(file), QSize(134, 99)).isNull());
}

void TestHeifPicture::damagedBytesNeverCrash()
{
    // Noise in the coded data may decode to noise or fail, but it always ends.
    const LoadResult noise = LoadPicture(heifFile("damaged.heic"));
    QVERIFY(noise.status == LoadStatus::Ok || noise.status == LoadStatus::InvalidPicture);
    if (noise.ok())
        QCOMPARE(noise.picture.pixelSize(), QSize(320, 240));

    // Every cut and a run of changed bytes through the boxes and the data.
    QTemporaryDir dir;
    const QByteArray whole = readFile(heifFile("rotated-thumbnail.heic"));
    QVERIFY(!whole.isEmpty());
    const QString path = dir.filePath("x.heic");
    for (qsizetype n = 0; n < whole.size(); n += 7) {
        QVERIFY(writeFile(path, whole.left(n)));
        QVERIFY(!LoadPicture(path).ok());
        LoadThumbnail(path, QSize(40, 40));
    }
    QRandomGenerator rng(15);
    for (int k = 0; k < 150; ++k) {
        QByteArray d = whole;
        for (int j = 0; j < 3; ++j)
            d[rng.bounded(int(d.size()))] = char(rng.bounded(256));
        QVERIFY(writeFile(path, d));
        const LoadResult r = LoadPicture(path);
        if (r.ok())
            QVERIFY(!r.picture.pixelSize().isEmpty());
    }
}

void TestHeifPicture::contentDecidesNotName()
{
    QTemporaryDir dir;
    // A HEIC under a JPEG name is still a HEIC, and no HEIC name makes a JPEG one.
    const QString disguised = dir.filePath("IMG_0001.JPG");
    QVERIFY(QFile::copy(heifFile("rotated.heic"), disguised));
    QCOMPARE(LoadPicture(disguised).picture.pixelSize(), QSize(48, 64));
    const QString jpeg = dir.filePath("IMG_0002.HEIC");
    QVERIFY(QFile::copy(heifFile("dated.jpg"), jpeg));
    QCOMPARE(LoadPicture(jpeg).picture.pixelSize(), QSize(64, 48));
    const QString text = dir.filePath("notiz.heic");
    QVERIFY(writeFile(text, "kein Bild, nur Text"));
    QCOMPARE(LoadPicture(text).status, LoadStatus::InvalidPicture);
    QVERIFY(!heif::looksLikeHeif("....ftypisom"));
    QVERIFY(heif::looksLikeHeif(readFile(heifFile("plain.heic")).left(heif::SignatureBytes)));
}

void TestHeifPicture::thumbnailsDecodedSmallAndUpright()
{
    const QImage turned = LoadThumbnail(heifFile("rotated-thumbnail.heic"), QSize(60, 60));
    QCOMPARE(turned.size(), QSize(45, 60));
    QVERIFY(isRed(turned.pixel(22, 3)));
    QVERIFY(isBlue(turned.pixel(22, 50)));
    // Smaller than the box: as it is.
    QCOMPARE(LoadThumbnail(heifFile("plain.heic"), QSize(134, 99)).size(), QSize(64, 48));
}

void TestHeifPicture::thumbnailsFromWorkerThreads()
{
    QStringList paths;
    for (int i = 0; i < 24; ++i)
        paths << heifFile(i % 3 == 0 ? "rotated.heic" : i % 3 == 1 ? "red-thumbnail.heic" : "huge.heic");
    const QList<QSize> sizes = QtConcurrent::blockingMapped(
        paths, [](const QString& p) { return LoadThumbnail(p, QSize(32, 32)).size(); });
    for (int i = 0; i < sizes.size(); ++i)
        QCOMPARE(sizes[i], i % 3 == 0 ? QSize(24, 32) : i % 3 == 1 ? QSize(32, 24) : QSize(0, 0));
}

void TestHeifPicture::missingDecoderGivesNoPicture()
{
    QVERIFY(heif::decoderAvailable()); // Debian's libheif brings libde265
    heif::pretendDecoderMissing(true);
    QVERIFY(!heif::decoderAvailable());
    const LoadResult r = LoadPicture(heifFile("plain.heic"));
    QCOMPARE(r.status, LoadStatus::InvalidPicture);
    QVERIFY(LoadThumbnail(heifFile("plain.heic"), QSize(40, 40)).isNull());
    // Everything else loads as before.
    QVERIFY(LoadPicture(heifFile("dated.jpg")).ok());
    heif::pretendDecoderMissing(false);
    QVERIFY(LoadPicture(heifFile("plain.heic")).ok());
}

void TestHeifPicture::exifBlock()
{
    QFile dated(heifFile("dated.heic"));
    QVERIFY(dated.open(QIODevice::ReadOnly));
    const QByteArray tiff = heif::readExif(dated);
    QVERIFY2(tiff.startsWith("MM\0*") || tiff.startsWith(QByteArray("II*\0", 4)),
             tiff.left(8).toHex().constData());
    QVERIFY(tiff.contains("2026:05:12 14:32:07"));
    for (const char* none : {"plain.heic", "truncated.heic", "no-image.heif", "dated.jpg"}) {
        QFile f(heifFile(none));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(heif::readExif(f).isEmpty(), none);
    }
}

// A HEIC photo for a window: its size at once, the thumbnail the file embeds
// (red) shown while the primary image (blue, red stripe) is decoded; the
// same statuses as a whole load for files it cannot show.
void TestHeifPicture::forAWindowTheThumbnailStandsIn()
{
    if (!heif::decoderAvailable())
        QSKIP("no HEVC decoder");
    QSemaphore gate;
    Work::setGate(Work::gateAt(Checkpoint::FullDecode, [&gate](const QString&) { gate.acquire(); }));
    auto release = qScopeGuard([&gate] {
        gate.release(10);
        Work::setGate({});
    });
    const LoadResult r = LoadPictureForView(heifFile("large-red-thumbnail.heic"), QSize(200, 200), QImage());
    QCOMPARE(r.status, LoadStatus::Ok);
    QVERIFY(!r.picture.ready());
    QCOMPARE(r.picture.pixelSize(), QSize(640, 480));
    QCOMPARE(r.picture.Width(), Picture::pixelsToHimetric(640));
    QTRY_COMPARE(r.picture.bestImage().size(), QSize(200, 150)); // the thumbnail, fitted to the box
    QVERIFY(isRed(r.picture.bestImage().pixel(150, 75)));
    gate.release();
    QCOMPARE(r.picture.image().size(), QSize(640, 480));
    QVERIFY2(isBlue(r.picture.image().pixel(500, 240)),
             qPrintable(describe(r.picture.image().pixel(500, 240))));
    QVERIFY(isRed(r.picture.image().pixel(20, 240)));

    for (const char* bad : {"truncated.heic", "huge.heic", "no-image.heif"})
        QCOMPARE(LoadPictureForView(heifFile(bad), QSize(200, 200), QImage()).status,
                 LoadPicture(heifFile(bad)).status);
    heif::pretendDecoderMissing(true);
    QCOMPARE(LoadPictureForView(heifFile("large-red-thumbnail.heic"), QSize(200, 200), QImage()).status,
             LoadStatus::InvalidPicture);
}

void TestHeifPicture::pictureDataInFile_data()
{
    // red-thumbnail.heic (1338 bytes) holds its picture in bytes 597 … 1270 and
    // its thumbnail after it, in 1271 … 1337.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    const QByteArray file = readFile(heifFile("red-thumbnail.heic"));
    QCOMPARE(file.size(), 1338);
    QTest::newRow("whole") << file << true;
    QTest::newRow("thumbnail cut off, picture whole") << file.left(1271) << true;
    QTest::newRow("last byte of the picture cut off") << file.left(1270) << false;
    QTest::newRow("cut in the boxes") << file.left(200) << false;
    QByteArray longer = file;
    const qsizetype iloc = longer.indexOf("iloc");
    QVERIFY(iloc > 0);
    // The length of the picture's one extent: after "iloc", version and flags, the field
    // sizes, the item count, the item id, the data reference, the base and the extent
    // count and offset. 674 bytes made 32674.
    const qsizetype length = iloc + 4 + 4 + 2 + 2 + 2 + 2 + 4 + 2 + 4;
    QCOMPARE(longer.mid(length, 4), QByteArray("\x00\x00\x02\xa2", 4));
    longer[length + 2] = char(0x7f);
    QTest::newRow("picture said to run past the end") << longer << false;
    QTest::newRow("another whole file") << readFile(heifFile("large-red-thumbnail.heic")) << true;
    QTest::newRow("no primary picture") << readFile(heifFile("no-image.heif")) << false;
}

void TestHeifPicture::pictureDataInFile()
{
    // A picture whose coded bytes are not all in the file is told from its boxes alone.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(buffer.seek(7));
    QCOMPARE(heif::primaryDataInFile(buffer), whole);
    QCOMPARE(buffer.pos(), qint64(7));
}

QTEST_GUILESS_MAIN(TestHeifPicture)
#include "test_heifpicture.moc"
