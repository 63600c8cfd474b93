// The page preview: the same page as the printer gets, on the printer's paper;
// reached from the command bar and the keyboard; prints through the print
// command and counts nothing by itself.
#include "PageImage.h"
#include "app/frmThumb.h"
#include "print/PrinterOutput.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"

#include <QApplication>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <functional>

using namespace pagetest;

namespace
{

// Runs `check` on the modal preview as soon as it is open.
void onPreview(const std::function<void(frmSeitenansicht&)>& check, bool* seen)
{
    QTimer::singleShot(0, [check, seen] {
        auto* preview = qobject_cast<frmSeitenansicht*>(QApplication::activeModalWidget());
        QVERIFY(preview);
        *seen = true;
        check(*preview);
        if (preview->isVisible())
            preview->reject();
    });
}

bool hasText(const std::vector<PrintOp>& page, const QString& text)
{
    for (const PrintOp& op : page)
        if (op.kind == PrintOp::Kind::Text && op.text == text)
            return true;
    return false;
}

} // namespace

class TestSeitenansicht : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewImageEqualsPrintedPage();
    void chosenPaperIsShown();
    void zoom();
    void fromTheCommandBarAndKeyboard();
    void printButtonUsesThePrintCommand();
    void shortenedDescriptionIsTold();
    void blurredPhotoIsTold();

private:
    std::unique_ptr<frmThumb> window(const QString& pdf);

    QTemporaryDir m_dir;
    QTemporaryDir m_slots;
    std::unique_ptr<QSettings> m_settings;
    QList<MsgBoxCall> m_calls;
    MsgResult m_answer = MsgResult::No;
};

void TestSeitenansicht::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
}

void TestSeitenansicht::init()
{
    m_calls.clear();
    m_answer = MsgResult::No;
    SetMsgBoxHandler([this](const MsgBoxCall& c) {
        m_calls.append(c);
        return c.buttons == MsgButtons::YesNo ? m_answer : MsgResult::Ok;
    });
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QTest::currentTestFunction() + QString(".ini")),
                                             QSettings::IniFormat);
}

void TestSeitenansicht::cleanup()
{
    SetMsgBoxHandler({});
}

std::unique_ptr<frmThumb> TestSeitenansicht::window(const QString& pdf)
{
    auto w = std::make_unique<frmThumb>(*m_settings, m_slots.path());
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(pdf);
    w->printer().setPageSize(QPageSize(QPageSize::A4));
    return w;
}

