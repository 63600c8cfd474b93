// pictavon-bench-page UPPER LOWER [RUNS [QUEUE]]: how long the user waits for a page
// with two photos, and how large its job is.
//
//   page_seconds         the two files to a finished PDF page in this process:
//                        both photos decoded at their printed size, the page
//                        drawn and written (what pictavon-page does after start-up)
//   page_decode_seconds  of that, the decoding of both photos
//   tool_seconds         pictavon-page run as its own process, start-up included
//   full_decode_seconds  the same page with both photos decoded whole first
//                        (the reference: how pages were made before)
//   print_seconds        the print command's part: the slot pictures already
//                        loaded whole, the page drawn and written
//   page_cpu_seconds, full_decode_cpu_seconds
//                        the processor time (all threads) of page_seconds and of
//                        full_decode_seconds: steadier than wall time on a busy machine
//   job_bytes            the PDF file of one page (Qt hands a CUPS queue the same PDF)
//   floor_seconds        libjpeg-turbo decoding both files at 3/8 of their size, one
//                        thread each (the least any page from these files costs);
//                        page_vs_floor and tool_vs_floor are the ratios to it;
//                        floor_cpu_seconds and page_cpu_vs_floor_cpu the same in processor time
//
// Runs are interleaved; each figure is the median of RUNS (default 5).
//
// With QUEUE the page also goes once through that print queue (named
// "pictavon-bench-page"), so its job can be looked at in the spooler: with the
// queue stopped (cupsdisable QUEUE) it waits in /var/spool/cups, and
// `lpq -P QUEUE -l` tells its size.
#include "print/PrinterOutput.h"
#include "toolkit/DataFolder.h"
#include "toolkit/PictureLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>
#ifdef PICTAVON_BENCH_LIBJPEG
#include <jpeglib.h>
#endif

namespace
{

// CPU time of this process, all threads (less disturbed by other work on the machine than wall time).
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

#ifdef PICTAVON_BENCH_LIBJPEG
// Decodes a JPEG file at 3/8 of its size to RGB rows, as `djpeg -scale 3/8` does;
// false when libjpeg cannot read it.
bool decodeAtThreeEighths(const QByteArray& path)
{
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 3;
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(std::size_t(info.output_width) * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}
#endif

void setUp(QPrinter& printer, const QString& pdf)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

PageContent contentOf(const std::array<LoadResult, 2>& loads)
{
    PageContent content;
    QImage logo(":/pictavon/logo.png");
    if (logo.isNull())
        logo.load(ProgramDataFolder() + "/logo.png");
    content.logo = Picture::fromImage(logo);
    for (size_t i = 0; i < 2; ++i)
        content.pictures[i] = loads[i].picture;
    content.descriptions = {"Oberes Bild", "Unteres Bild"};
    return content;
}

bool printed(QPrinter& printer, const PageContent& content)
{
    PageState state;
    return PrintPageOnPrinter(printer, content, state) == PrintOutcome::Printed;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(pictavon);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: pictavon-bench-page UPPER LOWER [RUNS [QUEUE]]\n");
        return 2;
    }
    const std::array<QString, 2> paths = {args[1], args[2]};
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");

    std::vector<double> page, decode, tool, full, print, pageCpu, fullCpu, floor, floorCpu;
    qint64 jobBytes = 0;
    for (int run = 0; run < runs; ++run) {
#ifdef PICTAVON_BENCH_LIBJPEG
        {
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            std::thread other(decodeAtThreeEighths, QFile::encodeName(paths[1]));
            decodeAtThreeEighths(QFile::encodeName(paths[0]));
            other.join();
            floor.push_back(timer.nsecsElapsed() / 1e9);
            floorCpu.push_back(cpuSeconds() - cpu);
        }
#endif
        {
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            QPrinter printer(QPrinter::HighResolution);
            setUp(printer, pdf);
            const double width = PrinterPrintTarget(printer).printableSize().width();
            const PageContent content = contentOf(LoadPicturesForPage(paths, width));
            decode.push_back(timer.nsecsElapsed() / 1e9);
            if (!printed(printer, content)) {
                std::fprintf(stderr, "the page was not printed\n");
                return 1;
            }
            page.push_back(timer.nsecsElapsed() / 1e9);
            pageCpu.push_back(cpuSeconds() - cpu);
            jobBytes = QFileInfo(pdf).size();
        }
#ifdef PICTAVON_PAGE_TOOL
        {
            QElapsedTimer timer;
            timer.start();
            const int rc = QProcess::execute(PICTAVON_PAGE_TOOL, {"--upper", paths[0], "--lower", paths[1],
                                                                  "--pdf", dir.filePath("tool.pdf")});
            tool.push_back(rc == 0 ? timer.nsecsElapsed() / 1e9 : -1);
        }
#endif
        {
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuSeconds();
            const PageContent content = contentOf({LoadPicture(paths[0]), LoadPicture(paths[1])});
            QPrinter printer(QPrinter::HighResolution);
            setUp(printer, dir.filePath("full.pdf"));
            if (!printed(printer, content))
                return 1;
            full.push_back(timer.nsecsElapsed() / 1e9);
            fullCpu.push_back(cpuSeconds() - cpu);

            timer.start();
            QPrinter again(QPrinter::HighResolution);
            setUp(again, dir.filePath("print.pdf"));
            if (!printed(again, content))
                return 1;
            print.push_back(timer.nsecsElapsed() / 1e9);
        }
    }
    if (args.size() > 4) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(args[4]);
        printer.setDocName("pictavon-bench-page");
        if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != args[4]) {
            std::fprintf(stderr, "no print queue %s\n", qPrintable(args[4]));
            return 1;
        }
        const double width = PrinterPrintTarget(printer).printableSize().width();
        if (!printed(printer, contentOf(LoadPicturesForPage(paths, width)))) {
            std::fprintf(stderr, "the queue %s did not take the page\n", qPrintable(args[4]));
            return 1;
        }
        std::printf("queued=%s resolution=%d\n", qPrintable(args[4]), printer.resolution());
    }
    const double floorSeconds = floor.empty() ? -1.0 : median(floor);
    if (floorSeconds > 0)
        std::printf("floor_seconds=%.3f floor_cpu_seconds=%.3f page_vs_floor=%.2f page_cpu_vs_floor_cpu=%.2f "
                    "tool_vs_floor=%.2f\n",
                    floorSeconds, median(floorCpu), median(page) / floorSeconds,
                    median(pageCpu) / median(floorCpu), tool.empty() ? -1.0 : median(tool) / floorSeconds);
    std::printf(
        "runs=%d full_decode_cpu_seconds=%.3f page_cpu_seconds=%.3f full_decode_seconds=%.3f "
        "print_seconds=%.3f tool_seconds=%.3f page_decode_seconds=%.3f page_seconds=%.3f job_bytes=%lld\n",
        runs, median(fullCpu), median(pageCpu), median(full), median(print),
        tool.empty() ? -1.0 : median(tool), median(decode), median(page), (long long)jobBytes);
    return 0;
}
