// Photos on paper at the resolution they are printed at: what goes into the
// job for a printer that reports 1200 dpi, the marks drawn into an edited
// picture after that reduction, and photos decoded at their printed size.
#include "../browser/ExifJpegFixture.h"
#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"
#include "print/RecordingPrintTarget.h"
#include "toolkit/ScaledDecode.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <cmath>

namespace
{

// A paint engine that keeps every image it is given with the rectangle it
// fills (device pixels) and ignores everything else.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    struct Drawn {
        QRectF rect;
        QImage image;
    };
    std::vector<Drawn> images;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawImage(const QRectF& rect, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        images.push_back({rect, image});
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF&) override
    {
        images.push_back({rect, pixmap.toImage()});
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    Type type() const override { return QPaintEngine::User; }
};

// A printer's page as a driver reports it: A4 at `dpi` dots per inch.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(int dpi) : m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return int(210 / 25.4 * m_dpi);
        case PdmHeight:
            return int(297 / 25.4 * m_dpi);
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_dpi;
};

QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, 128);
    }
    return image;
}

Picture letterhead()
{
    QImage image(282, 125, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return Picture::fromImage(image);
}

// Mean of one channel over the full width of row `y` (or column `x` for a vertical line).
double meanAcross(const QImage& image, int at, bool vertical, int channel)
{
    const int n = vertical ? image.height() : image.width();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const QRgb p = vertical ? image.pixel(at, i) : image.pixel(i, at);
        sum += channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
    }
    return sum / n;
}

// `size` has the proportions of `of` where one side follows from the other, rounded.
bool sameProportions(QSize size, QSize of)
{
    const double ratio = double(of.width()) / of.height();
    return std::min(std::fabs(size.width() - size.height() * ratio),
                    std::fabs(size.height() - size.width() / ratio)) <= 1;
}

} // namespace

class TestPrintRaster : public QObject
{
    Q_OBJECT
private slots:
    void atMost300PpiOnA1200DpiPrinter_data();
    void atMost300PpiOnA1200DpiPrinter();
    void marksSurviveTheReduction_data();
    void marksSurviveTheReduction();
    void decodedAtPrintedSize_data();
    void decodedAtPrintedSize();
    void filesThatAreNoPhotos();

private:
    QTemporaryDir m_dir;
};

void TestPrintRaster::atMost300PpiOnA1200DpiPrinter_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("himetric"); // empty: the pixels' own at 96 dpi
    QTest::addColumn<bool>("sentAsItIs");
    QTest::newRow("24 MP landscape") << QSize(6000, 4000) << QSize() << false;
    QTest::newRow("24 MP upright") << QSize(4000, 6000) << QSize() << false;
    QTest::newRow("panorama") << QSize(8000, 1800) << QSize() << false;
    QTest::newRow("small picture at its own size") << QSize(300, 200) << QSize() << true;
    // Decoded at its printed size already: not resampled a second time.
    QTest::newRow("decoded at print size") << QSize(1782, 1188) << QSize(158750, 105833) << true;
}

