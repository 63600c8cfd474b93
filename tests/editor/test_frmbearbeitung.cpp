// The editor window driven as a user does: layout and menus, the tool state
// machine, shapes in the result view and the working picture, accept, cancel
// and reset, the sliders, and the photo file that is never written.
#include "app/frmThumb.h"
#include "browser/PictureBrowser.h"
#include "browser/ThumbnailGrid.h"
#include "editor/EditorRules.h"
#include "session/SlotFileWriter.h"
#include "editor/frmBearbeitung.h"
#include "imaging/PixelBuffers.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FitRect.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{

const QRgb Red = qRgb(255, 0, 0);
const QRgb White = qRgb(255, 255, 255);
const QRgb Yellow = qRgb(255, 255, 0);

// Mean difference per colour channel of two images of one size (255 when the sizes differ).
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A photo with colour and brightness changing smoothly across it.
QImage gradientPhoto(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.setPixel(
                x, y,
                qRgb(40 + x * 200 / width, 30 + y * 180 / height, 200 - (x + y) * 150 / (width + height)));
    return photo;
}

// The slot's bitmap file as the program reads it back: once its writing has ended.
LoadResult savedSlotFile(frmThumb& main, int slot)
{
    slotfiles::WaitFor(main.SlotTempFile(slot));
    return LoadPicture(main.SlotTempFile(slot));
}

// Lets the editor's background reading of the full-size picture end and hand over.
bool fullSizeTaken(frmBearbeitung* e)
{
    return QTest::qWaitFor([e] { return !e->fullSizePending(); }, 10000);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The canvas point of pixel (x, y) of its drawing area, as the widget sees it (2-pixel border).
// The centre of a slider's thumb where it is now, in the slider's pixels.
QPoint thumbCentre(QScrollBar* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).center();
}

QPoint onCanvas(int x, int y)
{
    return QPoint(x + 2, y + 2);
}

// Reads a picture the way the editor does and runs `kernel` on it: the pixels
// the working picture must hold afterwards.
QImage kernelResult(const QImage& source, const std::function<void(PixelBuffers&)>& kernel)
{
    Picture p = Picture::fromImage(source.convertToFormat(QImage::Format_RGB32).copy());
    PixelBuffers buffers;
    ByteStorage s, t;
    if (!PictureToBuffers(p, buffers, s, t))
        return {};
    kernel(buffers);
    QImage out(buffers.Target.bmWidth, buffers.Target.bmHeight, QImage::Format_RGB32);
    const int rowBytes = buffers.Target.bmWidthBytes;
    for (int y = 0; y < out.height(); ++y) {
        const int from = buffers.Target.bmTopDown ? y : out.height() - 1 - y;
        memcpy(out.scanLine(y), buffers.Target.bmBits + qsizetype(from) * rowBytes, size_t(rowBytes));
    }
    return out;
}

// The full-size pixels of `loaded` at the slider positions (contrast, colour, saturation).
QImage adjustedResult(const QImage& loaded, int contrast, int colour, int saturation)
{
    Adjustments a;
    a.contrast = contrast;
    a.colour = colour;
    a.saturation = saturation;
    return kernelResult(loaded, [a](PixelBuffers& b) { ApplyAdjustments(b, a); });
}

// The full-size pixels `slider` (0 contrast, 1 colour, 2 saturation) at `value`
// makes of `loaded`, the other two at their start.
QImage exactResult(const QImage& loaded, int slider, int value)
{
    return adjustedResult(loaded, slider == 0 ? value : 50, slider == 1 ? value : 50, slider == 2 ? value : 50);
}

} // namespace

class TestFrmBearbeitung : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutCaptionsAndMenus();
    void loadShowsWholePictureInItsProportions();
    void shapesMapRelativeToThePicturesArea();
    void marksScaleWithThePicture_data();
    void marksScaleWithThePicture();
    void openEditorNeedsAPicture();
    void toolChosenTwiceLeavesFirstObjectUndrawn();
    void clickSelectsTopmostAndEmptyClickDeselects();
    void shapeSelectedBeforeChoosingAToolStaysYellow();
    void resetWhileArmedKeepsTheToolObject();
    void colourSubmenuChecksTheNextMarksColour();
    void penWidthAndColourMenus();
    void rectangleFilledOrOutline_data();
    void rectangleFilledOrOutline();
    void lineWidthCarriesOverToRectangles();
    void acceptWritesSlotFileAndLeavesPhotoUntouched();
    void acceptFailureKeepsTheEditorOpen();
    void cancelChangesNothing();
    void resetReturnsToSlotPictureAndStartValues();
    void resetGivesBackTheSlotPicture_data();
    void resetGivesBackTheSlotPicture();
    void resetTakesTheSlotPictureAsItIsNow();
    void acceptAsksWhenTheSlotWasReplaced_data();
    void acceptAsksWhenTheSlotWasReplaced();
    void sliderSetsKernelParameters_data();
    void sliderSetsKernelParameters();
    void sliderRunsOncePerEvent();
    void slidersFollowTheKeys();
    void anAcceptedEditStaysEditable();
    void dragFollowsOnTheViewAndReleaseIsExact_data();
    void dragFollowsOnTheViewAndReleaseIsExact();
    void acceptDuringADragTakesTheExactPicture();
    void shapesSurviveSliderChanges();
    void withoutAPictureTheSlidersDoNothing();
    void loadErrorIsReported();
    void twoEditorsOnOneSlot();
    void editsBeforeTheFullSizeLandOnIt_data();
    void editsBeforeTheFullSizeLandOnIt();
    void acceptBeforeTheFullSizeWaitsForIt();
    void acceptBeforeTheFullSizeShowsTheResultViewAtOnce_data();
    void sourceSharesTheSlotsPixelsWhereTheyFit_data();
    void sourceSharesTheSlotsPixelsWhereTheyFit();
    void acceptBeforeTheFullSizeShowsTheResultViewAtOnce();
    void resetWhileTheFullSizeIsReadTakesTheNewPicture();
    void slotShowsTheEditAtOnceWhileItsFileIsWritten();
    void queuedWritesOfOneFileKeepOnlyTheLast();
    void editorOnAPhotoStillBeingDecoded_data();
    void editorOnAPhotoStillBeingDecoded();

private:
    // The editor on `slot`, shown; with `fullSize` also with its full-size
    // picture read (otherwise it may still be reading it).
    frmBearbeitung* openEditor(int slot = 0, bool fullSize = true);
    // The steps of `actions` on `e`, one letter each: R a red filled rectangle,
    // L a blue line, C contrast 80, H colour 9000, S saturation 20000 (each set
    // as a key does), D a colour drag with the mouse, released, d the same
    // drag still held.
    void edit(frmBearbeitung* e, const QString& actions);
    void drag(frmBearbeitung* e, QPoint from, QPoint to);
    void click(frmBearbeitung* e, QPoint at);
    // Presses the thumb of `bar` with the mouse and moves it by `dx` pixels;
    // returns where the mouse is, for further moves and the release.
    QPoint pressAndMoveThumb(QScrollBar* bar, int dx);
    void putPhoto(int slot, const QImage& image);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<frmThumb> m_main;
    QString m_photo;
    QList<MsgBoxCall> m_messages;
};

void TestFrmBearbeitung::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath("slots");
    QDir(m_dir->path()).mkpath("Schäden");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("Pictavon.ini"), QSettings::IniFormat);
    m_main = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return MsgResult::Ok;
    });
    // A white photo of twice the canvas's drawing area (395 × 325 pixels).
    QImage photo(790, 650, QImage::Format_RGB32);
    photo.fill(Qt::white);
    putPhoto(0, photo);
}

void TestFrmBearbeitung::cleanup()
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

void TestFrmBearbeitung::putPhoto(int slot, const QImage& image)
{
    m_photo = m_dir->filePath("Schäden/Bild 10.png");
    QVERIFY(image.save(m_photo, "PNG"));
    const LoadResult r = LoadPicture(m_photo);
    QVERIFY(r.ok());
    m_main->Pic(slot)->setPicture(r.picture);
}

frmBearbeitung* TestFrmBearbeitung::openEditor(int slot, bool fullSize)
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(slot);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before.contains(w)) {
            if (!QTest::qWaitForWindowExposed(e) || (fullSize && !fullSizeTaken(e)))
                return nullptr;
            return e;
        }
    return nullptr;
}

