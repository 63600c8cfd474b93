// Reads a folder through the grid's path (file list, thumbnail reader with the
// embedded-thumbnail shortcut for JPEG and HEIC/HEIF, decoding on every core)
// without a window, and reports the time and the peak resident memory. A
// folder of HEIC photos is made by make-heic-folder.sh beside this file.
// Last line: files=N pictures=M seconds=S files_per_s=R peak_rss_mb=P
#include "browser/FileList.h"
#include "browser/FolderReader.h"
#include "toolkit/Twips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: pictavon-bench-thumbnails FOLDER [--refresh] [--no-exif]\n"
            "  --refresh  also decode the photos of embedded thumbnails anew, as the grid does afterwards\n"
            "  --no-exif  decode every photo at the box size (no embedded-thumbnail shortcut)\n");
        return 2;
    }
    bool refresh = false, allowExif = true;
    for (int a = 2; a < argc; ++a) {
        refresh = refresh || QByteArray(argv[a]) == "--refresh";
        allowExif = allowExif && QByteArray(argv[a]) != "--no-exif";
    }
    // A plain Qt application for the image plugins; no window is opened.
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);

    // The grid's thumbnail box: 2040 x 1515 twips inside a one-pixel border, at 96 dpi.
    const QSize box(int(2040 / twips::perPixel(96)) - 2, int(1515 / twips::perPixel(96)) - 2);

    QElapsedTimer timer;
    timer.start();
    FileList files;
    files.setPath(folder);
    const int n = files.ListCount();
    int pictures = 0, fromExif = 0;
    std::vector<QString> exifPaths;
    {
        FolderReader reader(folder, files.files(), box, allowExif);
        for (int i = 0; i < n; ++i) {
            const ThumbnailResult r = reader.take(i);
            if (!r.image.isNull())
                ++pictures;
            if (r.source == ThumbnailSource::Exif) {
                ++fromExif;
                exifPaths.push_back(reader.entry(i).path);
            }
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    int heic = 0;
    for (const QString& name : files.files())
        heic += name.endsWith(".heic", Qt::CaseInsensitive) || name.endsWith(".heif", Qt::CaseInsensitive);
    std::printf("heic_files=%d from_embedded_thumbnail=%d decoded=%d\n", heic, fromExif, pictures - fromExif);

    if (refresh) {
        // What the grid does afterwards in the background: decode the EXIF ones anew.
        QElapsedTimer t2;
        t2.start();
        QStringList names;
        for (const QString& p : exifPaths)
            names << p.section('/', -1);
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t)
            workers.emplace_back([&] {
                for (int i = next++; i < int(exifPaths.size()); i = next++)
                    MakeThumbnail(exifPaths[i], box, false);
            });
        for (auto& w : workers)
            w.join();
        std::printf("background_refresh_seconds=%.3f\n", t2.nsecsElapsed() / 1e9);
    }
    std::printf("files=%d pictures=%d seconds=%.3f files_per_s=%.1f peak_rss_mb=%.1f\n", n, pictures, seconds,
                seconds > 0 ? n / seconds : 0.0, peakRssMb());
    return 0;
}
