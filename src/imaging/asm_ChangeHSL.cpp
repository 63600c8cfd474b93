// Hue and saturation kernel: integer fixed point (2^20 = 1.0), exact to the byte.
//
// What the result depends on keeps the per-pixel work small:
//  - a given hue (H ≥ 0): the output is a function of the pixel's largest and
//    smallest byte alone, so one 64K-entry table of finished pixels built per
//    call answers every pixel; AVX2 and AVX-512 read it with gathers;
//  - the pixel's own hue (H < 0): the largest channel becomes m2, the smallest
//    m1, and only the middle one needs its share r = (c − smallest) × 2^20 /
//    (largest − smallest). The loop computes the bounds and that share per pixel
//    in branch-free 32-bit lanes that the compiler vectorises: the divisions by
//    a byte through a float quotient corrected by its remainder, the 40-bit
//    products split at 2^10. (Gathering the bounds and the share from tables
//    instead measured slower: three gathers cost more than the arithmetic.)
//    Also measured on AMD Zen 5 (family 26) and left out: two gathers from a
//    2 × 511-word table of the bounds by largest + smallest byte, given
//    saturation, AVX2: 1.4 × the arithmetic's time; the reciprocal estimate
//    with one Newton step instead of the divisions: AVX2 the same, AVX-512
//    1.1–1.2 × slower; that table read one pixel at a time on the baseline:
//    the same as the vectorised arithmetic. The loops are bound by the count
//    of vector instructions, not by the divisions.
// The loops are built for the baseline, AVX2 and AVX-512 and picked at run time
// (imaging/KernelPath.h).
//
// For the pixel's own hue the route before the arithmetic one answered from
// 64K-entry tables of bounds; it stays as ApplyHslByTables, the yardstick the
// tests compare every path with bit for bit, besides a plain implementation on
// every one of the 2^24 colours.
#include "imaging/asm_ChangeHSL.h"

#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/TwoThreads.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

// The arithmetic route: the same fixed-point steps as the tables, computed per
// pixel in 32-bit lanes so that the loops vectorise without table loads (the
// compiler emits no gathers, and a table load per lane costs more than the
// arithmetic). Every helper is exact for the ranges stated.

// floor(sum × 2^19 / 255) for sum ≤ 510: 2^19 = 2056 × 255 + 8, and
// floor(x / 255) = (x + x / 256 + 1) / 256 for x ≤ 4080.
inline uint32_t lightnessOf(uint32_t sum)
{
    const uint32_t x = sum << 3;
    return sum * 2056 + ((x + (x >> 8) + 1) >> 8);
}

// floor(a × b / 2^20) for a, b ≤ 2^20, with the 40-bit product split at 2^10.
inline uint32_t mulUnit(uint32_t a, uint32_t b)
{
    return (a * (b >> 10) + ((a * (b & 1023)) >> 10)) >> 10;
}

// floor(n × 2^20 / d) for 0 ≤ n ≤ d ≤ 255, d ≥ 1: the float quotient (≤ 2^20,
// 24-bit mantissa) lies within 1/16 of the true one, so its truncation is off by
// at most one, which the remainder puts right.
inline uint32_t unitQuotient(uint32_t n, uint32_t d)
{
    const int32_t x = int32_t(n << 20), di = int32_t(d);
    int32_t q = int32_t(float(x) / float(di));
    const int32_t rest = x - q * di;
    q += int32_t(rest >= di) - int32_t(rest < 0);
    return uint32_t(q);
}

// min(2^20, floor(x × c / 2^20)) for x ≤ 2^20 and a constant 0 ≤ c ≤ 2^40, as
// c = high × 2^20 + low: x × high reaches 2^20 from x = atLeast on.
struct LimitedScale {
    uint32_t high = 1, low = 0, atLeast = uint32_t(U);
    LimitedScale() = default; // the identity
    explicit LimitedScale(int64_t c)
        : high(uint32_t(c >> 20)), low(uint32_t(c & (U - 1))),
          atLeast(high == 0 ? uint32_t(2 * U) : uint32_t((U + high - 1) / high))
    {
    }
    uint32_t operator()(uint32_t x) const
    {
        // From atLeast on the result is 2^20 whatever x is; x × high stays below 2^22.
        const uint32_t xs = std::min(x, atLeast);
        return std::min(xs * high + mulUnit(xs, low), uint32_t(U));
    }
};

