// Printing that cannot succeed: a PDF path that cannot be written, a disk that
// fills up while the file is written (an injected write failure and a real
// full file system), a printer that disappears before the page goes out, and
// (in a child process) no printer at all. Each is told with the reason where
// one is known; nothing crashes, no earlier file is lost, no half file stays
// behind, and the window prints again afterwards.
#include "FullDisk.h"
#include "app/frmThumb.h"
#include "print/SafeFileWriter.h"
#include "toolkit/FileNames.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString Failed = QStringLiteral("Die Seite konnte nicht gedruckt werden.");

// Sharp enough on paper that the page has nothing to note before printing.
QImage photo()
{
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 60));
    return image;
}

} // namespace

class TestPrintFailures : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unwritablePdf_data();
    void unwritablePdf();
    void failingWrite_data();
    void failingWrite();
    void fullDisk();
    void linkedPdf();
    void pdfThereInAFolderNamedByBytes();
    void printerDisappears();
    void noPrinter();

private:
    // Prints through the print command with the question answered Yes; the
    // messages shown after the question.
    QList<MsgBoxCall> print(frmThumb& w);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<frmThumb> m_window;
    QList<MsgBoxCall> m_messages;
    QList<PointerKind> m_pointers; // the pointer while each message was shown
};

void TestPrintFailures::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkdir("slots");
    m_settings = std::make_unique<QSettings>(m_dir->filePath("pictavon.ini"), QSettings::IniFormat);
    m_messages.clear();
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        m_pointers.append(CurrentProgramPointer());
        return call.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
    m_window = std::make_unique<frmThumb>(*m_settings, m_dir->filePath("slots"));
    m_window->Pic(0)->setPicture(Picture::fromImage(photo()));
}

void TestPrintFailures::cleanup()
{
    SafeFileWriter::SetWriteHook({});
    m_window.reset();
    SetMsgBoxHandler({});
    m_settings.reset();
    m_dir.reset();
}

QList<MsgBoxCall> TestPrintFailures::print(frmThumb& w)
{
    m_messages.clear();
    m_pointers.clear();
    w.PrintCommand();
    if (m_messages.isEmpty() || m_messages[0].text != "Bild jetzt drucken?")
        return m_messages;
    return m_messages.mid(1);
}

void TestPrintFailures::unwritablePdf_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: any reason
    QTest::newRow("folder missing") << "missing"
                                    << "Den Ordner gibt es nicht.";
    QTest::newRow("folder is a file") << "underfile"
                                      << "Ein Teil des Pfades ist kein Ordner.";
    QTest::newRow("path is a folder") << "folder"
                                      << "Unter diesem Namen gibt es schon einen Ordner.";
    QTest::newRow("read-only file system") << "proc"
                                           << "";
}

