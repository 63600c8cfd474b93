// A photo folder whose own name is not UTF-8 (an old archive's Latin-1): the
// folder dialog lists it with "�", and what the dialog gives back is taken to
// the folder's real bytes, so that the folder is read, kept and opened again
// by them. Qt's own dialog is driven by clicks. Such folders are watched and
// removed by their bytes too.
#include "HostileFiles.h"

#include "browser/FileList.h"
#include "browser/PictureBrowser.h"
#include "toolkit/FileNames.h"
#include "toolkit/FolderWatcher.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Makes the folder `path` (bytes) and every folder above it inside `top`.
bool makeFolders(const QByteArray& top, const QByteArray& relative)
{
    QByteArray path = top;
    for (const QByteArray& part : relative.split('/')) {
        path += '/' + part;
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Writes a small file named by the bytes `path`.
bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && ok;
}
} // namespace

class TestFolderNames : public QObject
{
    Q_OBJECT
private slots:
    void dialogAnswerGoesBackToTheBytes_data();
    void dialogAnswerGoesBackToTheBytes();
    void dialogStartsBesideSuchAFolder();
    void dialogOpensBesideSuchAFolder();
    void watchedByTheBytes_data();
    void watchedByTheBytes();
    void removedByTheBytes();
};

void TestFolderNames::dialogAnswerGoesBackToTheBytes_data()
{
    QTest::addColumn<QByteArrayList>("folders"); // made inside a temporary folder
    QTest::addColumn<QByteArray>("chosen");      // the folder the user chose
    QTest::addColumn<QByteArray>("expected");    // its path as the dialog's answer maps back
    QTest::newRow("Latin-1") << QByteArrayList{"Sch\xe4"
                                               "den"}
                             << QByteArray("Sch\xe4"
                                           "den")
                             << QByteArray("Sch\xe4"
                                           "den");
    QTest::newRow("two bytes in a row")
        << QByteArrayList{"Fotos \xe4\xf6"} << QByteArray("Fotos \xe4\xf6") << QByteArray("Fotos \xe4\xf6");
    QTest::newRow("both levels Latin-1") << QByteArrayList{"Sch\xe4"
                                                           "den/M\xfcller 2019"}
                                         << QByteArray("Sch\xe4"
                                                       "den/M\xfcller 2019")
                                         << QByteArray("Sch\xe4"
                                                       "den/M\xfcller 2019");
    QTest::newRow("tab and newline") << QByteArrayList{"Fall\t\xe4\n1"} << QByteArray("Fall\t\xe4\n1")
                                     << QByteArray("Fall\t\xe4\n1");
    QTest::newRow("UTF-8 beside it") << QByteArrayList{"Sch\xc3\xa4"
                                                       "den",
                                                       "Sch\xe4"
                                                       "den"}
                                     << QByteArray("Sch\xe4"
                                                   "den")
                                     << QByteArray("Sch\xe4"
                                                   "den");
    QTest::newRow("a real \xef\xbf\xbd beside a Latin-1 byte")
        << QByteArrayList{"Bild \xef\xbf\xbd", "Bild \xe4"} << QByteArray("Bild \xef\xbf\xbd")
        << QByteArray("Bild \xef\xbf\xbd");
    // Two names that read the same: which one was meant cannot be told.
    QTest::newRow("two that read alike")
        << QByteArrayList{"A\xe4", "A\xf6"} << QByteArray("A\xe4") << QByteArray();
}

void TestFolderNames::dialogAnswerGoesBackToTheBytes()
{
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const auto removal = qScopeGuard([&top] { hostile::removeTree(top); });
    for (const QByteArray& f : folders)
        QVERIFY(makeFolders(top, f));
    // What Qt's dialogs give for the path: each invalid sequence decoded as "�".
    const QString answer = QString::fromUtf8(top + '/' + chosen);
    const QString folder = FolderFromDialog(answer);
    if (expected.isEmpty())
        QCOMPARE(folder, answer); // unchanged: the folder is not found, as for any missing one
    else
        QCOMPARE(FileNameBytes(folder), top + '/' + expected);
}

