// The page through a real print spooler: the cups-pdf queue "Pictavon-PDF"
// (set up by tools/setup-cups-printer.sh) writes the printed job as a PDF file.
// Where no spooler runs, the tests say why and skip. Faults of the spooler:
// stopped, a queue deleted before the start and while the program runs, a
// queue rejecting jobs; each says what happened and names the printer.
#include "PageImage.h"
#include "app/frmThumb.h"
#include "case/CasePrint.h"
#include "print/PrinterOutput.h"
#include "print/PrinterSetup.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace pagetest;

class TestPrintSpooler : public QObject
{
    Q_OBJECT
private slots:
    void throughTheSpooler();
    void caseThroughTheSpoolerIsOneJob();
    void photosAt300PpiThroughTheSpooler();
    void spoolerRefusalIsReported();
    void heldQueueIsNamedBeforeSending_data();
    void heldQueueIsNamedBeforeSending();
    void spoolerStopped_data();
    void spoolerStopped();
    void storedPrinterGoneAtStart_data();
    void storedPrinterGoneAtStart();
    void queueDeletedWhileRunning_data();
    void queueDeletedWhileRunning();

private:
    // The folder the cups-pdf queue writes its PDF files to; empty (with the
    // reason in `why`) where there is none.
    static QString spoolerOutput(QString& why);
    // The PDF file the queue wrote for the job named `token`, once it is complete.
    static QString waitForPdf(const QString& out, const QString& token);

    QTemporaryDir m_dir;
};

QString TestPrintSpooler::spoolerOutput(QString& why)
{
    const QString conf = "/etc/cups/cups-pdf-pictavon.conf";
    if (!QPrinterInfo::availablePrinterNames().contains("Pictavon-PDF")) {
        why = "no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)";
        return {};
    }
    QFile cf(conf);
    if (!cf.open(QIODevice::ReadOnly)) {
        why = "the cups-pdf configuration /etc/cups/cups-pdf-pictavon.conf is missing";
        return {};
    }
    QString out;
    for (const QByteArray& line : cf.readAll().split('\n'))
        if (line.startsWith("Out "))
            out = QString::fromUtf8(line.mid(4)).trimmed();
    if (out.isEmpty() || !QFileInfo(out).isDir()) {
        why = "the cups-pdf output folder is not configured";
        return {};
    }
    return out;
}

QString TestPrintSpooler::waitForPdf(const QString& out, const QString& token)
{
    QString found;
    // cups-pdf makes the file before it has written it: it is complete once it
    // ends with the PDF trailer.
    auto lookForPdf = [&] {
        const QStringList files = QDir(out).entryList({"*" + token + "*.pdf"}, QDir::Files);
        if (!files.isEmpty())
            found = QDir(out).filePath(files.first());
        QFile file(found);
        if (found.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < 8)
            return false;
        file.seek(std::max<qint64>(0, file.size() - 64));
        return file.readAll().trimmed().endsWith("%%EOF");
    };
    QElapsedTimer waited;
    waited.start();
    while (!lookForPdf() && waited.elapsed() < 60000)
        QTest::qWait(100);
    return lookForPdf() ? found : QString();
}

void TestPrintSpooler::throughTheSpooler()
{
    // A page through the real spooler: the cups-pdf queue writes it as a PDF file.
    const QString queue = "Pictavon-PDF";
    QString why;
    const QString out = spoolerOutput(why);
    if (out.isEmpty())
        QSKIP(qPrintable(why));

    const QString token = QString("pictavonspool%1").arg(QRandomGenerator::global()->bounded(100000000));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    printer.setDocName(token);
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, testPage(), state), PrintOutcome::Printed);

    const QString found = waitForPdf(out, token);
    QVERIFY2(!found.isEmpty(), "the queue wrote no complete PDF file within a minute");
    const QImage page = renderPdf(found, m_dir.path());
    QVERIFY2(!page.isNull(), qPrintable("cannot render " + found));
    QVERIFY(!boxOf(page, page.rect(), isGreen).isEmpty());
    QVERIFY(!boxOf(page, page.rect(), isRed).isEmpty());
    QVERIFY(!boxOf(page, page.rect(), isBlue).isEmpty());
    QFile::remove(found);
}

