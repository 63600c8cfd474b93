// The printed page in twips: FitPicture, GetTextX and the positions PrintPage
// gives every element, recorded without a printer.
#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"
#include "print/RecordingPrintTarget.h"

#include <QtTest>
#include <cmath>

namespace
{

// A picture of the given HIMETRIC size (pixels do not matter for positions).
Picture pictureOf(int W, int H)
{
    if (W <= 0)
        return {};
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return Picture::fromImage(image, W, H);
}

// The letterhead logo: 282 x 125 pixels, 7461 x 3307 HIMETRIC.
Picture logo()
{
    QImage image(282, 125, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return Picture::fromImage(image);
}

// The single-step growth loop of FitPicture, for comparing the jumps with.
PrintSize fitBySingleSteps(int W, int H)
{
    PrintSize s;
    bool grow = false;
    if (H > W && H > 5700) {
        const double f = double(H) / 57 - 100;
        s.PrintHeight = H - 57 * f;
        s.PrintWidth = W - 6 * f;
    } else {
        if (W > 10000) {
            const double g = double(W) / 100 - 100;
            s.PrintWidth = W - 100 * g;
            s.PrintHeight = H - 57 * g;
            grow = true;
        } else {
            s.PrintWidth = W;
            s.PrintHeight = H;
        }
        if (H > 5700) {
            const double d = s.PrintHeight / 57 - 100;
            s.PrintHeight -= 100 * d;
            s.PrintWidth -= 57 * d;
            grow = true;
        } else {
            s.PrintHeight = H;
        }
    }
    if (grow && W > H)
        while (s.PrintHeight < 5700 && s.PrintWidth < 10000) {
            s.PrintHeight += 1;
            s.PrintWidth += 1;
        }
    return s;
}

const PrintOp* findText(const std::vector<PrintOp>& page, const QString& text)
{
    for (const PrintOp& op : page)
        if (op.kind == PrintOp::Kind::Text && op.text == text)
            return &op;
    return nullptr;
}

std::vector<const PrintOp*> ops(const std::vector<PrintOp>& page, PrintOp::Kind kind)
{
    std::vector<const PrintOp*> out;
    for (const PrintOp& op : page)
        if (op.kind == kind)
            out.push_back(&op);
    return out;
}

} // namespace

class TestPrintPage : public QObject
{
    Q_OBJECT
private slots:
    void fitPicture_data();
    void fitPicture();
    void growthJumpsEqualSingleSteps();
    void getTextX_data();
    void getTextX();
    void pagePositions_data();
    void pagePositions();
    void fixedElements();
    void claimNumber_data();
    void claimNumber();
    void twoPagesInARowKeepCounting();
    void invalidPictureCancelsTheJob();
    void failingPrinterIsReported();
    void counterOverflowCancels();
    void rasterSentAtPrinterResolution();
};

void TestPrintPage::fitPicture_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<bool>("large");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("8000 x 5000") << 8000 << 5000 << false << 8000.0 << 5000.0;
    QTest::newRow("10000 x 5700") << 10000 << 5700 << false << 10000.0 << 5700.0;
    QTest::newRow("10001 x 4000") << 10001 << 4000 << true << 10000.0 << 4000.0;
    QTest::newRow("12000 x 5000") << 12000 << 5000 << true << 10000.0 << 5000.0;
    QTest::newRow("16933 x 12700") << 16933 << 12700 << true << 9251.81 << 5700.49;
    QTest::newRow("54187 x 40640") << 54187 << 40640 << true << 7604.59 << 5700.16;
    QTest::newRow("9000 x 7000") << 9000 << 7000 << true << 8681.00 << 5700.30;
    QTest::newRow("6000 x 6000") << 6000 << 6000 << true << 5700.00 << 5473.68;
    QTest::newRow("20000 x 6000") << 20000 << 6000 << true << 15400.00 << 9773.68;
    QTest::newRow("12700 x 16933") << 12700 << 16933 << true << 11517.58 << 5700.00;
    QTest::newRow("5000 x 8000") << 5000 << 8000 << true << 4757.89 << 5700.00;
}