void TestPrintFailures::unwritablePdf()
{
    // The message names the file and why it cannot be written.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString path;
    if (kind == "missing") {
        path = m_dir->filePath("gibt es nicht/seite.pdf");
    } else if (kind == "underfile") {
        QFile f(m_dir->filePath("datei"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        path = m_dir->filePath("datei/seite.pdf");
    } else if (kind == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir("ordner.pdf"));
        path = m_dir->filePath("ordner.pdf");
    } else if (kind == "proc") {
        path = "/proc/pictavon-seite.pdf"; // not even root may create files there
    }
    m_window->printer().setOutputFormat(QPrinter::PdfFormat);
    m_window->printer().setOutputFileName(path);
    const QList<MsgBoxCall> shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    const QString written = QString::fromUtf8("%1\n\nDie Datei „%2“ konnte nicht geschrieben werden. ")
                                .arg(Failed, QDir::toNativeSeparators(path));
    QVERIFY2(shown[0].text.startsWith(written), qPrintable(shown[0].text));
    const QString said = shown[0].text.mid(written.size());
    QVERIFY2(reason.isEmpty() ? said.endsWith('.') && said.size() > 10 : said == reason, qPrintable(said));
    QCOMPARE(shown[0].icon, MsgIcon::Critical);
    QCOMPARE(shown[0].caption, m_window->AppTitle);
    QCOMPARE(m_pointers.last(), PointerKind::Default); // not the busy pointer of the page job
    QCOMPARE(CurrentProgramPointer(), PointerKind::Default);
    if (kind == "folder")
        QVERIFY(QFileInfo(path).isDir());

    // A writable path afterwards prints.
    const QString good = m_dir->filePath("gut.pdf");
    m_window->printer().setOutputFileName(good);
    QVERIFY(print(*m_window).isEmpty());
    QVERIFY(QFileInfo(good).size() > 0);
}

namespace
{

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF file that is whole: it ends with the trailer's end mark.
bool completePdf(const QString& path)
{
    const QByteArray data = contents(path);
    return data.startsWith("%PDF-") && data.trimmed().endsWith("%%EOF");
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The messages after the question whether an existing file is to be replaced
// (asked once at most, first).
QList<MsgBoxCall> withoutReplaceQuestion(QList<MsgBoxCall> shown)
{
    if (!shown.isEmpty() && shown[0].text.contains("Soll sie ersetzt werden?"))
        shown.removeFirst();
    return shown;
}

QString writeFailure(const QString& path, const QString& reason, bool replacing)
{
    return QString::fromUtf8(
               "Die Seite konnte nicht gedruckt werden.\n\nDie Datei „%1“ konnte nicht geschrieben "
               "werden. %2%3")
        .arg(QDir::toNativeSeparators(path), reason,
             replacing ? QString::fromUtf8(" Die bisherige Datei ist unverändert.") : QString());
}

} // namespace

void TestPrintFailures::failingWrite_data()
{
    QTest::addColumn<bool>("replacing"); // a good PDF of that name is there
    QTest::addColumn<int>("error");      // errno of the refused write
    QTest::addColumn<qint64>("room");    // bytes written before the refusal
    QTest::addColumn<QString>("reason");
    const QString full = QString::fromUtf8("Auf dem Datenträger ist kein Platz mehr.");
    QTest::newRow("new file, disk full at once") << false << ENOSPC << qint64(0) << full;
    QTest::newRow("new file, disk full after 4 KB") << false << ENOSPC << qint64(4096) << full;
    QTest::newRow("replacing, disk full after 4 KB") << true << ENOSPC << qint64(4096) << full;
    QTest::newRow("replacing, quota used up")
        << true << EDQUOT << qint64(20000)
        << QString::fromUtf8("Der Speicherplatz, der Ihnen auf dem Datenträger zusteht, ist aufgebraucht.");
    QTest::newRow("new file, write error")
        << false << EIO << qint64(1) << QString::fromUtf8("Der Datenträger meldet einen Schreibfehler.");
}

void TestPrintFailures::failingWrite()
{
    // A write refused while the PDF is written: an earlier file stays byte for
    // byte, no part of the new one stays behind, the page does not count as
    // printed, and the message says why.
    QFETCH(bool, replacing);
    QFETCH(int, error);
    QFETCH(qint64, room);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir->path()).mkdir("pdf"));
    const QString folder = m_dir->filePath("pdf");
    const QString path = folder + "/seite.pdf";
    m_window->printer().setOutputFormat(QPrinter::PdfFormat);
    m_window->printer().setOutputFileName(path);
    if (replacing) {
        QVERIFY(print(*m_window).isEmpty());
        QVERIFY(completePdf(path));
    }
    const QByteArray before = contents(path);
    m_window->SBar->clearMessage();

    qint64 written = 0;
    int calls = 0;
    SafeFileWriter::SetWriteHook([&](int fd, const char* data, size_t size) -> ssize_t {
        ++calls;
        if (written >= room) {
            errno = error;
            return -1;
        }
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(qint64(size), room - written)));
        if (n > 0)
            written += n;
        return n;
    });
    const QList<MsgBoxCall> shown = withoutReplaceQuestion(print(*m_window));
    SafeFileWriter::SetWriteHook({});
    QVERIFY(calls > 0);
    QCOMPARE(written, room);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, writeFailure(path, reason, replacing));
    QCOMPARE(shown[0].icon, MsgIcon::Critical);
    QVERIFY(m_window->SBar->currentMessage().isEmpty()); // not "Seite als … gespeichert"
    QCOMPARE(filesIn(folder), replacing ? QStringList{"seite.pdf"} : QStringList());
    QCOMPARE(contents(path), before);

    // The disk has room again: the page is written and replaces the file.
    QVERIFY(withoutReplaceQuestion(print(*m_window)).isEmpty());
    QVERIFY(completePdf(path));
    QCOMPARE(filesIn(folder), QStringList{"seite.pdf"});
}

