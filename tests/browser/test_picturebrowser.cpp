// The picture browser in the real main window: opening folders, the grid the
// reading builds, thumbnail clicks into the preview slots, swap, pointer and
// scrolling, driven with mouse events.
#include "ExifJpegFixture.h"
#include "app/frmThumb.h"
#include "browser/FolderReader.h"
#include "browser/PictureBrowser.h"
#include "browser/ThumbnailGeometry.h"
#include "browser/ThumbnailGrid.h"
#include "print/PrintPage.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/FolderWatcher.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"
#include "work/Work.h"

#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <algorithm>

#include <ftw.h>
#include <stdio.h>

using namespace fixture;

class TestPictureBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startState();
    void openFolderReadsGrid();
    void progressWindow();
    void folderWithoutPictures();
    void cancelChangesNothing();
    void secondFolderWithFewerFiles();
    void clickAlternation_data();
    void clickAlternation();
    void clickReplacesTypedText();
    void clickOnVanishedFileKeepsSlot();
    void swap_data();
    void swap();
    void setPicImage();
    void handPointer();
    void scrollMovesGrid();
    void dragOverUpperPicture();
    void embeddedThumbnailCheckedAgainstThePhoto_data();
    void embeddedThumbnailCheckedAgainstThePhoto();
    void refreshTurnsToWhatIsInView();
    void slowDecodeNeverLeavesAStalePicture_data();
    void slowDecodeNeverLeavesAStalePicture();
    void doubleClickDecodesThePhotoOnce();
    void printWaitsForTheFullSizeWithoutBlocking_data();
    void printWaitsForTheFullSizeWithoutBlocking();
    void clickQueuedDuringThePrintQuestionWaitsForThePage();
    void brokenFiles_data();
    void brokenFiles();
    void longNamesEndInAnEllipsis();
    void folderRemovedWhileOpen_data();
    void folderRemovedWhileOpen();
    void folderRemovedWhileRead();
    void folderDialogStart();
    void layoutAtWindowSizes_data();
    void layoutAtWindowSizes();

private:
    // A window on a temporary settings file and slot folder.
    std::unique_ptr<frmThumb> makeWindow();
    // A folder `name` with `count` pictures "Bild 1.png" … (in their colours) and extra files.
    QString makeFolder(const QString& name, int count, const QStringList& extra = {});
    void openFolder(frmThumb& w, const QString& folder);
    QPoint thumbCentre(frmThumb& w, int i) const;
    void click(frmThumb& w, int i);
    // A double-click as the window system delivers it: press, release, press, double-click, release.
    void doubleClick(frmThumb& w, int i);
    // The pointer moves to `pos` of the grid, without buttons.
    void moveTo(frmThumb& w, QPoint pos);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QList<MsgBoxCall> m_messages;
};

static QColor colourOf(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200, 220);
}

void TestPictureBrowser::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        return MsgResult::Ok;
    });
}

void TestPictureBrowser::cleanup()
{
    SetMsgBoxHandler({});
    SetProgramPointer(PointerKind::Default);
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<frmThumb> TestPictureBrowser::makeWindow()
{
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

QString TestPictureBrowser::makeFolder(const QString& name, int count, const QStringList& extra)
{
    const QString folder = m_dir->filePath(name);
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i)
        filled(48, 36, colourOf(i)).save(folder + QString("/Bild %1.png").arg(i));
    for (const QString& e : extra)
        writeFile(folder + "/" + e, "kein Bild");
    return folder;
}

void TestPictureBrowser::openFolder(frmThumb& w, const QString& folder)
{
    w.folderHook = [folder](const QString&) { return folder; };
    w.toolButton(1)->trigger();
}

QPoint TestPictureBrowser::thumbCentre(frmThumb& w, int i) const
{
    const QRect r = w.grid->thumbnailRect(i);
    return twips::toPx(r.x(), r.y(), r.width(), r.height()).center();
}

void TestPictureBrowser::click(frmThumb& w, int i)
{
    QTest::mouseClick(w.grid, Qt::LeftButton, Qt::NoModifier, thumbCentre(w, i));
}

void TestPictureBrowser::doubleClick(frmThumb& w, int i)
{
    QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       w.grid->mapTo(&w, thumbCentre(w, i)));
}

void TestPictureBrowser::moveTo(frmThumb& w, QPoint pos)
{
    // The window system reports no move to where the pointer already is (a
    // window of an earlier test may have left it there): step beside it first.
    QTest::mouseMove(w.windowHandle(), w.grid->mapTo(&w, pos) + QPoint(0, 1));
    QTest::mouseMove(w.windowHandle(), w.grid->mapTo(&w, pos));
}

void TestPictureBrowser::startState()
{
    // The empty grid says how to open a folder instead of showing a blank thumbnail.
    auto w = makeWindow();
    QVERIFY(w->grid);
    QCOMPARE(w->grid->thumbnailCount(), 1);
    QVERIFY(!w->grid->thumbnailVisible(0));
    QVERIFY(!w->grid->captionVisible(0));
    QCOMPARE(w->grid->hintText(), QString("Strg+O: Ordner mit Bildern öffnen"));
    QCOMPARE(w->grid->pictures().size(), 0);
    QCOMPARE(w->VScroll1->maximum(), 0);
    QVERIFY(!w->bolLowerNext);
    // A click on the empty thumbnail 0 before any reading changes no slot.
    click(*w, 0);
    QVERIFY(!w->slotHoldsPicture(0));
}