void TestPrintSpooler::caseThroughTheSpoolerIsOneJob()
{
    // A case of five photos goes to the queue as one job of three pages.
    QString why;
    const QString out = spoolerOutput(why);
    if (out.isEmpty())
        QSKIP(qPrintable(why));
    CaseDocument doc;
    for (int k = 0; k < 5; ++k) {
        QImage photo(300, 200, QImage::Format_RGB32);
        photo.fill(k % 2 ? Qt::red : Qt::blue);
        const QString file = m_dir.filePath(QString("Fall %1.jpg").arg(k + 1));
        QVERIFY(photo.save(file));
        if (k % 2 == 0)
            doc.pages.emplace_back();
        doc.pages.back().places[size_t(k % 2)].file = file;
    }
    const QString token = QString("pictavoncase%1").arg(QRandomGenerator::global()->bounded(100000000));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName("Pictavon-PDF");
    printer.setDocName(token);
    PageState state;
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const CasePageFrame frame = CaseFrame(doc, Picture::fromImage(logo), QDate::currentDate());
    const CasePrintResult result = PrintCaseOnPrinter(printer, doc, CasePagesToPrint(doc), frame, state);
    QCOMPARE(result.outcome, PrintOutcome::Printed);
    QCOMPARE(result.pages, 3);
    const QString found = waitForPdf(out, token);
    QVERIFY2(!found.isEmpty(), "the queue wrote no complete PDF file within a minute");
    QCOMPARE(QDir(out).entryList({"*" + token + "*.pdf"}, QDir::Files).size(), 1);
    QProcess info;
    info.start("pdfinfo", {found});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY2(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+3\\b")),
             "the job does not hold the case's three pages");
    QFile::remove(found);
}

void TestPrintSpooler::photosAt300PpiThroughTheSpooler()
{
    // The print command with two 24-megapixel slot pictures on a queue whose
    // driver reports 1200 dpi: the pictures go into the job with at most 300
    // pixels per inch of their printed size, in their own proportions.
    QString why;
    const QString out = spoolerOutput(why);
    if (out.isEmpty())
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable("pdfimages").isEmpty())
        QSKIP("pdfimages is not installed (package poppler-utils)");
    const QString token = QString("pictavonphotos%1").arg(QRandomGenerator::global()->bounded(100000000));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName("Pictavon-PDF");
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    printer.setDocName(token);
    PageContent content = testPage();
    QImage landscape(6000, 4000, QImage::Format_RGB32);
    landscape.fill(QColor(40, 160, 60));
    const QImage upright = landscape.transformed(QTransform().rotate(90));
    content.pictures = {Picture::fromImage(landscape), Picture::fromImage(upright)};
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, content, state), PrintOutcome::Printed);

    const QString found = waitForPdf(out, token);
    QVERIFY2(!found.isEmpty(), "the queue wrote no complete PDF file within a minute");
    QProcess list;
    list.start("pdfimages", {"-list", found});
    QVERIFY(list.waitForFinished(30000));
    QList<QSize> images;
    for (const QString& row : QString::fromUtf8(list.readAllStandardOutput()).split('\n').mid(2)) {
        const QStringList f = row.simplified().split(' ');
        if (f.size() > 4 && f[3].toInt() > 300) // the logo is smaller
            images.append(QSize(f[3].toInt(), f[4].toInt()));
    }
    QFile::remove(found);
    QCOMPARE(images.size(), 2);
    const double printableWidth = PrinterPrintTarget(printer).printableSize().width();
    for (int slot = 0; slot < 2; ++slot) {
        const Picture& picture = content.pictures[size_t(slot)];
        const QSizeF printed = PrintedSize(slot, picture.Width(), picture.Height(), printableWidth);
        const QSize most(int(std::ceil(printed.width() / 1440 * 300)),
                         int(std::ceil(printed.height() / 1440 * 300)));
        const QSize sent = images[slot];
        QVERIFY2(sent.width() <= most.width() && sent.height() <= most.height() &&
                     sent.width() >= most.width() * 9 / 10,
                 qPrintable(QString("slot %1: %2 x %3 pixels, at most %4 x %5")
                                .arg(slot)
                                .arg(sent.width())
                                .arg(sent.height())
                                .arg(most.width())
                                .arg(most.height())));
        QVERIFY(std::abs(sent.width() * picture.pixelSize().height() -
                         sent.height() * picture.pixelSize().width()) <=
                std::max(picture.pixelSize().width(), picture.pixelSize().height()));
    }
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

