// The printed page in twips: FitPicture, GetTextX and the positions PrintPage
// gives every element, recorded without a printer.
#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"
#include "print/RecordingPrintTarget.h"

#include <QPageLayout>
#include <QtTest>
#include <cmath>
#include <functional>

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

// The printable area (twips) of a paper with margins of 10 points, as Qt's PDF output has it.
QSizeF printableOf(QPageSize::PageSizeId paper, QPageLayout::Orientation orientation)
{
    const QPageLayout layout(QPageSize(paper), orientation, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
    return layout.paintRect(QPageLayout::Point).size() * 20;
}

// The papers the printer set-up offers, upright and landscape.
void addPapers(const std::function<void(const char*, QSizeF)>& add)
{
    const std::pair<const char*, QPageSize::PageSizeId> papers[] = {{"A4", QPageSize::A4},
                                                                    {"A5", QPageSize::A5},
                                                                    {"Letter", QPageSize::Letter},
                                                                    {"Legal", QPageSize::Legal}};
    for (const auto& [name, id] : papers) {
        add(qPrintable(QString("%1 portrait").arg(name)), printableOf(id, QPageLayout::Portrait));
        add(qPrintable(QString("%1 landscape").arg(name)), printableOf(id, QPageLayout::Landscape));
    }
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
    void placePicture_data();
    void placePicture();
    void placeWhatCannotBePlaced();
    void layoutDescription_data();
    void layoutDescription();
    void linesThatFit();
    void descriptionsStayOnThePage_data();
    void descriptionsStayOnThePage();
    void fixedElements();
    void claimNumber_data();
    void claimNumber();
    void twoPagesInARowKeepCounting();
    void invalidPictureCancelsTheJob();
    void pictureWithoutHeightIsInvalid();
    void paperTooNarrowFails();
    void composingPrintsNothingAndCountsNothing();
    void failingPrinterIsReported();
    void counterOverflowCancels();
    void rasterSentAtPrinterResolution();
    void pageFit_data();
    void pageFit();
    void wholePageOnEveryPaper_data();
    void wholePageOnEveryPaper();
    void shortenedNoteMatchesThePage_data();
    void shortenedNoteMatchesThePage();
    void blurredPhotosNoted_data();
    void blurredPhotosNoted();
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
    // Slot sizes in HIMETRIC (0: empty slot); expected boxes in twips; the first
    // line of each description and where it starts.
    QTest::addColumn<double>("printableWidth");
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

    const double a4 = RecordingPrintTarget::A4PrintableWidth; // box 9505.5 wide
    const double t = 1440.0 / 2540.0; // HIMETRIC -> twips for pictures drawn at their own size
    QTest::newRow("640 x 480 px fitted whole; small picture at its designed place")
        << a4 << QSize(16933, 12700) << QString() << QSize(8000, 5000) << QString("Hof")
        << QRectF(2000, 2700, 16933 * 5700.0 / 12700, 5700) << QString("Bild 1") << 5590
        << QRectF(2000, 9200 + 2500, 8000 * t, 5000 * t) << QString("Hof") << 1910;
    QTest::newRow("only the lower slot: Bild 1, box as wide as A4 allows")
        << a4 << QSize() << QString() << QSize(10001, 5700) << QString() << QRectF() << QString() << 0
        << QRectF(2000, 9200, a4 - 2000, 5700 * (a4 - 2000) / 10001) << QString("Bild 1") << 6543;
    QTest::newRow("10000 x 5700 is small, moved up to end at the box's bottom")
        << a4 << QSize(10000, 5700) << QString(20, 'a') << QSize() << QString()
        << QRectF(2000, 8400 - 5700 * t, 10000 * t, 5700 * t) << QString(20, 'a') << 4235 << QRectF()
        << QString() << 0;
    QTest::newRow("paper wider than A4: the A4 page at its size, centred")
        << a4 + 1000 << QSize(10001, 5700) << QString() << QSize(10001, 5700) << QString()
        << QRectF(2500, 2700, a4 - 2000, 5700 * (a4 - 2000) / 10001) << QString("Bild 1") << 7043
        << QRectF(2500, 9200, a4 - 2000, 5700 * (a4 - 2000) / 10001) << QString("Bild 2") << 7043;
    QTest::newRow("160 characters beside an upright picture: wrapped, from the left edge")
        << a4 << QSize(5000, 8000) << QString(160, 'z') << QSize(5000, 4000) << QString()
        << QRectF(2000, 2700, 5700 * 5000.0 / 8000, 5700) << QString(127, 'z') << 0
        << QRectF(2000, 9200 + 2000, 5000 * t, 4000 * t) << QString("Bild 2") << 1790;
}

void TestPrintPage::pagePositions()
{
    QFETCH(double, printableWidth);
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
    target.printable.setWidth(printableWidth);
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
    // PrintWidth and PrintHeight hold the size the last picture was printed at.
    QCOMPARE(state.size.PrintWidth, expected.back().width());
    QCOMPARE(state.size.PrintHeight, expected.back().height());

    // Descriptions: "Arial" 9 points, not bold, from 8430 and 14930; nothing for an empty slot.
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

void TestPrintPage::placePicture_data()
{
    // HIMETRIC sizes as the picture loader gives them (raster: pixels at 96 dpi;
    // metafiles: the size they declare), placed in the upper box on A4.
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("ownSize");
    const double box = RecordingPrintTarget::A4PrintableWidth - 2000;
    const double t = 1440.0 / 2540.0;
    auto px = [](int pixels) { return Picture::pixelsToHimetric(pixels); };
    QTest::newRow("4032 x 3024 phone, landscape")
        << px(4032) << px(3024) << QRectF(2000, 2700, 7600, 5700) << false;
    QTest::newRow("3024 x 4032 phone, upright")
        << px(3024) << px(4032) << QRectF(2000, 2700, 4275, 5700) << false;
    QTest::newRow("6000 x 4000") << px(6000) << px(4000) << QRectF(2000, 2700, 5700 * 158750.0 / 105833, 5700)
                                 << false;
    QTest::newRow("8064 x 6048 (48 MP)") << px(8064) << px(6048) << QRectF(2000, 2700, 7600, 5700) << false;
    QTest::newRow("3000 x 3000") << px(3000) << px(3000) << QRectF(2000, 2700, 5700, 5700) << false;
    QTest::newRow("1920 x 1080: as wide as the box")
        << px(1920) << px(1080) << QRectF(2000, 2700, box, box * 28575 / 50800) << false;
    QTest::newRow("8000 x 2000 panorama")
        << px(8000) << px(2000) << QRectF(2000, 2700, box, box * 52917 / 211667) << false;
    QTest::newRow("2048 x 1536 keeps the designed 7604.59 x 5700.16")
        << px(2048) << px(1536)
        << QRectF(2000, 2700, FitPicture(54187, 40640).PrintWidth, FitPicture(54187, 40640).PrintHeight)
        << false;
    QTest::newRow("drawing 8 x 5 cm: own size at its designed place")
        << 8000 << 5000 << QRectF(2000, 2700 + 2500, 8000 * t, 5000 * t) << true;
    QTest::newRow("drawing 10 x 5.7 cm: own size, moved up into the box")
        << 10000 << 5700 << QRectF(2000, 8400 - 5700 * t, 10000 * t, 5700 * t) << true;
    QTest::newRow("drawing 20 x 20 cm") << 20000 << 20000 << QRectF(2000, 2700, 5700, 5700) << false;
    QTest::newRow("1 x 1 HIMETRIC") << 1 << 1 << QRectF(2000, 2700.5, t, t) << true;
    QTest::newRow("a line 400000 x 1") << 400000 << 1 << QRectF(2000, 2700, box, box / 400000) << false;
}

void TestPrintPage::placePicture()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QRectF, rect);
    QFETCH(bool, ownSize);
    const QRectF box = SlotBox(0, RecordingPrintTarget::A4PrintableWidth);
    QCOMPARE(box, QRectF(2000, 2700, RecordingPrintTarget::A4PrintableWidth - 2000, 5700));
    const PicturePlacement place = PlacePicture(W, H, box);
    QVERIFY(place.valid());
    QCOMPARE(place.ownSize, ownSize);
    const QRectF r = place.rect;
    QVERIFY2(std::fabs(r.x() - rect.x()) < 0.01 && std::fabs(r.y() - rect.y()) < 0.01 &&
                 std::fabs(r.width() - rect.width()) < 0.01 && std::fabs(r.height() - rect.height()) < 0.01,
             qPrintable(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    // Whatever the size: proportions kept to 2 %, inside the box to a twip.
    const double ratio = (r.width() / r.height()) / (double(W) / H);
    QVERIFY2(std::fabs(ratio - 1) <= 0.02, qPrintable(QString::number(ratio)));
    QVERIFY(r.left() >= box.left() && r.top() >= box.top() && r.right() <= box.right() + 1 &&
            r.bottom() <= box.bottom() + 1);
    // The same picture in the lower box: 6500 lower.
    const PicturePlacement lower = PlacePicture(W, H, SlotBox(1, RecordingPrintTarget::A4PrintableWidth));
    QCOMPARE(lower.rect, r.translated(0, 6500));
}

void TestPrintPage::placeWhatCannotBePlaced()
{
    const QRectF box = SlotBox(0, RecordingPrintTarget::A4PrintableWidth);
    QVERIFY(!PlacePicture(0, 5000, box).valid());
    QVERIFY(!PlacePicture(5000, 0, box).valid());
    QVERIFY(!PlacePicture(5000, -300, box).valid());
    QVERIFY(!PlacePicture(5000, 3000, QRectF()).valid());
    // Paper that ends left of 2000 has no box; narrower than 12000 a narrower one.
    QVERIFY(SlotBox(0, 1999).isEmpty());
    QCOMPARE(SlotBox(1, 7000), QRectF(2000, 9200, 5000, 5700));
    QCOMPARE(SlotBox(1, 20000), QRectF(2000, 9200, 10000, 5700));
    // A small picture wider than a narrow box is fitted into it like a large one.
    const PicturePlacement narrow = PlacePicture(10000, 2000, SlotBox(0, 6000));
    QVERIFY(!narrow.ownSize);
    QCOMPARE(narrow.rect, QRectF(2000, 2700, 4000, 800));
}

void TestPrintPage::layoutDescription_data()
{
    // Every character 90 twips wide (Arial 9 pt averages about 89); A4 is 11505.5 wide.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("printWidth");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<bool>("cut");
    using L = QList<double>;
    QTest::newRow("fits: the designed x stays")
        << QString(20, 'x') << 10000.0 << 3 << QStringList{QString(20, 'x')} << L{6400} << false;
    QTest::newRow("empty: the caption, placed as 7 characters")
        << QString() << 9251.81 << 3 << QStringList{"Bild 12"} << L{6416} << false;
    QTest::newRow("would end past the right edge: moved in just enough")
        << QString(80, 'x') << 9500.0 << 3 << QStringList{QString(80, 'x')} << L{4305} << false;
    QTest::newRow("would start left of the edge: moved to 0")
        << QString(70, 'x') << 4000.0 << 3 << QStringList{QString(70, 'x')} << L{0} << false;
    const QString words = QString("Wasserschaden ").repeated(11) + "Ende"; // 158 characters
    QTest::newRow("160 characters of words wrap at spaces")
        << words << 7600.0 << 3
        << QStringList{QString("Wasserschaden ").repeated(9).trimmed(),
                       QString("Wasserschaden ").repeated(2) + "Ende"}
        << L{255, 4840} << false;
    QTest::newRow("one long word breaks at characters")
        << QString(160, 'z') << 4275.0 << 3 << QStringList{QString(127, 'z'), QString(33, 'z')} << L{0, 1010}
        << false;
    QTest::newRow("own line breaks kept, each line placed for itself")
        << QString("Küche\nDecke links") << 7600.0 << 3 << QStringList{"Küche", "Decke links"}
        << L{5650, 5470} << false;
    QTest::newRow("blank lines at the end are dropped")
        << QString("Flur\n\n  \n") << 7600.0 << 1 << QStringList{"Flur"} << L{5680} << false;
    QTest::newRow("a blank line inside counts")
        << QString("Flur\n\nBad") << 7600.0 << 2 << QStringList{"Flur", QString::fromUtf8("…")}
        << L{5680, 5770} << true;
    QTest::newRow("more lines than fit: the last kept one ends with …")
        << QString("eins\nzwei\ndrei\nvier\nfünf") << 7600.0 << 3
        << QStringList{"eins", "zwei", QString::fromUtf8("drei…")} << L{5680, 5680, 5650} << true;
    QTest::newRow("a full last line makes room for …")
        << QString(400, 'z') << 7600.0 << 2
        << QStringList{QString(127, 'z'), QString(126, 'z') + QString::fromUtf8("…")} << L{75, 75} << true;
    QTest::newRow("no line fits") << QString("Dach") << 7600.0 << 0 << QStringList{} << L{} << true;
}

void TestPrintPage::layoutDescription()
{
    QFETCH(QString, text);
    QFETCH(double, printWidth);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    QFETCH(QList<double>, xs);
    QFETCH(bool, cut);
    const double area = RecordingPrintTarget::A4PrintableWidth;
    const auto measure = [](const QString& s) { return 90.0 * s.size(); };
    const DescriptionLayout layout = LayoutDescription(text, "Bild 12", printWidth, area, maxLines, measure);
    QStringList got;
    QList<double> gotX;
    for (const DescriptionLine& line : layout.lines) {
        got << line.text;
        gotX << line.x;
        QVERIFY(line.x >= 0 && line.x + measure(line.text) <= area);
    }
    QCOMPARE(got, lines);
    QCOMPARE(gotX, xs);
    QCOMPARE(layout.cut, cut);
}

void TestPrintPage::linesThatFit()
{
    QCOMPARE(LinesThatFit(8430, 9200, 207), 3);
    QCOMPARE(LinesThatFit(8430, 9200, 770), 1); // ends exactly at the lower box
    QCOMPARE(LinesThatFit(8430, 9200, 771), 0);
    QCOMPARE(LinesThatFit(14930, 14000, 207), 0); // paper that ends above the lower description
    QCOMPARE(LinesThatFit(0, 100, 0), 0);
}

void TestPrintPage::descriptionsStayOnThePage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("text");
    const QSize wide(Picture::pixelsToHimetric(8000), Picture::pixelsToHimetric(2000));
    const QSize narrow(Picture::pixelsToHimetric(3024), Picture::pixelsToHimetric(4032));
    const QString long160 = QString("Feuchtigkeit im Mauerwerk ").repeated(7).left(160);
    const QString lines = "Raum 1\nRaum 2\nRaum 3\nRaum 4\nRaum 5\nRaum 6\nRaum 7\nRaum 8\nRaum 9";
    for (const auto& [name, size] : {std::pair{"wide", wide}, std::pair{"narrow", narrow}}) {
        QTest::addRow("%s, 160 characters of words", name) << size << long160;
        QTest::addRow("%s, 160 characters without a space", name) << size << QString(160, 'W');
        QTest::addRow("%s, nine lines", name) << size << lines;
        QTest::addRow("%s, empty", name) << size << QString();
    }
}

void TestPrintPage::descriptionsStayOnThePage()
{
    // Both slots with the same picture and text: every line inside the printable
    // area, the upper ones above the lower box, none over a picture.
    QFETCH(QSize, picture);
    QFETCH(QString, text);
    RecordingPrintTarget target;
    target.textWidthFunction = [](const PrintFont& f, const QString& s) { return f.size * 10.0 * s.size(); };
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(picture.width(), picture.height()),
                        pictureOf(picture.width(), picture.height())};
    content.descriptions = {text, text};
    PageState state;
    PageNotes notes;
    QCOMPARE(PrintPage(surface, content, state, {}, &notes), PrintOutcome::Printed);
    const std::vector<PrintOp>& page = target.pages[0];
    const auto pictures = ops(page, PrintOp::Kind::Picture);
    const double lineHeight = 9 * 23.0;
    int upperLines = 0;
    int lowerLines = 0;
    for (const PrintOp* op : ops(page, PrintOp::Kind::Text)) {
        if (op->font.size != 9 || op->text.isEmpty())
            continue;
        const QRectF line(op->pos, QSizeF(90.0 * op->text.size(), lineHeight));
        QVERIFY2(line.left() >= 0 && line.right() <= target.printable.width() &&
                     line.bottom() <= target.printable.height(),
                 qPrintable(op->text));
        for (const PrintOp* p : pictures)
            QVERIFY2(!line.intersects(p->rect), qPrintable(op->text));
        if (line.top() < 9200) {
            QVERIFY(line.bottom() <= 9200);
            ++upperLines;
        } else {
            ++lowerLines;
        }
    }
    QVERIFY(upperLines >= 1 && upperLines <= 3);
    QVERIFY(lowerLines >= upperLines);
    // Only the nine lines are too many: three lines above, seven below, the last with "…".
    const bool nine = text.count('\n') == 8;
    QCOMPARE(notes.descriptionCut[0], nine);
    QCOMPARE(notes.descriptionCut[1], nine);
    if (nine) {
        QCOMPARE(upperLines, 3);
        QVERIFY(findText(page, QString::fromUtf8("Raum 3…")));
        QCOMPARE(lowerLines, 7); // 14930 + 7 x 207 fits on A4, an eighth line would not
        QVERIFY(findText(page, QString::fromUtf8("Raum 7…")));
    }
}