void TestPrintFailures::fullDisk()
{
    // A real file system filled to the last byte: the program and pictavon-page
    // leave an earlier PDF as it was and make no new one, and settings that
    // cannot be stored are said to be lost.
    FullDisk disk(4096);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath("seite.pdf");
    const QString fresh = disk.filePath("neu.pdf");
    m_window->printer().setOutputFormat(QPrinter::PdfFormat);
    m_window->printer().setOutputFileName(path);
    QVERIFY(print(*m_window).isEmpty());
    QVERIFY(completePdf(path));
    const QByteArray good = contents(path);

    // The settings of a window that stores them on the same disk.
    const QString ini = disk.filePath("pictavon.ini");
    {
        QSettings first(ini, QSettings::IniFormat);
        SettingsStore store(first);
        QVERIFY(store.save("SNR", "4711"));
    }
    const QByteArray settingsBefore = contents(ini);
    QVERIFY(!settingsBefore.isEmpty());

    QVERIFY(disk.fill());
    const QString full = QString::fromUtf8("Auf dem Datenträger ist kein Platz mehr.");
    QList<MsgBoxCall> shown = withoutReplaceQuestion(print(*m_window));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, writeFailure(path, full, true));
    QCOMPARE(contents(path), good);
    QCOMPARE(disk.files(), (QStringList{"pictavon.ini", "seite.pdf"}));

    m_window->printer().setOutputFileName(fresh);
    shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, writeFailure(fresh, full, false));
    QCOMPARE(disk.files(), (QStringList{"pictavon.ini", "seite.pdf"}));

#ifdef PICTAVON_PAGE_TOOL
    // pictavon-page on the same full disk: the same reason, the same files.
    QImage picture = photo();
    const QString upper = m_dir->filePath("oben.png");
    QVERIFY(picture.save(upper));
    for (const QString& out : {path, fresh}) {
        QProcess tool;
        tool.start(PICTAVON_PAGE_TOOL, {"--upper", upper, "--pdf", out});
        QVERIFY(tool.waitForFinished(120000));
        const QString said = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(said.contains(full), qPrintable(said));
        QVERIFY2(said.contains(QString::fromUtf8("„%1“").arg(out)), qPrintable(said));
        QCOMPARE(said.contains(QString::fromUtf8("Die bisherige Datei ist unverändert.")), out == path);
    }
    QCOMPARE(contents(path), good);
    QCOMPARE(disk.files(), (QStringList{"pictavon.ini", "seite.pdf"}));
#endif

    // The printer choice and the window's place cannot be stored: said as for
    // the claim number, and the settings file stays as it was.
    {
        QSettings settings(ini, QSettings::IniFormat);
        frmThumb window(settings, m_dir->filePath("slots"));
        window.printerSetupHook = [](QPrinter& p) {
            p.setCopyCount(3);
            return true;
        };
        m_messages.clear();
        window.PrinterSetupCommand();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QString("Es ist ein Fehler beim Speichern aufgetreten!"));
        QCOMPARE(m_messages[0].icon, MsgIcon::Critical);
        QCOMPARE(m_messages[0].caption, QString("Fehler"));
        m_messages.clear();
        window.show();
        window.close();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, QString("Es ist ein Fehler beim Speichern aufgetreten!"));
        QCOMPARE(m_messages[0].caption, QString("Fehler"));
    }
    QCOMPARE(contents(ini), settingsBefore);
    QCOMPARE(disk.files(), (QStringList{"pictavon.ini", "seite.pdf"}));

    // Room again: the page replaces the file.
    disk.release();
    m_window->printer().setOutputFileName(path);
    QVERIFY(withoutReplaceQuestion(print(*m_window)).isEmpty());
    QVERIFY(completePdf(path));
}

void TestPrintFailures::linkedPdf()
{
    // A PDF name that is a link: the file it points to is replaced whole, the
    // link stays a link, and nothing else is left in either folder.
    QVERIFY(QDir(m_dir->path()).mkpath("ablage"));
    QVERIFY(QDir(m_dir->path()).mkpath("kurz"));
    const QString real = m_dir->filePath("ablage/seite.pdf");
    const QString link = m_dir->filePath("kurz/seite.pdf");
    QFile old(real);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    QVERIFY(QFile::link(real, link));
    m_window->printer().setOutputFormat(QPrinter::PdfFormat);
    m_window->printer().setOutputFileName(link);
    QVERIFY(withoutReplaceQuestion(print(*m_window)).isEmpty());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(completePdf(real));
    QCOMPARE(filesIn(m_dir->filePath("ablage")), QStringList{"seite.pdf"});
    QCOMPARE(filesIn(m_dir->filePath("kurz")), QStringList{"seite.pdf"});
}

void TestPrintFailures::pdfThereInAFolderNamedByBytes()
{
    // A PDF file that is there in a folder whose name is not UTF-8 is found
    // by its bytes: the user is asked before it is replaced, and it is
    // replaced whole, with nothing else left beside it.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + "/Sch\xe4"
                                                                 "den";
    const auto removal = qScopeGuard([&] { RemoveFileTree(FileNameFromBytes(folder)); });
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const QString pdf = FileNameFromBytes(folder + "/seite.pdf");
    {
        QFile old;
        const int fd = ::open((folder + "/seite.pdf").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0 && old.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        old.write("alt");
    }
    m_window->printer().setOutputFormat(QPrinter::PdfFormat);
    m_window->printer().setOutputFileName(pdf);
    const QList<MsgBoxCall> shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QString::fromUtf8("Die Datei „%1“ gibt es schon.\n\nSoll sie ersetzt werden?")
                                .arg(DisplayFileName(pdf)));
    QFile written;
    QVERIFY(OpenUserFile(pdf, written));
    const QByteArray data = written.readAll();
    QVERIFY(data.startsWith("%PDF-") && data.trimmed().endsWith("%%EOF"));
    QCOMPARE(FolderEntryNames(FileNameFromBytes(folder)), QStringList{"seite.pdf"});
}

