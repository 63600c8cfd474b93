// Pictures that lie and names that are not text, through the real main window
// and pictavon-page: a HEIC whose size boxes declare far more than its coded
// picture holds is "beschädigt" everywhere (grid, click, page), never a blank
// slot; a file whose name is not UTF-8, or holds a line break or a tab, is
// listed, shown with "�" for the bytes that are not text, and opened and
// printed by its real bytes.
#include "HostileFiles.h"

#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/HeifCodedSize.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/Twips.h"

#include <QAction>
#include <QPrinter>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>

using namespace hostile;

namespace
{

// plain.heic (64 × 48 coded) with every size box declaring `declared`.
QByteArray heicDeclaring(const QSize& declared)
{
    QFile f(QStringLiteral(PICTAVON_TEST_DATA "/heif/plain.heic"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    // Each match is an "ispe" box type; after it come four bytes of version and flags, then width
    // and height as 32-bit big-endian values, at offsets 8 and 12 from the match. The search
    // resumes just past each match.
    for (qsizetype at = data.indexOf("ispe"); at >= 0; at = data.indexOf("ispe", at + 4)) {
        // A match too close to the end to hold both sizes gives an empty result, which the caller
        // rejects.
        if (at + 16 > data.size())
            return {};
        qToBigEndian<quint32>(quint32(declared.width()), data.data() + at + 8);
        qToBigEndian<quint32>(quint32(declared.height()), data.data() + at + 12);
    }
    return data;
}

// Runs pictavon-page with arguments given as bytes (QProcess would pass a name
// that is not UTF-8 as replacement characters); its exit code and stderr.
int runPageTool(const QList<QByteArray>& arguments, const QString& errors, QByteArray* said)
{
#ifdef PICTAVON_PAGE_TOOL
    // argv points into the QByteArrays of `all`, so `all` must stay alive until execv.
    QList<QByteArray> all{QByteArray(PICTAVON_PAGE_TOOL)};
    all += arguments;
    std::vector<char*> argv;
    for (QByteArray& a : all)
        argv.push_back(a.data());
    // execv needs the list ended by a null pointer.
    argv.push_back(nullptr);
    // Encoded before the fork, so the child only opens, redirects and executes.
    const QByteArray errorFile = QFile::encodeName(errors);
    const pid_t pid = fork();
    // In the child, stderr goes to the errors file and Qt uses the offscreen platform, so no
    // display is needed. If execv returns, _exit(127) ends the child without running the parent's
    // exit handlers.
    if (pid == 0) {
        const int fd = ::open(errorFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::dup2(fd, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // -1 when fork or waitpid fails. It is also returned for a tool ended by a signal, and when no
    // tool is built, so a caller expecting 0 or 1 fails.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    QFile e(errors);
    // stderr is read back only when the caller asked for it and the file could be opened.
    if (said && e.open(QIODevice::ReadOnly))
        *said = e.readAll();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    Q_UNUSED(arguments);
    Q_UNUSED(errors);
    Q_UNUSED(said);
    return -1;
#endif
}

} // namespace

// Each test function runs on a fresh temporary folder; the window is made only by openWindowOn and
// lives until cleanup.
class TestHostilePictures : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void heicDeclaringMoreThanItHolds_data();
    void heicDeclaringMoreThanItHolds();
    void namesThatAreNotText_data();
    void namesThatAreNotText();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();

private:
    // The main window on the folder, read; the index of `raw` in its grid.
    int openWindowOn(const QByteArray& raw);
    void click(int k);
    QByteArray write(const QByteArray& raw, const QByteArray& content);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    // Held here so cleanup can destroy it before the settings and folder it was made with.
    std::unique_ptr<frmThumb> m_main;
    QString m_folder;
    QList<MsgBoxCall> m_messages;
};

void TestHostilePictures::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    QDir(m_dir->path()).mkdir("Fotos");
    m_folder = m_dir->filePath("Fotos");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    // Every message box is recorded, yes/no questions are answered Yes (the print question), all
    // others Ok, so no dialog ever waits for a user.
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages << call;
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
}

void TestHostilePictures::cleanup()
{
    // The window goes first, before the settings it was built on and the temporary directory that
    // holds its slot folder.
    m_main.reset();
    SetMsgBoxHandler({});
    m_settings.reset();
    m_dir.reset();
}

QByteArray TestHostilePictures::write(const QByteArray& raw, const QByteArray& content)
{
    // The path stays bytes and is opened with open(2), so a name that is not UTF-8 reaches the
    // file system unchanged. Any failure ends the test run through qFatal.
    const QByteArray path = QFile::encodeName(m_folder) + "/" + raw;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != ssize_t(content.size()))
        qFatal("cannot write %s", path.constData());
    ::close(fd);
    return path;
}

int TestHostilePictures::openWindowOn(const QByteArray& raw)
{
    // Each call builds a new window, replacing the one before.
    m_main = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    m_main->show();
    if (!QTest::qWaitForWindowExposed(m_main.get()))
        qWarning("window not exposed");
    const QString folder = m_folder;
    // The hook answers the folder question with the test folder, so triggering tool button 1 reads
    // it without a dialog.
    m_main->folderHook = [folder](const QString&) { return folder; };
    m_main->toolButton(1)->trigger();
    const PictureList& list = m_main->grid->pictures();
    for (int i = 0; i < list.size(); ++i)
        if (FileNameBytes(list[i].path) == QFile::encodeName(m_folder) + "/" + raw)
            return i;
    return -1;
}

void TestHostilePictures::click(int k)
{
    // The grid gives its rectangles in twips; the click lands at the centre of the rectangle
    // converted to pixels.
    const QRect r = m_main->grid->thumbnailRect(k);
    QTest::mouseClick(m_main->grid, Qt::LeftButton, Qt::NoModifier,
                      twips::toPx(r.x(), r.y(), r.width(), r.height()).center());
}

void TestHostilePictures::heicDeclaringMoreThanItHolds_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("damaged");
    // 64 × 48 coded: above the cap, above and below the size decoded at once.
    QTest::newRow("declares 16000 x 16000") << QSize(16000, 16000) << true;
    QTest::newRow("declares 4000 x 3000") << QSize(4000, 3000) << true;
    QTest::newRow("declares 640 x 480") << QSize(640, 480) << true;
    // Only just above the coded 64 × 48: any size box that disagrees with the coded picture counts
    // as damaged.
    QTest::newRow("declares 100 x 60") << QSize(100, 60) << true;
    QTest::newRow("declares what it holds") << QSize(64, 48) << false;
}

void TestHostilePictures::heicDeclaringMoreThanItHolds()
{
    QFETCH(QSize, declared);
    QFETCH(bool, damaged);
    const QByteArray content = heicDeclaring(declared);
    QVERIFY(!content.isEmpty());
    const QByteArray raw = "Dach erklärt.heic";
    // write gives the raw path bytes; FileNameFromBytes turns them into the QString the loaders
    // take.
    const QString path = FileNameFromBytes(write(raw, content));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The coded size is read from the coded picture, not from the size boxes, and the file is
        // left at position 0 for whoever reads it next.
        QCOMPARE(heif::codedPrimarySize(f), QSize(64, 48));
        QCOMPARE(f.pos(), qint64(0));
    }
    // The size check above needs no decoder; only the decoding below is skipped.
    if (!heif::decoderAvailable())
        QSKIP("no HEVC decoder here");

