// The editor window driven as a user does: layout and menus, the tool state
// machine, shapes in the result view and the working picture, accept, cancel
// and reset, the sliders, and the photo file that is never written.
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "imaging/PixelBuffers.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

const QRgb Red = qRgb(255, 0, 0);
const QRgb White = qRgb(255, 255, 255);
const QRgb Yellow = qRgb(255, 255, 0);

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The canvas point of pixel (x, y) of its drawing area, as the widget sees it (2-pixel border).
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

} // namespace

class TestFrmBearbeitung : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutCaptionsAndMenus();
    void loadShowsWholePictureStretchedOnBothViews();
    void openEditorNeedsAPicture();
    void toolChosenTwiceLeavesFirstObjectUndrawn();
    void clickSelectsTopmostAndEmptyClickDeselects();
    void shapeSelectedBeforeChoosingAToolStaysYellow();
    void resetWhileArmedKeepsTheToolObject();
    void colourSubmenuChecksWhite();
    void penWidthAndColourMenus();
    void rectangleFilledOrOutline_data();
    void rectangleFilledOrOutline();
    void lineWidthCarriesOverToRectangles();
    void acceptWritesSlotFileAndLeavesPhotoUntouched();
    void acceptFailureKeepsTheEditorOpen();
    void cancelChangesNothing();
    void resetReturnsToSlotPictureAndStartValues();
    void sliderSetsKernelParameters_data();
    void sliderSetsKernelParameters();
    void sliderRunsOncePerEvent();
    void shapesSurviveSliderChanges();
    void withoutBuffersColourSlidersDoNothing();
    void loadErrorIsReported();
    void twoEditorsOnOneSlot();

private:
    frmBearbeitung* openEditor(int slot = 0);
    void drag(frmBearbeitung* e, QPoint from, QPoint to);
    void click(frmBearbeitung* e, QPoint at);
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

frmBearbeitung* TestFrmBearbeitung::openEditor(int slot)
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_main->OpenEditor(slot);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmBearbeitung*>(w); e && !before.contains(w)) {
            if (!QTest::qWaitForWindowExposed(e))
                return nullptr;
            return e;
        }
    return nullptr;
}

