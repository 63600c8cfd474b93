// Printing a case: every page in one PDF, the designed page each time with
// "Seite k von n" below it (two pages or more), the claim number on each page,
// the pictures in proportion in their halves, "Bild n" counted through the
// case, PrintCounter moved on; photos gone since they were added named and
// their pages left out only when the user says so; the case's page preview.
#include "case/CasePrint.h"
#include "print/PageFooter.h"
#include "print/PrinterOutput.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/MsgBox.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
constexpr int Dpi = 50; // rendered pages: about 29 twips a pixel

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageText(const QString& pdf, int page)
{
    return run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
}

QImage renderPage(const QString& pdf, int page, const QString& folder)
{
    const QString base = folder + QStringLiteral("/page%1").arg(page);
    run("pdftoppm", {"-r", QString::number(Dpi), "-png", "-singlefile", "-f", QString::number(page), "-l",
                     QString::number(page), pdf, base});
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

QRect boxOf(const QImage& image, const std::function<bool(QRgb)>& match)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (match(line[x]))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 70 && qBlue(c) < 70;
}
bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 70 && qGreen(c) < 70;
}

// A photo in one pure colour, w x h pixels, as a JPEG at 300 dpi.
QString makePhoto(const QString& folder, const QString& name, int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    const QString path = folder + "/" + name;
    image.save(path, "JPEG", 95);
    return path;
}

CasePicture place(const QString& file, const QString& text = {})
{
    CasePicture p;
    p.file = file;
    p.text = text;
    RecordFileState(p, false);
    return p;
}
} // namespace

class TestCasePrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void casePrintedToPdf_data();
    void casePrintedToPdf();
    void onePageIsTheDesignedPage();
    void missingPhotoIsAsked();
    void unreadablePhotoPrintsNothing();
    void preview();
    void pageToolPrintsACaseFile();

private:
    // A case of `photos` photos: upper ones red, lower ones blue, upright
    // (3000 x 4000) or across (4000 x 3000) as `uprightPhotos` says, the
    // extra files (HEIC, WMF) in the places `extras` names.
    CaseDocument makeCase(int photos, bool uprightPhotos, const QMap<int, QString>& extras = {});
    QPrinter* pdfPrinter(const QString& file, bool landscape);

    QTemporaryDir m_dir;
    std::unique_ptr<QPrinter> m_printer;
    Picture m_logo;
};

void TestCasePrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* tool : {"pdftoppm", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("poppler-utils are not installed");
    QImage logo(400, 180, QImage::Format_RGB32);
    logo.fill(QColor(0, 128, 0));
    m_logo = Picture::fromImage(logo);
}

QPrinter* TestCasePrint::pdfPrinter(const QString& file, bool landscape)
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(file);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return m_printer.get();
}

CaseDocument TestCasePrint::makeCase(int photos, bool uprightPhotos, const QMap<int, QString>& extras)
{
    CaseDocument d;
    d.claim.bolSNR = true;
    d.claim.SNR = QStringLiteral("SN-2026/0815");
    const QString folder = m_dir.filePath(QStringLiteral("case%1%2").arg(photos).arg(uprightPhotos));
    QDir().mkpath(folder);
    for (int i = 0; i < photos; ++i) {
        const int slot = i % 2;
        if (slot == 0)
            d.pages.emplace_back();
        QString file = extras.value(i);
        if (file.isEmpty())
            file = makePhoto(folder, QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')),
                             uprightPhotos ? 300 * 3 : 400 * 3, uprightPhotos ? 400 * 3 : 300 * 3,
                             slot == 0 ? Qt::red : Qt::blue);
        // Every third photo described; the others print "Bild n".
        d.pages.back().places[size_t(slot)] =
            place(file, i % 3 == 2 ? QStringLiteral("Riss %1").arg(i + 1) : QString());
    }
    return d;
}

void TestCasePrint::casePrintedToPdf_data()
{
    QTest::addColumn<int>("photos");
    QTest::addColumn<bool>("uprightPhotos");
    QTest::addColumn<bool>("landscapePaper");
    QTest::addColumn<bool>("withExtras"); // a HEIC and a WMF among the photos

    QTest::newRow("1 photo") << 1 << false << false << false;
    QTest::newRow("2 upright photos, across") << 2 << true << true << false;
    QTest::newRow("7 photos with HEIC and WMF") << 7 << false << false << true;
    QTest::newRow("7 upright photos, across") << 7 << true << true << false;
    QTest::newRow("20 photos") << 20 << false << false << false;
}

