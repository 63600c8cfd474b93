// A mark drawn in the editor reaches the paper in the proportions it has in
// the result view: drawn on a 4032 x 3024 photo, accepted into the slot and
// printed to a PDF through the main window's print command.
#include "app/frmThumb.h"
#include "editor/EditorRules.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace
{

const QColor Photo(200, 200, 200); // a light grey photo, so the paper's white frames it

bool isRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
bool isPhoto(QColor c)
{
    return std::abs(c.red() - 200) < 25 && std::abs(c.green() - 200) < 25 && std::abs(c.blue() - 200) < 25;
}

// The longest run of pixels in row `y` that satisfy `match`: (first column, length).
QPair<int, int> longestRun(const QImage& image, int y, bool (*match)(QColor))
{
    QPair<int, int> best(-1, 0);
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool in = x < image.width() && match(image.pixelColor(x, y));
        if (in && start < 0)
            start = x;
        if (!in && start >= 0) {
            if (x - start > best.second)
                best = {start, x - start};
            start = -1;
        }
    }
    return best;
}

} // namespace

class TestMarkOnPaper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void lineKeepsItsShareOfThePicture_data();
    void lineKeepsItsShareOfThePicture();

private:
    QTemporaryDir m_dir;
};

void TestMarkOnPaper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
}

void TestMarkOnPaper::cleanup()
{
    SetMsgBoxHandler({});
}

void TestMarkOnPaper::lineKeepsItsShareOfThePicture_data()
{
    QTest::addColumn<int>("penIndex");
    QTest::newRow("pen 10") << 4;
    QTest::newRow("pen 3") << 11;
}

void TestMarkOnPaper::lineKeepsItsShareOfThePicture()
{
    // An upright red line across the photo: its width as a share of the
    // picture's width is the same in the result view and on paper (within 10 %).
    QFETCH(int, penIndex);
    SetMsgBoxHandler(
        [](const MsgBoxCall& c) { return c.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok; });
    QSettings settings(m_dir.filePath("mark.ini"), QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    QImage photo(4032, 3024, QImage::Format_RGB32);
    photo.fill(Photo);
    window.Slots.put(0, Picture::fromImage(photo), QString(), QStringLiteral("Wasserschaden Küche"));

    window.OpenEditor(0);
    QPointer<frmBearbeitung> editor;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w))
            editor = e;
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->mnuColor(2)->trigger();
    editor->mnuDrawWidth(penIndex)->trigger();
    editor->mnuObject(2)->trigger();
    const QRect area = editor->picMyCanvas()->areaRect();
    const QPoint top(2 + area.left() + area.width() / 2, 2 + area.top() + 5);
    const QPoint bottom(top.x(), 2 + area.bottom() - 5);
    QTest::mousePress(editor->picMyCanvas(), Qt::LeftButton, {}, top);
    QTest::mouseMove(editor->picMyCanvas(), bottom);
    QTest::mouseRelease(editor->picMyCanvas(), Qt::LeftButton, {}, bottom);

    const QImage result = editor->PicErgebnis()->image();
    const int onScreen = longestRun(result, result.height() / 2, isRed).second;
    QCOMPARE(onScreen, int(editor::PenWidths[size_t(penIndex)]));
    const double shareOnScreen = double(onScreen) / result.width();

    QTest::mouseClick(editor->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());

    const QString pdf = m_dir.filePath(QString("mark%1.pdf").arg(penIndex));
    window.printer().setOutputFormat(QPrinter::PdfFormat);
    window.printer().setOutputFileName(pdf);
    window.PrintCommand();
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString base = m_dir.filePath(QString("mark%1").arg(penIndex));
    QProcess render;
    render.start("pdftoppm", {"-r", "200", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, base});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage page(base + ".png");
    QVERIFY(!page.isNull());
    // The printed picture: the longest upright run of photo grey in a column
    // left of the line, then the row through its middle (photo, line, photo).
    const int column = page.width() / 3;
    int top0 = -1, length = 0;
    for (int y = 0, start = -1; y <= page.height(); ++y) {
        const bool in = y < page.height() && isPhoto(page.pixelColor(column, y));
        if (in && start < 0)
            start = y;
        if (!in && start >= 0) {
            if (y - start > length)
                top0 = start, length = y - start;
            start = -1;
        }
    }
    QVERIFY(length > 100);
    const int y = top0 + length / 2;
    // Paper white on both sides; the line's blended edge pixels belong to the picture too.
    const QPair<int, int> picture = longestRun(page, y, [](QColor c) { return c.lightness() < 240; });
    const int pictureWidth = picture.second;
    const int onPaper = longestRun(page, y, isRed).second;
    QVERIFY(pictureWidth > 200 && onPaper > 0);
    const double shareOnPaper = double(onPaper) / pictureWidth;
    qInfo("line: %d of %d pixels in the result view (%.4f), %d of %d on paper at 200 dpi (%.4f)", onScreen,
          result.width(), shareOnScreen, onPaper, pictureWidth, shareOnPaper);
    QVERIFY2(std::fabs(shareOnPaper / shareOnScreen - 1) < 0.1,
             qPrintable(QString("%1 on screen, %2 on paper").arg(shareOnScreen).arg(shareOnPaper)));
}

QTEST_MAIN(TestMarkOnPaper)
#include "test_markonpaper.moc"
