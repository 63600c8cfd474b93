// The hidden file list: which files of a folder it lists, and in which order.
#include "browser/FileList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFileList : public QObject
{
    Q_OBJECT
private slots:
    void patternsAndOrder();
    void emptyAndMissingFolders();
};

static void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

void TestFileList::patternsAndOrder()
{
    // Picture patterns without regard to case, hidden files and other names left
    // out, sorted as a file manager sorts: case ignored, numbers by value.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList listed = {"a.BMP", "Bild 2.JPG", "Bild 9.jpg", "bild 10.jpeg", "Bild 100.gif",
                                "c.wmf", "d.EMF", "e.png", "f.tif", "g.TIFF", "h.webp", "IMG_4711.HEIC", "IMG_4712.heic",
                                "i.HeIf", "Schaden.Jpg"};
    const QStringList unlisted = {".versteckt.jpg", "notiz.txt", "bild.jpg.bak", "jpg", "x.jpe", "y.jfif",
                                  "z.heics", ".IMG_0001.HEIC"};
    for (const QString& n : listed + unlisted)
        touch(dir.filePath(n));
    QVERIFY(QDir(dir.path()).mkdir("Ordner.jpg")); // a folder is no file

    FileList list;
    list.setPath(dir.path());
    const QStringList expected = {"a.BMP", "Bild 2.JPG", "Bild 9.jpg", "bild 10.jpeg", "Bild 100.gif",
                                  "c.wmf", "d.EMF", "e.png", "f.tif", "g.TIFF", "h.webp", "i.HeIf", "IMG_4711.HEIC",
                                  "IMG_4712.heic", "Schaden.Jpg"};
    QCOMPARE(list.files(), expected);
    QCOMPARE(list.ListCount(), expected.size());
    QCOMPARE(list.path(), dir.path());
    QCOMPARE(list.fileName(2), QString("Bild 9.jpg"));

    // Set again after a change: the list follows the folder.
    QVERIFY(QFile::remove(dir.filePath("Bild 9.jpg")));
    list.setPath(dir.path());
    QVERIFY(!list.files().contains("Bild 9.jpg"));
}

void TestFileList::emptyAndMissingFolders()
{
    QTemporaryDir dir;
    touch(dir.filePath("liesmich.txt"));
    FileList list;
    list.setPath(dir.path());
    QCOMPARE(list.ListCount(), 0);
    list.setPath(dir.filePath("gibt-es-nicht"));
    QCOMPARE(list.ListCount(), 0);
    QCOMPARE(list.fileName(0), QString());
}

QTEST_GUILESS_MAIN(TestFileList)
#include "test_filelist.moc"
