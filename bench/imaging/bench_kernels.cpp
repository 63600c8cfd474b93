// pictavon-bench-kernels [MEGAPIXELS]: times the contrast and hue/saturation
// kernels and the in-place BufferToPicture on a photo-sized buffer, with a
// memcpy of the same buffer as the yardstick, timed in turn with the kernels so
// that a busy machine slows both alike. The kernels take the path chosen at run
// time (PICTAVON_KERNELS=portable|avx2|avx512 forces one); contrast is also
// timed on every path this processor runs. Prints medians; the last line sums
// them up for scripts, with the path as path=. The colour slider and saturation
// are also timed on every path (with the editor's saturation, ApplySaturationScale), next to the table
// route the kernel took before. The kernels run on two
// threads, memcpy on one: on a busy machine, where a second thread waits for a core, the processor-time ratio
// (contrast_cpu_vs_memcpy) tells the work apart from the waiting.
#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/asm_ChangeHSL.h"
#include "imaging/asm_Contrast.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace
{

class Box : public PictureHolder
{
public:
    Picture pic;
    Picture picture() const override { return pic; }
    void setPicture(const Picture& p) override { pic = p; }
    void refresh() override {}
};

double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times several operations in turn, round after round, so that each is measured
// under the same load as the memcpy it is compared with.
class Rounds
{
public:
    // Adds an operation; returns its index for the results.
    template <class F> int add(F&& f)
    {
        m_ops.emplace_back(std::forward<F>(f));
        m_ms.emplace_back();
        m_cpu.emplace_back();
        return int(m_ops.size()) - 1;
    }
    void run(int rounds)
    {
        for (auto& op : m_ops)
            op(); // warm-up
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < m_ops.size(); ++i) {
                const double cpuStart = cpuMs();
                const auto start = std::chrono::steady_clock::now();
                m_ops[i]();
                m_ms[i].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
                m_cpu[i].push_back(cpuMs() - cpuStart);
            }
        }
    }
    double ms(int i) const { return median(m_ms[std::size_t(i)]); }   // median wall-clock time
    double cpu(int i) const { return median(m_cpu[std::size_t(i)]); } // median processor time, all threads

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
    std::vector<std::function<void()>> m_ops;
    std::vector<std::vector<double>> m_ms, m_cpu;
};

// Median wall-clock time of `runs` calls.
template <class F> double medianMs(int runs, F&& f)
{
    Rounds r;
    r.add(std::forward<F>(f));
    r.run(runs);
    return r.ms(0);
}