void TestPictureBrowser::openFolderReadsGrid()
{
    // 13 pictures and one file that is no picture: 14 places, in file-manager order.
    auto w = makeWindow();
    const QString folder = makeFolder("Schäden", 13, {"Bild 5a.jpg"});
    w->PrintCounter = 4;
    openFolder(*w, folder);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(w->settings().get("LastPath", ""), folder);
    QCOMPARE(w->PrintCounter, qint16(0));
    ThumbnailGrid* g = w->grid;
    QCOMPARE(g->pictures().size(), 14);
    QCOMPARE(g->thumbnailCount(), 14);
    QCOMPARE(g->pictures()[0].caption, QString("Bild 1.png"));
    QCOMPARE(g->pictures()[5].caption, QString("Bild 5a.jpg"));
    QCOMPARE(g->pictures()[13].caption, QString("Bild 13.png"));
    QCOMPARE(g->pictures()[9].path, folder + "/Bild 9.png");
    QVERIFY(g->thumbnailImage(5).isNull()); // no picture, but its place and caption
    QVERIFY(g->thumbnailVisible(5));
    QCOMPARE(g->captionText(5), QString("Bild 5a.jpg"));
    // Made in the picture's proportions, as large as the box allows.
    const QImage first = g->thumbnailImage(0);
    QVERIFY(first.width() == g->thumbnailBoxPx().width() || first.height() == g->thumbnailBoxPx().height());
    QVERIFY(first.width() <= g->thumbnailBoxPx().width() && first.height() <= g->thumbnailBoxPx().height());
    QCOMPARE(g->thumbnailImage(13).pixelColor(10, 10).hue() / 10, colourOf(13).hue() / 10);
    // Geometry to the twip.
    QCOMPARE(g->thumbnailRect(0), QRect(30, 150, 2040, 1515));
    QCOMPARE(g->captionRect(0), QRect(465, 1765, 1200, 270));
    QCOMPARE(g->thumbnailRect(4), QRect(2170, 2035, 2040, 1515));
    QCOMPARE(g->captionRect(4), QRect(2680, 3650, 1200, 270));
    QCOMPARE(g->thumbnailRect(12), QRect(30, 150 + 4 * 1885, 2040, 1515));
    QCOMPARE(g->captionRect(12), QRect(540, 1765 + 4 * 1885, 1200, 270));
    QCOMPARE(g->thumbnailRect(13), QRect(2170, 150 + 4 * 1885, 2040, 1515));
    QCOMPARE(g->captionRect(13), QRect(2680, 1765 + 4 * 1885, 1200, 270));
    // Grid values, scroll bar and status panels.
    QCOMPARE(w->GridContentHeight, 5 * 1885);
    const mainlayout::Input in = w->layoutInput();
    const mainlayout::GridScroll s = mainlayout::gridScroll(in.SH, in.SB, in.TB, 5 * 1885);
    QCOMPARE(w->GridViewHeight, s.GridViewHeight);
    QCOMPARE(w->VScroll1->maximum(), s.scrollMaximum);
    QCOMPARE(w->VScroll1->singleStep(), 1);
    QCOMPARE(w->VScroll1->pageStep(), 10);
    QCOMPARE(w->panel(6)->text(), QString("14"));
    QCOMPARE(w->panel(7)->text(), folder);
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
    QVERIFY(!w->findChild<QWidget*>("frmStatus") || !w->findChild<QWidget*>("frmStatus")->isVisible());
    // Clicking the thumbnail that is no picture changes nothing and ends nothing.
    click(*w, 5);
    QVERIFY(!w->slotHoldsPicture(0));
    click(*w, 6);
    QVERIFY(w->slotHoldsPicture(1));
    QCOMPARE(w->txtPic(1)->text(), QString("Bild 6.png"));
}

// Records the captions the progress window shows, and the pointer meanwhile.
class TitleRecorder : public QObject
{
public:
    QStringList titles;
    QList<int> maxima;
    QList<QPoint> centres; // the progress window's outer centre at each caption
    bool busyThroughout = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange && watched->objectName() == "frmStatus") {
            auto* window = static_cast<QWidget*>(watched);
            titles << window->windowTitle();
            centres << window->frameGeometry().center();
            if (auto* bar = window->findChild<QProgressBar*>("PBar"))
                maxima << bar->maximum();
            busyThroughout = busyThroughout && CurrentProgramPointer() == PointerKind::Busy;
        }
        return false;
    }
};

void TestPictureBrowser::progressWindow()
{
    // "Bild i von n" for every file, under the busy pointer; the window goes at the end.
    auto w = makeWindow();
    w->resize(700, 500); // the progress window is centred over the main window, which fits on the screen
    TitleRecorder recorder;
    qApp->installEventFilter(&recorder);
    openFolder(*w, makeFolder("siebzehn", 17));
    qApp->removeEventFilter(&recorder);
    const QPoint off = recorder.centres.last() - w->frameGeometry().center(); // centres round apart
    QVERIFY(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2);
    QCOMPARE(recorder.titles.size(), 18); // the designed caption, then one per file
    QCOMPARE(recorder.titles[0], QString("Verzeichnisstruktur einlesen ..."));
    QCOMPARE(recorder.titles[3], QString("Verzeichnisstruktur einlesen ... Bild 3 von 17"));
    QCOMPARE(recorder.titles[17], QString("Verzeichnisstruktur einlesen ... Bild 17 von 17"));
    QCOMPARE(recorder.maxima.last(), 16);
    QVERIFY(recorder.busyThroughout);
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
    QVERIFY(!w->findChild<QWidget*>("frmStatus"));
    // A single picture: the progress range 0 to 0 is accepted.
    recorder.titles.clear();
    qApp->installEventFilter(&recorder);
    openFolder(*w, makeFolder("eins", 1));
    qApp->removeEventFilter(&recorder);
    QCOMPARE(recorder.titles.last(), QString("Verzeichnisstruktur einlesen ... Bild 1 von 1"));
    QCOMPARE(recorder.maxima.last(), 0);
}

void TestPictureBrowser::folderWithoutPictures()
{
    // The message, and the previous folder stays on show; LastPath points at the new one.
    auto w = makeWindow();
    const QString first = makeFolder("eins", 2);
    openFolder(*w, first);
    click(*w, 0);
    QVERIFY(w->slotHoldsPicture(0));
    w->PrintCounter = 3;
    const QString empty = makeFolder("leer", 0, {"notiz.txt"});
    openFolder(*w, empty);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text,
             QString("Keine Bilder gefunden, oder Einlesen der Ordnerstruktur abgebrochen!"));
    QCOMPARE(m_messages[0].icon, MsgIcon::Information);
    QCOMPARE(m_messages[0].caption, QString("Pictavon - Hinweis"));
    QCOMPARE(w->settings().get("LastPath", ""), empty);
    QCOMPARE(w->File.path(), empty);
    QCOMPARE(w->PrintCounter, qint16(3));
    QCOMPARE(w->grid->pictures().size(), 2);
    QVERIFY(w->slotHoldsPicture(0));
    QCOMPARE(w->panel(7)->text(), first);
}

void TestPictureBrowser::cancelChangesNothing()
{
    // No LastPath: the dialog starts at "/"; a cancel changes nothing and says nothing.
    auto w = makeWindow();
    const QString folder = makeFolder("eins", 2);
    openFolder(*w, folder);
    QString started;
    w->folderHook = [&started](const QString& start) {
        started = start;
        return QString();
    };
    w->OpenFolderCommand();
    QCOMPARE(started, folder);
    QCOMPARE(w->settings().get("LastPath", ""), folder);
    QCOMPARE(w->File.path(), folder);
    QCOMPARE(w->grid->pictures().size(), 2);
    QVERIFY(m_messages.isEmpty());
    // A fresh window without LastPath starts in the pictures or the home folder and, cancelled, stores
    // nothing.
    w.reset();
    m_settings->remove("Settings/LastPath");
    auto fresh = makeWindow();
    fresh->folderHook = [&started](const QString& start) {
        started = start;
        return QString();
    };
    fresh->OpenFolderCommand();
    QCOMPARE(started, browser::FolderDialogStart(QString()));
    fresh->close();
    m_settings->sync();
    QCOMPARE(fresh->settings().get("LastPath", "(nichts)"), QString("(nichts)"));
    QVERIFY(m_messages.isEmpty());
}

