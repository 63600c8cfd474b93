// The printer set-up's number of copies: in the dialog, on the printer and
// kept in the settings like the printer itself; where the page goes, as the
// status bar says it, and that a PDF file is never held up by a queue's state.
// A PDF file whose folder or name is not UTF-8 is kept, shown and written by
// its bytes.
#include "app/frmThumb.h"
#include "print/PrinterOutput.h"
#include "print/PrinterSetup.h"
#include "toolkit/FileNames.h"
#include "toolkit/SettingsStore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestPrinterSetup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copiesKept_data();
    void copiesKept();
    void copiesInTheDialog();
    void copiesFromTheSetupCommand();
    void sentMessage();
    void pdfFileIsNeverHeldUp();
    void pdfFileGetsOneCopy();
    void pdfFileByItsBytes_data();
    void pdfFileByItsBytes();

private:
    QTemporaryDir m_dir;
};

void TestPrinterSetup::init()
{
    QVERIFY(m_dir.isValid());
    SetAvailablePrintersHook([] { return QStringList{"Werkstatt", "Büro"}; });
}

void TestPrinterSetup::cleanup()
{
    SetAvailablePrintersHook({});
    SetQueueStateHook({});
}

void TestPrinterSetup::copiesKept_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<int>("copies");
    QTest::newRow("nothing stored") << QString() << 1;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("99") << "99" << 99;
    QTest::newRow("0 becomes 1") << "0" << 1;
    QTest::newRow("120 becomes 99") << "120" << 99;
    QTest::newRow("not a number") << "viele" << 1;
}

void TestPrinterSetup::copiesKept()
{
    // The number of copies is read back as it was saved; out of range it is the nearest allowed.
    QFETCH(QString, stored);
    QFETCH(int, copies);
    QSettings settings(m_dir.filePath(QString("copies-%1.ini").arg(QTest::currentDataTag())),
                       QSettings::IniFormat);
    SettingsStore store(settings);
    if (!stored.isNull())
        QVERIFY(store.save("Copies", stored));
    PrinterChoice choice = LoadPrinterChoice(store);
    QCOMPARE(choice.copies, copies);
    choice.copies = copies;
    QVERIFY(SavePrinterChoice(store, choice));
    QCOMPARE(LoadPrinterChoice(store).copies, copies);
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer, choice);
    QCOMPARE(CurrentPrinterChoice(printer).copies, copies);
}

void TestPrinterSetup::copiesInTheDialog()
{
    // "Kopien" from 1 to 99 for a printer, typed by the user; not for a PDF file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(2);
    PrinterSetupDialog dialog(printer);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.spnCopies->minimum(), 1);
    QCOMPARE(dialog.spnCopies->maximum(), MaxCopies);
    QCOMPARE(dialog.spnCopies->value(), 2);
    dialog.cboPrinter->setCurrentIndex(dialog.cboPrinter->count() - 1); // the PDF file
    QVERIFY(!dialog.spnCopies->isEnabled());
    dialog.cboPrinter->setCurrentIndex(dialog.cboPrinter->findData("Werkstatt"));
    QVERIFY(dialog.spnCopies->isEnabled());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        dialog.grab().save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-setup.png");
    dialog.spnCopies->setFocus();
    QTest::keyClick(dialog.spnCopies, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.spnCopies, "7");
    QTest::mouseClick(dialog.buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.choice().copies, 7);
    dialog.applyTo(printer);
    QCOMPARE(printer.copyCount(), 7);
}

void TestPrinterSetup::copiesFromTheSetupCommand()
{
    // The set-up command keeps the number like the printer: the next start prints as many.
    const QString ini = m_dir.filePath("command.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
        QTemporaryDir slotDir;
        frmThumb window(settings, slotDir.path());
        window.printerSetupHook = [](QPrinter& p) {
            p.setCopyCount(4);
            return true;
        };
        window.commandButton(4);
        QCOMPARE(window.printer().copyCount(), 4);
    }
    QSettings settings(ini, QSettings::IniFormat);
    QTemporaryDir slotDir;
    frmThumb window(settings, slotDir.path());
    QCOMPARE(window.printer().copyCount(), 4);
}

void TestPrinterSetup::sentMessage()
{
    // What the status bar says: the printer's name, or the PDF file's name without its folder.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("Schaden 12.pdf"));
    QCOMPARE(PageSentMessage(printer), QString::fromUtf8("Seite als „Schaden 12.pdf“ gespeichert"));
}

