// Thumbnail grid geometry: places, content height, scroll maximum, scroll position.
#include "app/MainLayout.h"
#include "browser/ThumbnailGeometry.h"

#include <QtTest>

// Qt test class whose private slots run as test functions; each slot with a _data partner runs
// once per row that the partner adds.
class TestThumbnailGeometry : public QObject
{
    Q_OBJECT
private slots:
    void places_data();
    void places();
    void threeColumnsAndRows();
    void frameHeight_data();
    void frameHeight();
    void scrollMaximum_data();
    void scrollMaximum();
    void scrollMovesByThumbnailHeight();
    void scrollToShowRow_data();
    void scrollToShowRow();
    void hitTest_data();
    void hitTest();
};

void TestThumbnailGeometry::places_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("thumbnail");
    QTest::addColumn<QRect>("caption");
    QTest::addColumn<int>("contentHeight");
    // Rects are x, y, width, height. Thumbnails are 2040 by 1515 and start 2140 apart (30, 2170,
    // 4310). The caption sits 100 below its thumbnail at 150 + 1515 + 100 = 1765. Rows repeat
    // every 1885, so a caption ends exactly where the next row's thumbnail begins (1765 + 270 =
    // 2035).
    QTest::newRow("one picture") << 1 << 0 << QRect(30, 150, 2040, 1515) << QRect(465, 1765, 1200, 270)
                                 << 1885;
    QTest::newRow("four: second") << 4 << 1 << QRect(2170, 150, 2040, 1515) << QRect(2680, 1765, 1200, 270)
                                  << 3770;
    QTest::newRow("four: third") << 4 << 2 << QRect(4310, 150, 2040, 1515) << QRect(4820, 1765, 1200, 270)
                                 << 3770;
    QTest::newRow("four: fourth opens row 2")
        << 4 << 3 << QRect(30, 2035, 2040, 1515) << QRect(540, 3650, 1200, 270) << 3770;
    // Index 12 of 13 is row 12 / 3 = 4 and column 12 % 3 = 0. Five rows give a content height of 5
    // * 1885 = 9425.
    QTest::newRow("thirteen: last in row 5") << 13 << 12 << QRect(30, 150 + 4 * 1885, 2040, 1515)
                                             << QRect(540, 1765 + 4 * 1885, 1200, 270) << 9425;
    QTest::newRow("thirteen: 12th") << 13 << 11 << QRect(4310, 150 + 3 * 1885, 2040, 1515)
                                    << QRect(4820, 1765 + 3 * 1885, 1200, 270) << 9425;
}

void TestThumbnailGeometry::places()
{
    // The reading's step-by-step placement gives the designed columns and rows.
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QRect, thumbnail);
    QFETCH(QRect, caption);
    QFETCH(int, contentHeight);
    // The standalone PlaceThumbnail takes no count, yet it must agree with the full layout for
    // every row checked.
    const thumbgrid::GridLayout g = thumbgrid::LayoutThumbnails(count, 8000);
    QCOMPARE(g.places.size(), count);
    QCOMPARE(g.places[index].thumbnail, thumbnail);
    QCOMPARE(g.places[index].caption, caption);
    QCOMPARE(thumbgrid::PlaceThumbnail(index).thumbnail, thumbnail);
    QCOMPARE(thumbgrid::PlaceThumbnail(index).caption, caption);
    QCOMPARE(thumbgrid::CalcGridHeight(count), contentHeight);
}

void TestThumbnailGeometry::threeColumnsAndRows()
{
    // Every thumbnail of 100 is in column i % 3 and row i / 3.
    const thumbgrid::GridLayout g = thumbgrid::LayoutThumbnails(100, 0);
    const int lefts[3] = {30, 2170, 4310};
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(g.places[i].thumbnail.left(), lefts[i % 3]);
        QCOMPARE(g.places[i].thumbnail.top(), 150 + 1885 * (i / 3));
        QCOMPARE(g.places[i].caption.top(), 1765 + 1885 * (i / 3));
    }
    // Content height is whole rows: ceil(count / 3) * 1885. Zero pictures give zero, and 100
    // pictures need 34 rows.
    QCOMPARE(thumbgrid::CalcGridHeight(0), 0);
    QCOMPARE(thumbgrid::CalcGridHeight(3), 1885);
    QCOMPARE(thumbgrid::CalcGridHeight(100), 34 * 1885);
}

void TestThumbnailGeometry::frameHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // One picture never sets the height inside the loop: the cleared height plus one row.
    QTest::newRow("1") << 1 << 8000 << 8000 + 1885;
    QTest::newRow("2") << 2 << 8000 << 2035 + 1885;
    // For four pictures, the expected value is the last row's top 2035 plus one row pitch. Two
    // pictures expect the same 3920. For thirteen, it is 150 + 4 * 1885 + 1885 = 9575.
    QTest::newRow("4") << 4 << 8000 << 2035 + 1885;
    QTest::newRow("13") << 13 << 8000 << 150 + 3 * 1885 + 1885 + 1885;
}

void TestThumbnailGeometry::frameHeight()
{
    QFETCH(int, count);
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(thumbgrid::LayoutThumbnails(count, before).frameHeight, after);
}