void TestPictureBrowser::secondFolderWithFewerFiles()
{
    // Thumbnails beyond the new count are removed; their captions stay hidden.
    auto w = makeWindow();
    openFolder(*w, makeFolder("viele", 7));
    click(*w, 2);
    click(*w, 3);
    QVERIFY(w->slotHoldsPicture(0) && w->slotHoldsPicture(1));
    w->txtPic(0)->setText("Riss in der Wand");
    openFolder(*w, makeFolder("wenige", 2));
    QCOMPARE(w->grid->thumbnailCount(), 2);
    QCOMPARE(w->grid->pictures().size(), 2);
    QCOMPARE(w->grid->captionCount(), 7);
    for (int i = 2; i < 7; ++i)
        QVERIFY(!w->grid->captionVisible(i));
    QVERIFY(w->grid->captionVisible(1));
    QCOMPARE(w->grid->captionText(1), QString("Bild 2.png"));
    // The slots are emptied with their descriptions (one undo step brings both
    // back); the alternation stays.
    QVERIFY(!w->slotHoldsPicture(0) && !w->slotHoldsPicture(1));
    QCOMPARE(w->txtPic(0)->text(), QString());
    w->session().undoStack().undo();
    QCOMPARE(w->txtPic(0)->text(), QString("Riss in der Wand"));
    QVERIFY(w->slotHoldsPicture(0) && w->slotHoldsPicture(1));
    w->session().undoStack().redo();
    QVERIFY(!w->slotHoldsPicture(0) && !w->slotHoldsPicture(1));
    QCOMPARE(w->GridContentHeight, 1885);
    QCOMPARE(w->VScroll1->maximum(), 0);
    // A click where the third thumbnail was hits nothing now.
    const bool lower = w->bolLowerNext;
    QTest::mouseClick(w->grid, Qt::LeftButton, Qt::NoModifier, twips::toPx(4310, 150, 2040, 1515).center());
    QCOMPARE(w->bolLowerNext, lower);
}

void TestPictureBrowser::clickAlternation_data()
{
    QTest::addColumn<QString>("actions"); // c<k> click, d<k> double-click, separated by spaces
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<bool>("lowerNext");
    QTest::newRow("first click fills the upper slot") << "c1"
                                                      << "Bild 2.png"
                                                      << "" << true;
    QTest::newRow("second click the lower, same thumbnail") << "c0 c0"
                                                            << "Bild 1.png"
                                                            << "Bild 1.png" << false;
    QTest::newRow("third click the upper again") << "c0 c1 c2"
                                                 << "Bild 3.png"
                                                 << "Bild 2.png" << true;
    QTest::newRow("double-click with upper next: upper twice") << "d2"
                                                               << "Bild 3.png"
                                                               << "" << true;
    QTest::newRow("double-click with lower next: both") << "c0 d2"
                                                        << "Bild 3.png"
                                                        << "Bild 3.png" << false;
}

void TestPictureBrowser::clickAlternation()
{
    QFETCH(QString, actions);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(bool, lowerNext);
    auto w = makeWindow();
    openFolder(*w, makeFolder("klicks", 4));
    for (const QString& a : actions.split(' ')) {
        const int k = a.mid(1).toInt();
        if (a.startsWith('c'))
            click(*w, k);
        else
            doubleClick(*w, k);
    }
    QCOMPARE(w->txtPic(0)->text(), upper);
    QCOMPARE(w->txtPic(1)->text(), lower);
    QCOMPARE(w->slotHoldsPicture(0), !upper.isEmpty());
    QCOMPARE(w->slotHoldsPicture(1), !lower.isEmpty());
    QCOMPARE(w->bolLowerNext, lowerNext);
    // The slot holds the full picture loaded from the file, not the thumbnail.
    if (!upper.isEmpty()) {
        QCOMPARE(w->Pic(0)->picture().pixelSize(), QSize(48, 36));
        const int k = upper.section(' ', 1).section('.', 0, 0).toInt();
        QCOMPARE(w->Pic(0)->picture().image().pixel(5, 5), colourOf(k).rgb());
    }
}

void TestPictureBrowser::clickReplacesTypedText()
{
    auto w = makeWindow();
    openFolder(*w, makeFolder("text", 2));
    w->txtPic(0)->setText("eigene Beschreibung");
    click(*w, 1);
    QCOMPARE(w->txtPic(0)->text(), QString("Bild 2.png"));
}

void TestPictureBrowser::clickOnVanishedFileKeepsSlot()
{
    // A file deleted after the reading: the slot stays as it was, the program goes on.
    auto w = makeWindow();
    const QString folder = makeFolder("weg", 3);
    openFolder(*w, folder);
    click(*w, 0);
    const quintptr before = w->Pic(0)->picture().Handle();
    QVERIFY(QFile::remove(folder + "/Bild 2.png"));
    click(*w, 1); // lower slot: stays empty
    QVERIFY(!w->slotHoldsPicture(1));
    doubleClick(*w, 1);
    QCOMPARE(w->Pic(0)->picture().Handle(), before);
    QCOMPARE(w->txtPic(0)->text(), QString("Bild 1.png"));
}

void TestPictureBrowser::swap_data()
{
    QTest::addColumn<int>("clicks");
    QTest::newRow("one slot filled: nothing") << 1;
    QTest::newRow("two slots filled: exchanged") << 2;
}

void TestPictureBrowser::swap()
{
    QFETCH(int, clicks);
    auto w = makeWindow();
    openFolder(*w, makeFolder("tausch", 2));
    for (int i = 0; i < clicks; ++i)
        click(*w, i);
    if (clicks == 2)
        w->txtPic(1)->setText("unten");
    const quintptr upper = w->Pic(0)->picture().Handle();
    const quintptr lower = w->Pic(1)->picture().Handle();
    const QString upperText = w->txtPic(0)->text();
    const QString lowerText = w->txtPic(1)->text();
    const bool next = w->bolLowerNext;
    QTest::mouseClick(w->cmdTauschen, Qt::LeftButton);
    if (clicks == 2) {
        QCOMPARE(w->Pic(0)->picture().Handle(), lower);
        QCOMPARE(w->Pic(1)->picture().Handle(), upper);
        QCOMPARE(w->txtPic(0)->text(), QString("unten"));
        QCOMPARE(w->txtPic(1)->text(), upperText);
    } else {
        QCOMPARE(w->Pic(0)->picture().Handle(), upper);
        QCOMPARE(w->Pic(1)->picture().Handle(), lower);
        QCOMPARE(w->txtPic(0)->text(), upperText);
        QCOMPARE(w->txtPic(1)->text(), lowerText);
    }
    QCOMPARE(w->bolLowerNext, next);
}

void TestPictureBrowser::setPicImage()
{
    // The slot file is loaded into its slot; index 2 and a missing file change nothing.
    auto w = makeWindow();
    QVERIFY(SaveBitmapAsBmp(filled(20, 10, Qt::green), w->SlotTempFile(1)));
    w->SetPicImage(1);
    QCOMPARE(w->Pic(1)->picture().pixelSize(), QSize(20, 10));
    const quintptr held = w->Pic(1)->picture().Handle();
    w->SetPicImage(2);
    QCOMPARE(w->Pic(1)->picture().Handle(), held);
    QVERIFY(!w->slotHoldsPicture(0));
    w->SetPicImage(0); // no bild0.bmp
    QVERIFY(!w->slotHoldsPicture(0));
    QFile::remove(w->SlotTempFile(1));
    w->SetPicImage(1);
    QCOMPARE(w->Pic(1)->picture().Handle(), held);
}