void TestPrintRaster::atMost300PpiOnA1200DpiPrinter()
{
    // Whatever resolution the driver reports, a photo goes into the job with at
    // most 300 pixels per inch of the rectangle it is printed in, with its own
    // proportions, and both pictures of the page fill their rectangles.
    QFETCH(QSize, pixels);
    QFETCH(QSize, himetric);
    QFETCH(bool, sentAsItIs);
    const QImage image = photo(pixels.width(), pixels.height());
    const Picture picture = himetric.isEmpty()
                                ? Picture::fromImage(image)
                                : Picture::fromImage(image, himetric.width(), himetric.height());
    RecordingDevice printer(1200);
    PainterPrintTarget target(printer);
    target.setMaxRasterDpi(page::MaxRasterPpi);
    PrintSurface surface(target);
    PageContent content;
    content.logo = letterhead();
    content.pictures = {picture, picture};
    PageState state;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Printed);

    const auto& drawn = printer.engine.images;
    QCOMPARE(drawn.size(), size_t(3)); // the logo and both pictures
    for (size_t i = 1; i < 3; ++i) {
        const QRectF rect = drawn[i].rect; // device pixels at 1200 dpi
        const QImage& sent = drawn[i].image;
        const QSizeF printedTwips =
            PrintedSizeOnPaper(int(i - 1), picture.Width(), picture.Height(), target.printableSize());
        QVERIFY(std::fabs(rect.width() - printedTwips.width() * 1200 / 1440) < 0.01);
        const double inchesWide = rect.width() / 1200, inchesHigh = rect.height() / 1200;
        QVERIFY2(sent.width() <= std::ceil(inchesWide * 300) && sent.height() <= std::ceil(inchesHigh * 300),
                 qPrintable(QString("%1 x %2 pixels sent for %3 x %4 inches")
                                .arg(sent.width())
                                .arg(sent.height())
                                .arg(inchesWide)
                                .arg(inchesHigh)));
        // The picture's proportions, to the pixel.
        QVERIFY2(sameProportions(sent.size(), pixels),
                 qPrintable(QString("%1 x %2").arg(sent.width()).arg(sent.height())));
        if (sentAsItIs)
            QCOMPARE(sent.cacheKey(), image.cacheKey());
        else
            QVERIFY(sent.width() >= std::floor(inchesWide * 300) - 1 ||
                    sent.height() >= std::floor(inchesHigh * 300) - 1); // not less than needed
    }
}

void TestPrintRaster::marksSurviveTheReduction_data()
{
    QTest::addColumn<int>("lineWidth"); // pixels of the 6000 x 4000 picture
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("mark");
    QTest::addColumn<double>("minContrast"); // of the mark's own contrast against its background
    // The thinnest line a picture can hold: about a fifth of a 300 ppi dot when
    // printed 10 cm wide, so it comes out as a fifth of its contrast, not lost.
    QTest::newRow("1 px black on white") << 1 << false << QColor(Qt::white) << QColor(Qt::black) << 0.15;
    QTest::newRow("1 px black on white, upright")
        << 1 << true << QColor(Qt::white) << QColor(Qt::black) << 0.15;
    QTest::newRow("1 px red on grey") << 1 << false << QColor(128, 128, 128) << QColor(Qt::red) << 0.15;
    // The editor draws a mark with the width it had on its canvas, scaled to the
    // picture: a 1-pixel pen on a canvas 1000 pixels wide is 6 pixels on a
    // 6000-pixel picture, and keeps most of its strength on paper.
    QTest::newRow("editor's 1 px pen, 6 px")
        << 6 << false << QColor(128, 128, 128) << QColor(Qt::red) << 0.55;
    QTest::newRow("editor's 1 px pen, 6 px, upright")
        << 6 << true << QColor(Qt::white) << QColor(Qt::black) << 0.55;
}

