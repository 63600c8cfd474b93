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
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>

using namespace pagetest;

class TestPrintPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfShowsThePageWhereTheTwipsSay();
    void unwritablePdfIsReported();
    void photoSentAtPdfResolution();
    void pageTool();
    void pageToolErrors_data();
    void pageToolErrors();
    void printCommand();
    void claimNumberComposedAtStartup();
    void claimNumberCommand();

private:
    // Checks the rendered page against the twip layout of testPage().
    void checkPage(const QImage& page, QPointF origin, double claimLineTwips);

    QTemporaryDir m_dir;
};

void TestPrintPdf::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
}

void TestPrintPdf::checkPage(const QImage& page, QPointF origin, double claimLineTwips)
{
    auto at = [&](double x, double y) { return QPointF(origin.x() + px(x), origin.y() + px(y)); };
    const QRect all = page.rect();

    // Logo at (350, 500), 7461 / 1.763333 x 3307 / 1.76333 twips.
    const QRect logo = boxOf(page, all, isGreen);
    QVERIFY2(near(logo.left(), at(350, 500).x()) && near(logo.top(), at(350, 500).y()) &&
                 near(logo.width(), px(4231.2)) && near(logo.height(), px(1875.5)),
             qPrintable("logo at " + describe(logo)));

    // Upper picture, large: 21167 x 15875 HIMETRIC fitted and stretched at (2000, 2700).
    const PrintSize upper = FitPicture(21167, 15875);
    const QRect red = boxOf(page, all, isRed);
    QVERIFY2(near(red.left(), at(2000, 2700).x()) && near(red.top(), at(2000, 2700).y()) &&
                 near(red.width(), px(upper.PrintWidth)) && near(red.height(), px(upper.PrintHeight)),
             qPrintable("upper picture at " + describe(red)));

    // Lower picture, small: its own size (7938 x 5292 HIMETRIC) pushed down by 5292 / 2.
    const QRect blue = boxOf(page, all, isBlue);
    QVERIFY2(near(blue.left(), at(2000, 0).x()) && near(blue.top(), at(0, 9200 + 2646).y()) &&
                 near(blue.width(), px(7938 * 1440.0 / 2540)) &&
                 near(blue.height(), px(5292 * 1440.0 / 2540)),
             qPrintable("lower picture at " + describe(blue)));

    // The rule from 200 to 11700 at 3307 / 1.76333 + 700.
    const double ruleY = at(0, 3307 / 1.76333 + 700).y();
    const QRect rule =
        boxOf(page, QRect(0, int(ruleY) - 4, page.width(), 9), [](QColor c) { return c.red() < 220; });
    QVERIFY2(near(rule.left(), at(200, 0).x()) && near(rule.right() + 1, at(11700, 0).x()) &&
                 near(rule.center().y(), ruleY, 1.5) && rule.height() <= 3,
             qPrintable("rule at " + describe(rule)));

    // Claim number at (7461 - 250, L + 1160).
    const QPointF claimAt = at(7211, claimLineTwips + 1160);
    const QRect claim = boxOf(page, QRect(int(claimAt.x()) - 30, int(claimAt.y()) - 30, 300, 80), isDark);
    QVERIFY2(near(claim.left(), claimAt.x(), 4) && claim.top() >= claimAt.y() - 1 &&
                 claim.top() <= claimAt.y() + 10 && claim.height() >= px(12 * 20 * 0.6),
             qPrintable("claim number at " + describe(claim)));

    // Descriptions "Bild 1" and "Bild 2" at GetTextX and 8430 / 14930, 9 points.
    const double upperX = GetTextX("", upper.PrintWidth);
    const QPointF d1 = at(upperX, 8430);
    const QRect text1 = boxOf(page, QRect(int(d1.x()) - 30, int(d1.y()) - 20, 400, 60), isDark);
    QVERIFY2(near(text1.left(), d1.x(), 4) && text1.top() >= d1.y() && text1.top() <= d1.y() + 8 &&
                 text1.width() > px(200),
             qPrintable("upper description at " + describe(text1)));
    const double lowerX = GetTextX("", 7938); // the small picture's PrintWidth is its HIMETRIC width
    const QPointF d2 = at(lowerX, 14930);
    const QRect text2 = boxOf(page, QRect(int(d2.x()) - 30, int(d2.y()) - 20, 400, 60), isDark);
    QVERIFY2(near(text2.left(), d2.x(), 4) && text2.top() >= d2.y() && text2.top() <= d2.y() + 8,
             qPrintable("lower description at " + describe(text2)));
}

