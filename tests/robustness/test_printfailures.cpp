// Printing that cannot succeed: a PDF path that cannot be written, a printer
// that disappears before the page goes out, and (in a child process) no
// printer at all. Each is told with "Die Seite konnte nicht gedruckt werden." and nothing
// crashes; the window prints again afterwards.
#include "app/frmThumb.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("folder is a file") << "underfile";
    QTest::newRow("path is a folder") << "folder";
    QTest::newRow("read-only file system") << "proc";
}

void TestPrintFailures::unwritablePdf()
{
    QFETCH(QString, kind);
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
    QCOMPARE(shown[0].text, Failed);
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

    const QList<MsgBoxCall> shown = print(*m_window);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, Failed);
    QCOMPARE(shown[0].icon, MsgIcon::Critical);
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