void TestCasePrint::casePrintedToPdf()
{
    QFETCH(int, photos);
    QFETCH(bool, uprightPhotos);
    QFETCH(bool, landscapePaper);
    QFETCH(bool, withExtras);
    QMap<int, QString> extras;
    if (withExtras) {
        extras[3] = QStringLiteral(PICTAVON_TEST_DATA "/heif/plain.heic");
        extras[4] = QStringLiteral(PICTAVON_TEST_DATA "/metafiles/ink-features.wmf");
    }
    const CaseDocument d = makeCase(photos, uprightPhotos, extras);
    const QString pdf = m_dir.filePath(
        QStringLiteral("case-%1-%2.pdf").arg(photos).arg(QTest::currentDataTag()).replace(' ', '_'));
    QPrinter& printer = *pdfPrinter(pdf, landscapePaper);

    PageState state{10, {}};
    const std::vector<int> pages = CasePagesToPrint(d);
    const CasePrintResult result =
        PrintCaseOnPrinter(printer, d, pages, CaseFrame(d, m_logo, QDate(2026, 12, 13)), state);
    QCOMPARE(result.outcome, PrintOutcome::Printed);
    const int pageCount = (photos + 1) / 2;
    QCOMPARE(result.pages, pageCount);
    QCOMPARE(result.pictures, photos);
    QCOMPARE(state.PrintCounter, qint16(10 + photos)); // as printing each page would move it on

    QCOMPARE(pdfPages(pdf), pageCount);
    for (int k = 1; k <= pageCount; ++k) {
        const QString text = pageText(pdf, k);
        QVERIFY2(text.contains("SN-2026/0815"), qPrintable(QStringLiteral("page %1: %2").arg(k).arg(text)));
        const int footers = int(text.count(QRegularExpression("Seite \\d+ von \\d+")));
        if (pageCount >= 2) {
            QVERIFY2(text.contains(PageFooterText(k, pageCount)), qPrintable(text));
            QCOMPARE(footers, 1);
        } else {
            QCOMPARE(footers, 0);
        }
        // "Bild n" counts on through the case; described photos print their text.
        for (int slot = 0; slot < 2; ++slot) {
            const int n = 2 * (k - 1) + slot + 1;
            if (n > photos)
                continue;
            const QString expected =
                (n - 1) % 3 == 2 ? QStringLiteral("Riss %1").arg(n) : QStringLiteral("Bild %1").arg(n);
            QVERIFY2(text.contains(QRegularExpression(QRegularExpression::escape(expected) + "\\b")),
                     qPrintable(QStringLiteral("page %1 lacks %2: %3").arg(k).arg(expected, text)));
        }
        // The pictures keep their proportions, the upper in the upper (left) half, the lower in the other.
        const QImage page = renderPage(pdf, k, m_dir.path());
        QVERIFY(!page.isNull());
        const double ratio = uprightPhotos ? 3.0 / 4.0 : 4.0 / 3.0;
        const int upperPhoto = 2 * (k - 1), lowerPhoto = upperPhoto + 1;
        // A HEIC or WMF photo of the page has colours of its own: each half is looked at alone then.
        const bool extra = extras.contains(upperPhoto) || extras.contains(lowerPhoto);
        const int split = qRound((200 + 8800) / 1440.0 * Dpi); // between the boxes: 8400 and 9200 twips
        const QRect upperHalf =
            landscapePaper ? QRect(0, 0, page.width() / 2, page.height()) : QRect(0, 0, page.width(), split);
        const QRect lowerHalf =
            page.rect().adjusted(landscapePaper ? page.width() / 2 : 0, landscapePaper ? 0 : split, 0, 0);
        const QRect red = boxOf(extra ? page.copy(upperHalf) : page, isRed)
                              .translated(extra ? upperHalf.topLeft() : QPoint());
        const QRect blue = boxOf(extra ? page.copy(lowerHalf) : page, isBlue)
                               .translated(extra ? lowerHalf.topLeft() : QPoint());
        if (!extras.contains(upperPhoto)) {
            QVERIFY2(!red.isEmpty(), qPrintable(QStringLiteral("page %1 has no upper picture").arg(k)));
            QVERIFY2(qAbs(double(red.width()) / red.height() - ratio) < 0.04,
                     qPrintable(
                         QStringLiteral("page %1: upper %2 x %3").arg(k).arg(red.width()).arg(red.height())));
            if (landscapePaper)
                QVERIFY(red.right() < page.width() / 2);
            else
                QVERIFY(red.bottom() < page.height() / 2 + 20);
        }
        if (lowerPhoto < photos && !extras.contains(lowerPhoto)) {
            QVERIFY2(!blue.isEmpty(), qPrintable(QStringLiteral("page %1 has no lower picture").arg(k)));
            QVERIFY2(
                qAbs(double(blue.width()) / blue.height() - ratio) < 0.04,
                qPrintable(
                    QStringLiteral("page %1: lower %2 x %3").arg(k).arg(blue.width()).arg(blue.height())));
            if (landscapePaper)
                QVERIFY(blue.left() > page.width() / 2 - 20);
            else
                QVERIFY(blue.top() > page.height() / 2 - 20);
        } else if (lowerPhoto >= photos) {
            QVERIFY2(blue.isEmpty(), "an upper-only page has nothing below");
        }
    }
}