    // The loaders agree.
    const LoadResult whole = LoadPicture(path);
    QCOMPARE(whole.status, damaged ? LoadStatus::InvalidPicture : LoadStatus::Ok);
    QCOMPARE(LoadThumbnail(path, QSize(132, 99)).isNull(), damaged);
    const LoadResult view = LoadPictureForView(path, QSize(400, 300));
    // The loader with a target size must reach the same verdict as the full load.
    QCOMPARE(view.status, whole.status);

    // Grid, click: "beschädigt", the slot stays empty; or the real picture.
    const int k = openWindowOn(raw);
    QVERIFY(k >= 0);
    QCOMPARE(m_main->grid->thumbnailMark(k), damaged ? ThumbnailMark::Damaged : ThumbnailMark::None);
    click(k);
    if (damaged) {
        QVERIFY(!m_main->slotHoldsPicture(0));
        // Exactly one message for the click, naming the file.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text,
                 QString::fromUtf8("Die Datei „Dach erklärt.heic“ ist beschädigt oder leer "
                                   "und kann nicht angezeigt werden."));
    } else {
        QVERIFY(m_main->slotHoldsPicture(0));
        QCOMPARE(m_main->Pic(0)->picture().pixelSize(), QSize(64, 48));
        QVERIFY(m_messages.isEmpty());
    }

    // pictavon-page says the same, and writes nothing for the damaged file.
#ifdef PICTAVON_PAGE_TOOL
    const QString pdf = m_dir->filePath("seite.pdf");
    QByteArray said;
    const int code = runPageTool({"--upper", QFile::encodeName(path), "--pdf", QFile::encodeName(pdf)},
                                 m_dir->filePath("fehler.txt"), &said);
    // The tool exits with 1 for the damaged file and writes no PDF, 0 with a PDF otherwise.
    QCOMPARE(code, damaged ? 1 : 0);
    QCOMPARE(QFile::exists(pdf), !damaged);
    if (damaged)
        QVERIFY2(said.contains("Die Datei ist beschädigt oder leer."), said.constData());
#endif
}

