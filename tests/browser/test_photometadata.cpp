// Photo metadata through libexif: the capture date of JPEG and HEIC files,
// EXIF date texts, damaged EXIF blocks, and the thumbnails HEIC files embed
// (when they stand in for the picture, and when the photo is decoded instead).
#include "ExifJpegFixture.h"
#include "browser/ExifThumbnail.h"
#include "browser/FolderReader.h"
#include "browser/PhotoMetadata.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace fixture;

namespace
{

const QSize Box(134, 99); // the grid's inner box at 96 dpi

QString heifFile(const QString& name)
{
    return QStringLiteral(PICTAVON_TEST_DATA "/heif/") + name;
}

QColor centre(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
bool isRed(QColor c)
{
    return c.red() > 150 && c.blue() < 100;
}
bool isBlue(QColor c)
{
    return c.blue() > 150 && c.red() < 100;
}

QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestPhotoMetadata : public QObject
{
    Q_OBJECT
private slots:
    void captureDate_data();
    void captureDate();
    void exifDateTexts_data();
    void exifDateTexts();
    void damagedExifNeverCrashes();
    void heifThumbnails_data();
    void heifThumbnails();
    void heifPictureCutShort();
};

void TestPhotoMetadata::captureDate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("JPEG with DateTimeOriginal") << heifFile("dated.jpg") << at(2026, 5, 12, 14, 32, 7);
    QTest::newRow("JPEG with EXIF but no date") << heifFile("undated.jpg") << QDateTime();
    QTest::newRow("HEIC with EXIF") << heifFile("dated.heic") << at(2026, 5, 12, 14, 32, 7);
    QTest::newRow("turned HEIC with EXIF") << heifFile("rotated.heic") << at(2025, 12, 31, 23, 59, 58);
    QTest::newRow("HEIC without EXIF") << heifFile("plain.heic") << QDateTime();
    QTest::newRow("truncated HEIC") << heifFile("truncated.heic") << QDateTime();
    QTest::newRow("no picture") << QStringLiteral(PICTAVON_TEST_DATA "/heif/make-fixtures.sh") << QDateTime();
    QTest::newRow("missing file") << heifFile("gibt-es-nicht.jpg") << QDateTime();
    QTest::newRow("a folder") << QStringLiteral(PICTAVON_TEST_DATA "/heif") << QDateTime();
    QTest::newRow("empty path") << QString() << QDateTime();
}

void TestPhotoMetadata::captureDate()
{
    QFETCH(QString, path);
    QFETCH(QDateTime, date);
    const QDateTime read = ReadCaptureDate(path);
    QCOMPARE(read.isValid(), date.isValid());
    if (date.isValid())
        QCOMPARE(read, date);
}

void TestPhotoMetadata::exifDateTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("EXIF form") << QByteArray("2026:05:12 14:32:07") << at(2026, 5, 12, 14, 32, 7);
    QTest::newRow("dashes, no seconds") << QByteArray("2026-05-12 14:32") << at(2026, 5, 12, 14, 32, 0);
    QTest::newRow("clock not set") << QByteArray("0000:00:00 00:00:00") << QDateTime();
    QTest::newRow("blanks for unknown") << QByteArray("    :  :     :  :  ") << QDateTime();
    QTest::newRow("30 February") << QByteArray("2026:02:30 10:00:00") << QDateTime();
    QTest::newRow("hour 25") << QByteArray("2026:05:12 25:00:00") << QDateTime();
    QTest::newRow("empty") << QByteArray() << QDateTime();
    QTest::newRow("words") << QByteArray("gestern abend") << QDateTime();
}

void TestPhotoMetadata::exifDateTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, date);
    const QDateTime read = ParseExifDateTime(text);
    QCOMPARE(read.isValid(), date.isValid());
    if (date.isValid())
        QCOMPARE(read, date);
}