void TestPrintFailures::printerDisappears()
{
    // A print queue of our own that is deleted after it was chosen and before
    // the page goes out.
    const QString lpadmin = QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"});
    if (lpadmin.isEmpty())
        QSKIP("lpadmin is not installed (package cups-client)");
    if (!QPrinterInfo::availablePrinterNames().contains("Pictavon-PDF"))
        QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)");
    const QString queue = QString("Pictavon-Weg-%1").arg(getpid());
    // The same kind of queue as the test printer, with the driver it uses.
    QProcess drivers;
    drivers.start(QStandardPaths::findExecutable("lpinfo", {"/usr/sbin", "/usr/bin"}), {"-m"});
    drivers.waitForFinished(20000);
    QString ppd;
    for (const QByteArray& line : drivers.readAllStandardOutput().split('\n'))
        if (line.contains("CUPS-PDF")) {
            ppd = QString::fromUtf8(line.split(' ').value(0));
            break;
        }
    if (ppd.isEmpty())
        QSKIP("no cups-pdf driver (package printer-driver-cups-pdf)");
    QProcess add;
    add.start(lpadmin, {"-p", queue, "-E", "-v", "cups-pdf:/pictavon", "-m", ppd});
    add.waitForFinished(20000);
    if (add.exitCode() != 0 || !QPrinterInfo::availablePrinterNames().contains(queue)) {
        QProcess::execute(lpadmin, {"-x", queue});
        // The last line lpadmin wrote, not its notice that printer drivers are deprecated.
        QString why = "lpadmin failed";
        for (const QString& line : QString::fromLocal8Bit(add.readAllStandardError()).split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("deprecated", Qt::CaseInsensitive))
                why = line.trimmed();
        QSKIP(
            qPrintable("cannot add a print queue here (tools/setup-cups-printer.sh lets the user administer "
                       "queues): " +
                       why));
    }
    QPrinter& printer = m_window->printer();
    printer.setPrinterName(queue);
    QCOMPARE(printer.printerName(), queue);
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(QProcess::execute(lpadmin, {"-x", queue}), 0);
    QVERIFY(!QPrinterInfo::availablePrinterNames().contains(queue));

    // Said before anything is sent, with the set-up offered; never sent to another queue.
    int setUps = 0;
    m_window->printerSetupHook = [&setUps](QPrinter&) {
        ++setUps;
        return false;
    };
    const QList<MsgBoxCall> shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(
        shown[0].text,
        QString::fromUtf8("Der Drucker „%1“ ist nicht mehr eingerichtet.\n\nWollen Sie jetzt den Drucker "
                          "einrichten?")
            .arg(queue));
    QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(setUps, 1);
    QCOMPARE(m_window->PrintCounter, qint16(0));
}

void TestPrintFailures::noPrinter()
{
    // Qt's print support asks the spooler once per process, so this runs again
    // in a child process whose CUPS library finds no scheduler.
    if (qEnvironmentVariable("PICTAVON_TEST_NO_SPOOLER") != "1") {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", "/nonexistent/pictavon-no-cups.sock");
        env.insert("PICTAVON_TEST_NO_SPOOLER", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"noPrinter"});
        QVERIFY(child.waitForFinished(100000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : TestPrintFailures::noPrinter()"), qPrintable(output));
        return;
    }
    QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());
    QPrinter& printer = m_window->printer();
    // Whatever Qt makes of a machine without printers, nothing may come out of
    // it: the user is told there is no printer and offered the set-up.
    int setUps = 0;
    m_window->printerSetupHook = [&setUps](QPrinter&) {
        ++setUps;
        return false;
    };
    const QList<MsgBoxCall> shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.startsWith("Es ist kein Drucker eingerichtet."));
    QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(setUps, 1);
    QCOMPARE(m_window->PrintCounter, qint16(0));
    // The same with a printer name that does not exist.
    printer.setPrinterName("Gibt-es-nicht");
    const QList<MsgBoxCall> again = print(*m_window);
    QCOMPARE(again.size(), 1);
    QVERIFY(again[0].text.startsWith("Es ist kein Drucker eingerichtet."));
    QCOMPARE(setUps, 2);
}

QTEST_MAIN(TestPrintFailures)
#include "test_printfailures.moc"