void TestPictureBrowser::handPointer()
{
    // The hand inside a thumbnail; the arrow near its right and bottom edges and over the frame.
    auto w = makeWindow();
    openFolder(*w, makeFolder("zeiger", 2));
    const QRect r = twips::toPx(2170, 150, 2040, 1515);
    moveTo(*w, r.center());
    QTRY_COMPARE(CurrentProgramPointer(), PointerKind::Custom);
    QCOMPARE(w->LastHoverIndex, 1);
    moveTo(*w, QPoint(r.right() - 3, r.center().y()));
    QTRY_COMPARE(CurrentProgramPointer(), PointerKind::Default);
    moveTo(*w, QPoint(r.center().x(), r.bottom() - 3));
    QTRY_COMPARE(CurrentProgramPointer(), PointerKind::Default);
    moveTo(*w, twips::toPx(30, 150, 2040, 1515).center());
    QTRY_COMPARE(CurrentProgramPointer(), PointerKind::Custom);
    QCOMPARE(w->LastHoverIndex, 0);
    moveTo(*w, twips::toPx(2100, 1000, 10, 10).center()); // between two thumbnails
    QTRY_COMPARE(CurrentProgramPointer(), PointerKind::Default);
}

void TestPictureBrowser::scrollMovesGrid()
{
    // Each scroll value moves the grid up by 1515 twips from 200 below the command bar.
    auto w = makeWindow();
    openFolder(*w, makeFolder("scroll", 30));
    QVERIFY(w->VScroll1->maximum() > 2);
    const double TB = w->layoutInput().TB;
    w->VScroll1->setValue(2);
    QCOMPARE(w->frm->y(), twips::toPxY(TB + 200 - 2 * 1515));
    w->VScroll1->setValue(0);
    QCOMPARE(w->frm->y(), twips::toPxY(TB + 200));
    // The grid frame is tall enough for every row.
    QVERIFY(twips::fromPxY(w->frm->height()) >= 10 * 1885);
}

void TestPictureBrowser::dragOverUpperPicture()
{
    // A drag over the upper picture writes the caption of the thumbnail last hovered.
    auto w = makeWindow();
    QMimeData data;
    data.setText("Text");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Pic(0), &enter);
    QCOMPARE(w->panel(2)->text(), QString("Datei")); // before any hover: thumbnail 0
    openFolder(*w, makeFolder("ziehen", 3));
    moveTo(*w, thumbCentre(*w, 2));
    QTRY_COMPARE(w->LastHoverIndex, 2);
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->Pic(0), &move);
    QCOMPARE(w->panel(2)->text(), QString("Bild 3.png"));
    QCOMPARE(w->panel(4)->text(), QString());
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
}

void TestPictureBrowser::embeddedThumbnailCheckedAgainstThePhoto_data()
{
    QTest::addColumn<QByteArray>("software");
    QTest::addColumn<bool>("editedLater");
    QTest::newRow("stale, EXIF says straight from the camera") << QByteArray("Ver.1.0") << false;
    QTest::newRow("stale, EXIF says edited later") << QByteArray("GIMP 2.10") << true;
}

void TestPictureBrowser::embeddedThumbnailCheckedAgainstThePhoto()
{
    // An embedded thumbnail (red) that no longer shows its photo (blue), in 30
    // files. Where the EXIF data says the camera wrote the photo, the first
    // screen shows the embedded thumbnails at once; where a picture editor
    // wrote it, the first screen is decoded while the folder is read. Either
    // way every embedded thumbnail is only a stand-in until the photo, decoded
    // small in the background, replaces it: no grid keeps the stale one.
    QFETCH(QByteArray, software);
    QFETCH(bool, editedLater);
    auto w = makeWindow();
    const QString folder = m_dir->filePath("kamera");
    QDir().mkpath(folder);
    const QByteArray file =
        jpegWithExif(filled(640, 480, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, software);
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(folder + QString("/IMG_%1.JPG").arg(i, 4, 10, QChar('0')), file));
    // The box may be larger on a high-density screen; the embedded one is then only a stand-in.
    if (w->grid->devicePixelRatioF() > 1.0)
        QSKIP("embedded thumbnails are too small for this screen");
    QSemaphore permits; // the refresh waits until the stand-ins are seen
    Work::setGate(Work::gateAt(Checkpoint::ThumbnailTake, [&permits](const QString&) { permits.acquire(); }));
    const auto unhook = qScopeGuard([&permits] {
        permits.release(1000);
        ThumbnailRefiner::waitForAll();
        Work::setGate({});
    });
    QSignalSpy finished(w->grid, &ThumbnailGrid::refreshFinished);
    openFolder(*w, folder);
    QCOMPARE(w->grid->pictures().size(), 30);
    const auto [first, last] = w->grid->thumbnailsInView();
    QCOMPARE(first, 0);
    QVERIFY(last >= 2 && last < 27);
    auto colour = [&w](int i) { return w->grid->thumbnailImage(i).pixelColor(20, 20); };
    auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    auto isRed = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
    for (int i = 0; i <= last; ++i) {
        QCOMPARE(w->grid->thumbnailFromExif(i), !editedLater);
        QVERIFY(editedLater ? isBlue(colour(i)) : isRed(colour(i)));
    }
    for (int i = last + 1; i < 30; ++i) {
        QVERIFY(w->grid->thumbnailFromExif(i));
        QVERIFY(isRed(colour(i)));
    }
    // A click meanwhile does not show the stale thumbnail in the slot, not even as a stand-in.
    click(*w, 0);
    QVERIFY(isBlue(w->Slots.picture(0).bestImage().pixelColor(5, 5)));
    permits.release(1000);
    QVERIFY(finished.wait(30000) || finished.count() == 1);
    for (int i = 0; i < 30; ++i) {
        QVERIFY(!w->grid->thumbnailFromExif(i));
        QVERIFY(isBlue(colour(i)));
    }
}

void TestPictureBrowser::refreshTurnsToWhatIsInView()
{
    // 45 edited photos: those in view are decoded while the folder is read, the
    // others' embedded thumbnails are decoded again afterwards, one at a time
    // here, the worker let through file by file. Two are done, then the grid is
    // scrolled to the end: the thumbnails then in view become final next, the
    // rest afterwards in list order.
    constexpr int Count = 45;
    auto w = makeWindow();
    const QString folder = m_dir->filePath("bearbeitet");
    QDir().mkpath(folder);
    const QByteArray thumb = jpegBytes(filled(160, 120, Qt::red));
    for (int i = 0; i < Count; ++i)
        QVERIFY(writeFile(folder + QString("/IMG_%1.JPG").arg(i, 4, 10, QChar('0')),
                          jpegWithExif(filled(1600, 1200, colourOf(i)), thumb, 1, "GIMP 2.10")));
    if (w->grid->devicePixelRatioF() > 1.0)
        QSKIP("embedded thumbnails are too small for this screen");
    QSemaphore permits;
    Work::setGate(Work::gateAt(Checkpoint::ThumbnailTake, [&permits](const QString&) { permits.acquire(); }));
    const auto unhook = qScopeGuard([&permits] {
        permits.release(1000);
        ThumbnailRefiner::waitForAll();
        Work::setGate({});
    });
    w->grid->setRefreshThreads(1);
    QList<int> order;
    connect(w->grid, &ThumbnailGrid::thumbnailRefreshed, w.get(), [&order](int i) { order.append(i); });
    QSignalSpy finished(w->grid, &ThumbnailGrid::refreshFinished);
    openFolder(*w, folder);
    const auto top = w->grid->thumbnailsInView();
    QCOMPARE(top.first, 0);
    QVERIFY(top.second >= 2 && top.second < Count / 2);
    for (int i = 0; i <= top.second; ++i)
        QVERIFY(!w->grid->thumbnailFromExif(i));
    permits.release(2);
    QTRY_COMPARE(order, QList<int>({top.second + 1, top.second + 2}));
    w->VScroll1->setValue(w->VScroll1->maximum());
    const auto [first, last] = w->grid->thumbnailsInView();
    QCOMPARE(last, Count - 1);
    QVERIFY(first > top.second + 3);
    permits.release(1000);
    QVERIFY(finished.wait(30000) || finished.count() == 1);
    QCOMPARE(order.size(), Count - 1 - top.second);
    // Those now in view come next, then the rest, each in list order.
    QList<int> expected{top.second + 1, top.second + 2};
    for (int i = first; i <= last; ++i)
        expected.append(i);
    for (int i = top.second + 3; i < first; ++i)
        expected.append(i);
    QCOMPARE(order, expected);
    // Every thumbnail now shows its own photo.
    for (int i = 0; i < Count; ++i) {
        QVERIFY(!w->grid->thumbnailFromExif(i));
        const int hue = w->grid->thumbnailImage(i).pixelColor(20, 20).hue();
        const int off = qAbs(hue - colourOf(i).hue()) % 360;
        QVERIFY2(std::min(off, 360 - off) <= 10, qPrintable(QString("%1: hue %2").arg(i).arg(hue)));
    }
}

