// Reads a folder into a thumbnail grid as the program does (file list, thumbnail
// reader with the embedded-thumbnail shortcut for JPEG and HEIC/HEIF, decoding on
// every core), then lets the grid decode anew the embedded thumbnails that are
// only stand-ins, and reports what the user waits for: when the grid appears,
// when the thumbnails in view of the window at its first size are final, and when
// every thumbnail is. No window is shown. A folder of HEIC photos is made by
// make-heic-folder.sh beside this file.
// Last line: files=N pictures=M seconds=S files_per_s=R peak_rss_mb=P
//            first_screen_seconds=F all_final_seconds=A cpu_seconds=C
// (seconds: until every file is read; first_screen_seconds: until the thumbnails
// in view are final, when the program paints the grid; peak_rss_mb: with the
// grid holding every thumbnail at the end; cpu_seconds: processor time of all
// threads, which a busy machine does not stretch; the first line adds it for
// the first screen, from the start of the reading.) QT_SCALE_FACTOR=2 reads the
// folder for a high-density screen. compare-vipsthumbnail.sh runs it beside
// vipsthumbnail.
#include "browser/FileList.h"
#include "browser/FolderReader.h"
#include "browser/ThumbnailGeometry.h"
#include "browser/ThumbnailGrid.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace
{

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The main window at its first size (inner 13250 x 10350 twips) with its command
// bar (600) and status bar (465): the grid frame starts 200 below the command bar.
constexpr int WindowWidth = 13250, WindowHeight = 10350, CommandBar = 600, StatusBar = 465;

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: pictavon-bench-thumbnails FOLDER [--no-exif] [--threads N]\n"
                     "  --no-exif    decode every photo at the box size (no embedded-thumbnail shortcut)\n"
                     "  --threads N  workers of the background refresh (default: one per core)\n");
        return 2;
    }
    bool allowExif = true;
    int threads = 0;
    for (int a = 2; a < argc; ++a) {
        const QByteArray arg(argv[a]);
        if (arg == "--no-exif")
            allowExif = false;
        else if (arg == "--threads" && a + 1 < argc)
            threads = std::atoi(argv[++a]);
    }
    // No window is shown; the application is there for fonts (metafiles) and images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);

    // The window's grid area: the frame scrolls inside the part between the bars.
    QWidget window;
    window.resize(twips::toPxX(WindowWidth), twips::toPxY(WindowHeight));
    auto* view = new QWidget(&window);
    view->setGeometry(0, twips::toPxY(CommandBar), window.width(),
                      twips::toPxY(WindowHeight - CommandBar - StatusBar));
    auto* frame = new QWidget(view);
    const int frameWidth = 3 * (thumbgrid::ThumbWidth + thumbgrid::Gap) + thumbgrid::ThumbLeft;
    frame->setGeometry(0, twips::toPxY(200), twips::toPxX(frameWidth), twips::toPxY(WindowHeight - 200));
    auto* grid = new ThumbnailGrid(frame);
    grid->setRefreshThreads(threads);

    QElapsedTimer timer;
    timer.start();
    const double startCpu = cpuSeconds();
    FileList files;
    files.setPath(folder);
    const int n = files.ListCount();
    const double listSeconds = timer.nsecsElapsed() / 1e9;
    int pictures = 0, embedded = 0, embeddedFinal = 0;
    double firstScreen = -1, allFinal = -1, firstScreenCpu = -1;
    // As the program reads: the thumbnails in view first, made final at once.
    const int firstView = grid->thumbnailsInFirstView(n);
    {
        FolderReader reader(folder, files.files(), grid->thumbnailBoxPx(), allowExif, firstView);
        const thumbgrid::GridLayout layout =
            thumbgrid::LayoutThumbnails(n, int(twips::fromPxY(frame->height())));
        grid->clearThumbnails();
        bool firstViewFinal = true;
        for (int i = 0; i < n; ++i) {
            grid->pictures().append(reader.entry(i));
            const ThumbnailResult r = reader.take(i);
            pictures += !r.image.isNull();
            embedded += r.source == ThumbnailSource::Exif || r.source == ThumbnailSource::ExifFinal ||
                        r.source == ThumbnailSource::EmbeddedFinal;
            embeddedFinal +=
                r.source == ThumbnailSource::ExifFinal || r.source == ThumbnailSource::EmbeddedFinal;
            // As the program does: every embedded thumbnail of a JPEG is checked against its
            // photo afterwards; a final one of a HEIC/HEIF file is kept.
            grid->setThumbnail(i, layout.places[i], r.image,
                               r.source == ThumbnailSource::Exif || r.source == ThumbnailSource::ExifFinal,
                               reader.entry(i).caption);
            if (i < firstView)
                firstViewFinal = firstViewFinal && r.source != ThumbnailSource::Exif;
            if (i + 1 == firstView && firstViewFinal) {
                firstScreen = timer.nsecsElapsed() / 1e9; // the program paints the grid here
                firstScreenCpu = cpuSeconds() - startCpu;
            }
        }
        frame->resize(frame->width(), twips::toPxY(layout.frameHeight));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;

    // The thumbnails in view are final when none of them waits for the refresh.
    const auto [first, last] = grid->thumbnailsInView();
    auto screenFinal = [&, first = first, last = last] {
        for (int i = first; i <= last; ++i)
            if (grid->thumbnailFromExif(i))
                return false;
        return true;
    };
    QEventLoop loop;
    QObject::connect(grid, &ThumbnailGrid::thumbnailRefreshed, &loop, [&] {
        if (firstScreen < 0 && screenFinal()) {
            firstScreen = timer.nsecsElapsed() / 1e9;
            firstScreenCpu = cpuSeconds() - startCpu;
        }
    });
    QObject::connect(grid, &ThumbnailGrid::refreshFinished, &loop, [&] {
        allFinal = timer.nsecsElapsed() / 1e9;
        loop.quit();
    });
    if (firstScreen < 0 && screenFinal()) {
        firstScreen = seconds;
        firstScreenCpu = cpuSeconds() - startCpu;
    }
    grid->startRefresh();
    if (allFinal < 0)
        loop.exec();
    if (firstScreen < 0) {
        firstScreen = allFinal;
        firstScreenCpu = cpuSeconds() - startCpu;
    }

    int heic = 0;
    for (const QString& name : files.files())
        heic += name.endsWith(".heic", Qt::CaseInsensitive) || name.endsWith(".heif", Qt::CaseInsensitive);
    std::printf("heic_files=%d from_embedded_thumbnail=%d embedded_final=%d refined=%d decoded=%d in_view=%d "
                "device_pixel_ratio=%.2f box=%dx%d list_seconds=%.3f first_screen_cpu_seconds=%.3f\n",
                heic, embedded, embeddedFinal, embedded - embeddedFinal, pictures - embedded,
                last >= first ? last - first + 1 : 0, grid->devicePixelRatioF(),
                grid->thumbnailBoxPx().width(), grid->thumbnailBoxPx().height(), listSeconds, firstScreenCpu);
    std::printf(
        "files=%d pictures=%d seconds=%.3f files_per_s=%.1f peak_rss_mb=%.1f first_screen_seconds=%.3f "
        "all_final_seconds=%.3f cpu_seconds=%.2f\n",
        n, pictures, seconds, seconds > 0 ? n / seconds : 0.0, peakRssMb(), firstScreen, allFinal,
        cpuSeconds());
    return 0;
}
