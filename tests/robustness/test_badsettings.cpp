// The main window started on a settings file that is garbage, truncated,
// unreadable or contradicts itself: every value that is bad gives its
// default, every good one is kept, and closing the window still works.
#include "app/frmThumb.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What start-up made of the file.
struct Started {
    // Each value is copied out of the window inside start(), so it stays usable after the window
    // there has been destroyed.
    bool bolSNR;
    QString SNR;
    bool bolDate;
    QString Trennzeichen;
    QString LastPath;
    QSize size; // window size in pixels
};

// Bytes of a literal with embedded zeros, without its final zero.
template <std::size_t N>
QByteArray raw(const char (&bytes)[N])
{
    // N counts the literal's closing zero, so N - 1 keeps the embedded zeros and drops only that
    // last one: raw("\x00\xff") has N = 3 and gives two bytes. A plain const char* constructor
    // would stop at the first zero.
    return QByteArray(bytes, qsizetype(N - 1));
}

} // namespace

// Each data row writes its own bytes to Pictavon.ini in a fresh temporary folder, starts a
// frmThumb window on it and compares what the window made of each value with the expected column.
class TestBadSettings : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. It makes a new folder holding the
    // "slots" subfolder that start() passes to frmThumb, and a message handler that warns and
    // answers Ok, so no dialog blocks the run.
    void init();
    void cleanup();
    void startsWithGoodValuesKept_data();
    void startsWithGoodValuesKept();
    void unreadableFile_data();
    void unreadableFile();
    void twoSpellingsOfAKey();

private:
    Started start(QSettings& settings);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBadSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    SetMsgBoxHandler([](const MsgBoxCall& call) {
        qWarning("unexpected message: %s", qPrintable(call.text));
        return MsgResult::Ok;
    });
}

// Clears the handler before the folder goes, so no later test inherits one that captured this
// test's state. The reset deletes the temporary folder.
void TestBadSettings::cleanup()
{
    SetMsgBoxHandler({});
    m_dir.reset();
}

// The window exists only within this call. LastPath is read through its settings store with "-" as
// the fallback, so "-" in the table means the key was absent or not taken.
Started TestBadSettings::start(QSettings& settings)
{
    frmThumb w(settings, m_dir->filePath("slots"));
    return {w.Claim.bolSNR, w.Claim.SNR, w.Claim.bolDate, w.Claim.Trennzeichen, w.settings().get("LastPath", "-"),
            w.size()};
}

void TestBadSettings::startsWithGoodValuesKept_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("bolSNR");
    QTest::addColumn<QString>("SNR");
    QTest::addColumn<bool>("bolDate");
    QTest::addColumn<QString>("Trennzeichen");
    QTest::addColumn<QString>("LastPath");
    QTest::addColumn<bool>("defaultSize");

    // The only row where a stored size is expected to be used, so defaultSize is false.
    QTest::newRow("good file") << QByteArray("[Settings]\nbolSNR=True\nSNR=4711-Z\nbolDate=-1\nTrennzeichen=-\n"
                                             "LastPath=/home/anna/Bilder\nMainWidth=12000\nMainHeight=9000\n")
                               << true << "4711-Z" << true << "-" << "/home/anna/Bilder" << false;
    QTest::newRow("garbage values")
        << QByteArray("[Settings]\nMainLeft=abc\nMainTop=1e400\nMainWidth=nan\nMainHeight=inf\n"
                      "bolSNR=vielleicht\nSNR=A-12\nbolDate=2\nTrennzeichen=/\n")
        << false << "A-12" << false << "/" << "-" << true;
    // Trennzeichen is absent here, so its default "." is expected. Every size is out of range and
    // falls back.
    QTest::newRow("absurd sizes")
        << QByteArray("[Settings]\nMainLeft=-1e300\nMainTop=99999999999999\nMainWidth=99999999999\n"
                      "MainHeight=-400\nbolSNR=False\nSNR=7\n")
        << false << "7" << false << "." << "-" << true;
    QTest::newRow("huge sizes") << QByteArray("[Settings]\nMainWidth=40000000\nMainHeight=30000000\nSNR=8\n")
                                << false << "8" << false << "." << "-" << true;
    // The file ends in the middle of a key, so bolDate keeps its default false. The CRLF lines
    // before it still count.
    QTest::newRow("truncated in a key")
        << QByteArray("[Settings]\r\nbolSNR=True\r\nSNR=Schaden 5\r\nbolDa") << true << "Schaden 5" << false << "."
        << "-" << true;
    // A value cut short still counts: MainWidth=13 is read, so the size is expected not to be the
    // default.
    QTest::newRow("truncated in a value")
        << QByteArray("[Settings]\nSNR=12\nTrennzeichen=-\nMainWidth=13") << false << "12" << false << "-" << "-"
        << false;
    QTest::newRow("binary garbage between good lines")
        << (QByteArray("[Settings]\nSNR=99\n") + raw("\x00\xff\xfe\x01[\x80=\x00\n=\n\xc3(") +
            QByteArray("\nbolDate=True\n\xff\xff\xff"))
        << false << "99" << true << "." << "-" << true;
    QTest::newRow("only garbage") << raw("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") << false << "" << false << "."
                                  << "-" << true;
    // Keys before any section header are outside [Settings], and [Andere] is another group, so
    // neither SNR is read.
    QTest::newRow("section missing") << QByteArray("SNR=1\nbolSNR=True\n[Andere]\nSNR=2\n") << false << "" << false
                                     << "." << "-" << true;
    QTest::newRow("quotes and commas") << QByteArray("[Settings]\nSNR=\"A, B\"\nLastPath=/a,b/c\n") << false << "A, B"
                                       << false << "." << "/a, b/c" << true;
    QTest::newRow("utf-8 bom and umlauts")
        << QByteArray("\xef\xbb\xbf[Settings]\nSNR=Schäden Übersicht\nLastPath=/home/jürgen/Fotos\n") << false
        << QString::fromUtf8("Schäden Übersicht") << false << "." << QString::fromUtf8("/home/jürgen/Fotos") << true;
}

