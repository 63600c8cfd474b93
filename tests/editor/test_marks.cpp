// The tool bar's marks: each lands at the same place and relative size in the
// result view, the slot and on paper; blacking out leaves nothing of the
// covered pixels in the PDF; numbers count in order of placing; marks are
// picked, moved, recoloured and deleted with the mouse and with the keyboard.
#include "../support/MarkPixels.h"
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "imaging/EditRender.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cmath>

namespace
{

using markpixels::Grey;
using markpixels::isRed;
using markpixels::markBox;

QPoint onCanvas(QPoint p)
{
    return p + QPoint(2, 2); // inside the canvas's border
}

} // namespace

class TestMarks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void toolBarNamesEveryTool();
    void markLandsAtTheSamePlaceEverywhere_data();
    void markLandsAtTheSamePlaceEverywhere();
    void blackoutLeavesNothingInThePdf();
    void adjustmentsReachThePaper();
    void numbersCountInOrderAndCloseUpAfterADeletion();
    void pickMoveRecolourDeleteWithTheMouse();
    void pickMoveDeleteWithTheKeyboard();
    void everyChangeIsUndoneAndRedone();
    void theAcceptedPictureIsTheEditRendered_data();
    void theAcceptedPictureIsTheEditRendered();

private:
    frmBearbeitung* openEditor();
    void drag(frmBearbeitung* e, QPoint from, QPoint to);
    // Prints the page to a PDF in the test's folder; its path.
    QString printToPdf(const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<frmThumb> m_main;
};

void TestMarks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("Pictavon.ini"), QSettings::IniFormat);
    m_main = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    SetMsgBoxHandler(
        [](const MsgBoxCall& c) { return c.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok; });
    // Four times the canvas's drawing area (395 × 325), a light grey.
    QImage photo(1580, 1300, QImage::Format_RGB32);
    photo.fill(Grey);
    m_main->Slots.put(0, Picture::fromImage(photo), QString(), QStringLiteral("Riss in der Fassade"));
}

void TestMarks::cleanup()
{
    QList<QPointer<frmBearbeitung>> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w))
            editors << e;
    qDeleteAll(editors);
    m_main.reset();
    m_settings.reset();
    m_dir.reset();
    SetMsgBoxHandler({});
}

frmBearbeitung* TestMarks::openEditor()
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(0);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before.contains(w)) {
            if (!QTest::qWaitForWindowExposed(e) ||
                !QTest::qWaitFor([e] { return !e->fullSizePending(); }, 10000))
                return nullptr;
            return e;
        }
    return nullptr;
}

void TestMarks::drag(frmBearbeitung* e, QPoint from, QPoint to)
{
    QTest::mousePress(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(from));
    QTest::mouseMove(e->picMyCanvas(), onCanvas((from + to) / 2));
    QTest::mouseMove(e->picMyCanvas(), onCanvas(to));
    QTest::mouseRelease(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(to));
}

QString TestMarks::printToPdf(const QString& name)
{
    const QString pdf = m_dir->filePath(name + ".pdf");
    m_main->printer().setOutputFormat(QPrinter::PdfFormat);
    m_main->printer().setOutputFileName(pdf);
    m_main->PrintCommand();
    return QFileInfo(pdf).size() > 0 ? pdf : QString();
}

void TestMarks::toolBarNamesEveryTool()
{
    // Every tool has a German name, a key and stays chosen; Esc gives "Auswahl" back.
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    const QStringList names = {"Auswahl", "Rechteck", "Gefüllt", "Linie",
                               "Pfeil",   "Ellipse",  "Nummer",  "Schwärzen"};
    const QString keys = "ARGLPENS";
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(e->tool(i)->text(), names[i]);
        QCOMPARE(e->tool(i)->shortcut(), QKeySequence(QString(keys[i])));
        QVERIFY(e->toolBar()->actions().contains(e->tool(i)));
    }
    QVERIFY(e->tool(frmBearbeitung::ToolSelect)->isChecked());
    QTest::keyClick(e, Qt::Key_P);
    QVERIFY(e->tool(frmBearbeitung::ToolArrow)->isChecked());
    drag(e, QPoint(50, 50), QPoint(150, 100));
    drag(e, QPoint(50, 200), QPoint(150, 250)); // the tool stays: a second arrow
    QCOMPARE(e->finishedShapes().size(), 2);
    QVERIFY(e->tool(frmBearbeitung::ToolArrow)->isChecked());
    QTest::keyClick(e, Qt::Key_Escape);
    QVERIFY(e->tool(frmBearbeitung::ToolSelect)->isChecked());
    drag(e, QPoint(200, 50), QPoint(300, 100)); // selecting draws nothing
    QCOMPARE(e->finishedShapes().size(), 2);
}

