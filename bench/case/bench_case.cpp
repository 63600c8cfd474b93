// pictavon-bench-case FOLDER [PHOTOS [PDF]]: a case of PHOTOS camera photos
// (default 40, two a page) taken in turn from the JPEG files of FOLDER,
// printed to one A4 PDF file as "Fall drucken …" does it.
//
//   photos, pages        the case's size
//   seconds              the case to a finished PDF file (all photos decoded at
//                        their printed size, every page drawn and written)
//   cpu_seconds          the processor time of that, all threads: above
//                        `seconds` when both cores work
//   vm_hwm_mb            the whole process's peak resident memory (VmHWM) at the end
//   pdf_bytes, pdf_bytes_per_page
//
// Run it once for 20 pages (40 photos) and once for 60 pages (120 photos):
// the peak memory should not grow with the number of pages.
#include "case/CasePrint.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace
{
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The process's peak resident memory, megabytes (VmHWM of /proc/self/status).
double peakMegabytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pictavon-bench-case FOLDER [PHOTOS [PDF]]\n");
        return 2;
    }
    QStringList files;
    for (const QFileInfo& f :
         QDir(args[1]).entryInfoList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    // The largest photos first: the case is made of the camera's full-size ones.
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).size() > QFileInfo(b).size();
    });
    const QString only = qEnvironmentVariable("PICTAVON_BENCH_LARGEST");
    if (only.toInt() > 0)
        files = files.mid(0, only.toInt());
    if (files.isEmpty()) {
        std::fprintf(stderr, "pictavon-bench-case: no JPEG files in %s\n", qPrintable(args[1]));
        return 2;
    }
    const int photos = args.size() > 2 ? args[2].toInt() : 40;
    QTemporaryDir dir;
    const QString pdf = args.size() > 3 ? args[3] : dir.filePath("case.pdf");

    CaseDocument document;
    document.claim.bolSNR = true;
    document.claim.SNR = "SN-2026/0815";
    document.claim.bolDate = true;
    document.claim.Trennzeichen = ".";
    for (int i = 0; i < photos; ++i) {
        if (i % 2 == 0)
            document.pages.emplace_back();
        CasePicture& place = document.pages.back().places[size_t(i % 2)];
        place.file = files[i % files.size()];
        place.text = i % 3 == 0 ? QString() : QString("Schaden %1: Riss im Putz, etwa 40 cm lang").arg(i + 1);
        RecordFileState(place, false);
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QImage logo(":/pictavon/logo.png");
    const CasePageFrame frame = CaseFrame(document, Picture::fromImage(logo), QDate::currentDate());

    PageState state;
    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const CasePrintResult result =
        PrintCaseOnPrinter(printer, document, CasePagesToPrint(document), frame, state);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    if (result.outcome != PrintOutcome::Printed) {
        std::fprintf(stderr, "pictavon-bench-case: not printed: %s\n", qPrintable(result.why));
        return 1;
    }
    const qint64 bytes = QFileInfo(pdf).size();
    std::printf("photos %d\npages %d\nseconds %.2f\ncpu_seconds %.2f\nvm_hwm_mb %.0f\npdf_bytes %lld\n"
                "pdf_bytes_per_page %.0f\n",
                photos, result.pages, seconds, cpu, peakMegabytes(), bytes, double(bytes) / result.pages);
    return 0;
}