void TestPrintPage::fitPicture()
{
    // The worked table, to two decimals.
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(bool, large);
    QFETCH(double, width);
    QFETCH(double, height);
    QCOMPARE(isLargePicture(W, H), large);
    const PrintSize s = FitPicture(W, H);
    QCOMPARE(std::round(s.PrintWidth * 100) / 100, width);
    QCOMPARE(std::round(s.PrintHeight * 100) / 100, height);
}

void TestPrintPage::growthJumpsEqualSingleSteps()
{
    // The growth in jumps gives bit for bit what the one-unit loop gives,
    // including runs that cross powers of two and start far below zero.
    const QList<QPair<int, int>> sizes = {
        {16933, 12700}, {54187, 40640}, {9000, 7000},      {10001, 4000},     {8193, 5800},
        {40000, 39999}, {99999, 12345}, {16385, 16000},    {250000, 6000},    {777777, 700001},
        {12001, 5701},  {5701, 5700},   {1000000, 999999}, {3000000, 2999000}};
    for (const auto& [W, H] : sizes) {
        const PrintSize a = FitPicture(W, H);
        const PrintSize b = fitBySingleSteps(W, H);
        QVERIFY2(a.PrintWidth == b.PrintWidth && a.PrintHeight == b.PrintHeight,
                 qPrintable(QString("%1 x %2: %3 x %4 against %5 x %6")
                                .arg(W)
                                .arg(H)
                                .arg(a.PrintWidth, 0, 'g', 17)
                                .arg(a.PrintHeight, 0, 'g', 17)
                                .arg(b.PrintWidth, 0, 'g', 17)
                                .arg(b.PrintHeight, 0, 'g', 17)));
    }
    // Metafiles may declare absurd sizes: the growth still ends at once.
    const PrintSize huge = FitPicture(2147483647, 2147480000);
    QVERIFY(huge.PrintHeight >= 5700 || huge.PrintWidth >= 10000);
    QVERIFY(std::isfinite(huge.PrintWidth) && std::isfinite(huge.PrintHeight));
}

void TestPrintPage::getTextX_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("printWidth");
    QTest::addColumn<int>("x");
    QTest::newRow("empty under 9251.81") << QString() << FitPicture(16933, 12700).PrintWidth << 6416;
    QTest::newRow("20 characters under 10000") << QString(20, 'x') << 10000.0 << 6400;
    QTest::newRow("160 characters under 5000") << QString(160, 'x') << 5000.0 << -2800;
    QTest::newRow("narrow picture ignores its width") << QString("Hof") << 4757.89 << 1910;
    QTest::newRow("half rounds to even (down)") << QString("ab") << 5001.0 << 4440; // 4440.5
    QTest::newRow("half rounds to even (up)") << QString("ab") << 5003.0 << 4442;   // 4441.5
}

void TestPrintPage::getTextX()
{
    QFETCH(QString, text);
    QFETCH(double, printWidth);
    QFETCH(int, x);
    QCOMPARE(GetTextX(text, printWidth), x);
}