void TestFrmBearbeitung::drag(frmBearbeitung* e, QPoint from, QPoint to)
{
    QTest::mousePress(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(from.x(), from.y()));
    QTest::mouseMove(e->picMyCanvas(), onCanvas((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    QTest::mouseMove(e->picMyCanvas(), onCanvas(to.x(), to.y()));
    QTest::mouseRelease(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(to.x(), to.y()));
}

void TestFrmBearbeitung::click(frmBearbeitung* e, QPoint at)
{
    QTest::mouseClick(e->picMyCanvas(), Qt::LeftButton, {}, onCanvas(at.x(), at.y()));
}

QPoint TestFrmBearbeitung::pressAndMoveThumb(QScrollBar* bar, int dx)
{
    const QPoint thumb = thumbCentre(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    const QPoint to = thumb + QPoint(dx, 0);
    QTest::mouseMove(bar, thumb + QPoint(dx / 2, 0));
    QTest::mouseMove(bar, to);
    return to;
}

void TestFrmBearbeitung::layoutCaptionsAndMenus()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Bild bearbeiten"));
    QVERIFY(!e->isModal());
    QCOMPARE(e->font().family(), QStringLiteral("Trebuchet MS"));
    QCOMPARE(e->lblOriginal()->text(), QStringLiteral("Originalbild:"));
    QCOMPARE(e->Label1()->text(), QStringLiteral("Ergebnis:"));
    QCOMPARE(e->picMyCanvas()->geometry(), twips::toPx(120, 360, 5985, 4935));
    QCOMPARE(e->PicErgebnis()->geometry(), twips::toPx(6240, 360, 5985, 4935));
    QCOMPARE(e->FramSettings()->geometry(), twips::toPx(120, 5400, 4455, 1800));
    QCOMPARE(e->HScrollColor()->geometry(), twips::toPx(1050, 780, 2880, 330));
    QCOMPARE(e->cmdOk()->geometry(), twips::toPx(8040, 6720, 1335, 375));
    QCOMPARE(e->lblPicture(0)->text(), QStringLiteral("Kontrast"));
    QCOMPARE(e->lblPicture(1)->text(), QStringLiteral("Farbe"));
    QCOMPARE(e->lblPicture(2)->text(), QStringLiteral("Sättigung"));
    QCOMPARE(e->cmdOk()->text(), QStringLiteral("Ü&bernehmen"));
    QCOMPARE(e->cmdReset()->text(), QStringLiteral("Z&urücksetzen"));
    QCOMPARE(e->cmdAbbrechen()->text(), QStringLiteral("&Abbrechen"));
    QCOMPARE(e->lblHinweis()->text(),
             QStringLiteral("Hinweis: Alle Änderungen, die Sie hier vornehmen, werden nur für den Ausdruck "
                            "verwendet und verändern nicht das Original."));
    QVERIFY(e->lblHinweis()->wordWrap());
    QVERIFY(e->ImgHidden()->isHidden());

    QCOMPARE(e->mnuObjects()->title(), QStringLiteral("&Auswahl"));
    QCOMPARE(e->mnuObject(0)->text(), QStringLiteral("&Rechteck"));
    QCOMPARE(e->mnuObject(1)->text(), QStringLiteral("&Kreis"));
    QVERIFY(!e->mnuObject(1)->isVisible());
    QCOMPARE(e->mnuObject(2)->text(), QStringLiteral("&Linie"));
    QCOMPARE(e->mnuAttributes()->title(), QStringLiteral("&Eigenschaften"));
    QVERIFY(e->mnuAttributes()->menuAction()->isEnabled());
    QCOMPARE(e->mnuDrawW()->title(), QStringLiteral("&Strichstärke"));
    QCOMPARE(e->mnuAttribute2()->title(), QStringLiteral("&Farbe"));
    const QStringList widths{"&30", "&20", "&15", "&12", "&10", "&9", "&8",
                             "&7",  "&6",  "&5",  "&4",  "&3",  "&2", "&1"};
    for (int i = 0; i < 14; ++i) {
        QCOMPARE(e->mnuDrawWidth(i)->text(), widths[i]);
        QCOMPARE(e->mnuDrawWidth(i)->isChecked(), i == 4);
    }
    const QStringList colors{"&Schwarz", "&Weiß", "&Rot", "&Grün", "B&lau"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(e->mnuColor(i)->text(), colors[i]);
        QCOMPARE(e->mnuColor(i)->isChecked(), i == 0);
    }
    QCOMPARE(e->marks().penColor(), QStringLiteral("0"));
    QCOMPARE(e->marks().penWidth(), qint16(10));

    QScrollBar* c = e->HScrollBrightness();
    QCOMPARE(QList<int>({c->minimum(), c->maximum(), c->value(), c->singleStep(), c->pageStep()}),
             QList<int>({0, 100, 50, 1, 10}));
    for (QScrollBar* s : {e->HScrollColor(), e->HScrollSaturation()})
        QCOMPARE(QList<int>({s->minimum(), s->maximum(), s->value(), s->singleStep(), s->pageStep()}),
                 QList<int>({0, 100, 50, 1, 10}));
    for (QScrollBar* s : {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()})
        QCOMPARE(s->focusPolicy(), Qt::StrongFocus);
    QVERIFY(e->fullSizeReady());
    QCOMPARE(e->slot(), qint16(0));
    QVERIFY(m_messages.isEmpty());
}

void TestFrmBearbeitung::loadShowsWholePictureInItsProportions()
{
    // A wide picture, left half red and right half blue, takes the largest area
    // of its proportions in both views, centred; the rest shows the box's back colour.
    QImage wide(600, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            wide.setPixel(x, y, Red);
    putPhoto(1, wide);
    frmBearbeitung* e = openEditor(1);
    QVERIFY(e);
    const QSize inside = e->picMyCanvas()->insidePixels();
    QCOMPARE(inside, QSize(395, 325));
    const QRect area(0, 129, 395, 66); // 395 x 65.8, centred
    QCOMPARE(e->ImgHidden()->size(), area.size());
    QCOMPARE(e->acceptedImage().size(), QSize(600, 100));
    const QColor back =
        QColor::fromRgb(e->picMyCanvas()->BackColor() & 0xFF, (e->picMyCanvas()->BackColor() >> 8) & 0xFF,
                        (e->picMyCanvas()->BackColor() >> 16) & 0xFF);
    for (PictureBox* view : {e->picMyCanvas(), e->PicErgebnis()}) {
        QCOMPARE(view->areaRect(), area);
        const QImage img = view->image();
        QCOMPARE(img.size(), area.size());
        QCOMPARE(img.pixel(1, 1), Red);
        QCOMPARE(img.pixel(area.width() - 2, area.height() - 2), qRgb(0, 0, 255));
        // On screen: the picture inside the area, the back colour above and below it.
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown.pixelColor(2 + 1, 2 + area.top() + 1).rgb(), Red);
        QCOMPARE(shown.pixelColor(2 + 200, 2 + area.top() - 2), back);
        QCOMPARE(shown.pixelColor(2 + 200, 2 + area.bottom() + 2), back);
    }
}

void TestFrmBearbeitung::shapesMapRelativeToThePicturesArea()
{
    // An upright picture: mouse positions count from the top-left corner of the
    // picture's area, and the area maps onto the whole full-size picture.
    QImage upright(300, 400, QImage::Format_RGB32);
    upright.fill(Qt::white);
    putPhoto(0, upright);
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    const QRect area = e->picMyCanvas()->areaRect();
    QCOMPARE(area, QRect(75, 0, 244, 325)); // 243.75 x 325, centred
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    // From the area's top-left corner to its centre, in widget pixels.
    QTest::mousePress(e->picMyCanvas(), Qt::LeftButton, {}, QPoint(2 + area.left(), 2));
    QTest::mouseMove(e->picMyCanvas(), QPoint(2 + area.left() + 61, 81));
    QTest::mouseRelease(e->picMyCanvas(), Qt::LeftButton, {}, QPoint(2 + area.left() + 122, 2 + 162));
    const auto shape = e->marks().current();
    QCOMPARE(shape->X1, 0.0f);
    QCOMPARE(shape->Y1, 0.0f);
    // The rectangle covers the upper-left quarter of the full-size picture.
    const QImage working = e->acceptedImage();
    QCOMPARE(working.pixel(2, 2), Red);
    QCOMPARE(working.pixel(148, 197), Red);
    QCOMPARE(working.pixel(154, 150), White);
    QCOMPARE(working.pixel(150, 203), White);
    // A click at the area's corner hits the shape there; a click beside the area does not.
    click(e, QPoint(area.left() + 5, 5));
    QCOMPARE(e->marks().current(), shape);
    click(e, QPoint(area.left() - 20, 5));
    QVERIFY(!e->marks().current());
}

void TestFrmBearbeitung::marksScaleWithThePicture_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<int>("penIndex");
    QTest::newRow("4032 x 3024, pen 10") << QSize(4032, 3024) << 4;
    QTest::newRow("3024 x 4032, pen 30") << QSize(3024, 4032) << 0;
    QTest::newRow("4032 x 3024, pen 1") << QSize(4032, 3024) << 13;
    QTest::newRow("smaller than the canvas, pen 1") << QSize(200, 150) << 13;
}

void TestFrmBearbeitung::marksScaleWithThePicture()
{
    // A line is as wide, relative to the picture, in the working picture as in
    // the result view; so is a rectangle's outline, which takes the last line's width.
    QFETCH(QSize, photo);
    QFETCH(int, penIndex);
    QImage image(photo, QImage::Format_RGB32);
    image.fill(Qt::white);
    putPhoto(0, image);
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    const QRect area = e->picMyCanvas()->areaRect();
    const int pen = editor::PenWidths[size_t(penIndex)];
    const double factor = double(photo.width()) / area.width();
    const int expected = std::max(1, int(std::lround(pen * factor)));
    e->mnuColor(2)->trigger();
    e->mnuDrawWidth(penIndex)->trigger();
    e->mnuObject(2)->trigger();
    // A vertical line down the middle of the area.
    const int x = area.width() / 2;
    drag(e, QPoint(area.left() + x, area.top() + 10),
         QPoint(area.left() + x, area.top() + area.height() - 10));
    auto redRun = [](const QImage& img, int y) {
        int n = 0;
        for (int i = 0; i < img.width(); ++i)
            n += img.pixel(i, y) == Red ? 1 : 0;
        return n;
    };
    const QImage result = e->PicErgebnis()->image();
    const QImage working = e->acceptedImage();
    QCOMPARE(redRun(result, result.height() / 2), pen);
    const int onWorking = redRun(working, working.height() / 2);
    QVERIFY2(std::abs(onWorking - expected) <= 1, qPrintable(QString::number(onWorking)));
    const double relResult = double(pen) / result.width();
    const double relWorking = double(onWorking) / working.width();
    if (pen * factor >= 1)
        QVERIFY2(std::fabs(relWorking / relResult - 1) < 0.1,
                 qPrintable(QString("%1 %2").arg(relResult).arg(relWorking)));

    // An outline (dragged upwards) at the line's width, scaled the same way.
    e->mnuObject(0)->trigger();
    drag(e, QPoint(area.left() + 20, area.top() + area.height() - 10),
         QPoint(area.left() + x - 50, area.top() + 20));
    // Left of the line only the rectangle's two upright edges are red.
    const QImage outlined = e->acceptedImage().copy(0, 0, int((x - 30) * factor), working.height());
    const int edges = redRun(outlined, outlined.height() / 2);
    QVERIFY2(std::abs(edges - 2 * onWorking) <= 2, qPrintable(QString::number(edges)));
}

void TestFrmBearbeitung::openEditorNeedsAPicture()
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(1); // slot 1 is empty
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(before.contains(w) || !qobject_cast<frmBearbeitung*>(w));
}

void TestFrmBearbeitung::toolChosenTwiceLeavesFirstObjectUndrawn()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    const auto first = e->marks().current();
    QCOMPARE(e->picMyCanvas()->cursor().shape(), Qt::CrossCursor);
    e->mnuObject(2)->trigger();
    QCOMPARE(e->marks().objects().size(), 2);
    QCOMPARE(e->marks().toolName(), QStringLiteral("line"));
    drag(e, QPoint(50, 60), QPoint(150, 60));
    QCOMPARE(e->marks().objects().size(), 2);
    QCOMPARE(first->ObjType, 3);
    QCOMPARE(first->X2, 0.0f);
    QVERIFY(!first->Selected);
    const auto line = e->marks().objects()[1];
    QVERIFY(line->Selected);
    QCOMPARE(line->X1, float(50 * twips::perPixelX()));
    QCOMPARE(line->X2, float(150 * twips::perPixelX()));
    QCOMPARE(e->picMyCanvas()->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!e->marks().drawing());
    // The yellow line on the canvas; the bare picture in its persistent image.
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(100, 60), Yellow);
    QCOMPARE(e->picMyCanvas()->image().pixel(100, 60), White);
}