void TestPrintPage::fixedElements()
{
    // Opening space, logo with its two divisors, and the rule at H / 1.76333 + 700 from 200 to the
    // printable area's right edge (the designed 11700 lie beyond it on A4).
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
    QCOMPARE(lines[0]->end, QPointF(RecordingPrintTarget::A4PrintableWidth, ruleY));
    QVERIFY(std::fabs(ruleY - 2575.43) < 0.01); // 200 twips below the logo's lower edge
}

void TestPrintPage::claimNumber_data()
{
    QTest::addColumn<bool>("bolSNR");
    QTest::addColumn<QString>("SNRText");
    QTest::addColumn<double>("x");
    QTest::newRow("off") << false << QString("SN-4711") << 7211.0;
    QTest::newRow("on, empty") << true << QString() << 7211.0;
    QTest::newRow("on") << true << QString("SN-4711 12.03.2026") << 7211.0;
    // 40 characters of 120 twips end beyond the printable area from 7211: moved left to end on it.
    QTest::newRow("on, longer than the room to the right")
        << true << QString("SN-2024/0815-Wasserschaden 13.12.2026 ab")
        << std::floor(RecordingPrintTarget::A4PrintableWidth - 4800);
}

void TestPrintPage::claimNumber()
{
    // At logo width - 250 and one line + 1160, 12 points in the printer's face; only when bolSNR.
    // One too long for the room to its right moves left to end on the page.
    QFETCH(bool, bolSNR);
    QFETCH(QString, SNRText);
    QFETCH(double, x);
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
        if (op->pos == QPointF(x, 240 + 1160))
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

void TestPrintPage::pictureWithoutHeightIsInvalid()
{
    // A picture with a width but no height cannot be printed at any size: the
    // invalid-picture case, not a blank counted as printed.
    RecordingPrintTarget target;
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(8000, 5000), pictureOf(20000, 0)};
    PageState state;
    std::vector<PrintOutcome> reported;
    QCOMPARE(PrintPage(surface, content, state, [&](PrintOutcome o) { reported.push_back(o); }),
             PrintOutcome::InvalidPicture);
    QCOMPARE(reported, std::vector<PrintOutcome>{PrintOutcome::InvalidPicture});
    QVERIFY(target.pages.empty());
    QCOMPARE(int(state.PrintCounter), 1); // the upper picture was counted before
}