void TestPrintPage::pagePositions_data()
{
    // Slot sizes in HIMETRIC (0: empty slot); expected boxes in twips.
    QTest::addColumn<QSize>("upper");
    QTest::addColumn<QString>("upperText");
    QTest::addColumn<QSize>("lower");
    QTest::addColumn<QString>("lowerText");
    QTest::addColumn<QRectF>("upperBox");
    QTest::addColumn<QString>("upperLine");
    QTest::addColumn<int>("upperX");
    QTest::addColumn<QRectF>("lowerBox");
    QTest::addColumn<QString>("lowerLine");
    QTest::addColumn<int>("lowerX");

    const double t = 1440.0 / 2540.0; // HIMETRIC -> twips for pictures drawn at their own size
    QTest::newRow("both slots: large and small")
        << QSize(16933, 12700) << QString() << QSize(8000, 5000) << QString("Hof")
        << QRectF(2000, 2700, 9251.81, 5700.49) << QString("Bild 1") << 6416
        << QRectF(2000, 9200 + 2500, 8000 * t, 5000 * t) << QString("Hof") << 5910;
    QTest::newRow("only the lower slot: Bild 1")
        << QSize() << QString() << QSize(10001, 5700) << QString() << QRectF() << QString() << 0
        << QRectF(2000, 9200, 10000, 5700) << QString("Bild 1") << 6790;
    QTest::newRow("10000 x 5700 is small, top 5550")
        << QSize(10000, 5700) << QString(20, 'a') << QSize() << QString()
        << QRectF(2000, 5550, 10000 * t, 5700 * t) << QString(20, 'a') << 6400 << QRectF() << QString() << 0;
    QTest::newRow("10001 x 5700 is large at 2700")
        << QSize(10001, 5700) << QString() << QSize(10001, 5700) << QString()
        << QRectF(2000, 2700, 10000, 5700) << QString("Bild 1") << 6790 << QRectF(2000, 9200, 10000, 5700)
        << QString("Bild 2") << 6790;
    QTest::newRow("160 characters beside an upright picture start at -2800")
        << QSize(5000, 8000) << QString(160, 'z') << QSize(5000, 4000) << QString()
        << QRectF(2000, 2700, 4757.89, 5700) << QString(160, 'z') << -2800
        << QRectF(2000, 9200 + 2000, 5000 * t, 4000 * t) << QString("Bild 2") << 1790;
}

void TestPrintPage::pagePositions()
{
    QFETCH(QSize, upper);
    QFETCH(QString, upperText);
    QFETCH(QSize, lower);
    QFETCH(QString, lowerText);
    QFETCH(QRectF, upperBox);
    QFETCH(QString, upperLine);
    QFETCH(int, upperX);
    QFETCH(QRectF, lowerBox);
    QFETCH(QString, lowerLine);
    QFETCH(int, lowerX);

    RecordingPrintTarget target;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(upper.width(), upper.height()), pictureOf(lower.width(), lower.height())};
    content.descriptions = {upperText, lowerText};
    PageState state;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Printed);
    QCOMPARE(target.pages.size(), size_t(1));
    const std::vector<PrintOp>& page = target.pages[0];

    const auto pictures = ops(page, PrintOp::Kind::Picture);
    std::vector<const PrintOp*> slotPictures(pictures.begin() + 1, pictures.end()); // after the logo
    std::vector<QRectF> expected;
    if (!upperBox.isNull())
        expected.push_back(upperBox);
    if (!lowerBox.isNull())
        expected.push_back(lowerBox);
    QCOMPARE(slotPictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const QRectF r = slotPictures[i]->rect;
        QVERIFY2(std::fabs(r.x() - expected[i].x()) < 0.01 && std::fabs(r.y() - expected[i].y()) < 0.01 &&
                     std::fabs(r.width() - expected[i].width()) < 0.01 &&
                     std::fabs(r.height() - expected[i].height()) < 0.01,
                 qPrintable(QString("picture %1 at %2,%3 %4x%5")
                                .arg(i)
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height())));
    }

    // Descriptions: "Arial" 9 points, not bold, at 8430 and 14930; nothing for an empty slot.
    const auto texts = ops(page, PrintOp::Kind::Text);
    int descriptions = 0;
    for (const PrintOp* op : texts)
        if (op->pos.y() == 8430 || op->pos.y() == 14930)
            ++descriptions;
    QCOMPARE(descriptions, int(!upperBox.isNull()) + int(!lowerBox.isNull()));
    if (!upperBox.isNull()) {
        const PrintOp* op = findText(page, upperLine);
        QVERIFY(op);
        QCOMPARE(op->pos, QPointF(upperX, 8430));
        QCOMPARE(op->font, (PrintFont{"Arial", 9, false}));
    }
    if (!lowerBox.isNull()) {
        const PrintOp* op = findText(page, lowerLine);
        QVERIFY(op);
        QCOMPARE(op->pos, QPointF(lowerX, 14930));
        QCOMPARE(op->font, (PrintFont{"Arial", 9, false}));
    }
    QCOMPARE(int(state.PrintCounter), descriptions);
}