void TestFrmBearbeitung::clickSelectsTopmostAndEmptyClickDeselects()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(20, 20), QPoint(120, 120));
    const auto lower = e->marks().current();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(80, 80), QPoint(200, 200));
    const auto upper = e->marks().current();

    click(e, QPoint(300, 300)); // nothing there
    QVERIFY(!e->marks().current());
    QVERIFY(!upper->Selected);
    QVERIFY(!e->mnuAttributes()->menuAction()->isEnabled());

    click(e, QPoint(100, 100)); // in the overlap: the one drawn last
    QCOMPARE(e->marks().current(), upper);
    QVERIFY(e->mnuAttributes()->menuAction()->isEnabled());
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(200, 150), Yellow);

    click(e, QPoint(30, 30));
    QCOMPARE(e->marks().current(), lower);
    QVERIFY(lower->Selected);
    QVERIFY(!upper->Selected);
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(200, 150), qRgb(0, 0, 0));
}

void TestFrmBearbeitung::shapeSelectedBeforeChoosingAToolStaysYellow()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(20, 20), QPoint(60, 60));
    const auto first = e->marks().current();
    e->mnuObject(2)->trigger();
    drag(e, QPoint(100, 150), QPoint(250, 150));
    QVERIFY(first->Selected);
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(40, 20), Yellow);
}

void TestFrmBearbeitung::resetWhileArmedKeepsTheToolObject()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    const auto armed = e->marks().current();
    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QVERIFY(fullSizeTaken(e));
    QVERIFY(e->marks().objects().isEmpty());
    QCOMPARE(e->marks().current(), armed);
    QCOMPARE(e->marks().toolName(), QStringLiteral("rectangle"));
    drag(e, QPoint(30, 30), QPoint(90, 90));
    QCOMPARE(e->marks().objects().size(), 1);
    QCOMPARE(e->marks().objects()[0], armed);
    QVERIFY(armed->Selected);
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(60, 30), Yellow);
}

void TestFrmBearbeitung::colourSubmenuChecksTheNextMarksColour()
{
    // The menus tick the colour and width the next mark gets; a mark picked by
    // a click shows its own, and choosing a colour or width changes it.
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    emit e->mnuAttribute2()->aboutToShow(); // no current object: nothing changes
    QVERIFY(e->mnuColor(0)->isChecked());
    QVERIFY(e->mnuDrawWidth(4)->isChecked());

    e->mnuColor(2)->trigger(); // red pen
    e->mnuObject(2)->trigger();
    emit e->mnuAttribute2()->aboutToShow();
    for (int i = 0; i < 14; ++i)
        QCOMPARE(e->mnuDrawWidth(i)->isChecked(), i == 4);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(e->mnuColor(i)->isChecked(), i == 2);
    QCOMPARE(e->marks().penColor(), QStringLiteral("255"));

    // A red line, then blue chosen for the next mark: the line stays red.
    drag(e, QPoint(20, 250), QPoint(350, 250));
    e->mnuColor(4)->trigger();
    QCOMPARE(e->finishedShapes().at(0).color, 255);
    QCOMPARE(e->PicErgebnis()->image().pixel(200, 250), Red);
    // Picked by a click: its colour is ticked, and green recolours it.
    click(e, QPoint(200, 250));
    emit e->mnuAttribute2()->aboutToShow();
    QVERIFY(e->mnuColor(2)->isChecked());
    e->mnuColor(3)->trigger();
    QCOMPARE(e->finishedShapes().at(0).color, 65280);
    QCOMPARE(e->PicErgebnis()->image().pixel(200, 250), qRgb(0, 255, 0));
    e->mnuDrawWidth(0)->trigger(); // 30 pixels
    QCOMPARE(e->finishedShapes().at(0).resultWidth, 30);
    QCOMPARE(e->PicErgebnis()->image().pixel(200, 262), qRgb(0, 255, 0));
}

void TestFrmBearbeitung::penWidthAndColourMenus()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuDrawWidth(0)->trigger();
    QCOMPARE(e->marks().penWidth(), qint16(30));
    e->mnuDrawWidth(13)->trigger();
    QCOMPARE(e->marks().penWidth(), qint16(1));
    e->mnuDrawWidth(13)->trigger(); // chosen again: stays checked
    for (int i = 0; i < 14; ++i)
        QCOMPARE(e->mnuDrawWidth(i)->isChecked(), i == 13);
    e->mnuColor(4)->trigger();
    QCOMPARE(e->marks().penColor(), QStringLiteral("16711680"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(e->mnuColor(i)->isChecked(), i == 4);
}

void TestFrmBearbeitung::rectangleFilledOrOutline_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("filled");
    QTest::newRow("dragged down-right") << QPoint(100, 100) << QPoint(200, 150) << true;
    QTest::newRow("dragged down-left") << QPoint(200, 100) << QPoint(100, 150) << true;
    QTest::newRow("dragged up-right") << QPoint(100, 150) << QPoint(200, 100) << false;
}