void TestPrintPage::paperTooNarrowFails()
{
    // Paper on which the page would come out at less than 0.3 of its size is not printed on.
    RecordingPrintTarget target;
    target.printable = QSizeF(1800, 16000);
    PrintSurface surface(target);
    PageContent content;
    content.logo = logo();
    content.pictures[0] = pictureOf(8000, 5000);
    PageState state;
    QCOMPARE(PrintPage(surface, content, state), PrintOutcome::Failed);
    QVERIFY(target.pages.empty());
    QCOMPARE(int(state.PrintCounter), 0);
}

void TestPrintPage::composingPrintsNothingAndCountsNothing()
{
    // ComposePage gives the very page PrintPage sends, with the next numbers, and
    // leaves the state alone and the target empty.
    RecordingPrintTarget target;
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(16933, 12700), pictureOf(8000, 5000)};
    content.descriptions = {QString(), "eins\nzwei\ndrei\nvier"};
    const PageState state{5, {1234, 567}};
    const ComposedPage composed = ComposePage(target, content, state);
    QCOMPARE(composed.outcome, PrintOutcome::Printed);
    QVERIFY(target.pages.empty());
    QCOMPARE(int(composed.after.PrintCounter), 7);
    QVERIFY(findText(composed.ops, "Bild 6"));
    QCOMPARE(composed.notes.descriptionCut, (std::array<bool, 2>{false, false}));

    PageState printed = state;
    PrintSurface surface(target);
    PageNotes notes;
    QCOMPARE(PrintPage(surface, content, printed, {}, &notes), PrintOutcome::Printed);
    QCOMPARE(target.pages.size(), size_t(1));
    const std::vector<PrintOp>& page = target.pages[0];
    QCOMPARE(page.size(), composed.ops.size());
    for (size_t i = 0; i < page.size(); ++i) {
        QCOMPARE(page[i].kind, composed.ops[i].kind);
        QCOMPARE(page[i].pos, composed.ops[i].pos);
        QCOMPARE(page[i].rect, composed.ops[i].rect);
        QCOMPARE(page[i].text, composed.ops[i].text);
    }
    QCOMPARE(int(printed.PrintCounter), 7);
    QCOMPARE(printed.size.PrintWidth, composed.after.size.PrintWidth);

    // A target that refuses pages does not matter: nothing is sent.
    target.failWith = PrintError::Failed;
    content.descriptions[0] = "1\n2\n3\n4";
    const ComposedPage cut = ComposePage(target, content, state);
    QCOMPARE(cut.outcome, PrintOutcome::Printed);
    QCOMPARE(cut.notes.descriptionCut, (std::array<bool, 2>{true, false}));
    QVERIFY(findText(cut.ops, QString::fromUtf8("3…")));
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
    // A 6000 x 4000 photo printed 10 x 6 inches at 100 ppi goes out with 900 x 600
    // pixels (its own proportions inside 1000 x 600); at 300 ppi printed 4 x 3 inches
    // with 1200 x 800; a small picture goes out as it is.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(Qt::green);
    QCOMPARE(PainterPrintTarget::rasterForBox(photo, QSizeF(14400, 8640), 100).size(), QSize(900, 600));
    QCOMPARE(PainterPrintTarget::rasterForBox(photo, QSizeF(5760, 4320), 300).size(), QSize(1200, 800));
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::green);
    QCOMPARE(PainterPrintTarget::rasterForBox(small, QSizeF(14400, 8640), 100).cacheKey(), small.cacheKey());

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