void TestHostilePictures::namesThatAreNotText_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Latin-1") << QByteArray("Schaden K\xfc"
                                           "che.jpg")
                             << QString::fromUtf8("Schaden K\uFFFDche.jpg");
    QTest::newRow("two bytes no text") << QByteArray("\xff\xfe.jpg") << QString::fromUtf8("\uFFFD\uFFFD.jpg");
    QTest::newRow("cut UTF-8") << QByteArray("Flur \xc3.jpg") << QString::fromUtf8("Flur \uFFFD.jpg");
    // Line break and tab are valid text and are shown as they are, not replaced.
    QTest::newRow("line break") << QByteArray("Zeile\nUmbruch.jpg") << QString("Zeile\nUmbruch.jpg");
    QTest::newRow("tab") << QByteArray("Tab\tstopp.jpg") << QString("Tab\tstopp.jpg");
    QTest::newRow("Latin-1 and line break") << QByteArray("Au\xdf"
                                                          "en\nwand.jpg")
                                            << QString::fromUtf8("Au\uFFFDen\nwand.jpg");
}

void TestHostilePictures::namesThatAreNotText()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    // A second, ordinary file, so the count checked below is 2.
    write("Anfang.jpg", encoded(gradient(64, 48), "JPEG"));
    write(raw, encoded(gradient(96, 64), "JPEG"));

    // Listed (the count says 2 of 2), its thumbnail made, its name shown.
    const int k = openWindowOn(raw);
    QVERIFY2(k >= 0, "not listed");
    QCOMPARE(m_main->File.ListCount(), 2);
    QCOMPARE(m_main->grid->pictures()[k].caption, shown);
    QCOMPARE(m_main->grid->thumbnailMark(k), ThumbnailMark::None);
    QVERIFY(!m_main->grid->thumbnailImage(k).isNull());

    // The click puts the picture itself into the slot under that name.
    click(k);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_main->slotHoldsPicture(0));
    QCOMPARE(m_main->Pic(0)->picture().pixelSize(), QSize(96, 64));
    QCOMPARE(m_main->txtPic(0)->text(), shown);
    // The slot's source name is the same shown name as its caption.
    QCOMPARE(m_main->Slots.sourceName(0), shown);

    // And it prints.
    const QString pdf = m_dir->filePath("seite.pdf");
    m_main->printer().setOutputFormat(QPrinter::PdfFormat);
    m_main->printer().setOutputFileName(pdf);
    m_main->PrintCommand();
    QVERIFY(QFileInfo(pdf).size() > 0);
    // Only the print question and a note about a low print resolution may appear; any other
    // message fails.
    for (const MsgBoxCall& m : m_messages)
        QVERIFY2(m.text == "Bild jetzt drucken?" || m.text.contains(" ppi gedruckt"), qPrintable(m.text));

#ifdef PICTAVON_PAGE_TOOL
    // pictavon-page given the name's bytes prints the same picture.
    const QString toolPdf = m_dir->filePath("werkzeug.pdf");
    QByteArray said;
    // Given the raw bytes through runPageTool, so the tool opens the file by its real name.
    const int code =
        runPageTool({"--upper", QFile::encodeName(m_folder) + "/" + raw, "--pdf", QFile::encodeName(toolPdf)},
                    m_dir->filePath("fehler.txt"), &said);
    QVERIFY2(code == 0, said.constData());
    QVERIFY(QFileInfo(toolPdf).size() > 0);
#endif
}

void TestHostilePictures::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("raw");
    // Rows mix valid UTF-8 with byte sequences that Qt decodes with replacement characters;
    // several have no extension, since only the name's bytes matter here.
    QTest::newRow("UTF-8") << QByteArray("Schäden über Öl.jpg");
    QTest::newRow("Latin-1") << QByteArray("Sch\xe4"
                                           "den \xfc"
                                           "ber \xd6l.jpg");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b");
    QTest::newRow("surrogate half") << QByteArray("\xed\xa0\x80x");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("four-byte character") << QByteArray("Riss \xf0\x9f\x93\xb7.jpg");
    QTest::newRow("cut before the end") << QByteArray("Bild\xe2\x82");
}

void TestHostilePictures::namesKeepTheirBytes()
{
    // Every name goes back to its own bytes; valid UTF-8 reads as Qt reads it.
    QFETCH(QByteArray, raw);
    // The round trip must give back exactly the original bytes, whether or not they are valid
    // UTF-8.
    const QString name = FileNameFromBytes(raw);
    QCOMPARE(FileNameBytes(name), raw);
    const QString decoded = QString::fromUtf8(raw);
    if (!decoded.contains(QChar::ReplacementCharacter)) {
        QCOMPARE(name, decoded);
    } else {
        QVERIFY(DisplayFileName(name).contains(QChar::ReplacementCharacter));
        QVERIFY(!DisplayFileName(name).contains(QChar(0xDCFF)));
    }
    // Opened and found by those bytes.
    const QString path = FileNameFromBytes(write(raw, "Inhalt"));
    QFile f;
    QVERIFY(OpenUserFile(path, f));
    QCOMPARE(f.readAll(), QByteArray("Inhalt"));
    const UserFileInfo info = StatUserFile(path);
    QVERIFY(info.exists && info.isFile);
    // 6 is the length of "Inhalt".
    QCOMPARE(info.size, qint64(6));
}

QTEST_MAIN(TestHostilePictures)
#include "test_hostilepictures.moc"
