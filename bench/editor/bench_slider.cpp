// pictavon-bench-slider [MEGAPIXELS]: opens the editor on a photo of that many
// megapixels (default 12, 4:3) and times single slider steps while the thumb
// is dragged: the handler (kernel, copy into the working picture, repaint of
// the result view's image) and the paint of the view on screen. Prints the
// medians; the last line is "mp=… contrast_step_ms=… hsl_step_ms=…".
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/ImageControl.h"
#include "toolkit/PictureBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of each step of dragging `bar` through `values`.
std::vector<double> dragSteps(frmBearbeitung* e, QScrollBar* bar, const std::vector<int>& values)
{
    std::vector<double> ms;
    bar->setSliderDown(true);
    for (int v : values) {
        QElapsedTimer t;
        t.start();
        bar->setSliderPosition(v);
        e->PicErgebnis->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

double releaseStep(frmBearbeitung* e, QScrollBar* bar)
{
    QElapsedTimer t;
    t.start();
    bar->setSliderDown(false);
    e->PicErgebnis->repaint();
    return double(t.nsecsElapsed()) / 1e6;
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

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double mp = argc > 1 ? std::max(0.01, std::atof(argv[1])) : 12.0;

    QTemporaryDir dir;
    QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
    frmThumb main(settings, dir.path());
    const QImage img = photo(mp);
    main.Pic(0)->setPicture(Picture::fromImage(img));

    const QList<QWidget*> before = QApplication::topLevelWidgets();
    main.OpenEditor(0);
    frmBearbeitung* e = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmBearbeitung*>(w); f && !before.contains(w))
            e = f;
    if (!e || !e->BuffersReady) {
        std::fprintf(stderr, "the editor did not open with pixel buffers\n");
        return 1;
    }
    QCoreApplication::processEvents();
    std::printf("photo %d x %d\n", img.width(), img.height());

    const std::vector<int> contrast{60, 70, 80, 90, 100, 95, 85, 75, 65, 55, 45, 35, 25, 40, 52};
    const std::vector<int> hue{1000,  3000,  5000,  7000,  9000,  11000, 13000,
                               15000, 17000, 19000, 21000, 23000, 25000};
    // The kernels alone, for comparison: what the step adds is the copy and the repaint.
    std::vector<double> kernelMs, hslKernelMs;
    for (int v : contrast) {
        QElapsedTimer t;
        t.start();
        ApplyContrast(e->Buffers, v);
        kernelMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    for (int v : hue) {
        QElapsedTimer t;
        t.start();
        ApplyHueSaturation(e->Buffers, float(6.0 * v / 32767), -1, -1);
        hslKernelMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    const double contrastMs = median(dragSteps(e, e->HScrollBrightness, contrast));
    const double contrastRelease = releaseStep(e, e->HScrollBrightness);
    const double hslMs = median(dragSteps(e, e->HScrollColor, hue));
    const double hslRelease = releaseStep(e, e->HScrollColor);

    // The same with a filled rectangle and a line in the picture, drawn again after every step.
    e->mnuObject(0)->trigger();
    e->picMyCanvas_MouseDown(Qt::LeftButton, {}, 1500, 1500);
    e->picMyCanvas_MouseMove(Qt::LeftButton, {}, 3000, 2500);
    e->picMyCanvas_MouseUp(Qt::LeftButton, {}, 3000, 2500);
    e->mnuObject(2)->trigger();
    e->picMyCanvas_MouseDown(Qt::LeftButton, {}, 300, 4000);
    e->picMyCanvas_MouseMove(Qt::LeftButton, {}, 5000, 4200);
    e->picMyCanvas_MouseUp(Qt::LeftButton, {}, 5000, 4200);
    std::vector<int> hueBack(hue.rbegin(), hue.rend());
    const double shapesMs = median(dragSteps(e, e->HScrollColor, hueBack));
    releaseStep(e, e->HScrollColor);

    std::printf("kernels alone: contrast %.1f ms, colour %.1f ms\n", median(kernelMs), median(hslKernelMs));
    std::printf("release (smooth repaint): contrast %.1f ms, colour %.1f ms\n", contrastRelease, hslRelease);
    std::printf("colour step with 2 shapes drawn again: %.1f ms\n", shapesMs);
    std::printf("mp=%g contrast_step_ms=%.1f hsl_step_ms=%.1f\n", mp, contrastMs, hslMs);
    e->close();
    return 0;
}