void TestPrintPage::fixedElements()
{
    // Opening space, logo with its two divisors, and the rule 200..11700 at H / 1.76333 + 700.
    RecordingPrintTarget target;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures[0] = pictureOf(8000, 5000);
    PageState state;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Printed);
    const std::vector<PrintOp>& page = target.pages[0];

    QCOMPARE(page[0].kind, PrintOp::Kind::Text);
    QCOMPARE(page[0].text, QString(" "));
    QCOMPARE(page[0].pos, QPointF(0, 0));

    QCOMPARE(page[1].kind, PrintOp::Kind::Picture);
    QCOMPARE(content.logo.Width(), 7461);
    QCOMPARE(content.logo.Height(), 3307);
    QCOMPARE(page[1].rect.topLeft(), QPointF(350, 500));
    QCOMPARE(qRound(page[1].rect.width()), 4231);
    QCOMPARE(qRound(page[1].rect.height()), 1875);
    QCOMPARE(page[1].rect.width(), 7461 / 1.763333);
    QCOMPARE(page[1].rect.height(), 3307 / 1.76333);

    const auto lines = ops(page, PrintOp::Kind::Line);
    QCOMPARE(lines.size(), size_t(1));
    const double ruleY = double(float(3307 / 1.76333 + 100)) + 600;
    QCOMPARE(lines[0]->pos, QPointF(200, ruleY));
    QCOMPARE(lines[0]->end, QPointF(11700, ruleY));
    QVERIFY(std::fabs(ruleY - 2575.43) < 0.01); // 200 twips below the logo's lower edge
}

void TestPrintPage::claimNumber_data()
{
    QTest::addColumn<bool>("bolSNR");
    QTest::addColumn<QString>("SNRText");
    QTest::newRow("off") << false << QString("SN-4711");
    QTest::newRow("on, empty") << true << QString();
    QTest::newRow("on") << true << QString("SN-4711 12.03.2026");
}

void TestPrintPage::claimNumber()
{
    // At logo width - 250 and one line + 1160, 12 points in the printer's face; only when bolSNR.
    QFETCH(bool, bolSNR);
    QFETCH(QString, SNRText);
    RecordingPrintTarget target;
    target.lineHeightFunction = [](const PrintFont& f) { return f.size == 10 ? 240.0 : f.size * 25; };
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.bolSNR = bolSNR;
    content.SNRText = SNRText;
    content.pictures[1] = pictureOf(8000, 5000);
    PageState state;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Printed);
    const std::vector<PrintOp>& page = target.pages[0];
    std::vector<const PrintOp*> atClaim;
    for (const PrintOp* op : ops(page, PrintOp::Kind::Text))
        if (op->pos == QPointF(7211, 240 + 1160))
            atClaim.push_back(op);
    QCOMPARE(atClaim.size(), size_t(bolSNR ? 1 : 0));
    if (bolSNR) {
        QCOMPARE(atClaim[0]->text, SNRText);
        QCOMPARE(atClaim[0]->font, (PrintFont{"Arial", 12, false}));
    }
    // Logo and rule stay where they are either way.
    QCOMPARE(ops(page, PrintOp::Kind::Picture)[0]->rect.topLeft(), QPointF(350, 500));
    QCOMPARE(ops(page, PrintOp::Kind::Line).size(), size_t(1));
}

void TestPrintPage::twoPagesInARowKeepCounting()
{
    // Empty descriptions count on across pages: "Bild 1", "Bild 2", then "Bild 3", "Bild 4".
    RecordingPrintTarget target;
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(8000, 5000), pictureOf(16933, 12700)};
    PageState state;
    for (int n = 0; n < 2; ++n) {
        PrintSurface surface(target);
        QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Printed);
    }
    QCOMPARE(target.pages.size(), size_t(2));
    QVERIFY(findText(target.pages[0], "Bild 1") && findText(target.pages[0], "Bild 2"));
    QVERIFY(findText(target.pages[1], "Bild 3") && findText(target.pages[1], "Bild 4"));
    QCOMPARE(findText(target.pages[1], "Bild 3")->pos.y(), 8430.0);
    QCOMPARE(findText(target.pages[1], "Bild 4")->pos.y(), 14930.0);
    QCOMPARE(int(state.PrintCounter), 4);
}

