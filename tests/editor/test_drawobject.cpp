// Drawing objects: hit tests at their boundaries, the rubber band's calls and
// drawing colours, and the editor's tables and slider mapping.
#include "editor/EditorRules.h"
#include "editor/clsDraw_Object.h"

#include <QtTest>
#include <cmath>

namespace
{

// Records what a drawing object asks of its canvas.
class RecordingCanvas : public DrawCanvas
{
public:
    // Shape and mode calls are logged here in the order they arrive; colours, fill style and width
    // only keep their last value.
    QStringList calls;
    // Each starts at -1 so a test can tell a property the drawing object never set from one it set
    // to 0.
    qint32 foreColor = -1, fillColor = -1, fillStyle = -1, drawMode = -1;
    int drawWidth = -1;

    void setForeColor(qint32 c) override { foreColor = c; }
    void setFillColor(qint32 c) override { fillColor = c; }
    void setFillStyle(qint32 s) override { fillStyle = s; }
    void setDrawWidth(int w) override { drawWidth = w; }
    // The mode is logged in calls as well as stored, so a test can check where mode switches fall
    // between the shape calls.
    void setDrawMode(qint32 m) override
    {
        drawMode = m;
        calls << QStringLiteral("mode %1").arg(m);
    }
    // QString::arg prints whole doubles without a fraction, so 10.0 appears as "10" in the
    // expected strings.
    void line(double x1, double y1, double x2, double y2) override
    {
        calls << QStringLiteral("line %1,%2-%3,%4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    void box(double x1, double y1, double x2, double y2) override
    {
        calls << QStringLiteral("box %1,%2-%3,%4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    void circle(double x, double y, double r) override
    {
        calls << QStringLiteral("circle %1,%2 r%3").arg(x).arg(y).arg(r);
    }
};

// Builds a finished shape as a mouse drag does: InitDrawing at the press, one WhileDrawing at the
// move, then EndDrawing with (0, 0), which the tests show does not move the end point. No canvas
// is attached.
clsDraw_Object dragged(qint32 type, float x1, float y1, float x2, float y2)
{
    clsDraw_Object o;
    o.ObjType = type;
    o.InitDrawing(x1, y1);
    o.WhileDrawing(x2, y2);
    o.EndDrawing(0, 0);
    return o;
}

} // namespace

// Each slot is one test; a slot ending in _data supplies the rows for the test of the same name,
// which reads them with QFETCH.
class TestDrawObject : public QObject
{
    Q_OBJECT
private slots:
    void initialValues();
    void distToSegment_data();
    void distToSegment();
    void isAt_data();
    void isAt();
    void rubberBandDrawsEachBandTwice();
    void endDrawingIgnoresItsArguments();
    void circleFromFlatBox();
    void drawUsesYellowWhenSelected();
    void unknownKindDrawsNothingButSetsTheCanvas();
    void sliderMapping_data();
    void sliderMapping();
    void contrastSliderSettingsText();
    void rectangleFillRule_data();
    void rectangleFillRule();
    void deviceViewSize_data();
    void deviceViewSize();
    void tables();
};

void TestDrawObject::initialValues()
{
    const clsDraw_Object o;
    QCOMPARE(o.DrawWidth, qint16(1));
    QCOMPARE(o.ForeColor, 0);
    QCOMPARE(o.FillColor, 16777215);
    QCOMPARE(o.FillStyle, 0);
    QCOMPARE(o.ObjType, 0);
    QVERIFY(!o.Selected);
    QVERIFY(!o.picCanvas);
    // One comparison covers all seven coordinate fields of a fresh object.
    QCOMPARE(o.X1 + o.Y1 + o.X2 + o.Y2 + o.X0 + o.Y0 + o.Radius, 0.0f);
}

void TestDrawObject::distToSegment_data()
{
    // The six floats are the point (px, py) followed by the segment's two ends.
    QTest::addColumn<QList<float>>("args"); // px, py, X1, Y1, X2, Y2
    QTest::addColumn<float>("expected");
    QTest::newRow("above the middle") << QList<float>{50, 30, 0, 0, 100, 0} << 30.0f;
    // The point lies past (100, 0), so the distance is to that end: sqrt(30² + 40²) = 50, not the
    // perpendicular 40.
    QTest::newRow("beyond the second end") << QList<float>{130, 40, 0, 0, 100, 0} << 50.0f;
    QTest::newRow("before the first end") << QList<float>{-30, -40, 0, 0, 100, 0} << 50.0f;
    QTest::newRow("on the segment") << QList<float>{25, 25, 0, 0, 100, 100} << 0.0f;
    // A segment of zero length measures to its single point: a 3-4-5 triangle gives 5.
    QTest::newRow("zero length") << QList<float>{3, 4, 0, 0, 0, 0} << 5.0f;
    // The same point as the first row with the ends swapped gives the same 30, so end order does
    // not matter.
    QTest::newRow("dragged leftwards") << QList<float>{50, 30, 100, 0, 0, 0} << 30.0f;
    QTest::newRow("exactly at the first end") << QList<float>{0, 0, 0, 0, 100, 0} << 0.0f;
}

void TestDrawObject::distToSegment()
{
    QFETCH(QList<float>, args);
    QFETCH(float, expected);
    QCOMPARE(clsDraw_Object::DistToSegment(args[0], args[1], args[2], args[3], args[4], args[5]), expected);
}

void TestDrawObject::isAt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<float>>("drag"); // x1, y1, x2, y2
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<bool>("hit");
    // Dragged from (100, 200) to (400, 500); points on the edges count as inside.
    const QList<float> rect{100, 200, 400, 500};
    QTest::newRow("rectangle inside") << 3 << rect << 250.0f << 350.0f << true;
    QTest::newRow("rectangle on the left edge") << 3 << rect << 100.0f << 350.0f << true;
    QTest::newRow("rectangle on the bottom-right corner") << 3 << rect << 400.0f << 500.0f << true;
    QTest::newRow("rectangle just outside") << 3 << rect << 400.01f << 350.0f << false;
    // The rectangle's hit test only works when the drag went right and down; a reversed drag never
    // hits, even in the middle.
    QTest::newRow("rectangle dragged leftwards is never hit")
        << 3 << QList<float>{400, 200, 100, 500} << 250.0f << 350.0f << false;
    QTest::newRow("rectangle dragged upwards is never hit")
        << 3 << QList<float>{100, 500, 400, 200} << 250.0f << 350.0f << false;
    QTest::newRow("zero-size rectangle at its point")
        << 3 << QList<float>{70, 80, 70, 80} << 70.0f << 80.0f << true;
    QTest::newRow("zero-size rectangle next to it")
        << 3 << QList<float>{70, 80, 70, 80} << 70.0f << 81.0f << false;
    const QList<float> line{0, 0, 600, 0};
    QTest::newRow("line 29.9 twips away") << 1 << line << 300.0f << 29.9f << true;
    // The line's tolerance is strictly less than 30, so a point at exactly 30 misses.
    QTest::newRow("line exactly 30 twips away") << 1 << line << 300.0f << 30.0f << false;
    QTest::newRow("line dragged leftwards, 29 away")
        << 1 << QList<float>{600, 0, 0, 0} << 300.0f << -29.0f << true;
    QTest::newRow("zero-length line within 30")
        << 1 << QList<float>{50, 50, 50, 50} << 68.0f << 73.0f << true;
    // (68, 74) lies (18, 24) from (50, 50), exactly 30 away, so it misses; (68, 73) is about 29.2
    // away and hits.
    QTest::newRow("zero-length line at 30 (18, 24)")
        << 1 << QList<float>{50, 50, 50, 50} << 68.0f << 74.0f << false;
    // Circle dragged over a 200 × 200 box: centre (100, 100), radius 100.
    const QList<float> circle{0, 0, 200, 200};
    QTest::newRow("circle centre") << 2 << circle << 100.0f << 100.0f << true;
    // The circle also needs a distance strictly below its radius; the edge point at 100 misses.
    QTest::newRow("circle exactly on the edge") << 2 << circle << 200.0f << 100.0f << false;
    QTest::newRow("circle just inside the edge") << 2 << circle << 199.9f << 100.0f << true;
    // Type 7 is no known kind and never reports a hit.
    QTest::newRow("unknown kind") << 7 << rect << 250.0f << 350.0f << false;
}

void TestDrawObject::isAt()
{
    QFETCH(int, type);
    QFETCH(QList<float>, drag);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(bool, hit);
    // The shape is built by a full drag so IsAt sees the corners as drawing stores them.
    const clsDraw_Object o = dragged(type, drag[0], drag[1], drag[2], drag[3]);
    QCOMPARE(o.IsAt(x, y), hit);
}

void TestDrawObject::rubberBandDrawsEachBandTwice()
{
    // Invert mode from InitDrawing to EndDrawing; every move erases the band and draws the new one.
    RecordingCanvas canvas;
    clsDraw_Object o;
    o.picCanvas = &canvas;
    o.ObjType = clsDraw_Object::TypeRectangle;
    o.InitDrawing(10, 20);
    // InitDrawing sets fill style 1 and width 1 for the rubber band.
    QCOMPARE(o.FillStyle, 1);
    QCOMPARE(o.DrawWidth, qint16(1));
    o.WhileDrawing(30, 40);
    o.WhileDrawing(50, 60);
    o.EndDrawing(99, 99);
    // Mode 6 comes first and the band is drawn at the press point; each move draws the old band
    // again, then the new one; EndDrawing only restores mode 13, leaving the last band drawn once.
    const QStringList expected{"mode 6",          "box 10,20-10,20", "box 10,20-30,40",
                               "box 10,20-30,40", "box 10,20-50,60", "mode 13"};
    QCOMPARE(canvas.calls, expected);
    // Ending a drawing leaves the new shape selected.
    QVERIFY(o.Selected);
}

void TestDrawObject::endDrawingIgnoresItsArguments()
{
    // The shape ends where the last move left the band, not at the mouse-up point.
    const clsDraw_Object line = [] {
        clsDraw_Object o;
        o.ObjType = clsDraw_Object::TypeLine;
        o.InitDrawing(5, 6);
        o.WhileDrawing(70, 80);
        // The mouse-up point (1000, 2000) is dropped; the end stays at the last move, (70, 80).
        o.EndDrawing(1000, 2000);
        return o;
    }();
    QCOMPARE(line.X1, 5.0f);
    QCOMPARE(line.Y1, 6.0f);
    QCOMPARE(line.X2, 70.0f);
    QCOMPARE(line.Y2, 80.0f);
}

void TestDrawObject::circleFromFlatBox()
{
    // Box 100,50 to 500,150: centre (300, 100); the radius is half the shorter side, 100 / 2 = 50,
    // not half the 400 width.
    const clsDraw_Object c = dragged(clsDraw_Object::TypeCircle, 100, 50, 500, 150);
    QCOMPARE(c.X0, 300.0f);
    QCOMPARE(c.Y0, 100.0f);
    QCOMPARE(c.Radius, 50.0f);
    RecordingCanvas canvas;
    clsDraw_Object band;
    band.picCanvas = &canvas;
    band.ObjType = clsDraw_Object::TypeCircle;
    band.InitDrawing(100, 50);
    band.WhileDrawing(500, 150);
    // The band during the drag is the same circle the finished shape stores.
    QCOMPARE(canvas.calls.last(), QStringLiteral("circle 300,100 r50"));
}

void TestDrawObject::drawUsesYellowWhenSelected()
{
    RecordingCanvas canvas;
    clsDraw_Object o = dragged(clsDraw_Object::TypeLine, 0, 0, 10, 10);
    o.picCanvas = &canvas;
    o.ForeColor = 255;
    o.DrawWidth = 4;
    o.Draw();
    // The line is still selected from its drag, so Draw passes 65535 instead of its ForeColor 255.
    QCOMPARE(canvas.foreColor, 65535);
    o.Selected = false;
    o.Draw();
    QCOMPARE(canvas.foreColor, 255);
    QCOMPARE(canvas.drawWidth, 4);
    // For a line Draw sets fill style 1 and ends in mode 13, as its last call draws the line.
    QCOMPARE(canvas.fillStyle, 1);
    QCOMPARE(canvas.drawMode, 13);
    QCOMPARE(canvas.calls.last(), QStringLiteral("line 0,0-10,10"));
}

void TestDrawObject::unknownKindDrawsNothingButSetsTheCanvas()
{
    RecordingCanvas canvas;
    clsDraw_Object o;
    o.picCanvas = &canvas;
    o.ObjType = 9;
    o.Draw();
    // An unknown kind draws no shape, but the canvas still gets mode 13 and the object's default
    // fill colour and style.
    QCOMPARE(canvas.calls, QStringList{"mode 13"});
    QCOMPARE(canvas.fillColor, 16777215);
    QCOMPARE(canvas.fillStyle, 0);
}

void TestDrawObject::sliderMapping_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<float>("hue");
    QTest::addColumn<float>("saturation");
    QTest::newRow("0") << 0 << 0.0f << 0.0f;
    // Hue runs linearly from 0 to 6 over 0..max, saturation from 0 to 1: value 1 of 32767 gives
    // 6/32767 and 1/32767.
    QTest::newRow("1") << 1 << float(6.0 / 32767) << float(1.0 / 32767);
    QTest::newRow("16384") << 16384 << float(6.0 * 16384 / 32767) << float(16384.0 / 32767);
    QTest::newRow("32767") << 32767 << 6.0f << 1.0f;
}

void TestDrawObject::sliderMapping()
{
    QFETCH(int, value);
    QFETCH(float, hue);
    QFETCH(float, saturation);
    QCOMPARE(editor::hueForSlider(value, 32767), hue);
    QCOMPARE(editor::saturationForSlider(value, 32767), saturation);
}

void TestDrawObject::contrastSliderSettingsText()
{
    // Five semicolon-separated fields in the order min, max, value, small change, large change;
    // leading zeros are accepted.
    const editor::ScrollSettings s = editor::parseScrollSettings("00000;00100;00050;00001;00010");
    QCOMPARE(s.min, qint16(0));
    QCOMPARE(s.max, qint16(100));
    QCOMPARE(s.value, qint16(50));
    QCOMPARE(s.smallChange, qint16(1));
    QCOMPARE(s.largeChange, qint16(10));
    // Leading spaces are accepted; a field that is not a number, empty or absent gives 0.
    const editor::ScrollSettings odd = editor::parseScrollSettings("   12;x;");
    QCOMPARE(odd.min, qint16(12));
    QCOMPARE(odd.max, qint16(0));
    QCOMPARE(odd.largeChange, qint16(0));
}

void TestDrawObject::rectangleFillRule_data()
{
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<bool>("filled");
    QTest::newRow("dragged downwards") << 100.0 << 900.0 << true;
    QTest::newRow("dragged upwards") << 900.0 << 100.0 << false;
    QTest::newRow("no height") << 300.0 << 300.0 << false;
    // The top is rounded half to even before the comparison: 2.5 becomes 2, and 2 < 2.2 is filled.
    QTest::newRow("half rounds to even below") << 2.5 << 2.2 << true;  // k = 2 < 2.2
    // 3.5 rounds to 4, which is not below 3.9, so only the outline is drawn.
    QTest::newRow("half rounds to even above") << 3.5 << 3.9 << false; // k = 4
    // Unrounded, 300 < 300.4 and the rectangle is filled, while equal values (the row above) are
    // not.
    QTest::newRow("a fraction below") << 300.0 << 300.4 << true;
}

void TestDrawObject::rectangleFillRule()
{
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(bool, filled);
    QCOMPARE(editor::rectangleGetsFilled(top, bottom), filled);
}

void TestDrawObject::deviceViewSize_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("device");
    QTest::newRow("ordinary screen") << QSize(395, 263) << 1.0 << QSize(395, 263);
    QTest::newRow("twice as many device pixels") << QSize(395, 263) << 2.0 << QSize(790, 526);
    // 395 × 1.5 = 592.5 and 263 × 1.5 = 394.5 both go up, to 593 and 395.
    QTest::newRow("one and a half, rounded to nearest") << QSize(395, 263) << 1.5 << QSize(593, 395);
    // 3 × 1.25 = 3.75 gives 4; 1 × 1.25 = 1.25 gives 1.
    QTest::newRow("one and a quarter") << QSize(3, 1) << 1.25 << QSize(4, 1);
    // Any ratio below 1, zero or NaN included, leaves the logical size unchanged.
    QTest::newRow("a ratio below 1 counts as 1") << QSize(40, 30) << 0.5 << QSize(40, 30);
    QTest::newRow("no ratio") << QSize(40, 30) << 0.0 << QSize(40, 30);
    QTest::newRow("not a number") << QSize(40, 30) << std::nan("") << QSize(40, 30);
    // A zero width stays zero, and the height is left as it is too.
    QTest::newRow("empty stays empty") << QSize(0, 30) << 2.0 << QSize(0, 30);
}

void TestDrawObject::deviceViewSize()
{
    QFETCH(QSize, logical);
    QFETCH(double, ratio);
    QFETCH(QSize, device);
    QCOMPARE(editor::deviceViewSize(logical, ratio), device);
}

void TestDrawObject::tables()
{
    // The initial pen width index selects the entry 10 in the width table.
    QCOMPARE(editor::PenWidths[editor::InitialPenWidthIndex], qint16(10));
    QCOMPARE(editor::penColorIndex(16777215), 1);
    QCOMPARE(editor::penColorIndex(16711680), 4);
    // A colour not in the pen table gives -1 rather than an index.
    QCOMPARE(editor::penColorIndex(12345), -1);
    QCOMPARE(editor::toolForIndex(0).objType, 3);
    // Tool index 1 has an empty tool name, while index 2 is the line tool.
    QCOMPARE(QString(editor::toolForIndex(1).toolName), QString());
    QCOMPARE(QString(editor::toolForIndex(2).toolName), QStringLiteral("line"));
}

// The tests use no widgets, so a GUI-less application is enough to run them.
QTEST_GUILESS_MAIN(TestDrawObject)
#include "test_drawobject.moc"
