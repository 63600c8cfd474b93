// Every input that made a fuzz target fail, kept in tests/data/robustness/crashes
// and replayed here through the code it broke (the prefix of its name says
// which): loaders and parsers must give an ordinary answer, and under the
// sanitizer build nothing may be reported.
#include "toolkit/SettingsStore.h"
#include "browser/CursorFile.h"
#include "toolkit/PictureLoader.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Two data-driven tests: every stored crash input replayed through the code its name's prefix
// points to, and a hand-built BMP header for each declared size that no limit allows.
class TestFuzzFindings : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
    void declaredSizeBeyondEveryLimit_data();
    void declaredSizeBeyondEveryLimit();
};

static QString crashFolder() { return QStringLiteral(PICTAVON_TEST_DATA) + "/robustness/crashes"; }

void TestFuzzFindings::replay_data()
{
    QTest::addColumn<QString>("path");
    // Only files, sorted by name, so subfolders are skipped and rows keep a stable order.
    const QStringList files = QDir(crashFolder()).entryList(QDir::Files, QDir::Name);
    // An empty or missing folder fails here instead of passing with no rows at all.
    QVERIFY(!files.isEmpty());
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << crashFolder() + "/" + f;
}

void TestFuzzFindings::replay()
{
    QFETCH(QString, path);
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (name.startsWith("bmp-") || name.startsWith("picture-")) {
        const LoadResult r = LoadPicture(path);
        // ok() must agree with the picture: reporting success with an empty picture, or failure
        // with one, fails the row.
        QCOMPARE(r.ok(), !r.picture.isEmpty());
        (void)LoadThumbnail(path, QSize(96, 72));
    } else if (name.startsWith("cursor-")) {
        const CursorImage c = ParseCursorFile(bytes);
        if (c.ok())
            QVERIFY(c.image.rect().contains(c.hotSpot));
    } else if (name.startsWith("settings-")) {
        QTemporaryDir dir;
        // The input is copied into a temporary folder and made owner-readable and writable, so the
        // store can read it and save into it without touching the data folder.
        QVERIFY(QFile::copy(path, dir.filePath("s.ini")));
        QFile::setPermissions(dir.filePath("s.ini"), QFile::ReadOwner | QFile::WriteOwner);
        QSettings ini(dir.filePath("s.ini"), QSettings::IniFormat);
        SettingsStore store(ini);
        for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "bolSNR", "SNR", "bolDate"}) {
            // Whatever the file holds under these keys, the number read back with a default of 1
            // must be finite.
            QVERIFY(std::isfinite(store.getNumber(key, 1)));
            (void)store.getBool(key, false);
        }
        // Saved under one spelling, read under another: when the save succeeds, the key lookup
        // must ignore case.
        if (store.save("Mainleft", "1234"))
            QCOMPARE(store.get("MAINLEFT", "x"), QString("1234"));
    } else {
        // A file with an unknown prefix fails instead of being skipped without a test.
        QFAIL(qPrintable("no replay for " + name + ": name it bmp-, picture-, cursor- or settings-"));
    }
}

void TestFuzzFindings::declaredSizeBeyondEveryLimit_data()
{
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("height");
    QTest::newRow("100000 x 100000") << 100000 << 100000;
    QTest::newRow("2^31-1 x 2^31-1") << 0x7fffffff << 0x7fffffff;
    // A negative height, which BMP reads as rows stored top-down, must be judged by its size all
    // the same.
    QTest::newRow("2^31-1 x -(2^31-1)") << 0x7fffffff << -0x7fffffff;
    QTest::newRow("1 x 2^31-1") << 1 << 0x7fffffff;
}

void TestFuzzFindings::declaredSizeBeyondEveryLimit()
{
    // A BMP header whose pixel count times four overflows 64 bits was a
    // sanitizer report in the size check; it is simply too large.
    QFETCH(qint32, width);
    QFETCH(qint32, height);
    QByteArray b("BM");
    // Appends v as four bytes, least significant first, as BMP headers store them.
    auto le32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    // File size, two reserved fields, and the pixel offset 54 (a 14-byte file header plus the
    // 40-byte info header).
    le32(1000);
    le32(0);
    le32(54);
    le32(40);
    le32(quint32(width));
    le32(quint32(height));
    // One plane and 24 bits per pixel, two bytes each.
    b.append("\x01\x00\x18\x00", 4);
    // The remaining 24 zero bytes of the info header, then 64 bytes of pixels, far fewer than the
    // header declares.
    b.append(QByteArray(24 + 64, '\0'));
    QTemporaryDir dir;
    const QString path = dir.filePath("gross.bmp");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
    f.close();
    QCOMPARE(LoadPicture(path).status, LoadStatus::TooLarge);
    QVERIFY(LoadThumbnail(path, QSize(96, 72)).isNull());
}

QTEST_MAIN(TestFuzzFindings)
#include "test_fuzzfindings.moc"