void TestPrintRaster::marksSurviveTheReduction()
{
    // An edited 24-megapixel picture printed 10 cm wide goes out at 300 ppi,
    // about 5 times smaller: the marks drawn into it stay visible.
    QFETCH(int, lineWidth);
    QFETCH(bool, vertical);
    QFETCH(QColor, background);
    QFETCH(QColor, mark);
    QFETCH(double, minContrast);
    QImage edited(6000, 4000, QImage::Format_RGB32);
    edited.fill(background);
    {
        QPainter p(&edited);
        // Off the 5-pixel grid, so the line falls across two pixels of the result.
        if (vertical)
            p.fillRect(QRect(3003, 0, lineWidth, 4000), mark);
        else
            p.fillRect(QRect(0, 2003, 6000, lineWidth), mark);
    }
    RecordingDevice printer(1200);
    PainterPrintTarget target(printer);
    target.setMaxRasterDpi(page::MaxRasterPpi);
    PrintSurface surface(target);
    const double tenCm = 5669.29; // twips
    QCOMPARE(surface.PaintPicture(Picture::fromImage(edited), 2000, 2700, tenCm, tenCm * 4000 / 6000),
             PrintError::None);
    QCOMPARE(surface.EndDoc(), PrintError::None);
    QCOMPARE(printer.engine.images.size(), size_t(1));
    const QImage sent = printer.engine.images[0].image;
    QVERIFY(sent.width() <= 1182 && sent.width() >= 1100);

    // The strongest row (column) near the line, against the mark's own contrast,
    // in the channel where mark and background differ most.
    int channel = 0;
    const int diffs[3] = {std::abs(mark.red() - background.red()),
                          std::abs(mark.green() - background.green()),
                          std::abs(mark.blue() - background.blue())};
    for (int c = 1; c < 3; ++c)
        if (diffs[c] > diffs[channel])
            channel = c;
    const double bg = channel == 0 ? background.red() : channel == 1 ? background.green() : background.blue();
    const double at = (vertical ? 3003.0 / 6000 * sent.width() : 2003.0 / 4000 * sent.height());
    double strongest = 0;
    for (int i = int(at) - 2; i <= int(at) + 3; ++i)
        strongest =
            std::max(strongest, std::fabs(meanAcross(sent, i, vertical, channel) - bg) / diffs[channel]);
    QVERIFY2(strongest >= minContrast,
             qPrintable(QString("the mark keeps %1 of its contrast").arg(strongest)));
    // Away from the mark the picture is untouched.
    QVERIFY(std::fabs(meanAcross(sent, int(at) + 20, vertical, channel) - bg) < 1);
}

void TestPrintRaster::decodedAtPrintedSize_data()
{
    QTest::addColumn<QSize>("stored"); // pixels as stored in the JPEG file
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("landscape") << QSize(3000, 2000) << 1 << true;
    QTest::newRow("turned upright by EXIF") << QSize(3000, 2000) << 6 << true;
    QTest::newRow("turned the other way") << QSize(3000, 2000) << 8 << true;
    QTest::newRow("upside down") << QSize(3000, 2000) << 3 << true;
    QTest::newRow("small, printed at its own size") << QSize(320, 240) << 6 << false;
}

void TestPrintRaster::decodedAtPrintedSize()
{
    // A photo for the page is decoded with no more pixels than it is printed
    // with at 300 ppi; it reports the size of the whole picture, so the page is
    // laid out the same, and it is upright like the whole picture.
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(bool, reduced);
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, stored.width() / 4, stored.height() / 4), Qt::red); // top left as stored
        p.fillRect(
            QRect(stored.width() * 3 / 4, stored.height() * 3 / 4, stored.width() / 4, stored.height() / 4),
            Qt::blue); // bottom right
    }
    const QString path = m_dir.filePath(QString("photo-%1-%2.jpg").arg(stored.width()).arg(orientation));
    QVERIFY(fixture::writeFile(path, fixture::jpegWithExif(image, {}, orientation)));

    const LoadResult whole = LoadPicture(path);
    QVERIFY(whole.ok());
    for (int slot = 0; slot < 2; ++slot) {
        const LoadResult forPage = LoadPictureForPage(path, slot, RecordingPrintTarget::A4PrintableWidth);
        QVERIFY(forPage.ok());
        const Picture& p = forPage.picture;
        QCOMPARE(p.Width(), whole.picture.Width());
        QCOMPARE(p.Height(), whole.picture.Height());
        const QSize most =
            RasterPixelsFor(PrintedSize(slot, p.Width(), p.Height(), RecordingPrintTarget::A4PrintableWidth),
                            page::MaxRasterPpi);
        const QSize got = p.pixelSize();
        QVERIFY2(got.width() <= most.width() && got.height() <= most.height(),
                 qPrintable(QString("%1 x %2, at most %3 x %4")
                                .arg(got.width())
                                .arg(got.height())
                                .arg(most.width())
                                .arg(most.height())));
        if (reduced) {
            QVERIFY(got.width() >= most.width() - 1 || got.height() >= most.height() - 1);
        } else {
            QCOMPARE(got, whole.picture.pixelSize());
        }
        QVERIFY(sameProportions(got, whole.picture.pixelSize()));
        // Upright as the whole picture: the red and blue corners where it has them.
        const QImage small = p.image();
        const QImage big = whole.picture.image();
        for (const QPointF at :
             {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9), QPointF(0.9, 0.9)}) {
            const QColor a = small.pixelColor(int(at.x() * small.width()), int(at.y() * small.height()));
            const QColor b = big.pixelColor(int(at.x() * big.width()), int(at.y() * big.height()));
            QVERIFY2(
                std::abs(a.red() - b.red()) < 40 && std::abs(a.blue() - b.blue()) < 40,
                qPrintable(
                    QString("at %1, %2: %3 against %4").arg(at.x()).arg(at.y()).arg(a.name(), b.name())));
        }
    }
}

