// Contrast kernel: one table lookup per colour byte, the fourth byte copied.
// Three paths, chosen at run time (imaging/KernelPath.h). Where the table fits
// an exact 16-bit integer form (every slider value), the portable path computes
// that form in a loop the compiler vectorises and the AVX2 path in AVX2 code;
// otherwise the portable path looks up pixel words and the AVX2 path uses
// sixteen in-register 16-byte lookups. On AVX-512 with VBMI two 128-byte
// permutes look up 64 bytes at a time. Both cores share the work.
#include "imaging/asm_Contrast.h"

#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/TwoThreads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PICTAVON_HAVE_X86_PATHS 1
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
    BuildContrastTableForFactor(ContrastFactor(std::clamp(v, -3000, 300)), table);
}

void BuildContrastTableForFactor(double k, uint8_t table[256])
{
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

// ---- The table as integer arithmetic on 16-bit lanes, the first choice of
// every path but VBMI.
//
// For a factor k in [−1, 2) (every slider value) the table usually equals
//   level(i) = clamp(floor((i × A + Φ) / 2^16) + K × i + C, 0, 255)
// with K = floor(k), A ≈ (k − K) × 2^16 and integers Φ, C chosen per call. The
// form is searched for at each call and accepted only when it gives all 256
// entries of the table, so it is exact by construction; where none is found a
// table lookup runs instead.
struct LinearForm {
    int K = 0;              // −1, 0 or 1
    uint16_t A = 0;         // multiplier of the fraction, 2^16 = 1
    uint16_t threshold = 0; // 2^16 − 1 − Φ: the low product half carries above it
    int16_t C = 0;          // whole offset
};

// One level through the form, step for step as the vector code computes it.
int linearLevel(const LinearForm& f, int i)
{
    const uint32_t product = uint32_t(i) * f.A;
    const int carry = (product & 0xFFFF) > f.threshold ? 1 : 0;
    const int r = int(product >> 16) + carry + f.K * i + f.C;
    return std::clamp(r, 0, 255);
}

bool findLinearForm(const uint8_t* table, double k, LinearForm& form)
{
    if (!(k >= -1.0 && k < 2.0))
        return false;
    const int K = int(std::floor(k));
    const double c = 127.0 - 127.0 * k;
    const long nominalA = std::lround((k - K) * 65536.0);
    for (long dA : {0, 1, -1, 2, -2}) {
        const long A = nominalA + dA;
        if (A < 0 || A > 65535)
            continue;
        for (long C = long(std::floor(c)) - 1; C <= long(std::floor(c)) + 1; ++C) {
            // Each level bounds Φ: floor((i × A + Φ) / 2^16) must be the entry less
            // K × i + C (for a clamped entry: at most 0, or at least 255).
            long lo = 0, hi = 65535;
            for (long i = 0; i < 256; ++i) {
                const long base = K * i + C, product = i * A;
                if (table[i] > 0)
                    lo = std::max(lo, (table[i] - base) * 65536 - product);
                if (table[i] < 255)
                    hi = std::min(hi, (table[i] - base + 1) * 65536 - product - 1);
            }
            if (lo > hi)
                continue;
            form.K = K;
            form.A = uint16_t(A);
            form.threshold = uint16_t(65535 - (lo + hi) / 2);
            form.C = int16_t(C);
            bool exact = true;
            for (int i = 0; i < 256 && exact; ++i)
                exact = linearLevel(form, i) == table[i];
            if (exact)
                return true;
        }
    }
    return false;
}

// Portable loops: the linear form 16 bytes at a time, written so that the
// compiler turns it into vector code on any processor (16-bit multiplies,
// compares and clamps); otherwise a pixel as one 32-bit word, three lookups in
// pre-shifted tables.
void contrastLinearBytes(const uint8_t* __restrict src, uint8_t* __restrict dst, std::size_t bytes,
                         const LinearForm& f)
{
    const uint16_t A = f.A, threshold = f.threshold;
    const int16_t K = int16_t(f.K), C = f.C;
    auto level = [&](uint16_t x) {
        const uint16_t high = uint16_t((uint32_t(x) * A) >> 16);
        const uint16_t low = uint16_t(x * A);
        const int16_t r = int16_t(high + (low > threshold ? 1 : 0) + K * x + C);
        return uint8_t(std::min<int16_t>(std::max<int16_t>(r, 0), 255));
    };
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        uint8_t out[16];
        for (int j = 0; j < 16; ++j)
            out[j] = (j & 3) == 3 ? src[i + j] : level(src[i + j]); // byte 3 of a pixel is kept
        std::memcpy(dst + i, out, 16);
    }
    for (; i < bytes; ++i)
        dst[i] = (i & 3) == 3 ? src[i] : level(src[i]);
}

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

