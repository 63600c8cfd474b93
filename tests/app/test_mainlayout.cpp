// Main window layout arithmetic for a table of window sizes.
#include "app/MainLayout.h"

#include <QtTest>

class TestMainLayout : public QObject
{
    Q_OBJECT
private slots:
    void previewPositions_data();
    void previewPositions();
    void gridScroll_data();
    void gridScroll();
    void tooSmallWindowHoldsSizesAtZero();
};

void TestMainLayout::previewPositions_data()
{
    QTest::addColumn<double>("H");
    QTest::addColumn<double>("picHeight");
    QTest::addColumn<double>("txt0Top");
    QTest::addColumn<double>("pic1Top");
    QTest::addColumn<double>("txt1Top");
    QTest::addColumn<double>("swapTop");
    QTest::newRow("outer height 10350") << 10350.0 << 3080.0 << 3340.0 << 4545.0 << 7685.0 << 3940.0;
    QTest::newRow("outer height 4190 (smallest)") << 4190.0 << 0.0 << 260.0 << 1465.0 << 1525.0 << 860.0;
    QTest::newRow("outer height 12000") << 12000.0 << 3905.0 << 4165.0 << 5370.0 << 9335.0 << 4765.0;
}

void TestMainLayout::previewPositions()
{
    // Each preview picture is H / 2 - (1000 + 1095) high; everything below follows it.
    QFETCH(double, H);
    mainlayout::Input in;
    in.SW = 13000;
    in.SH = H - 400;
    in.H = H;
    const mainlayout::Layout l = mainlayout::compute(in);
    QFETCH(double, picHeight);
    QFETCH(double, txt0Top);
    QFETCH(double, pic1Top);
    QFETCH(double, txt1Top);
    QFETCH(double, swapTop);
    QCOMPARE(l.pic0Height, picHeight);
    QCOMPARE(l.pic1Height, picHeight);
    QCOMPARE(l.txt0Top, txt0Top);
    QCOMPARE(l.pic1Top, pic1Top);
    QCOMPARE(l.txt1Top, txt1Top);
    QCOMPARE(l.swapTop, swapTop);
    QVERIFY(l.previewFits);
    QCOMPARE(l.pic0Width, 13000.0 - 8460);
    QCOMPARE(l.swapLeft, 13000.0 - 8460 + 300);
    QCOMPARE(l.frmLeft, 13000.0 - 6460 - 500);
    QCOMPARE(l.frmTop, 800.0);
    QCOMPARE(l.frmPicWidth, 13000.0 - 600 - 465);
    QCOMPARE(l.scrollLeft, 13000.0 - 285);
    QCOMPARE(l.scrollTop, 700.0);
    QCOMPARE(l.scrollHeight, H - 400 - 1500);
}

void TestMainLayout::gridScroll_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("maximum");
    QTest::newRow("nothing read yet") << 0 << 9135 << 0;
    QTest::newRow("13 pictures, 290 over: one step") << 9425 << 9135 << 1;
    QTest::newRow("1 over: one step") << 9135 + 1 << 9135 << 1;
    QTest::newRow("one step exactly") << 9135 + 1515 << 9135 << 1;
    QTest::newRow("one step and 1") << 9135 + 1516 << 9135 << 2;
    QTest::newRow("content equal to view") << 9135 << 9135 << 0;
    QTest::newRow("100 rows") << 188500 << 9135 << 119;
}

void TestMainLayout::gridScroll()
{
    // The maximum counts the steps of 1515 twips the grid moves by, rounded
    // up: at the maximum the last row's caption is above the status bar.
    QFETCH(int, content);
    QFETCH(int, view);
    QFETCH(int, maximum);
    // GridViewHeight = SH - (TB + 200 + 150 + SB)
    const double SH = view + 200 + 150 + 465 + 600;
    const mainlayout::GridScroll g = mainlayout::gridScroll(SH, 465, 600, content);
    QCOMPARE(g.GridViewHeight, view);
    QCOMPARE(g.scrollMaximum, maximum);
    QCOMPARE(g.GridScrollSteps, double(content - view) / 1515);
    if (content > view) {
        // The last caption's bottom (frame top + 150 + content) at the maximum is
        // above the status bar's top, and one step less would leave it cut off.
        auto bottom = [&](int v) { return 600 + 200 - v * 1515 + 150 + content; };
        QVERIFY(bottom(maximum) <= SH - 465);
        QVERIFY(bottom(maximum - 1) > SH - 465);
    }
}

void TestMainLayout::tooSmallWindowHoldsSizesAtZero()
{
    // Below 8460 x 4190 the previews shrink to nothing instead of staying hidden.
    mainlayout::Input in;
    in.SW = 8000;
    in.SH = 3500;
    in.H = 4000;
    const mainlayout::Layout l = mainlayout::compute(in);
    QVERIFY(!l.previewFits);
    QCOMPARE(l.pic0Height, 0.0);
    QCOMPARE(l.pic0Width, 0.0);
    QCOMPARE(l.scrollHeight, 2000.0);
    in.SW = 8460;
    in.H = 4190;
    QVERIFY(mainlayout::compute(in).previewFits);
}

QTEST_GUILESS_MAIN(TestMainLayout)
#include "test_mainlayout.moc"