// What the arithmetic loop needs besides the pixels.
struct ArithmeticConstants {
    uint32_t S = 0;  // given saturation (when the loop does not take the pixel's own)
    LimitedScale Sf; // scale of the pixel's own saturation
    LimitedScale Lf; // lightness factor
};

ArithmeticConstants arithmeticConstants(const HslParameters& p)
{
    ArithmeticConstants c;
    c.S = p.S >= 0 ? uint32_t(p.S) : 0;
    if (p.Sf >= 0)
        c.Sf = LimitedScale(p.Sf);
    if (p.Lf >= 0)
        c.Lf = LimitedScale(p.Lf);
    return c;
}

// Selections through masks (all ones or none): GCC leaves the conditionals of
// these long loops as branches and then does not vectorise them.
inline uint32_t maskOf(bool b)
{
    return 0u - uint32_t(b);
}

inline uint32_t pick(uint32_t mask, uint32_t yes, uint32_t no)
{
    return (yes & mask) | (no & ~mask);
}

// 0 … 2^20 → 0 … 255, rounded half up.
inline uint32_t byteOf(uint32_t o)
{
    return ((o << 8) - o + uint32_t(U / 2)) >> 20;
}

// The pixel's lightness and the low bound m1 for largest byte mx, smallest mn.
// OwnSaturation: the pixel's saturation (scaled by c.Sf), else c.S; Scaled: c.Sf
// or c.Lf are not the identity.
template <bool OwnSaturation, bool Scaled>
[[gnu::always_inline]] inline void
lightnessAndLowBound(uint32_t mx, uint32_t mn, const ArithmeticConstants& c, uint32_t& L, uint32_t& m1)
{
    constexpr uint32_t unit = uint32_t(U);
    const uint32_t sum = mx + mn;
    uint32_t S = c.S;
    if constexpr (OwnSaturation) {
        // den = min(sum, 510 − sum) ≥ mx − mn, 0 only for black and white.
        const uint32_t den = std::min(sum, 510 - sum);
        S = unitQuotient(mx - mn, den | uint32_t(den == 0));
        if constexpr (Scaled)
            S = c.Sf(S);
    }
    L = lightnessOf(sum);
    if constexpr (Scaled)
        L = c.Lf(L);
    const uint32_t dark = maskOf(L < unit / 2);
    const uint32_t product = mulUnit(pick(dark, L, unit - L), pick(dark, unit - S, S));
    m1 = pick(dark, product, L - product);
}

// The pixel's own hue: the largest channel becomes m2, the smallest m1, the
// middle one m1 + r × (m2 − m1) / 2^20 with r its share between the smallest and
// the largest; a grey pixel takes the hue h = L (shares 1, 0, 1 − L).
template <bool OwnSaturation, bool Scaled>
[[gnu::always_inline]] inline void ownHueArithmeticLoop(const uint32_t* __restrict src,
                                                        uint32_t* __restrict dst, std::size_t pixels,
                                                        const ArithmeticConstants& constants)
{
    constexpr uint32_t unit = uint32_t(U);
    const ArithmeticConstants c = constants; // a copy the stores cannot alias
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t w = src[i];
        const uint32_t c0 = w & 0xFF, c1 = (w >> 8) & 0xFF, c2 = (w >> 16) & 0xFF;
        const uint32_t mx = std::max(c0, std::max(c1, c2));
        const uint32_t mn = std::min(c0, std::min(c1, c2));
        const uint32_t d = mx - mn;
        uint32_t L, m1;
        lightnessAndLowBound<OwnSaturation, Scaled>(mx, mn, c, L, m1);
        const uint32_t D = 2 * (L - m1);
        const uint32_t middle = c0 + c1 + c2 - mx - mn;
        const uint32_t grey = maskOf(d == 0);
        const uint32_t share = unitQuotient(middle - mn, d | uint32_t(d == 0));
        const uint32_t r = pick(grey, unit - m1 - (D >> 1), share);
        const uint32_t high = byteOf(m1 + D), low = byteOf(m1), mid = byteOf(m1 + mulUnit(r, D));
        const uint32_t o0 = pick(maskOf(c0 == mx), high, pick(maskOf(c0 == mn), low, mid));
        const uint32_t o1 = pick(maskOf(c1 == mx) & ~grey, high, pick(maskOf(c1 == mn), low, mid));
        const uint32_t o2 = pick(grey, mid, pick(maskOf(c2 == mx), high, pick(maskOf(c2 == mn), low, mid)));
        dst[i] = o0 | o1 << 8 | o2 << 16 | (w & 0xFF000000u);
    }
}

