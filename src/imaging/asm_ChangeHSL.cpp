// Hue and saturation kernel: integer fixed point (2^20 = 1.0), exact to the byte.
//
// The slow part of the textbook per-pixel conversion is avoided by what the
// result depends on:
//  - a given hue (H ≥ 0): the output is a function of the pixel's largest and
//    smallest byte alone, so one 64K-entry table of finished pixels built per
//    call answers every pixel;
//  - the pixel's own hue (H < 0): the low and high bounds m1, m2 come from a 64K
//    table by (largest, smallest); each channel then is m1 + r × (m2 − m1) / 2^20
//    with r = (c − smallest) × 2^20 / (largest − smallest), the division done by
//    multiplications with precomputed reciprocals (exact for divisors up to 255).
// The pixel loops are branch-free 32-bit integer code that the compiler
// vectorises, built for the baseline, AVX2 and AVX-512 and picked at run time
// (imaging/KernelPath.h). The tables are built with the plain formulas; the
// tests compare every one of the 2^24 colours with a plain implementation.
#include "imaging/asm_ChangeHSL.h"

#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/TwoThreads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian byte order");

namespace
{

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

// Saturation, lightness L and the bounds m1 ≤ m2 of a pixel with largest byte mx
// and smallest mn (given saturation and lightness factor applied).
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
        if (p.Sf >= 0)
            S = std::min(U, S * p.Sf / U);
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

// Back to the three channels for a given hue h (0 … 6U − 1): the finished
// pixel, fourth byte 0.
uint32_t composeWithHue(const Bounds& b, int64_t h)
{
    if (b.m1 == b.m2) // no saturation (or black, white): every channel is L
        return toByte(b.L) * 0x010101u;
    const int64_t k = h / U;
    int64_t f = h - k * U;
    if (k % 2 == 0)
        f = U - f;
    const int64_t m1 = b.m1, m2 = b.m2;
    const int64_t mid = m1 + f * (m2 - m1) / U;
    int64_t o0, o1, o2;
    switch (k) {
    case 0:
        o0 = m2, o1 = m1, o2 = mid;
        break;
    case 1:
        o0 = m2, o1 = mid, o2 = m1;
        break;
    case 2:
        o0 = mid, o1 = m2, o2 = m1;
        break;
    case 3:
        o0 = m1, o1 = m2, o2 = mid;
        break;
    case 4:
        o0 = m1, o1 = mid, o2 = m2;
        break;
    default:
        o0 = mid, o1 = m1, o2 = m2;
        break;
    }
    return toByte(uint64_t(o0)) | toByte(uint64_t(o1)) << 8 | toByte(uint64_t(o2)) << 16;
}

inline uint32_t tableIndex(uint32_t mx, uint32_t mn)
{
    return mx << 8 | mn;
}

// Given hue: finished pixels by (largest, smallest).
void buildHueTable(const HslParameters& p, uint32_t* table)
{
    for (int mx = 0; mx < 256; ++mx)
        for (int mn = 0; mn <= mx; ++mn)
            table[tableIndex(mx, mn)] = composeWithHue(bounds(mx, mn, p), p.H);
}

// Pixel's own hue: by (largest, smallest) the low bound m1 and the span
// D = m2 − m1, packed as m1 | D << 32 so one load fetches both.
void buildBoundsTable(const HslParameters& p, uint64_t* table)
{
    for (int mx = 0; mx < 256; ++mx) {
        for (int mn = 0; mn <= mx; ++mn) {
            const Bounds b = bounds(mx, mn, p);
            table[tableIndex(mx, mn)] = uint64_t(b.m1) | uint64_t(b.m2 - b.m1) << 32;
        }
    }
}

// The share r = floor(t × 2^20 / d) of a channel t above the smallest byte, for
// 0 ≤ t ≤ d ≤ 255, in 32-bit arithmetic: with Q = floor(2^20 / d) and
// R = 2^20 mod d, r = t × Q + floor(t × R / d). x = t × R < 255 × d, and
// floor(x / d) = (x × ceil(2^24 / d)) >> 24 because the error x / 2^24 stays
// below 1/d (x × d < 255^3 < 2^24), while x × ceil(2^24 / d) < 2^32.
struct ShareConstants {
    uint64_t c[256]; // Q | R << 21 | ceil(2^24 / d) << 32
    ShareConstants()
    {
        c[0] = 0;
        for (uint32_t d = 1; d < 256; ++d) {
            const uint32_t qr = (uint32_t(U) / d) | (uint32_t(U) % d) << 21;
            c[d] = qr | uint64_t(((1u << 24) + d - 1) / d) << 32;
        }
    }
};
const ShareConstants kShares;

[[gnu::always_inline]] inline void givenHueLoop(const uint32_t* __restrict src, uint32_t* __restrict dst,
                                                std::size_t pixels, const uint32_t* __restrict table)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t w = src[i];
        const uint32_t c0 = w & 0xFF, c1 = (w >> 8) & 0xFF, c2 = (w >> 16) & 0xFF;
        const uint32_t mx = std::max(c0, std::max(c1, c2));
        const uint32_t mn = std::min(c0, std::min(c1, c2));
        dst[i] = table[tableIndex(mx, mn)] | (w & 0xFF000000u);
    }
}

