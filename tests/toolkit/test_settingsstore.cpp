// The settings store: case-insensitive keys, defaults, corrupt values.
#include "../robustness/FullDisk.h"
#include "toolkit/SettingsStore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Every slot works on a file of its own inside m_dir, so no test sees entries that another test
// saved; the directory is the only state the slots share.
class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void missingKeyGivesDefault();
    void keysMatchWithoutCase();
    void typedReads_data();
    void typedReads();
    void survivesReopening();
    void unwritableStoreReportsFailure();
    void fullDiskKeepsTheFile();
    void damagedFileIsRepaired();

private:
    // Lives as long as the test object and is removed with it; file names differ per test, and per
    // data row in typedReads.
    QTemporaryDir m_dir;
};

void TestSettingsStore::missingKeyGivesDefault()
{
    // The file is never written, so every read below must return the default it was given, for
    // text, number and Boolean alike.
    QSettings s(m_dir.filePath("missing.ini"), QSettings::IniFormat);
    SettingsStore store(s);
    QCOMPARE(store.get("Trennzeichen", "."), QString("."));
    // getNumber yields a double, so the integer default comes back as 13250.0.
    QCOMPARE(store.getNumber("MainWidth", 13250), 13250.0);
    QCOMPARE(store.getBool("bolSNR", false), false);
}

void TestSettingsStore::keysMatchWithoutCase()
{
    // "Mainleft" written and "MainLeft" read are one entry.
    const QString file = m_dir.filePath("case.ini");
    {
        // The inner scope ends this QSettings so its changes reach the file before the raw
        // QSettings below reads it.
        QSettings s(file, QSettings::IniFormat);
        SettingsStore store(s);
        QVERIFY(store.save("MainLeft", "15"));
        // A save under another spelling of the same key overwrites the entry rather than adding a
        // second one.
        QVERIFY(store.save("Mainleft", "1200"));
        QCOMPARE(store.get("MainLeft", "0"), QString("1200"));
        QCOMPARE(store.get("MAINLEFT", "0"), QString("1200"));
    }
    // Read without the store, below the "Settings" group: a single key remains, spelled as in the
    // last save.
    QSettings raw(file, QSettings::IniFormat);
    raw.beginGroup("Settings");
    QCOMPARE(raw.childKeys(), QStringList{"Mainleft"});
}

// Each row pairs a stored text with what getNumber (default 777) and getBool should make of it;
// 777 in the number column means the text was not taken as a number, as for words, the empty text
// and "inf", while "-1" counts both as the number -1 and as true.
void TestSettingsStore::typedReads_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("boolean"); // -1: not a Boolean, default used
    QTest::newRow("number") << "1200" << 1200.0 << -1;
    QTest::newRow("negative number") << "-300" << -300.0 << -1;
    QTest::newRow("garbage") << "abc" << 777.0 << -1;
    QTest::newRow("True") << "True" << 777.0 << 1;
    QTest::newRow("false lower case") << "false" << 777.0 << 0;
    QTest::newRow("classic -1") << "-1" << -1.0 << 1;
    QTest::newRow("vielleicht") << "vielleicht" << 777.0 << -1;
    QTest::newRow("empty") << "" << 777.0 << -1;
    QTest::newRow("infinite") << "inf" << 777.0 << -1;
}

void TestSettingsStore::typedReads()
{
    QFETCH(QString, stored);
    QFETCH(double, number);
    QFETCH(int, boolean);
    // The data tag names a fresh file per row, with spaces made underscores, e.g. "negative
    // number" gives "typed-negative_number.ini".
    QSettings s(m_dir.filePath(QString("typed-%1.ini").arg(QTest::currentDataTag()).replace(' ', '_')),
                QSettings::IniFormat);
    SettingsStore store(s);
    QVERIFY(store.save("Value", stored));
    // Saved as "Value" and read as "value", so typed reads follow the case rule too.
    QCOMPARE(store.getNumber("value", 777), number);
    // For a non-Boolean text each default comes back unchanged, which shows the text is ignored
    // rather than forced into a Boolean.
    if (boolean < 0) {
        QCOMPARE(store.getBool("value", true), true);
        QCOMPARE(store.getBool("value", false), false);
    } else {
        // The default is the opposite of the expected result, so only the stored text can decide;
        // for "false" the default is true and the read must give false.
        QCOMPARE(store.getBool("value", boolean == 0), boolean == 1);
    }
}

