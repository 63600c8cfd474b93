// Hue and saturation kernel: integer fixed point (2^20 = 1.0), exact to the byte.
//
// The slow part of the textbook per-pixel conversion is avoided by what the
// result depends on:
//  - a given hue (H ≥ 0): the output is a function of the pixel's largest and
//    smallest byte alone, so one 64K-entry table of finished pixels built per
//    call answers every pixel;
//  - the pixel's own hue (H < 0): the low and high bounds m1, m2 come from a 64K
//    table by (largest, smallest); each channel then is m1 + r × (m2 − m1) / 2^20
//    with r = (c − smallest) × 2^20 / (largest − smallest), the division being a
//    multiplication by a precomputed reciprocal (exact for divisors up to 255).
// The tables are built with the plain formulas; the tests compare every one of
// the 2^24 colours with a plain implementation.
#include "imaging/asm_ChangeHSL.h"

#include "imaging/PixelBuffers.h"
#include "imaging/TwoThreads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian byte order");

namespace {

constexpr int64_t U = kHslUnit;

int64_t convertOne(float p, int64_t limit)
{
    if (std::isnan(p))
        return -1;
    double r = p >= 0.0f ? std::nearbyint(double(p) * double(U)) : std::nearbyint(double(p));
    if (r < 0.0)
        return -1;
    return r > double(limit) ? limit : int64_t(r);
}

// Steps 2 … 5 of the conversion for a pixel with largest byte mx and smallest mn:
// lightness L and the bounds m1 ≤ m2.
struct Bounds {
    int64_t L, m1, m2;
};

Bounds bounds(int mx, int mn, const HslParameters& p)
{
    const int64_t sum = mx + mn;
    const int64_t d = mx - mn;
    int64_t S;
    if (p.S >= 0) {
        S = p.S;
    } else {
        const int64_t den = sum < 255 ? sum : 510 - sum;
        S = den == 0 ? 0 : d * U / den;
    }
    int64_t L = sum * (U / 2) / 255;
    if (p.Lf >= 0)
        L = L * p.Lf / U;
    L = std::min(L, U);
    if (S == 0)
        return {L, L, L};
    const int64_t m1 = L < U / 2 ? (U - S) * L / U : L - (U - L) * S / U;
    return {L, m1, 2 * L - m1};
}

inline uint32_t toByte(uint64_t x) // 0 … 2^20 → 0 … 255, rounded half up
{
    return uint32_t(std::min<uint64_t>(255, (255 * x + (U / 2)) >> 20));
}

// Step 7 and 8 for a given hue h (0 … 6U − 1): the finished pixel, fourth byte 0.
uint32_t composeWithHue(const Bounds& b, int64_t h)
{
    if (b.m1 == b.m2)
        return toByte(b.L) * 0x010101u;
    const int64_t k = h / U;
    int64_t f = h - k * U;
    if (k % 2 == 0)
        f = U - f;
    const int64_t m1 = b.m1, m2 = b.m2;
    const int64_t mid = m1 + f * (m2 - m1) / U;
    int64_t o0, o1, o2;
    switch (k) {
    case 0: o0 = m2, o1 = m1, o2 = mid; break;
    case 1: o0 = m2, o1 = mid, o2 = m1; break;
    case 2: o0 = mid, o1 = m2, o2 = m1; break;
    case 3: o0 = m1, o1 = m2, o2 = mid; break;
    case 4: o0 = m1, o1 = mid, o2 = m2; break;
    default: o0 = mid, o1 = m1, o2 = m2; break;
    }
    return toByte(uint64_t(o0)) | toByte(uint64_t(o1)) << 8 | toByte(uint64_t(o2)) << 16;
}

inline uint32_t tableIndex(uint32_t mx, uint32_t mn) { return mx << 8 | mn; }

// Given hue: finished pixels by (largest, smallest).
void buildHueTable(const HslParameters& p, uint32_t* table)
{
    for (int mx = 0; mx < 256; ++mx)
        for (int mn = 0; mn <= mx; ++mn)
            table[tableIndex(mx, mn)] = composeWithHue(bounds(mx, mn, p), p.H);
}

struct PixelBounds {
    uint32_t m1; // low bound, 0 … 2^20
    uint32_t D;  // m2 − m1
};

// Pixel's own hue: the bounds by (largest, smallest), and for grey pixels the
// share of the third channel (a grey pixel takes the hue h = L).
void buildBoundsTable(const HslParameters& p, PixelBounds* table, uint32_t* greyShare)
{
    for (int mx = 0; mx < 256; ++mx) {
        for (int mn = 0; mn <= mx; ++mn) {
            const Bounds b = bounds(mx, mn, p);
            table[tableIndex(mx, mn)] = {uint32_t(b.m1), uint32_t(b.m2 - b.m1)};
            if (mx == mn)
                greyShare[mx] = uint32_t(U - b.L); // U − L; 0 when L = U (white)
        }
    }
}

// floor(t × 2^20 / d) for 0 ≤ t ≤ d ≤ 255 is (t × ceil(2^36 / d)) >> 16: the error
// t × (ceil − exact) / 2^16 < t / 2^16 stays below 1/d, the smallest fractional
// step of t × 2^20 / d, because t × d < 2^16.
struct Reciprocals {
    uint64_t r[256];
    Reciprocals()
    {
        r[0] = 0;
        for (uint64_t d = 1; d < 256; ++d)
            r[d] = ((uint64_t(1) << 36) + d - 1) / d;
    }
};
const Reciprocals kReciprocals;

inline void loadPixel(const uint8_t* s, uint32_t& w, uint32_t& c0, uint32_t& c1, uint32_t& c2)
{
    std::memcpy(&w, s, 4);
    c0 = w & 0xFF;
    c1 = (w >> 8) & 0xFF;
    c2 = (w >> 16) & 0xFF;
}

void runGivenHue(const uint8_t* src, uint8_t* dst, std::size_t pixels, const uint32_t* table)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        uint32_t w, c0, c1, c2;
        loadPixel(src + 4 * i, w, c0, c1, c2);
        const uint32_t mx = std::max(c0, std::max(c1, c2));
        const uint32_t mn = std::min(c0, std::min(c1, c2));
        const uint32_t out = table[tableIndex(mx, mn)] | (w & 0xFF000000u);
        std::memcpy(dst + 4 * i, &out, 4);
    }
}