using ArithmeticLoop = void (*)(const uint32_t*, uint32_t*, std::size_t, const ArithmeticConstants&);

// The four loops (given or own saturation × scaled or not) for one instruction set.
#define PICTAVON_ARITHMETIC_LOOPS(name, target)                                                              \
    template <bool OwnSaturation, bool Scaled>                                                               \
    target void name(const uint32_t* src, uint32_t* dst, std::size_t pixels, const ArithmeticConstants& c)   \
    {                                                                                                        \
        ownHueArithmeticLoop<OwnSaturation, Scaled>(src, dst, pixels, c);                                    \
    }

PICTAVON_ARITHMETIC_LOOPS(arithmeticPortable, )

// The table loops on the baseline: for a given hue still the kernel's route
// there; for the pixel's own hue the route before the arithmetic one, kept as
// the yardstick (ApplyHslByTables).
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
#define PICTAVON_X86_PATHS 1
#define PICTAVON_AVX2 __attribute__((target("avx2,fma,bmi,bmi2,popcnt")))
#define PICTAVON_AVX512                                                                                      \
    __attribute__((target("avx2,fma,bmi,bmi2,popcnt,avx512f,avx512bw,avx512dq,avx512vl,avx512cd")))
PICTAVON_ARITHMETIC_LOOPS(arithmeticAvx2, PICTAVON_AVX2)
PICTAVON_ARITHMETIC_LOOPS(arithmeticAvx512, PICTAVON_AVX512)

// A given hue with gathers: the table of finished pixels by (largest, smallest)
// read 8 or 16 lanes at a time, the rest as in givenHueLoop.
PICTAVON_AVX2 void givenHueGatherAvx2(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                      const uint32_t* table)
{
    const __m256i low = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i c0 = _mm256_and_si256(w, low), c1 = _mm256_and_si256(_mm256_srli_epi32(w, 8), low),
                      c2 = _mm256_and_si256(_mm256_srli_epi32(w, 16), low);
        const __m256i mx = _mm256_max_epu32(c0, _mm256_max_epu32(c1, c2));
        const __m256i mn = _mm256_min_epu32(c0, _mm256_min_epu32(c1, c2));
        const __m256i index = _mm256_or_si256(_mm256_slli_epi32(mx, 8), mn);
        const __m256i out = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(out, _mm256_and_si256(w, alpha)));
    }
    givenHueLoop(src + i, dst + i, pixels - i, table);
}

// floor(x / d) for x = n × 2^20, 0 ≤ n ≤ d ≤ 255, d ≥ 1 (any value where d is 0),
// while the processor rounds toward zero (see unitQuotientAvx512).
PICTAVON_AVX2 inline __m256i unitQuotientTowardZeroAvx2(__m256i x, __m256i d)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(d)));
}