void TestSeitenansicht::previewImageEqualsPrintedPage()
{
    // The preview's sheet and the printed PDF, both at 144 dpi: the same page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath("same.pdf");
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PageContent content = testPage();
    content.pictures[0] = Picture::fromImage(frameAndCircle(1008, 756)); // a landscape photo, smaller
    content.pictures[1] = Picture::fromImage(frameAndCircle(756, 1008)); // and upright
    content.descriptions = {QString("Feuchtigkeit im Mauerwerk, ").repeated(6).left(160), QString()};
    const PageState state{4, {}};

    frmSeitenansicht preview(
        printer, [&] { return content; }, [&] { return state; });
    QCOMPARE(preview.page().outcome, PrintOutcome::Printed);
    QVERIFY(hasText(preview.page().ops, "Bild 6")); // the number the next print gives
    const QImage shown = preview.sheetImage(RenderDpi);

    PageState printedState = state;
    QCOMPARE(PrintPageOnPrinter(printer, content, printedState), PrintOutcome::Printed);
    const QImage printed = renderPdf(pdf, m_dir.path()).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!printed.isNull());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE")) {
        shown.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-preview.png");
        printed.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-printed.png");
    }
    QVERIFY2(std::abs(shown.width() - printed.width()) <= 1 &&
                 std::abs(shown.height() - printed.height()) <= 1,
             qPrintable(QString("%1x%2 against %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(printed.width())
                            .arg(printed.height())));

    // Logo, pictures and every line of text at the same pixels (one for the rasteriser).
    for (const auto& [name, match] :
         std::initializer_list<std::pair<const char*, std::function<bool(QColor)>>>{
             {"green", isGreen}, {"red", isRed}, {"blue", isBlue}, {"dark", isDark}}) {
        const QRect a = boxOf(shown, shown.rect(), match);
        const QRect b = boxOf(printed, printed.rect(), match);
        QVERIFY2(!a.isEmpty() && near(a.left(), b.left(), 1) && near(a.top(), b.top(), 1) &&
                     near(a.right(), b.right(), 1) && near(a.bottom(), b.bottom(), 1),
                 qPrintable(QString("%1: preview %2, printed %3").arg(name, describe(a), describe(b))));
    }
    for (int row = 0; row < 40; ++row) { // bands of the sheet: the text lines fall into the same ones
        const QRect band(0, row * shown.height() / 40, shown.width(), shown.height() / 40);
        const QRect a = boxOf(shown, band, isDark);
        const QRect b = boxOf(printed, band, isDark);
        QVERIFY2(
            a.isEmpty() == b.isEmpty() &&
                (a.isEmpty() || (near(a.left(), b.left(), 2) && near(a.right(), b.right(), 3))),
            qPrintable(QString("band %1: preview %2, printed %3").arg(row).arg(describe(a), describe(b))));
    }
    // Pixel for pixel: every pixel of one has a like pixel at most 2 pixels away in
    // the other (the two rasterisers smooth edges and place glyphs a little apart;
    // a pixel half one colour, half another is like both).
    const auto alike = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 128 && std::abs(qGreen(a) - qGreen(b)) <= 128 &&
               std::abs(qBlue(a) - qBlue(b)) <= 128;
    };
    QRect where; // of the pixels without a like one, for the message
    QImage mask(shown.size(), QImage::Format_RGB32);
    mask.fill(Qt::white);
    const auto unmatched = [&](const QImage& a, const QImage& b) {
        qint64 count = 0;
        const int w = std::min(a.width(), b.width());
        const int h = std::min(a.height(), b.height());
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (alike(line[x], b.pixel(x, y)))
                    continue;
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                        found = b.valid(x + dx, y + dy) && alike(line[x], b.pixel(x + dx, y + dy));
                if (!found) {
                    ++count;
                    where |= QRect(x, y, 1, 1);
                    mask.setPixel(x, y, qRgb(0, 0, 0));
                }
            }
        }
        return count;
    };
    const qint64 previewOnly = unmatched(shown, printed);
    const qint64 printedOnly = unmatched(printed, shown);
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        mask.save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-unmatched.png");
    QVERIFY2(previewOnly < 50 && printedOnly < 50,
             qPrintable(QString("%1 pixels only in the preview, %2 only on paper, within %3")
                            .arg(previewOnly)
                            .arg(printedOnly)
                            .arg(describe(where))));
}

void TestSeitenansicht::chosenPaperIsShown()
{
    // A5 across: the sheet has that paper's size, and the page, laid out across,
    // is scaled to fit its printable area, centred, the picture with it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("a5.pdf"));
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20)));
    PageContent content = testPage();
    content.pictures = {Picture::fromImage(frameAndCircle(1920, 1080)), Picture()};
    frmSeitenansicht preview(
        printer, [&] { return content; }, [] { return PageState(); });
    const QImage sheet = preview.sheetImage(72);
    QCOMPARE(sheet.size(), QSize(595, 420));
    // The window takes the sheet's shape: wider than for the same paper upright.
    QPrinter upright(QPrinter::HighResolution);
    upright.setOutputFormat(QPrinter::PdfFormat);
    upright.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20)));
    frmSeitenansicht uprightPreview(
        upright, [&] { return content; }, [] { return PageState(); });
    QVERIFY2(preview.width() > uprightPreview.width(),
             qPrintable(QString("%1 and %2 wide").arg(preview.width()).arg(uprightPreview.width())));
    const QSizeF printable((595 - 40) * 20.0, (420 - 40) * 20.0); // twips
    const PageFit fit = FitPageToPrintable(printable);
    QVERIFY(isAcross(fit.area) && fit.scale < 1);
    const Picture& picture = content.pictures[0];
    const QRectF expected =
        fit.toPrintable(PlacePicture(picture.Width(), picture.Height(), SlotBoxOnPage(0, fit.area)).rect);
    const QRect red = boxOf(sheet, sheet.rect(), isRed);
    QVERIFY2(near(red.left(), 20 + expected.left() / 20, 1) &&
                 near(red.right() + 1, 20 + expected.right() / 20, 1) &&
                 near(red.top(), 20 + expected.top() / 20, 1) &&
                 near(red.bottom() + 1, 20 + expected.bottom() / 20, 1),
             qPrintable(describe(red)));
}