void runOwnHue(const uint8_t* src, uint8_t* dst, std::size_t pixels, const PixelBounds* table,
               const uint32_t* greyShare)
{
    const uint64_t* rcp = kReciprocals.r;
    for (std::size_t i = 0; i < pixels; ++i) {
        uint32_t w, c0, c1, c2;
        loadPixel(src + 4 * i, w, c0, c1, c2);
        const uint32_t mx = std::max(c0, std::max(c1, c2));
        const uint32_t mn = std::min(c0, std::min(c1, c2));
        const uint32_t d = mx - mn;
        const PixelBounds b = table[tableIndex(mx, mn)];
        const uint64_t rd = rcp[d];
        uint64_t r0 = ((c0 - mn) * rd) >> 16;
        uint64_t r1 = ((c1 - mn) * rd) >> 16;
        uint64_t r2 = ((c2 - mn) * rd) >> 16;
        // A grey pixel (all r 0 here) is given the hue h = L: shares (1, 0, 1 − L).
        const uint64_t grey = uint64_t(0) - uint64_t(d == 0);
        r0 |= grey & uint64_t(U);
        r2 |= grey & greyShare[mx];
        const uint64_t o0 = b.m1 + ((r0 * b.D) >> 20);
        const uint64_t o1 = b.m1 + ((r1 * b.D) >> 20);
        const uint64_t o2 = b.m1 + ((r2 * b.D) >> 20);
        // o ≤ 2^20, so 255 × o + 2^19 < 2^28 and the byte never exceeds 255.
        const uint32_t out = uint32_t((255 * o0 + (U / 2)) >> 20) | uint32_t((255 * o1 + (U / 2)) >> 20) << 8
            | uint32_t((255 * o2 + (U / 2)) >> 20) << 16 | (w & 0xFF000000u);
        std::memcpy(dst + 4 * i, &out, 4);
    }
}

} // namespace

HslParameters ConvertHslParameters(float Hue, float Saturation, float LightnessFactor)
{
    HslParameters p;
    p.H = convertOne(Hue, int64_t(1) << 40);
    if (p.H >= 6 * U)
        p.H %= 6 * U; // the colour circle wraps: 6 is 0 again
    p.S = convertOne(Saturation, U);
    p.Lf = convertOne(LightnessFactor, int64_t(1) << 40);
    return p;
}

bool ApplyHueSaturation(PixelBuffers& buffers, float Hue, float Saturation, float LightnessFactor)
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    if (!src || !dst || buffers.Target.bmWidth <= 0 || buffers.Target.bmHeight <= 0)
        return true; // nothing to do on unfilled buffers
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);
    const HslParameters p = ConvertHslParameters(Hue, Saturation, LightnessFactor);

    constexpr std::size_t kMinParallel = 1 << 16;
    if (p.H >= 0) {
        std::vector<uint32_t> table(1 << 16);
        buildHueTable(p, table.data());
        imaging::runOnTwoCores(pixels, 16, kMinParallel, [&](std::size_t begin, std::size_t end) {
            runGivenHue(src + 4 * begin, dst + 4 * begin, end - begin, table.data());
        });
    } else {
        std::vector<PixelBounds> table(1 << 16);
        uint32_t greyShare[256];
        buildBoundsTable(p, table.data(), greyShare);
        imaging::runOnTwoCores(pixels, 16, kMinParallel, [&](std::size_t begin, std::size_t end) {
            runOwnHue(src + 4 * begin, dst + 4 * begin, end - begin, table.data(), greyShare);
        });
    }
    return true;
}