// A photo-like picture: smooth colour gradients with noise, random fourth bytes.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(42);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t noise = random();
            line[4 * x] = uint8_t(x * 255 / width + (noise & 15));
            line[4 * x + 1] = uint8_t(y * 255 / height + ((noise >> 4) & 15));
            line[4 * x + 2] = uint8_t((x + y) * 127 / (width + height) + 64 + ((noise >> 8) & 31));
            line[4 * x + 3] = uint8_t(noise >> 24);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const double mp = argc > 1 ? std::atof(argv[1]) : 12.0;
    if (!(mp > 0.0) || mp > 200.0) {
        std::fprintf(stderr, "usage: pictavon-bench-kernels [MEGAPIXELS]\n");
        return 2;
    }
    // A 4:3 picture of about `mp` million pixels.
    const int width = int(std::sqrt(mp * 1e6 * 4.0 / 3.0));
    const int height = int(mp * 1e6 / width);
    const std::size_t bytes = std::size_t(4) * width * height;
    const int runs = 11;
    std::printf("picture %d x %d (%.2f megapixels, %.1f MB), medians of %d runs\n", width, height,
                double(width) * height / 1e6, bytes / 1e6, runs);

    // The editor's flow: read a 32-bit picture (direct case), show Source as a new picture.
    Picture picture = Picture::fromImage(photoLike(width, height));
    PixelBuffers buffers;
    ByteStorage sourceBytes(4), targetBytes(4);
    if (!PictureToBuffers(picture, buffers, sourceBytes, targetBytes))
        return 1;
    Box box;
    BufferToPicture(box, buffers.Source, true, nullptr);

    std::vector<uint8_t> copyTarget(bytes);
    const KernelPath path = activeKernelPath();
    auto memcpyOp = [&] { std::memcpy(copyTarget.data(), buffers.Source.bmBits, bytes); };
    Rounds rounds;
    const int memcpyOp1 = rounds.add(memcpyOp);
    const int contrastOp = rounds.add([&] { ApplyContrast(buffers, 80); });
    const int hueOp = rounds.add([&] { ApplyHueSaturation(buffers, 6.f * 12345 / 32767, -1, -1); });
    const int saturationOp = rounds.add([&] { ApplyHueSaturation(buffers, -1, 23456.f / 32767, -1); });
    const int lightnessOp = rounds.add([&] { ApplyHueSaturation(buffers, -1, -1, 0.8f); });
    const int inPlaceOp = rounds.add([&] { BufferToPicture(box, buffers.Target, false, nullptr); });
    const int memcpyOp2 = rounds.add(memcpyOp);
    rounds.run(runs);
    const double memcpyMs = (rounds.ms(memcpyOp1) + rounds.ms(memcpyOp2)) / 2;
    const double memcpyCpu = rounds.cpu(memcpyOp1);
    const double contrastMs = rounds.ms(contrastOp), contrastCpu = rounds.cpu(contrastOp);
    const double hueMs = rounds.ms(hueOp), hueCpu = rounds.cpu(hueOp);
    const double saturationMs = rounds.ms(saturationOp), saturationCpu = rounds.cpu(saturationOp);
    const double lightnessMs = rounds.ms(lightnessOp), lightnessCpu = rounds.cpu(lightnessOp);
    const double inPlaceMs = rounds.ms(inPlaceOp), inPlaceCpu = rounds.cpu(inPlaceOp);

    // Contrast, the colour slider and saturation on every path this processor
    // runs, in turn with memcpy again; the table route the colour kernel took
    // before (baseline instruction set) in the same rounds as the yardstick.
    struct PathFigures {
        KernelPath path;
        double contrastMs, memcpyMs, contrastCpu, memcpyCpu;
        double hueMs, hueCpu, saturationMs, saturationCpu, editorMs, editorCpu;
    };
    std::vector<PathFigures> perPath;
    double tableHueMs = 0, tableHueCpu = 0, tableSaturationMs = 0, tableSaturationCpu = 0, pathMemcpyMs = 0,
           pathMemcpyCpu = 0;
    {
        const float sliderHue = 6.f * 12345 / 32767, sliderSaturation = 23456.f / 32767;
        Rounds pathRounds;
        struct Ops {
            KernelPath path;
            int contrast, hue, saturation, editor;
        };
        std::vector<Ops> ops;
        const int pathMemcpy = pathRounds.add(memcpyOp);
        const int tableHue =
            pathRounds.add([&] { ApplyHslByTables(buffers, ConvertHslParameters(sliderHue, -1, -1)); });
        const int tableSaturation = pathRounds.add(
            [&] { ApplyHslByTables(buffers, ConvertHslParameters(-1, sliderSaturation, -1)); });
        for (KernelPath p : availableKernelPaths()) {
            Ops o{p, 0, 0, 0, 0};
            o.contrast = pathRounds.add([&buffers, p] {
                forceKernelPath(p);
                ApplyContrast(buffers, 80);
            });
            o.hue = pathRounds.add([&buffers, p, sliderHue] {
                forceKernelPath(p);
                ApplyHueSaturation(buffers, sliderHue, -1, -1);
            });
            o.saturation = pathRounds.add([&buffers, p, sliderSaturation] {
                forceKernelPath(p);
                ApplyHueSaturation(buffers, -1, sliderSaturation, -1);
            });
            // The editor's saturation slider at 80 of 100: the pixel's own saturation scaled.
            o.editor = pathRounds.add([&buffers, p] {
                forceKernelPath(p);
                ApplySaturationScale(buffers, int64_t(1.6 * 1048576), nullptr);
            });
            ops.push_back(o);
        }
        pathRounds.run(runs);
        pathMemcpyMs = pathRounds.ms(pathMemcpy);
        pathMemcpyCpu = pathRounds.cpu(pathMemcpy);
        tableHueMs = pathRounds.ms(tableHue);
        tableHueCpu = pathRounds.cpu(tableHue);
        tableSaturationMs = pathRounds.ms(tableSaturation);
        tableSaturationCpu = pathRounds.cpu(tableSaturation);
        for (const Ops& o : ops)
            perPath.push_back({o.path, pathRounds.ms(o.contrast), pathMemcpyMs, pathRounds.cpu(o.contrast),
                               pathMemcpyCpu, pathRounds.ms(o.hue), pathRounds.cpu(o.hue),
                               pathRounds.ms(o.saturation), pathRounds.cpu(o.saturation),
                               pathRounds.ms(o.editor), pathRounds.cpu(o.editor)});
        forceKernelPath(path);
    }

    // The same exchange for a converted (bottom-up) picture: rows copied in reverse order.
    Picture converted = Picture::fromImage(photoLike(width, height).convertToFormat(QImage::Format_RGB888));
    PixelBuffers convertedBuffers;
    ByteStorage convertedSource(4), convertedTarget(4);
    double readMs = 0, inPlaceBottomUpMs = 0;
    Box convertedBox;
    if (PictureToBuffers(converted, convertedBuffers, convertedSource, convertedTarget)) {
        BufferToPicture(convertedBox, convertedBuffers.Source, true, nullptr);
        inPlaceBottomUpMs =
            medianMs(runs, [&] { BufferToPicture(convertedBox, convertedBuffers.Target, false, nullptr); });
    }
    readMs = medianMs(5, [&] { PictureToBuffers(picture, buffers, sourceBytes, targetBytes); });

    const double megapixels = double(width) * height / 1e6;
    const double hslMs = std::max({hueMs, saturationMs, lightnessMs});
    std::printf("processor time (both threads): memcpy %.2f, contrast %.2f, colour %.2f, saturation %.2f, "
                "lightness %.2f, in place %.2f ms\n",
                memcpyCpu, contrastCpu, hueCpu, saturationCpu, lightnessCpu, inPlaceCpu);
    std::printf("memcpy                              %8.2f ms\n", memcpyMs);
    std::printf("kernel path %s\n", kernelPathName(path));
    std::printf("ApplyContrast                       %8.2f ms  (%.2f x memcpy)\n", contrastMs,
                contrastMs / memcpyMs);
    std::printf("ApplyHueSaturation colour slider    %8.2f ms  (%.2f x memcpy, %.2f ms per megapixel)\n",
                hueMs, hueMs / memcpyMs, hueMs / megapixels);
    std::printf("ApplyHueSaturation saturation       %8.2f ms  (%.2f x memcpy, %.2f ms per megapixel)\n",
                saturationMs, saturationMs / memcpyMs, saturationMs / megapixels);
    std::printf("ApplyHueSaturation lightness        %8.2f ms  (%.2f x memcpy, %.2f ms per megapixel)\n",
                lightnessMs, lightnessMs / memcpyMs, lightnessMs / megapixels);
    std::printf("BufferToPicture in place, top-down  %8.2f ms  (%.2f x memcpy)\n", inPlaceMs,
                inPlaceMs / memcpyMs);
    std::printf("BufferToPicture in place, bottom-up %8.2f ms  (%.2f x memcpy)\n", inPlaceBottomUpMs,
                inPlaceBottomUpMs / memcpyMs);
    std::printf("PictureToBuffers, direct case       %8.2f ms\n", readMs);
    for (const PathFigures& f : perPath)
        std::printf("ApplyContrast on %-8s %8.2f ms, memcpy in the same rounds %.2f ms (%.2f x memcpy; "
                    "processor time %.2f x memcpy's)\n",
                    kernelPathName(f.path), f.contrastMs, f.memcpyMs, f.contrastMs / f.memcpyMs,
                    f.contrastCpu / f.memcpyCpu);
    std::printf(
        "memcpy in the per-path rounds %.2f ms (processor time %.2f ms); wall-clock and processor-time "
        "ratios to it:\n",
        pathMemcpyMs, pathMemcpyCpu);
    std::printf("  table route (before), baseline: colour slider %.2f x (cpu %.2f x), saturation %.2f x (cpu "
                "%.2f x)\n",
                tableHueMs / pathMemcpyMs, tableHueCpu / pathMemcpyCpu, tableSaturationMs / pathMemcpyMs,
                tableSaturationCpu / pathMemcpyCpu);
    for (const PathFigures& f : perPath)
        std::printf("  %-8s colour slider %.2f x (cpu %.2f x), saturation %.2f x (cpu %.2f x), editor's "
                    "saturation %.2f x (cpu %.2f x)\n",
                    kernelPathName(f.path), f.hueMs / f.memcpyMs, f.hueCpu / f.memcpyCpu,
                    f.saturationMs / f.memcpyMs, f.saturationCpu / f.memcpyCpu, f.editorMs / f.memcpyMs,
                    f.editorCpu / f.memcpyCpu);
    std::printf(
        "mp=%g memcpy_ms=%.2f contrast_ms=%.2f contrast_vs_memcpy=%.2f hue_ms=%.2f hue_vs_memcpy=%.2f "
        "saturation_ms=%.2f saturation_vs_memcpy=%.2f hsl_ms=%.2f hsl_ms_per_mp=%.2f "
        "buffer_to_picture_ms=%.2f contrast_cpu_vs_memcpy=%.2f path=%s\n",
        mp, memcpyMs, contrastMs, contrastMs / memcpyMs, hueMs, hueMs / memcpyMs, saturationMs,
        saturationMs / memcpyMs, hslMs, hslMs / megapixels, inPlaceMs, contrastCpu / memcpyCpu,
        kernelPathName(path));
    return 0;
}