void TestCasePrint::onePageIsTheDesignedPage()
{
    // A case of one page prints exactly the page the one-page print gives: no footer.
    const CaseDocument d = makeCase(2, false);
    QPrinter& printer = *pdfPrinter(m_dir.filePath("one.pdf"), false);
    const CasePageFrame frame = CaseFrame(d, m_logo, QDate(2026, 12, 13));
    const PrinterPrintTarget metrics(printer);
    QString why;
    const ComposedPage casePage = ComposeCasePage(metrics, d, {0}, 0, frame, {}, &why);
    QCOMPARE(casePage.outcome, PrintOutcome::Printed);

    const LoadedCasePage loaded = LoadCasePage(d, 0, metrics.printableSize(), frame);
    const ComposedPage designed = ComposePage(metrics, loaded.content, PageState{});
    QCOMPARE(casePage.ops.size(), designed.ops.size());
    for (size_t i = 0; i < designed.ops.size(); ++i) {
        QCOMPARE(casePage.ops[i].text, designed.ops[i].text);
        QCOMPARE(casePage.ops[i].pos, designed.ops[i].pos);
        QCOMPARE(casePage.ops[i].rect, designed.ops[i].rect);
    }

    // Of two pages, each gets its footer at the bottom right inside the printable area.
    const CaseDocument two = makeCase(3, false);
    const ComposedPage second = ComposeCasePage(metrics, two, {0, 1}, 1, frame);
    QCOMPARE(second.ops.back().text, QStringLiteral("Seite 2 von 2"));
    const QSizeF printable = metrics.printableSize();
    const PrintOp& footer = second.ops.back();
    QVERIFY(footer.pos.y() + metrics.lineHeight(footer.font) <= printable.height() + 1);
    QVERIFY(footer.pos.x() + metrics.textWidth(footer.font, footer.text) <= printable.width() + 1);
    QVERIFY(footer.pos.y() > printable.height() * 0.9);
}

void TestCasePrint::missingPhotoIsAsked()
{
    // A photo gone since it was added is named with its page; its page is left
    // out only when the user says so, and nothing is printed in its place.
    CaseDocument d = makeCase(6, false);
    QVERIFY(QFile::remove(d.pages[1].places[0].file));
    const QString pdf = m_dir.filePath("missing.pdf");
    QPrinter& printer = *pdfPrinter(pdf, false);
    const CasePageFrame frame = CaseFrame(d, m_logo, QDate(2026, 12, 13));

    QStringList asked;
    MsgResult answer = MsgResult::No;
    SetMsgBoxHandler([&](const MsgBoxCall& call) {
        asked << call.text;
        return answer;
    });
    CasePrintContext context;
    context.caption = QStringLiteral("Pictavon");
    PageState state;
    QVERIFY(!PrintCaseCommand(context, printer, d, frame, state));
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(QStringLiteral("Das Bild „IMG_0003.jpg“ auf Seite 2 fehlt.")),
             qPrintable(asked[0]));
    QVERIFY2(asked[0].contains(QStringLiteral("Die übrigen 2 Seiten drucken?")), qPrintable(asked[0]));
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(state.PrintCounter, qint16(0));

    asked.clear();
    answer = MsgResult::Yes;
    int sent = 0;
    QVERIFY(PrintCaseCommand(context, printer, d, frame, state, &sent));
    SetMsgBoxHandler({});
    QCOMPARE(sent, 2);
    QCOMPARE(asked.size(), 1); // the question about the photo, no second one
    QCOMPARE(pdfPages(pdf), 2);
    const QString first = pageText(pdf, 1), second = pageText(pdf, 2);
    QVERIFY(first.contains("Bild 1") && first.contains("Bild 2") && first.contains("Seite 1 von 2"));
    // The third page keeps the pictures' numbers in the case.
    QVERIFY2(second.contains("Bild 5") && second.contains("Riss 6") && second.contains("Seite 2 von 2"),
             qPrintable(second));
    QCOMPARE(state.PrintCounter, qint16(4));
    QCOMPARE(CaseSentMessage(printer, sent), QStringLiteral("Fall (2 Seiten) als „missing.pdf“ gespeichert"));
}