void TestPrintPdf::pdfShowsThePageWhereTheTwipsSay()
{
    const QString pdf = m_dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state), PrintOutcome::Printed);
    QCOMPARE(int(state.PrintCounter), 2);

    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        page.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE"));
    const QPointF origin = printer.pageLayout().paintRect(QPageLayout::Point).topLeft() * (RenderDpi / 72.0);
    PrinterPrintTarget target(printer);
    checkPage(page, origin, target.lineHeight(PrintFont{}));
}

void TestPrintPdf::photoSentAtPdfResolution()
{
    // A 24-megapixel photo goes into the PDF with 300 pixels per inch of its printed size, not all of its
    // own.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x * y) % 239);
    }
    PageContent content = testPage();
    content.pictures[0] = Picture::fromImage(photo);
    content.pictures[1] = Picture();
    const QString pdf = m_dir.filePath("photo.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, content, state), PrintOutcome::Printed);

    const PrintSize size = FitPicture(content.pictures[0]);
    const int maxWidth = int(std::ceil(size.PrintWidth / 1440 * PrinterPrintTarget::PdfRasterDpi));
    const int maxHeight = int(std::ceil(size.PrintHeight / 1440 * PrinterPrintTarget::PdfRasterDpi));
    QProcess list;
    list.start("pdfimages", {"-list", pdf});
    QVERIFY(list.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n').mid(2);
    int widest = 0, highest = 0;
    for (const QString& row : rows) {
        const QStringList f = row.simplified().split(' ');
        if (f.size() > 4) {
            widest = qMax(widest, f[3].toInt());
            highest = qMax(highest, f[4].toInt());
        }
    }
    QVERIFY2(widest > 0 && widest <= maxWidth && highest <= maxHeight,
             qPrintable(QString("largest image %1 x %2, allowed %3 x %4")
                            .arg(widest)
                            .arg(highest)
                            .arg(maxWidth)
                            .arg(maxHeight)));
}

void TestPrintPdf::unwritablePdfIsReported()
{
    // A PDF that cannot be written is a failed page, not a silent success.
    QFile blocker(m_dir.filePath("notafolder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("notafolder/page.pdf"));
    PageState state;
    int reports = 0;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state, [&](PrintOutcome) { ++reports; }),
             PrintOutcome::Failed);
    QCOMPARE(reports, 1);
}

void TestPrintPdf::pageTool()
{
    // The tool prints through the same page code; --help says when the claim number is printed.
    QProcess help;
    help.start(PICTAVON_PAGE_TOOL, {"--help"});
    QVERIFY(help.waitForFinished(30000));
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(QString::fromUtf8(help.readAllStandardOutput())
                .contains("Die Schadensnummer wird gedruckt, wenn --claim angegeben ist"));

    const QString upper = m_dir.filePath("upper.png");
    const QString lower = m_dir.filePath("lower.bmp");
    QVERIFY(solid(800, 600, QColor(255, 0, 0)).save(upper));
    QVERIFY(solid(300, 200, QColor(0, 0, 255)).save(lower));
    const QString pdf = m_dir.filePath("tool.pdf");
    QProcess tool;
    tool.start(PICTAVON_PAGE_TOOL, {"--upper", upper, "--lower", lower, "--claim", "H4711", "--claim-date",
                                    "--separator", "-", "--pdf", pdf});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!page.isNull());
    // Pictures where the twips say (the tool's A4 PDF has Qt's default margins).
    QPrinter same(QPrinter::HighResolution);
    same.setOutputFormat(QPrinter::PdfFormat);
    same.setPageSize(QPageSize(QPageSize::A4));
    const QPointF origin = same.pageLayout().paintRect(QPageLayout::Point).topLeft() * (RenderDpi / 72.0);
    const QRect red = boxOf(page, page.rect(), isRed);
    QVERIFY2(near(red.left(), origin.x() + 200) && near(red.top(), origin.y() + 270),
             qPrintable(describe(red)));
    const QRect blue = boxOf(page, page.rect(), isBlue);
    QVERIFY2(near(blue.left(), origin.x() + 200) && near(blue.top(), origin.y() + px(9200 + 2646)),
             qPrintable(describe(blue)));
    // The claim number with the date is wider than the number alone.
    const QRect claim = boxOf(page, QRect(int(origin.x() + 700), int(origin.y() + 120), 500, 60), isDark);
    QVERIFY2(claim.width() > px(1500), qPrintable(describe(claim))); // "H4711" alone is about 700 twips
}

void TestPrintPdf::pageToolErrors_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a picture") << "notapicture"
                                   << "Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!";
    QTest::newRow("unwritable output") << "unwritable"
                                       << "Die Seite konnte nicht gedruckt werden.";
    QTest::newRow("no picture at all") << "nopicture"
                                       << "Kein Bild zum Drucken!";
}