void TestPrintPage::pageFit_data()
{
    QTest::addColumn<QSizeF>("printable");
    QTest::addColumn<double>("scale"); // 0: not given, only the rules below
    const double a4w = RecordingPrintTarget::A4PrintableWidth, a4h = RecordingPrintTarget::A4PrintableHeight;
    QTest::newRow("A4, as designed") << QSizeF(a4w, a4h) << 1.0;
    QTest::newRow("A4 a pixel short at 1200 dpi") << QSizeF(a4w - 1.2, a4h - 1.2) << 1.0;
    QTest::newRow("A4, 4 mm margins") << QSizeF(11906 - 454, 16838 - 454) << (11906 - 454) / (a4w - 10);
    QTest::newRow("A4 without margins: centred at its size") << QSizeF(11906, 16838) << 1.0;
    addPapers([](const char* name, QSizeF printable) { QTest::newRow(name) << printable << 0.0; });
}

void TestPrintPage::pageFit()
{
    // The A4 page (across on landscape paper) scaled by one factor to fit, never
    // enlarged, centred in what is left; A4 itself as it is.
    QFETCH(QSizeF, printable);
    QFETCH(double, scale);
    const PageFit fit = FitPageToPrintable(printable);
    if (scale > 0)
        QVERIFY2(std::fabs(fit.scale - scale) < 1e-9, qPrintable(QString::number(fit.scale, 'g', 12)));
    QVERIFY(fit.scale > 0 && fit.scale <= 1);
    // The page's area is A4's to within the tolerance, across where the paper is.
    const bool across = printable.width() > printable.height();
    const QSizeF design = across ? QSizeF(page::DesignHeight, page::DesignWidth)
                                 : QSizeF(page::DesignWidth, page::DesignHeight);
    QCOMPARE(isAcross(fit.area), across);
    QVERIFY(std::fabs(fit.area.width() - design.width()) <= page::DesignTolerance + 1e-9);
    QVERIFY(std::fabs(fit.area.height() - design.height()) <= page::DesignTolerance + 1e-9);
    const QRectF onPaper = fit.toPrintable(QRectF(QPointF(0, 0), fit.area));
    QVERIFY(onPaper.left() >= -1e-9 && onPaper.top() >= -1e-9);
    QVERIFY(onPaper.right() <= printable.width() + 1e-6 && onPaper.bottom() <= printable.height() + 1e-6);
    QVERIFY(std::fabs(onPaper.left() - (printable.width() - onPaper.right())) < 1e-6);
    QVERIFY(std::fabs(onPaper.top() - (printable.height() - onPaper.bottom())) < 1e-6);
    // Filling the paper in one direction, unless the page is at its own size.
    QVERIFY(fit.scale == 1 || std::fabs(onPaper.width() - printable.width()) < 1e-6 ||
            std::fabs(onPaper.height() - printable.height()) < 1e-6);
    if (std::fabs(printable.width() - design.width()) <= page::DesignTolerance &&
        std::fabs(printable.height() - design.height()) <= page::DesignTolerance) {
        QCOMPARE(fit.offset, QPointF(0, 0)); // A4: the page where it was designed
        QCOMPARE(fit.area, printable);
    }
}