void TestPhotoMetadata::damagedExifNeverCrashes()
{
    // A whole block first: orientation and thumbnail come through libexif.
    const QByteArray thumb = jpegBytes(filled(160, 120, Qt::red));
    const QByteArray jpeg = jpegWithExif(filled(64, 48, Qt::blue), thumb, 8);
    // The APP1 segment follows the start marker: FF E1, its length, then the block.
    QCOMPARE(quint8(jpeg[3]), quint8(0xE1));
    const int length = (quint8(jpeg[4]) << 8) | quint8(jpeg[5]);
    const QByteArray block = jpeg.mid(6, length - 2);
    QVERIFY(block.startsWith(QByteArray("Exif\0\0", 6)));
    const ExifFields whole = ParseExif(block);
    QCOMPARE(whole.orientation, 8);
    QCOMPARE(whole.thumbnail, thumb);
    // The same from the TIFF header on (as a HEIF file stores it).
    QCOMPARE(ParseExif(block.mid(6)).orientation, 8);

    // Cut anywhere or with bytes changed: fields may be lost, nothing more.
    for (qsizetype n = 0; n < block.size(); n += 3) {
        const ExifFields cut = ParseExif(block.left(n));
        QVERIFY(cut.orientation >= 1 && cut.orientation <= 8);
        QVERIFY(cut.thumbnail.size() <= n);
    }
    QRandomGenerator rng(15);
    for (int k = 0; k < 500; ++k) {
        QByteArray d = block;
        for (int j = 0; j < 4; ++j)
            d[6 + rng.bounded(int(std::min<qsizetype>(d.size() - 6, 80)))] = char(rng.bounded(256));
        const ExifFields f = ParseExif(d);
        QVERIFY(f.orientation >= 1 && f.orientation <= 8);
    }
    QCOMPARE(ParseExif(QByteArray()).orientation, 1);
    QVERIFY(ParseExif(QByteArray("Exif\0\0MM\0\x2A\xFF\xFF\xFF\xFF", 14)).thumbnail.isEmpty());
}

void TestPhotoMetadata::heifThumbnails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<ThumbnailSource>("source");
    QTest::addColumn<bool>("portrait");
    // The fixtures' thumbnails are plain red, their pictures blue in the centre.
    QTest::newRow("embedded, same proportions")
        << "red-thumbnail.heic" << ThumbnailSource::EmbeddedFinal << false;
    QTest::newRow("embedded, other proportions") << "odd-thumbnail.heic" << ThumbnailSource::Decoded << false;
    QTest::newRow("turned with its picture")
        << "rotated-thumbnail.heic" << ThumbnailSource::EmbeddedFinal << true;
    QTest::newRow("not turned with its picture")
        << "unturned-thumbnail.heic" << ThumbnailSource::Decoded << true;
    QTest::newRow("made by heif-enc") << "dated.heic" << ThumbnailSource::EmbeddedFinal << false;
    QTest::newRow("4:3 with black bars, 3:2 picture")
        << "letterboxed-thumbnail.heic" << ThumbnailSource::EmbeddedFinal << false;
    QTest::newRow("black bars, turned with its picture")
        << "letterboxed-rotated-thumbnail.heic" << ThumbnailSource::EmbeddedFinal << true;
    QTest::newRow("4:3 without bars, 3:2 picture")
        << "squashed-thumbnail.heic" << ThumbnailSource::Decoded << false;
    QTest::newRow("black bars of another size")
        << "wide-bars-thumbnail.heic" << ThumbnailSource::Decoded << false;
    QTest::newRow("edited later (a picture editor in the EXIF data)")
        << "edited-thumbnail.heic" << ThumbnailSource::Exif << false;
    QTest::newRow("none embedded") << "plain.heic" << ThumbnailSource::Decoded << false;
    QTest::newRow("too large") << "huge.heic" << ThumbnailSource::None << false;
    QTest::newRow("truncated") << "truncated.heic" << ThumbnailSource::None << false;
    QTest::newRow("no picture in it") << "no-image.heif" << ThumbnailSource::None << false;
}