void TestCasePrint::unreadablePhotoPrintsNothing()
{
    // A photo that cannot be read while the case prints cancels the job: an
    // earlier PDF file stays as it was, the counter stays.
    CaseDocument d = makeCase(4, false);
    const QString broken = m_dir.filePath("broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    d.pages[1].places[1] = place(broken);
    const QString pdf = m_dir.filePath("earlier.pdf");
    QVERIFY(file.copy(pdf) || QFile::exists(pdf));
    QFile earlier(pdf);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();

    QPrinter& printer = *pdfPrinter(pdf, false);
    PageState state{3, {}};
    const CasePrintResult result =
        PrintCaseOnPrinter(printer, d, CasePagesToPrint(d), CaseFrame(d, m_logo, QDate(2026, 12, 13)), state);
    QCOMPARE(result.outcome, PrintOutcome::InvalidPicture);
    QCOMPARE(result.why, QStringLiteral("Das Bild „broken.jpg“ auf Seite 2 fehlt."));
    QCOMPARE(state.PrintCounter, qint16(3));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), before);
    QCOMPARE(QDir(m_dir.path()).entryList({"*.pdf.*", ".*pdf*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestCasePrint::preview()
{
    // The case's preview pages with Bild auf / Bild ab, says "Seite k von n",
    // and its print button runs the case's print command.
    const CaseDocument d = makeCase(7, false);
    QPrinter& printer = *pdfPrinter(m_dir.filePath("preview.pdf"), false);
    frmSeitenansicht preview(printer, {}, {});
    ShowCaseInPreview(preview, d, CaseFrame(d, m_logo, QDate(2026, 12, 13)));
    int printed = 0;
    preview.printHandler = [&printed] {
        ++printed;
        return false;
    };
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.pageCount(), 4);
    QCOMPARE(preview.lblPage->text(), QStringLiteral("Seite 1 von 4"));
    QVERIFY(!preview.actPreviousPage->isEnabled());
    const QImage first = preview.sheetImage(30);

    QTest::keyClick(&preview, Qt::Key_PageDown);
    QCOMPARE(preview.pageIndex(), 1);
    QCOMPARE(preview.lblPage->text(), QStringLiteral("Seite 2 von 4"));
    QVERIFY(preview.sheetImage(30) != first);
    QVERIFY(std::any_of(preview.page().ops.begin(), preview.page().ops.end(),
                        [](const PrintOp& op) { return op.text == QStringLiteral("Seite 2 von 4"); }));
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    QTest::keyClick(&preview, Qt::Key_PageDown); // stays on the last page
    QCOMPARE(preview.lblPage->text(), QStringLiteral("Seite 4 von 4"));
    QVERIFY(!preview.actNextPage->isEnabled());
    // The last page holds the upper picture only, "Bild 7".
    QVERIFY(std::any_of(preview.page().ops.begin(), preview.page().ops.end(),
                        [](const PrintOp& op) { return op.text == QStringLiteral("Bild 7"); }));
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QCOMPARE(preview.lblPage->text(), QStringLiteral("Seite 3 von 4"));

    const double zoom = preview.zoom();
    preview.actZoomIn->trigger();
    QVERIFY(preview.zoom() > zoom);
    preview.actPrint->trigger();
    QCOMPARE(printed, 1);
}

void TestCasePrint::pageToolPrintsACaseFile()
{
    // pictavon-page --case FILE --pdf OUT.pdf: the whole case to one PDF; a bad case file is named.
#ifndef PICTAVON_PAGE_TOOL
    QSKIP("pictavon-page is not built");
#else
    const CaseDocument d = makeCase(7, false);
    const QString caseFile = m_dir.filePath("Fall Müller.json");
    QCOMPARE(WriteCaseFile(caseFile, d), QString());
    const QString pdf = m_dir.filePath("tool.pdf");
    QProcess tool;
    tool.start(PICTAVON_PAGE_TOOL, {"--case", caseFile, "--pdf", pdf});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(pdfPages(pdf), 4);
    QVERIFY(pageText(pdf, 4).contains("Seite 4 von 4"));
    QVERIFY(pageText(pdf, 4).contains("Bild 7"));

    QFile bad(m_dir.filePath("kaputt.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"format": "pictavon-case", "version": 9})");
    bad.close();
    tool.start(PICTAVON_PAGE_TOOL, {"--case", bad.fileName(), "--pdf", m_dir.filePath("none.pdf")});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("Die Falldatei „kaputt.json“ kann nicht gelesen werden.")),
             qPrintable(said));
    QVERIFY(!QFile::exists(m_dir.filePath("none.pdf")));
#endif
}

QTEST_MAIN(TestCasePrint)
#include "test_caseprint.moc"
