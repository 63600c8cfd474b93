// pictavon-bench-slider [MEGAPIXELS | PHOTO]: opens the editor on a photo of
// that many megapixels (default 12, 4:3; or on the photo file given) and drags
// each of the three sliders ("Kontrast", "Farbe", "Sättigung") as the user
// does: the thumb pressed, a series of positions, the thumb released. A step is
// what one position costs the user until the result view is painted again (the
// handler: the kernel on the copy of the picture at the result view's size, the
// copy painted into the view with the shapes over it; and the paint on screen);
// the release is the exact full-size picture computed again at the end of the
// drag (kernel over the whole photo, copy into the working picture, the result
// view painted from it). The sliders take turns over several drags, so that a
// busy machine slows them alike. Prints the medians; the last line is
// "mp=… open_ms=… buffers_ready_ms=… accept_ms=… contrast_step_ms=… hue_step_ms=…
// saturation_step_ms=… release_ms=… reset_ms=… memcpy_ms=… path=…" (every slider set away
// from its start first, so each step and release computes all three). Before the sliders it
// opens the editor and accepts five times: open_ms until the window is painted
// (usable), buffers_ready_ms until the full-size picture is read in the
// background, accept_ms from the click on "Übernehmen" until the slot is painted
// with the result (its bitmap file is written in the background afterwards).
#include "app/frmThumb.h"
#include "session/PreviewSlots.h"
#include "session/SlotFileWriter.h"
#include "editor/frmBearbeitung.h"
#include "imaging/Adjustments.h"
#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "toolkit/ImageControl.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Presses the thumb of `bar`, moves it through `values` (each step's milliseconds
// go to `steps`) and releases it; returns the milliseconds of the release.
double drag(frmBearbeitung* e, QScrollBar* bar, const std::vector<int>& values, std::vector<double>& steps)
{
    bar->setSliderDown(true); // as a press on the thumb: sliderPressed
    for (int v : values) {
        QElapsedTimer t;
        t.start();
        bar->setSliderPosition(v); // tracking: valueChanged, the drag handler
        e->PicErgebnis()->repaint();
        steps.push_back(msSince(t));
    }
    QElapsedTimer t;
    t.start();
    bar->setSliderDown(false); // sliderReleased: the exact picture once more
    e->PicErgebnis()->repaint();
    return msSince(t);
}

QImage photo(double megapixels)
{
    const int w = std::max(1, int(std::lround(std::sqrt(megapixels * 1e6 * 4.0 / 3.0))));
    const int h = std::max(1, int(std::lround(w * 3.0 / 4.0)));
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (quint32(x * 255 / w) << 16) | (quint32(y * 255 / h) << 8) |
                      quint32((x ^ y) & 0xFF);
    }
    return img;
}

// The editor window that `open` made (the newest top-level frmBearbeitung).
frmBearbeitung* newEditor(const QList<QWidget*>& before)
{
    frmBearbeitung* e = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmBearbeitung*>(w); f && !before.contains(w))
            e = f;
    return e;
}

// Lets the editor's background work finish: until its full-size buffers are
// taken or `limitMs` have passed. False when they did not come.
bool waitForBuffers(frmBearbeitung* e, int limitMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (e->fullSizePending() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1); // leaves the cores to the reading
    }
    return e->fullSizeReady();
}

[[maybe_unused]] void closeEditor(frmBearbeitung* e)
{
    e->close(); // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct OpenAccept {
    std::vector<double> open, ready, accept, fileWritten;
};

