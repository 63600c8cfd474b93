// The thumbnail grid as a keyboard and wheel user meets it in the real main
// window: the scroll range for a table of picture counts (the last row always
// whole), wheel and touchpad scrolling, resizing with the grid scrolled, the
// focus frame moved with the keys, Enter and Space, the tooltip, and the
// status panels that name the slots' files.
#include "app/frmThumb.h"
#include "browser/ThumbnailGeometry.h"
#include "browser/ThumbnailGrid.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolTip>
#include <QtTest>

class TestGridInput : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lastRowCanBeSeenWhole_data();
    void lastRowCanBeSeenWhole();
    void wheelScrollsInSteps();
    void resizeKeepsGridAndScrollBarTogether();
    void arrowKeysMoveTheFocusFrame();
    void enterAndSpaceClickLikeTheMouse();
    void tooltipNamesTheWholeFile();
    void statusPanelsNameTheSlotsFiles();

private:
    std::unique_ptr<frmThumb> makeWindow(int count);
    QRect onWindow(frmThumb& w, const QRect& twipsInGrid) const;
    void wheel(QWidget* target, int angle);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QList<MsgBoxCall> m_messages;
};

void TestGridInput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return MsgResult::Ok;
    });
}

void TestGridInput::cleanup()
{
    SetMsgBoxHandler({});
    m_settings.reset();
    m_dir.reset();
}

std::unique_ptr<frmThumb> TestGridInput::makeWindow(int count)
{
    const QString folder = m_dir->filePath(QString("bilder%1").arg(count));
    QDir().mkpath(folder);
    QImage image(24, 18, QImage::Format_RGB32);
    for (int i = 1; i <= count; ++i) {
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        image.save(folder + QString("/Bild %1.png").arg(i, 3, 10, QChar('0')));
    }
    auto w = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    w->folderHook = [folder](const QString&) { return folder; };
    w->OpenFolderCommand();
    return w;
}

QRect TestGridInput::onWindow(frmThumb& w, const QRect& r) const
{
    const QRect px = twips::toPx(r.x(), r.y(), r.width(), r.height());
    return QRect(w.grid->mapTo(&w, px.topLeft()), px.size());
}

void TestGridInput::wheel(QWidget* target, int angle)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

void TestGridInput::lastRowCanBeSeenWhole_data()
{
    QTest::addColumn<int>("count");
    // Around the row boundaries (3 to a row) and where the view ends, and the
    // counts whose last row the old range cut off.
    for (int n : {1, 2, 3, 4, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 96, 97, 98, 99, 100})
        QTest::addRow("%d pictures", n) << n;
}

void TestGridInput::lastRowCanBeSeenWhole()
{
    // At the scroll maximum the last thumbnail and its caption lie between the
    // command bar and the status bar; one step less would cut them off (the
    // range is no longer than needed); at 0 the first row shows whole.
    QFETCH(int, count);
    auto w = makeWindow(count);
    QCOMPARE(w->grid->pictures().size(), count);
    const int last = count - 1;
    const int top = w->ToolBar->geometry().bottom();
    const int bottom = w->SBar->y();
    const int max = w->VScroll1->maximum();
    w->VScroll1->setValue(max);
    const QRect thumb = onWindow(*w, w->grid->thumbnailRect(last));
    const QRect caption = onWindow(*w, w->grid->captionRect(last));
    QVERIFY2(caption.bottom() <= bottom && thumb.top() > top,
             qPrintable(QString("maximum %1: last row %2 … %3, view %4 … %5")
                            .arg(max)
                            .arg(thumb.top())
                            .arg(caption.bottom())
                            .arg(top)
                            .arg(bottom)));
    if (max > 0) {
        w->VScroll1->setValue(max - 1);
        QVERIFY(onWindow(*w, w->grid->captionRect(last)).bottom() > bottom);
    }
    w->VScroll1->setValue(0);
    QVERIFY(onWindow(*w, w->grid->thumbnailRect(0)).top() > top);
    QVERIFY(onWindow(*w, w->grid->captionRect(std::min(2, last))).bottom() <= bottom);
}