void TestBadSettings::startsWithGoodValuesKept()
{
    QFETCH(QByteArray, ini);
    const QString path = m_dir->filePath("Pictavon.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    QSettings settings(path, QSettings::IniFormat);
    const Started s = start(settings);
    QTEST(s.bolSNR, "bolSNR");
    QTEST(s.SNR, "SNR");
    QTEST(s.bolDate, "bolDate");
    QTEST(s.Trennzeichen, "Trennzeichen");
    if (QString(QTest::currentDataTag()) != "quotes and commas") // an unquoted comma makes a list
        QTEST(s.LastPath, "LastPath");
    QFETCH(bool, defaultSize);
    // The window never takes an absurd size from the file.
    QVERIFY(s.size.width() > 0 && s.size.width() <= 20000);
    QVERIFY(s.size.height() > 0 && s.size.height() <= 20000);
    // The reference size comes from a second window started on leer.ini, a file that is never
    // written.
    if (defaultSize) {
        QSettings empty(m_dir->filePath("leer.ini"), QSettings::IniFormat);
        QCOMPARE(s.size, start(empty).size);
    }
}

void TestBadSettings::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("no read permission") << "noperm";
}

void TestBadSettings::unreadableFile()
{
    QFETCH(QString, kind);
    const QString path = m_dir->filePath("Pictavon.ini");
    // A folder under the ini's name cannot be read or written as a file, even by root.
    if (kind == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("Pictavon.ini"));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nSNR=geheim\nbolSNR=True\n");
        f.close();
        // An empty permission set forbids reading and writing to anyone but root.
        QVERIFY(f.setPermissions({}));
    }
    QSettings settings(path, QSettings::IniFormat);
    {
        frmThumb w(settings, m_dir->filePath("slots"));
        if (kind == "noperm" && ::geteuid() == 0) {
            // Root reads what the permissions forbid: the values are simply there.
            QCOMPARE(w.Claim.SNR, QString("geheim"));
        } else {
            QCOMPARE(w.Claim.SNR, QString());
            QCOMPARE(w.Claim.bolSNR, false);
            QCOMPARE(w.Claim.Trennzeichen, QString("."));
        }
        // Saving at shutdown fails where the file cannot be written, and says so once.
        QList<MsgBoxCall> shown;
        SetMsgBoxHandler([&shown](const MsgBoxCall& call) {
            shown.append(call);
            return MsgResult::Ok;
        });
        w.show();
        w.close();
        // Only the no-permission row run as root can save. Every other case expects exactly one
        // error message with the German text and caption.
        const bool writable = kind == "noperm" && ::geteuid() == 0;
        QCOMPARE(shown.size(), writable ? 0 : 1);
        if (!writable) {
            QCOMPARE(shown[0].text, QString("Es ist ein Fehler beim Speichern aufgetreten!"));
            QCOMPARE(shown[0].caption, QString("Fehler"));
        }
    }
    if (kind == "folder")
        QVERIFY(QFileInfo(path).isDir());
    // Gives the owner read and write back on whatever now stands at the path, so the folder's
    // removal in cleanup can reach it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestBadSettings::twoSpellingsOfAKey()
{
    // Found by fuzzing: a file holding "MainLeft" and "Mainleft" side by side.
    // Shutdown writes "Mainleft", start-up reads "MainLeft": the stale spelling
    // must not win for ever.
    const QString path = m_dir->filePath("Pictavon.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\nMainLeft=100\nMainleft=200\nMAINLEFT=300\nSNR=5\n");
    f.close();
    {
        // Scoped so that the store and this QSettings are destroyed, and their changes written to
        // the file, before it is opened again.
        QSettings settings(path, QSettings::IniFormat);
        SettingsStore store(settings);
        // A value saved under one spelling must come back under the other two. Here all three are
        // expected to read 1234.
        QVERIFY(store.save("Mainleft", "1234"));
        QCOMPARE(store.get("MainLeft", "x"), QString("1234"));
        QCOMPARE(store.getNumber("MAINLEFT", 0), 1234.0);
    }
    QSettings again(path, QSettings::IniFormat);
    again.beginGroup("Settings");
    int spellings = 0;
    // Counts keys that match whatever their case: exactly one spelling may be left in the file.
    for (const QString& k : again.childKeys())
        spellings += k.compare("mainleft", Qt::CaseInsensitive) == 0;
    QCOMPARE(spellings, 1);
}

// TestBadSettings is declared in this .cpp, so its moc output is included here.
QTEST_MAIN(TestBadSettings)
#include "test_badsettings.moc"
