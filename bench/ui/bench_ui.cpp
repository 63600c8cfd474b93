// pictavon-bench-ui [--plain] [FOLDER] [ROUNDS] [LOOK_MS] [EDIT_MS]: the main window offscreen on a folder of
// camera photos (default /work/corpus/photos), driven as the user does. Per
// round: a thumbnail click into each slot, LOOK_MS (default 150) for the user to
// look at them, the magnified view, the editor
// opened on the upper slot with a double-click, EDIT_MS (default 150) later a
// rectangle and a contrast step, "Übernehmen". Each action is timed from the input until the window has
// painted the result (the slot its new picture, the view its picture, the
// editor its canvas and result view), with the longest gap in the event loop
// meanwhile. Prints medians and maxima; the last line is
// "click_ms=… fullview_ms=… editor_open_ms=… accept_ms=… max_block_ms=… peak_rss_mb=… quit_ms=…"
// (medians; max_block_ms the longest block of any action after the folder was read;
// peak_rss_mb the whole process's peak (VmHWM), read after the window closed and
// every background job the run started has ended; quit_ms the time that took).
// --plain leaves the allocator as the C library sets it up, for comparison.
//
// pictavon-bench-ui --photos WIDTHxHEIGHT FOLDER: writes two JPEG photos of
// that size into FOLDER (kept outside the tree), for the runs with large photos
// in both slots: 12000x8400 (100 MP), 6000x4000 (24 MP).
#include "UiDriver.h"

#include "app/MemoryTrim.h"
#include "work/Work.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace uidriver;

namespace
{
// Two photo-like JPEGs of `width` x `height`: a gradient, soft discs and
// grain, so that they compress like a camera's files. Returns the exit code.
int makePhotos(int width, int height, const QString& folder)
{
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "no size\n");
        return 1;
    }
    QDir().mkpath(folder);
    for (int n = 1; n <= 2; ++n) {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, width, height);
        g.setColorAt(0, QColor::fromHsv(n * 40 % 360, 120, 200));
        g.setColorAt(1, QColor::fromHsv((n * 40 + 150) % 360, 200, 90));
        p.fillRect(image.rect(), g);
        QRandomGenerator random(n);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 300; ++i) {
            p.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255), 160));
            const int size = random.bounded(width / 8) + 20;
            p.drawEllipse(random.bounded(width), random.bounded(height), size, size * 2 / 3);
        }
        p.end();
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int d = int(random.generate() & 15) - 8;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                               std::clamp(qBlue(c) + d, 0, 255));
            }
        }
        const QString file =
            QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')));
        if (!image.save(file, "JPEG", 92)) {
            std::fprintf(stderr, "%s not written\n", qPrintable(file));
            return 1;
        }
        std::printf("%s: %d x %d\n", qPrintable(file), width, height);
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--photos") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QList<QByteArray> size = QByteArray(argv[2]).split('x');
        return makePhotos(size.value(0).toInt(), size.value(1).toInt(), QString::fromLocal8Bit(argv[3]));
    }
    const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    const int first = plain ? 2 : 1;
    if (!plain)
        memorytrim::configureAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProbeApplication app(argc, argv);
    std::unique_ptr<memorytrim::Trimmer> trimmer;
    if (!plain)
        trimmer = std::make_unique<memorytrim::Trimmer>();
    const QString folder =
        argc > first ? QString::fromLocal8Bit(argv[first]) : QStringLiteral("/work/corpus/photos");
    const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 8;
    const int lookMs = argc > first + 2 ? std::max(0, std::atoi(argv[first + 2])) : 150;
    const int editMs = argc > first + 3 ? std::max(0, std::atoi(argv[first + 3])) : 150;
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(folder));
        return 1;
    }

    quietOffscreen();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("slots"));
    QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
    frmThumb w(settings, dir.filePath("slots"));
    w.resize(1280, 900);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        std::fprintf(stderr, "the main window was not shown\n");
        return 1;
    }
    Watchdog dog;
    Driver d(w, dog, dir.filePath("page.pdf"));

    const Timing open = d.openFolder(folder);
    if (!open.ok) {
        std::fprintf(stderr, "the folder was not read\n");
        return 1;
    }
    idle(300);
    const int n = d.thumbnailCount();
    std::printf("folder %s: %d pictures read in %.0f ms (longest block %.0f ms)\n", qPrintable(folder), n,
                open.ms, open.blockMs);

    Series click{"thumbnail click"}, full{"magnified view"}, editorOpen{"editor open"}, accept{"Übernehmen"};
    for (int round = 0; round < rounds; ++round) {
        // Two clicks fill both slots; the pictures change from round to round.
        for (int c = 0; c < 2; ++c)
            click.add(d.clickThumbnail((round * 2 + c) % n));
        idle(lookMs); // the user looks at the pictures
        full.add(d.magnifier());
        idle(50);
        QPointer<frmBearbeitung> e;
        const Timing open = d.openEditor(0, &e);
        editorOpen.add(open);
        if (!e) {
            std::fprintf(stderr, "round %d: no editor opened\n", round);
            continue;
        }
        idle(editMs); // the user looks at the editor before drawing
        d.editSomething(e);
        accept.add(d.accept(e, 0));
        idle(150);
        if (e)
            d.cancel(e); // still open: an error box kept it
    }

    click.print();
    full.print();
    editorOpen.print();
    accept.print();
    double maxBlock = 0;
    for (const Series* s : {&click, &full, &editorOpen, &accept})
        maxBlock = std::max(maxBlock, maxOf(s->blockMs));
    if (d.messages)
        std::printf("%d message boxes, the last: %s\n", d.messages, qPrintable(d.lastMessage));
    std::printf("resident now %.0f MB\n", rssMb());
    if (trimmer)
        std::printf("%d trims, the longest %.1f ms\n", trimmer->trims(), trimmer->longestTrimMs());
    // Quitting as the program does: the window closes, the event loop ends,
    // then every background job is cancelled and joined. The peak is read
    // once nothing the run started is still working.
    QElapsedTimer quit;
    quit.start();
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double closedMs = quit.nsecsElapsed() / 1e6;
    Work::shutdown();
    const double workMs = quit.nsecsElapsed() / 1e6;
    QThreadPool::globalInstance()->waitForDone();
    const double quitMs = quit.nsecsElapsed() / 1e6;
    std::printf("quit in %.0f ms (window closed after %.0f ms, background work ended after %.0f ms)\n",
                quitMs, closedMs, workMs);
    std::printf("click_ms=%.1f fullview_ms=%.1f editor_open_ms=%.1f accept_ms=%.1f max_block_ms=%.1f "
                "peak_rss_mb=%.0f quit_ms=%.0f\n",
                median(click.ms), median(full.ms), median(editorOpen.ms), median(accept.ms), maxBlock,
                peakRssMb(), quitMs);
    return 0;
}