void TestThumbnailGeometry::scrollMaximum_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("viewHeight");
    QTest::addColumn<int>("maximum");
    // View height = SH - (TB + 200 + 150 + SB) with SB 465, TB 600.
    QTest::newRow("13 pictures, view 9135: 290 over gives 1") << 13 << 9135.0 << 1;
    QTest::newRow("13 pictures, view 9425: fits") << 13 << 9425.0 << 0;
    QTest::newRow("12 pictures, view 9135: fits") << 12 << 9135.0 << 0;
    QTest::newRow("97 pictures") << 97 << 9135.0 << 36;
    QTest::newRow("content fits") << 4 << 9135.0 << 0;
    QTest::newRow("100 pictures") << 100 << 9135.0 << 37;
}

void TestThumbnailGeometry::scrollMaximum()
{
    // GridScrollSteps counts steps of 1515 twips, the maximum rounds up.
    QFETCH(int, count);
    QFETCH(double, viewHeight);
    QFETCH(int, maximum);
    // Rebuilds the window height from the view height so gridScroll can subtract the same margins
    // back. The 465 and 600 passed next must match the values added here.
    const double SH = viewHeight + 200 + 150 + 465 + 600;
    const mainlayout::GridScroll g = mainlayout::gridScroll(SH, 465, 600, thumbgrid::CalcGridHeight(count));
    QCOMPARE(g.GridViewHeight, qint32(viewHeight));
    QCOMPARE(g.scrollMaximum, maximum);
}

void TestThumbnailGeometry::scrollMovesByThumbnailHeight()
{
    // Value 0 puts the grid 200 below the command bar, as the resize does.
    QCOMPARE(thumbgrid::FrameTopForScroll(600, 0), 800.0);
    QCOMPARE(thumbgrid::FrameTopForScroll(600, 1), 800.0 - 1515);
    QCOMPARE(thumbgrid::FrameTopForScroll(600, 37), 800.0 - 37 * 1515);
}

void TestThumbnailGeometry::scrollToShowRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    // View 9135 (rows 0 to 3 whole at value 0), maximum 37 (100 pictures, rows 0 to 33).
    QTest::newRow("visible row stays") << 2 << 0 << 0;
    QTest::newRow("last whole row at 0 stays") << 3 << 0 << 0;
    // Row 4 ends at 150 + 5 * 1885 = 9575, past the bottom of 9285 at value 0. Value 1 moves the
    // bottom to 10800.
    QTest::newRow("row 4 from 0 needs 1") << 4 << 0 << 1;
    QTest::newRow("row 5 from 0 needs 2") << 5 << 0 << 2;
    QTest::newRow("row 0 from 10 goes to 0") << 0 << 10 << 0;
    // Row 10 starts at 19000. Value 12 puts the view top at 12 * 1515 - 200 = 17980, which is
    // still above it. Value 13 would put the top at 19495, below it.
    QTest::newRow("row 10 from 30 to its top") << 10 << 30 << 12;
    QTest::newRow("last row from 0 to the maximum") << 33 << 0 << 37;
    // A row past the last one is clamped to the maximum rather than scrolled further.
    QTest::newRow("never past the maximum") << 40 << 0 << 37;
}

void TestThumbnailGeometry::scrollToShowRow()
{
    // The row's thumbnail and caption end up whole inside the view.
    QFETCH(int, row);
    QFETCH(int, current);
    QFETCH(int, expected);
    const double view = 9135;
    const int v = thumbgrid::ScrollValueToShowRow(row, current, view, 37);
    QCOMPARE(v, expected);
    // The containment check runs only for rows that exist among 100 pictures, which are rows 0 to
    // 33.
    if (row <= 33) {
        const double top = v * 1515.0 - 200, bottom = v * 1515.0 + 150 + view;
        QVERIFY(150 + row * 1885 >= top);
        QVERIFY(150 + (row + 1) * 1885 <= bottom);
    }
}

void TestThumbnailGeometry::hitTest_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    // A hit counts only inside a thumbnail rect. The first one covers x 30 to 2069 and y 150 to
    // 1664, so the gap at 2100 and the caption at y 1800 both miss.
    QTest::newRow("inside 0") << 100.0 << 200.0 << 1 << 0;
    QTest::newRow("left of 0") << 10.0 << 200.0 << 1 << -1;
    QTest::newRow("gap between 0 and 1") << 2100.0 << 200.0 << 3 << -1;
    QTest::newRow("caption area") << 600.0 << 1800.0 << 3 << -1;
    // The point (4400, 2100) falls in column 2, row 1, which is index 5. With only five pictures
    // the same point returns -1.
    QTest::newRow("third of row 2") << 4400.0 << 2100.0 << 6 << 5;
    QTest::newRow("beyond the count") << 4400.0 << 2100.0 << 5 << -1;
    QTest::newRow("right of the grid") << 6400.0 << 200.0 << 3 << -1;
}

void TestThumbnailGeometry::hitTest()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, count);
    QFETCH(int, index);
    QCOMPARE(thumbgrid::ThumbnailAt(x, y, count), index);
}

// Runs the tests with a core application and no GUI. The moc include provides the Q_OBJECT code
// for a class declared in this source file.
QTEST_GUILESS_MAIN(TestThumbnailGeometry)
#include "test_thumbnailgeometry.moc"
