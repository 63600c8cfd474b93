// The three adjustments put together: tint and contrast are per-channel level
// tables, applied in one pass with the saturation where that is moved.
#include "imaging/Adjustments.h"

#include "imaging/TwoThreads.h"
#include "imaging/asm_ChangeHSL.h"
#include "imaging/asm_Contrast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Slope rises linearly up to the start and exponentially above it, after clamping to 0…100.
// Position 25 gives 0.5, 75 gives 2^0.5 ≈ 1.41 and 100 gives 2. Position 0 gives a slope of 0.
double contrastSlopeFor(int position)
{
    const int p = std::clamp(position, Adjustments::Min, Adjustments::Max);
    if (p <= Adjustments::Start)
        return double(p) / Adjustments::Start;
    return std::pow(2.0, double(p - Adjustments::Start) / (Adjustments::Max - Adjustments::Start));
}

// Maps the clamped position onto −1…1: 0 gives −1, 50 gives 0 and 100 gives 1. The red and blue
// gains then span 0.75…1.25 in opposite directions.
static double tintFor(int position)
{
    const int p = std::clamp(position, Adjustments::Min, Adjustments::Max);
    return double(p - Adjustments::Start) / (Adjustments::Max - Adjustments::Start);
}

double redGainFor(int position)
{
    return 1.0 + 0.25 * tintFor(position);
}

double blueGainFor(int position)
{
    return 1.0 - 0.25 * tintFor(position);
}

int64_t saturationScaleFor(int position)
{
    const int p = std::clamp(position, Adjustments::Min, Adjustments::Max);
    // Below the start the factor falls linearly to 0 (full grey); above it, it rises linearly to
    // 2. Position 25 gives 0.5 and 75 gives 1.5, before being rounded into kHslUnit fixed-point
    // units.
    double f = p <= Adjustments::Start
                   ? double(p) / Adjustments::Start
                   : 1.0 + double(p - Adjustments::Start) / (Adjustments::Max - Adjustments::Start);
    return int64_t(std::llround(f * double(kHslUnit)));
}

static void gainTable(double gain, uint8_t out[256])
{
    // Each level is scaled, rounded and clamped. With gain 1.25, level 220 gives 275, which clamps
    // to 255; with gain 0.75, level 1 gives lround(0.75) = 1.
    for (int i = 0; i < 256; ++i)
        out[i] = uint8_t(std::clamp<long>(std::lround(i * gain), 0, 255));
}

void BuildAdjustmentTables(const Adjustments& a, uint8_t blue[256], uint8_t green[256], uint8_t red[256])
{
    uint8_t contrast[256], tintBlue[256], tintRed[256];
    BuildContrastTableForFactor(contrastSlopeFor(a.contrast), contrast);
    gainTable(blueGainFor(a.colour), tintBlue);
    gainTable(redGainFor(a.colour), tintRed);
    // Composing the tables applies the tint before the contrast in a single lookup. Green has no
    // tint gain, so it gets the contrast table alone.
    for (int i = 0; i < 256; ++i) {
        blue[i] = contrast[tintBlue[i]];
        green[i] = contrast[i];
        red[i] = contrast[tintRed[i]];
    }
}

bool ApplyAdjustments(PixelBuffers& buffers, const Adjustments& a)
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    // A missing buffer or an empty size writes nothing and still reports success.
    if (!src || !dst || buffers.Target.bmWidth <= 0 || buffers.Target.bmHeight <= 0)
        return true;
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);
    // The neutral setting copies the bytes in ranges split across two cores; when Source and
    // Target are the same memory, nothing needs to move.
    if (a.isNeutral()) {
        if (src != dst)
            imaging::runOnTwoCores(pixels * 4, 64, 1 << 22, [&](std::size_t begin, std::size_t end) {
                std::memcpy(dst + begin, src + begin, end - begin);
            });
        return true;
    }
    alignas(64) uint8_t blue[256], green[256], red[256];
    BuildAdjustmentTables(a, blue, green, red);
    const bool tinted = a.colour != Adjustments::Start;
    // Saturation takes the combined pass. The level tables go along only when tint or contrast
    // actually change something; otherwise nullptr is passed.
    if (a.saturation != Adjustments::Start) {
        const uint8_t* const tables[3] = {blue, green, red};
        const bool levels = tinted || a.contrast != Adjustments::Start;
        return ApplySaturationScale(buffers, saturationScaleFor(a.saturation), levels ? tables : nullptr);
    }
    if (!tinted) // one table for all three channels: the contrast kernel's fast paths
        return ApplyLevelTable(buffers, green, contrastSlopeFor(a.contrast));
    imaging::runOnTwoCores(pixels, 1024, 1 << 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            uint32_t w;
            std::memcpy(&w, src + 4 * i, 4);
            // On a little-endian word the low byte is blue, then green, then red. The top byte
            // passes through unchanged.
            w = uint32_t(blue[w & 0xFF]) | uint32_t(green[(w >> 8) & 0xFF]) << 8 |
                uint32_t(red[(w >> 16) & 0xFF]) << 16 | (w & 0xFF000000u);
            std::memcpy(dst + 4 * i, &w, 4);
        }
    });
    return true;
}