void TestPrintPdf::pageToolErrors()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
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
    if (what == "notapicture")
        args << "--upper" << good << "--lower" << text << "--pdf" << m_dir.filePath("x.pdf");
    else if (what == "unwritable")
        args << "--upper" << good << "--pdf" << m_dir.filePath("blocked/x.pdf");
    else
        args << "--claim"
             << "1"
             << "--pdf" << m_dir.filePath("y.pdf");
    QProcess tool;
    tool.start(PICTAVON_PAGE_TOOL, args);
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFile::exists(m_dir.filePath("x.pdf")));
}

void TestPrintPdf::printCommand()
{
    // The print command: no picture, the question answered No and Yes, and a page that cannot be written.
    QList<MsgBoxCall> calls;
    MsgResult answer = MsgResult::No;
    SetMsgBoxHandler([&](const MsgBoxCall& c) {
        calls.append(c);
        return c.buttons == MsgButtons::YesNo ? answer : MsgResult::Ok;
    });
    QTemporaryDir slotDir;
    QSettings settings(m_dir.filePath("cmd.ini"), QSettings::IniFormat);
    frmThumb window(settings, slotDir.path());
    const QString pdf = m_dir.filePath("command.pdf");
    window.printer().setOutputFormat(QPrinter::PdfFormat);
    window.printer().setOutputFileName(pdf);

    window.commandButton(2);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, QString("Kein Bild zum Drucken!"));
    QCOMPARE(calls[0].icon, MsgIcon::Warning);
    QCOMPARE(calls[0].caption, QString("Pictavon"));

    window.Pic(1)->setPicture(Picture::fromImage(solid(300, 200, QColor(0, 0, 255))));
    window.commandButton(2);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[1].text, QString("Bild jetzt drucken?"));
    QCOMPARE(calls[1].icon, MsgIcon::Question);
    QCOMPARE(calls[1].buttons, MsgButtons::YesNo);
    QCOMPARE(calls[1].caption, window.AppTitle);
    QVERIFY(!QFile::exists(pdf));

    answer = MsgResult::Yes;
    window.commandButton(2);
    QCOMPARE(calls.size(), 3);
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(int(window.PrintCounter), 1);
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!boxOf(page, page.rect(), isBlue).isEmpty());
    QVERIFY(!boxOf(page, page.rect(), [](QColor c) { return c != QColor(Qt::white); }).isEmpty());

    // A PDF that cannot be written: told so with the stop icon.
    QFile blocker(m_dir.filePath("cmdblock"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window.printer().setOutputFileName(m_dir.filePath("cmdblock/page.pdf"));
    window.commandButton(2);
    QCOMPARE(calls.size(), 5);
    QCOMPARE(calls[4].text, QString("Die Seite konnte nicht gedruckt werden."));
    QCOMPARE(calls[4].icon, MsgIcon::Critical);
    QCOMPARE(calls[4].caption, window.AppTitle);

    // No logo to draw: the invalid-picture message, and no page.
    const QString none = m_dir.filePath("nologo.pdf");
    window.printer().setOutputFileName(none);
    window.ImageVemmo->setPicture(Picture());
    window.commandButton(2);
    QCOMPARE(calls.size(), 7);
    QCOMPARE(calls[6].text, QString("Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!"));
    QCOMPARE(calls[6].icon, MsgIcon::Critical);
    QCOMPARE(calls[6].caption, window.AppTitle);
    QVERIFY(!QFile::exists(none));
    SetMsgBoxHandler({});
}

void TestPrintPdf::claimNumberComposedAtStartup()
{
    // A claim number stored to be printed with the date is composed when the program starts.
    const QString file = m_dir.filePath("startup.ini");
    {
        QSettings s(file, QSettings::IniFormat);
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
    QCOMPARE(window.Claim.SNRText, "K-9" + QDate::currentDate().toString("dd-MM-yyyy"));
}

void TestPrintPdf::claimNumberCommand()
{
    // The command bar's claim-number button opens the dialog modally; its OK sets what the page prints.
    QSettings settings(m_dir.filePath("claimcmd.ini"), QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    window.show();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmSchadensNr*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->parentWidget(), &window);
        dialog->txtSchadensNr->setFocus();
        QTest::keyClicks(dialog->txtSchadensNr, "Z-12");
        QTest::mouseClick(dialog->chkSNRdrucken, Qt::LeftButton, {},
                          QPoint(8, dialog->chkSNRdrucken->height() / 2));
        QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    });
    window.commandButton(11);
    QVERIFY(seen);
    QVERIFY(window.Claim.bolSNR);
    QCOMPARE(window.Claim.SNR, QString("Z-12"));
    QCOMPARE(window.Claim.SNRText, QString("Z-12"));
}

QTEST_MAIN(TestPrintPdf)
#include "test_printpdf.moc"