void TestFrmBearbeitung::drag(frmBearbeitung* e, QPoint from, QPoint to)
{
    QTest::mousePress(e->picMyCanvas, Qt::LeftButton, {}, onCanvas(from.x(), from.y()));
    QTest::mouseMove(e->picMyCanvas, onCanvas((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    QTest::mouseMove(e->picMyCanvas, onCanvas(to.x(), to.y()));
    QTest::mouseRelease(e->picMyCanvas, Qt::LeftButton, {}, onCanvas(to.x(), to.y()));
}

void TestFrmBearbeitung::click(frmBearbeitung* e, QPoint at)
{
    QTest::mouseClick(e->picMyCanvas, Qt::LeftButton, {}, onCanvas(at.x(), at.y()));
}

void TestFrmBearbeitung::layoutCaptionsAndMenus()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Bild bearbeiten"));
    QVERIFY(!e->isModal());
    QCOMPARE(e->font().family(), QStringLiteral("Trebuchet MS"));
    QCOMPARE(e->lblOriginal->text(), QStringLiteral("Originalbild:"));
    QCOMPARE(e->Label1->text(), QStringLiteral("Ergebnis:"));
    QCOMPARE(e->picMyCanvas->geometry(), twips::toPx(120, 360, 5985, 4935));
    QCOMPARE(e->PicErgebnis->geometry(), twips::toPx(6240, 360, 5985, 4935));
    QCOMPARE(e->FramSettings->geometry(), twips::toPx(120, 5400, 4455, 1800));
    QCOMPARE(e->HScrollColor->geometry(), twips::toPx(1050, 780, 2880, 330));
    QCOMPARE(e->cmdOk->geometry(), twips::toPx(8040, 6720, 1335, 375));
    QCOMPARE(e->lblPicture(0)->text(), QStringLiteral("Kontrast"));
    QCOMPARE(e->lblPicture(1)->text(), QStringLiteral("Farbe"));
    QCOMPARE(e->lblPicture(2)->text(), QStringLiteral("Sättigung"));
    QCOMPARE(e->cmdOk->text(), QStringLiteral("Ü&bernehmen"));
    QCOMPARE(e->cmdReset->text(), QStringLiteral("Z&urücksetzen"));
    QCOMPARE(e->cmdAbbrechen->text(), QStringLiteral("&Abbrechen"));
    QCOMPARE(e->lblHinweis->text(),
             QStringLiteral("Hinweis: Alle Änderungen, die Sie hier vornehmen, werden nur für den Ausdruck "
                            "verwendet und verändern nicht das Original."));
    QVERIFY(e->lblHinweis->wordWrap());
    QVERIFY(e->PicBearbeitung->isHidden());
    QVERIFY(e->ImgHidden->isHidden());

    QCOMPARE(e->mnuObjects->title(), QStringLiteral("&Auswahl"));
    QCOMPARE(e->mnuObject(0)->text(), QStringLiteral("&Rechteck"));
    QCOMPARE(e->mnuObject(1)->text(), QStringLiteral("&Kreis"));
    QVERIFY(!e->mnuObject(1)->isVisible());
    QCOMPARE(e->mnuObject(2)->text(), QStringLiteral("&Linie"));
    QCOMPARE(e->mnuAttributes->title(), QStringLiteral("&Eigenschaften"));
    QVERIFY(e->mnuAttributes->menuAction()->isEnabled());
    QCOMPARE(e->mnuDrawW->title(), QStringLiteral("&Strichstärke"));
    QCOMPARE(e->mnuAttribute2->title(), QStringLiteral("&Farbe"));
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
    QCOMPARE(e->strPenColor, QStringLiteral("0"));
    QCOMPARE(e->intPenWidth, qint16(10));

    QScrollBar* c = e->HScrollBrightness;
    QCOMPARE(QList<int>({c->minimum(), c->maximum(), c->value(), c->singleStep(), c->pageStep()}),
             QList<int>({0, 100, 50, 1, 10}));
    for (QScrollBar* s : {e->HScrollColor, e->HScrollSaturation})
        QCOMPARE(QList<int>({s->minimum(), s->maximum(), s->value(), s->singleStep(), s->pageStep()}),
                 QList<int>({0, 32767, 0, 1, 1}));
    QVERIFY(e->BuffersReady);
    QCOMPARE(e->numSlot, qint16(0));
    QVERIFY(m_messages.isEmpty());
}

void TestFrmBearbeitung::loadShowsWholePictureStretchedOnBothViews()
{
    // A wide picture, left half red and right half blue, fills both drawing areas.
    QImage wide(600, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            wide.setPixel(x, y, Red);
    putPhoto(1, wide);
    frmBearbeitung* e = openEditor(1);
    QVERIFY(e);
    const QSize area = e->picMyCanvas->areaPixels();
    QCOMPARE(e->ImgHidden->size(), area);
    QCOMPARE(e->PicBearbeitung->areaPixels(), QSize(600, 100));
    for (PictureBox* view : {e->picMyCanvas, e->PicErgebnis}) {
        const QImage img = view->image();
        QCOMPARE(img.size(), area);
        QCOMPARE(img.pixel(1, 1), Red);
        QCOMPARE(img.pixel(area.width() - 2, area.height() - 2), qRgb(0, 0, 255));
    }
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
    const auto first = e->objCurrent;
    QCOMPARE(e->picMyCanvas->cursor().shape(), Qt::CrossCursor);
    e->mnuObject(2)->trigger();
    QCOMPARE(e->colObjects.size(), 2);
    QCOMPARE(e->strTool, QStringLiteral("line"));
    drag(e, QPoint(50, 60), QPoint(150, 60));
    QCOMPARE(e->colObjects.size(), 2);
    QCOMPARE(first->ObjType, 3);
    QCOMPARE(first->X2, 0.0f);
    QVERIFY(!first->Selected);
    const auto line = e->colObjects[1];
    QVERIFY(line->Selected);
    QCOMPARE(line->X1, float(50 * twips::perPixelX()));
    QCOMPARE(line->X2, float(150 * twips::perPixelX()));
    QCOMPARE(e->picMyCanvas->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!e->bolDrawing);
    // The yellow line on the canvas; the bare picture in its persistent image.
    QCOMPARE(e->picMyCanvas->screenImage().pixel(100, 60), Yellow);
    QCOMPARE(e->picMyCanvas->image().pixel(100, 60), White);
}

void TestFrmBearbeitung::clickSelectsTopmostAndEmptyClickDeselects()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(20, 20), QPoint(120, 120));
    const auto lower = e->objCurrent;
    e->mnuObject(0)->trigger();
    drag(e, QPoint(80, 80), QPoint(200, 200));
    const auto upper = e->objCurrent;

    click(e, QPoint(300, 300)); // nothing there
    QVERIFY(!e->objCurrent);
    QVERIFY(!upper->Selected);
    QVERIFY(!e->mnuAttributes->menuAction()->isEnabled());

    click(e, QPoint(100, 100)); // in the overlap: the one drawn last
    QCOMPARE(e->objCurrent, upper);
    QVERIFY(e->mnuAttributes->menuAction()->isEnabled());
    QCOMPARE(e->picMyCanvas->screenImage().pixel(200, 150), Yellow);

    click(e, QPoint(30, 30));
    QCOMPARE(e->objCurrent, lower);
    QVERIFY(lower->Selected);
    QVERIFY(!upper->Selected);
    QCOMPARE(e->picMyCanvas->screenImage().pixel(200, 150), qRgb(0, 0, 0));
}

void TestFrmBearbeitung::shapeSelectedBeforeChoosingAToolStaysYellow()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(20, 20), QPoint(60, 60));
    const auto first = e->objCurrent;
    e->mnuObject(2)->trigger();
    drag(e, QPoint(100, 150), QPoint(250, 150));
    QVERIFY(first->Selected);
    QCOMPARE(e->picMyCanvas->screenImage().pixel(40, 20), Yellow);
}

