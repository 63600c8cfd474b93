// pictavon-bench-kernels [MEGAPIXELS]: times the contrast and hue/saturation
// kernels and the in-place BufferToPicture on a photo-sized buffer, with a
// memcpy of the same buffer as the yardstick. Prints medians; the last line
// sums them up for scripts.
#include "imaging/PixelBuffers.h"
#include "imaging/asm_Contrast.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

double lastCpuMs = 0; // median processor time (all threads) of the last medianMs

// Median wall-clock time of `runs` calls; the processor time goes to lastCpuMs.
template <class F> double medianMs(int runs, F&& f)
{
    std::vector<double> ms, cpu;
    f(); // warm-up
    for (int i = 0; i < runs; ++i) {
        const double cpuStart = cpuMs();
        const auto start = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(cpuMs() - cpuStart);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    lastCpuMs = cpu[cpu.size() / 2];
    return ms[ms.size() / 2];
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
    const double memcpyMs =
        medianMs(runs, [&] { std::memcpy(copyTarget.data(), buffers.Source.bmBits, bytes); });
    const double memcpyCpu = lastCpuMs;
    const double contrastMs = medianMs(runs, [&] { ApplyContrast(buffers, 80); });
    const double contrastCpu = lastCpuMs;
    SetContrastVectorPathAllowed(false);
    const double contrastPortableMs = medianMs(runs, [&] { ApplyContrast(buffers, 80); });
    SetContrastVectorPathAllowed(true);
    const double hueMs = medianMs(runs, [&] { ApplyHueSaturation(buffers, 6.f * 12345 / 32767, -1, -1); });
    const double hueCpu = lastCpuMs;
    const double saturationMs = medianMs(runs, [&] { ApplyHueSaturation(buffers, -1, 23456.f / 32767, -1); });
    const double saturationCpu = lastCpuMs;
    const double lightnessMs = medianMs(runs, [&] { ApplyHueSaturation(buffers, -1, -1, 0.8f); });
    const double lightnessCpu = lastCpuMs;
    const double inPlaceMs = medianMs(runs, [&] { BufferToPicture(box, buffers.Target, false, nullptr); });
    const double inPlaceCpu = lastCpuMs;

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
    std::printf("ApplyContrast                       %8.2f ms  (%.2f x memcpy)\n", contrastMs,
                contrastMs / memcpyMs);
    std::printf("ApplyContrast, portable loop        %8.2f ms  (%.2f x memcpy)\n", contrastPortableMs,
                contrastPortableMs / memcpyMs);
    std::printf("ApplyHueSaturation colour slider    %8.2f ms  (%.2f ms per megapixel)\n", hueMs,
                hueMs / megapixels);
    std::printf("ApplyHueSaturation saturation       %8.2f ms  (%.2f ms per megapixel)\n", saturationMs,
                saturationMs / megapixels);
    std::printf("ApplyHueSaturation lightness        %8.2f ms  (%.2f ms per megapixel)\n", lightnessMs,
                lightnessMs / megapixels);
    std::printf("BufferToPicture in place, top-down  %8.2f ms  (%.2f x memcpy)\n", inPlaceMs,
                inPlaceMs / memcpyMs);
    std::printf("BufferToPicture in place, bottom-up %8.2f ms  (%.2f x memcpy)\n", inPlaceBottomUpMs,
                inPlaceBottomUpMs / memcpyMs);
    std::printf("PictureToBuffers, direct case       %8.2f ms\n", readMs);
    std::printf(
        "mp=%g memcpy_ms=%.2f contrast_ms=%.2f contrast_vs_memcpy=%.2f hsl_ms=%.2f hsl_ms_per_mp=%.2f "
        "buffer_to_picture_ms=%.2f\n",
        mp, memcpyMs, contrastMs, contrastMs / memcpyMs, hslMs, hslMs / megapixels, inPlaceMs);
    return 0;
}