void TestFrmBearbeitung::rectangleFilledOrOutline()
{
    // Downwards: filled in the pen colour; upwards: an outline only. The working
    // picture has twice the canvas's pixels, the result view the canvas's.
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, filled);
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, from, to);
    const QImage working = e->acceptedImage();
    QCOMPARE(working.size(), QSize(790, 650));
    QCOMPARE(working.pixel(300, 250), filled ? Red : White); // centre
    QCOMPARE(working.pixel(300, 200), Red);                  // top edge
    QCOMPARE(working.pixel(400, 250), Red);                  // right edge
    QCOMPARE(working.pixel(300, 198), White);                // pen width 1
    QCOMPARE(working.pixel(402, 250), White);
    const QImage result = e->PicErgebnis()->image();
    QCOMPARE(result.pixel(150, 125), filled ? Red : White);
    QCOMPARE(result.pixel(150, 100), Red);
    QCOMPARE(result.pixel(150, 98), White);
    // The canvas: a yellow 1-pixel outline over the bare picture.
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(150, 100), Yellow);
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(150, 125), White);
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), White);
}

void TestFrmBearbeitung::lineWidthCarriesOverToRectangles()
{
    // A line at pen width 30 leaves both targets at 30: the next rectangle's outline is 30 wide.
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuDrawWidth(0)->trigger();
    e->mnuObject(2)->trigger();
    drag(e, QPoint(20, 20), QPoint(60, 20));
    // The working picture has twice the canvas's pixels: the line is 60 pixels wide there.
    QCOMPARE(e->acceptedImage().pixel(80, 40 + 27), Red);
    QCOMPARE(e->acceptedImage().pixel(80, 40 + 33), White);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(200, 250), QPoint(300, 150)); // upwards: outline only
    const QImage result = e->PicErgebnis()->image();
    QCOMPARE(result.pixel(250, 150 - 15), Red);
    QCOMPARE(result.pixel(250, 150 + 14), Red);
    QCOMPARE(result.pixel(250, 150 - 16), White);
    QCOMPARE(result.pixel(250, 200), White);
    QCOMPARE(e->acceptedImage().pixel(500, 300 + 29), Red);
    QCOMPARE(e->acceptedImage().pixel(500, 300 + 31), White);
}

void TestFrmBearbeitung::acceptWritesSlotFileAndLeavesPhotoUntouched()
{
    const QByteArray photoHash = fileHash(m_photo);
    QVERIFY(!photoHash.isEmpty());
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));
    e->HScrollBrightness()->setValue(92);
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());

    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.pixelSize(), QSize(790, 650));
    QCOMPARE(saved.picture.image().pixel(300, 250), Red);
    // The slot now shows the edited picture.
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), Red);
    QCOMPARE(fileHash(m_photo), photoHash);
}

void TestFrmBearbeitung::acceptFailureKeepsTheEditorOpen()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    const Picture before = m_main->Pic(0)->picture();
    QVERIFY(QDir(m_dir->filePath("slots")).removeRecursively()); // the bitmap cannot be written
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QStringLiteral("Das bearbeitete Bild konnte nicht gespeichert werden."));
    QCOMPARE(m_messages[0].icon, MsgIcon::Warning);
    QCOMPARE(m_messages[0].buttons, MsgButtons::Ok);
    QCOMPARE(m_messages[0].caption, m_main->AppTitle);
    QTest::qWait(20);
    QVERIFY(e->isVisible());
    QVERIFY(m_main->Pic(0)->picture().sameObject(before));
}

void TestFrmBearbeitung::cancelChangesNothing()
{
    const QImage original = m_main->Pic(0)->picture().image().copy();
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));
    e->HScrollColor()->setValue(5000);
    QTest::mouseClick(e->cmdAbbrechen(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(!QFile::exists(m_main->SlotTempFile(0)));
    QCOMPARE(m_main->Pic(0)->picture().image(), original);
}

void TestFrmBearbeitung::resetReturnsToSlotPictureAndStartValues()
{
    // A photo with colour in it, so every adjustment shows.
    QImage photo(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            photo.setPixel(x, y, qRgb(x, y * 2, 255 - x));
    putPhoto(0, photo);
    const QImage slotPixels = m_main->Pic(0)->picture().image().copy();
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));
    e->HScrollBrightness()->setValue(80);
    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QVERIFY(fullSizeTaken(e));

    QVERIFY(e->marks().objects().isEmpty());
    QVERIFY(e->finishedShapes().isEmpty());
    QCOMPARE(e->HScrollBrightness()->value(), 50);
    QCOMPARE(e->HScrollColor()->value(), 50);
    QCOMPARE(e->HScrollSaturation()->value(), 50);
    QVERIFY(e->fullSizeReady());
    // No adjustment ran on the way back: the working picture is the slot's picture.
    QCOMPARE(e->acceptedImage(), slotPixels);
    // The slot's own picture was never written.
    QCOMPARE(m_main->Pic(0)->picture().image(), slotPixels);
    QCOMPARE(e->marks().penColor(), QStringLiteral("255"));
    QVERIFY(e->mnuColor(2)->isChecked());
}

void TestFrmBearbeitung::resetGivesBackTheSlotPicture_data()
{
    QTest::addColumn<int>("contrast"); // -1: not moved
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<bool>("shapes");
    QTest::newRow("contrast") << 80 << -1 << -1 << false;
    QTest::newRow("contrast dragged to 0") << 0 << -1 << -1 << false;
    QTest::newRow("colour") << -1 << 80 << -1 << false;
    QTest::newRow("saturation") << -1 << -1 << 90 << false;
    QTest::newRow("shapes") << -1 << -1 << -1 << true;
    QTest::newRow("shapes and every slider") << 30 << 20 << 100 << true;
}

void TestFrmBearbeitung::resetGivesBackTheSlotPicture()
{
    // After a reset the working picture and the result view show the slot's
    // picture unchanged, and accepting puts exactly that picture back.
    QFETCH(int, contrast);
    QFETCH(int, colour);
    QFETCH(int, saturation);
    QFETCH(bool, shapes);
    QImage photo(395, 325, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 395, y * 255 / 325, (x + y) & 0xFF));
    putPhoto(0, photo);
    const QImage slotPixels = m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32);
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    const QImage freshResult = e->PicErgebnis()->image();
    if (shapes) {
        e->mnuColor(3)->trigger();
        e->mnuObject(0)->trigger();
        drag(e, QPoint(50, 50), QPoint(150, 120));
        e->mnuObject(2)->trigger();
        drag(e, QPoint(10, 300), QPoint(380, 20));
    }
    QScrollBar* bars[] = {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()};
    const int values[] = {contrast, colour, saturation};
    for (int i = 0; i < 3; ++i) {
        if (values[i] < 0)
            continue;
        // Dragged by the thumb, as a user moves it.
        bars[i]->setSliderDown(true);
        bars[i]->setSliderPosition(values[i]);
        bars[i]->setSliderDown(false);
        QCOMPARE(bars[i]->value(), values[i]);
    }
    QVERIFY(e->acceptedImage() != slotPixels);

    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QVERIFY(fullSizeTaken(e));
    QCOMPARE(e->HScrollBrightness()->value(), 50);
    QCOMPARE(e->HScrollColor()->value(), 50);
    QCOMPARE(e->HScrollSaturation()->value(), 50);
    QVERIFY(e->marks().objects().isEmpty());
    QVERIFY(e->fullSizeReady());
    QCOMPARE(e->acceptedImage(), slotPixels);
    QCOMPARE(e->PicErgebnis()->image(), freshResult);
    QCOMPARE(e->picMyCanvas()->screenImage(), freshResult);

    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().convertToFormat(QImage::Format_RGB32), slotPixels);
    QCOMPARE(m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32), slotPixels);
}