void TestPrinterSetup::pdfFileIsNeverHeldUp()
{
    // Whatever a queue says, a PDF file is written without a question.
    SetQueueStateHook([](const QString&) { return PrinterQueueState{true, true, true}; });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("x.pdf"));
    QVERIFY(ConfirmQueueReady(nullptr, printer, "Pictavon"));
    QVERIFY(!(PrinterQueueState{true, true, false}.ready()));
    QVERIFY(!(PrinterQueueState{true, false, true}.ready()));
    QVERIFY(PrinterQueueState{}.ready()); // unknown: nothing to say
}

void TestPrinterSetup::pdfFileGetsOneCopy()
{
    // The number of copies is for printers: a PDF file holds the page once.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer, PrinterChoice{QString(), true, m_dir.filePath("copies.pdf"), QPageSize::A4,
                                              QPageLayout::Portrait, 3});
    PageContent content;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    content.logo = Picture::fromImage(image);
    content.pictures[0] = Picture::fromImage(image);
    PageState state;
    QCOMPARE(PrintPageOnPrinter(printer, content, state), PrintOutcome::Printed);
    QProcess info;
    info.start("pdfinfo", {m_dir.filePath("copies.pdf")});
    QVERIFY(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(out.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(out));
    QCOMPARE(CurrentPrinterChoice(printer).copies, 3); // kept for when a printer is chosen again
}

void TestPrinterSetup::pdfFileByItsBytes_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("there"); // a file of that name is there already
    QTest::newRow("Latin-1 folder") << QByteArray("Sch\xe4"
                                                  "den")
                                    << QByteArray("Seite.pdf") << false;
    QTest::newRow("Latin-1 folder, file replaced") << QByteArray("Sch\xe4"
                                                                 "den")
                                                   << QByteArray("Seite.pdf") << true;
    QTest::newRow("Latin-1 name") << QByteArray("Ablage") << QByteArray("M\xfcller.pdf") << false;
}

void TestPrinterSetup::pdfFileByItsBytes()
{
    // Kept in the settings, shown in the set-up with "�", taken back from it
    // unless retyped, and written there: that file and no other.
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(bool, there);
    const QByteArray folderBytes = QFile::encodeName(m_dir.path()) + '/' + folder;
    const QString path = FileNameFromBytes(folderBytes + '/' + name);
    const auto removal = qScopeGuard([&] { RemoveFileTree(FileNameFromBytes(folderBytes)); });
    QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
    if (there) {
        QFile old;
        const int fd = ::open((folderBytes + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0 && old.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        old.write("alt");
        old.close();
    }

    QSettings settings(m_dir.filePath(QString("bytes-%1.ini").arg(QTest::currentDataTag())),
                       QSettings::IniFormat);
    SettingsStore store(settings);
    const PrinterChoice choice{QString(), true, path, QPageSize::A4, QPageLayout::Portrait, 1};
    QVERIFY(SavePrinterChoice(store, choice));
    QCOMPARE(FileNameBytes(LoadPrinterChoice(store).pdfFile), FileNameBytes(path));

    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer, choice);
    {
        PrinterSetupDialog dialog(printer);
        QCOMPARE(dialog.txtPdfFile->text(), DisplayFileName(path));
        QCOMPARE(FileNameBytes(dialog.choice().pdfFile), FileNameBytes(path));
        dialog.txtPdfFile->setText(m_dir.filePath("getippt.pdf"));
        QCOMPARE(dialog.choice().pdfFile, m_dir.filePath("getippt.pdf"));
    }

    PageContent content;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    content.logo = Picture::fromImage(image);
    content.pictures[0] = Picture::fromImage(image);
    PageState state;
    QString why;
    QVERIFY2(PrintPageOnPrinter(printer, content, state, {}, nullptr, &why) == PrintOutcome::Printed,
             qPrintable(why));
    QCOMPARE(FolderEntryNames(FileNameFromBytes(folderBytes)), QStringList{FileNameFromBytes(name)});
    QFile written;
    QVERIFY(OpenUserFile(path, written));
    QVERIFY(written.readAll().startsWith("%PDF-"));
    QCOMPARE(PageSentMessage(printer),
             QString::fromUtf8("Seite als „%1“ gespeichert").arg(DisplayFileName(FileNameFromBytes(name))));
}

QTEST_MAIN(TestPrinterSetup)
#include "test_printersetup.moc"