void TestMarks::markLandsAtTheSamePlaceEverywhere_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("Rechteck") << int(frmBearbeitung::ToolOutline) << QPoint(60, 40) << QPoint(240, 160);
    QTest::newRow("Rechteck dragged upwards")
        << int(frmBearbeitung::ToolOutline) << QPoint(240, 160) << QPoint(60, 40);
    QTest::newRow("Gefüllt") << int(frmBearbeitung::ToolFilled) << QPoint(100, 120) << QPoint(300, 260);
    QTest::newRow("Ellipse") << int(frmBearbeitung::ToolEllipse) << QPoint(50, 60) << QPoint(330, 280);
    QTest::newRow("Pfeil") << int(frmBearbeitung::ToolArrow) << QPoint(40, 280) << QPoint(300, 80);
    QTest::newRow("Linie") << int(frmBearbeitung::ToolLine) << QPoint(80, 50) << QPoint(80, 270);
    QTest::newRow("Nummer") << int(frmBearbeitung::ToolNumber) << QPoint(200, 150) << QPoint(200, 150);
}

void TestMarks::markLandsAtTheSamePlaceEverywhere()
{
    // Drawn in red on the grey photo: the red area's box, as a share of the
    // picture, is the same in the result view, in the slot's full-size
    // picture and on the printed page (within 1 % of the picture's width).
    QFETCH(int, tool);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->tool(tool)->trigger();
    if (tool == frmBearbeitung::ToolNumber)
        QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(from));
    else
        drag(e, from, to);
    QCOMPARE(e->finishedShapes().size(), 1);
    const QImage view = e->PicErgebnis()->image();
    const QRectF onView = markBox(view, view.rect(), isRed);
    QVERIFY(onView.isValid());
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());

    const QImage slot = m_main->Slots.picture(0).image();
    QCOMPARE(slot.size(), QSize(1580, 1300));
    const QRectF inSlot = markBox(slot, slot.rect(), isRed);

    const QString pdf = printToPdf(QString("mark%1").arg(tool));
    QVERIFY(!pdf.isEmpty());
    const QString base = m_dir->filePath(QString("mark%1").arg(tool));
    QProcess render;
    render.start("pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, base});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage page = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    // The upper picture: the grey area below the letterhead and above the
    // page's lower third (the lower place is empty).
    const QRect upper(0, page.height() * 16 / 100, page.width(), page.height() / 2);
    auto isGrey = [](QRgb c) {
        return std::abs(qRed(c) - 200) < 6 && std::abs(qGreen(c) - 200) < 6 && std::abs(qBlue(c) - 200) < 6;
    };
    const QRectF grey = markBox(page, upper, isGrey);
    QVERIFY(grey.isValid());
    // Across from the grey box; down along a column near the picture's left
    // edge, where no mark and no caption is: the longest run of grey.
    const int left = upper.left() + qRound(grey.left() * upper.width());
    const int width = qRound(grey.width() * upper.width());
    const int column = left + width / 50;
    int top = -1, height = 0;
    for (int y = upper.top(), start = -1; y <= upper.bottom() + 1; ++y) {
        const bool in = y <= upper.bottom() && isGrey(page.pixel(column, y));
        if (in && start < 0)
            start = y;
        if (!in && start >= 0) {
            if (y - start > height)
                top = start, height = y - start;
            start = -1;
        }
    }
    const QRect picture(left, top, width, height);
    const QRectF onPaper = markBox(page, picture, isRed);
    qInfo() << "view" << onView << "slot" << inSlot << "paper" << onPaper;
    for (const QRectF& other : {inSlot, onPaper}) {
        QVERIFY2(std::abs(other.left() - onView.left()) < 0.01 &&
                     std::abs(other.right() - onView.right()) < 0.01,
                 qPrintable(QStringLiteral("across: %1 … %2 against %3 … %4")
                                .arg(other.left())
                                .arg(other.right())
                                .arg(onView.left())
                                .arg(onView.right())));
        QVERIFY2(std::abs(other.top() - onView.top()) < 0.012 &&
                     std::abs(other.bottom() - onView.bottom()) < 0.012,
                 qPrintable(QStringLiteral("down: %1 … %2 against %3 … %4")
                                .arg(other.top())
                                .arg(other.bottom())
                                .arg(onView.top())
                                .arg(onView.bottom())));
    }
}