void TestFrmBearbeitung::resetWhileArmedKeepsTheToolObject()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuObject(0)->trigger();
    const auto armed = e->objCurrent;
    QTest::mouseClick(e->cmdReset, Qt::LeftButton);
    QVERIFY(e->colObjects.isEmpty());
    QCOMPARE(e->objCurrent, armed);
    QCOMPARE(e->strTool, QStringLiteral("rectangle"));
    drag(e, QPoint(30, 30), QPoint(90, 90));
    QCOMPARE(e->colObjects.size(), 1);
    QCOMPARE(e->colObjects[0], armed);
    QVERIFY(armed->Selected);
    QCOMPARE(e->picMyCanvas->screenImage().pixel(60, 30), Yellow);
}

void TestFrmBearbeitung::colourSubmenuChecksWhite()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    emit e->mnuAttribute2->aboutToShow(); // no current object: nothing changes
    QVERIFY(e->mnuColor(0)->isChecked());
    QVERIFY(e->mnuDrawWidth(4)->isChecked());

    e->mnuColor(2)->trigger(); // red pen
    e->mnuObject(2)->trigger();
    emit e->mnuAttribute2->aboutToShow();
    for (int i = 0; i < 14; ++i)
        QVERIFY(!e->mnuDrawWidth(i)->isChecked());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(e->mnuColor(i)->isChecked(), i == 1);
    QCOMPARE(e->strPenColor, QStringLiteral("255")); // the pen colour in force is unchanged
}