void contrastPortable(const uint8_t* src, uint8_t* dst, std::size_t pixels, const uint8_t* table,
                      const LinearForm* form)
{
    if (form) {
        imaging::runOnTwoCores(pixels * 4, 64, 1 << 20, [&](std::size_t begin, std::size_t end) {
            contrastLinearBytes(src + begin, dst + begin, end - begin, *form);
        });
        return;
    }
    uint32_t t0[256], t1[256], t2[256];
    for (int i = 0; i < 256; ++i) {
        t0[i] = table[i];
        t1[i] = uint32_t(table[i]) << 8;
        t2[i] = uint32_t(table[i]) << 16;
    }
    imaging::runOnTwoCores(pixels, 16, 1 << 18, [&](std::size_t begin, std::size_t end) {
        contrastWords(src + 4 * begin, dst + 4 * begin, end - begin, t0, t1, t2);
    });
}

#ifdef PICTAVON_HAVE_X86_PATHS

#define PICTAVON_AVX2 __attribute__((target("avx2")))

// 16 levels (zero-extended in 16-bit lanes) through the form, before clamping.
template <int K> PICTAVON_AVX2 inline __m256i linearLanes(__m256i w, __m256i A, __m256i threshold, __m256i C)
{
    const __m256i high = _mm256_mulhi_epu16(w, A);
    const __m256i low = _mm256_xor_si256(_mm256_mullo_epi16(w, A), _mm256_set1_epi16(int16_t(0x8000)));
    __m256i r = _mm256_sub_epi16(high, _mm256_cmpgt_epi16(low, threshold)); // carry: −(−1)
    r = _mm256_add_epi16(r, C);
    if constexpr (K == 1)
        r = _mm256_add_epi16(r, w);
    if constexpr (K == -1)
        r = _mm256_sub_epi16(r, w);
    return r;
}

template <int K>
PICTAVON_AVX2 void contrastLinearAvx2(const uint8_t* src, uint8_t* dst, std::size_t bytes,
                                      const LinearForm& f)
{
    const __m256i A = _mm256_set1_epi16(int16_t(f.A));
    const __m256i threshold = _mm256_set1_epi16(int16_t(f.threshold ^ 0x8000)); // signed compare of unsigned
    const __m256i C = _mm256_set1_epi16(f.C);
    const __m256i keep = _mm256_set1_epi32(int32_t(0x80000000u)); // top bit of every fourth byte
    const __m256i zero = _mm256_setzero_si256();
    auto step = [&](__m256i x) PICTAVON_AVX2 {
        const __m256i lo = linearLanes<K>(_mm256_unpacklo_epi8(x, zero), A, threshold, C);
        const __m256i hi = linearLanes<K>(_mm256_unpackhi_epi8(x, zero), A, threshold, C);
        return _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), x, keep); // the pack clamps to 0 … 255
    };
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), step(x0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), step(x1));
    }
    for (; i < bytes; i += 32) { // the last 1 … 63 bytes through a bounce buffer
        const std::size_t n = std::min<std::size_t>(32, bytes - i);
        alignas(32) uint8_t block[32] = {};
        std::memcpy(block, src + i, n);
        _mm256_store_si256(reinterpret_cast<__m256i*>(block),
                           step(_mm256_load_si256(reinterpret_cast<const __m256i*>(block))));
        std::memcpy(dst + i, block, n);
    }
}

void contrastLinear(const uint8_t* src, uint8_t* dst, std::size_t bytes, const LinearForm& f)
{
    if (f.K == 1)
        contrastLinearAvx2<1>(src, dst, bytes, f);
    else if (f.K == 0)
        contrastLinearAvx2<0>(src, dst, bytes, f);
    else
        contrastLinearAvx2<-1>(src, dst, bytes, f);
}

// ---- AVX2, any table: the 256 levels as sixteen rows of 16, looked up with
// byte shuffles.
//
// A byte shuffle looks up 16 entries by the low four bits of each index byte and
// gives 0 where the index byte is negative. For the levels 0 … 127 the index runs
// x, x − 16, x − 32, … (subtracted with signed saturation, so a negative index
// stays negative): row i answers exactly the levels whose row is i or higher.
// Storing row i as (row i) XOR (row i − 1) makes the XOR of all answers the
// entry of the level's own row. The levels 128 … 255 do the same with the index
// x XOR 0x80, which is negative for the lower levels; each half answers 0 for
// the other half's levels, so XOR-ing both halves gives the table entry.
struct Avx2Table {
    __m256i lower[8], upper[8]; // XOR-differenced rows, each broadcast to both 128-bit lanes
};

PICTAVON_AVX2 void buildAvx2Table(const uint8_t* table, Avx2Table& t)
{
    for (int i = 0; i < 8; ++i) {
        alignas(16) uint8_t lower[16], upper[16];
        for (int j = 0; j < 16; ++j) {
            lower[j] = table[16 * i + j] ^ (i > 0 ? table[16 * (i - 1) + j] : 0);
            upper[j] = table[128 + 16 * i + j] ^ (i > 0 ? table[128 + 16 * (i - 1) + j] : 0);
        }
        t.lower[i] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lower)));
        t.upper[i] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(upper)));
    }
}