void TestFrmBearbeitung::resetTakesTheSlotPictureAsItIsNow()
{
    // The slot received another picture (of other proportions) while the editor
    // was open: the reset starts again from that one, canvas included, and the
    // accept that follows does not ask.
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    QImage upright(300, 400, QImage::Format_RGB32);
    upright.fill(Qt::blue);
    m_main->Slots.setPicture(0, Picture::fromImage(upright));
    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QVERIFY(fullSizeTaken(e));
    QCOMPARE(e->acceptedImage().pixel(150, 200), qRgb(0, 0, 255));
    QCOMPARE(e->acceptedImage().size(), QSize(300, 400));
    QCOMPARE(e->picMyCanvas()->areaRect(), QRect(75, 0, 244, 325));
    QCOMPARE(e->PicErgebnis()->areaRect(), QRect(75, 0, 244, 325));
    e->ReDraw();
    QCOMPARE(e->picMyCanvas()->screenImage().pixel(120, 160), qRgb(0, 0, 255));
    QCOMPARE(e->PicErgebnis()->image().pixel(120, 160), qRgb(0, 0, 255));
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());
}

void TestFrmBearbeitung::acceptAsksWhenTheSlotWasReplaced_data()
{
    QTest::addColumn<QString>("replacement"); // how the slot gets another picture
    QTest::addColumn<bool>("answerYes");
    for (const char* how : {"thumbnail click", "swap", "another editor's accept"}) {
        QTest::newRow(qPrintable(QString(how) + ", Yes")) << QString(how) << true;
        QTest::newRow(qPrintable(QString(how) + ", No")) << QString(how) << false;
    }
    QTest::newRow("slot unchanged") << QString() << true;
}

void TestFrmBearbeitung::acceptAsksWhenTheSlotWasReplaced()
{
    QFETCH(QString, replacement);
    QFETCH(bool, answerYes);
    SetMsgBoxHandler([this, answerYes](const MsgBoxCall& call) {
        m_messages << call;
        return call.buttons == MsgButtons::YesNo ? (answerYes ? MsgResult::Yes : MsgResult::No)
                                                 : MsgResult::Ok;
    });
    QImage other(320, 240, QImage::Format_RGB32);
    other.fill(Qt::blue);
    const QString otherPath = m_dir->filePath("Schäden/Bild 9.bmp");
    QVERIFY(other.save(otherPath, "BMP"));
    m_main->grid->pictures().append(PictureEntry{QStringLiteral("Bild 9.bmp"), otherPath});

    QPointer<frmBearbeitung> e = openEditor(0);
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));

    if (replacement == "thumbnail click") {
        m_main->bolLowerNext = false;
        m_main->browser().ThumbnailClick(0);
    } else if (replacement == "swap") {
        m_main->bolLowerNext = true;
        m_main->browser().ThumbnailClick(0);
        m_main->cmdTauschen->click();
    } else if (replacement == "another editor's accept") {
        QPointer<frmBearbeitung> second = openEditor(0);
        QVERIFY(second);
        second->HScrollBrightness()->setValue(70);
        QTest::mouseClick(second->cmdOk(), Qt::LeftButton);
        QTRY_VERIFY(second.isNull());
    }
    QVERIFY(m_messages.isEmpty());
    const Picture before = m_main->Slots.picture(0);
    const QString description = m_main->txtPic(0)->text();

    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    if (replacement.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QStringLiteral("Das Bild an dieser Stelle wurde inzwischen ersetzt. "
                                                    "Bearbeitetes Bild trotzdem übernehmen?"));
        QCOMPARE(m_messages[0].buttons, MsgButtons::YesNo);
        QCOMPARE(m_messages[0].icon, MsgIcon::Question);
        QCOMPARE(m_messages[0].caption, m_main->AppTitle);
    }
    if (answerYes) {
        QTRY_VERIFY(e.isNull());
        QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), Red);
    } else {
        QTest::qWait(20);
        QVERIFY(e && e->isVisible());
        QVERIFY(m_main->Slots.picture(0).sameObject(before));
        QVERIFY(m_main->Pic(0)->picture().sameObject(before));
        QVERIFY(!QFile::exists(m_main->SlotTempFile(0)) || replacement == "another editor's accept");
    }
    QCOMPARE(m_main->txtPic(0)->text(), description); // the description is never touched
}

void TestFrmBearbeitung::sliderSetsKernelParameters_data()
{
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<QString>("order"); // the sliders in the order they are moved
    QTest::newRow("contrast 0") << 0 << 50 << 50 << "K";
    QTest::newRow("contrast 100") << 100 << 50 << 50 << "K";
    QTest::newRow("colour 1") << 50 << 1 << 50 << "F";
    QTest::newRow("saturation 99") << 50 << 50 << 99 << "S";
    QTest::newRow("all three, Kontrast first") << 80 << 30 << 70 << "KFS";
    QTest::newRow("all three, Sättigung first") << 80 << 30 << 70 << "SFK";
    QTest::newRow("all three, Farbe last") << 80 << 30 << 70 << "SKF";
    QTest::newRow("each moved and one moved back") << 20 << 50 << 90 << "KFSF";
}

void TestFrmBearbeitung::sliderSetsKernelParameters()
{
    // The working picture always shows all three settings applied to the
    // unchanged photo, whichever slider was moved last; a slider moved back to
    // its start gives exactly what the other two make.
    QFETCH(int, contrast);
    QFETCH(int, colour);
    QFETCH(int, saturation);
    QFETCH(QString, order);
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xFF));
    putPhoto(0, photo);
    const QImage loaded = m_main->Pic(0)->picture().image().copy();
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    bool movedBefore[3] = {};
    for (const QChar c : order) {
        const int i = QStringLiteral("KFS").indexOf(c);
        QScrollBar* bars[] = {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()};
        const int target[] = {contrast, colour, saturation};
        // A slider named twice goes away first and comes back the second time.
        bars[i]->setValue(movedBefore[i] || target[i] != 50 ? target[i] : 10);
        movedBefore[i] = true;
    }
    QCOMPARE(e->adjustments().contrast, contrast);
    QCOMPARE(e->adjustments().colour, colour);
    QCOMPARE(e->adjustments().saturation, saturation);
    QCOMPARE(e->acceptedImage(), adjustedResult(loaded, contrast, colour, saturation));
}

void TestFrmBearbeitung::slidersFollowTheKeys()
{
    // The sliders take the keyboard focus: arrows move 1 %, the page keys 10 %,
    // Pos1 and Ende to the ends; a double-click on the handle returns to the start.
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    QScrollBar* bar = e->HScrollBrightness();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->value(), 51);
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(std::abs(bar->value() - 51), 10);
    QTest::keyClick(bar, Qt::Key_End);
    QCOMPARE(bar->value(), 100);
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QVERIFY(e->acceptedImage() != m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32));
    QTest::mouseDClick(bar, Qt::LeftButton, {}, thumbCentre(bar));
    QCOMPARE(bar->value(), 50);
    QCOMPARE(e->acceptedImage(), m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32));
}

