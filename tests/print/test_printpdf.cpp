// The page on paper: printed through QPrinter to a PDF file, through the
// pictavon-page tool and through the main window's print command, then turned
// into an image and measured.
#include "PageImage.h"
#include "app/frmThumb.h"
#include "print/PrinterOutput.h"
#include "print/frmSchadensNr.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>

using namespace pagetest;

// Prints a sample page to PDF files through the shared page code, the external page tool and the
// main window's print command, then checks the result. Each PDF is rendered to an image and
// searched with boxOf and colour tests, and pdfWords reads back where each word sits. Each test
// builds PageContent, usually from testPage(), and prints it with PrintPageOnPrinter or by running
// the tool or pressing a command button. Expected places come from the printer's paint-rect
// corner, converted from points with RenderDpi / 72, plus twip offsets converted with px. Every
// PDF is written into one temporary directory that initTestCase checks first.
class TestPrintPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfShowsThePageWhereTheTwipsSay();
    void unwritablePdfIsReported();
    void photoSentAtPdfResolution();
    void realSizePictures_data();
    void realSizePictures();
    void descriptionsOnTheSheet_data();
    void descriptionsOnTheSheet();
    void everyPaper_data();
    void everyPaper();
    void pageTool();
    void pageToolPaper_data();
    void pageToolPaper();
    void pageToolErrors_data();
    void pageToolErrors();
    void printCommand();
    void claimNumberComposedAtStartup();
    void claimNumberCommand();

private:
    // Checks the rendered page against the twip layout of testPage().
    void checkPage(const QImage& page, QPointF origin, double claimLineTwips, double printableWidthTwips);
    // Prints `content` to an A4 PDF as the print command does; the PDF's path.
    QString printA4(const PageContent& content, const QString& name, QPointF* originPx = nullptr,
                    QSizeF* printableTwips = nullptr);

    // Holds every PDF, picture and blocker file the tests write. Names such as "paper.pdf" or
    // "real.pdf" are reused by each data row and overwritten. QTemporaryDir removes the directory
    // when the test object goes.
    QTemporaryDir m_dir;
};

void TestPrintPdf::initTestCase()
{
    // Without a usable directory no test could write its output, so the run stops here.
    QVERIFY(m_dir.isValid());
    // QSKIP inside initTestCase skips every test in the class, including those that never render a
    // page.
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
}

// Finds each element of testPage() on the rendered image as a bounding box and compares its edges
// with the twip layout, shifted by origin. origin is the printable area's corner in image pixels.
// claimLineTwips is the printer's line height, which sets the claim number's height on the page.
// printableWidthTwips is where the rule has to stop.
void TestPrintPdf::checkPage(const QImage& page, QPointF origin, double claimLineTwips,
                             double printableWidthTwips)
{
    // Maps a twip position on the page to an image pixel: origin plus each coordinate converted
    // with px. Calls such as at(2000, 0).x() use only one axis of the result.
    auto at = [&](double x, double y) { return QPointF(origin.x() + px(x), origin.y() + px(y)); };
    const QRect all = page.rect();

    // Logo at (350, 500), 7461 / 1.763333 x 3307 / 1.76333 twips.
    const QRect logo = boxOf(page, all, isGreen);
    // The logo is the box around all green pixels on the page, so nothing else may print green.
    // Its expected size works out to 7461 / 1.763333 ≈ 4231.2 by 3307 / 1.76333 ≈ 1875.5 twips.
    QVERIFY2(near(logo.left(), at(350, 500).x()) && near(logo.top(), at(350, 500).y()) &&
                 near(logo.width(), px(4231.2)) && near(logo.height(), px(1875.5)),
             qPrintable("logo at " + describe(logo)));

    // Upper picture, large: 21167 x 15875 HIMETRIC (800 x 600 pixels) fitted whole into its box at (2000,
    // 2700).
    const PrintSize upper{5700 * 21167.0 / 15875, 5700};
    // upper is the expected printed size. The height is held at 5700 twips and the width follows
    // the picture's shape, 5700 × 21167 / 15875 ≈ 7600 twips. The picture is found as the box
    // around all red pixels.
    const QRect red = boxOf(page, all, isRed);
    QVERIFY2(near(red.left(), at(2000, 2700).x()) && near(red.top(), at(2000, 2700).y()) &&
                 near(red.width(), px(upper.PrintWidth)) && near(red.height(), px(upper.PrintHeight)),
             qPrintable("upper picture at " + describe(red)));

    // Lower picture, small: its own size (7938 x 5292 HIMETRIC) pushed down by 5292 / 2.
    const QRect blue = boxOf(page, all, isBlue);
    // HIMETRIC converts to twips by 1440 / 2540, since an inch is 1440 twips and 2540 HIMETRIC.
    // The small picture therefore prints at 7938 → ≈ 4500 by 5292 → ≈ 3000 twips, unscaled, and
    // 9200 is its box's top.
    QVERIFY2(near(blue.left(), at(2000, 0).x()) && near(blue.top(), at(0, 9200 + 2646).y()) &&
                 near(blue.width(), px(7938 * 1440.0 / 2540)) &&
                 near(blue.height(), px(5292 * 1440.0 / 2540)),
             qPrintable("lower picture at " + describe(blue)));

    // The rule at 3307 / 1.76333 + 700 from 200 to the printable area's right edge (the designed
    // 11700 lie beyond it).
    const double ruleY = at(0, 3307 / 1.76333 + 700).y();
    // Searches a 9-pixel band around the expected y, across the whole width. Any pixel with red
    // below 220 counts, so grey anti-aliased edges are included. The rule's y is 3307 / 1.76333 +
    // 700 ≈ 2575.5 twips.
    const QRect rule =
        boxOf(page, QRect(0, int(ruleY) - 4, page.width(), 9), [](QColor c) { return c.red() < 220; });
    // right() is the last pixel column, so right() + 1 is the edge to compare with a width. height
    // <= 3 keeps it a thin line, not a block of text caught in the band.
    QVERIFY2(near(rule.left(), at(200, 0).x()) && near(rule.right() + 1, at(printableWidthTwips, 0).x()) &&
                 near(rule.center().y(), ruleY, 1.5) && rule.height() <= 3,
             qPrintable("rule at " + describe(rule)));

    // Claim number at (7461 - 250, L + 1160).
    const QPointF claimAt = at(7211, claimLineTwips + 1160);
    // The search window starts 30 pixels left of and above the expected point and is 300 by 80
    // pixels. Only dark pixels count.
    const QRect claim = boxOf(page, QRect(int(claimAt.x()) - 30, int(claimAt.y()) - 30, 300, 80), isDark);
    // Allows the glyph tops to sit up to 10 pixels below the line's point. The minimum height is
    // 12 × 20 × 0.6 = 144 twips, since a point is 20 twips, so a stray dot is not taken for the
    // number.
    QVERIFY2(near(claim.left(), claimAt.x(), 4) && claim.top() >= claimAt.y() - 1 &&
                 claim.top() <= claimAt.y() + 10 && claim.height() >= px(12 * 20 * 0.6),
             qPrintable("claim number at " + describe(claim)));

    // Descriptions "Bild 1" and "Bild 2" at GetTextX and 8430 / 14930, 9 points.
    const double upperX = GetTextX("", upper.PrintWidth);
    const QPointF d1 = at(upperX, 8430);
    const QRect text1 = boxOf(page, QRect(int(d1.x()) - 30, int(d1.y()) - 20, 400, 60), isDark);
    // width() > px(200) makes sure more than a speck was found where the description should start.
    QVERIFY2(near(text1.left(), d1.x(), 4) && text1.top() >= d1.y() && text1.top() <= d1.y() + 8 &&
                 text1.width() > px(200),
             qPrintable("upper description at " + describe(text1)));
    const double lowerX = GetTextX("", 7938 * 1440.0 / 2540); // the small picture's printed width
    const QPointF d2 = at(lowerX, 14930);
    const QRect text2 = boxOf(page, QRect(int(d2.x()) - 30, int(d2.y()) - 20, 400, 60), isDark);
    // Checks only the lower description's place, not its width.
    QVERIFY2(near(text2.left(), d2.x(), 4) && text2.top() >= d2.y() && text2.top() <= d2.y() + 8,
             qPrintable("lower description at " + describe(text2)));
}