void TestPrintPage::wholePageOnEveryPaper_data()
{
    QTest::addColumn<QSizeF>("printable");
    addPapers([](const char* name, QSizeF printable) { QTest::newRow(name) << printable; });
}

void TestPrintPage::wholePageOnEveryPaper()
{
    // On every paper of the set-up: logo, claim number, rule, an upright and a
    // landscape photo in their proportions and both 160-character descriptions,
    // all inside the printable area, each where the A4 page (upright or across
    // as the paper) has it, scaled.
    QFETCH(QSizeF, printable);
    const QString text = QString("Feuchtigkeit im Mauerwerk ").repeated(7).left(160);
    PageContent content;
    content.logo = logo();
    content.bolSNR = true;
    content.SNRText = "SN-2024/0815 13.12.2026";
    content.pictures = {pictureOf(Picture::pixelsToHimetric(3024), Picture::pixelsToHimetric(4032)),
                        pictureOf(Picture::pixelsToHimetric(4032), Picture::pixelsToHimetric(3024))};
    content.descriptions = {text, text};

    RecordingPrintTarget a4;
    a4.printable = printableOf(QPageSize::A4, printable.width() > printable.height() ? QPageLayout::Landscape
                                                                                     : QPageLayout::Portrait);
    PrintSurface a4Surface(a4);
    PageState a4State;
    PageNotes a4Notes;
    QCOMPARE(PrintPage(a4Surface, content, a4State, {}, &a4Notes), PrintOutcome::Printed);

    RecordingPrintTarget target;
    target.printable = printable;
    PrintSurface surface(target);
    PageState state;
    PageNotes notes;
    QCOMPARE(PrintPage(surface, content, state, {}, &notes), PrintOutcome::Printed);
    QCOMPARE(notes.descriptionCut, (std::array<bool, 2>{false, false}));
    const std::vector<PrintOp>& page = target.pages.at(0);
    const std::vector<PrintOp>& designed = a4.pages.at(0);
    QCOMPARE(page.size(), designed.size());
    const PageFit fit = FitPageToPrintable(printable);
    const QRectF area(QPointF(0, 0), printable);
    QString printedText;
    for (size_t i = 0; i < page.size(); ++i) {
        const PrintOp& op = page[i];
        const PrintOp& a4op = designed[i];
        QCOMPARE(op.kind, a4op.kind);
        QRectF extent;
        switch (op.kind) {
        case PrintOp::Kind::Text:
            extent = QRectF(op.pos, QSizeF(target.textWidth(op.font, op.text), target.lineHeight(op.font)));
            QCOMPARE(op.text, a4op.text);
            QVERIFY(std::fabs(op.font.size - a4op.font.size * fit.scale) < 1e-9);
            if (std::fabs(op.font.size - 9 * fit.scale) < 1e-9) // a description line
                printedText += op.text;
            break;
        case PrintOp::Kind::Picture:
            extent = op.rect;
            QVERIFY(std::fabs(op.rect.width() / op.rect.height() - a4op.rect.width() / a4op.rect.height()) <
                    1e-9);
            break;
        case PrintOp::Kind::Line:
            extent = QRectF(op.pos, op.end);
            QVERIFY(area.contains(op.end - QPointF(1e-6, 0)));
            extent.setHeight(1e-9); // a rect with no height contains nothing
            break;
        }
        QVERIFY2(area.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(extent),
                 qPrintable(QString("op %1 (%2) at %3,%4 %5x%6")
                                .arg(i)
                                .arg(op.text)
                                .arg(extent.x())
                                .arg(extent.y())
                                .arg(extent.width())
                                .arg(extent.height())));
        // Where the A4 page has it, scaled and moved (lines that end at an edge or are centred
        // under a picture move with the page's width, which may differ from A4's by the tolerance:
        // across, each picture's box and centre by half or a quarter of that, twice over).
        const double tolerance =
            printable == a4.printable ? 1e-9 : (2 * page::DesignTolerance + 2) * fit.scale;
        QVERIFY2(QLineF(op.pos, fit.toPrintable(a4op.pos)).length() <= tolerance,
                 qPrintable(QString("op %1 (%2) at %3,%4, on A4 at %5,%6")
                                .arg(i)
                                .arg(op.text)
                                .arg(op.pos.x())
                                .arg(op.pos.y())
                                .arg(a4op.pos.x())
                                .arg(a4op.pos.y())));
    }
    QVERIFY(findText(page, content.SNRText));
    // Both descriptions whole, in reading order (lines break at spaces).
    QCOMPARE(QString(printedText).remove(' '), QString(text + text).remove(' '));
}