namespace
{
bool nearColour(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

QColor centreOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

void TestPictureBrowser::slowDecodeNeverLeavesAStalePicture_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QColor>("upper"); // invalid: the slot is empty
    QTest::addColumn<QColor>("lower");
    QTest::addColumn<QList<int>>("announcedLate"); // pictureReady after A's decode ended
    QTest::newRow("click on B") << "click" << QColor(Qt::blue) << QColor(Qt::green) << QList<int>{};
    QTest::newRow("swap") << "swap" << QColor(Qt::green) << QColor(Qt::red) << QList<int>{1};
    QTest::newRow("edited picture reloaded")
        << "reload" << QColor(Qt::yellow) << QColor(Qt::green) << QList<int>{};
    QTest::newRow("another folder") << "folder" << QColor() << QColor() << QList<int>{};
}

void TestPictureBrowser::slowDecodeNeverLeavesAStalePicture()
{
    // Photo A's full-size decode is held back while the user goes on; when it
    // ends, every slot shows, prints and hands out the picture it holds then.
    QFETCH(QString, meanwhile);
    QFETCH(QColor, upper);
    QFETCH(QColor, lower);
    QFETCH(QList<int>, announcedLate);
    auto w = makeWindow();
    const QString folder = m_dir->filePath("gross");
    QDir().mkpath(folder);
    // Too large to be decoded at once: the slots get them in the background.
    const QSize size(2000, 1200);
    QVERIFY(filled(size.width(), size.height(), Qt::red).save(folder + "/A.jpg"));
    QVERIFY(filled(size.width(), size.height(), Qt::blue).save(folder + "/B.jpg"));
    QVERIFY(filled(size.width(), size.height(), Qt::green).save(folder + "/C.jpg"));
    QSemaphore gate;
    Work::setGate(Work::gateAt(Checkpoint::FullDecode, [&gate](const QString& path) {
        if (path.endsWith("/A.jpg"))
            gate.acquire();
    }));
    auto release = qScopeGuard([&gate] {
        gate.release(10);
        Work::setGate({});
    });
    openFolder(*w, folder);
    QSignalSpy ready(&w->Slots, &PreviewSlots::pictureReady);

    click(*w, 0); // A into the upper slot: its size at once, a stand-in on screen
    const Picture a = w->Slots.picture(0);
    QVERIFY(!a.ready());
    QCOMPARE(a.pixelSize(), size);
    QCOMPARE(a.Width(), Picture::pixelsToHimetric(size.width()));
    QTRY_VERIFY(nearColour(centreOf(w->Pic(0)->grab().toImage()), Qt::red));
    click(*w, 2); // C into the lower slot, decoded beside the held A
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
    QVERIFY(w->Slots.picture(1).ready());

    if (meanwhile == "click") {
        click(*w, 1); // B into the upper slot
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 30000);
        QVERIFY(w->Slots.picture(0).ready());
    } else if (meanwhile == "swap") {
        QTest::mouseClick(w->cmdTauschen, Qt::LeftButton);
    } else if (meanwhile == "reload") {
        QVERIFY(SaveBitmapAsBmp(filled(200, 120, Qt::yellow), w->SlotTempFile(0)));
        w->SetPicImage(0);
    } else if (meanwhile == "folder") {
        openFolder(*w, makeFolder("klein", 1));
    }
    QVERIFY(!a.ready());
    const int before = ready.count();

    gate.release(); // A's decode ends
    QTRY_VERIFY_WITH_TIMEOUT(a.ready(), 30000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QList<int> late;
    for (int k = before; k < ready.count(); ++k)
        late << ready[k][0].toInt();
    QCOMPARE(late, announcedLate);

    const PageContent page = w->pageContent();
    for (int i = 0; i < 2; ++i) {
        const QColor expected = i == 0 ? upper : lower;
        if (!expected.isValid()) {
            QVERIFY(!w->slotHoldsPicture(i));
            QVERIFY(page.pictures[size_t(i)].isEmpty());
            continue;
        }
        QVERIFY(w->Slots.picture(i).ready());
        QVERIFY2(nearColour(centreOf(w->Slots.picture(i).image()), expected), qPrintable(QString::number(i)));
        QVERIFY(page.pictures[size_t(i)].sameObject(w->Slots.picture(i)));
        QVERIFY(w->Pic(i)->picture().sameObject(w->Slots.picture(i)));
        QTRY_VERIFY(nearColour(centreOf(w->Pic(i)->grab().toImage()), expected));
    }
}

void TestPictureBrowser::printWaitsForTheFullSizeWithoutBlocking_data()
{
    QTest::addColumn<bool>("preview");
    QTest::newRow("print") << false;
    QTest::newRow("page preview") << true;
}

void TestPictureBrowser::printWaitsForTheFullSizeWithoutBlocking()
{
    // Print (or the page preview) right after a click on a large photo: the
    // page waits for the full-size picture with the busy pointer, while the
    // window goes on painting and timers run; then it has the clicked photo.
    QFETCH(bool, preview);
    auto w = makeWindow();
    const QString folder = m_dir->filePath("gross");
    QDir().mkpath(folder);
    QVERIFY(filled(2000, 1200, Qt::red).save(folder + "/A.jpg"));
    QSemaphore gate;
    Work::setGate(Work::gateAt(Checkpoint::FullDecode, [&gate](const QString& path) {
        if (path.endsWith("/A.jpg"))
            gate.tryAcquire(1, 10000); // without the wait in the event loop, the page would hold it
    }));
    auto release = qScopeGuard([&gate] {
        gate.release(10);
        Work::setGate({});
    });
    openFolder(*w, folder);
    click(*w, 0);
    const Picture a = w->Slots.picture(0);
    QVERIFY(!a.ready());

    const QString pdf = m_dir->filePath("seite.pdf");
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(pdf);
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
    bool waitedBusy = false;
    QTimer::singleShot(100, [&] {
        // The event loop runs while the page waits.
        waitedBusy = !a.ready() && CurrentProgramPointer() == PointerKind::Busy;
        gate.release();
    });
    bool previewShown = false;
    QTimer closer; // the preview opens once the wait is over: closed as soon as it shows
    connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            previewShown = true;
            dialog->reject();
        }
    });
    if (preview) {
        closer.start(50);
        w->PreviewCommand();
    } else {
        w->PrintCommand();
    }
    QVERIFY(waitedBusy);
    QVERIFY(a.ready());
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
    if (preview) {
        QVERIFY(previewShown);
        QCOMPARE(w->PrintCounter, qint16(0));
    } else {
        QCOMPARE(w->PrintCounter, qint16(1));
        QVERIFY(QFileInfo(pdf).size() > 0);
    }
    QVERIFY(w->pageContent().pictures[0].sameObject(a));
    QVERIFY(nearColour(centreOf(a.image()), Qt::red));
}