// saturationAvx512 for AVX2, 8 pixels at a time (selections through blends); to
// be called through saturationAvx2TowardZero only.
template <bool OwnSaturation>
[[gnu::noinline]] PICTAVON_AVX2 void saturationAvx2(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                                    const ArithmeticConstants& c)
{
    constexpr int unit = int(U);
    const __m256i byteMask = _mm256_set1_epi32(0xFF), one = _mm256_set1_epi32(1),
                  units = _mm256_set1_epi32(unit);
    const __m256i half = _mm256_set1_epi32(unit / 2), low10 = _mm256_set1_epi32(1023);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u)), colourBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i spread = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128));
    const __m256i darkHigh = _mm256_set1_epi32(int((U - c.S) >> 10)),
                  darkLow = _mm256_set1_epi32(int((U - c.S) & 1023));
    const __m256i lightHigh = _mm256_set1_epi32(int(c.S >> 10)),
                  lightLow = _mm256_set1_epi32(int(c.S & 1023));
    const __m256i scaleHigh = _mm256_set1_epi32(int(c.Sf.high)),
                  scaleLowHigh = _mm256_set1_epi32(int(c.Sf.low >> 10)),
                  scaleLowLow = _mm256_set1_epi32(int(c.Sf.low & 1023)),
                  scaleAtLeast = _mm256_set1_epi32(int(c.Sf.atLeast));
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i s8 = _mm256_srli_epi32(w, 8), s16 = _mm256_srli_epi32(w, 16);
        const __m256i mxb = _mm256_max_epu8(_mm256_max_epu8(w, s8), s16);
        const __m256i mnb = _mm256_min_epu8(_mm256_min_epu8(w, s8), s16);
        const __m256i mx = _mm256_and_si256(mxb, byteMask), mn = _mm256_and_si256(mnb, byteMask);
        const __m256i middle = _mm256_and_si256(
            _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(w, s8), _mm256_xor_si256(s16, mxb)), mnb),
            byteMask);
        const __m256i sum = _mm256_add_epi32(mx, mn), d = _mm256_sub_epi32(mx, mn),
                      t = _mm256_sub_epi32(middle, mn);
        const __m256i grey = _mm256_cmpeq_epi32(mx, mn);
        const __m256i L =
            _mm256_add_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(2056)),
                             _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(263176)), 23));
        const __m256i dark = _mm256_cmpgt_epi32(_mm256_set1_epi32(255), sum);
        const __m256i X = _mm256_blendv_epi8(_mm256_sub_epi32(units, L), L, dark);
        __m256i factorHigh, factorLow;
        if constexpr (OwnSaturation) {
            __m256i den = _mm256_min_epu32(sum, _mm256_sub_epi32(_mm256_set1_epi32(510), sum));
            den = _mm256_max_epu32(den, one);
            __m256i S = unitQuotientTowardZeroAvx2(_mm256_slli_epi32(d, 20), den);
            const __m256i xs = _mm256_min_epu32(S, scaleAtLeast);
            const __m256i scaledLow = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(xs, scaleLowHigh),
                                 _mm256_srli_epi32(_mm256_mullo_epi32(xs, scaleLowLow), 10)),
                10);
            S = _mm256_min_epu32(_mm256_add_epi32(_mm256_mullo_epi32(xs, scaleHigh), scaledLow), units);
            const __m256i factor = _mm256_blendv_epi8(S, _mm256_sub_epi32(units, S), dark);
            factorHigh = _mm256_srli_epi32(factor, 10);
            factorLow = _mm256_and_si256(factor, low10);
        } else {
            factorHigh = _mm256_blendv_epi8(lightHigh, darkHigh, dark);
            factorLow = _mm256_blendv_epi8(lightLow, darkLow, dark);
        }
        const __m256i product =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(X, factorHigh),
                                               _mm256_srli_epi32(_mm256_mullo_epi32(X, factorLow), 10)),
                              10);
        const __m256i m1 = _mm256_blendv_epi8(_mm256_sub_epi32(L, product), product, dark);
        const __m256i halfD = _mm256_sub_epi32(L, m1), D = _mm256_add_epi32(halfD, halfD);
        const __m256i C = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m1, 8), m1), half);
        const __m256i m2 = _mm256_add_epi32(m1, D);
        const __m256i high =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m2, 8), m2), half), 20);
        const __m256i low = _mm256_srli_epi32(C, 20);
        __m256i r = unitQuotientTowardZeroAvx2(_mm256_slli_epi32(t, 20), d);
        r = _mm256_blendv_epi8(r, _mm256_sub_epi32(units, L), grey);
        const __m256i Dh = _mm256_srli_epi32(D, 10), Dl = _mm256_and_si256(D, low10);
        const __m256i P = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(r, Dh), _mm256_srli_epi32(_mm256_mullo_epi32(r, Dl), 10)),
            10);
        const __m256i mid =
            _mm256_srli_epi32(_mm256_add_epi32(C, _mm256_sub_epi32(_mm256_slli_epi32(P, 8), P)), 20);
        __m256i largest = _mm256_shuffle_epi8(mxb, spread), smallest = _mm256_shuffle_epi8(mnb, spread);
        largest = _mm256_xor_si256(largest, _mm256_and_si256(grey, _mm256_set1_epi32(0x00FFFF00)));
        smallest = _mm256_xor_si256(smallest, _mm256_and_si256(grey, _mm256_set1_epi32(0x00FF00FF)));
        const __m256i isLargest = _mm256_and_si256(_mm256_cmpeq_epi8(w, largest), colourBytes);
        const __m256i isSmallest = _mm256_and_si256(_mm256_cmpeq_epi8(w, smallest), colourBytes);
        __m256i out = _mm256_blendv_epi8(_mm256_shuffle_epi8(mid, spread), _mm256_shuffle_epi8(low, spread),
                                         isSmallest);
        out = _mm256_blendv_epi8(out, _mm256_shuffle_epi8(high, spread), isLargest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(out, _mm256_and_si256(w, alpha)));
    }
    if (i < pixels)
        ownHueArithmeticLoop<OwnSaturation, OwnSaturation>(src + i, dst + i, pixels - i, c);
}