// Prints testPage() to an A4 high-resolution PDF and hands the rendered image to checkPage.
void TestPrintPdf::pdfShowsThePageWhereTheTwipsSay()
{
    const QString pdf = m_dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state), PrintOutcome::Printed);
    // The page routine has set PrintCounter to 2 in a fresh PageState after this one page.
    QCOMPARE(int(state.PrintCounter), 2);

    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    // Setting PICTAVON_KEEP_PAGE to a file path saves the rendered image for inspection. The
    // checks run the same either way.
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        page.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE"));
    // paintRect in points is the printable area inside the margins. Multiplying by RenderDpi / 72
    // moves it to image pixels, so a 36-point margin becomes 36 × RenderDpi / 72 pixels.
    const QPointF origin = printer.pageLayout().paintRect(QPageLayout::Point).topLeft() * (RenderDpi / 72.0);
    PrinterPrintTarget target(printer);
    // Makes sure A4's printable width is narrower than the designed 11700 twips, so checkPage
    // really sees the rule cut at the edge.
    QVERIFY(target.printableSize().width() < 11700);
    // The claim line and the rule's end are measured from the same printer the PDF was made with.
    checkPage(page, origin, target.lineHeight(PrintFont{}), target.printableSize().width());
}

// No page size is set, so the printer's default paper is used. The test looks only at image sizes
// in the PDF, not at places.
void TestPrintPdf::photoSentAtPdfResolution()
{
    // A 24-megapixel photo goes into the PDF with 300 pixels per inch of its printed size, not all of its
    // own.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    // Fills every pixel with its own pattern, so neighbouring pixels differ. The moduli 251, 241
    // and 239 keep each channel below 256.
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x * y) % 239);
    }
    // Starts from the test page and puts the photo in the upper slot.
    PageContent content = testPage();
    content.pictures[0] = Picture::fromImage(photo);
    // The lower slot is emptied, so the widest image listed is the photo and not a second picture.
    content.pictures[1] = Picture();
    const QString pdf = m_dir.filePath("photo.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, content, state), PrintOutcome::Printed);

    const PrintSize size{5700 * 6000.0 / 4000, 5700}; // as printed: the box's height, its proportions
    // Twips divided by 1440 give inches, and inches times MaxRasterPpi give the allowed pixels,
    // rounded up. At the 300 pixels per inch named above, 8550 twips is ≈ 5.94 inches, so up to
    // 1782 pixels. 5700 twips allows up to 1188 pixels.
    const int maxWidth = int(std::ceil(size.PrintWidth / 1440 * page::MaxRasterPpi));
    const int maxHeight = int(std::ceil(size.PrintHeight / 1440 * page::MaxRasterPpi));
    QProcess list;
    // pdfimages -list prints two header lines, which mid(2) skips. After spaces are collapsed,
    // fields 3 and 4 of each row are the image's width and height.
    list.start("pdfimages", {"-list", pdf});
    // pdfimages is waited for up to 30 seconds.
    QVERIFY(list.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n').mid(2);
    int widest = 0, highest = 0;
    for (const QString& row : rows) {
        const QStringList f = row.simplified().split(' ');
        // Rows with too few fields, such as the empty line after the last newline, are ignored.
        if (f.size() > 4) {
            widest = qMax(widest, f[3].toInt());
            highest = qMax(highest, f[4].toInt());
        }
    }
    // widest > 0 proves that the table listed at least one image.
    QVERIFY2(widest > 0 && widest <= maxWidth && highest <= maxHeight,
             qPrintable(QString("largest image %1 x %2, allowed %3 x %4")
                            .arg(widest)
                            .arg(highest)
                            .arg(maxWidth)
                            .arg(maxHeight)));
}

// Prints to a path that cannot be created and expects a Failed outcome, reported once.
void TestPrintPdf::unwritablePdfIsReported()
{
    // A PDF that cannot be written is a failed page, not a silent success.
    QFile blocker(m_dir.filePath("notafolder"));
    // A plain file named notafolder means the path notafolder/page.pdf has a file where a folder
    // should be.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The file is closed again; only its existence matters.
    blocker.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("notafolder/page.pdf"));
    PageState state;
    // Counts how often the report callback runs, whatever outcome it is passed.
    int reports = 0;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state, [&](PrintOutcome) { ++reports; }),
             PrintOutcome::Failed);
    // Exactly one report: the failure is neither silent nor repeated.
    QCOMPARE(reports, 1);
}