// Opens the editor on the upper slot until its window is painted (what the user
// waits for before the first click), and separately until the full-size
// buffers are ready; then accepts and measures until the main window has
// painted the slot with its new picture. Rounds alternate with the accept
// given at once and after the buffers are ready.
OpenAccept measureOpenAccept(frmThumb& main, int rounds, const QString& photoPath)
{
    OpenAccept r;
    for (int round = 0; round < rounds; ++round) {
        if (!photoPath.isEmpty()) {
            // Into the slot as a thumbnail click puts it: the thumbnail as stand-in
            // at once, the full-size photo decoded in the background.
            const QSize box = main.Pic(0)->size();
            const LoadResult loaded =
                LoadPictureForView(photoPath, box, LoadThumbnail(photoPath, QSize(160, 120)));
            if (!loaded.ok())
                return {};
            main.Slots.put(0, loaded.picture, photoPath, QFileInfo(photoPath).fileName());
            QCoreApplication::processEvents();
        }
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        QElapsedTimer t;
        t.start();
        main.OpenEditor(0);
        frmBearbeitung* e = newEditor(before);
        if (!e)
            return r;
        e->repaint();
        r.open.push_back(msSince(t));
        if (!waitForBuffers(e))
            return r;
        r.ready.push_back(msSince(t));
        QCoreApplication::processEvents();
        // An edit to accept: all three sliders away from their start.
        e->HScrollBrightness()->setValue(60 + round % 5);
        e->HScrollColor()->setValue(40);
        e->HScrollSaturation()->setValue(70);
        QCoreApplication::processEvents();
        const quint64 generation = main.Slots.generation(0);
        t.restart();
        e->cmdOk()->click();
        main.Pic(0)->repaint();
        r.accept.push_back(msSince(t));
        if (main.Slots.generation(0) == generation) {
            std::fprintf(stderr, "the accept did not reach the slot\n");
            r.accept.clear();
            return r;
        }
        // The slot's bitmap file, written in the background: waited for here so
        // that the next round's reading does not share the cores with it.
        slotfiles::WaitFor(main.SlotTempFile(0));
        r.fileWritten.push_back(msSince(t));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return r;
}

struct Slider {
    const char* name;
    QScrollBar* bar;
    std::vector<int> values;
    std::vector<double> steps, releases;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
    frmThumb main(settings, dir.path());
    main.show();
    QImage img;
    if (argc > 1 && QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()) {
        // Into the upper slot as a thumbnail click puts it there: loaded from the file.
        const QString path = QString::fromLocal8Bit(argv[1]);
        const LoadResult loaded = LoadPicture(path);
        if (!loaded.ok()) {
            std::fprintf(stderr, "could not read %s\n", argv[1]);
            return 1;
        }
        main.Slots.put(0, loaded.picture, path, QFileInfo(path).fileName());
        img = loaded.picture.image();
    } else {
        img = photo(argc > 1 ? std::max(0.01, std::atof(argv[1])) : 12.0);
        // Into the upper slot the way an accepted edit comes back: through its bitmap file.
        if (!img.save(main.SlotTempFile(0), "BMP")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(main.SlotTempFile(0)));
            return 1;
        }
        main.SetPicImage(0);
    }
    const double mp = std::round(double(img.width()) * img.height() / 1e5) / 10;
    QCoreApplication::processEvents();

    // Opening and accepting first. With a photo file, each round puts it into
    // the slot as a thumbnail click does and opens the editor at once, while the
    // photo is still being decoded; otherwise the slot holds the picture (an
    // accept puts the edited picture into the slot, which the next round opens).
    const QString photoPath = argc > 1 && QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()
                                  ? QString::fromLocal8Bit(argv[1])
                                  : QString();
    const OpenAccept oa = measureOpenAccept(main, 5, photoPath);
    if (oa.accept.empty()) {
        std::fprintf(stderr, "the editor did not open and accept\n");
        return 1;
    }
    std::printf("editor open %.1f ms median / %.1f ms max (window painted), full-size buffers ready %.1f ms; "
                "accept until the slot is painted %.1f ms median / %.1f ms max, its file written in the "
                "background after %.1f ms\n",
                median(oa.open), *std::max_element(oa.open.begin(), oa.open.end()), median(oa.ready),
                median(oa.accept), *std::max_element(oa.accept.begin(), oa.accept.end()),
                median(oa.fileWritten));

    const QList<QWidget*> before = QApplication::topLevelWidgets();
    main.OpenEditor(0);
    frmBearbeitung* e = newEditor(before);
    if (!e || !waitForBuffers(e)) {
        std::fprintf(stderr, "the editor did not open with pixel buffers\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const std::size_t bytes = std::size_t(4) * img.width() * img.height();

    std::vector<Slider> sliders{
        {"contrast",
         e->HScrollBrightness(),
         {60, 70, 80, 90, 100, 95, 85, 75, 65, 55, 45, 35, 25, 40, 52},
         {},
         {}},
        {"colour", e->HScrollColor(), {5, 12, 20, 28, 36, 44, 58, 66, 74, 82, 90, 97}, {}, {}},
        {"saturation", e->HScrollSaturation(), {8, 16, 24, 32, 40, 48, 60, 68, 76, 84, 92, 99}, {}, {}},
    };
    // Every slider away from its start: each step and release computes all three together.
    for (QScrollBar* bar : {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()})
        bar->setValue(70);
    // The full-size kernels alone and a memcpy of the picture, for comparison: what
    // a release adds to its kernel is the copy into the working picture and the repaints.
    std::vector<double> memcpyMs, contrastKernel, hueKernel, saturationKernel, combinedKernel;
    std::vector<uint8_t> copy(bytes);
    // The kernels alone run on buffers of their own (the editor keeps none).
    Picture kernelPicture = Picture::fromImage(img.convertToFormat(QImage::Format_RGB32));
    PixelBuffers kernelBuffers;
    ByteStorage kernelSource, kernelTarget;
    PictureToBuffers(kernelPicture, kernelBuffers, kernelSource, kernelTarget);
    constexpr int kDrags = 3;
    for (int round = 0; round < kDrags; ++round) {
        for (Slider& s : sliders) {
            std::vector<int> values = s.values;
            if (round % 2)
                std::reverse(values.begin(), values.end());
            s.releases.push_back(drag(e, s.bar, values, s.steps));
        }
        QElapsedTimer t;
        t.start();
        std::memcpy(copy.data(), kernelBuffers.Source.bmBits, bytes);
        memcpyMs.push_back(msSince(t));
        t.restart();
        ApplyAdjustments(kernelBuffers, Adjustments{80, 50, 50});
        contrastKernel.push_back(msSince(t));
        t.restart();
        ApplyAdjustments(kernelBuffers, Adjustments{50, 80, 50});
        hueKernel.push_back(msSince(t));
        t.restart();
        ApplyAdjustments(kernelBuffers, Adjustments{50, 50, 80});
        saturationKernel.push_back(msSince(t));
        t.restart();
        ApplyAdjustments(kernelBuffers, Adjustments{80, 30, 70});
        combinedKernel.push_back(msSince(t));
    }

    // A colour drag with a filled rectangle and a line in the picture, drawn again after every step.
    // The mouse-up that finishes a mark draws it into the full-size picture too.
    std::vector<double> markMs;
    e->mnuObject(0)->trigger();
    e->picMyCanvas_MouseDown(Qt::LeftButton, {}, 1500, 1500);
    e->picMyCanvas_MouseMove(Qt::LeftButton, {}, 3000, 2500);
    QElapsedTimer mark;
    mark.start();
    e->picMyCanvas_MouseUp(Qt::LeftButton, {}, 3000, 2500);
    e->PicErgebnis()->repaint();
    markMs.push_back(msSince(mark));
    e->mnuObject(2)->trigger();
    e->picMyCanvas_MouseDown(Qt::LeftButton, {}, 300, 4000);
    e->picMyCanvas_MouseMove(Qt::LeftButton, {}, 5000, 4200);
    mark.restart();
    e->picMyCanvas_MouseUp(Qt::LeftButton, {}, 5000, 4200);
    e->PicErgebnis()->repaint();
    markMs.push_back(msSince(mark));
    std::vector<double> shapeSteps;
    drag(e, e->HScrollColor(), sliders[1].values, shapeSteps);

    // The tool bar's marks: each move of the mouse while dragging, and the
    // release that puts the mark into the result view and the full-size picture.
    struct ToolMark {
        int tool;
        const char* name;
        double moveMs = 0, placeMs = 0;
    };
    std::vector<ToolMark> toolMarks{{frmBearbeitung::ToolOutline, "outline"},
                                    {frmBearbeitung::ToolArrow, "arrow"},
                                    {frmBearbeitung::ToolEllipse, "ellipse"},
                                    {frmBearbeitung::ToolNumber, "number"},
                                    {frmBearbeitung::ToolBlackout, "blackout"}};
    for (ToolMark& m : toolMarks) {
        e->tool(m.tool)->trigger();
        QElapsedTimer t;
        t.start();
        e->picMyCanvas_MouseDown(Qt::LeftButton, {}, 800, 900);
        if (m.tool != frmBearbeitung::ToolNumber) {
            std::vector<double> moves;
            for (int i = 1; i <= 10; ++i) {
                t.restart();
                e->picMyCanvas_MouseMove(Qt::LeftButton, {}, 800 + 250 * i, 900 + 180 * i);
                e->picMyCanvas()->repaint();
                moves.push_back(msSince(t));
            }
            m.moveMs = median(moves);
            t.restart();
            e->picMyCanvas_MouseUp(Qt::LeftButton, {}, 3300, 2700);
        }
        e->PicErgebnis()->repaint();
        m.placeMs = msSince(t);
    }
    e->tool(frmBearbeitung::ToolSelect)->trigger();

    // "Zurücksetzen" with the marks and all three sliders set: until both views are painted again.
    std::vector<double> resetMs;
    for (int round = 0; round < 3; ++round) {
        for (QScrollBar* bar : {e->HScrollBrightness(), e->HScrollColor(), e->HScrollSaturation()})
            bar->setValue(30 + 10 * round);
        QElapsedTimer t;
        t.start();
        e->cmdReset()->click();
        e->PicErgebnis()->repaint();
        e->picMyCanvas()->repaint();
        resetMs.push_back(msSince(t));
    }

    std::printf("photo %d x %d, result view copy %d x %d, kernel path %s\n", img.width(), img.height(),
                e->viewCopySize().width(), e->viewCopySize().height(),
                kernelPathName(activeKernelPath()));
    double releaseMs = 0; // the slowest slider's: what the user waits for at the end of a drag
    for (const Slider& s : sliders) {
        std::printf("%-10s step %6.1f ms (median of %zu), release %6.1f ms (median of %zu)\n", s.name,
                    median(s.steps), s.steps.size(), median(s.releases), s.releases.size());
        releaseMs = std::max(releaseMs, median(s.releases));
    }
    std::printf("kernels alone: contrast %.1f ms, colour %.1f ms, saturation %.1f ms, all three %.1f ms; "
                "memcpy of the picture %.1f ms\n",
                median(contrastKernel), median(hueKernel), median(saturationKernel), median(combinedKernel),
                median(memcpyMs));
    for (const ToolMark& m : toolMarks)
        std::printf("%-9s mark: a move while dragging %.2f ms, placed %.1f ms\n", m.name, m.moveMs, m.placeMs);
    std::printf("Zurücksetzen %.1f ms (median of %zu)\n", median(resetMs), resetMs.size());
    std::printf("colour step with 2 shapes drawn again: %.1f ms; a finished mark %.1f ms (first) and %.1f ms "
                "(second)\n",
                median(shapeSteps), markMs[0], markMs[1]);
    std::printf("mp=%g open_ms=%.1f buffers_ready_ms=%.1f accept_ms=%.1f contrast_step_ms=%.1f "
                "hue_step_ms=%.1f saturation_step_ms=%.1f release_ms=%.1f "
                "reset_ms=%.1f memcpy_ms=%.1f path=%s\n",
                mp, median(oa.open), median(oa.ready), median(oa.accept), median(sliders[0].steps),
                median(sliders[1].steps), median(sliders[2].steps), releaseMs, median(resetMs), median(memcpyMs),
                kernelPathName(activeKernelPath()));
    e->close();
    return 0;
}