// Branch-free and in 32-bit lanes so that it vectorises.
[[gnu::always_inline]] inline void ownHueLoop(const uint32_t* __restrict src, uint32_t* __restrict dst,
                                              std::size_t pixels, const uint64_t* __restrict boundsTable)
{
    constexpr uint32_t unit = uint32_t(U);
    const uint64_t* __restrict shareTable = kShares.c;
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t w = src[i];
        const uint32_t c0 = w & 0xFF, c1 = (w >> 8) & 0xFF, c2 = (w >> 16) & 0xFF;
        const uint32_t mx = std::max(c0, std::max(c1, c2));
        const uint32_t mn = std::min(c0, std::min(c1, c2));
        const uint32_t d = mx - mn;
        const uint64_t b = boundsTable[tableIndex(mx, mn)];
        const uint32_t m1 = uint32_t(b), D = uint32_t(b >> 32);
        const uint64_t k = shareTable[d];
        const uint32_t Q = uint32_t(k) & 0x1FFFFF, R = (uint32_t(k) >> 21) & 0xFF, M = uint32_t(k >> 32);
        auto share = [&](uint32_t c) {
            const uint32_t t = c - mn;
            return t * Q + ((t * R * M) >> 24);
        };
        uint32_t r0 = share(c0), r1 = share(c1), r2 = share(c2);
        // A grey pixel (all shares 0 here) takes the hue h = L: shares (1, 0, 1 − L),
        // with L = m1 + D / 2 since m2 = 2L − m1.
        const uint32_t grey = 0u - uint32_t(d == 0);
        r0 |= grey & unit;
        r2 |= grey & (unit - m1 - (D >> 1));
        // m1 + floor(r × D / 2^20) with the 40-bit product split at 2^10; then the
        // byte 255 × o / 2^20 rounded half up (o ≤ 2^20, so never above 255).
        const uint32_t Dh = D >> 10, Dl = D & 1023;
        auto byte = [&](uint32_t r) {
            const uint32_t o = m1 + ((r * Dh + ((r * Dl) >> 10)) >> 10);
            return ((o << 8) - o + (unit / 2)) >> 20;
        };
        dst[i] = byte(r0) | byte(r1) << 8 | byte(r2) << 16 | (w & 0xFF000000u);
    }
}

// Each loop compiled for the baseline, for AVX2 and for AVX-512; the kernel
// takes the one of activeKernelPath().
using GivenHueLoop = void (*)(const uint32_t*, uint32_t*, std::size_t, const uint32_t*);
using OwnHueLoop = void (*)(const uint32_t*, uint32_t*, std::size_t, const uint64_t*);