void TestGridInput::wheelScrollsInSteps()
{
    // A notch is one grid step; a touchpad's small deltas add up to steps; the
    // scroll bar takes the wheel the same way; the range holds.
    auto w = makeWindow(40);
    const int max = w->VScroll1->maximum();
    QVERIFY(max >= 4);
    const double TB = w->layoutInput().TB;
    wheel(w->grid, -120);
    QCOMPARE(w->VScroll1->value(), 1);
    QCOMPARE(w->frm->y(), twips::toPxY(thumbgrid::FrameTopForScroll(TB, 1)));
    wheel(w->grid, -240);
    QCOMPARE(w->VScroll1->value(), 3);
    wheel(w->grid, 120);
    QCOMPARE(w->VScroll1->value(), 2);
    for (int i = 0; i < 3; ++i)
        wheel(w->grid, -30);
    QCOMPARE(w->VScroll1->value(), 2); // 90 of 120 so far
    wheel(w->grid, -30);
    QCOMPARE(w->VScroll1->value(), 3);
    wheel(w->VScroll1, -120);
    QCOMPARE(w->VScroll1->value(), 4);
    wheel(w->grid, -120 * 100);
    QCOMPARE(w->VScroll1->value(), max);
    wheel(w->grid, 120 * 100);
    QCOMPARE(w->VScroll1->value(), 0);
    QCOMPARE(w->frm->y(), twips::toPxY(thumbgrid::FrameTopForScroll(TB, 0)));
}

void TestGridInput::resizeKeepsGridAndScrollBarTogether()
{
    // After scrolling, a resize leaves the grid where the scroll bar says.
    auto w = makeWindow(60);
    w->VScroll1->setValue(5);
    const QSize sizes[] = {w->size() + QSize(0, 120), w->size() - QSize(40, 100), w->size() + QSize(200, 0),
                           QSize(w->width(), 2000)};
    for (const QSize& size : sizes) {
        w->resize(size);
        QVERIFY(w->VScroll1->value() <= w->VScroll1->maximum());
        QCOMPARE(w->frm->y(),
                 twips::toPxY(thumbgrid::FrameTopForScroll(w->layoutInput().TB, w->VScroll1->value())));
    }
    // A window tall enough for every row needs no scrolling: the grid is at its top.
    w->resize(w->width(), 20000 / 15 * 15);
    if (w->VScroll1->maximum() == 0)
        QCOMPARE(w->frm->y(), twips::toPxY(thumbgrid::FrameTopForScroll(w->layoutInput().TB, 0)));
}

void TestGridInput::arrowKeysMoveTheFocusFrame()
{
    // Tab reaches the grid; arrows, Home, End and the Page keys move the focus
    // frame, and the grid scrolls to show it whole.
    auto w = makeWindow(40);
    w->activateWindow();
    w->txtPic(1)->setFocus();
    QTest::keyClick(w->txtPic(1), Qt::Key_Tab);
    QTRY_VERIFY(w->cmdTauschen->hasFocus());
    QTest::keyClick(w->cmdTauschen, Qt::Key_Tab);
    QTRY_VERIFY(w->grid->hasFocus());
    QCOMPARE(w->grid->focusIndex(), 0);
    struct Step {
        Qt::Key key;
        int index;
    };
    const Step steps[] = {{Qt::Key_Right, 1},  {Qt::Key_Down, 4}, {Qt::Key_Left, 3}, {Qt::Key_Up, 0},
                          {Qt::Key_Up, 0},     {Qt::Key_Left, 0}, {Qt::Key_End, 39}, {Qt::Key_Down, 39},
                          {Qt::Key_Right, 39}, {Qt::Key_Home, 0}};
    const int bottom = w->SBar->y();
    for (const Step& s : steps) {
        QTest::keyClick(w->grid, s.key);
        QCOMPARE(w->grid->focusIndex(), s.index);
        const QRect thumb = onWindow(*w, w->grid->thumbnailRect(s.index));
        const QRect caption = onWindow(*w, w->grid->captionRect(s.index));
        QVERIFY2(thumb.top() > w->ToolBar->geometry().bottom() && caption.bottom() <= bottom,
                 qPrintable(QString("thumbnail %1 not in view").arg(s.index)));
    }
    const int rows = thumbgrid::RowsPerView(w->GridViewHeight);
    QTest::keyClick(w->grid, Qt::Key_PageDown);
    QCOMPARE(w->grid->focusIndex(), 3 * rows);
    QTest::keyClick(w->grid, Qt::Key_PageUp);
    QCOMPARE(w->grid->focusIndex(), 0);
    // The frame shows in the highlight colour beside the focused thumbnail.
    QTest::keyClick(w->grid, Qt::Key_Right);
    const QImage shot = w->grid->grab().toImage();
    const QRect r = twips::toPx(w->grid->thumbnailRect(1).x(), w->grid->thumbnailRect(1).y(),
                                w->grid->thumbnailRect(1).width(), w->grid->thumbnailRect(1).height());
    const QColor highlight = w->grid->palette().color(QPalette::Highlight);
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    QVERIFY(at(r.left() - 3, r.center().y()) == highlight || at(r.left() - 4, r.center().y()) == highlight);
    QVERIFY(at(r.left() - 3 - 2140 / 15, r.center().y()) != highlight); // not beside thumbnail 0
}