void TestSeitenansicht::zoom()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    frmSeitenansicht preview(
        printer, [] { return testPage(); }, [] { return PageState(); });
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Opens with the whole page in view.
    const QSize view = preview.area->viewport()->size();
    const QSize pixmap = preview.sheet->pixmap().deviceIndependentSize().toSize();
    QVERIFY2(pixmap.width() <= view.width() && pixmap.height() <= view.height(),
             qPrintable(QString("%1x%2 in %3x%4")
                            .arg(pixmap.width())
                            .arg(pixmap.height())
                            .arg(view.width())
                            .arg(view.height())));
    const double whole = preview.zoom();
    QTest::mouseClick(preview.toolBar->widgetForAction(preview.actZoomIn), Qt::LeftButton);
    QVERIFY(preview.zoom() > whole);
    QCOMPARE(preview.lblZoom->text(), QString::number(qRound(preview.zoom() * 100)) + " %");
    QVERIFY(preview.sheet->pixmap().deviceIndependentSize().width() > pixmap.width());
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(preview.zoom() < whole);
    for (int i = 0; i < 40; ++i)
        preview.actZoomOut->trigger();
    QCOMPARE(preview.zoom(), frmSeitenansicht::MinZoom);
    QVERIFY(!preview.actZoomOut->isEnabled());
    preview.actPageWidth->trigger();
    QVERIFY(std::abs(preview.sheet->pixmap().deviceIndependentSize().width() - view.width()) <
            view.width() / 10);
}

void TestSeitenansicht::fromTheCommandBarAndKeyboard()
{
    // The button right after the print button and Strg+Umschalt+P open the
    // preview; it shows the next "Bild n" numbers and neither prints nor counts.
    const QString pdf = m_dir.filePath("keyboard.pdf");
    auto w = window(pdf);
    QCOMPARE(w->previewButton->toolTip(), QString("Seitenansicht (Strg+Umschalt+P)"));
    QCOMPARE(w->ToolBar->actions().indexOf(w->previewButton),
             w->ToolBar->actions().indexOf(w->toolButton(2)) + 1);
    QCOMPARE(w->previewButton->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    w->Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1600, 1200))); // sharp enough: no note
    w->Pic(1)->setPicture(Picture::fromImage(frameAndCircle(1200, 1600)));
    w->PrintCounter = 2;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    bool seen = false;
    onPreview(
        [&](frmSeitenansicht& preview) {
            QCOMPARE(preview.windowTitle(), QString("Seitenansicht"));
            QCOMPARE(preview.parentWidget(), w.get());
            QVERIFY(hasText(preview.page().ops, "Bild 3"));
            QVERIFY(hasText(preview.page().ops, "Bild 4"));
            QVERIFY(!preview.lblNote->isVisibleTo(&preview));
            // The sheet is the printer's A4 paper, the pictures on it.
            const QImage sheet = preview.sheetImage(72);
            QCOMPARE(sheet.size(), QSize(595, 842));
            QVERIFY(!boxOf(sheet, sheet.rect(), isBlue).isEmpty());
        },
        &seen);
    QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(seen);
    QCOMPARE(int(w->PrintCounter), 2);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(m_calls.isEmpty());

    seen = false;
    onPreview([](frmSeitenansicht&) {}, &seen);
    QTest::mouseClick(w->ToolBar->widgetForAction(w->previewButton), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(int(w->PrintCounter), 2);
    QVERIFY(!QFile::exists(pdf));
}