void givenHuePortable(const uint32_t* src, uint32_t* dst, std::size_t pixels, const uint32_t* table)
{
    givenHueLoop(src, dst, pixels, table);
}

void ownHuePortable(const uint32_t* src, uint32_t* dst, std::size_t pixels, const uint64_t* boundsTable)
{
    ownHueLoop(src, dst, pixels, boundsTable);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PICTAVON_AVX2 __attribute__((target("avx2,fma,bmi,bmi2,popcnt")))
#define PICTAVON_AVX512_FEATURES "avx2,fma,bmi,bmi2,popcnt,avx512f,avx512bw,avx512dq,avx512vl,avx512cd"
#define PICTAVON_AVX512 __attribute__((target(PICTAVON_AVX512_FEATURES)))
// The given-hue loop is table loads, which run faster in 256-bit vectors than in
// 512-bit ones (measured with pictavon-bench-kernels); the own-hue loop is
// arithmetic, which gains from the wider ones.
#ifdef __clang__
#define PICTAVON_AVX512_256 PICTAVON_AVX512
#else
#define PICTAVON_AVX512_256 __attribute__((target(PICTAVON_AVX512_FEATURES ",prefer-vector-width=256")))
#endif

PICTAVON_AVX2 void givenHueAvx2(const uint32_t* src, uint32_t* dst, std::size_t pixels, const uint32_t* table)
{
    givenHueLoop(src, dst, pixels, table);
}

PICTAVON_AVX2 void ownHueAvx2(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                              const uint64_t* boundsTable)
{
    ownHueLoop(src, dst, pixels, boundsTable);
}

PICTAVON_AVX512_256 void givenHueAvx512(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                        const uint32_t* table)
{
    givenHueLoop(src, dst, pixels, table);
}

PICTAVON_AVX512 void ownHueAvx512(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                  const uint64_t* boundsTable)
{
    ownHueLoop(src, dst, pixels, boundsTable);
}

GivenHueLoop givenHueFor(KernelPath path)
{
    return path == KernelPath::Avx512 ? givenHueAvx512
           : path == KernelPath::Avx2 ? givenHueAvx2
                                      : givenHuePortable;
}

OwnHueLoop ownHueFor(KernelPath path)
{
    return path == KernelPath::Avx512 ? ownHueAvx512 : path == KernelPath::Avx2 ? ownHueAvx2 : ownHuePortable;
}
#else
GivenHueLoop givenHueFor(KernelPath)
{
    return givenHuePortable;
}

OwnHueLoop ownHueFor(KernelPath)
{
    return ownHuePortable;
}
#endif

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

    const uint32_t* src32 = nullptr;
    uint32_t* dst32 = nullptr;
    const bool aligned = reinterpret_cast<std::uintptr_t>(src) % alignof(uint32_t) == 0 &&
                         reinterpret_cast<std::uintptr_t>(dst) % alignof(uint32_t) == 0;
    if (aligned) { // always so for vector and image memory
        src32 = reinterpret_cast<const uint32_t*>(src);
        dst32 = reinterpret_cast<uint32_t*>(dst);
    }
    // Runs `loop` over pixels [begin, end), through an aligned bounce buffer when
    // the caller's memory is not word-aligned.
    auto run = [&](std::size_t begin, std::size_t end, const auto& loop) {
        if (aligned) {
            loop(src32 + begin, dst32 + begin, end - begin);
            return;
        }
        uint32_t in[1024], out[1024];
        for (std::size_t i = begin; i < end; i += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, end - i);
            std::memcpy(in, src + 4 * i, 4 * n);
            loop(in, out, n);
            std::memcpy(dst + 4 * i, out, 4 * n);
        }
    };
    constexpr std::size_t kMinParallel = 1 << 16;
    const KernelPath path = activeKernelPath();
    if (p.H >= 0) {
        const GivenHueLoop givenHue = givenHueFor(path);
        std::vector<uint32_t> table(1 << 16);
        buildHueTable(p, table.data());
        imaging::runOnTwoCores(pixels, 16, kMinParallel, [&](std::size_t begin, std::size_t end) {
            run(begin, end, [&](const uint32_t* in, uint32_t* out, std::size_t n) {
                givenHue(in, out, n, table.data());
            });
        });
    } else {
        const OwnHueLoop ownHue = ownHueFor(path);
        std::vector<uint64_t> table(1 << 16);
        buildBoundsTable(p, table.data());
        imaging::runOnTwoCores(pixels, 16, kMinParallel, [&](std::size_t begin, std::size_t end) {
            run(begin, end,
                [&](const uint32_t* in, uint32_t* out, std::size_t n) { ownHue(in, out, n, table.data()); });
        });
    }
    return true;
}