void TestFrmBearbeitung::penWidthAndColourMenus()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->mnuDrawWidth(0)->trigger();
    QCOMPARE(e->intPenWidth, qint16(30));
    e->mnuDrawWidth(13)->trigger();
    QCOMPARE(e->intPenWidth, qint16(1));
    e->mnuDrawWidth(13)->trigger(); // chosen again: stays checked
    for (int i = 0; i < 14; ++i)
        QCOMPARE(e->mnuDrawWidth(i)->isChecked(), i == 13);
    e->mnuColor(4)->trigger();
    QCOMPARE(e->strPenColor, QStringLiteral("16711680"));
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
    const QImage working = e->PicBearbeitung->image();
    QCOMPARE(working.size(), QSize(790, 650));
    QCOMPARE(working.pixel(300, 250), filled ? Red : White); // centre
    QCOMPARE(working.pixel(300, 200), Red);                  // top edge
    QCOMPARE(working.pixel(400, 250), Red);                  // right edge
    QCOMPARE(working.pixel(300, 198), White);                // pen width 1
    QCOMPARE(working.pixel(402, 250), White);
    const QImage result = e->PicErgebnis->image();
    QCOMPARE(result.pixel(150, 125), filled ? Red : White);
    QCOMPARE(result.pixel(150, 100), Red);
    QCOMPARE(result.pixel(150, 98), White);
    // The canvas: a yellow 1-pixel outline over the bare picture.
    QCOMPARE(e->picMyCanvas->screenImage().pixel(150, 100), Yellow);
    QCOMPARE(e->picMyCanvas->screenImage().pixel(150, 125), White);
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
    QCOMPARE(e->PicBearbeitung->image().pixel(80, 40), Red);
    QCOMPARE(e->PicBearbeitung->image().pixel(80, 60), White);
    e->mnuObject(0)->trigger();
    drag(e, QPoint(200, 250), QPoint(300, 150)); // upwards: outline only
    const QImage result = e->PicErgebnis->image();
    QCOMPARE(result.pixel(250, 150 - 15), Red);
    QCOMPARE(result.pixel(250, 150 + 14), Red);
    QCOMPARE(result.pixel(250, 150 - 16), White);
    QCOMPARE(result.pixel(250, 200), White);
    QCOMPARE(e->PicBearbeitung->image().pixel(500, 300 + 14), Red);
    QCOMPARE(e->PicBearbeitung->image().pixel(500, 300 + 16), White);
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
    e->HScrollBrightness->setValue(92);
    QTest::mouseClick(e->cmdOk, Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    QVERIFY(m_messages.isEmpty());

    const QString slotFile = m_main->SlotTempFile(0);
    const LoadResult saved = LoadPicture(slotFile);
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
    QTest::mouseClick(e->cmdOk, Qt::LeftButton);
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
    e->HScrollColor->setValue(5000);
    QTest::mouseClick(e->cmdAbbrechen, Qt::LeftButton);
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
    e->HScrollBrightness->setValue(80);
    QTest::mouseClick(e->cmdReset, Qt::LeftButton);

    QVERIFY(e->colObjects.isEmpty());
    QVERIFY(e->finishedShapes().isEmpty());
    QCOMPARE(e->HScrollBrightness->value(), 50);
    QCOMPARE(e->HScrollColor->value(), 0);
    QCOMPARE(e->HScrollSaturation->value(), 0);
    QVERIFY(e->BuffersReady);
    // The contrast slider went back to 50 and ran once more on the loaded picture.
    const QImage expected = kernelResult(slotPixels, [](PixelBuffers& b) { ApplyContrast(b, 50); });
    QCOMPARE(e->PicBearbeitung->image(), expected);
    // The slot's own picture was never written.
    QCOMPARE(m_main->Pic(0)->picture().image(), slotPixels);
    QCOMPARE(e->strPenColor, QStringLiteral("255"));
    QVERIFY(e->mnuColor(2)->isChecked());
}

void TestFrmBearbeitung::sliderSetsKernelParameters_data()
{
    QTest::addColumn<int>("slider"); // 0 contrast, 1 colour, 2 saturation
    QTest::addColumn<int>("value");
    QTest::newRow("contrast 0") << 0 << 0;
    QTest::newRow("contrast 100") << 0 << 100;
    QTest::newRow("colour 1") << 1 << 1;
    QTest::newRow("colour 20000") << 1 << 20000;
    QTest::newRow("colour 32767") << 1 << 32767;
    QTest::newRow("saturation 1") << 2 << 1;
    QTest::newRow("saturation 32767") << 2 << 32767;
}

void TestFrmBearbeitung::sliderSetsKernelParameters()
{
    // Kontrast passes its value; Farbe 6 × value / 32767; Sättigung value / 32767.
    QFETCH(int, slider);
    QFETCH(int, value);
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xFF));
    putPhoto(0, photo);
    const QImage loaded = m_main->Pic(0)->picture().image().copy();
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    QScrollBar* bars[] = {e->HScrollBrightness, e->HScrollColor, e->HScrollSaturation};
    bars[slider]->setValue(value);
    QImage expected;
    if (slider == 0)
        expected = kernelResult(loaded, [value](PixelBuffers& b) { ApplyContrast(b, value); });
    else if (slider == 1)
        expected = kernelResult(loaded, [value](PixelBuffers& b) {
            ApplyHueSaturation(b, float(6.0 * value / 32767.0), -1, -1);
        });
    else
        expected = kernelResult(loaded, [value](PixelBuffers& b) {
            ApplyHueSaturation(b, -1, float(double(value) / 32767.0), -1);
        });
    QCOMPARE(e->PicBearbeitung->image(), expected);
    QVERIFY(e->ImgHidden->picture().sameObject(e->PicBearbeitung->picture()));
}

