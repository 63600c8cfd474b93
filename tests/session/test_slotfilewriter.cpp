// The slot files' writer on the io lane: failures, dropped writes.
#include "session/SlotFileWriter.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <stdexcept>

class TestSlotFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void aWriteThatThrowsEndsAndLeavesTheFile_data();
    void aWriteThatThrowsEndsAndLeavesTheFile();
    void droppedWritesNeverMakeTheirImage();
    void aDroppedWriteStopsWaitingForItsImage();
    void aBitmapStoppedHalfwayLeavesTheFileAsItWas();
};

namespace
{
QImage filled(QRgb colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
} // namespace

void TestSlotFileWriter::aWriteThatThrowsEndsAndLeavesTheFile_data()
{
    QTest::addColumn<bool>("badAlloc");
    QTest::newRow("the accept's picture runs out of memory") << true;
    QTest::newRow("the accept's picture fails otherwise") << false;
}

void TestSlotFileWriter::aWriteThatThrowsEndsAndLeavesTheFile()
{
    // A write whose picture cannot be made neither ends the program nor
    // leaves a waiter hanging; the file keeps what it held, and the next
    // write goes through.
    QFETCH(bool, badAlloc);
    QTemporaryDir dir;
    const QString file = dir.filePath("bild0.bmp");
    slotfiles::WriteLater(filled(qRgb(0, 0, 255)), file);
    slotfiles::WaitFor(file);
    slotfiles::WriteLater(
        [badAlloc]() -> QImage {
            if (badAlloc)
                throw std::bad_alloc();
            throw std::runtime_error("kaputt");
        },
        file);
    QVERIFY(slotfiles::WaitForAll(30000));
    QCOMPARE(slotfiles::Pending(file), 0);
    QCOMPARE(LoadPicture(file).picture.image().pixel(20, 15), qRgb(0, 0, 255));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bild0.bmp"}); // no temporary left
    slotfiles::WriteLater(filled(qRgb(255, 0, 0)), file);
    slotfiles::WaitFor(file);
    QCOMPARE(LoadPicture(file).picture.image().pixel(20, 15), qRgb(255, 0, 0));
}

void TestSlotFileWriter::droppedWritesNeverMakeTheirImage()
{
    // Files about to be removed: the writes not yet begun are dropped, the one
    // held at its start writes nothing once it goes on.
    QTemporaryDir dir;
    QSemaphore hold;
    ScopedGate gate(Work::gateAt(Checkpoint::SlotWrite, [&hold](const QString&) { hold.acquire(); }));
    std::atomic<int> made{0};
    for (int i = 0; i < 3; ++i)
        slotfiles::WriteLater(
            [&made] {
                ++made;
                return filled(qRgb(0, 255, 0));
            },
            dir.filePath(QStringLiteral("bild%1.bmp").arg(i)));
    slotfiles::DropAll();
    hold.release(3);
    QVERIFY(slotfiles::WaitForAll(30000));
    QCOMPARE(made.load(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestSlotFileWriter::aDroppedWriteStopsWaitingForItsImage()
{
    // An accepted edit's file waits for the edit to be rendered; dropped (the
    // program quits), the write ends while the rendering is still held, writes
    // nothing, and the rendering's end later writes nothing either.
    QTemporaryDir dir;
    const QString file = dir.filePath("bild0.bmp");
    QSemaphore rendering, writeBegun;
    const QFuture<QImage> image = Work::run(Lane::Edit, [&rendering] {
        rendering.acquire();
        return filled(qRgb(0, 255, 0));
    });
    ScopedGate gate(
        Work::gateAt(Checkpoint::SlotWrite, [&writeBegun](const QString&) { writeBegun.release(); }));
    slotfiles::WriteLater(image, file);
    QVERIFY(writeBegun.tryAcquire(1, 30000)); // the write waits for its image now
    QCOMPARE(slotfiles::Pending(file), 1);
    slotfiles::DropAll();
    QVERIFY(slotfiles::WaitForAll(30000));
    QVERIFY(!image.isFinished());
    rendering.release();
    Work::waitFor(image);
    QCOMPARE(image.result().pixel(0, 0), qRgb(0, 255, 0));
    QVERIFY(slotfiles::WaitForAll(30000));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestSlotFileWriter::aBitmapStoppedHalfwayLeavesTheFileAsItWas()
{
    // A write told to stop between its rows leaves the earlier file whole and no temporary beside it.
    QTemporaryDir dir;
    const QString file = dir.filePath("bild0.bmp");
    QVERIFY(SaveBitmapAsBmp(filled(qRgb(0, 0, 255)), file));
    QImage red(50, 400, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    int asked = 0;
    QVERIFY(!SaveBitmapAsBmp(red, file, [&asked] { return ++asked > 2; }));
    QCOMPARE(asked, 3);
    QCOMPARE(LoadPicture(file).picture.image().pixel(20, 15), qRgb(0, 0, 255));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bild0.bmp"});
}

QTEST_GUILESS_MAIN(TestSlotFileWriter)
#include "test_slotfilewriter.moc"
