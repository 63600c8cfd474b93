// The preview slots: the fill order, what changes a slot's generation, the
// swap, the clearing, the reload from the slot's bitmap file, and the arrival
// of full-size pixels in whichever slot holds their picture then.
#include "session/PreviewSlots.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/PictureLoader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
Picture solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return Picture::fromImage(image);
}

// A picture whose full-size pixels (w × h in colour c) are made when the test
// runs `pixels` (a grey stand-in until then).
Picture pending(int w, int h, QColor c, std::shared_ptr<PendingPixels>& pixels)
{
    QImage standIn(w / 4, h / 4, QImage::Format_RGB32);
    standIn.fill(Qt::gray);
    pixels = std::make_shared<PendingPixels>(
        [w, h, c] {
            QImage full(w, h, QImage::Format_RGB32);
            full.fill(c);
            return full;
        },
        standIn);
    return Picture::fromPending(pixels, QSize(w, h), Picture::pixelsToHimetric(w),
                                Picture::pixelsToHimetric(h));
}

QList<int> slotsOf(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& call : spy)
        out << call[0].toInt();
    return out;
}
} // namespace

class TestPreviewSlots : public QObject
{
    Q_OBJECT
private slots:
    void startsEmptyAndAlternates();
    void generationCountsPictures();
    void swapNeedsBothPictures();
    void anEditStaysWithItsPicture();
    void clearingKeepsDescriptionsAndOrder();
    void reloadFromSlotFile();
    void fullPixelsArriveWhereThePictureIs_data();
    void fullPixelsArriveWhereThePictureIs();
};

void TestPreviewSlots::startsEmptyAndAlternates()
{
    PreviewSlots s("/tmp/pictavon-slots");
    QVERIFY(!s.holdsPicture(0) && !s.holdsPicture(1));
    QCOMPARE(s.SlotTempFile(0), QString("/tmp/pictavon-slots/bild0.bmp"));
    QCOMPARE(s.SlotTempFile(1), QString("/tmp/pictavon-slots/bild1.bmp"));
    QCOMPARE(s.takeNextSlot(), 0);
    QCOMPARE(s.takeNextSlot(), 1);
    QCOMPARE(s.takeNextSlot(), 0);
    QVERIFY(s.bolLowerNext);
    // Indexes that are no slot read as empty and change nothing.
    QVERIFY(s.picture(2).isEmpty());
    s.put(-1, solid(2, 2, Qt::red), "x", "y");
    QVERIFY(!s.SetPicImage(2));
}

void TestPreviewSlots::generationCountsPictures()
{
    // Another picture changes the generation and signals; the same picture
    // again, or a new description, does neither.
    PreviewSlots s("/tmp");
    QSignalSpy changed(&s, &PreviewSlots::changed);
    QSignalSpy described(&s, &PreviewSlots::descriptionChanged);
    const Picture a = solid(4, 3, Qt::red);
    s.put(1, a, "/fotos/Bild 1.jpg", "Bild 1.jpg");
    QCOMPARE(s.generation(1), quint64(1));
    QCOMPARE(s.generation(0), quint64(0));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toInt(), 1);
    QCOMPARE(described.size(), 1);
    QCOMPARE(s.sourceName(1), QString("Bild 1.jpg"));
    s.setPicture(1, a);
    s.setDescription(1, "Riss in der Wand");
    QCOMPARE(s.generation(1), quint64(1));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(described.size(), 2);
    s.setPicture(1, solid(4, 3, Qt::red)); // the same pixels, another picture
    QCOMPARE(s.generation(1), quint64(2));
    QCOMPARE(s.sourcePath(1), QString("/fotos/Bild 1.jpg")); // an edit keeps its photo's file
    QCOMPARE(s.description(1), QString("Riss in der Wand"));
}

void TestPreviewSlots::swapNeedsBothPictures()
{
    PreviewSlots s("/tmp");
    const Picture a = solid(4, 3, Qt::red), b = solid(3, 4, Qt::blue);
    s.put(0, a, "/f/a.jpg", "oben");
    QVERIFY(!s.swap());
    QVERIFY(s.picture(0).sameObject(a));
    s.put(1, b, "/f/b.jpg", "unten");
    s.bolLowerNext = true;
    const quint64 g0 = s.generation(0), g1 = s.generation(1);
    QSignalSpy changed(&s, &PreviewSlots::changed);
    QVERIFY(s.swap());
    QVERIFY(s.picture(0).sameObject(b) && s.picture(1).sameObject(a));
    QCOMPARE(s.description(0), QString("unten"));
    QCOMPARE(s.description(1), QString("oben"));
    QCOMPARE(s.sourceName(0), QString("b.jpg"));
    QCOMPARE(s.generation(0), g0 + 1);
    QCOMPARE(s.generation(1), g1 + 1);
    QCOMPARE(changed.size(), 2);
    QVERIFY(s.bolLowerNext); // the alternation stays
}