namespace
{

QString cupsTool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin"});
}

// Runs a CUPS administration tool; its last message when it fails, else empty.
QString runTool(const QString& name, const QStringList& arguments)
{
    const QString path = cupsTool(name);
    if (path.isEmpty())
        return name + " is not installed (package cups-client)";
    QProcess p;
    p.start(path, arguments);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return name + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed().section('\n', -1);
    return {};
}

// A cups-pdf queue of the test's own, removed with its jobs when it goes.
struct OwnQueue {
    QString name = QString("Pictavon-Test-%1").arg(QRandomGenerator::global()->bounded(100000000));
    QString error; // why the queue could not be made
    OwnQueue()
    {
        QProcess models;
        models.start(cupsTool("lpinfo"), {"-m"});
        models.waitForFinished(30000);
        QString ppd;
        for (const QString& line : QString::fromLocal8Bit(models.readAllStandardOutput()).split('\n'))
            if (line.contains("CUPS-PDF")) {
                ppd = line.section(' ', 0, 0);
                break;
            }
        if (ppd.isEmpty()) {
            error = "lpinfo finds no cups-pdf driver (package printer-driver-cups-pdf)";
            return;
        }
        error = runTool("lpadmin", {"-p", name, "-E", "-v", "cups-pdf:/pictavon", "-m", ppd});
    }
    ~OwnQueue()
    {
        runTool("cancel", {"-a", name});
        runTool("lpadmin", {"-x", name});
    }
    // Jobs waiting in the queue.
    QStringList jobs() const
    {
        QProcess p;
        p.start(cupsTool("lpstat"), {"-o", name});
        p.waitForFinished(20000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The "copies" of job `id`, asked of the scheduler with ipptool; 0 where it cannot be asked.
    int copies(const QString& job, const QString& folder) const
    {
        const QString ipptool = QStandardPaths::findExecutable("ipptool");
        if (ipptool.isEmpty())
            return 0;
        const QString test = folder + "/copies.test";
        QFile f(test);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write("{\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n"
                "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
                "ATTR uri printer-uri $uri\nATTR integer job-id $job\n"
                "ATTR keyword requested-attributes copies\nSTATUS successful-ok\n}\n");
        f.close();
        QProcess p;
        p.start(ipptool,
                {"-tv", "-d", "job=" + job.section('-', -1), "ipp://localhost/printers/" + name, test});
        p.waitForFinished(20000);
        static const QRegularExpression copies(R"(copies \(integer\) = (\d+))");
        const auto m = copies.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
};

} // namespace

void TestPrintSpooler::heldQueueIsNamedBeforeSending_data()
{
    QTest::addColumn<QString>("hold"); // the tool that holds the queue
    QTest::newRow("paused (cupsdisable)") << "cupsdisable";
    QTest::newRow("not accepting jobs (cupsreject)") << "cupsreject";
}

void TestPrintSpooler::heldQueueIsNamedBeforeSending()
{
    // A queue that is paused or takes no jobs: the print command says so after
    // "Bild jetzt drucken?" and sends only on Yes. A paused queue keeps the job
    // with its copies and the status bar says where it went; a rejecting one
    // refuses it, and that is reported.
    QFETCH(QString, hold);
    if (!QPrinterInfo::availablePrinterNames().contains("Pictavon-PDF"))
        QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)");
    OwnQueue queue;
    if (!queue.error.isEmpty())
        QSKIP(qPrintable("cannot add a queue of the test's own: " + queue.error));
    QVERIFY(QueueState(queue.name).ready());
    QVERIFY(QueueState(queue.name).known);
    const QString held = runTool(hold, {queue.name});
    if (!held.isEmpty())
        QSKIP(qPrintable("cannot hold the queue: " + held));
    const PrinterQueueState state = QueueState(queue.name);
    QCOMPARE(state.paused, hold == "cupsdisable");
    QCOMPARE(state.rejecting, hold == "cupsreject");

    QList<MsgBoxCall> calls;
    MsgResult answer = MsgResult::No;
    SetMsgBoxHandler([&](const MsgBoxCall& c) {
        calls.append(c);
        if (c.text == "Bild jetzt drucken?")
            return MsgResult::Yes;
        return c.buttons == MsgButtons::YesNo ? answer : MsgResult::Ok;
    });
    QSettings settings(m_dir.filePath("held.ini"), QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    ApplyPrinterChoice(window.printer(),
                       PrinterChoice{queue.name, false, QString(), QPageSize::A4, QPageLayout::Portrait, 2});
    QCOMPARE(window.printer().printerName(), queue.name);
    window.Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1200, 900)));
    const QString question = QString::fromUtf8("Der Drucker „%1“ ist angehalten. Die Seite wird gedruckt, "
                                               "sobald er wieder bereit ist. Trotzdem senden?")
                                 .arg(queue.name);

    window.PrintCommand(); // No: nothing goes out
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].text, QString("Bild jetzt drucken?"));
    QCOMPARE(calls[1].text, question);
    QCOMPARE(calls[1].buttons, MsgButtons::YesNo);
    QCOMPARE(calls[1].caption, window.AppTitle);
    QVERIFY(queue.jobs().isEmpty());
    QCOMPARE(int(window.PrintCounter), 0);

    calls.clear();
    answer = MsgResult::Yes;
    window.PrintCommand();
    SetMsgBoxHandler({});
    QCOMPARE(calls.size() >= 2 ? calls[1].text : QString(), question);
    if (hold == "cupsdisable") {
        QCOMPARE(calls.size(), 2);
        const QStringList jobs = queue.jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(window.SBar->currentMessage(), QString::fromUtf8("Seite an „%1“ gesendet").arg(queue.name));
        const int copies = queue.copies(jobs.first().section(' ', 0, 0), m_dir.path());
        if (copies == 0)
            qInfo("ipptool (package cups-ipp-utils) cannot tell the job's copies here");
        else
            QCOMPARE(copies, 2);
    } else {
        // The printer named, and what the spooler said of the job.
        QCOMPARE(calls.size(), 3);
        const QString refused =
            QString::fromUtf8(
                "Die Seite konnte nicht gedruckt werden.\n\nDer Drucker „%1“ hat die Seite nicht "
                "angenommen. Der Druckdienst meldet: ")
                .arg(queue.name);
        QVERIFY2(calls[2].text.startsWith(refused) && calls[2].text.size() > refused.size() + 5,
                 qPrintable(calls[2].text));
        qInfo("the spooler said: %s", qPrintable(calls[2].text.mid(refused.size())));
        QCOMPARE(calls[2].icon, MsgIcon::Critical);
        QVERIFY(queue.jobs().isEmpty());
        QVERIFY(window.SBar->currentMessage().isEmpty());
    }
}

