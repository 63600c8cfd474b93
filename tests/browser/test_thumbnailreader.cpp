// Thumbnail making: the EXIF shortcut and when it is refused, and reading a
// folder in order with files that give no picture.
#include "ExifJpegFixture.h"
#include "browser/ExifThumbnail.h"
#include "browser/FolderReader.h"
#include "browser/PhotoMetadata.h"
#include "toolkit/FitRect.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <mutex>

using namespace fixture;

namespace
{
const QSize Box(134, 99); // the grid's inner box at 96 dpi

QColor centre(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

class TestThumbnailReader : public QObject
{
    Q_OBJECT
private slots:
    void headerParsing();
    void trust_data();
    void trust();
    void letterboxedThumbnailWithoutItsBars_data();
    void letterboxedThumbnailWithoutItsBars();
    void croppedLetterboxedThumbnailMatchesAReducedDecode_data();
    void croppedLetterboxedThumbnailMatchesAReducedDecode();
    void laterEditing_data();
    void laterEditing();
    void editedPhotoKeepsItsThumbnailOnlyAsStandIn_data();
    void editedPhotoKeepsItsThumbnailOnlyAsStandIn();
    void orientationTurnsTheThumbnail();
    void garbageNeverCrashes();
    void thumbnailsUprightAndMatching_data();
    void thumbnailsUprightAndMatching();
    void highDensityBox();
    void folderInOrder();
    void firstScreenFinalWhileReading();
    void refinerTurnsToTheView();
};

void TestThumbnailReader::headerParsing()
{
    const QByteArray thumb = jpegBytes(filled(160, 120, Qt::red));
    const QByteArray file = jpegWithExif(filled(640, 480, Qt::blue), thumb, 6);
    const JpegHeaderInfo info = ParseJpegHeader(file);
    QVERIFY(info.isJpeg);
    QCOMPARE(info.frameSize, QSize(640, 480));
    QCOMPARE(info.orientation, 6);
    QCOMPARE(info.thumbnail, thumb);

    const JpegHeaderInfo plain = ParseJpegHeader(jpegBytes(filled(30, 20, Qt::green)));
    QCOMPARE(plain.frameSize, QSize(30, 20));
    QCOMPARE(plain.orientation, 1);
    QVERIFY(plain.thumbnail.isEmpty());
    QVERIFY(!ParseJpegHeader("GIF89a....").isJpeg);
}

void TestThumbnailReader::trust_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QByteArray>("thumb");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("standIn"); // shown until the photo is decoded
    const QByteArray t160 = jpegBytes(filled(160, 120, Qt::red));
    QTest::newRow("4:3 photo, 160x120 thumbnail") << QSize(640, 480) << t160 << true << false;
    QTest::newRow("aspect off by 1 %") << QSize(640, 475) << t160 << true << false;
    QTest::newRow("aspect off by 3 %: 3:2 photo") << QSize(600, 400) << t160 << false << false;
    QTest::newRow("smaller than the box")
        << QSize(640, 480) << jpegBytes(filled(80, 60, Qt::red)) << false << true;
    QImage barred = filled(160, 120, Qt::red);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 160; ++x) {
            barred.setPixel(x, y, qRgb(0, 0, 0));
            barred.setPixel(x, 119 - y, qRgb(0, 0, 0));
        }
    QTest::newRow("black bars") << QSize(640, 480) << jpegBytes(barred) << false << false;
    QTest::newRow("no thumbnail") << QSize(640, 480) << QByteArray() << false << false;
    QTest::newRow("thumbnail not a JPEG")
        << QSize(640, 480) << QByteArray("not a jpeg at all") << false << false;
}