void TestPreviewSlots::anEditStaysWithItsPicture()
{
    // The slot keeps an edit beside its original until it gets another
    // picture; a swap takes the edits along; an empty edit gives the original back.
    PreviewSlots s("/tmp");
    const Picture a = solid(4, 3, Qt::red), b = solid(3, 4, Qt::blue), edited = solid(4, 3, Qt::gray);
    s.put(0, a, "/f/a.jpg", "oben");
    s.put(1, b, "/f/b.jpg", "unten");
    QVERIFY(s.edit(0).isEmpty());
    QVERIFY(s.original(0).sameObject(a));
    EditRecipe recipe;
    recipe.adjustments.contrast = 80;
    recipe.marks.append(EditMark{MarkKind::Arrow, QPointF(0.1, 0.2), QPointF(0.5, 0.6), 255, 10});
    s.setEdited(0, edited, a, recipe);
    QVERIFY(s.picture(0).sameObject(edited));
    QVERIFY(s.original(0).sameObject(a));
    QCOMPARE(s.edit(0), recipe);
    QCOMPARE(s.sourcePath(0), QString("/f/a.jpg"));

    QVERIFY(s.swap());
    QVERIFY(s.picture(1).sameObject(edited) && s.original(1).sameObject(a));
    QCOMPARE(s.edit(1), recipe);
    QVERIFY(s.edit(0).isEmpty() && s.original(0).sameObject(b));

    s.setEdited(1, edited, a, EditRecipe());
    QVERIFY(s.picture(1).sameObject(a));
    QVERIFY(s.edit(1).isEmpty());

    s.setEdited(1, edited, a, recipe);
    s.put(1, b, "/f/b.jpg", "neu"); // another picture: the edit goes with the old one
    QVERIFY(s.edit(1).isEmpty());
    QVERIFY(s.original(1).sameObject(b));
    s.setEdited(0, edited, b, recipe);
    s.clearPictures();
    QVERIFY(s.edit(0).isEmpty() && s.original(0).isEmpty());
}

void TestPreviewSlots::clearingKeepsDescriptionsAndOrder()
{
    PreviewSlots s("/tmp");
    s.put(0, solid(4, 3, Qt::red), "/f/a.jpg", "oben");
    s.bolLowerNext = true;
    s.clearPictures();
    QVERIFY(!s.holdsPicture(0));
    QVERIFY(s.sourcePath(0).isEmpty());
    QCOMPARE(s.description(0), QString("oben"));
    QVERIFY(s.bolLowerNext);
}

void TestPreviewSlots::reloadFromSlotFile()
{
    QTemporaryDir dir;
    PreviewSlots s(dir.path());
    const Picture before = solid(4, 3, Qt::red);
    s.put(0, before, "/f/a.jpg", "oben");
    QVERIFY(!s.SetPicImage(0)); // no file yet: the slot keeps its picture
    QVERIFY(s.picture(0).sameObject(before));
    QImage edited(4, 3, QImage::Format_RGB32);
    edited.fill(Qt::green);
    QVERIFY(SaveBitmapAsBmp(edited, s.SlotTempFile(0)));
    QVERIFY(s.SetPicImage(0));
    QCOMPARE(s.picture(0).image().pixel(1, 1), qRgb(0, 255, 0));
    QCOMPARE(s.description(0), QString("oben"));
    QCOMPARE(s.generation(0), quint64(2));
}

// A slow full-size decode announces itself only for the slot that holds its
// picture when it ends: after a swap the other slot, after another picture or
// the clearing none. Reading the slot's pixels meanwhile gives the slot's own.
void TestPreviewSlots::fullPixelsArriveWhereThePictureIs_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QRgb>("upper"); // the upper slot's pixels at the end (0: empty)
    QTest::newRow("nothing") << "" << QList<int>{0} << qRgb(255, 0, 0);
    QTest::newRow("swapped") << "swap" << QList<int>{1} << qRgb(0, 0, 255);
    QTest::newRow("another picture put in") << "put" << QList<int>{} << qRgb(0, 255, 0);
    QTest::newRow("the same picture in both slots") << "both" << QList<int>{0, 1} << qRgb(255, 0, 0);
    QTest::newRow("cleared (another folder)") << "clear" << QList<int>{} << QRgb(0);
}

void TestPreviewSlots::fullPixelsArriveWhereThePictureIs()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<int>, announced);
    QFETCH(QRgb, upper);
    PreviewSlots s("/tmp");
    QSignalSpy ready(&s, &PreviewSlots::pictureReady);
    std::shared_ptr<PendingPixels> pixels;
    s.put(0, pending(40, 30, Qt::red, pixels), "/f/rot.jpg", "rot");
    s.put(1, solid(4, 3, Qt::blue), "/f/blau.jpg", "blau");
    QVERIFY(!s.picture(0).ready());
    QCOMPARE(s.picture(0).pixelSize(), QSize(40, 30));
    QVERIFY(s.holdsPicture(0));
    if (meanwhile == "swap")
        QVERIFY(s.swap());
    else if (meanwhile == "put")
        s.put(0, solid(4, 3, Qt::green), "/f/gruen.jpg", "gruen");
    else if (meanwhile == "both")
        s.put(1, s.picture(0), "/f/rot.jpg", "rot");
    else if (meanwhile == "clear")
        s.clearPictures();

    pixels->run(); // the decode ends (a worker's part)
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(slotsOf(ready), announced);
    if (upper == 0)
        QVERIFY(!s.holdsPicture(0));
    else
        QCOMPARE(s.picture(0).image().pixel(0, 0), upper);
    QCoreApplication::processEvents();
    QCOMPARE(slotsOf(ready), announced); // once only
}

QTEST_GUILESS_MAIN(TestPreviewSlots)
#include "test_previewslots.moc"