// saturationAvx2 with the processor's float rounding set toward zero (AVX2 has
// no rounding per instruction), restored after. The call keeps the compiler from
// moving the loop's divisions across the switch; the scalar tail's quotients are
// put right by their remainders in any rounding.
template <bool OwnSaturation>
void saturationAvx2TowardZero(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                              const ArithmeticConstants& c)
{
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr((saved & ~unsigned(_MM_ROUND_MASK)) | _MM_ROUND_TOWARD_ZERO);
    saturationAvx2<OwnSaturation>(src, dst, pixels, c);
    _mm_setcsr(saved);
}

// GCC 12's AVX-512 headers start the shifts and gathers from an undefined
// register and then warn about it (a false alarm inside the compiler's headers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
PICTAVON_AVX512 void givenHueGatherAvx512(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                          const uint32_t* table)
{
    const __m512i low = _mm512_set1_epi32(0xFF), alpha = _mm512_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m512i w = _mm512_loadu_si512(src + i);
        const __m512i c0 = _mm512_and_si512(w, low), c1 = _mm512_and_si512(_mm512_srli_epi32(w, 8), low),
                      c2 = _mm512_and_si512(_mm512_srli_epi32(w, 16), low);
        const __m512i mx = _mm512_max_epu32(c0, _mm512_max_epu32(c1, c2));
        const __m512i mn = _mm512_min_epu32(c0, _mm512_min_epu32(c1, c2));
        const __m512i index = _mm512_or_si512(_mm512_slli_epi32(mx, 8), mn);
        const __m512i out = _mm512_i32gather_epi32(index, table, 4);
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi32(out, w, alpha, 0xF8)); // out | (w & alpha)
    }
    givenHueLoop(src + i, dst + i, pixels - i, table);
}