void TestThumbnailReader::trust()
{
    QFETCH(QSize, photo);
    QFETCH(QByteArray, thumb);
    QFETCH(bool, trusted);
    QFETCH(bool, standIn);
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0001.JPG");
    QVERIFY(writeFile(path, jpegWithExif(filled(photo.width(), photo.height(), Qt::blue), thumb, 1)));
    QCOMPARE(!TrustedExifThumbnail(ReadJpegHeader(path), Box).isNull(), trusted);
    // The thumbnail is made either way, as large as the box allows in the photo's
    // proportions (within a pixel): from EXIF (red) or decoded (blue).
    const QSize fitted = FitCentredPx(QSizeF(photo), QRect(QPoint(0, 0), Box)).size();
    auto check = [&fitted](const ThumbnailResult& r, ThumbnailSource source) {
        QVERIFY2(qAbs(r.image.width() - fitted.width()) <= 1 && qAbs(r.image.height() - fitted.height()) <= 1,
                 qPrintable(QString("%1 x %2").arg(r.image.width()).arg(r.image.height())));
        QCOMPARE(r.source, source);
        QVERIFY(
            near(centre(r.image), source == ThumbnailSource::Decoded ? QColor(Qt::blue) : QColor(Qt::red)));
    };
    // No sign of editing in the EXIF data: the embedded one is final, nothing is
    // decoded. One that is too small stands in until the photo is decoded.
    const ThumbnailSource expected = trusted   ? ThumbnailSource::ExifFinal
                                     : standIn ? ThumbnailSource::Exif
                                               : ThumbnailSource::Decoded;
    check(MakeThumbnail(path, Box, true), expected);
    // Where a final thumbnail is wanted at once, a stand-in is not taken.
    check(MakeThumbnail(path, Box, true, true),
          trusted ? ThumbnailSource::ExifFinal : ThumbnailSource::Decoded);
    // Without the shortcut it is always decoded from the photo.
    check(MakeThumbnail(path, Box, false), ThumbnailSource::Decoded);
}

void TestThumbnailReader::letterboxedThumbnailWithoutItsBars_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<int>("top"); // lines of the bar above the red picture
    QTest::addColumn<int>("bottom");
    QTest::addColumn<QColor>("barColour");
    QTest::addColumn<int>("source");
    const QColor black(Qt::black);
    const int final = int(ThumbnailSource::ExifFinal), decoded = int(ThumbnailSource::Decoded);
    QTest::newRow("3:2 photo, 4:3 thumbnail") << QSize(600, 400) << 7 << 7 << black << final;
    QTest::newRow("3:2 photo, bars of 6 and 7 lines") << QSize(600, 400) << 6 << 7 << black << final;
    QTest::newRow("16:9 photo, 4:3 thumbnail") << QSize(960, 540) << 15 << 15 << black << final;
    QTest::newRow("bars nearly black") << QSize(600, 400) << 7 << 7 << QColor(14, 12, 16) << final;
    QTest::newRow("3:2 photo turned, 4:3 thumbnail") << QSize(400, 600) << 7 << 7 << black << decoded;
    QTest::newRow("bars too wide for the photo") << QSize(600, 400) << 20 << 20 << black << decoded;
    QTest::newRow("bars too narrow for the photo") << QSize(600, 400) << 3 << 3 << black << decoded;
    QTest::newRow("4:3 photo with bars") << QSize(640, 480) << 12 << 12 << black << decoded;
    QTest::newRow("4:3 thumbnail of a 3:2 photo, no bars") << QSize(600, 400) << 0 << 0 << black << decoded;
    QTest::newRow("a bar above only") << QSize(600, 400) << 13 << 0 << black << decoded;
    QTest::newRow("grey bars") << QSize(600, 400) << 7 << 7 << QColor(90, 90, 90) << decoded;
}

