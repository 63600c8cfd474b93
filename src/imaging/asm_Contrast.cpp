// Contrast kernel: one table lookup per colour byte, the fourth byte copied.
// On x86-64 CPUs with AVX-512 VBMI the lookup runs 64 bytes at a time
// (chosen at run time); elsewhere a portable word-at-a-time loop. Both cores share the work.
#include "imaging/asm_Contrast.h"

#include "imaging/PixelBuffers.h"
#include "imaging/TwoThreads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PICTAVON_HAVE_VBMI_PATH 1
#endif

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian byte order");

double ContrastFactor(int32_t v)
{
    return std::exp(double(v) / 30.0) / 20.0 - double(0.05f);
}

void BuildContrastTable(int32_t v, uint8_t table[256])
{
    // Outside −3000 … 300 the table no longer changes (k is −0.05f, or so large
    // that every level but 127 is clamped); limiting v keeps e^(v/30) finite and
    // the accumulated sum free of rounding noise.
    const double k = ContrastFactor(std::clamp(v, -3000, 300));
    double t = -128.0 * k;
    for (int i = 0; i < 256; ++i) {
        t += k;
        const double level = std::nearbyint(t) + 127.0; // default rounding: half to even
        if (!(level >= 0.0))                            // also NaN, from an overflowing factor
            table[i] = 0;
        else if (level > 255.0)
            table[i] = 255;
        else
            table[i] = uint8_t(level);
    }
}

namespace
{

// Portable loop: a pixel as one 32-bit word, three lookups in pre-shifted tables.
void contrastWords(const uint8_t* src, uint8_t* dst, std::size_t pixels, const uint32_t* t0,
                   const uint32_t* t1, const uint32_t* t2)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        uint32_t p;
        std::memcpy(&p, src + 4 * i, 4);
        const uint32_t q = t0[p & 0xFF] | t1[(p >> 8) & 0xFF] | t2[(p >> 16) & 0xFF] | (p & 0xFF000000u);
        std::memcpy(dst + 4 * i, &q, 4);
    }
}

#ifdef PICTAVON_HAVE_VBMI_PATH
// 64 bytes per step: two 128-byte permutes cover the 256 levels, the sign bit of
// each byte picks the half, and the fourth byte of every pixel is kept.
#define PICTAVON_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct VbmiTable {
    __m512i t0, t1, t2, t3;
};

PICTAVON_VBMI inline __m512i contrastStep(const VbmiTable& t, __m512i x)
{
    const __mmask64 colour = 0x7777777777777777ULL; // bytes 0, 1, 2 of each pixel
    const __m512i lo = _mm512_permutex2var_epi8(t.t0, x, t.t1);
    const __m512i hi = _mm512_permutex2var_epi8(t.t2, x, t.t3);
    const __m512i y = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
    return _mm512_mask_blend_epi8(colour, x, y);
}

PICTAVON_VBMI void contrastVbmi(const uint8_t* src, uint8_t* dst, std::size_t bytes, const uint8_t* table)
{
    const VbmiTable t{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64),
                      _mm512_loadu_si512(table + 128), _mm512_loadu_si512(table + 192)};
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64)
        _mm512_storeu_si512(dst + i, contrastStep(t, _mm512_loadu_si512(src + i)));
    if (i < bytes) {
        const __mmask64 rest = (__mmask64(1) << (bytes - i)) - 1; // bytes - i < 64
        _mm512_mask_storeu_epi8(dst + i, rest, contrastStep(t, _mm512_maskz_loadu_epi8(rest, src + i)));
    }
}

bool vectorPathAllowed = true;

bool cpuHasVbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has && vectorPathAllowed;
}
#endif

} // namespace

void SetContrastVectorPathAllowed([[maybe_unused]] bool allowed)
{
#ifdef PICTAVON_HAVE_VBMI_PATH
    vectorPathAllowed = allowed;
#endif
}

bool ApplyContrast(PixelBuffers& buffers, int32_t v)
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    if (!src || !dst || buffers.Target.bmWidth <= 0 || buffers.Target.bmHeight <= 0)
        return true; // nothing to do on unfilled buffers
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);

    alignas(64) uint8_t table[256];
    BuildContrastTable(v, table);

#ifdef PICTAVON_HAVE_VBMI_PATH
    if (cpuHasVbmi()) {
        imaging::runOnTwoCores(pixels * 4, 64, 1 << 20, [&](std::size_t begin, std::size_t end) {
            contrastVbmi(src + begin, dst + begin, end - begin, table);
        });
        return true;
    }
#endif
    uint32_t t0[256], t1[256], t2[256];
    for (int i = 0; i < 256; ++i) {
        t0[i] = table[i];
        t1[i] = uint32_t(table[i]) << 8;
        t2[i] = uint32_t(table[i]) << 16;
    }
    imaging::runOnTwoCores(pixels, 16, 1 << 18, [&](std::size_t begin, std::size_t end) {
        contrastWords(src + 4 * begin, dst + 4 * begin, end - begin, t0, t1, t2);
    });
    return true;
}