void TestGridInput::enterAndSpaceClickLikeTheMouse()
{
    // Enter and Space put the focused thumbnail into the next slot, as a click does.
    auto w = makeWindow(6);
    w->grid->setFocus();
    QTest::keyClick(w->grid, Qt::Key_Right);
    QTest::keyClick(w->grid, Qt::Key_Right);
    QTest::keyClick(w->grid, Qt::Key_Return);
    QCOMPARE(w->txtPic(0)->text(), QString("Bild 003.png"));
    QVERIFY(w->slotHoldsPicture(0));
    QVERIFY(w->bolLowerNext);
    QTest::keyClick(w->grid, Qt::Key_Down);
    QTest::keyClick(w->grid, Qt::Key_Space);
    QCOMPARE(w->txtPic(1)->text(), QString("Bild 006.png"));
    QVERIFY(!w->bolLowerNext);
    QTest::keyClick(w->grid, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w->txtPic(0)->text(), QString("Bild 006.png"));
}

void TestGridInput::tooltipNamesTheWholeFile()
{
    // The tooltip names the whole file name, however long, then the click hint.
    auto w = makeWindow(2);
    const QString hint = QString::fromUtf8("Klick, um das Bild auszuwählen ...");
    QCOMPARE(w->grid->toolTipFor(1), "Bild 002.png\n" + hint);
    const QRect px = onWindow(*w, w->grid->thumbnailRect(0));
    QHelpEvent help(QEvent::ToolTip, w->grid->mapFrom(w.get(), px.center()), w->mapToGlobal(px.center()));
    QCoreApplication::sendEvent(w->grid, &help);
    QTRY_COMPARE(QToolTip::text(), "Bild 001.png\n" + hint);
    QToolTip::hideText();
}

void TestGridInput::statusPanelsNameTheSlotsFiles()
{
    // Panels 2 and 4 name the file in the upper and lower slot after every
    // change of a slot: click, swap, and the clearing of a new folder.
    auto w = makeWindow(4);
    QCOMPARE(w->panel(2)->text(), QString());
    auto clickOn = [&](int i) {
        QTest::mouseClick(w->grid, Qt::LeftButton, Qt::NoModifier,
                          twips::toPx(w->grid->thumbnailRect(i).x(), w->grid->thumbnailRect(i).y(),
                                      w->grid->thumbnailRect(i).width(), w->grid->thumbnailRect(i).height())
                              .center());
    };
    clickOn(1);
    QCOMPARE(w->panel(2)->text(), QString("Bild 002.png"));
    QCOMPARE(w->panel(4)->text(), QString());
    clickOn(3);
    QCOMPARE(w->panel(4)->text(), QString("Bild 004.png"));
    QTest::mouseClick(w->cmdTauschen, Qt::LeftButton);
    QCOMPARE(w->panel(2)->text(), QString("Bild 004.png"));
    QCOMPARE(w->panel(4)->text(), QString("Bild 002.png"));
    w->OpenFolderCommand(); // the same folder read again empties the slots
    QCOMPARE(w->panel(2)->text(), QString());
    QCOMPARE(w->panel(4)->text(), QString());
}

QTEST_MAIN(TestGridInput)
#include "test_gridinput.moc"
