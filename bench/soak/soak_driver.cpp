// pictavon-soak [--plain] [--paced] MINUTES FOLDER [FOLDER…]: a long session in the main
// window offscreen, in rounds until MINUTES have passed. A round opens the next
// folder of the list (in turn), clicks a dozen thumbnails spread over it, opens
// the editor on a slot with a double-click, draws a rectangle, moves the
// contrast slider and takes the picture with "Übernehmen" (three times, on both
// slots), prints a page into a PDF file, opens and closes the magnified view;
// then the first two thumbnails go into the slots, every other window is
// closed and the program is left idle for a moment.
// After each round it prints one line: round, folder size, resident memory at
// rest (VmRSS), the highest so far (VmHWM) and the slowest action of the round.
// --plain leaves the allocator as the C library sets it up (no trimming), for
// comparison. --paced paces the actions as a user does: a round of the same
// actions takes about 45 seconds (a pause of some seconds after every click, a
// look at the editor before drawing), the rate of a 40-minute working session
// with 55 folders, 660 clicks, 165 editor sessions and 68 pages; without it the
// actions follow each other as fast as the program takes them (a stress test). The last line: "rounds=… rest_first_mb=… rest_last_mb=…
// rest_growth_mb=… peak_rss_mb=…" (rest_first: at rest after the first round).
// With PICTAVON_SOAK_TRACE=1 in the environment, every new peak of the resident
// size (sampled every 2 ms) is printed with the action under way and the sizes
// of the large memory mappings then (full-size pictures are mapped one by one).
#include "UiDriver.h"

#include "app/MemoryTrim.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <atomic>
#include <memory>
#include <thread>

using namespace uidriver;

namespace
{

std::atomic<const char*> currentAction{"start"};

// Sizes in MB of the anonymous mappings of at least 8 MB, largest first.
QString largeMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QList<double> sizes;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || (f.size() >= 6 && !f[5].startsWith('[')))
            continue; // a mapped file
        const QList<QByteArray> range = f[0].split('-');
        if (range.size() != 2)
            continue;
        const double mb = double(range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16)) / 1048576.0;
        if (mb >= 8)
            sizes << mb;
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    QStringList out;
    for (double mb : sizes)
        out << QString::number(mb, 'f', 0);
    return out.join(' ');
}