namespace
{

// The print command with every question answered Yes; the messages it showed
// and how often the printer set-up was opened.
struct PrintAttempt {
    QList<MsgBoxCall> calls;
    int setUps = 0;
    std::function<void(const MsgBoxCall&)> onMessage; // runs as a message is shown
    void run(frmThumb& window)
    {
        SetMsgBoxHandler([this](const MsgBoxCall& c) {
            calls.append(c);
            if (onMessage)
                onMessage(c);
            return c.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
        });
        window.printerSetupHook = [this](QPrinter&) {
            ++setUps;
            return false;
        };
        window.PrintCommand();
        SetMsgBoxHandler({});
    }
};

QString goneMessage(const QString& printer)
{
    return QString::fromUtf8("Der Drucker „%1“ ist nicht mehr eingerichtet.\n\nWollen Sie jetzt den Drucker "
                             "einrichten?")
        .arg(printer);
}

} // namespace

void TestPrintSpooler::spoolerStopped_data()
{
    QTest::addColumn<bool>("real"); // the scheduler really unreachable, not only reported so
    QTest::newRow("no scheduler at the socket") << true;
    QTest::newRow("reported unreachable") << false;
}

void TestPrintSpooler::spoolerStopped()
{
    // A printer is chosen, the print service does not answer: said so with the
    // printer's name; the set-up is not offered, nothing is printed.
    QFETCH(bool, real);
    if (real && qEnvironmentVariable("PICTAVON_TEST_SPOOLER_DOWN") != "1") {
        // Qt's print support asks the spooler once per process: the stopped
        // scheduler is a child process whose CUPS library finds none.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", "/nonexistent/pictavon-no-cups.sock");
        env.insert("PICTAVON_TEST_SPOOLER_DOWN", "1");
        // Under the sanitizers: the CUPS and Avahi libraries keep what they
        // allocated for the unreachable scheduler until the child ends; that is
        // not the program's to free, so the child's leak check stays off.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"spoolerStopped:no scheduler at the socket"});
        QVERIFY(child.waitForFinished(100000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains("PASS   : TestPrintSpooler::spoolerStopped(no scheduler at the socket)"),
                 qPrintable(output));
        return;
    }
    const QString printer = QString::fromUtf8("Büro-Laser 2. Stock");
    if (real) {
        QVERIFY(!SpoolerReachable());
        QVERIFY(AvailablePrinterNames().isEmpty());
    } else {
        SetAvailablePrintersHook([] { return QStringList(); });
        SetSpoolerReachableHook([] { return false; });
    }
    QSettings settings(m_dir.filePath(QString("down-%1.ini").arg(real)), QSettings::IniFormat);
    SettingsStore store(settings);
    QVERIFY(
        SavePrinterChoice(store, PrinterChoice{printer, false, {}, QPageSize::A4, QPageLayout::Portrait, 1}));
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    window.Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1200, 900)));
    PrintAttempt attempt;
    attempt.run(window);
    SetAvailablePrintersHook({});
    SetSpoolerReachableHook({});
    QCOMPARE(attempt.calls.size(), 1);
    QCOMPARE(attempt.calls[0].text,
             QString::fromUtf8("Der Druckdienst ist nicht erreichbar.\n\nDie Seite kann nicht an den Drucker "
                               "„%1“ gesendet werden. Bitte versuchen Sie es später noch einmal.")
                 .arg(printer));
    QCOMPARE(attempt.calls[0].buttons, MsgButtons::Ok);
    QCOMPARE(attempt.calls[0].icon, MsgIcon::Critical);
    QCOMPARE(attempt.calls[0].caption, window.AppTitle);
    QCOMPARE(attempt.setUps, 0);
    QCOMPARE(int(window.PrintCounter), 0);
    QVERIFY(window.SBar->currentMessage().isEmpty());
}