bool ApplySaturationScale(PixelBuffers& buffers, int64_t scale, const uint8_t* const channelTables[3])
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    if (!src || !dst || buffers.Target.bmWidth <= 0 || buffers.Target.bmHeight <= 0)
        return true;
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);
    HslParameters p;
    p.Sf = std::clamp<int64_t>(scale, 0, int64_t(1) << 40);
    std::vector<uint64_t> table(1 << 16);
    buildBoundsTable(p, table.data());
    const OwnHueLoop ownHue = ownHueFor(activeKernelPath());
    // Blocks small enough to stay in the first-level cache: the channel tables
    // go into a block of its own, the saturation loop reads it from there.
    constexpr std::size_t Block = 1024;
    const bool aligned = reinterpret_cast<std::uintptr_t>(src) % alignof(uint32_t) == 0 &&
                         reinterpret_cast<std::uintptr_t>(dst) % alignof(uint32_t) == 0;
    const bool distinct = src + 4 * pixels <= dst || dst + 4 * pixels <= src;
    imaging::runOnTwoCores(pixels, Block, 1 << 16, [&](std::size_t begin, std::size_t end) {
        alignas(64) uint32_t in[Block], out[Block];
        for (std::size_t i = begin; i < end; i += Block) {
            const std::size_t n = std::min(Block, end - i);
            const uint32_t* from = in;
            if (channelTables && aligned) {
                // The tables straight from Source into the block.
                const uint32_t* s32 = reinterpret_cast<const uint32_t*>(src) + i;
                const uint8_t *t0 = channelTables[0], *t1 = channelTables[1], *t2 = channelTables[2];
                for (std::size_t j = 0; j < n; ++j) {
                    const uint32_t w = s32[j];
                    in[j] = uint32_t(t0[w & 0xFF]) | uint32_t(t1[(w >> 8) & 0xFF]) << 8 |
                            uint32_t(t2[(w >> 16) & 0xFF]) << 16 | (w & 0xFF000000u);
                }
            } else if (aligned && distinct) {
                from = reinterpret_cast<const uint32_t*>(src) + i;
            } else {
                std::memcpy(in, src + 4 * i, 4 * n);
                if (channelTables) {
                    const uint8_t *t0 = channelTables[0], *t1 = channelTables[1], *t2 = channelTables[2];
                    for (std::size_t j = 0; j < n; ++j) {
                        const uint32_t w = in[j];
                        in[j] = uint32_t(t0[w & 0xFF]) | uint32_t(t1[(w >> 8) & 0xFF]) << 8 |
                                uint32_t(t2[(w >> 16) & 0xFF]) << 16 | (w & 0xFF000000u);
                    }
                }
            }
            if (aligned) {
                ownHue(from, reinterpret_cast<uint32_t*>(dst) + i, n, table.data());
            } else {
                ownHue(from, out, n, table.data());
                std::memcpy(dst + 4 * i, out, 4 * n);
            }
        }
    });
    return true;
}