// Prints every new peak (in steps of 8 MB) with the action under way.
void tracePeaks(const std::atomic<bool>& stop)
{
    double peak = 0;
    while (!stop.load()) {
        const double now = rssMb();
        if (now > peak + 8) {
            peak = now;
            std::printf("# peak %.0f MB during %s; mappings %s\n", now, currentAction.load(),
                        qPrintable(largeMappings()));
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    bool plain = false, paced = false;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--plain") == 0)
            plain = true;
        else if (std::strcmp(argv[first], "--paced") == 0)
            paced = true;
        else
            break;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: pictavon-soak [--plain] [--paced] MINUTES FOLDER [FOLDER...]\n");
        return 2;
    }
    // A pause: `fast` ms in the stress test, `atUserPace` ms at a user's pace.
    const auto pause = [paced](int fast, int atUserPace) { idle(paced ? atUserPace : fast); };
    if (!plain)
        memorytrim::configureAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProbeApplication app(argc, argv);
    std::unique_ptr<memorytrim::Trimmer> trimmer;
    if (!plain)
        trimmer = std::make_unique<memorytrim::Trimmer>();
    const double minutes = std::atof(argv[first]);
    QStringList folders;
    for (int i = first + 1; i < argc; ++i) {
        const QString f = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo(f).isDir()) {
            std::fprintf(stderr, "no folder %s\n", qPrintable(f));
            return 2;
        }
        folders << f;
    }

    quietOffscreen();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("slots"));
    QSettings settings(dir.filePath("soak.ini"), QSettings::IniFormat);
    frmThumb w(settings, dir.filePath("slots"));
    w.resize(1280, 900);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        std::fprintf(stderr, "the main window was not shown\n");
        return 1;
    }
    Watchdog dog;
    Driver d(w, dog, dir.filePath("page.pdf"));

    std::printf("# start: resident %.0f MB, allocator %s, %s\n", rssMb(), plain ? "as is" : "tuned",
                paced ? "a user's pace" : "as fast as the program takes it");
    std::printf("# round pictures rest_rss_mb hwm_mb open_ms slowest_click_ms slowest_action_ms messages"
                " heap_in_use_mb heap_free_mb mapped_mb\n");
    std::fflush(stdout);
    Series open{"folder open"}, click{"thumbnail click"}, full{"magnified view"}, editorOpen{"editor open"},
        accept{"Übernehmen"}, print{"print"};
    std::vector<double> rest;
    std::atomic<bool> stopTrace{false};
    std::thread tracer;
    if (qEnvironmentVariableIntValue("PICTAVON_SOAK_TRACE"))
        tracer = std::thread(tracePeaks, std::cref(stopTrace));
    auto endTrace = qScopeGuard([&] {
        stopTrace = true;
        if (tracer.joinable())
            tracer.join();
    });
    const double endMs = nowMs() + minutes * 60000;
    int round = 0, clicks = 0, edits = 0, pages = 0, views = 0;
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(std::max(1, n)));
    };
    while (round == 0 || nowMs() < endMs) {
        const QString folder = folders[round % folders.size()];
        currentAction = "folder open";
        const Timing o = d.openFolder(folder);
        open.add(o);
        if (!o.ok) {
            std::fprintf(stderr, "round %d: folder %s not read\n", round, qPrintable(folder));
            return 1;
        }
        pause(200, 3000);
        const int n = d.thumbnailCount();
        double slowest = o.blockMs, slowestClick = 0;
        for (int c = 0; c < 12; ++c) {
            currentAction = "thumbnail click";
            const Timing t = d.clickThumbnail(next(n));
            click.add(t);
            ++clicks;
            slowestClick = std::max(slowestClick, t.ms);
            slowest = std::max(slowest, t.ms);
            pause(60, 2500);
            if (c % 4 == 3) {
                const int slot = next(2);
                QPointer<frmBearbeitung> e;
                currentAction = "editor open";
                const Timing eo = d.openEditor(slot, &e);
                editorOpen.add(eo);
                slowest = std::max(slowest, eo.ms);
                if (!e)
                    continue;
                pause(100, 2500);
                currentAction = "editing";
                d.editSomething(e);
                currentAction = "accept";
                const Timing a = d.accept(e, slot);
                accept.add(a);
                ++edits;
                slowest = std::max(slowest, a.ms);
                pause(100, 1000);
                if (e)
                    d.cancel(e);
            }
        }
        currentAction = "print";
        const Timing p = d.print();
        print.add(p);
        pages += p.ok;
        pause(0, 1500);
        slowest = std::max(slowest, p.ms);
        currentAction = "magnified view";
        const Timing v = d.magnifier();
        full.add(v);
        views += v.ok;
        slowest = std::max(slowest, v.ms);
        // The same two photos into the slots at the end of every round (the first
        // two of both folders are the same files), so that the memory at rest
        // holds the same pictures from round to round.
        currentAction = "end of round";
        d.clickThumbnail(0);
        d.clickThumbnail(1);
        // Every window but the main one closed; the program idle for a moment.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &w && top->isVisible())
                top->close();
        // At rest once background work has ended (a busy machine may hold back
        // the loading of the slots' photos): the resident size steady for a second.
        idle(1500);
        double before = rssMb();
        for (int i = 0, steady = 0; i < 16 && steady < 2; ++i) {
            idle(500);
            const double now = rssMb();
            steady = std::abs(now - before) < 1 ? steady + 1 : 0;
            before = now;
        }
        rest.push_back(rssMb());
        ++round;
        const struct mallinfo2 m = mallinfo2(); // the C library's heaps and its own mappings
        std::printf("%5d %5d %8.1f %8.1f %8.0f %8.0f %8.0f %4d %8.1f %8.1f %8.1f\n", round, n, rest.back(),
                    peakRssMb(), o.ms, slowestClick, slowest, d.messages, m.uordblks / 1048576.0,
                    m.fordblks / 1048576.0, m.hblkhd / 1048576.0);
        std::fflush(stdout);
    }

    std::printf("# %d rounds, %d thumbnail clicks, %d editor sessions, %d pages, %d magnified views\n", round,
                clicks, edits, pages, views);
    for (const Series* s : {&open, &click, &full, &editorOpen, &accept, &print})
        s->print();
    if (d.messages)
        std::printf("# %d message boxes, the last: %s\n", d.messages, qPrintable(d.lastMessage));
    if (trimmer)
        std::printf("# %d trims\n", trimmer->trims());
    const double restMax = maxOf(rest);
    std::printf("rounds=%d rest_first_mb=%.1f rest_last_mb=%.1f rest_max_mb=%.1f rest_growth_mb=%.1f "
                "peak_rss_mb=%.0f\n",
                round, rest.front(), rest.back(), restMax, rest.back() - rest.front(), peakRssMb());
    w.close();
    return 0;
}