void TestPrintPage::invalidPictureCancelsTheJob()
{
    // A picture the printer cannot draw: reported, nothing printed, earlier counts stay.
    RecordingPrintTarget target;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures[0] = pictureOf(8000, 5000);
    content.pictures[1] = Picture::fromImage(QImage(1, 1, QImage::Format_RGB32), 8000, 5000);
    *content.pictures[1].mutableImage() = QImage(); // pixels gone: nothing to draw
    PageState state;
    std::vector<PrintOutcome> reported;
    const PrintOutcome outcome = PrintPage(surface, content, state, [&](PrintOutcome o) {
        reported.push_back(o);
        QVERIFY(surface.jobOpen()); // the message comes before the job is cancelled
    });
    QCOMPARE(outcome, PrintOutcome::InvalidPicture);
    QCOMPARE(reported, std::vector<PrintOutcome>{PrintOutcome::InvalidPicture});
    QVERIFY(target.pages.empty());
    QVERIFY(!surface.jobOpen());
    QCOMPARE(int(state.PrintCounter), 1);

    // A missing logo is just as invalid.
    content.logo = Picture();
    content.pictures[1] = pictureOf(8000, 5000);
    PrintSurface again(target);
    QCOMPARE(PrintPage(again, content, state), PrintOutcome::InvalidPicture);
    QVERIFY(target.pages.empty());
}

void TestPrintPage::failingPrinterIsReported()
{
    // A page that does not go out (no printer, spooler refuses) is reported, not passed over.
    RecordingPrintTarget target;
    target.failWith = PrintError::Failed;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures[0] = pictureOf(8000, 5000);
    PageState state;
    int reports = 0;
    QCOMPARE(PrintPage(surface, content, state,
                       [&](PrintOutcome o) {
                           QCOMPARE(o, PrintOutcome::Failed);
                           ++reports;
                       }),
             PrintOutcome::Failed);
    QCOMPARE(reports, 1);
}

void TestPrintPage::counterOverflowCancels()
{
    // The 16-bit counter cannot pass 32767: that page is cancelled and reported.
    RecordingPrintTarget target;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures[0] = pictureOf(8000, 5000);
    PageState state;
    state.PrintCounter = 32767;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Failed);
    QVERIFY(target.pages.empty());
    QCOMPARE(int(state.PrintCounter), 32767);
}

void TestPrintPage::rasterSentAtPrinterResolution()
{
    // A 6000 x 4000 photo in a 1000 x 600 pixel box goes out with 1000 x 600 pixels;
    // a small picture goes out as it is; a 300 dpi cap on a 1200 dpi device quarters it.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(Qt::green);
    QCOMPARE(PainterPrintTarget::rasterForBox(photo, QSizeF(1000, 600), 1.0).size(), QSize(1000, 600));
    QCOMPARE(PainterPrintTarget::rasterForBox(photo, QSizeF(4000, 3000), 0.25).size(), QSize(1000, 750));
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::green);
    QCOMPARE(PainterPrintTarget::rasterForBox(small, QSizeF(1000, 600), 1.0).cacheKey(), small.cacheKey());

    // Painted into an image: the picture fills its box at the image's resolution (144 dpi: 10 twips a pixel).
    QImage sheet(1200, 1700, QImage::Format_RGB32);
    sheet.setDotsPerMeterX(qRound(144 / 0.0254));
    sheet.setDotsPerMeterY(qRound(144 / 0.0254));
    sheet.fill(Qt::white);
    PainterPrintTarget target(sheet);
    PrintSurface surface(target);
    QCOMPARE(surface.PaintPicture(Picture::fromImage(photo, 16933, 12700), 2000, 2700, 5000, 3000),
             PrintError::None);
    QCOMPARE(surface.EndDoc(), PrintError::None);
    QCOMPARE(sheet.pixelColor(201, 271), QColor(Qt::green));
    QCOMPARE(sheet.pixelColor(698, 568), QColor(Qt::green));
    QCOMPARE(sheet.pixelColor(199, 271), QColor(Qt::white));
    QCOMPARE(sheet.pixelColor(702, 571), QColor(Qt::white));
}

QTEST_GUILESS_MAIN(TestPrintPage)
#include "test_printpage.moc"