void TestFolderNames::dialogStartsBesideSuchAFolder()
{
    // The last folder goes into the settings file as text: such a name by its bytes.
    const QByteArrayList paths{"/home/gutachter/Sch\xc3\xa4"
                               "den",
                               "/Sch\xe4"
                               "den/%41 b",
                               "/a\tb\n\xff"};
    for (const QByteArray& bytes : paths) {
        const QString text = FileNameToText(FileNameFromBytes(bytes));
        QVERIFY(QString::fromUtf8(text.toUtf8()) == text);
        QCOMPARE(FileNameBytes(FileNameFromText(text)), bytes);
    }
    QCOMPARE(FileNameToText(QStringLiteral("/home/gutachter/Schäden")),
             QStringLiteral("/home/gutachter/Schäden"));

    // The dialog cannot go into such a folder: it starts in the nearest folder above that it can.
    QCOMPARE(FolderForDialog(QStringLiteral("/home/gutachter/Schäden")),
             QStringLiteral("/home/gutachter/Schäden"));
    QCOMPARE(FolderForDialog(FileNameFromBytes("/home/gutachter/Sch\xe4"
                                               "den/2019")),
             QStringLiteral("/home/gutachter"));
    QCOMPARE(FolderForDialog(FileNameFromBytes("/Sch\xe4"
                                               "den")),
             QStringLiteral("/"));
}

void TestFolderNames::dialogOpensBesideSuchAFolder()
{
    // The last folder was one whose name is not UTF-8: the dialog opens in its
    // parent, and a folder clicked there is given as it is. (Qt's own dialog
    // does not list a folder whose name is not UTF-8 at all; the desktop's
    // dialogs do, and give it back with "�", as the table above has it.)
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const auto removal = qScopeGuard([&top] { hostile::removeTree(top); });
    for (const QByteArray name : {"Sch\xe4"
                                  "den 2018",
                                  "Sch\xe4"
                                  "den 2019",
                                  "Sch\xc3\xa4"
                                  "den 2020"})
        QVERIFY(makeFolders(top, name));
    const QByteArray photo = top + "/Sch\xe4"
                                   "den 2019/Riss.jpg";
    const int fd = ::open(photo.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    QCOMPARE(::write(fd, jpeg.constData(), size_t(jpeg.size())), jpeg.size());
    ::close(fd);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QString last = FileNameFromBytes(top + "/Sch\xe4"
                                                 "den 2018");

    // Answers the dialog that is about to open with `act`; says where it opened.
    auto answer = [this](const std::function<void(QFileDialog&)>& act, QByteArray& openedIn) {
        QTimer::singleShot(0, this, [act, &openedIn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            openedIn = QFile::encodeName(dialog->directory().absolutePath());
            act(*dialog);
            if (dialog->isVisible()) // whatever went wrong, the test goes on
                dialog->reject();
        });
    };
    auto open = [](QFileDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    };

    QByteArray openedIn;
    answer(
        [&open](QFileDialog& dialog) {
            QAbstractItemView* view = dialog.findChild<QListView*>("listView");
            if (!view->isVisible())
                view = dialog.findChild<QAbstractItemView*>("treeView");
            QModelIndex entry;
            QTest::qWaitFor(
                [&] {
                    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                        if (const QModelIndex i = view->model()->index(r, 0, view->rootIndex());
                            i.data().toString() == QStringLiteral("Schäden 2020"))
                            entry = i;
                    return entry.isValid();
                },
                10000);
            if (!entry.isValid())
                return;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              view->visualRect(entry).center());
            open(dialog);
        },
        openedIn);
    const QString chosen =
        BrowseForFolder(QStringLiteral("Bitte Bilderordner wählen..."), last, 0, 0, 0, nullptr);
    QCOMPARE(openedIn, top);
    QCOMPARE(FileNameBytes(chosen), top + "/Sch\xc3\xa4"
                                          "den 2020");

    FileList files;
    files.setPath(FileNameFromBytes(top + "/Sch\xe4"
                                          "den 2019"));
    QCOMPARE(files.ListCount(), 1);
}