void TestThumbnailReader::letterboxedThumbnailWithoutItsBars()
{
    // Without its bars the thumbnail shows the photo in its proportions: it is
    // final (large enough, no later editing). Otherwise the photo is decoded.
    QFETCH(QSize, photo);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(QColor, barColour);
    QFETCH(int, source);
    QImage thumb = filled(160, 120, Qt::red);
    for (int x = 0; x < 160; ++x) {
        for (int y = 0; y < top; ++y)
            thumb.setPixelColor(x, y, barColour);
        for (int y = 0; y < bottom; ++y)
            thumb.setPixelColor(x, 119 - y, barColour);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0003.JPG");
    QVERIFY(
        writeFile(path, jpegWithExif(filled(photo.width(), photo.height(), Qt::blue), jpegBytes(thumb), 1)));
    const QSize fitted = FitCentredPx(QSizeF(photo), QRect(QPoint(0, 0), Box)).size();
    const QColor colour = source == int(ThumbnailSource::ExifFinal) ? QColor(Qt::red) : QColor(Qt::blue);
    for (bool final : {false, true}) {
        const ThumbnailResult r = MakeThumbnail(path, Box, true, final);
        QCOMPARE(int(r.source), source);
        QVERIFY(qAbs(r.image.width() - fitted.width()) <= 1 && qAbs(r.image.height() - fitted.height()) <= 1);
        QVERIFY(near(r.image.pixelColor(r.image.width() / 2, 0), colour)); // no bar left at the top
        QVERIFY(near(r.image.pixelColor(r.image.width() / 2, r.image.height() - 1), colour));
    }
    // On a high-density screen the same thumbnail is too small: a stand-in, and
    // decoded where a final one is wanted at once.
    if (source == int(ThumbnailSource::ExifFinal)) {
        QCOMPARE(MakeThumbnail(path, Box * 2, true).source, ThumbnailSource::Exif);
        QCOMPARE(MakeThumbnail(path, Box * 2, true, true).source, ThumbnailSource::Decoded);
    }
}

void TestThumbnailReader::croppedLetterboxedThumbnailMatchesAReducedDecode_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<int>("orientation");
    QTest::newRow("3:2 photo, bars above and below") << QSize(900, 600) << 1;
    QTest::newRow("3:2 photo stored turned, bars beside") << QSize(900, 600) << 6;
    QTest::newRow("16:9 photo, bars above and below") << QSize(960, 540) << 1;
}