void TestPrintPage::shortenedNoteMatchesThePage_data()
{
    QTest::addColumn<QSizeF>("printable");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("lineHeight"); // twips per point of the description font
    const QString long160 = QString("Feuchtigkeit im Mauerwerk ").repeated(7).left(160);
    const QString nine = "Raum 1\nRaum 2\nRaum 3\nRaum 4\nRaum 5\nRaum 6\nRaum 7\nRaum 8\nRaum 9";
    addPapers([&](const char* name, QSizeF printable) {
        QTest::addRow("%s, empty", name) << printable << QString() << 23.0;
        QTest::addRow("%s, one word", name) << printable << QString("Hof") << 23.0;
        QTest::addRow("%s, 160 characters", name) << printable << long160 << 23.0;
        QTest::addRow("%s, nine lines", name) << printable << nine << 23.0;
        QTest::addRow("%s, no line fits", name) << printable << long160 << 1000.0;
    });
}

void TestPrintPage::shortenedNoteMatchesThePage()
{
    // The note about a shortened description is there exactly when the slot's
    // printed description ends with "…": never for a text printed whole, and
    // never for one that is not printed at all.
    QFETCH(QSizeF, printable);
    QFETCH(QString, text);
    QFETCH(double, lineHeight);
    RecordingPrintTarget target;
    target.printable = printable;
    target.lineHeightFunction = [lineHeight](const PrintFont& f) {
        return f.size * (f.name == "Arial" ? lineHeight : 23.0);
    };
    PageContent content;
    content.logo = logo();
    content.pictures = {pictureOf(16933, 12700), pictureOf(8000, 5000)};
    content.descriptions = {text, text};
    const ComposedPage composed = ComposePage(target, content, PageState());
    QCOMPARE(composed.outcome, PrintOutcome::Printed);
    const PageFit fit = FitPageToPrintable(printable);
    std::array<int, 2> lines{};
    std::array<bool, 2> ellipsis{};
    for (const PrintOp& op : composed.ops) {
        if (op.kind != PrintOp::Kind::Text || std::fabs(op.font.size - 9 * fit.scale) > 1e-9 ||
            op.text.isEmpty())
            continue; // not a description line
        const QPointF onPage = (op.pos - fit.offset) / fit.scale;
        const size_t slot =
            DescriptionArea(0, fit.area).adjusted(-0.5, -0.5, 0.5, 0.5).contains(onPage) ? 0 : 1;
        QVERIFY(DescriptionArea(int(slot), fit.area).adjusted(-0.5, -0.5, 0.5, 0.5).contains(onPage));
        ++lines[slot];
        ellipsis[slot] = ellipsis[slot] || op.text.endsWith(QChar(0x2026));
    }
    for (size_t slot = 0; slot < 2; ++slot) {
        QCOMPARE(composed.notes.descriptionCut[slot], ellipsis[slot]);
        if (ellipsis[slot])
            QVERIFY(lines[slot] > 0);
    }
    if (lineHeight > 100) // nothing printed, nothing said
        QCOMPARE(lines, (std::array<int, 2>{0, 0}));
    else if (text.count('\n') == 8) // shortened where the place holds fewer than nine lines
        for (int slot = 0; slot < 2; ++slot) {
            const QRectF area = DescriptionArea(slot, fit.area);
            QCOMPARE(ellipsis[size_t(slot)], LinesThatFit(area.top(), area.bottom(), 9 * lineHeight) < 9);
        }
    else
        QCOMPARE(ellipsis, (std::array<bool, 2>{false, false}));
}