void TestPictureBrowser::clickQueuedDuringThePrintQuestionWaitsForThePage()
{
    // The page holds exactly the pictures confirmed with "Bild jetzt drucken?":
    // a click made while the question is open waits until the page has gone
    // out, and is not lost.
    auto w = makeWindow();
    const QString folder = m_dir->filePath("zwei");
    QDir().mkpath(folder);
    QVERIFY(filled(400, 300, Qt::red).save(folder + "/A.jpg"));
    QVERIFY(filled(400, 300, Qt::blue).save(folder + "/B.jpg"));
    openFolder(*w, folder);
    click(*w, 0);
    QTRY_VERIFY(w->Slots.picture(0).ready());
    const Picture confirmed = w->Slots.picture(0);
    QVERIFY(nearColour(centreOf(confirmed.image()), Qt::red));

    const QString pdf = m_dir->filePath("seite.pdf");
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(pdf);
    int printedAtQuestion = -1;
    SetMsgBoxHandler([&](const MsgBoxCall& call) {
        m_messages.append(call);
        if (call.text == QStringLiteral("Bild jetzt drucken?")) {
            printedAtQuestion = w->PrintCounter;
            // The user clicks photo B while the question is still open.
            const QPoint at = thumbCentre(*w, 1);
            const QPointF global = w->grid->mapToGlobal(at);
            QCoreApplication::postEvent(w->grid,
                                        new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(w->grid,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
    w->PrintCommand();
    QCOMPARE(printedAtQuestion, 0);
    QCOMPARE(w->PrintCounter, qint16(1));
    QVERIFY(QFileInfo(pdf).size() > 0);
    // Nothing of the click ran while the page was made.
    QVERIFY(w->Slots.picture(0).sameObject(confirmed));
    QVERIFY(w->Slots.picture(1).isEmpty());
    // Then it does.
    QTRY_VERIFY(!w->Slots.picture(0).sameObject(confirmed) || !w->Slots.picture(1).isEmpty());
}

void TestPictureBrowser::doubleClickDecodesThePhotoOnce()
{
    // The click before a double-click has just loaded the same photo: both
    // slots share that picture, and its full size is decoded once.
    auto w = makeWindow();
    const QString folder = m_dir->filePath("doppelt");
    QDir().mkpath(folder);
    QVERIFY(filled(2000, 1200, Qt::blue).save(folder + "/Foto.jpg"));
    QAtomicInt decodes;
    Work::setGate(
        Work::gateAt(Checkpoint::FullDecode, [&decodes](const QString&) { decodes.fetchAndAddOrdered(1); }));
    auto release = qScopeGuard([] { Work::setGate({}); });
    openFolder(*w, folder);
    w->bolLowerNext = true;
    doubleClick(*w, 0);
    QVERIFY(w->slotHoldsPicture(0) && w->slotHoldsPicture(1));
    QVERIFY(w->Slots.picture(0).sameObject(w->Slots.picture(1)));
    QCOMPARE(w->Slots.picture(0).image().size(), QSize(2000, 1200));
    QCOMPARE(decodes.loadAcquire(), 1);
    QVERIFY(!w->bolLowerNext);
}

// A photo with detail all over, so that a cut-off file misses a visible part.
static QImage detailedImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (y * 11) % 256));
    return image;
}

static QByteArray detailedJpeg(QSize size = QSize(320, 240))
{
    return jpegBytes(detailedImage(size));
}

void TestPictureBrowser::brokenFiles_data()
{
    // The file "Bild 2.jpg" (or .emf) beside a good "Bild 1.png": how the grid
    // shows it, what a click on it does, what the slot then holds, and that
    // the page prints it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mark"); // ThumbnailMark
    QTest::addColumn<bool>("fills");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("zero bytes") << "empty" << int(ThumbnailMark::Empty) << false << false;
    QTest::newRow("garbage after the header") << "garbage" << int(ThumbnailMark::Damaged) << false << false;
    QTest::newRow("truncated") << "truncated" << int(ThumbnailMark::None) << true << true;
    QTest::newRow("truncated, decoded after the click")
        << "truncated large" << int(ThumbnailMark::None) << true << true;
    QTest::newRow("whole") << "whole" << int(ThumbnailMark::None) << true << false;
    QTest::newRow("whole, long padding after its end")
        << "padded large" << int(ThumbnailMark::None) << true << false;
    QTest::newRow("truncated, a preview's end inside the header")
        << "truncated large with preview" << int(ThumbnailMark::None) << true << true;
    QTest::newRow("a directory since the reading")
        << "directory later" << int(ThumbnailMark::None) << false << false;
    QTest::newRow("stale embedded preview") << "stale" << int(ThumbnailMark::None) << true << false;
    QTest::newRow("EMF+ flagged dual, GDI part empty")
        << "emf dual" << int(ThumbnailMark::None) << true << false;
    QTest::newRow("a drawing that draws nothing")
        << "emf blank" << int(ThumbnailMark::Damaged) << false << false;
}

void TestPictureBrowser::brokenFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, mark);
    QFETCH(bool, fills);
    QFETCH(bool, incomplete);
    auto w = makeWindow();
    const QString folder = makeFolder("kaputt", 1);
    const QString name = kind.startsWith("emf") ? "Bild 2.emf" : "Bild 2.jpg";
    const QString path = folder + "/" + name;
    const QByteArray photo = detailedJpeg();
    QByteArray bytes;
    if (kind == "garbage") {
        bytes = photo.left(20); // start of image and the JFIF header
        for (int i = 0; i < 4000; ++i)
            bytes.append(char((i * 131 + 7) % 251));
    } else if (kind == "truncated large") { // more pixels than are decoded at once
        const QByteArray large = detailedJpeg(QSize(2000, 1200));
        bytes = large.left(large.size() * 6 / 10);
    } else if (kind == "padded large") { // its end marker far from the file's end
        bytes = detailedJpeg(QSize(2000, 1200)) + QByteArray(200 * 1024, '\0');
    } else if (kind == "truncated large with preview") {
        const QByteArray large =
            jpegWithExif(detailedImage(QSize(2000, 1200)), jpegBytes(filled(160, 96, Qt::red)), 1, "Ver.1.0");
        bytes = large.left(large.size() * 6 / 10);
    } else if (kind == "truncated") {
        bytes = photo.left(photo.size() * 6 / 10);
    } else if (kind == "whole" || kind == "directory later") {
        bytes = photo;
    } else if (kind == "stale") {
        bytes = jpegWithExif(filled(320, 240, Qt::blue), jpegBytes(filled(160, 120, Qt::red)), 1, "Ver.1.0");
    } else if (kind.startsWith("emf")) {
        QFile fixture(QString(PICTAVON_TEST_DATA "/metafiles/%1")
                          .arg(kind == "emf dual" ? "dual-empty-gdi.emf" : "draws-nothing.emf"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        bytes = fixture.readAll();
    }
    QVERIFY(writeFile(path, bytes));
    // A directory named like a picture is no file of the folder: it gets no place.
    QVERIFY(QDir(folder).mkdir("Ordner.jpg"));
    QSignalSpy refreshed(w->grid, &ThumbnailGrid::refreshFinished);
    openFolder(*w, folder);
    QCOMPARE(w->grid->pictures().size(), 2);
    QCOMPARE(w->grid->pictures()[1].caption, name);
    QTRY_VERIFY(refreshed.count() >= 1 || !w->grid->refreshRunning());
    QCOMPARE(int(w->grid->thumbnailMark(1)), mark);
    QCOMPARE(w->grid->thumbnailImage(1).isNull(), mark != int(ThumbnailMark::None));
    if (kind == "stale") // the photo's own picture replaced the embedded one
        QVERIFY(w->grid->thumbnailImage(1).pixelColor(20, 20).blue() > 200);
    if (kind == "emf dual") // the EMF+ records' green
        QVERIFY(w->grid->thumbnailImage(1).pixelColor(20, 20).green() > 120);
    if (kind == "directory later") {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(folder).mkdir("Bild 2.jpg"));
    }

    // A click: the picture goes into the upper slot, or one message says why not.
    click(*w, 1);
    const QString said =
        QString::fromUtf8("Die Datei „%1“ ist beschädigt oder leer und kann nicht angezeigt werden.")
            .arg(name);
    QCOMPARE(w->slotHoldsPicture(0), fills);
    if (fills) {
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(w->Slots.picture(0).incomplete(), incomplete);
        const Picture& slot = w->Slots.picture(0);
        QVERIFY(slot.isVector() || !slot.image().isNull()); // what the file holds arrives
        QCOMPARE(w->panel(2)->text().contains(QString::fromUtf8("Bild unvollständig")), incomplete);
        QCOMPARE(w->SBar->currentMessage().contains(QString::fromUtf8("Bild unvollständig")), incomplete);
        if (kind == "stale")
            QVERIFY(w->Slots.picture(0).image().pixelColor(20, 20).blue() > 200);
        // The page prints it (no "no picture" failure).
        SetMsgBoxHandler([this](const MsgBoxCall& call) {
            m_messages.append(call);
            return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        const QString pdf = m_dir->filePath("seite.pdf");
        w->printer().setOutputFormat(QPrinter::PdfFormat);
        w->printer().setOutputFileName(pdf);
        w->PrintCommand();
        QCOMPARE(w->PrintCounter, qint16(1));
        QVERIFY(QFileInfo(pdf).size() > 0);
        for (const MsgBoxCall& m : m_messages)
            QVERIFY2(m.icon != MsgIcon::Critical, qPrintable(m.text));
        // The notes before printing (those the page preview shows) name a cut-off photo.
        const bool told = std::any_of(m_messages.cbegin(), m_messages.cend(), [](const MsgBoxCall& m) {
            return m.text.contains(QString::fromUtf8("Bild 1 unvollständig"));
        });
        QCOMPARE(told, incomplete);
        return;
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, said);
    QCOMPARE(m_messages[0].icon, MsgIcon::Warning);
    // A double-click says it once more, not twice; the lower slot stays empty.
    doubleClick(*w, 1);
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(!w->slotHoldsPicture(0) && !w->slotHoldsPicture(1));
    // The good picture beside it still comes.
    click(*w, 0);
    QVERIFY(w->slotHoldsPicture(0) || w->slotHoldsPicture(1));
}

void TestPictureBrowser::longNamesEndInAnEllipsis()
{
    // A name wider than its label keeps its start and ends in "…" in the
    // label's place; the tooltip has the whole name. A short name stays whole.
    auto w = makeWindow();
    const QString folder = makeFolder("lang", 1);
    const QString longName =
        QString::fromUtf8("Wärmebildaufnahme_Außenwand_Nord_transparent_mit_Vorschau.png");
    filled(48, 36, Qt::green).save(folder + "/" + longName);
    openFolder(*w, folder);
    QCOMPARE(w->grid->pictures().size(), 2);
    const int i = w->grid->pictures()[0].caption == longName ? 0 : 1;
    const QString shown = w->grid->shownCaption(i);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.size() > 4);
    QVERIFY(longName.startsWith(shown.chopped(1)));
    QCOMPARE(w->grid->captionRect(i).width(), thumbgrid::CaptionWidth); // the designed label
    QCOMPARE(w->grid->shownCaption(1 - i), QString("Bild 1.png"));
    QVERIFY(w->grid->toolTipFor(i).startsWith(longName + "\n"));
}

void TestPictureBrowser::folderRemovedWhileOpen_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QByteArray>("name"); // the folder's name, as bytes
    const QByteArray plain("verschwindet"), latin1("Sch\xe4"
                                                   "den \xfc"
                                                   "berall");
    QTest::newRow("deleted, noticed when it goes") << true << false << plain;
    QTest::newRow("renamed, noticed when it goes") << true << true << plain;
    QTest::newRow("deleted, noticed at the next click") << false << false << plain;
    // A name that is not UTF-8 is watched by its bytes all the same.
    QTest::newRow("Latin-1 name, deleted, noticed when it goes") << true << false << latin1;
    QTest::newRow("Latin-1 name, renamed, noticed when it goes") << true << true << latin1;
    QTest::newRow("tab and newline in the name, deleted") << true << false << QByteArray("Fall\t\xe4\n1");
}

void TestPictureBrowser::folderRemovedWhileOpen()
{
    // The folder on show is deleted: one message, the grid emptied (the hint
    // again), the slots and their descriptions kept.
    QFETCH(bool, watched);
    QFETCH(bool, renamed);
    QFETCH(QByteArray, name);
    auto w = makeWindow();
    const QByteArray path = QFile::encodeName(m_dir->path()) + '/' + name;
    QCOMPARE(::rename(QFile::encodeName(makeFolder("neu", 4)).constData(), path.constData()), 0);
    const QString folder = FileNameFromBytes(path);
    openFolder(*w, folder);
    QCOMPARE(w->grid->pictures().size(), 4);
    click(*w, 2);
    w->txtPic(0)->setText("Riss im Putz");
    const quintptr upper = w->Slots.picture(0).Handle();
    if (!watched) {
        auto* watcher = w->findChild<FolderWatcher*>("folderWatcher");
        QVERIFY(watcher);
        watcher->clear();
    }
    // Removed below Qt, by the names' bytes (QTemporaryDir leaves such names behind).
    const auto removeTree = [](const QByteArray& tree) {
        const auto remove = [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); };
        return ::nftw(tree.constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
    };
    const auto leftOver = qScopeGuard([&] {
        removeTree(path);
        removeTree(path + " alt");
    });
    if (renamed)
        QCOMPARE(::rename(path.constData(), (path + " alt").constData()), 0);
    else
        QVERIFY(removeTree(path));
    if (watched) {
        QTRY_COMPARE(m_messages.size(), 1);
    } else {
        QVERIFY(m_messages.isEmpty());
        click(*w, 1);
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text,
             QString::fromUtf8("Der Ordner „%1“ ist nicht mehr vorhanden.").arg(DisplayFileName(folder)));
    QCOMPARE(w->grid->pictures().size(), 0);
    QVERIFY(!w->grid->thumbnailVisible(0));
    QVERIFY(!w->grid->hintText().isEmpty());
    QCOMPARE(w->VScroll1->maximum(), 0);
    QCOMPARE(w->Slots.picture(0).Handle(), upper);
    QCOMPARE(w->txtPic(0)->text(), QString("Riss im Putz"));
    // Said once: clicks on the empty grid and further changes say nothing more.
    click(*w, 1);
    QTest::qWait(50);
    QCOMPARE(m_messages.size(), 1);
}

// Deletes a folder when the progress window names its first file.
class DeleteOnFirstFile : public QObject
{
public:
    explicit DeleteOnFirstFile(QString folder) : m_folder(std::move(folder)) {}
    bool done = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done && event->type() == QEvent::WindowTitleChange && watched->objectName() == "frmStatus" &&
            static_cast<QWidget*>(watched)->windowTitle().contains("Bild 1 von")) {
            done = QDir(m_folder).removeRecursively();
        }
        return false;
    }