void TestPrintRaster::filesThatAreNoPhotos()
{
    // Everything that is no JPEG photo loads as LoadPicture loads it: metafiles
    // stay vectors, other bitmaps are reduced after loading, failures keep their status.
    const double width = RecordingPrintTarget::A4PrintableWidth;
    const QString metafile = QString(PICTAVON_TEST_DATA) + "/metafiles";
    const QStringList metafiles = QDir(metafile).entryList({"*.emf", "*.wmf"}, QDir::Files);
    QVERIFY(!metafiles.isEmpty());
    const LoadResult vector = LoadPictureForPage(metafile + "/" + metafiles.first(), 0, width);
    const LoadResult vectorWhole = LoadPicture(metafile + "/" + metafiles.first());
    QCOMPARE(vector.status, vectorWhole.status);
    if (vectorWhole.ok()) {
        QVERIFY(vector.picture.isVector());
        QCOMPARE(vector.picture.Width(), vectorWhole.picture.Width());
    }

    const QString bmp = m_dir.filePath("big.bmp");
    QVERIFY(SaveBitmapAsBmp(photo(3000, 2000), bmp));
    const LoadResult bitmap = LoadPictureForPage(bmp, 1, width);
    QVERIFY(bitmap.ok());
    QCOMPARE(bitmap.picture.Width(), Picture::pixelsToHimetric(3000));
    QVERIFY(bitmap.picture.pixelSize().width() < 3000);
    QCOMPARE(
        bitmap.picture.pixelSize(),
        QSize(3000, 2000)
            .scaled(RasterPixelsFor(PrintedSize(1, bitmap.picture.Width(), bitmap.picture.Height(), width),
                                    page::MaxRasterPpi),
                    Qt::KeepAspectRatio));

    const QString text = m_dir.filePath("not-a-picture.jpg");
    QVERIFY(fixture::writeFile(text, "no picture at all"));
    QCOMPARE(LoadPictureForPage(text, 0, width).status, LoadPicture(text).status);
    const QByteArray jpeg = fixture::jpegBytes(photo(640, 480));
    const QString truncated = m_dir.filePath("truncated.jpg");
    QVERIFY(fixture::writeFile(truncated, jpeg.left(jpeg.size() / 3)));
    QCOMPARE(LoadPictureForPage(truncated, 0, width).ok(), LoadPicture(truncated).ok());
    QCOMPARE(LoadPictureForPage(m_dir.filePath("missing.jpg"), 0, width).status, LoadStatus::Unreadable);
    QCOMPARE(LoadPictureForPage(m_dir.path(), 0, width).status, LoadStatus::Unreadable);
}

QTEST_MAIN(TestPrintRaster)
#include "test_printraster.moc"
