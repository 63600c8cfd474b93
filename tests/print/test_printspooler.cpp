// The page through a real print spooler: the cups-pdf queue "Pictavon-PDF"
// (set up by tools/setup-cups-printer.sh) writes the printed job as a PDF file.
// Where no spooler runs, the tests say why and skip.
#include "PageImage.h"
#include "print/PrinterOutput.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace pagetest;

class TestPrintSpooler : public QObject
{
    Q_OBJECT
private slots:
    void throughTheSpooler();
    void spoolerRefusalIsReported();

private:
    QTemporaryDir m_dir;
};

void TestPrintSpooler::throughTheSpooler()
{
    // A page through the real spooler: the cups-pdf queue writes it as a PDF file.
    const QString queue = "Pictavon-PDF";
    const QString conf = "/etc/cups/cups-pdf-pictavon.conf";
    if (!QPrinterInfo::availablePrinterNames().contains(queue))
        QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)");
    QFile cf(conf);
    if (!cf.open(QIODevice::ReadOnly))
        QSKIP("the cups-pdf configuration /etc/cups/cups-pdf-pictavon.conf is missing");
    QString out;
    for (const QByteArray& line : cf.readAll().split('\n'))
        if (line.startsWith("Out "))
            out = QString::fromUtf8(line.mid(4)).trimmed();
    if (out.isEmpty() || !QFileInfo(out).isDir())
        QSKIP("the cups-pdf output folder is not configured");

    const QString token = QString("pictavonspool%1").arg(QRandomGenerator::global()->bounded(100000000));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    printer.setDocName(token);
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state), PrintOutcome::Printed);

    QString found;
    auto lookForPdf = [&] {
        const QStringList files = QDir(out).entryList({"*" + token + "*.pdf"}, QDir::Files);
        if (!files.isEmpty())
            found = QDir(out).filePath(files.first());
        return !found.isEmpty() && QFileInfo(found).size() > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lookForPdf(), 60000);
    QTest::qWait(500); // cups-pdf finishes writing before the file is complete
    const QImage page = renderPdf(found, m_dir.path());
    QVERIFY2(!page.isNull(), qPrintable("cannot render " + found));
    QVERIFY(!boxOf(page, page.rect(), isGreen).isEmpty());
    QVERIFY(!boxOf(page, page.rect(), isRed).isEmpty());
    QVERIFY(!boxOf(page, page.rect(), isBlue).isEmpty());
    QFile::remove(found);
}

void TestPrintSpooler::spoolerRefusalIsReported()
{
    // A queue that rejects jobs: the page is reported as not printed, not passed over.
    const QString queue = "Pictavon-PDF";
    if (!QPrinterInfo::availablePrinterNames().contains(queue))
        QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)");
    const QString reject = QStandardPaths::findExecutable("cupsreject", {"/usr/sbin", "/usr/bin"});
    const QString accept = QStandardPaths::findExecutable("cupsaccept", {"/usr/sbin", "/usr/bin"});
    if (reject.isEmpty() || accept.isEmpty())
        QSKIP("cupsreject and cupsaccept are not installed (package cups-client)");
    QProcess rejecting;
    rejecting.start(reject, {queue});
    rejecting.waitForFinished(20000);
    if (rejecting.exitStatus() != QProcess::NormalExit || rejecting.exitCode() != 0)
        QSKIP(
            qPrintable("cannot make the queue Pictavon-PDF reject jobs (tools/setup-cups-printer.sh lets the "
                       "user administer queues): " +
                       QString::fromLocal8Bit(rejecting.readAllStandardError()).trimmed().section('\n', -1)));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    PageState state;
    int reports = 0;
    const PrintOutcome outcome =
        PrintPageOnPrinter(printer, testPage(), state, [&](PrintOutcome) { ++reports; });
    QProcess::execute(accept, {queue});
    QCOMPARE(outcome, PrintOutcome::Failed);
    QCOMPARE(reports, 1);
}

QTEST_MAIN(TestPrintSpooler)
#include "test_printspooler.moc"