// Prints content to an A4 PDF with a fresh PageState. It returns an empty path unless the outcome
// is Printed, and callers check this with isEmpty. originPx (image pixels) and printableTwips are
// filled only on success and only when not null.
QString TestPrintPdf::printA4(const PageContent& content, const QString& name, QPointF* originPx,
                              QSizeF* printableTwips)
{
    const QString pdf = m_dir.filePath(name);
    QPrinter printer(QPrinter::HighResolution); // as the main window's printer
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PageState state;
    if (PrintPageOnPrinter(printer, content, state) != PrintOutcome::Printed)
        return {};
    if (originPx)
        *originPx = printer.pageLayout().paintRect(QPageLayout::Point).topLeft() * (RenderDpi / 72.0);
    if (printableTwips)
        *printableTwips = PrinterPrintTarget(printer).printableSize();
    return pdf;
}

// Photo rows give sizes in pixels. Drawing rows give them in HIMETRIC, hundredths of a millimetre,
// so 8000 x 5000 is the 8 x 5 cm of the row name.
void TestPrintPdf::realSizePictures_data()
{
    // Pictures as users have them: photos by their pixels, drawings (WMF) by their
    // size in HIMETRIC; each a red frame round a blue circle.
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<QSize>("size");
    QTest::newRow("4032 x 3024 phone, landscape") << false << QSize(4032, 3024);
    QTest::newRow("3024 x 4032 phone, upright") << false << QSize(3024, 4032);
    QTest::newRow("6000 x 4000") << false << QSize(6000, 4000);
    QTest::newRow("8064 x 6048 (48 MP)") << false << QSize(8064, 6048);
    QTest::newRow("3000 x 3000") << false << QSize(3000, 3000);
    QTest::newRow("1920 x 1080") << false << QSize(1920, 1080);
    QTest::newRow("8000 x 2000 panorama") << false << QSize(8000, 2000);
    QTest::newRow("2048 x 1536 (designed size)") << false << QSize(2048, 1536);
    QTest::newRow("drawing 8 x 5 cm") << true << QSize(8000, 5000);
    QTest::newRow("drawing 10 x 5.7 cm") << true << QSize(10000, 5700);
    QTest::newRow("drawing 20 x 20 cm") << true << QSize(20000, 20000);
}