// floor(x / d) for x = n × 2^20, 0 ≤ n ≤ d ≤ 255, d ≥ 1 (any value where d is 0):
// the float quotient rounded toward zero. Both operands are exact in a float, and
// the floor k ≤ 2^20 is a float too, so rounding toward zero cannot go below k
// nor reach k + 1: its truncation is the floor, with no correction.
PICTAVON_AVX512 inline __m512i unitQuotientAvx512(__m512i x, __m512i d)
{
    return _mm512_cvttps_epi32(_mm512_div_round_ps(_mm512_cvtepi32_ps(x), _mm512_cvtepi32_ps(d),
                                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// Saturation with the pixel's own hue, written out for AVX-512: the steps of
// ownHueArithmeticLoop (given saturation, or the pixel's own scaled by c.Sf; no
// lightness factor) in fewer instructions, 16 pixels at a time:
//  - largest, smallest and middle byte with byte minimum and maximum on the
//    pixel words shifted by 8 and 16 (the middle one as the xor of all three
//    with the largest and the smallest);
//  - dark means sum < 255 (L < 2^19), L = 2056 × sum + (263176 × sum) >> 23;
//  - the divisions by a byte as a float quotient rounded toward zero
//    (unitQuotientAvx512);
//  - the three bytes placed by byte comparisons of each channel with the
//    largest and the smallest, spread to the pixel's three channels.
template <bool OwnSaturation>
PICTAVON_AVX512 void saturationAvx512(const uint32_t* src, uint32_t* dst, std::size_t pixels,
                                      const ArithmeticConstants& c)
{
    constexpr int unit = int(U);
    const __m512i byteMask = _mm512_set1_epi32(0xFF), one = _mm512_set1_epi32(1),
                  units = _mm512_set1_epi32(unit);
    const __m512i half = _mm512_set1_epi32(unit / 2), low10 = _mm512_set1_epi32(1023);
    const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
    // Byte 0 of each word to bytes 0 … 2, byte 3 cleared.
    const __m512i spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128));
    const __mmask64 colourBytes = 0x7777777777777777ull;
    // Given saturation: the factor of the bound, U − S when dark, else S, split at 2^10.
    const __m512i darkHigh = _mm512_set1_epi32(int((U - c.S) >> 10)),
                  darkLow = _mm512_set1_epi32(int((U - c.S) & 1023));
    const __m512i lightHigh = _mm512_set1_epi32(int(c.S >> 10)),
                  lightLow = _mm512_set1_epi32(int(c.S & 1023));
    const __m512i scaleHigh = _mm512_set1_epi32(int(c.Sf.high)),
                  scaleLowHigh = _mm512_set1_epi32(int(c.Sf.low >> 10)),
                  scaleLowLow = _mm512_set1_epi32(int(c.Sf.low & 1023)),
                  scaleAtLeast = _mm512_set1_epi32(int(c.Sf.atLeast));
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m512i w = _mm512_loadu_si512(src + i);
        const __m512i s8 = _mm512_srli_epi32(w, 8), s16 = _mm512_srli_epi32(w, 16);
        const __m512i mxb = _mm512_max_epu8(_mm512_max_epu8(w, s8), s16);
        const __m512i mnb = _mm512_min_epu8(_mm512_min_epu8(w, s8), s16);
        const __m512i mx = _mm512_and_si512(mxb, byteMask), mn = _mm512_and_si512(mnb, byteMask);
        const __m512i middle = _mm512_and_si512(
            _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(w, s8, s16, 0x96), mxb, mnb, 0x96), byteMask);
        const __m512i sum = _mm512_add_epi32(mx, mn), d = _mm512_sub_epi32(mx, mn),
                      t = _mm512_sub_epi32(middle, mn);
        const __mmask16 grey = _mm512_cmpeq_epi32_mask(mx, mn);
        const __m512i L =
            _mm512_add_epi32(_mm512_mullo_epi32(sum, _mm512_set1_epi32(2056)),
                             _mm512_srli_epi32(_mm512_mullo_epi32(sum, _mm512_set1_epi32(263176)), 23));
        const __mmask16 dark = _mm512_cmplt_epu32_mask(sum, _mm512_set1_epi32(255));
        const __m512i X = _mm512_mask_mov_epi32(_mm512_sub_epi32(units, L), dark, L);
        __m512i factorHigh, factorLow;
        if constexpr (OwnSaturation) {
            // S = floor(d × 2^20 / den), den = min(sum, 510 − sum) (1 for black and white), then scaled.
            __m512i den = _mm512_min_epu32(sum, _mm512_sub_epi32(_mm512_set1_epi32(510), sum));
            den = _mm512_max_epu32(den, one);
            __m512i S = unitQuotientAvx512(_mm512_slli_epi32(d, 20), den);
            const __m512i xs = _mm512_min_epu32(S, scaleAtLeast);
            const __m512i scaledLow = _mm512_srli_epi32(
                _mm512_add_epi32(_mm512_mullo_epi32(xs, scaleLowHigh),
                                 _mm512_srli_epi32(_mm512_mullo_epi32(xs, scaleLowLow), 10)),
                10);
            S = _mm512_min_epu32(_mm512_add_epi32(_mm512_mullo_epi32(xs, scaleHigh), scaledLow), units);
            const __m512i factor = _mm512_mask_sub_epi32(S, dark, units, S);
            factorHigh = _mm512_srli_epi32(factor, 10);
            factorLow = _mm512_and_si512(factor, low10);
        } else {
            factorHigh = _mm512_mask_mov_epi32(lightHigh, dark, darkHigh);
            factorLow = _mm512_mask_mov_epi32(lightLow, dark, darkLow);
        }
        const __m512i product =
            _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(X, factorHigh),
                                               _mm512_srli_epi32(_mm512_mullo_epi32(X, factorLow), 10)),
                              10);
        const __m512i m1 = _mm512_mask_mov_epi32(_mm512_sub_epi32(L, product), dark, product);
        const __m512i halfD = _mm512_sub_epi32(L, m1), D = _mm512_add_epi32(halfD, halfD);
        const __m512i C =
            _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(m1, 8), m1), half); // 255 × m1 + 2^19
        const __m512i m2 = _mm512_add_epi32(m1, D);
        const __m512i high =
            _mm512_srli_epi32(_mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(m2, 8), m2), half), 20);
        const __m512i low = _mm512_srli_epi32(C, 20);
        // The middle channel's share r = floor(t × 2^20 / d); a grey pixel takes U − L.
        __m512i r = unitQuotientAvx512(_mm512_slli_epi32(t, 20), d);
        r = _mm512_mask_sub_epi32(r, grey, units, L);
        const __m512i Dh = _mm512_srli_epi32(D, 10), Dl = _mm512_and_si512(D, low10);
        const __m512i P = _mm512_srli_epi32(
            _mm512_add_epi32(_mm512_mullo_epi32(r, Dh), _mm512_srli_epi32(_mm512_mullo_epi32(r, Dl), 10)),
            10);
        const __m512i mid =
            _mm512_srli_epi32(_mm512_add_epi32(C, _mm512_sub_epi32(_mm512_slli_epi32(P, 8), P)), 20);
        // Placing: a channel equal to the largest takes high, else one equal to the
        // smallest low, else mid; a grey pixel takes (high, low, mid), so its
        // comparison values are changed to match byte 0 and byte 1 only.
        __m512i largest = _mm512_shuffle_epi8(mxb, spread), smallest = _mm512_shuffle_epi8(mnb, spread);
        largest = _mm512_mask_xor_epi32(largest, grey, largest, _mm512_set1_epi32(0x00FFFF00));
        smallest = _mm512_mask_xor_epi32(smallest, grey, smallest, _mm512_set1_epi32(0x00FF00FF));
        const __mmask64 isLargest = _mm512_mask_cmpeq_epi8_mask(colourBytes, w, largest);
        const __mmask64 isSmallest = _mm512_mask_cmpeq_epi8_mask(colourBytes, w, smallest);
        __m512i out = _mm512_mask_blend_epi8(isSmallest, _mm512_shuffle_epi8(mid, spread),
                                             _mm512_shuffle_epi8(low, spread));
        out = _mm512_mask_blend_epi8(isLargest, out, _mm512_shuffle_epi8(high, spread));
        _mm512_storeu_si512(dst + i, _mm512_ternarylogic_epi32(out, w, alpha, 0xF8)); // out | (w & alpha)
    }
    if (i < pixels)
        ownHueArithmeticLoop<OwnSaturation, OwnSaturation>(src + i, dst + i, pixels - i, c);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The pixel's own hue: the loop for the parameters on `path`.