private:
    QString m_folder;
};

void TestPictureBrowser::folderRemovedWhileRead()
{
    // A folder deleted while it is being read: said once when the reading ends, the grid empty.
    auto w = makeWindow();
    const QString folder = makeFolder("kurzlebig", 12);
    DeleteOnFirstFile deleter(folder);
    qApp->installEventFilter(&deleter);
    openFolder(*w, folder);
    qApp->removeEventFilter(&deleter);
    QVERIFY(deleter.done);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QString::fromUtf8("Der Ordner „%1“ ist nicht mehr vorhanden.").arg(folder));
    QCOMPARE(w->grid->pictures().size(), 0);
    QVERIFY(!w->grid->hintText().isEmpty());
    QTest::qWait(50); // the watcher's late news says nothing more
    QCOMPARE(m_messages.size(), 1);
}

void TestPictureBrowser::folderDialogStart()
{
    // The last folder when it is there, else the user's pictures, else home.
    QCOMPARE(browser::FolderDialogStart(m_dir->path()), m_dir->path());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString fallback = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    QCOMPARE(browser::FolderDialogStart(m_dir->filePath("gibt es nicht")), fallback);
    QCOMPARE(browser::FolderDialogStart(QString()), fallback);
}

void TestPictureBrowser::layoutAtWindowSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("1280 x 800") << QSize(1280, 800);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    QTest::newRow("maximised") << QSize(); // as large as the screen lets it be
}

