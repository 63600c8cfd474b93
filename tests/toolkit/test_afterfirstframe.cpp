// Start-up work put off until a window's first frame: it runs once, after that
// frame is painted, and never for a window that went before painting.
#include "toolkit/AfterFirstFrame.h"

#include <QPainter>
#include <QtTest>

namespace
{

// A window that counts its paints.
class CountingWindow : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        ++paints;
    }
};

} // namespace

class TestAfterFirstFrame : public QObject
{
    Q_OBJECT
private slots:
    void runsOnceAfterTheFirstPaint();
    void notForAWindowGoneBeforePainting();
};

void TestAfterFirstFrame::runsOnceAfterTheFirstPaint()
{
    CountingWindow window;
    window.resize(200, 100);
    QList<int> paintsSeen; // the window's paints each time the work ran
    AfterFirstFrame(&window, [&] { paintsSeen.append(window.paints); });
    QCoreApplication::processEvents();
    QVERIFY(paintsSeen.isEmpty()); // not shown, not painted: nothing yet
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(paintsSeen.size(), 1);
    QVERIFY(paintsSeen.first() >= 1);
    window.repaint();
    window.update();
    QCoreApplication::processEvents();
    QCOMPARE(paintsSeen.size(), 1);
}

void TestAfterFirstFrame::notForAWindowGoneBeforePainting()
{
    int runs = 0;
    {
        CountingWindow window;
        AfterFirstFrame(&window, [&runs] { ++runs; });
    }
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
}

QTEST_MAIN(TestAfterFirstFrame)
#include "test_afterfirstframe.moc"