void TestPhotoMetadata::heifThumbnails()
{
    // An embedded thumbnail that shows the picture, large enough and not
    // outdated by later editing, is final and the picture is never decoded for
    // it; any other is a stand-in, and the picture is decoded once.
    QFETCH(QString, file);
    QFETCH(ThumbnailSource, source);
    QFETCH(bool, portrait);
    std::atomic<int> decodes{0};
    const ScopedGate gate(Work::gateAt(Checkpoint::HeifDecode, [&decodes](const QString&) { ++decodes; }));
    const bool embeddedFinal = source == ThumbnailSource::EmbeddedFinal;
    const bool embedded = embeddedFinal || source == ThumbnailSource::Exif;

    const ThumbnailResult r = MakeThumbnail(heifFile(file), Box, true);
    QCOMPARE(r.source, source);
    if (embedded)
        QCOMPARE(decodes.load(), 0);
    else if (source == ThumbnailSource::Decoded)
        QCOMPARE(decodes.load(), 1);
    QCOMPARE(TrustedHeifThumbnail(heifFile(file), Box).isNull(), !embeddedFinal);
    // Wanted final at once (the first screen): a final one is still not decoded, a stand-in is, once.
    decodes = 0;
    const ThumbnailResult first = MakeThumbnail(heifFile(file), Box, true, true);
    QCOMPARE(first.source, source == ThumbnailSource::Exif ? ThumbnailSource::Decoded : source);
    if (source != ThumbnailSource::None)
        QCOMPARE(decodes.load(), embeddedFinal ? 0 : 1);
    if (source == ThumbnailSource::None) {
        QVERIFY(r.image.isNull());
        QVERIFY(first.image.isNull());
        return;
    }
    QVERIFY(!r.image.isNull());
    if (file != "dated.heic") {
        QVERIFY(embedded ? isRed(centre(r.image)) : isBlue(centre(r.image)));
        QVERIFY(embeddedFinal ? isRed(centre(first.image)) : isBlue(centre(first.image)));
    }
    // Black bars are cut off: red up to every edge.
    if (embedded && file != "dated.heic") {
        const int w = r.image.width(), h = r.image.height();
        for (const QPoint p :
             {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            QVERIFY2(isRed(r.image.pixelColor(p)), qPrintable(r.image.pixelColor(p).name()));
    }
    // Upright: the embedded thumbnail and the decoded picture alike.
    QCOMPARE(r.image.height() > r.image.width(), portrait);
    const QImage small = LoadThumbnail(heifFile(file), Box);
    QVERIFY(small.width() <= Box.width() && small.height() <= Box.height());
    QCOMPARE(small.height() > small.width(), portrait);
    // The refinement of a stand-in decodes the photo itself.
    const ThumbnailResult decoded = MakeThumbnail(heifFile(file), Box, false);
    QCOMPARE(decoded.source, ThumbnailSource::Decoded);
    QVERIFY(isBlue(centre(decoded.image)));
    // For a box twice as large (a high-density screen) the 160 x 120 thumbnails
    // are too small: they stand in, enlarged, until the picture is decoded.
    if (embedded) {
        QVERIFY(TrustedHeifThumbnail(heifFile(file), Box * 2).isNull());
        const ThumbnailResult standIn = MakeThumbnail(heifFile(file), Box * 2, true);
        QCOMPARE(standIn.source, ThumbnailSource::Exif);
        QVERIFY(standIn.image.width() > 160 || standIn.image.height() > 120);
        QCOMPARE(standIn.image.height() > standIn.image.width(), portrait);
        QCOMPARE(MakeThumbnail(heifFile(file), Box * 2, true, true).source, ThumbnailSource::Decoded);
    }
}

void TestPhotoMetadata::heifPictureCutShort()
{
    // A file whose picture runs past its end never gets a final thumbnail: at
    // most its thumbnail stands in (the HEIF library may refuse the file as a
    // whole), and the picture's decode tells the file is damaged.
    QTemporaryDir dir;
    QFile in(heifFile("red-thumbnail.heic"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const qsizetype iloc = bytes.indexOf("iloc");
    QVERIFY(iloc > 0);
    // The length of the picture's one extent (see test_heifpicture): 674 bytes made 32674.
    const qsizetype length = iloc + 4 + 4 + 2 + 2 + 2 + 2 + 4 + 2 + 4;
    QCOMPARE(bytes.mid(length, 4), QByteArray("\x00\x00\x02\xa2", 4));
    bytes[length + 2] = char(0x7f);
    const QString path = dir.filePath("IMG_0001.HEIC");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    const ThumbnailResult r = MakeThumbnail(path, Box, true);
    QVERIFY2(r.source == ThumbnailSource::Exif || r.source == ThumbnailSource::None,
             qPrintable(QString::number(int(r.source))));
    QVERIFY(TrustedHeifThumbnail(path, Box).isNull());
    QCOMPARE(MakeThumbnail(path, Box, true, true).source, ThumbnailSource::None);
    QVERIFY(MakeThumbnail(path, Box, false).image.isNull());
}

QTEST_GUILESS_MAIN(TestPhotoMetadata)
#include "test_photometadata.moc"