ArithmeticLoop arithmeticLoopFor(KernelPath path, const HslParameters& p)
{
    const bool ownSaturation = p.S < 0, scaled = p.Lf >= 0 || (ownSaturation && p.Sf >= 0);
    const int which = int(ownSaturation) << 1 | int(scaled);
#define PICTAVON_PICK(loops)                                                                                 \
    switch (which) {                                                                                         \
    case 0:                                                                                                  \
        return loops<false, false>;                                                                          \
    case 1:                                                                                                  \
        return loops<false, true>;                                                                           \
    case 2:                                                                                                  \
        return loops<true, false>;                                                                           \
    default:                                                                                                 \
        return loops<true, true>;                                                                            \
    }
#ifdef PICTAVON_X86_PATHS
    // Saturation without a lightness factor: the loops written out by hand.
    if (p.Lf < 0 && (!ownSaturation || p.Sf >= 0)) {
        if (path == KernelPath::Avx512)
            return ownSaturation ? saturationAvx512<true> : saturationAvx512<false>;
        if (path == KernelPath::Avx2)
            return ownSaturation ? saturationAvx2TowardZero<true> : saturationAvx2TowardZero<false>;
    }
    if (path == KernelPath::Avx512) {
        PICTAVON_PICK(arithmeticAvx512)
    }
    if (path == KernelPath::Avx2) {
        PICTAVON_PICK(arithmeticAvx2)
    }
#else
    (void)path;
#endif
    PICTAVON_PICK(arithmeticPortable)
#undef PICTAVON_PICK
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

namespace
{

// Runs loop(in, out, n) over all pixels on both cores, through an aligned bounce
// buffer when the caller's memory is not word-aligned.
template <class Loop> void runOverPixels(PixelBuffers& buffers, const Loop& loop)
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);
    const bool aligned = reinterpret_cast<std::uintptr_t>(src) % alignof(uint32_t) == 0 &&
                         reinterpret_cast<std::uintptr_t>(dst) % alignof(uint32_t) == 0;
    constexpr std::size_t kMinParallel = 1 << 16;
    imaging::runOnTwoCores(pixels, 16, kMinParallel, [&](std::size_t begin, std::size_t end) {
        if (aligned) { // always so for vector and image memory
            loop(reinterpret_cast<const uint32_t*>(src) + begin, reinterpret_cast<uint32_t*>(dst) + begin,
                 end - begin);
            return;
        }
        uint32_t in[1024], out[1024];
        for (std::size_t i = begin; i < end; i += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, end - i);
            std::memcpy(in, src + 4 * i, 4 * n);
            loop(in, out, n);
            std::memcpy(dst + 4 * i, out, 4 * n);
        }
    });
}