void TestFrmBearbeitung::anAcceptedEditStaysEditable()
{
    // The slot keeps the edit beside its original: reopened, the editor starts
    // from the original with the marks and settings, Entf deletes a mark,
    // Zurücksetzen gives the photo as taken, and accepting that gives the slot
    // its original back.
    putPhoto(0, gradientPhoto(790, 650));
    const Picture original = m_main->Slots.picture(0);
    const QImage originalPixels = original.image().convertToFormat(QImage::Format_RGB32);
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));
    e->HScrollBrightness()->setValue(80);
    e->HScrollColor()->setValue(30);
    const QImage accepted = e->acceptedImage();
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QCOMPARE(m_main->Slots.picture(0).image().convertToFormat(QImage::Format_RGB32), accepted);
    QVERIFY(m_main->Slots.original(0).sameObject(original));
    QCOMPARE(m_main->Slots.edit(0).marks.size(), 1);

    e = openEditor();
    QVERIFY(e);
    QCOMPARE(e->HScrollBrightness()->value(), 80);
    QCOMPARE(e->HScrollColor()->value(), 30);
    QCOMPARE(e->HScrollSaturation()->value(), 50);
    QCOMPARE(e->finishedShapes().size(), 1);
    QCOMPARE(e->marks().objects().size(), 1);
    QCOMPARE(e->acceptedImage(), accepted); // made again from the original and the edit
    QCOMPARE(e->PicErgebnis()->image().pixel(150, 125), Red);
    QVERIFY(e->picMyCanvas()->screenImage().pixel(150, 125) != Red); // the canvas shows the original

    click(e, QPoint(150, 125)); // picks the rectangle
    QTest::keyClick(e, Qt::Key_Delete);
    QVERIFY(e->finishedShapes().isEmpty());
    QVERIFY(e->marks().objects().isEmpty());
    QCOMPARE(e->acceptedImage(), adjustedResult(originalPixels, 80, 30, 50));
    QVERIFY(e->PicErgebnis()->image().pixel(150, 125) != Red);

    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QCOMPARE(e->HScrollBrightness()->value(), 50);
    QCOMPARE(e->acceptedImage(), originalPixels);
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_main->Slots.picture(0).sameObject(original));
    QVERIFY(m_main->Slots.edit(0).isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TestFrmBearbeitung::sliderRunsOncePerEvent()
{
    // A change without a drag makes the result view exactly once; the steps of
    // a thumb drag are shown sampled, and releasing the thumb makes it exactly once.
    putPhoto(0, gradientPhoto(790, 650));
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    auto runs = [e] { return e->exactRenders(); };
    QScrollBar* bar = e->HScrollSaturation();
    quint64 start = runs();
    bar->setValue(70);
    QCOMPARE(runs(), start + 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(runs(), start + 2);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(std::abs(bar->value() - 71), 1);
    QCOMPARE(runs(), start + 3);
    QVERIFY(!e->PicErgebnis()->fastScaling());

    start = runs();
    const QImage before = e->PicErgebnis()->image();
    bar->setSliderDown(true);
    bar->setSliderPosition(20);
    QCOMPARE(runs(), start);
    QVERIFY(e->PicErgebnis()->fastScaling());
    const QImage step = e->PicErgebnis()->image();
    QVERIFY(step != before);
    bar->setSliderPosition(30);
    QCOMPARE(runs(), start);
    QVERIFY(e->PicErgebnis()->image() != step);
    bar->setSliderDown(false);
    QCOMPARE(runs(), start + 1);
    QVERIFY(!e->PicErgebnis()->fastScaling());
    QCOMPARE(bar->value(), 30);

    start = runs();
    bar->setSliderDown(true); // pressed and released without moving
    bar->setSliderDown(false);
    QCOMPARE(runs(), start);
}

void TestFrmBearbeitung::dragFollowsOnTheViewAndReleaseIsExact_data()
{
    QTest::addColumn<int>("slider"); // 0 contrast, 1 colour, 2 saturation
    QTest::addColumn<int>("dx");     // pixels the thumb is dragged
    QTest::newRow("contrast") << 0 << -30;
    QTest::newRow("contrast to the left end") << 0 << -150;
    QTest::newRow("colour") << 1 << 40;
    QTest::newRow("saturation") << 2 << 90;
}

void TestFrmBearbeitung::dragFollowsOnTheViewAndReleaseIsExact()
{
    // While the thumb is dragged with the mouse the result view shows the
    // adjusted picture (sampled, close to the exact one); the release makes the
    // view exactly, as a change by key does, and accept saves the exact
    // full-size picture to the byte.
    QFETCH(int, slider);
    QFETCH(int, dx);
    const QImage photo = gradientPhoto(1580, 1300); // four times the view's drawing area
    putPhoto(0, photo);
    const QImage loaded = m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32);
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    QScrollBar* bars[] = {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()};
    QScrollBar* bar = bars[slider];
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150)); // a red rectangle, drawn again over every step
    const QImage fresh = e->PicErgebnis()->image();
    const quint64 generation = e->exactRenders();

    const int start = bar->value();
    const QPoint at = pressAndMoveThumb(bar, dx);
    QVERIFY(bar->isSliderDown());
    QVERIFY(bar->value() != start);
    const int value = bar->value();
    const QImage during = e->PicErgebnis()->image();
    QCOMPARE(e->exactRenders(), generation); // sampled until the release
    QCOMPARE(e->viewCopySize().width(), e->PicErgebnis()->areaPixels().width());
    QCOMPARE(e->viewCopySize().height(), e->PicErgebnis()->areaPixels().height());
    QCOMPARE(during.pixel(150, 125), Red);
    QVERIFY(meanDifference(during, fresh) > 10);

    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    QVERIFY(!bar->isSliderDown());
    QCOMPARE(bar->value(), value);
    QVERIFY(e->exactRenders() > generation); // made exactly, the rectangle in it
    const QImage exact = exactResult(loaded, slider, value);
    const QImage released = e->acceptedImage();
    QCOMPARE(released.pixel(600, 500), Red);
    QCOMPARE(released.pixel(10, 10), exact.pixel(10, 10));
    QCOMPARE(released.pixel(1500, 1200), exact.pixel(1500, 1200));
    const QImage result = e->PicErgebnis()->image();
    QVERIFY2(meanDifference(during, result) < 3, "the view during the drag looks like the exact picture");
    QCOMPARE(result.pixel(150, 125), Red);

    // One step away and back without a drag: the full-size path twice, the same pixels.
    bar->setValue(value == bar->minimum() ? value + 1 : value - 1);
    bar->setValue(value);
    QCOMPARE(e->PicErgebnis()->image(), result);
    QCOMPARE(e->acceptedImage(), released);

    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().convertToFormat(QImage::Format_RGB32), released);
}

void TestFrmBearbeitung::acceptDuringADragTakesTheExactPicture()
{
    // Accepted while the thumb is still held: the full-size picture for the
    // value shown is computed first, so the slot gets the exact picture.
    const QImage photo = gradientPhoto(790, 650);
    putPhoto(0, photo);
    const QImage loaded = m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32);
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->HScrollBrightness()->setValue(90); // computed at full size, then replaced by the colour drag
    QScrollBar* bar = e->HScrollColor();
    bar->setSliderDown(true);
    bar->setSliderPosition(70);
    bar->setSliderPosition(80);
    QVERIFY(bar->isSliderDown());
    e->cmdOk_Click();
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().convertToFormat(QImage::Format_RGB32), adjustedResult(loaded, 90, 80, 50));
}

void TestFrmBearbeitung::shapesSurviveSliderChanges()
{
    // A slider recomputes every pixel; the rectangle stays in the working
    // picture, the result view and the accepted picture.
    QImage grey(790, 650, QImage::Format_RGB32);
    grey.fill(qRgb(60, 90, 120));
    putPhoto(0, grey);
    const QImage loaded = m_main->Pic(0)->picture().image().copy();
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    e->mnuColor(2)->trigger();
    e->mnuObject(0)->trigger();
    drag(e, QPoint(100, 100), QPoint(200, 150));
    e->mnuColor(4)->trigger();
    e->mnuDrawWidth(5)->trigger(); // 9 pixels
    e->mnuObject(2)->trigger();
    drag(e, QPoint(20, 250), QPoint(350, 250));

    e->HScrollBrightness()->setValue(100);
    e->HScrollColor()->setValue(80);
    const QImage adjusted = adjustedResult(loaded, 100, 80, 50); // both settings together
    const QImage working = e->acceptedImage();
    QCOMPARE(working.pixel(300, 250), Red);
    QCOMPARE(working.pixel(600, 500), qRgb(0, 0, 255));
    QCOMPARE(working.pixel(600, 507), qRgb(0, 0, 255)); // 18 pixels wide at twice the canvas's size
    QCOMPARE(working.pixel(600, 512), adjusted.pixel(600, 512));
    QCOMPARE(working.pixel(10, 10), adjusted.pixel(10, 10));
    const QImage result = e->PicErgebnis()->image();
    QCOMPARE(result.pixel(150, 125), Red);
    QCOMPARE(result.pixel(200, 253), qRgb(0, 0, 255)); // 9 pixels wide on the view as well
    QVERIFY(result.pixel(10, 10) != loaded.pixel(10, 10));

    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().pixel(300, 250), Red);
    QCOMPARE(saved.picture.image().pixel(10, 10), adjusted.pixel(10, 10));
}

void TestFrmBearbeitung::withoutAPictureTheSlidersDoNothing()
{
    // An editor without a picture (no such slot): the sliders move, the result
    // view stays as it is and nothing can be accepted.
    auto* e = new frmBearbeitung(&m_main->Slots, m_main->AppTitle);
    e->Aufruf(7);
    m_messages.clear();
    const QImage result = e->PicErgebnis()->image();
    e->HScrollColor()->setValue(3000);
    e->HScrollSaturation()->setValue(3000);
    QCOMPARE(e->PicErgebnis()->image(), result);
    e->HScrollBrightness()->setValue(10);
    QCOMPARE(e->PicErgebnis()->image(), result);
    QVERIFY(!e->fullSizeReady());
    QVERIFY(e->acceptedImage().isNull());
    e->cmdOk_Click();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QStringLiteral("Das bearbeitete Bild konnte nicht gespeichert werden."));
    e->close();
}

void TestFrmBearbeitung::loadErrorIsReported()
{
    auto* e = new frmBearbeitung(&m_main->Slots, m_main->AppTitle);
    e->Aufruf(7); // no such slot: nothing to paint
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QStringLiteral("Es ist ein Fehler aufgetreten !"));
    QCOMPARE(m_messages[0].icon, MsgIcon::Warning);
    QCOMPARE(m_messages[0].caption, m_main->AppTitle);
    QVERIFY(e->isVisible());
    QVERIFY(!e->fullSizeReady());
    e->HScrollColor()->setValue(10); // nothing to adjust
    e->close();
}