void TestPictureBrowser::layoutAtWindowSizes()
{
    // At every size, maximised included (and at 150 % and 200 % when run so):
    // both description boxes show whole, below their pictures and above the
    // status bar, with their counters; pictures, boxes, the swap button and the
    // grid do not overlap.
    QFETCH(QSize, size);
    auto w = makeWindow();
    if (qEnvironmentVariableIsSet("PICTAVON_SCREENSHOTS"))
        w->grab().save(qEnvironmentVariable("PICTAVON_SCREENSHOTS") + "/start.png");
    // Besides pictures: a long name, a damaged and an empty file.
    const QString folder = makeFolder("groesse", 4, {"kaputt.jpg"});
    QVERIFY(writeFile(folder + "/leer.jpg", QByteArray()));
    filled(60, 40, Qt::darkCyan).save(folder + "/Wasserschaden_Kellerraum_Nordseite_Aufnahme_3.png");
    openFolder(*w, folder);
    click(*w, 0);
    QApplication::clipboard()->setText("Feuchtigkeit an der Außenwand hinter dem Heizkörper");
    w->txtPic(0)->setText(QString(130, QChar('x')));
    w->txtPic(0)->moveCursor(QTextCursor::End);
    w->txtPic(0)->setFocus();
    QTest::keyClick(w->txtPic(0), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->SBar->currentMessage(), QString::fromUtf8("Text gekürzt: 22 Zeichen passten nicht."));
    if (size.isValid()) {
        w->resize(size);
        QTRY_COMPARE(w->size(), size);
    } else {
        const QSize screen = w->screen()->availableGeometry().size();
        if (screen.width() < w->minimumWidth() || screen.height() < w->minimumHeight())
            QSKIP("the screen is smaller than the window can be (a scaled small virtual screen)");
        w->showMaximized();
        QTRY_VERIFY(w->isMaximized());
        QTRY_COMPARE(w->frameGeometry().size(), w->screen()->availableGeometry().size());
        size = w->size();
    }
    auto inWindow = [&w](QWidget* c) { return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size()); };
    // What the window shows of a control: cut by each of its containers.
    auto shown = [&w](QWidget* c) {
        QRect r(QPoint(0, 0), c->size());
        for (QWidget* p = c; p != w.get(); p = p->parentWidget())
            r = QRect(r.topLeft() + p->pos(), r.size()) & QRect(QPoint(0, 0), p->parentWidget()->size());
        return r;
    };
    const QRect statusBar = inWindow(w->SBar);
    const QRect toolBar = inWindow(w->ToolBar);
    QWidget* previews[] = {w->Pic(0), w->txtPic(0), w->Pic(1), w->txtPic(1)};
    for (int i = 0; i < 4; ++i) {
        QWidget* c = previews[i];
        QVERIFY2(c->isVisible(), qPrintable(QString::number(i)));
        QCOMPARE(shown(c), inWindow(c)); // whole
        QVERIFY(inWindow(c).top() >= toolBar.bottom());
        QVERIFY2(inWindow(c).bottom() < statusBar.top(),
                 qPrintable(QString("%1: %2 / %3").arg(i).arg(inWindow(c).bottom()).arg(statusBar.top())));
        if (i > 0)
            QVERIFY(inWindow(c).top() > inWindow(previews[i - 1]).bottom());
        QVERIFY(inWindow(c).right() < inWindow(w->frm).left());
    }
    for (int i = 0; i < 2; ++i) {
        QVERIFY(w->txtPic(i)->height() >= 3 * w->txtPic(i)->fontMetrics().lineSpacing());
        QVERIFY(w->txtPic(i)->counter()->isVisible());
    }
    QVERIFY(!inWindow(w->cmdTauschen).intersects(inWindow(w->Pic(0))));
    QVERIFY(!inWindow(w->cmdTauschen).intersects(inWindow(w->frm)));
    QVERIFY(inWindow(w->VScroll1).bottom() < statusBar.top());
    if (qEnvironmentVariableIsSet("PICTAVON_SCREENSHOTS"))
        w->grab().save(QString("%1/layout-%2x%3.png")
                           .arg(qEnvironmentVariable("PICTAVON_SCREENSHOTS"))
                           .arg(size.width())
                           .arg(size.height()));
}

QTEST_MAIN(TestPictureBrowser)
#include "test_picturebrowser.moc"