void TestPrintSpooler::storedPrinterGoneAtStart_data()
{
    QTest::addColumn<bool>("real"); // a queue of the test's own, deleted; else the printer list of a hook
    QTest::newRow("queue deleted") << true;
    QTest::newRow("printer not listed") << false;
}

void TestPrintSpooler::storedPrinterGoneAtStart()
{
    // The stored printer was deleted while the program was closed: the next
    // start says so and offers the set-up; the page never goes to another queue.
    QFETCH(bool, real);
    std::unique_ptr<OwnQueue> queue;
    QString printer = "Gibt-es-nicht-mehr";
    if (real) {
        if (!QPrinterInfo::availablePrinterNames().contains("Pictavon-PDF"))
            QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
                  "./test.sh runs it and tells why where it cannot)");
        queue = std::make_unique<OwnQueue>();
        if (!queue->error.isEmpty())
            QSKIP(qPrintable("cannot add a queue of the test's own: " + queue->error));
        printer = queue->name;
    } else {
        SetAvailablePrintersHook([] { return QStringList{"Pictavon-PDF"}; });
        SetSpoolerReachableHook([] { return true; });
    }
    QSettings settings(m_dir.filePath(QString("gone-%1.ini").arg(real)), QSettings::IniFormat);
    SettingsStore store(settings);
    QVERIFY(
        SavePrinterChoice(store, PrinterChoice{printer, false, {}, QPageSize::A4, QPageLayout::Portrait, 1}));
    if (real) {
        const QString removed = runTool("lpadmin", {"-x", printer});
        QVERIFY2(removed.isEmpty(), qPrintable(removed));
        QVERIFY(!AvailablePrinterNames().contains(printer));
    }
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    window.Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1200, 900)));
    PrintAttempt attempt;
    attempt.run(window);
    SetAvailablePrintersHook({});
    SetSpoolerReachableHook({});
    QCOMPARE(attempt.calls.size(), 1);
    QCOMPARE(attempt.calls[0].text, goneMessage(printer));
    QCOMPARE(attempt.calls[0].buttons, MsgButtons::YesNo);
    QCOMPARE(attempt.setUps, 1);
    QCOMPARE(int(window.PrintCounter), 0);
    QVERIFY(window.SBar->currentMessage().isEmpty());
}