void TestFrmBearbeitung::twoEditorsOnOneSlot()
{
    QPointer<frmBearbeitung> a = openEditor();
    QPointer<frmBearbeitung> b = openEditor();
    QVERIFY(a && b && a != b);
    a->mnuColor(2)->trigger();
    a->mnuObject(0)->trigger();
    drag(a, QPoint(100, 100), QPoint(200, 150));
    QVERIFY(b->marks().objects().isEmpty());
    QCOMPARE(b->acceptedImage().pixel(300, 250), White);
    QTest::mouseClick(a->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(a.isNull());
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), Red);
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return MsgResult::Yes;
    });
    QTest::mouseClick(b->cmdOk(),
                      Qt::LeftButton); // asks, as the slot has changed; accepted last: its picture wins
    QTRY_VERIFY(b.isNull());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), White);
}

void TestFrmBearbeitung::edit(frmBearbeitung* e, const QString& actions)
{
    for (const QChar a : actions) {
        switch (a.toLatin1()) {
        case 'R':
            e->mnuColor(2)->trigger();
            e->mnuObject(0)->trigger();
            drag(e, QPoint(100, 100), QPoint(200, 150));
            break;
        case 'L':
            e->mnuColor(4)->trigger();
            e->mnuDrawWidth(5)->trigger(); // 9 pixels
            e->mnuObject(2)->trigger();
            drag(e, QPoint(20, 250), QPoint(350, 250));
            break;
        case 'C':
            e->HScrollBrightness()->setValue(80);
            break;
        case 'H':
            e->HScrollColor()->setValue(80);
            break;
        case 'S':
            e->HScrollSaturation()->setValue(90);
            break;
        case 'D':
        case 'd': {
            const QPoint at = pressAndMoveThumb(e->HScrollColor(), 40);
            if (a == 'D')
                QTest::mouseRelease(e->HScrollColor(), Qt::LeftButton, {}, at);
            break;
        }
        }
    }
}

void TestFrmBearbeitung::editsBeforeTheFullSizeLandOnIt_data()
{
    QTest::addColumn<QString>("actions");
    QTest::newRow("a rectangle") << "R";
    QTest::newRow("contrast") << "C";
    QTest::newRow("a rectangle, then colour") << "RH";
    QTest::newRow("saturation, then a rectangle and a line") << "SRL";
    QTest::newRow("contrast, then colour: both") << "CH";
    QTest::newRow("a colour drag released") << "RD";
    QTest::newRow("a colour drag still held when the picture comes") << "Rd";
}

void TestFrmBearbeitung::editsBeforeTheFullSizeLandOnIt()
{
    // Marks drawn and sliders moved while the full-size picture is still being
    // read give exactly the full-size picture (working picture, result view and
    // accepted picture) that the same steps give once it is there.
    QFETCH(QString, actions);
    putPhoto(0, gradientPhoto(1580, 1300));

    QPointer<frmBearbeitung> ref = openEditor();
    QVERIFY(ref);
    edit(ref, actions);
    if (ref->HScrollColor()->isSliderDown())
        QTest::mouseRelease(ref->HScrollColor(), Qt::LeftButton);
    ref->HScrollColor()->setSliderDown(false);
    const QImage refWorking = ref->acceptedImage();
    const QImage refResult = ref->PicErgebnis()->image();
    const QSize refArea = ref->PicErgebnis()->areaPixels();
    ref->close();

    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::EditorFullSize, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
    });
    QPointer<frmBearbeitung> e = openEditor(0, false);
    QVERIFY(e);
    QVERIFY(e->fullSizePending());
    QVERIFY(!e->fullSizeReady());
    // The window answers at once: the views show the photo, the marks show on the result view.
    QCOMPARE(e->PicErgebnis()->areaPixels(), refArea);
    edit(e, actions);
    QVERIFY(e->fullSizePending());
    if (actions.contains('R'))
        QCOMPARE(e->PicErgebnis()->image().pixel(150, 125), Red);
    if (actions.contains('H') || actions.contains('S') || actions.contains('C') || actions.contains('D'))
        QVERIFY2(meanDifference(e->PicErgebnis()->image(), refResult) < 3, "the view shows the adjustment");

    hold.release();
    QVERIFY(fullSizeTaken(e));
    QVERIFY(e->fullSizeReady());
    if (e->HScrollColor()->isSliderDown()) {
        // The held thumb keeps the full-size picture waiting until it is released.
        QTest::mouseRelease(e->HScrollColor(), Qt::LeftButton);
        e->HScrollColor()->setSliderDown(false);
    }
    QCOMPARE(e->acceptedImage(), refWorking);
    QCOMPARE(e->PicErgebnis()->image(), refResult);

    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QCOMPARE(m_main->Pic(0)->picture().image(), refWorking);
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().convertToFormat(QImage::Format_RGB32), refWorking);
}

void TestFrmBearbeitung::acceptBeforeTheFullSizeWaitsForIt()
{
    // Accepted while the full-size picture is still being read (slowly): the
    // accept waits for it and hands the exact edited picture to the slot.
    putPhoto(0, gradientPhoto(1580, 1300));
    QPointer<frmBearbeitung> ref = openEditor();
    QVERIFY(ref);
    edit(ref, "RH");
    const QImage refWorking = ref->acceptedImage();
    ref->close();

    Work::setGate(Work::gateAt(Checkpoint::EditorFullSize, [](const QString&) { QThread::msleep(300); }));
    auto ungate = qScopeGuard([] { Work::setGate({}); });
    QPointer<frmBearbeitung> e = openEditor(0, false);
    QVERIFY(e);
    edit(e, "RH");
    QVERIFY(e->fullSizePending());
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_main->Pic(0)->picture().image(), refWorking);
}

void TestFrmBearbeitung::acceptBeforeTheFullSizeShowsTheResultViewAtOnce_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<bool>("replaced"); // the slot gets another picture before the result is made
    QTest::newRow("a rectangle, then contrast") << "RC" << false;
    QTest::newRow("saturation, a rectangle and a line") << "SRL" << false;
    QTest::newRow("a colour drag still held") << "Rd" << false;
    QTest::newRow("marks only") << "RL" << false;
    QTest::newRow("contrast, then another picture in the slot") << "RC" << true;
}

void TestFrmBearbeitung::acceptBeforeTheFullSizeShowsTheResultViewAtOnce()
{
    // Accepted right after a change while the full-size picture is still being
    // read (held): the slot shows the result view at once; whatever reads the
    // slot's pixels (a print, a reopened editor, the slot file) gets exactly
    // the full-size picture the same steps give once it is there; a picture
    // put into the slot meanwhile stays.
    QFETCH(QString, actions);
    QFETCH(bool, replaced);
    putPhoto(0, gradientPhoto(1580, 1300));
    QPointer<frmBearbeitung> ref = openEditor();
    QVERIFY(ref);
    edit(ref, actions);
    if (ref->HScrollColor()->isSliderDown())
        QTest::mouseRelease(ref->HScrollColor(), Qt::LeftButton);
    ref->HScrollColor()->setSliderDown(false);
    const QImage refWorking = ref->acceptedImage();
    ref->close();

    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::EditorFullSize, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
        slotfiles::WaitForAll();
    });
    const QString file = m_main->SlotTempFile(0);
    QPointer<frmBearbeitung> e = openEditor(0, false);
    QVERIFY(e);
    edit(e, actions);
    QVERIFY(e->fullSizePending());
    const QImage shown = e->PicErgebnis()->image();
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QVERIFY(!e->isVisible()); // closed without waiting for the reading
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());
    const Picture accepted = m_main->Pic(0)->picture();
    QVERIFY(!accepted.ready());
    QCOMPARE(accepted.pixelSize(), QSize(1580, 1300));
    QCOMPARE(accepted.bestImage(), shown);
    QCOMPARE(slotfiles::Pending(file), 1);

    if (replaced) {
        QImage blue(300, 400, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        m_main->Slots.setPicture(0, Picture::fromImage(blue));
        const quintptr now = m_main->Pic(0)->picture().Handle();
        hold.release();
        slotfiles::WaitForAll();
        QTest::qWait(50); // the late result's arrival, if it came
        QCOMPARE(m_main->Pic(0)->picture().Handle(), now);
        QCOMPARE(m_main->Pic(0)->picture().image(), blue);
        QCOMPARE(accepted.image(), refWorking); // made all the same, for the slot file
        return;
    }

    // An editor opened on the slot before the result is there starts from the
    // result view and edits the exact result once it comes.
    QPointer<frmBearbeitung> again = openEditor(0, false);
    QVERIFY(again);
    QVERIFY(again->fullSizePending());
    std::thread reader([&hold] {
        QThread::msleep(50);
        hold.release(2); // the first editor's reading and this one's
    });
    auto joined = qScopeGuard([&reader] { reader.join(); });
    // A print reads the pixels: it waits for the result.
    QCOMPARE(m_main->Pic(0)->picture().image(), refWorking);
    QVERIFY(fullSizeTaken(again));
    QCOMPARE(again->acceptedImage(), refWorking);
    again->close();
    const LoadResult saved = savedSlotFile(*m_main, 0);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().convertToFormat(QImage::Format_RGB32), refWorking);
}