// The pixel's own hue with a saturation scale or a lightness factor on the
// baseline instruction set: there the table loop beats the arithmetic one
// (without vector 32-bit multiplications and unsigned minimum), measured with
// pictavon-bench-kernels.
bool tablesFaster(KernelPath path, const HslParameters& p)
{
    return path == KernelPath::Portable && p.H < 0 && (p.Lf >= 0 || (p.S < 0 && p.Sf >= 0));
}

bool unfilled(const PixelBuffers& buffers)
{
    return !buffers.Source.bmBits || !buffers.Target.bmBits || buffers.Target.bmWidth <= 0 ||
           buffers.Target.bmHeight <= 0;
}

} // namespace

bool ApplyHueSaturation(PixelBuffers& buffers, float Hue, float Saturation, float LightnessFactor)
{
    if (unfilled(buffers))
        return true; // nothing to do on unfilled buffers
    const HslParameters p = ConvertHslParameters(Hue, Saturation, LightnessFactor);
    const KernelPath path = activeKernelPath();
    if (p.H >= 0) {
        GivenHueLoop givenHue = givenHuePortable;
#ifdef PICTAVON_X86_PATHS
        if (path == KernelPath::Avx512)
            givenHue = givenHueGatherAvx512;
        else if (path == KernelPath::Avx2)
            givenHue = givenHueGatherAvx2;
#endif
        std::vector<uint32_t> table(1 << 16);
        buildHueTable(p, table.data());
        runOverPixels(buffers, [&](const uint32_t* in, uint32_t* out, std::size_t n) {
            givenHue(in, out, n, table.data());
        });
        return true;
    }
    if (tablesFaster(path, p))
        return ApplyHslByTables(buffers, p);
    const ArithmeticConstants constants = arithmeticConstants(p);
    const ArithmeticLoop loop = arithmeticLoopFor(path, p);
    runOverPixels(buffers,
                  [&](const uint32_t* in, uint32_t* out, std::size_t n) { loop(in, out, n, constants); });
    return true;
}

bool ApplyHslByTables(PixelBuffers& buffers, const HslParameters& p)
{
    if (unfilled(buffers))
        return true;
    if (p.H >= 0) {
        std::vector<uint32_t> table(1 << 16);
        buildHueTable(p, table.data());
        runOverPixels(buffers, [&](const uint32_t* in, uint32_t* out, std::size_t n) {
            givenHuePortable(in, out, n, table.data());
        });
    } else {
        std::vector<uint64_t> table(1 << 16);
        buildBoundsTable(p, table.data());
        runOverPixels(buffers, [&](const uint32_t* in, uint32_t* out, std::size_t n) {
            ownHuePortable(in, out, n, table.data());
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
    const ArithmeticConstants constants = arithmeticConstants(p);
    const KernelPath path = activeKernelPath();
    const ArithmeticLoop loop = arithmeticLoopFor(path, p);
    std::vector<uint64_t> boundsTable;
    if (tablesFaster(path, p)) {
        boundsTable.resize(1 << 16);
        buildBoundsTable(p, boundsTable.data());
    }
    auto ownHue = [&](const uint32_t* in, uint32_t* out, std::size_t n) {
        if (boundsTable.empty())
            loop(in, out, n, constants);
        else
            ownHuePortable(in, out, n, boundsTable.data());
    };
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
                ownHue(from, reinterpret_cast<uint32_t*>(dst) + i, n);
            } else {
                ownHue(from, out, n);
                std::memcpy(dst + 4 * i, out, 4 * n);
            }
        }
    });
    return true;
}