void TestPrintPage::blurredPhotosNoted_data()
{
    QTest::addColumn<QSizeF>("printable");
    addPapers([](const char* name, QSizeF printable) { QTest::newRow(name) << printable; });
}

void TestPrintPage::blurredPhotosNoted()
{
    // A 64 x 48 photo prints at its own size, 96 pixels per inch on A4 (more where the page
    // is scaled down): noted below 150. A 4032 x 3024 photo is not; a drawing never is.
    QFETCH(QSizeF, printable);
    RecordingPrintTarget target;
    target.printable = printable;
    QImage tiny(64, 48, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QImage photo(4032, 3024, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    PageContent content;
    content.logo = logo();
    content.pictures = {Picture::fromImage(tiny), Picture::fromImage(photo)};
    const ComposedPage composed = ComposePage(target, content, PageState());
    QCOMPARE(composed.outcome, PrintOutcome::Printed);
    const double scale = FitPageToPrintable(printable).scale;
    QVERIFY2(std::fabs(composed.notes.ppi[0] - 96 / scale) < 0.5,
             qPrintable(QString::number(composed.notes.ppi[0])));
    QCOMPARE(composed.notes.blurred(0), 96 / scale < page::SharpPpi);
    QVERIFY(composed.notes.ppi[1] > 700);
    QVERIFY(!composed.notes.blurred(1));
    // The page is the same with and without the note.
    QCOMPARE(ops(composed.ops, PrintOp::Kind::Picture).at(1)->rect.size(),
             QSizeF(PrintSurface::himetricToTwips(1693), PrintSurface::himetricToTwips(1270)) * scale);
}

QTEST_GUILESS_MAIN(TestPrintPage)
#include "test_printpage.moc"