void TestMarks::blackoutLeavesNothingInThePdf()
{
    // A pattern under the blackout and a red mark over it: the picture in the
    // PDF holds only black where the pattern was, and the red mark on top.
    if (QStandardPaths::findExecutable("pdfimages").isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    QImage photo(1580, 1300, QImage::Format_RGB32);
    photo.fill(Grey);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            if ((x / 20 + y / 20) % 2)
                photo.setPixel(x, y, qRgb(250, 240, 20)); // a licence plate's yellow and grey
    m_main->Slots.put(0, Picture::fromImage(photo), QString(), QStringLiteral("Kennzeichen"));
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->tool(frmBearbeitung::ToolArrow)->trigger();
    drag(e, QPoint(20, 20), QPoint(150, 120)); // drawn first, lies above the blackout
    e->tool(frmBearbeitung::ToolBlackout)->trigger();
    drag(e, QPoint(100, 100), QPoint(300, 250));
    QCOMPARE(e->recipe().marks.size(), 2);
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());

    const QString pdf = printToPdf("blackout");
    QVERIFY(!pdf.isEmpty());
    const QString prefix = m_dir->filePath("img");
    QProcess extract;
    extract.start("pdfimages", {"-png", pdf, prefix});
    QVERIFY(extract.waitForFinished(60000) && extract.exitCode() == 0);
    // The largest picture in the PDF is the photo (the logo is small).
    QImage largest;
    for (const QFileInfo& f : QDir(m_dir->path()).entryInfoList({"img*.png"})) {
        const QImage img(f.filePath());
        if (img.width() * img.height() > largest.width() * largest.height())
            largest = img;
    }
    QVERIFY(largest.width() > 200);
    const QImage pic = largest.convertToFormat(QImage::Format_RGB32);
    // The covered area in the picture's own pixels, less a margin for scaling.
    const double sx = pic.width() / 395.0, sy = pic.height() / 325.0;
    const QRect covered(qRound(100 * sx) + 3, qRound(100 * sy) + 3, qRound(200 * sx) - 6,
                        qRound(150 * sy) - 6);
    // The pattern's yellow and grey both have green in them; black and the red mark have none.
    int other = 0, red = 0;
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x) {
            const QRgb c = pic.pixel(x, y);
            if (isRed(c))
                ++red;
            if (qGreen(c) > 40 && ++other < 4)
                qWarning("pixel (%d, %d) is (%d, %d, %d)", x, y, qRed(c), qGreen(c), qBlue(c));
        }
    QCOMPARE(other, 0);
    QVERIFY(red > 0); // the arrow's head lies over the blackout
}

void TestMarks::adjustmentsReachThePaper()
{
    // Kontrast at its left end makes the grey photo the flat middle grey (127),
    // and the page prints that, not the photo's 200.
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->HScrollBrightness()->setValue(0);
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    const QString pdf = printToPdf("flat");
    QVERIFY(!pdf.isEmpty());
    const QString base = m_dir->filePath("flat");
    QProcess render;
    render.start("pdftoppm", {"-r", "50", "-png", "-singlefile", pdf, base});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
    const QImage page = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
    int flat = 0, photo = 0;
    for (int y = page.height() / 5; y < page.height() / 2; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            flat +=
                std::abs(qRed(c) - 127) < 4 && std::abs(qGreen(c) - 127) < 4 && std::abs(qBlue(c) - 127) < 4;
            photo += std::abs(qRed(c) - 200) < 4 && std::abs(qGreen(c) - 200) < 4;
        }
    QVERIFY2(flat > page.width() * page.height() / 20, qPrintable(QString::number(flat)));
    QCOMPARE(photo, 0);
}

void TestMarks::numbersCountInOrderAndCloseUpAfterADeletion()
{
    // Markers read 1, 2, 3 in order of placing; deleting the second makes the
    // third read 2 (on a plain photo the markers' pictures can be compared).
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->tool(frmBearbeitung::ToolNumber)->trigger();
    const QList<QPoint> at = {QPoint(80, 100), QPoint(180, 100), QPoint(280, 100)};
    for (const QPoint& p : at)
        QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(p));
    QCOMPARE(e->finishedShapes().size(), 3);
    auto marker = [&e](QPoint p) {
        return e->PicErgebnis()->image().copy(QRect(p - QPoint(25, 25), QSize(51, 51)));
    };
    const QImage one = marker(at[0]), two = marker(at[1]), three = marker(at[2]);
    QVERIFY(one != two && two != three && one != three);

    QTest::keyClick(e, Qt::Key_Escape);
    QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(at[1]));
    QTest::keyClick(e, Qt::Key_Delete);
    QCOMPARE(e->finishedShapes().size(), 2);
    QCOMPARE(marker(at[2]), two);
    QCOMPARE(marker(at[0]), one);
    QCOMPARE(marker(at[1]),
             e->PicErgebnis()->image().copy(QRect(QPoint(0, 0), QSize(51, 51)))); // plain photo
}