void TestSeitenansicht::printButtonUsesThePrintCommand()
{
    // The preview's print button asks "Bild jetzt drucken?": No keeps the
    // preview open and prints nothing; Yes prints the page shown and closes it.
    const QString pdf = m_dir.filePath("button.pdf");
    auto w = window(pdf);
    w->Pic(1)->setPicture(Picture::fromImage(frameAndCircle(1280, 960))); // sharp enough: no note
    bool seen = false;
    onPreview(
        [&](frmSeitenansicht& preview) {
            QVERIFY(hasText(preview.page().ops, "Bild 1"));
            QWidget* button = preview.toolBar->widgetForAction(preview.actPrint);
            m_answer = MsgResult::No;
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(m_calls.size(), 1);
            QCOMPARE(m_calls[0].text, QString("Bild jetzt drucken?"));
            QCOMPARE(m_calls[0].buttons, MsgButtons::YesNo);
            QVERIFY(preview.isVisible());
            QVERIFY(!QFile::exists(pdf));
            m_answer = MsgResult::Yes;
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(m_calls.size(), 2);
            QVERIFY(!preview.isVisible()); // printed: the preview closes
        },
        &seen);
    w->PreviewCommand();
    QVERIFY(seen);
    QVERIFY(QFileInfo(pdf).size() > 0);
    QCOMPARE(int(w->PrintCounter), 1);
    const QImage page = renderPdf(pdf, m_dir.path());
    QVERIFY(!boxOf(page, page.rect(), isBlue).isEmpty());

    // Now the preview shows the number after it.
    seen = false;
    onPreview([](frmSeitenansicht& preview) { QVERIFY(hasText(preview.page().ops, "Bild 2")); }, &seen);
    w->PreviewCommand();
    QVERIFY(seen);
}

void TestSeitenansicht::shortenedDescriptionIsTold()
{
    // More lines than fit above the lower picture: the preview says so and
    // shows the ellipsis, and the print command tells it before its question.
    const QString pdf = m_dir.filePath("cut.pdf");
    auto w = window(pdf);
    w->Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1600, 1200)));
    w->txtPic(0)->setText("Raum 1\nRaum 2\nRaum 3\nRaum 4\nRaum 5");
    bool seen = false;
    onPreview(
        [&](frmSeitenansicht& preview) {
            QVERIFY(preview.lblNote->isVisibleTo(&preview));
            QVERIFY2(preview.lblNote->text().contains("oberen"), qPrintable(preview.lblNote->text()));
            QVERIFY(hasText(preview.page().ops, QString::fromUtf8("Raum 3…")));
            QVERIFY(!hasText(preview.page().ops, "Raum 4"));
        },
        &seen);
    w->PreviewCommand();
    QVERIFY(seen);

    m_answer = MsgResult::No;
    w->PrintCommand();
    QCOMPARE(m_calls.size(), 2);
    QCOMPARE(m_calls[0].text, CutDescriptionsNote(PageNotes{{true, false}}));
    QCOMPARE(m_calls[0].icon, MsgIcon::Information);
    QCOMPARE(m_calls[0].caption, QString("Pictavon - Hinweis"));
    QCOMPARE(m_calls[1].text, QString("Bild jetzt drucken?"));
    QVERIFY(!QFile::exists(pdf));
}

void TestSeitenansicht::blurredPhotoIsTold()
{
    // A 64 x 48 photo prints at its own size, 96 pixels per inch: the preview
    // says so and the print command tells it before its question; the page
    // itself is the same as without the note.
    const QString pdf = m_dir.filePath("blurred.pdf");
    auto w = window(pdf);
    w->Pic(0)->setPicture(Picture::fromImage(frameAndCircle(64, 48)));
    w->Pic(1)->setPicture(Picture::fromImage(frameAndCircle(1600, 1200)));
    const QString note = QString::fromUtf8("Bild 1 wird mit nur 96 ppi gedruckt und kann unscharf aussehen.");
    bool seen = false;
    onPreview(
        [&](frmSeitenansicht& preview) {
            QVERIFY(preview.lblNote->isVisibleTo(&preview));
            QCOMPARE(preview.lblNote->text(), note);
            const PrintOp* small = nullptr;
            for (const PrintOp& op : preview.page().ops)
                if (op.kind == PrintOp::Kind::Picture && op.picture.pixelSize() == QSize(64, 48))
                    small = &op;
            QVERIFY(small);
            QCOMPARE(small->rect,
                     QRectF(2000, 2700 + 1270 / 2.0, 1693 * 1440.0 / 2540, 1270 * 1440.0 / 2540));
        },
        &seen);
    w->PreviewCommand();
    QVERIFY(seen);

    m_answer = MsgResult::No;
    w->PrintCommand();
    QCOMPARE(m_calls.size(), 2);
    QCOMPARE(m_calls[0].text, note);
    QCOMPARE(m_calls[0].icon, MsgIcon::Information);
    QCOMPARE(m_calls[1].text, QString("Bild jetzt drucken?"));
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(TestSeitenansicht)
#include "test_seitenansicht.moc"
