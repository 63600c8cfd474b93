// The Debian package made by `cpack -G DEB`: it holds the programs, the data,
// the desktop entry and the icon, names the packages it needs, and the
// pictavon-page unpacked from it prints a page to a PDF file. Where cpack or
// dpkg-deb is missing the test skips and says why.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contents_data();
    void contents();
    void runtimeDepends();
    void unpackedPageToolPrintsAPdf();

private:
    QString run(const QString& program, const QStringList& args, const QString& dir = {});
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
};

QString TestPackage::run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "FAILED: " + QString::fromLocal8Bit(p.readAll());
    return QString::fromLocal8Bit(p.readAll());
}

void TestPackage::initTestCase()
{
    const QString cpack = QStandardPaths::findExecutable("cpack");
    const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
    if (cpack.isEmpty() || dpkgDeb.isEmpty())
        QSKIP("cpack or dpkg-deb is not installed (packages cmake, dpkg): no Debian package can be made here");
    // The package of this build, made into a folder of its own.
    const QString out = m_dir.filePath("paket");
    const QString made = run(cpack, {"-G", "DEB", "-B", out}, PICTAVON_BINARY_DIR);
    QVERIFY2(!made.startsWith("FAILED"), qPrintable(made));
    const QStringList debs = QDir(out).entryList({"pictavon_*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = QDir(out).filePath(debs.first());
    m_root = m_dir.filePath("root");
    const QString unpacked = run(dpkgDeb, {"-x", m_deb, m_root});
    QVERIFY2(!unpacked.startsWith("FAILED"), qPrintable(unpacked));
}

void TestPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << "usr/bin/pictavon";
    QTest::newRow("page tool") << "usr/bin/pictavon-page";
    QTest::newRow("hand pointer") << "usr/share/pictavon/Symbole/hand.cur";
    QTest::newRow("maker details") << "usr/share/pictavon/maker.ini";
    QTest::newRow("desktop entry") << "usr/share/applications/pictavon.desktop";
    QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/pictavon.svg";
}

void TestPackage::contents()
{
    QFETCH(QString, path);
    const QFileInfo f(QDir(m_root).filePath(path));
    QVERIFY2(f.isFile(), qPrintable(path + " is not in the package"));
    if (path.startsWith("usr/bin/"))
        QVERIFY(f.isExecutable());
}

void TestPackage::runtimeDepends()
{
    // The package names what the program needs at run time besides what it links.
    const QString depends = run(QStandardPaths::findExecutable("dpkg-deb"), {"-f", m_deb, "Depends"});
    QVERIFY2(!depends.startsWith("FAILED"), qPrintable(depends));
    for (const char* package : {"libqt6widgets6", "libqt6printsupport6", "libqt6svg6", "qt6-qpa-plugins",
                                "qt6-translations-l10n"})
        QVERIFY2(depends.contains(package), qPrintable(QString(package) + " missing in: " + depends));
}

void TestPackage::unpackedPageToolPrintsAPdf()
{
    // The unpacked tool, with its unpacked data, prints a page to a PDF file.
    const QString picture = m_dir.filePath("bild.png");
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString pdf = m_dir.filePath("seite.pdf");
    const QString out = run(QDir(m_root).filePath("usr/bin/pictavon-page"),
                            {"--upper", picture, "--lower", picture, "--claim", "P-1", "--pdf", pdf});
    QVERIFY2(!out.startsWith("FAILED"), qPrintable(out));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.size() > 1000);
    QCOMPARE(f.read(5), QByteArray("%PDF-"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