void TestSettingsStore::survivesReopening()
{
    const QString file = m_dir.filePath("reopen.ini");
    {
        QSettings s(file, QSettings::IniFormat);
        SettingsStore store(s);
        // A path with a non-ASCII letter and a comma must come back unchanged after the file is
        // closed and opened again.
        store.save("LastPath", QString::fromUtf8("/home/anna/Schäden, 2026"));
        store.saveBool("bolDate", true);
    }
    QSettings s(file, QSettings::IniFormat);
    SettingsStore store(s);
    QCOMPARE(store.get("lastpath", ""), QString::fromUtf8("/home/anna/Schäden, 2026"));
    // saveBool stores the text "True", which the plain text read returns as it stands.
    QCOMPARE(store.get("bolDate", ""), QString("True"));
}

void TestSettingsStore::unwritableStoreReportsFailure()
{
    // Permission bits do not stop root, so the save could succeed there.
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    // Owner may read and enter but not write, so the "sub" folder cannot be created and the save
    // must report false.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QSettings s(dir.filePath("sub/x.ini"), QSettings::IniFormat);
    SettingsStore store(s);
    QVERIFY(!store.save("SNR", "4711"));
    // Write permission is given back so the temporary directory can be deleted when it goes out of
    // scope.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsStore::fullDiskKeepsTheFile()
{
    // A save on a full disk says it failed, and the file holds what it held:
    // never half a file.
    FullDisk disk(256);
    // Without the small file system there is nothing to test; the skip message carries its error.
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    const QString file = disk.filePath("pictavon.ini");
    {
        QSettings s(file, QSettings::IniFormat);
        SettingsStore store(s);
        // Both saves succeed while space remains and set the content that must survive the failed
        // saves.
        QVERIFY(store.save("SNR", "4711"));
        QVERIFY(store.save("Printer", "Printer:Büro"));
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // Uses up the remaining space so the saves below cannot complete.
    QVERIFY(disk.fill());
    {
        QSettings s(file, QSettings::IniFormat);
        SettingsStore store(s);
        // The changed value and the new key both fail; neither may touch the existing file.
        QVERIFY(!store.save("Printer", "Printer:Empfang"));
        QVERIFY(!store.save("MainWidth", "15000"));
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows the failed saves neither truncated nor partly rewrote the file.
    QCOMPARE(f.readAll(), before);
    f.close();
    QCOMPARE(disk.files(), QStringList{"pictavon.ini"}); // no temporary file left
}

void TestSettingsStore::damagedFileIsRepaired()
{
    // Good values survive, garbage goes, and the store can be written again.
    const QString file = m_dir.filePath("damaged.ini");
    {
        // Writes a [Settings] group whose good lines are mixed with lines QSettings cannot parse.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nSNR=4711\n\x01\x02=\n[[[kaputt\nMainWidth=15000\n");
    }
    {
        QSettings s(file, QSettings::IniFormat);
        // Confirms the file really is damaged before repairFile is called.
        QCOMPARE(s.status(), QSettings::FormatError);
    }
    // repairFile works on the path alone, before any store is opened, and returns true once it has
    // changed the file.
    QVERIFY(SettingsStore::repairFile(file));
    // The damaged original is kept beside the repaired file under the ".defekt" suffix.
    QVERIFY(QFile::exists(file + ".defekt"));
    QSettings s(file, QSettings::IniFormat);
    QCOMPARE(s.status(), QSettings::NoError);
    SettingsStore store(s);
    QCOMPARE(store.get("SNR", ""), QString("4711"));
    QVERIFY(store.save("LastPath", "/tmp"));
    // After the store's own save the file parses cleanly, so repairFile reports that it did
    // nothing.
    QVERIFY(!SettingsStore::repairFile(file)); // a sound file is left alone
    QSettings again(file, QSettings::IniFormat);
    // Read with a plain QSettings and a "group/key" path: the value saved before the second
    // repairFile call is still there.
    QCOMPARE(again.value("Settings/LastPath").toString(), QString("/tmp"));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