void TestMarks::pickMoveRecolourDeleteWithTheMouse()
{
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->tool(frmBearbeitung::ToolFilled)->trigger();
    drag(e, QPoint(50, 50), QPoint(100, 100));
    QTest::keyClick(e, Qt::Key_Escape);
    QVERIFY(isRed(e->PicErgebnis()->image().pixel(75, 75)));

    // Picked and dragged by 100 pixels to the right.
    drag(e, QPoint(75, 75), QPoint(175, 75));
    QVERIFY(!isRed(e->PicErgebnis()->image().pixel(75, 75)));
    QVERIFY(isRed(e->PicErgebnis()->image().pixel(175, 75)));
    QVERIFY(isRed(e->acceptedImage().pixel(700, 300))); // the full-size picture follows
    // Recoloured: blue from the colour menu while it is picked.
    e->mnuColor(4)->trigger();
    QCOMPARE(e->PicErgebnis()->image().pixel(175, 75), qRgb(0, 0, 255));
    QTest::keyClick(e, Qt::Key_Delete);
    QVERIFY(e->finishedShapes().isEmpty());
    QCOMPARE(e->PicErgebnis()->image().pixel(175, 75), Grey);
}

void TestMarks::pickMoveDeleteWithTheKeyboard()
{
    // Without the mouse: the tool by its key, the space bar picks a mark, the
    // arrow keys move it (1 %, Umschalt 10 %), Entf deletes it.
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    QTest::keyClick(e, Qt::Key_G);
    drag(e, QPoint(50, 50), QPoint(100, 100));
    QTest::keyClick(e, Qt::Key_Escape);
    e->picMyCanvas()->setFocus();
    QTest::keyClick(e->picMyCanvas(), Qt::Key_Space);
    QTest::keyClick(e->picMyCanvas(), Qt::Key_Right, Qt::ShiftModifier); // 10 % of 395 pixels
    QTest::keyClick(e->picMyCanvas(), Qt::Key_Down, Qt::ShiftModifier);  // 10 % of 325 pixels
    QVERIFY(!isRed(e->PicErgebnis()->image().pixel(60, 60)));
    QVERIFY(isRed(e->PicErgebnis()->image().pixel(60 + 40, 60 + 33)));
    const EditMark moved = e->recipe().marks.at(0);
    QVERIFY(std::abs(moved.from.x() - (50.0 / 395 + 0.1)) < 0.005);
    QVERIFY(std::abs(moved.from.y() - (50.0 / 325 + 0.1)) < 0.005);
    QTest::keyClick(e->picMyCanvas(), Qt::Key_Delete);
    QVERIFY(e->finishedShapes().isEmpty());
}

void TestMarks::everyChangeIsUndoneAndRedone()
{
    // Strg+Z steps back through the edit (a mark placed, moved, recoloured,
    // deleted, a slider, Zurücksetzen), Strg+Umschalt+Z forward again; the
    // pictures follow.
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    QVERIFY(!e->undoAction()->isEnabled());
    QList<EditRecipe> states{e->recipe()};
    QList<QImage> views{e->PicErgebnis()->image()};
    auto noted = [&] {
        states << e->recipe();
        views << e->PicErgebnis()->image();
        QVERIFY(states.last() != states[states.size() - 2]);
    };
    e->mnuColor(2)->trigger();
    e->tool(frmBearbeitung::ToolArrow)->trigger();
    drag(e, QPoint(40, 40), QPoint(200, 150));
    noted();
    e->tool(frmBearbeitung::ToolNumber)->trigger();
    QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(QPoint(300, 80)));
    noted();
    QTest::keyClick(e, Qt::Key_Escape);
    drag(e, QPoint(300, 80), QPoint(320, 200)); // the number moved
    noted();
    e->mnuColor(4)->trigger(); // recoloured while picked
    noted();
    e->HScrollSaturation()->setValue(80);
    noted();
    QTest::keyClick(e, Qt::Key_Delete);
    noted();
    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    noted();
    QCOMPARE(states.size(), 8);

    for (int i = states.size() - 2; i >= 0; --i) {
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e->recipe().marks.size(), states[i].marks.size());
        QCOMPARE(e->recipe().adjustments, states[i].adjustments);
        QCOMPARE(e->PicErgebnis()->image(), views[i]);
    }
    QVERIFY(!e->undoAction()->isEnabled());
    for (int i = 1; i < states.size(); ++i) {
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e->recipe().marks.size(), states[i].marks.size());
        QCOMPARE(e->PicErgebnis()->image(), views[i]);
    }
    QVERIFY(!e->redoAction()->isEnabled());
    // A change after an undo starts a new way forward.
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    e->HScrollBrightness()->setValue(70);
    QVERIFY(!e->redoAction()->isEnabled());
}