void TestPrintSpooler::queueDeletedWhileRunning_data()
{
    QTest::addColumn<bool>("afterQuestion"); // deleted while "Bild jetzt drucken?" is asked
    QTest::newRow("before the print command") << false;
    QTest::newRow("while the print is asked for") << true;
}

void TestPrintSpooler::queueDeletedWhileRunning()
{
    // The chosen queue deleted while the program runs: before the print command
    // it is said to be gone (the set-up offered); deleted after the last check,
    // the failed page names the printer and that it is gone.
    QFETCH(bool, afterQuestion);
    if (!QPrinterInfo::availablePrinterNames().contains("Pictavon-PDF"))
        QSKIP("no CUPS scheduler with the queue Pictavon-PDF (tools/setup-cups-printer.sh sets it up, "
              "./test.sh runs it and tells why where it cannot)");
    OwnQueue queue;
    if (!queue.error.isEmpty())
        QSKIP(qPrintable("cannot add a queue of the test's own: " + queue.error));
    QSettings settings(m_dir.filePath(QString("deleted-%1.ini").arg(afterQuestion)), QSettings::IniFormat);
    SettingsStore store(settings);
    QVERIFY(SavePrinterChoice(store,
                              PrinterChoice{queue.name, false, {}, QPageSize::A4, QPageLayout::Portrait, 1}));
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    QCOMPARE(window.printer().printerName(), queue.name);
    window.Pic(0)->setPicture(Picture::fromImage(frameAndCircle(1200, 900)));
    QString removed = "not deleted";
    PrintAttempt attempt;
    if (afterQuestion) {
        attempt.onMessage = [&](const MsgBoxCall& c) {
            if (c.text == "Bild jetzt drucken?")
                removed = runTool("lpadmin", {"-x", queue.name});
        };
    } else {
        removed = runTool("lpadmin", {"-x", queue.name});
    }
    attempt.run(window);
    QVERIFY2(removed.isEmpty(), qPrintable(removed));
    QVERIFY(window.SBar->currentMessage().isEmpty());
    if (!afterQuestion) {
        QCOMPARE(attempt.calls.size(), 1);
        QCOMPARE(attempt.calls[0].text, goneMessage(queue.name));
        QCOMPARE(attempt.setUps, 1);
        return;
    }
    QCOMPARE(attempt.calls.size(), 2);
    QCOMPARE(attempt.calls[0].text, QString("Bild jetzt drucken?"));
    QCOMPARE(attempt.calls[1].text,
             QString::fromUtf8("Die Seite konnte nicht gedruckt werden.\n\nDer Drucker „%1“ ist nicht mehr "
                               "eingerichtet.")
                 .arg(queue.name));
    QCOMPARE(attempt.calls[1].icon, MsgIcon::Critical);
    QCOMPARE(attempt.setUps, 0);
}

QTEST_MAIN(TestPrintSpooler)
#include "test_printspooler.moc"