// 32 bytes through the table; the fourth byte of every pixel is kept. The two
// halves accumulate apart, which keeps the dependency chains short.
PICTAVON_AVX2 inline __m256i contrastShuffleStep(const Avx2Table& t, __m256i x)
{
    const __m256i row = _mm256_set1_epi8(16);
    __m256i a = x;
    __m256i b = _mm256_xor_si256(x, _mm256_set1_epi8(char(0x80)));
    __m256i r = _mm256_shuffle_epi8(t.lower[0], a);
    __m256i s = _mm256_shuffle_epi8(t.upper[0], b);
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) {
        a = _mm256_subs_epi8(a, row);
        b = _mm256_subs_epi8(b, row);
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(t.lower[i], a));
        s = _mm256_xor_si256(s, _mm256_shuffle_epi8(t.upper[i], b));
    }
    const __m256i keep = _mm256_set1_epi32(int32_t(0x80000000u)); // top bit of every fourth byte
    return _mm256_blendv_epi8(_mm256_xor_si256(r, s), x, keep);
}

PICTAVON_AVX2 void contrastShuffleAvx2(const uint8_t* src, uint8_t* dst, std::size_t bytes,
                                       const Avx2Table& t)
{
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(dst + i),
            contrastShuffleStep(t, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i))));
    if (i < bytes) { // the last 1 … 31 bytes through a bounce buffer
        alignas(32) uint8_t block[32] = {};
        std::memcpy(block, src + i, bytes - i);
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(block),
            contrastShuffleStep(t, _mm256_load_si256(reinterpret_cast<const __m256i*>(block))));
        std::memcpy(dst + i, block, bytes - i);
    }
}

// ---- AVX-512 VBMI: two 128-byte permutes cover the 256 levels, the sign bit of
// each byte picks the half, and the fourth byte of every pixel is kept.
#define PICTAVON_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct VbmiTable {
    __m512i t0, t1, t2, t3;
};

PICTAVON_VBMI inline __m512i contrastStep512(const VbmiTable& t, __m512i x)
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
        _mm512_storeu_si512(dst + i, contrastStep512(t, _mm512_loadu_si512(src + i)));
    if (i < bytes) {
        const __mmask64 rest = (__mmask64(1) << (bytes - i)) - 1; // bytes - i < 64
        _mm512_mask_storeu_epi8(dst + i, rest, contrastStep512(t, _mm512_maskz_loadu_epi8(rest, src + i)));
    }
}

bool cpuHasVbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

#endif

} // namespace

bool ApplyContrast(PixelBuffers& buffers, int32_t v)
{
    alignas(64) uint8_t table[256];
    BuildContrastTable(v, table);
    return ApplyLevelTable(buffers, table, ContrastFactor(std::clamp(v, -3000, 300)));
}

bool ApplyLevelTable(PixelBuffers& buffers, const uint8_t levels[256], double k)
{
    const uint8_t* src = buffers.Source.bmBits;
    uint8_t* dst = buffers.Target.bmBits;
    if (!src || !dst || buffers.Target.bmWidth <= 0 || buffers.Target.bmHeight <= 0)
        return true; // nothing to do on unfilled buffers
    const std::size_t pixels = std::size_t(buffers.Target.bmWidth) * std::size_t(buffers.Target.bmHeight);

    alignas(64) uint8_t table[256];
    std::memcpy(table, levels, 256);
    LinearForm form;
    const bool linear = findLinearForm(table, k, form);
#ifdef PICTAVON_HAVE_X86_PATHS
    const KernelPath path = activeKernelPath();
    // Without VBMI, the AVX-512 path takes the AVX2 lookup (the bytes are the same).
    if (path == KernelPath::Avx512 && cpuHasVbmi()) {
        imaging::runOnTwoCores(pixels * 4, 64, 1 << 20, [&](std::size_t begin, std::size_t end) {
            contrastVbmi(src + begin, dst + begin, end - begin, table);
        });
        return true;
    }
    if (path != KernelPath::Portable) {
        if (linear) {
            imaging::runOnTwoCores(pixels * 4, 64, 1 << 20, [&](std::size_t begin, std::size_t end) {
                contrastLinear(src + begin, dst + begin, end - begin, form);
            });
        } else {
            Avx2Table t;
            buildAvx2Table(table, t);
            imaging::runOnTwoCores(pixels * 4, 64, 1 << 20, [&](std::size_t begin, std::size_t end) {
                contrastShuffleAvx2(src + begin, dst + begin, end - begin, t);
            });
        }
        return true;
    }
#endif
    contrastPortable(src, dst, pixels, table, linear ? &form : nullptr);
    return true;
}