void TestThumbnailReader::croppedLetterboxedThumbnailMatchesAReducedDecode()
{
    // A camera's 160 x 120 preview of a wider photo, with black bars: cropped, it
    // is final and shows what a decode of the photo shows, within a small tolerance.
    QFETCH(QSize, photo);
    QFETCH(int, orientation);
    QImage picture(photo, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            picture.setPixel(x, y,
                             qRgb(40 + 200 * x / photo.width(), 40 + 200 * y / photo.height(),
                                  (x / 60 + y / 60) % 2 ? 200 : 60));
    QImage thumb = filled(160, 120, Qt::black);
    const QSize inner = photo.scaled(QSize(160, 120), Qt::KeepAspectRatio);
    QPainter(&thumb).drawImage(QRect(QPoint((160 - inner.width()) / 2, (120 - inner.height()) / 2), inner),
                               picture.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0004.JPG");
    QVERIFY(writeFile(path, jpegWithExif(picture, jpegBytes(thumb, 95), orientation)));
    const ThumbnailResult embedded = MakeThumbnail(path, Box, true, true);
    QCOMPARE(embedded.source, ThumbnailSource::ExifFinal);
    const ThumbnailResult decoded = MakeThumbnail(path, Box, false);
    QCOMPARE(decoded.source, ThumbnailSource::Decoded);
    QCOMPARE(embedded.image.size(), decoded.image.size());
    const QImage a = embedded.image.convertToFormat(QImage::Format_RGB32);
    const QImage b = decoded.image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    const double meanDifference = sum / (3.0 * a.width() * a.height());
    QVERIFY2(meanDifference < 8.0, qPrintable(QString::number(meanDifference)));
}

void TestThumbnailReader::laterEditing_data()
{
    QTest::addColumn<QByteArray>("captured");
    QTest::addColumn<QByteArray>("modified");
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<bool>("edited");
    QTest::newRow("nothing recorded") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("camera: both dates the same")
        << QByteArray("2024:05:01 10:00:00") << QByteArray("2024:05:01 10:00:00") << QByteArray("Ver.1.02")
        << false;
    QTest::newRow("changed later") << QByteArray("2024:05:01 10:00:00") << QByteArray("2024:06:11 08:12:40")
                                   << QByteArray() << true;
    QTest::newRow("only a modification date")
        << QByteArray() << QByteArray("2024:06:11 08:12:40") << QByteArray() << false;
    QTest::newRow("phone firmware") << QByteArray("2024:05:01 10:00:00") << QByteArray()
                                    << QByteArray("iOS 17.4") << false;
    QTest::newRow("GIMP") << QByteArray() << QByteArray() << QByteArray("GIMP 2.10.34") << true;
    QTest::newRow("Lightroom, dates equal")
        << QByteArray("2024:05:01 10:00:00") << QByteArray("2024:05:01 10:00:00")
        << QByteArray("Adobe Photoshop Lightroom Classic 13.1 (Windows)") << true;
    QTest::newRow("darktable, any case")
        << QByteArray() << QByteArray() << QByteArray("DARKTABLE 4.6") << true;
}

void TestThumbnailReader::laterEditing()
{
    QFETCH(QByteArray, captured);
    QFETCH(QByteArray, modified);
    QFETCH(QByteArray, software);
    QFETCH(bool, edited);
    ExifFields f;
    f.captureDate = ParseExifDateTime(captured);
    f.modifyDate = ParseExifDateTime(modified);
    f.software = software;
    QCOMPARE(ShowsLaterEditing(f), edited);
}

void TestThumbnailReader::editedPhotoKeepsItsThumbnailOnlyAsStandIn_data()
{
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<int>("source");
    QTest::newRow("camera") << QByteArray("Ver.1.0") << int(ThumbnailSource::ExifFinal);
    QTest::newRow("picture editor") << QByteArray("GIMP 2.8.14") << int(ThumbnailSource::Exif);
}

void TestThumbnailReader::editedPhotoKeepsItsThumbnailOnlyAsStandIn()
{
    // The program is read from the file's EXIF block; an editor's name leaves the
    // embedded thumbnail (red) a stand-in for the decoded photo (blue).
    QFETCH(QByteArray, software);
    QFETCH(int, source);
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0002.JPG");
    QVERIFY(writeFile(
        path, jpegWithExif(filled(640, 480, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, software)));
    const JpegHeaderInfo info = ParseJpegHeader(
        jpegWithExif(filled(64, 48, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, software));
    QCOMPARE(info.orientation, 1);
    QCOMPARE(info.editedLater, source == int(ThumbnailSource::Exif));
    const ThumbnailResult r = MakeThumbnail(path, Box, true);
    QCOMPARE(int(r.source), source);
    QVERIFY(near(centre(r.image), Qt::red));
    // Wanted final at once: an edited photo is decoded, the camera's thumbnail kept.
    const ThumbnailResult f = MakeThumbnail(path, Box, true, true);
    const bool edited = source == int(ThumbnailSource::Exif);
    QCOMPARE(f.source, edited ? ThumbnailSource::Decoded : ThumbnailSource::ExifFinal);
    QVERIFY(near(centre(f.image), edited ? QColor(Qt::blue) : QColor(Qt::red)));
}

void TestThumbnailReader::orientationTurnsTheThumbnail()
{
    // Orientation 6: the stored image is turned 90 degrees clockwise to stand upright.
    QImage stored = filled(160, 120, Qt::white);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 20; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0)); // red stripe on the stored left edge
    QTemporaryDir dir;
    const QString path = dir.filePath("hoch.jpg");
    QVERIFY(writeFile(path, jpegWithExif(filled(640, 480, Qt::white), jpegBytes(stored, 95), 6)));
    const QImage upright = TrustedExifThumbnail(ReadJpegHeader(path), Box);
    QCOMPARE(upright.size(), QSize(120, 160));
    QVERIFY(near(upright.pixelColor(60, 5), Qt::red)); // the left edge is now the top
    QVERIFY(near(upright.pixelColor(60, 150), Qt::white));
    QCOMPARE(ApplyExifOrientation(stored, 3).size(), QSize(160, 120));
    QCOMPARE(ApplyExifOrientation(stored, 8).size(), QSize(120, 160));
    QVERIFY(near(ApplyExifOrientation(stored, 8).pixelColor(60, 155), Qt::red));
}

void TestThumbnailReader::garbageNeverCrashes()
{
    // Cut-off and damaged headers are read within their bounds and give no thumbnail.
    const QByteArray file = jpegWithExif(filled(64, 48, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1);
    for (int n = 0; n < 400 && n < file.size(); ++n)
        ParseJpegHeader(file.left(n));
    QByteArray damaged = file;
    for (int i = 4; i < 120 && i < damaged.size(); i += 3) {
        QByteArray d = damaged;
        d[i] = char(0xFF);
        const JpegHeaderInfo info = ParseJpegHeader(d);
        TrustedExifThumbnail(info, Box);
    }
    QVERIFY(TrustedExifThumbnail(ParseJpegHeader(file.left(200)), Box).isNull());
}

void TestThumbnailReader::thumbnailsUprightAndMatching_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QPoint>("stripe"); // where the stored left edge ends up: -1 left/top, 1 right/bottom
    QTest::newRow("1: as stored") << 1 << QPoint(-1, 0);
    QTest::newRow("3: upside down") << 3 << QPoint(1, 0);
    QTest::newRow("6: turned right") << 6 << QPoint(0, -1);
    QTest::newRow("8: turned left") << 8 << QPoint(0, 1);
}

void TestThumbnailReader::thumbnailsUprightAndMatching()
{
    // An edited photo with a red stripe along its stored left edge, the rest
    // blue, and the same picture as its embedded thumbnail: the stand-in, the
    // thumbnail decoded at once and the one without the shortcut all stand
    // upright, in the upright photo's proportions, with the stripe in one place.
    QFETCH(int, orientation);
    QFETCH(QPoint, stripe);
    auto marked = [](int w, int h) {
        QImage image = filled(w, h, Qt::blue);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 6; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        return image;
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0004.JPG");
    QVERIFY(writeFile(
        path, jpegWithExif(marked(640, 480), jpegBytes(marked(160, 120), 95), orientation, "GIMP 2.10")));
    const bool turned = orientation >= 5;
    const QSize upright = turned ? QSize(480, 640) : QSize(640, 480);
    const QSize fitted = FitCentredPx(QSizeF(upright), QRect(QPoint(0, 0), Box)).size();
    const std::pair<ThumbnailResult, ThumbnailSource> made[] = {
        {MakeThumbnail(path, Box, true), ThumbnailSource::Exif},
        {MakeThumbnail(path, Box, true, true), ThumbnailSource::Decoded},
        {MakeThumbnail(path, Box, false), ThumbnailSource::Decoded},
    };
    for (const auto& [r, source] : made) {
        QCOMPARE(r.source, source);
        QVERIFY2(qAbs(r.image.width() - fitted.width()) <= 1 && qAbs(r.image.height() - fitted.height()) <= 1,
                 qPrintable(QString("%1 x %2").arg(r.image.width()).arg(r.image.height())));
        const int w = r.image.width(), h = r.image.height();
        // A point inside the stripe and one on the opposite side.
        const QPoint in(stripe.x() < 0   ? 3
                        : stripe.x() > 0 ? w - 4
                                         : w / 2,
                        stripe.y() < 0   ? 3
                        : stripe.y() > 0 ? h - 4
                                         : h / 2);
        const QPoint out(stripe.x() < 0   ? w - 4
                         : stripe.x() > 0 ? 3
                                          : w / 2,
                         stripe.y() < 0   ? h - 4
                         : stripe.y() > 0 ? 3
                                          : h / 2);
        QVERIFY2(near(r.image.pixelColor(in), Qt::red), qPrintable(r.image.pixelColor(in).name()));
        QVERIFY2(near(r.image.pixelColor(out), Qt::blue), qPrintable(r.image.pixelColor(out).name()));
    }
}

void TestThumbnailReader::highDensityBox()
{
    // On a screen with two device pixels per pixel the box is twice as large: a
    // camera's 160 x 120 thumbnail only stands in, and the decoded thumbnail has
    // the box's device-pixel size.
    const QSize box2 = Box * 2;
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0005.JPG");
    QVERIFY(writeFile(path, jpegWithExif(filled(1600, 1200, Qt::blue), jpegBytes(filled(160, 120, Qt::red)),
                                         1, "Ver.1.0")));
    const QSize fitted = FitCentredPx(QSizeF(1600, 1200), QRect(QPoint(0, 0), box2)).size();
    QCOMPARE(fitted, QSize(264, 198));
    const ThumbnailResult standIn = MakeThumbnail(path, box2, true);
    QCOMPARE(standIn.source, ThumbnailSource::Exif);
    QCOMPARE(standIn.image.size(), fitted);
    QVERIFY(near(centre(standIn.image), Qt::red));
    const ThumbnailResult decoded = MakeThumbnail(path, box2, true, true);
    QCOMPARE(decoded.source, ThumbnailSource::Decoded);
    QCOMPARE(decoded.image.size(), fitted);
    QVERIFY(near(centre(decoded.image), Qt::blue));
    // At one device pixel per pixel the same thumbnail is final.
    QCOMPARE(MakeThumbnail(path, Box, true).source, ThumbnailSource::ExifFinal);
}

void TestThumbnailReader::folderInOrder()
{
    // Every file keeps its place; a file that is no picture or vanished gives an empty thumbnail.
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        const QString name = QString("Bild %1.png").arg(i);
        QVERIFY(filled(40 + i, 30, QColor(i * 20, 0, 0)).save(dir.filePath(name)));
        names << name;
    }
    QVERIFY(writeFile(dir.filePath("kaputt.jpg"), "kein Bild"));
    names.insert(5, "kaputt.jpg");
    names.insert(8, "verschwunden.jpg");
    FolderReader reader(dir.path(), names, Box);
    QCOMPARE(reader.count(), 14);
    int pictures = 0;
    for (int i = 0; i < reader.count(); ++i) {
        QCOMPARE(reader.entry(i).caption, names[i]);
        QCOMPARE(reader.entry(i).path, dir.path() + "/" + names[i]);
        const ThumbnailResult r = reader.take(i, true);
        if (i == 5 || i == 8) {
            QVERIFY(r.image.isNull());
            QCOMPARE(r.source, ThumbnailSource::None);
        } else {
            const int k = names[i].section(' ', 1).section('.', 0, 0).toInt();
            QCOMPARE(r.image.size(), FitCentredPx(QSizeF(40 + k, 30), QRect(QPoint(0, 0), Box)).size());
            QVERIFY(near(centre(r.image), QColor(k * 20, 0, 0)));
            ++pictures;
        }
    }
    QCOMPARE(pictures, 12);
    // A reader that is dropped before everything was taken stops cleanly.
    FolderReader early(dir.path(), names, Box);
    early.take(0);
}

void TestThumbnailReader::firstScreenFinalWhileReading()
{
    // Eight edited photos (blue) with embedded thumbnails (red): the first three,
    // those in view, are decoded while the folder is read; the rest keep their
    // stand-ins for the background refresh.
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << QString("IMG_%1.JPG").arg(i);
        QVERIFY(writeFile(
            dir.filePath(names.last()),
            jpegWithExif(filled(640, 480, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, "GIMP 2.10")));
    }
    FolderReader reader(dir.path(), names, Box, true, 3);
    for (int i = 0; i < reader.count(); ++i) {
        const ThumbnailResult r = reader.take(i);
        QCOMPARE(r.source, i < 3 ? ThumbnailSource::Decoded : ThumbnailSource::Exif);
        QCOMPARE(r.image.size(), QSize(132, 99));
        QVERIFY(near(centre(r.image), i < 3 ? QColor(Qt::blue) : QColor(Qt::red)));
    }
}

void TestThumbnailReader::refinerTurnsToTheView()
{
    // One worker; thumbnails 2 … 4 in view. Right after the first is done the view
    // moves to 7 … 8: those follow, then everything left in list order.
    QTemporaryDir dir;
    std::vector<ThumbnailRefiner::Item> items;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QString("IMG_%1.JPG").arg(i));
        QVERIFY(writeFile(path, jpegBytes(filled(320, 240, Qt::blue))));
        items.push_back({i, path});
    }
    items.push_back({10, dir.filePath("gone.jpg")}); // gives no picture, still reported
    std::mutex mutex;
    std::vector<int> order;
    std::vector<bool> pictures;
    std::shared_ptr<ThumbnailRefiner> refiner;
    refiner = ThumbnailRefiner::create(items, Box, 1, [&](int i, const QImage& image) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
        pictures.push_back(!image.isNull());
        if (order.size() == 1)
            refiner->setView(7, 8);
    });
    refiner->setView(2, 4);
    ThumbnailRefiner::waitForAll();
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(order, (std::vector<int>{2, 7, 8, 0, 1, 3, 4, 5, 6, 9, 10}));
    QCOMPARE(std::count(pictures.begin(), pictures.end(), true), 10);
    QVERIFY(!pictures.back());

    // A stopped refiner skips what it has not started.
    std::atomic<int> calls{0};
    auto stopped = ThumbnailRefiner::create(items, Box, 1, [&calls](int, const QImage&) { ++calls; });
    stopped->stop();
    stopped->setView(0, 10);
    ThumbnailRefiner::waitForAll();
    QCOMPARE(calls.load(), 0);
}

QTEST_GUILESS_MAIN(TestThumbnailReader)
#include "test_thumbnailreader.moc"