void TestFrmBearbeitung::sourceSharesTheSlotsPixelsWhereTheyFit_data()
{
    QTest::addColumn<bool>("transparent");
    QTest::newRow("an opaque photo") << false;
    QTest::newRow("a photo with transparency") << true;
}

void TestFrmBearbeitung::sourceSharesTheSlotsPixelsWhereTheyFit()
{
    // The editor holds the slot's own pixels, never a copy of them, opaque or
    // not; a slider gives the exact picture and the slot's pixels stay.
    QFETCH(bool, transparent);
    QImage photo = gradientPhoto(790, 650);
    if (transparent) {
        photo = photo.convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 100; ++x)
            photo.setPixel(x, 5, qRgba(10, 200, 30, 40));
    }
    putPhoto(0, photo);
    const QImage slotPixels = m_main->Pic(0)->picture().image();
    const QImage before = slotPixels.copy();
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    QVERIFY(e->fullSizeReady());
    // Read in place, never copied: the renderer converts what is not 32-bit opaque itself.
    QCOMPARE(e->fullSizePixels().constBits(), slotPixels.constBits());
    edit(e, "C");
    const QImage loaded = slotPixels.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(e->acceptedImage(), exactResult(loaded, 0, 80));
    QCOMPARE(m_main->Pic(0)->picture().image(), before);
}

void TestFrmBearbeitung::resetWhileTheFullSizeIsReadTakesTheNewPicture()
{
    // The slot gets another picture and the user resets while the first
    // picture's full size is still being read: that reading is dropped, the
    // editor ends up with the new picture only.
    putPhoto(0, gradientPhoto(1580, 1300));
    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::EditorFullSize, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
    });
    QPointer<frmBearbeitung> e = openEditor(0, false);
    QVERIFY(e);
    edit(e, "RC");
    QImage blue(300, 400, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    m_main->Slots.setPicture(0, Picture::fromImage(blue));
    QTest::mouseClick(e->cmdReset(), Qt::LeftButton);
    QVERIFY(e->fullSizePending());
    hold.release(2); // both readings go on; the first one's end is no longer wanted
    QVERIFY(fullSizeTaken(e));
    QTest::qWait(50); // the first reading's end, if it comes late
    QCOMPARE(e->acceptedImage(), blue);
    QCOMPARE(e->HScrollBrightness()->value(), 50);
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty()); // the reset took the slot's picture as it is now
    QCOMPARE(m_main->Pic(0)->picture().image(), blue);
}

void TestFrmBearbeitung::slotShowsTheEditAtOnceWhileItsFileIsWritten()
{
    // The slot shows the accepted picture at once, before its bitmap file is
    // written; an editor opened on it meanwhile edits that picture; a second
    // accept is written after the first; loading the file waits for both and
    // never sees a half-written file.
    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::SlotWrite, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
        slotfiles::WaitForAll();
    });
    const QString file = m_main->SlotTempFile(0);
    QPointer<frmBearbeitung> e = openEditor();
    QVERIFY(e);
    edit(e, "R");
    QTest::mouseClick(e->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), Red);
    QVERIFY(!QFile::exists(file)); // nothing under the file's name until it is whole
    QCOMPARE(slotfiles::Pending(file), 1);

    QPointer<frmBearbeitung> again = openEditor();
    QVERIFY(again);
    QCOMPARE(again->acceptedImage().pixel(300, 250), Red);
    edit(again, "L");
    QTest::mouseClick(again->cmdOk(), Qt::LeftButton);
    QTRY_VERIFY(again.isNull());
    QVERIFY(m_messages.isEmpty());
    const QImage accepted = m_main->Pic(0)->picture().image();
    QCOMPARE(accepted.pixel(300, 250), Red);
    QCOMPARE(accepted.pixel(600, 500), qRgb(0, 0, 255));
    QCOMPARE(slotfiles::Pending(file), 2);

    std::thread writer([&hold] {
        QThread::msleep(50);
        hold.release(2);
    });
    QVERIFY(m_main->Slots.SetPicImage(0)); // waits for both writes
    writer.join();
    QCOMPARE(slotfiles::Pending(file), 0);
    QCOMPARE(m_main->Pic(0)->picture().image().convertToFormat(QImage::Format_RGB32), accepted);
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"bild0.bmp"});
}

void TestFrmBearbeitung::queuedWritesOfOneFileKeepOnlyTheLast()
{
    // Accepts that come faster than the file is written: a write still
    // waiting for its turn is overtaken by a later one to the same file and
    // its image is never made; the file ends with the last, and a reader
    // waits for all of them.
    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::SlotWrite, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
        slotfiles::WaitForAll();
    });
    const QString file = m_main->SlotTempFile(0);
    std::array<std::atomic<int>, 3> made{};
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
        slotfiles::WriteLater(
            [&made, &colours, i] {
                ++made[i];
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(colours[i]);
                return image;
            },
            file);
    QCOMPARE(slotfiles::Pending(file), 3);
    hold.release(3);
    slotfiles::WaitFor(file);
    QCOMPARE(slotfiles::Pending(file), 0);
    QCOMPARE(made[0].load(), 0);
    QCOMPARE(made[1].load(), 0);
    QCOMPARE(made[2].load(), 1);
    const LoadResult saved = LoadPicture(file);
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().pixel(20, 15), colours[2]);
}

void TestFrmBearbeitung::editorOnAPhotoStillBeingDecoded_data()
{
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("the thumbnail as stand-in") << true;
    QTest::newRow("no stand-in given") << false;
}

void TestFrmBearbeitung::editorOnAPhotoStillBeingDecoded()
{
    QFETCH(bool, thumbnail);
    // A thumbnail click leaves the slot with a stand-in while the photo's full
    // size is decoded. The editor opens on it at once, without waiting for the
    // decode; marks and a slider change made meanwhile land exactly on the full-size
    // picture, and both views end up painted from it.
    const QString path = m_dir->filePath("Schäden/Foto.jpg");
    QVERIFY(gradientPhoto(2000, 1500).save(path, "JPG", 90));
    const LoadResult whole = LoadPicture(path);
    QVERIFY(whole.ok());
    m_main->Pic(0)->setPicture(whole.picture);
    QPointer<frmBearbeitung> ref = openEditor();
    QVERIFY(ref);
    edit(ref, "RH");
    const QImage refWorking = ref->acceptedImage();
    const QImage refResult = ref->PicErgebnis()->image();
    ref->ReDraw();
    const QImage refCanvas = ref->picMyCanvas()->screenImage();
    ref->close();

    QSemaphore hold;
    Work::setGate(Work::gateAt(Checkpoint::FullDecode, [&hold](const QString&) { hold.acquire(); }));
    auto release = qScopeGuard([&hold] {
        hold.release(10);
        Work::setGate({});
    });
    // Its stand-in is the thumbnail, as a click in the grid gives it.
    const LoadResult pending = LoadPictureForView(
        path, QSize(300, 225), thumbnail ? LoadThumbnail(path, QSize(150, 113)) : QImage());
    QVERIFY(pending.ok());
    QVERIFY(!pending.picture.ready());
    m_main->Pic(0)->setPicture(pending.picture);
    QPointer<frmBearbeitung> e = openEditor(0, false);
    QVERIFY(e);
    QVERIFY(!pending.picture.ready()); // the editor did not wait for the decode
    QVERIFY(e->fullSizePending());
    edit(e, "RH");
    QVERIFY(e->fullSizePending());
    QCOMPARE(e->PicErgebnis()->image().pixel(150, 125), Red);

    hold.release();
    QVERIFY(fullSizeTaken(e));
    QCOMPARE(e->acceptedImage(), refWorking);
    QCOMPARE(e->PicErgebnis()->image(), refResult);
    e->ReDraw();
    QCOMPARE(e->picMyCanvas()->screenImage(), refCanvas);
}

QTEST_MAIN(TestFrmBearbeitung)
#include "test_frmbearbeitung.moc"