// Prints the picture in both slots and checks each frame's place and shape on the rendered image.
// It then reads every word's position from the PDF.
void TestPrintPdf::realSizePictures()
{
    // Printed in both slots: each picture keeps its shape (the circle prints as a
    // circle within 2 %), lies inside its box and on the sheet, and no description
    // runs over a picture or off the sheet.
    QFETCH(bool, drawing);
    QFETCH(QSize, size);
    Picture picture;
    // The drawing is written as a WMF file and loaded through LoadPicture, so it passes through
    // the real loader. Its reported size must equal the HIMETRIC size requested.
    if (drawing) {
        const QString file = m_dir.filePath(QString("drawing%1x%2.wmf").arg(size.width()).arg(size.height()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(wmfFrameAndCircle(size.width(), size.height()));
        out.close();
        const LoadResult loaded = LoadPicture(file);
        QCOMPARE(loaded.status, LoadStatus::Ok);
        picture = loaded.picture;
        QCOMPARE(QSize(picture.Width(), picture.Height()), size);
    } else {
        // Photos are built in memory at their full pixel count.
        picture = Picture::fromImage(frameAndCircle(size.width(), size.height()));
    }
    // W, H and aspect are kept because the picture is released before the image is measured.
    // aspect is the shape every frame must keep.
    const int W = picture.Width();
    const int H = picture.Height();
    const double aspect = double(W) / H;
    PageContent content = testPage();
    content.pictures = {picture, picture};
    // The upper slot has an empty description and the lower slot a real text.
    content.descriptions = {QString(), "Wohnzimmer, Fensterseite"};
    QPointF origin;
    QSizeF printable;
    const QString pdf = printA4(content, "real.pdf", &origin, &printable);
    QVERIFY(!pdf.isEmpty());
    picture = Picture(); // the big pixels are not needed any more
    content = PageContent();
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        page.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-" + QTest::currentDataTag() + ".png");

    QList<QRectF> printed; // the two pictures on the rendered page, in pixels
    for (int slot = 0; slot < 2; ++slot) {
        // SlotBox gives the slot's box in twips for this printable width. The box is converted to
        // pixels and widened by 40 pixels on each side, so a frame that spills out of its box is
        // still found and then fails the inside check.
        const QRectF box = SlotBox(slot, printable.width());
        const QRectF boxPx(origin + QPointF(px(box.left()), px(box.top())),
                           QSizeF(px(box.width()), px(box.height())));
        const QRect area = boxPx.toAlignedRect().adjusted(-40, -40, 40, 40);
        const QRect frame = boxOf(page, area, isRed);
        const QRect circle = boxOf(page, area, isBlue);
        const QString where = QString("slot %1: frame %2, circle %3, box %4,%5 %6x%7")
                                  .arg(slot)
                                  .arg(describe(frame), describe(circle))
                                  .arg(boxPx.x())
                                  .arg(boxPx.y())
                                  .arg(boxPx.width())
                                  .arg(boxPx.height());
        // An empty frame or circle means nothing red or blue was found near the slot.
        QVERIFY2(!frame.isEmpty() && !circle.isEmpty(), qPrintable(where));
        // Inside its box (a pixel for the rendering) and on the sheet.
        QVERIFY2(frame.left() >= boxPx.left() - 1 && frame.top() >= boxPx.top() - 1 &&
                     frame.right() + 1 <= boxPx.right() + 1 && frame.bottom() + 1 <= boxPx.bottom() + 1,
                 qPrintable(where));
        // The frame must also lie on the rendered sheet, not only inside its box.
        QVERIFY(page.rect().contains(frame));
        // Shape kept: the frame has the picture's proportions, the circle is round.
        const double frameRatio = (double(frame.width()) / frame.height()) / aspect;
        // Divides the frame's ratio by the picture's, so 1 means the shape was kept. A 1920 x 1080
        // photo printed 400 x 226 pixels gives 1.7699 / 1.7778 ≈ 0.9956, inside 2 %.
        QVERIFY2(std::fabs(frameRatio - 1) <= 0.02,
                 qPrintable(where + " ratio " + QString::number(frameRatio)));
        const double round = double(circle.width()) / circle.height();
        // The circle is round in the source, so its box stays square whatever the picture's shape.
        QVERIFY2(std::fabs(round - 1) <= 0.02, qPrintable(where + " circle " + QString::number(round)));
        // Where the page routine says.
        const QRectF expected = PlacePicture(W, H, box).rect;
        // PlacePicture is the placement the page code computes. Matching it ties the drawing in
        // the PDF to that computed rectangle.
        QVERIFY2(near(frame.left(), origin.x() + px(expected.left())) &&
                     near(frame.top(), origin.y() + px(expected.top())) &&
                     near(frame.width(), px(expected.width())) && near(frame.height(), px(expected.height())),
                 qPrintable(where));
        // A fixed size for this one row, so a change in PlacePicture shows up even when the
        // drawing and PlacePicture still agree.
        if (size == QSize(2048, 1536)) // the designed size stays
            QVERIFY2(near(frame.width(), px(7604.59)) && near(frame.height(), px(5700.16)),
                     qPrintable(where));
        printed.append(QRectF(frame));
    }

    // Descriptions: on the sheet, inside the printable area, never over a picture.
    const QList<PdfWord> words = pdfWords(pdf);
    QVERIFY(!words.isEmpty());
    const double scale = RenderDpi / 72.0;
    const QRectF printableArea(origin, QSizeF(px(printable.width()), px(printable.height())));
    for (const PdfWord& w : words) {
        const QRectF r(w.box.topLeft() * scale, w.box.bottomRight() * scale);
        // One pixel of slack on each side allows for rounding between the two units.
        QVERIFY2(printableArea.adjusted(-1, -1, 1, 1).contains(r), qPrintable(w.text));
        // Only words of the descriptions and "Bild" labels are checked against the pictures.
        if (w.text.startsWith("Bild") || w.text.startsWith("Wohn") || w.text.startsWith("Fenster"))
            for (const QRectF& p : printed)
                QVERIFY2(!r.intersects(p), qPrintable(w.text));
    }
}

// ellipses is the number of words expected to end in "…". The nine-line text is cut once in each
// slot, hence 2.
void TestPrintPdf::descriptionsOnTheSheet_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ellipses");
    // Pixels that give the printed size of an 8000 x 2000 panorama and an upright phone photo.
    const QSize wide(800, 200), narrow(302, 403);
    // 27 characters repeated six times gives 162, and left(160) keeps exactly 160. oneLong is 32
    // characters repeated four times, cut to 120.
    const QString words = QString("Feuchtigkeit im Mauerwerk, ").repeated(6).left(160);
    const QString lines = "Raum 1\nRaum 2\nRaum 3\nRaum 4\nRaum 5\nRaum 6\nRaum 7\nRaum 8\nRaum 9";
    const QString oneLong = QString("Dachgeschoss Nordseite Sparren ").repeated(4).left(120);
    // Every case is added once for the wide picture and once for the narrow one, with the name put
    // into the row tag.
    for (const auto& [name, size] : {std::pair{"wide", wide}, std::pair{"narrow", narrow}}) {
        QTest::addRow("%s picture, 160 characters of words", name) << size << words << 0;
        // 160 letters with no space give a word that cannot be broken at a space.
        QTest::addRow("%s picture, 160 characters without a space", name) << size << QString(160, 'W') << 0;
        QTest::addRow("%s picture, 120 characters on one line", name) << size << oneLong << 0;
        QTest::addRow("%s picture, nine lines", name) << size << lines << 2;
    }
}

// Prints the same text under both pictures and checks the places of all words, the frames and the
// number of cut words.
void TestPrintPdf::descriptionsOnTheSheet()
{
    // Long, many-line and 160-character descriptions in both slots: every word
    // inside the printable area, the upper ones above the lower picture's box,
    // none over a picture; what does not fit ends with "…" (nothing lost unseen).
    QFETCH(QSize, picture);
    QFETCH(QString, text);
    QFETCH(int, ellipses);
    PageContent content = testPage();
    // Only the shape of the picture matters here; the small pixel counts come from the comment in
    // the data function.
    const Picture pic = Picture::fromImage(frameAndCircle(picture.width(), picture.height()));
    content.pictures = {pic, pic};
    content.descriptions = {text, text};
    QPointF origin;
    QSizeF printable;
    const QString pdf = printA4(content, "texts.pdf", &origin, &printable);
    QVERIFY(!pdf.isEmpty());
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    const double scale = RenderDpi / 72.0;
    QList<QRect> frames;
    for (int slot = 0; slot < 2; ++slot) {
        const QRectF box = SlotBox(slot, printable.width());
        // Searches for red in a full-width band covering the slot box's height, widened by 5
        // pixels each way.
        frames.append(boxOf(
            page, QRect(0, int(origin.y() + px(box.top())) - 5, page.width(), int(px(box.height())) + 10),
            isRed));
        QVERIFY(!frames.last().isEmpty());
    }
    const QRectF printableArea(origin, QSizeF(px(printable.width()), px(printable.height())));
    // The lower box starts 9200 twips below the printable area's top.
    const double lowerBoxTop = origin.y() + px(9200);
    int found = 0;
    int cut = 0;
    QString all;
    for (const PdfWord& w : pdfWords(pdf)) {
        const QRectF r(w.box.topLeft() * scale, w.box.bottomRight() * scale);
        QVERIFY2(printableArea.adjusted(-1, -1, 1, 1).contains(r), qPrintable(QString("%1 at %2,%3-%4,%5")
                                                                                  .arg(w.text)
                                                                                  .arg(r.left())
                                                                                  .arg(r.top())
                                                                                  .arg(r.right())
                                                                                  .arg(r.bottom())));
        // Skips the "Bild" labels, the claim number "H4711" and anything above 2700 twips, which
        // is the upper box's top. All of them were still checked against the printable area just
        // above.
        if (w.text.contains("Bild") || w.text == "H4711" || r.top() < origin.y() + px(2700))
            continue; // logo, claim number
        ++found;
        // Words are joined without spaces, which is why the text is compared with its whitespace
        // removed.
        all += w.text;
        for (const QRect& f : frames)
            QVERIFY2(!r.intersects(QRectF(f)), qPrintable(w.text));
        // A word that starts above the lower box must end at most a pixel below its top, so the
        // upper text never runs into the lower box.
        if (r.top() < lowerBoxTop)
            QVERIFY2(r.bottom() <= lowerBoxTop + 1, qPrintable(w.text));
        // U+2026 is the horizontal ellipsis that marks a shortened text.
        if (w.text.endsWith(QChar(0x2026)))
            ++cut;
    }
    QVERIFY(found > 0);
    QCOMPARE(cut, ellipses);
    if (ellipses == 0) { // everything printed: both texts complete, in reading order
        const QString letters = QString(text).remove(QRegularExpression("\\s"));
        // Both slots carry the same text, so the joined words are that text twice, the upper copy
        // first.
        QCOMPARE(all, letters + letters);
    }
}

void TestPrintPdf::everyPaper_data()
{
    // The page size id is stored as an int and cast back in the test.
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("landscape");
    const std::pair<const char*, QPageSize::PageSizeId> papers[] = {{"A4", QPageSize::A4},
                                                                    {"A5", QPageSize::A5},
                                                                    {"Letter", QPageSize::Letter},
                                                                    {"Legal", QPageSize::Legal}};
    // Each paper gets a portrait row and a landscape row.
    for (const auto& [name, id] : papers) {
        QTest::addRow("%s portrait", name) << int(id) << false;
        QTest::addRow("%s landscape", name) << int(id) << true;
    }
}

void TestPrintPdf::everyPaper()
{
    // Every paper and orientation of the printer set-up, printed to PDF and
    // measured: every word inside the printable area, the claim number whole,
    // both 160-character descriptions complete, an upright and a landscape
    // photo in their proportions (2 %) where the scaled page puts them: side by
    // side on landscape paper, the lower one right of the upper one.
    QFETCH(int, paper);
    QFETCH(bool, landscape);
    const QString pdf = m_dir.filePath("paper.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The printable size is read after paper and orientation are set. FitPageToPrintable gives the
    // scale, offset and area that map the A4 page onto this paper.
    const QSizeF printable = PrinterPrintTarget(printer).printableSize();
    const PageFit fit = FitPageToPrintable(printable);

    PageContent content = testPage();
    content.SNRText = "SN-2024/0815 13.12.2026";
    content.pictures = {Picture::fromImage(frameAndCircle(900, 1200)),
                        Picture::fromImage(frameAndCircle(1200, 900))};
    content.descriptions = {QString("Wasserfleck an der Decke über dem Fenster, ").repeated(4).left(160),
                            QString("Riss im Putz neben der Tür zum Flur, ").repeated(5).left(160)};
    PageState state;
    PageNotes notes;
    // {} passes no report callback. notes is filled by the page code.
    QCOMPARE(PrintPageOnPrinter(printer, content, state, {}, &notes), PrintOutcome::Printed);
    // false in both slots means neither 160-character description was shortened on this paper.
    QCOMPARE(notes.descriptionCut, (std::array<bool, 2>{false, false}));
    // The fitted page lies across exactly when the paper is landscape.
    QCOMPARE(isAcross(fit.area), landscape);
    if (paper == QPageSize::A4) { // the A4 page itself, upright or across
        QCOMPARE(fit.scale, 1.0);
        QCOMPARE(fit.offset, QPointF(0, 0));
    } else {
        // Other papers must be scaled or shifted, so these rows really test the fitting.
        QVERIFY(fit.scale < 1 || fit.offset != QPointF(0, 0));
    }

    // Words (points): inside the printable area, the claim number whole, both descriptions complete.
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const QList<PdfWord> words = pdfWords(pdf);
    QVERIFY(!words.isEmpty());
    QString all;
    for (const PdfWord& w : words) {
        QVERIFY2(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box),
                 qPrintable(QString("%1 at %2,%3-%4,%5 outside %6,%7-%8,%9")
                                .arg(w.text)
                                .arg(w.box.left())
                                .arg(w.box.top())
                                .arg(w.box.right())
                                .arg(w.box.bottom())
                                .arg(area.left())
                                .arg(area.top())
                                .arg(area.right())
                                .arg(area.bottom())));
        all += w.text;
    }
    // Words are joined without spaces, so the number and the date appear run together.
    QVERIFY2(all.contains("SN-2024/081513.12.2026"), qPrintable(all));
    for (const QString& text : content.descriptions)
        QVERIFY2(all.contains(QString(text).remove(' ')), qPrintable(all));

    // The rendered sheet: logo and both photos inside the printable area, in their shapes.
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        page.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-" + QTest::currentDataTag() + ".png");
    const double scale = RenderDpi / 72.0;
    // The printable area in image pixels, for the rendered checks.
    const QRectF areaPx(area.topLeft() * scale, area.size() * scale);
    // The logo is searched on the whole page, since its place moves with the fit.
    const QRect logo = boxOf(page, page.rect(), isGreen);
    QVERIFY2(!logo.isEmpty() && areaPx.adjusted(-1, -1, 1, 1).contains(QRectF(logo)),
             qPrintable(describe(logo)));
    for (int slot = 0; slot < 2; ++slot) {
        const Picture& picture = content.pictures[size_t(slot)];
        // The expected place is PlacePicture in the A4 slot box laid over fit.area, mapped by
        // fit.toPrintable into printable twips. It is then converted to pixels from areaPx's
        // corner.
        const QRectF twips = fit.toPrintable(
            PlacePicture(picture.Width(), picture.Height(), SlotBoxOnPage(slot, fit.area)).rect);
        const QRectF expected(areaPx.topLeft() + QPointF(px(twips.left()), px(twips.top())),
                              QSizeF(px(twips.width()), px(twips.height())));
        // Upright A4 puts the pictures at x 2000, at 2700 and 9200 twips, the same places as in
        // the other tests.
        if (paper == QPageSize::A4 && !landscape) // where the A4 page has always put it
            QCOMPARE(twips.topLeft(), QPointF(2000, slot == 0 ? 2700 : 9200));
        // Across A4, both pictures share the upper picture's top.
        if (paper == QPageSize::A4 && landscape) // side by side, at the upper picture's height
            QCOMPARE(twips.top(), 2700.0);
        // A 20-pixel margin around the expected box keeps a neighbouring picture out of the
        // search.
        const QRect search = expected.toAlignedRect().adjusted(-20, -20, 20, 20);
        const QRect frame = boxOf(page, search, isRed);
        const QRect circle = boxOf(page, search, isBlue);
        const QString where = QString("slot %1: frame %2, circle %3, expected %4,%5 %6x%7")
                                  .arg(slot)
                                  .arg(describe(frame), describe(circle))
                                  .arg(expected.x())
                                  .arg(expected.y())
                                  .arg(expected.width())
                                  .arg(expected.height());
        QVERIFY2(!frame.isEmpty() && !circle.isEmpty(), qPrintable(where));
        // right() + 1 and bottom() + 1 turn the last pixel into an edge, to compare with the far
        // edges of expected.
        QVERIFY2(near(frame.left(), expected.left()) && near(frame.top(), expected.top()) &&
                     near(frame.right() + 1, expected.right()) && near(frame.bottom() + 1, expected.bottom()),
                 qPrintable(where));
        QVERIFY2(areaPx.adjusted(-1, -1, 1, 1).contains(QRectF(frame)), qPrintable(where));
        // The shape is checked as in realSizePictures: 1 means the picture's proportions were
        // kept.
        const double shape =
            (double(frame.width()) / frame.height()) / (double(picture.Width()) / picture.Height());
        QVERIFY2(std::fabs(shape - 1) <= 0.02, qPrintable(where + " shape " + QString::number(shape)));
        const double round = double(circle.width()) / circle.height();
        QVERIFY2(std::fabs(round - 1) <= 0.02, qPrintable(where + " circle " + QString::number(round)));
    }
}

void TestPrintPdf::pageTool()
{
    // The tool prints through the same page code; --help says when the claim number is printed.
    QProcess help;
    // PICTAVON_PAGE_TOOL names the tool's executable. --help must succeed and mention when the
    // claim number is printed.
    help.start(PICTAVON_PAGE_TOOL, {"--help"});
    QVERIFY(help.waitForFinished(30000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(QString::fromUtf8(help.readAllStandardOutput())
                .contains("Die Schadensnummer wird gedruckt, wenn --claim angegeben ist"));

    const QString upper = m_dir.filePath("upper.png");
    const QString lower = m_dir.filePath("lower.bmp");
    // A red PNG and a blue BMP, so two file formats go through the tool's loading.
    QVERIFY(solid(800, 600, QColor(255, 0, 0)).save(upper));
    QVERIFY(solid(300, 200, QColor(0, 0, 255)).save(lower));
    const QString pdf = m_dir.filePath("tool.pdf");
    QProcess tool;
    // --claim-date with --separator prints the claim number followed by a date.
    tool.start(PICTAVON_PAGE_TOOL, {"--upper", upper, "--lower", lower, "--claim", "H4711", "--claim-date",
                                    "--separator", "-", "--pdf", pdf});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    // A size above 0 shows that the PDF exists and is not empty.
    QVERIFY(QFileInfo(pdf).size() > 0);
    // The small lower picture prints at its own size, 96 pixels per inch: said, the page printed all the
    // same.
    QVERIFY(
        QString::fromUtf8(tool.readAllStandardError())
            .contains(QString::fromUtf8("Bild 2 wird mit nur 96 ppi gedruckt und kann unscharf aussehen.")));
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    // Pictures where the twips say (the tool's A4 PDF has Qt's default margins).
    QPrinter same(QPrinter::HighResolution);
    // This printer never prints. Set up like the tool's, it gives only the default page layout's
    // corner.
    same.setOutputFormat(QPrinter::PdfFormat);
    same.setPageSize(QPageSize(QPageSize::A4));
    const QPointF origin = same.pageLayout().paintRect(QPageLayout::Point).topLeft() * (RenderDpi / 72.0);
    const QRect red = boxOf(page, page.rect(), isRed);
    QVERIFY2(near(red.left(), origin.x() + 200) && near(red.top(), origin.y() + 270),
             qPrintable(describe(red)));
    // 300 pixels at 96 ppi are 3.125 inches, or 4500 twips, the same printed size as checkPage's
    // small picture. So it sits at the same height.
    const QRect blue = boxOf(page, page.rect(), isBlue);
    QVERIFY2(near(blue.left(), origin.x() + 200) && near(blue.top(), origin.y() + px(9200 + 2646)),
             qPrintable(describe(blue)));
    // The claim number with the date is wider than the number alone.
    const QRect claim = boxOf(page, QRect(int(origin.x() + 700), int(origin.y() + 120), 500, 60), isDark);
    QVERIFY2(claim.width() > px(1500), qPrintable(describe(claim))); // "H4711" alone is about 700 twips

    // A description longer than the page holds: printed shortened, and said so.
    QProcess cut;
    // A four-line upper description and no lower picture.
    cut.start(PICTAVON_PAGE_TOOL, {"--upper", upper, "--upper-text", "Raum 1\nRaum 2\nRaum 3\nRaum 4",
                                   "--pdf", m_dir.filePath("cut.pdf")});
    QVERIFY(cut.waitForFinished(60000));
    QCOMPARE(cut.exitCode(), 0);
    const QString note = QString::fromUtf8(cut.readAllStandardError());
    QVERIFY2(
        note.contains(QString::fromUtf8("Die Beschreibung des oberen Bildes passt nicht ganz auf die Seite")),
        qPrintable(note));
    // Only the upper description is reported as cut.
    QVERIFY(!note.contains("unteren"));
    // The last word in the PDF carries the ellipsis, so the shortening is visible on the page.
    QVERIFY(pdfWords(m_dir.filePath("cut.pdf")).last().text.endsWith(QChar(0x2026)));
}

void TestPrintPdf::pageToolPaper_data()
{
    // sheet is the expected paper size in points.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSizeF>("sheet"); // points
    QTest::newRow("default A4 portrait") << QStringList() << QSizeF(595, 842);
    // Landscape swaps the sheet's sides, so A5 becomes 595 wide and 420 high.
    QTest::newRow("A5 landscape") << QStringList{"--paper", "A5", "--landscape"} << QSizeF(595, 420);
    QTest::newRow("Letter") << QStringList{"--paper", "Letter"} << QSizeF(612, 792);
    // "legal" in lower case checks that the paper name is matched regardless of case.
    QTest::newRow("legal, any case, landscape")
        << QStringList{"--paper", "legal", "--landscape"} << QSizeF(1008, 612);
}

void TestPrintPdf::pageToolPaper()
{
    // --paper and --landscape give that sheet, with the whole page on it.
    QFETCH(QStringList, options);
    QFETCH(QSizeF, sheet);
    const QString upper = m_dir.filePath("tool-upper.png");
    QVERIFY(frameAndCircle(1200, 900).save(upper));
    const QString pdf = m_dir.filePath("tool-paper.pdf");
    QProcess tool;
    // Each row's options are appended after the fixed arguments.
    tool.start(PICTAVON_PAGE_TOOL,
               QStringList{"--upper", upper, "--lower", upper, "--claim", "SN-2024/0815", "--lower-text",
                           QString("Riss im Putz neben der Tür zum Flur, ").repeated(5).left(160), "--pdf",
                           pdf} +
                   options);
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    // The rendered size must equal the sheet's points × RenderDpi / 72 within 2 pixels, which
    // confirms paper and orientation.
    QVERIFY2(near(page.width(), sheet.width() * RenderDpi / 72, 2) &&
                 near(page.height(), sheet.height() * RenderDpi / 72, 2),
             qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
    QString all;
    for (const PdfWord& w : pdfWords(pdf)) {
        // Here words are checked against the whole sheet, not the printable area.
        QVERIFY(QRectF(QPointF(0, 0), sheet).contains(w.box));
        all += w.text;
    }
    QVERIFY(all.contains("SN-2024/0815"));
    QVERIFY(all.contains(QString("Riss im Putz neben der Tür zum Flur, ").repeated(5).left(160).remove(' ')));
    // The blue circle must be found, so the pictures were printed.
    QCOMPARE(boxOf(page, page.rect(), isBlue).size().isEmpty(), false);
}

void TestPrintPdf::pageToolErrors_data()
{
    // what selects the failure; message is the text expected on standard error.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a picture") << "notapicture"
                                   << "Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!";
    QTest::newRow("unwritable output") << "unwritable"
                                       << "Die Seite konnte nicht gedruckt werden.";
    QTest::newRow("no picture at all") << "nopicture"
                                       << "Kein Bild zum Drucken!";
    QTest::newRow("unknown paper") << "paper"
                                   << "Unbekanntes Papierformat: A3";
}

void TestPrintPdf::pageToolErrors()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    // The fixtures: a small valid PNG, a text file named .jpg, and a plain file "blocked" that
    // makes any path beneath it unwritable.
    const QString good = m_dir.filePath("good.png");
    QVERIFY(solid(40, 30, Qt::red).save(good));
    const QString text = m_dir.filePath("text.jpg");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("dies ist kein Bild\n");
    f.close();
    QFile blocker(m_dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QStringList args;
    // Builds one failing command per row: a lower picture that cannot be read, output below a
    // file, an unknown paper, or a claim with no picture.
    if (what == "notapicture")
        args << "--upper" << good << "--lower" << text << "--pdf" << m_dir.filePath("x.pdf");
    else if (what == "unwritable")
        args << "--upper" << good << "--pdf" << m_dir.filePath("blocked/x.pdf");
    else if (what == "paper")
        args << "--upper" << good << "--paper"
             << "A3"
             << "--pdf" << m_dir.filePath("x.pdf");
    else
        args << "--claim"
             << "1"
             << "--pdf" << m_dir.filePath("y.pdf");
    QProcess tool;
    tool.start(PICTAVON_PAGE_TOOL, args);
    QVERIFY(tool.waitForFinished(60000));
    // Any failure must give a non-zero exit code together with its message.
    QVERIFY(tool.exitCode() != 0);
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    // For the rows whose output is x.pdf, no file may be left behind after the failure.
    QVERIFY(!QFile::exists(m_dir.filePath("x.pdf")));
}

// Drives the main window's print command with every message box answered by a handler. It checks
// each message's text, icon and caption, and whether a PDF appears.
void TestPrintPdf::printCommand()
{
    // The print command: no picture, the question answered No and Yes, and a page that cannot be written.
    QList<MsgBoxCall> calls;
    MsgResult answer = MsgResult::No;
    // The handler records every call and answers yes/no questions with answer and everything else
    // with Ok. It is removed at the end.
    SetMsgBoxHandler([&](const MsgBoxCall& c) {
        calls.append(c);
        return c.buttons == MsgButtons::YesNo ? answer : MsgResult::Ok;
    });
    // The slot directory is separate from the PDFs; the settings live in their own ini file.
    QTemporaryDir slotDir;
    QSettings settings(m_dir.filePath("cmd.ini"), QSettings::IniFormat);
    frmThumb window(settings, slotDir.path());
    const QString pdf = m_dir.filePath("command.pdf");
    // The window's printer is sent to a PDF file instead of a device.
    window.printer().setOutputFormat(QPrinter::PdfFormat);
    window.printer().setOutputFileName(pdf);

    // With no picture set, the print command only warns.
    window.commandButton(2);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, QString("Kein Bild zum Drucken!"));
    QCOMPARE(calls[0].icon, MsgIcon::Warning);
    QCOMPARE(calls[0].caption, QString("Pictavon"));

    // Sharp enough not to be noted (202 pixels per inch).
    window.Pic(1)->setPicture(Picture::fromImage(solid(1200, 800, QColor(0, 0, 255))));
    // With a picture set, the command first asks. Answering No prints nothing.
    window.commandButton(2);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[1].text, QString("Bild jetzt drucken?"));
    QCOMPARE(calls[1].icon, MsgIcon::Question);
    QCOMPARE(calls[1].buttons, MsgButtons::YesNo);
    QCOMPARE(calls[1].caption, window.AppTitle);
    QVERIFY(!QFile::exists(pdf));

    answer = MsgResult::Yes;
    // Answering Yes prints with no further message, so only the question is added.
    window.commandButton(2);
    QCOMPARE(calls.size(), 3);
    QVERIFY(QFileInfo(pdf).size() > 0);
    // PrintCounter counts the one printed page.
    QCOMPARE(int(window.PrintCounter), 1);
    QCOMPARE(window.SBar->currentMessage(), QString::fromUtf8("Seite als „command.pdf“ gespeichert"));
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!boxOf(page, page.rect(), isBlue).isEmpty());
    // Some non-white pixel proves the page is not blank.
    QVERIFY(!boxOf(page, page.rect(), [](QColor c) { return c != QColor(Qt::white); }).isEmpty());

    // A PDF that cannot be written: told so with the stop icon.
    QFile blocker(m_dir.filePath("cmdblock"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window.printer().setOutputFileName(m_dir.filePath("cmdblock/page.pdf"));
    window.commandButton(2);
    // Two more calls: the question, then the error at index 4.
    QCOMPARE(calls.size(), 5);
    QCOMPARE(calls[4].text,
             QString::fromUtf8("Die Seite konnte nicht gedruckt werden.\n\nDie Datei „%1“ konnte "
                               "nicht geschrieben werden. Ein Teil des Pfades ist kein Ordner.")
                 .arg(m_dir.filePath("cmdblock/page.pdf")));
    QCOMPARE(calls[4].icon, MsgIcon::Critical);
    QCOMPARE(calls[4].caption, window.AppTitle);

    // No logo to draw: the invalid-picture message, and no page.
    const QString none = m_dir.filePath("nologo.pdf");
    window.printer().setOutputFileName(none);
    // An empty logo picture: after the question comes the invalid-picture message, and no file is
    // written.
    window.ImageVemmo->setPicture(Picture());
    window.commandButton(2);
    QCOMPARE(calls.size(), 7);
    QCOMPARE(calls[6].text, QString("Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!"));
    QCOMPARE(calls[6].icon, MsgIcon::Critical);
    QCOMPARE(calls[6].caption, window.AppTitle);
    QVERIFY(!QFile::exists(none));
    // Clearing the handler lets later tests see normal message boxes.
    SetMsgBoxHandler({});
}

void TestPrintPdf::claimNumberComposedAtStartup()
{
    // A claim number stored to be printed with the date is composed when the program starts.
    const QString file = m_dir.filePath("startup.ini");
    {
        // The inner block ends s before the window opens the file, so the values are written
        // first.
        QSettings s(file, QSettings::IniFormat);
        // Boolean settings are stored as the text "True".
        s.setValue("Settings/bolSNR", "True");
        s.setValue("Settings/SNR", "K-9");
        s.setValue("Settings/bolDate", "True");
        s.setValue("Settings/Trennzeichen", "-");
    }
    QSettings settings(file, QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    QVERIFY(window.Claim.bolSNR);
    // The letterhead logo the page prints: 282 x 125 pixels.
    QCOMPARE(window.ImageVemmo->picture().Width(), 7461);
    QCOMPARE(window.ImageVemmo->picture().Height(), 3307);
    // The composed text is the number, a space and today's date in dd-MM-yyyy, built with the
    // stored separator "-".
    QCOMPARE(window.Claim.SNRText, "K-9 " + QDate::currentDate().toString("dd-MM-yyyy"));
}

void TestPrintPdf::claimNumberCommand()
{
    // The command bar's claim-number button opens the dialog modally; its OK sets what the page prints.
    QSettings settings(m_dir.filePath("claimcmd.ini"), QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    // The window is shown, so the dialog opens over a visible parent and becomes the active modal
    // widget.
    window.show();
    bool seen = false;
    // commandButton(11) blocks while the modal dialog runs. The zero timer fires inside the
    // dialog's event loop and drives it from there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmSchadensNr*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->parentWidget(), &window);
        dialog->txtSchadensNr->setFocus();
        QTest::keyClicks(dialog->txtSchadensNr, "Z-12");
        // The click lands 8 pixels from the check box's left edge, on the box itself, to tick it.
        QTest::mouseClick(dialog->chkSNRdrucken, Qt::LeftButton, {},
                          QPoint(8, dialog->chkSNRdrucken->height() / 2));
        // OK closes the dialog, and commandButton returns.
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    window.commandButton(11);
    // seen shows the timer ran. A failed QVERIFY inside the lambda returns only from the lambda.
    QVERIFY(seen);
    QVERIFY(window.Claim.bolSNR);
    QCOMPARE(window.Claim.SNR, QString("Z-12"));
    // Without the date option, the text printed is the number alone.
    QCOMPARE(window.Claim.SNRText, QString("Z-12"));
}

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(TestPrintPdf)
#include "test_printpdf.moc"