void TestFrmBearbeitung::sliderRunsOncePerEvent()
{
    // Each value change runs the handler once, while the thumb is dragged too;
    // releasing a dragged thumb runs it once more.
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    auto runs = [e] { return e->PicBearbeitung->picture().generation(); };
    QScrollBar* bar = e->HScrollSaturation;
    quint64 start = runs();
    bar->setValue(100);
    QCOMPARE(runs(), start + 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(runs(), start + 2);
    QVERIFY(!e->PicErgebnis->fastScaling());

    start = runs();
    bar->setSliderDown(true);
    bar->setSliderPosition(200);
    QCOMPARE(runs(), start + 1);
    QVERIFY(e->PicErgebnis->fastScaling());
    bar->setSliderPosition(300);
    QCOMPARE(runs(), start + 2);
    bar->setSliderDown(false);
    QCOMPARE(runs(), start + 3);
    QVERIFY(!e->PicErgebnis->fastScaling());
    QCOMPARE(bar->value(), 300);

    start = runs();
    bar->setSliderDown(true); // pressed and released without moving
    bar->setSliderDown(false);
    QCOMPARE(runs(), start);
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

    e->HScrollBrightness->setValue(100);
    e->HScrollColor->setValue(9000);
    const QImage adjusted = kernelResult(
        loaded, [](PixelBuffers& b) { ApplyHueSaturation(b, float(6.0 * 9000 / 32767.0), -1, -1); });
    const QImage working = e->PicBearbeitung->image();
    QCOMPARE(working.pixel(300, 250), Red);
    QCOMPARE(working.pixel(600, 500), qRgb(0, 0, 255));
    QCOMPARE(working.pixel(600, 503), qRgb(0, 0, 255)); // 9 pixels wide at full size
    QCOMPARE(working.pixel(600, 507), adjusted.pixel(600, 507));
    QCOMPARE(working.pixel(10, 10), adjusted.pixel(10, 10));
    const QImage result = e->PicErgebnis->image();
    QCOMPARE(result.pixel(150, 125), Red);
    QCOMPARE(result.pixel(200, 253), qRgb(0, 0, 255)); // 9 pixels wide on the view as well
    QVERIFY(result.pixel(10, 10) != loaded.pixel(10, 10));

    QTest::mouseClick(e->cmdOk, Qt::LeftButton);
    QTRY_VERIFY(e.isNull());
    const LoadResult saved = LoadPicture(m_main->SlotTempFile(0));
    QVERIFY(saved.ok());
    QCOMPARE(saved.picture.image().pixel(300, 250), Red);
    QCOMPARE(saved.picture.image().pixel(10, 10), adjusted.pixel(10, 10));
}

void TestFrmBearbeitung::withoutBuffersColourSlidersDoNothing()
{
    frmBearbeitung* e = openEditor();
    QVERIFY(e);
    e->BuffersReady = false;
    const quint64 generation = e->PicBearbeitung->picture().generation();
    const QImage result = e->PicErgebnis->image();
    e->HScrollColor->setValue(3000);
    e->HScrollSaturation->setValue(3000);
    QCOMPARE(e->PicBearbeitung->picture().generation(), generation);
    QCOMPARE(e->PicErgebnis->image(), result);
    e->HScrollBrightness->setValue(10); // repaints the result view all the same
    QCOMPARE(e->PicBearbeitung->picture().generation(), generation);
    QVERIFY(e->ImgHidden->picture().sameObject(e->PicBearbeitung->picture()));
}

void TestFrmBearbeitung::loadErrorIsReported()
{
    auto* e = new frmBearbeitung(m_main.get());
    e->Aufruf(7); // no such slot: nothing to paint
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QStringLiteral("Es ist ein Fehler aufgetreten !"));
    QCOMPARE(m_messages[0].icon, MsgIcon::Warning);
    QCOMPARE(m_messages[0].caption, m_main->AppTitle);
    QVERIFY(e->isVisible());
    QVERIFY(!e->BuffersReady);
    e->HScrollColor->setValue(10); // nothing to adjust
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
    QVERIFY(b->colObjects.isEmpty());
    QCOMPARE(b->PicBearbeitung->image().pixel(300, 250), White);
    QTest::mouseClick(a->cmdOk, Qt::LeftButton);
    QTRY_VERIFY(a.isNull());
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), Red);
    QTest::mouseClick(b->cmdOk, Qt::LeftButton); // accepted last: its picture wins
    QTRY_VERIFY(b.isNull());
    QCOMPARE(m_main->Pic(0)->picture().image().pixel(300, 250), White);
}

QTEST_MAIN(TestFrmBearbeitung)
#include "test_frmbearbeitung.moc"