void TestFolderNames::watchedByTheBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("change"); // 0 a file added, 1 a file removed, 2 the folder removed, 3 renamed
    const QByteArray latin1("Sch\xe4"
                            "den 2019");
    QTest::newRow("Latin-1, a file added") << latin1 << 0;
    QTest::newRow("Latin-1, a file removed") << latin1 << 1;
    QTest::newRow("Latin-1, the folder removed") << latin1 << 2;
    QTest::newRow("Latin-1, the folder renamed") << latin1 << 3;
    QTest::newRow("UTF-8, the folder removed") << QByteArray("Sch\xc3\xa4"
                                                             "den 2020")
                                               << 2;
    QTest::newRow("tab and newline, a file added") << QByteArray("Fall\t\xe4\n1") << 0;
}

void TestFolderNames::watchedByTheBytes()
{
    // A folder is watched by its name's bytes: whatever its name, a change
    // in it or its going is told, and a folder gone is no longer watched.
    QFETCH(QByteArray, name);
    QFETCH(int, change);
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const auto removal = qScopeGuard([&top] { hostile::removeTree(top); });
    const QByteArray folder = top + '/' + name;
    QVERIFY(makeFolders(top, name));
    QVERIFY(writeBytes(folder + "/Bild 1.jpg", "x"));
    FolderWatcher watcher;
    QVERIFY(watcher.addFolders({FileNameFromBytes(folder)}));
    QVERIFY(!watcher.addFolders({FileNameFromBytes(top + "/fehlt")}));
    QCOMPARE(watcher.folders(), QStringList{FileNameFromBytes(folder)});
    QSignalSpy told(&watcher, &FolderWatcher::folderChanged);
    if (change == 0)
        QVERIFY(writeBytes(folder + "/Bild 2.jpg", "y"));
    else if (change == 1)
        QCOMPARE(::unlink((folder + "/Bild 1.jpg").constData()), 0);
    else if (change == 2)
        QVERIFY(hostile::removeTree(folder));
    else
        QCOMPARE(::rename(folder.constData(), (top + "/anders").constData()), 0);
    QTRY_VERIFY(!told.isEmpty());
    QCOMPARE(told.first().first().toString(), FileNameFromBytes(folder));
    if (change == 2)
        QTRY_VERIFY(watcher.folders().isEmpty());
    watcher.clear();
    QVERIFY(watcher.folders().isEmpty());
}

void TestFolderNames::removedByTheBytes()
{
    // A tree is removed whatever its names; a link in it goes, never what it leads to.
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    QVERIFY(makeFolders(top, "bleibt"));
    QVERIFY(writeBytes(top + "/bleibt/Bild.jpg", "x"));
    const QByteArray tree = top + "/Sch\xe4"
                                  "den";
    QVERIFY(makeFolders(top, "Sch\xe4"
                             "den/M\xfcller\n1/leer"));
    QVERIFY(writeBytes(tree + "/M\xfc"
                              "ller\n1/K\xfc"
                              "che\t2.jpg",
                       "x"));
    QCOMPARE(::symlink((top + "/bleibt").constData(), (tree + "/Verweis").constData()), 0);
    QVERIFY(RemoveFileTree(FileNameFromBytes(tree)));
    struct stat st {
    };
    QVERIFY(::lstat(tree.constData(), &st) != 0);
    QVERIFY(QFile::exists(dir.filePath("bleibt/Bild.jpg")));
    QVERIFY(RemoveFileTree(FileNameFromBytes(top + "/fehlt"))); // nothing there: nothing left
}

QTEST_MAIN(TestFolderNames)
#include "test_foldernames.moc"