void TestMarks::theAcceptedPictureIsTheEditRendered_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("saturation");
    QTest::newRow("four times the canvas, marks only") << QSize(1580, 1300) << 50 << 50 << 50;
    QTest::newRow("four times the canvas, all three sliders") << QSize(1580, 1300) << 70 << 35 << 80;
    QTest::newRow("an odd size, Kontrast") << QSize(1111, 917) << 20 << 50 << 50;
    QTest::newRow("upright, Farbe and Sättigung") << QSize(900, 1200) << 50 << 90 << 10;
}

void TestMarks::theAcceptedPictureIsTheEditRendered()
{
    // "Übernehmen" gives exactly what the edit renderer makes of the slot's
    // original and the edit: every kind of mark, pens of every width, the sliders.
    QFETCH(QSize, photo);
    QFETCH(int, contrast);
    QFETCH(int, colour);
    QFETCH(int, saturation);
    QImage original(photo, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            original.setPixel(x, y, qRgb(x * 255 / photo.width(), y * 255 / photo.height(), (x ^ y) & 0xFF));
    m_main->Slots.put(0, Picture::fromImage(original), QString(), QStringLiteral("Riss"));
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuDrawWidth(0)->trigger(); // 30
    e->mnuObject(2)->trigger();    // the menu's line
    drag(e, QPoint(30, 20), QPoint(170, 90));
    e->mnuObject(0)->trigger(); // the menu's rectangle, downwards: filled
    drag(e, QPoint(40, 200), QPoint(90, 260));
    e->mnuObject(0)->trigger(); // upwards: an outline at the line's width
    drag(e, QPoint(200, 300), QPoint(260, 230));
    const int tools[] = {frmBearbeitung::ToolOutline, frmBearbeitung::ToolFilled, frmBearbeitung::ToolArrow,
                         frmBearbeitung::ToolEllipse, frmBearbeitung::ToolLine};
    const int widths[] = {2, 5, 8, 11, 13}; // 15, 9, 6, 3 and 1 pixels
    int at = 20;
    for (int i = 0; i < 5; ++i) {
        e->mnuDrawWidth(widths[i])->trigger();
        e->mnuColor(i)->trigger();
        e->tool(tools[i])->trigger();
        drag(e, QPoint(at + 100, 30 + at), QPoint(at + 170, 90 + at / 2));
        at += 37;
    }
    e->tool(frmBearbeitung::ToolNumber)->trigger();
    QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(QPoint(330, 40)));
    QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(QPoint(20, 300)));
    e->tool(frmBearbeitung::ToolBlackout)->trigger();
    drag(e, QPoint(150, 150), QPoint(230, 200));
    e->HScrollBrightness()->setValue(contrast);
    e->HScrollColor()->setValue(colour);
    e->HScrollSaturation()->setValue(saturation);
    const EditRecipe edit = e->recipe();
    QCOMPARE(edit.marks.size(), 11);
    QCOMPARE(edit.viewWidth, e->picMyCanvas()->areaPixels().width());
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    const QImage accepted = m_main->Slots.picture(0).image().convertToFormat(QImage::Format_RGB32);
    const QImage rendered = RenderEdit(original, edit, QSize());
    QCOMPARE(rendered.size(), photo);
    int differ = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            if (accepted.pixel(x, y) != rendered.pixel(x, y) && ++differ < 5)
                qWarning("(%d, %d): accepted %08x, rendered %08x", x, y, accepted.pixel(x, y),
                         rendered.pixel(x, y));
    QCOMPARE(differ, 0);
    QCOMPARE(RenderEdit(m_main->Slots.original(0), m_main->Slots.edit(0), QSize()), rendered);
}

QTEST_MAIN(TestMarks)
#include "test_marks.moc"
