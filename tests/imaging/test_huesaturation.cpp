// Hue and saturation kernel: the kernel of every path this processor runs
// checked against a plain transcription of the fixed-point steps on every one of
// the 2^24 colours, against the earlier table route on random pixels, plus the
// check rows.
#include "imaging/Adjustments.h"
#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/asm_ChangeHSL.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Turns one slider value into the reference's fixed-point parameter. A value of 0 or more is
// scaled by 2^20 units per whole and rounded to nearest, with ties going to even under the default
// rounding mode. For example, 1.0 gives 1048576 and sliderHue(1) ≈ 0.000183 gives 192. A negative
// value is only rounded, so -1 stays -1 and means keep, while -0.25 becomes 0 and so means the
// value 0.
int64_t referenceParameter(float p)
{
    if (p >= 0.0f)
        return int64_t(std::nearbyint(double(p) * 1048576.0));
    return int64_t(std::nearbyint(double(p)));
}

// The reference is trusted test code run 2^24 times per parameter set: it is left
// out of sanitizer builds' instrumentation, the kernels under test are not.
#define REFERENCE_CODE __attribute__((no_sanitize("address", "undefined")))

// One pixel, step by step, with real divisions (C++ integer division truncates
// toward zero, which is the floor for the non-negative values and the signed
// truncation q(x) needs).
REFERENCE_CODE void referencePixel(const uint8_t* in, uint8_t* out, int64_t H, int64_t Sstar, int64_t Lf)
{
    // U is the fixed-point unit. L, S, m1, m2 and every output channel run from 0 to U, and the
    // hue runs from 0 up to 6U.
    const int64_t U = int64_t(1) << 20;
    const int64_t c0 = in[0], c1 = in[1], c2 = in[2];
    const int64_t mx = std::max({c0, c1, c2});
    const int64_t mn = std::min({c0, c1, c2});
    // sum runs from 0 to 510 and d from 0 to 255. Orange (200, 100, 50) gives sum 250 and d 150.
    const int64_t sum = mx + mn;
    const int64_t d = mx - mn;

    int64_t S;
    // A non-negative parameter replaces the saturation. Otherwise it comes from the pixel,
    // dividing by sum below the midpoint and by 510 - sum above it. For orange, den is 250, so S =
    // 150 × 2^20 / 250 = 629145.
    if (Sstar >= 0) {
        S = Sstar;
    } else {
        const int64_t den = sum < 255 ? sum : 510 - sum;
        S = den == 0 ? 0 : int32_t(d * U) / int32_t(den); // d × U < 2^28: 32 bits suffice
    }
    // The lightness is (mx + mn) / 2 scaled to U, so orange gives 250 × 2^19 / 255 = 514007. Lf
    // scales it by Lf / U, and the clamp at U keeps a factor above 1 from going past white.
    int64_t L = sum * (int64_t(1) << 19) / 255;
    if (Lf >= 0)
        L = L * Lf / U;
    L = std::min(L, U);

    int64_t o[3];
    // With zero saturation all three channels take the lightness, so no hue is needed.
    if (S == 0) {
        o[0] = o[1] = o[2] = L;
    } else {
        // m1 and m2 are the lowest and highest channel levels, placed symmetrically around L. For
        // orange, L < U/2, so m1 = (U - S) × L / U = 205603 and m2 = 822411.
        const int64_t m1 = L < U / 2 ? (U - S) * L / U : L - (U - L) * S / U;
        const int64_t m2 = 2 * L - m1;
        int64_t h;
        // A non-negative parameter replaces the hue. A grey pixel with a set saturation has no hue
        // of its own, so it takes (m1 + m2) / 2, which is L. Its colour therefore depends on its
        // lightness.
        if (H >= 0) {
            h = H;
        } else if (d == 0) {
            h = (m1 + m2) / 2;
        } else {
            // Whichever channel is largest picks the sector centre: U, 3U or 5U. q adds a signed
            // offset of up to ±U. Orange has c0 at max, so h = U + 50 × U / 150 = 1398101.
            auto q = [&](int64_t x) { return int32_t(x * U) / int32_t(d); }; // |x × U| < 2^28
            if (c0 == mx && c1 != mx)
                h = U + q(c1 - c2);
            else if (c1 == mx && c2 != mx)
                h = 3 * U + q(c2 - c0);
            else
                h = 5 * U + q(c0 - c1);
        }
        // A hue parameter of 6 arrives as 6U. Folding it to 0 keeps k within the six rows and
        // makes hue 6 give the same bytes as hue 0.
        if (h == 6 * U)
            h = 0;
        // k is the sector and f the fraction within it. Even sectors flip f, so mid runs the other
        // way between m1 and m2. At hue 0.5, k = 0 and f = U/2, so orange gives row {m2, m1, mid}
        // → 200, 50, 125.
        const int64_t k = h / U;
        int64_t f = h - k * U;
        if (k % 2 == 0)
            f = U - f;
        const int64_t mid = m1 + f * (m2 - m1) / U;
        const int64_t rows[6][3] = {{m2, m1, mid}, {m2, mid, m1}, {mid, m2, m1},
                                    {m1, m2, mid}, {m1, mid, m2}, {mid, m1, m2}};
        std::copy(rows[k], rows[k] + 3, o);
    }
    // The conversion back to bytes rounds half up and caps at 255. The fourth byte is copied
    // unchanged.
    for (int i = 0; i < 3; ++i)
        out[i] = uint8_t(std::min<int64_t>(255, (255 * o[i] + (int64_t(1) << 19)) / (int64_t(1) << 20)));
    out[3] = in[3];
}

// Builds a 32-bit, single-plane descriptor with rows packed at 4 × width bytes. Source and target
// share this geometry and differ only in their bits pointers. Neither buffer is owned or copied.
PixelBuffers describe(uint8_t* source, uint8_t* target, int width, int height)
{
    BufferDesc d;
    d.bmWidth = width;
    d.bmHeight = height;
    d.bmWidthBytes = 4 * width;
    d.bmPlanes = 1;
    d.bmBitsPixel = 32;
    PixelBuffers buffers;
    buffers.Source = d;
    buffers.Target = d;
    buffers.Source.bmBits = source;
    buffers.Target.bmBits = target;
    return buffers;
}

struct Params {
    float hue, saturation, lightness;
};

// Hue and saturation are printed with 9 significant digits, which is enough to tell any two floats
// apart in a failure message.
QString describeParams(const Params& p)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(double(p.hue), 0, 'g', 9)
        .arg(double(p.saturation), 0, 'g', 9)
        .arg(double(p.lightness));
}

// Finds the first pixel in [begin, end) where target differs from the reference
// and lowers `firstBad` to it.
REFERENCE_CODE void findMismatch(const uint8_t* source, const uint8_t* target, std::size_t begin,
                                 std::size_t end, int64_t H, int64_t S, int64_t Lf,
                                 std::atomic<std::size_t>& firstBad)
{
    uint8_t expected[4];
    // Each thread stops at its first mismatch. The loop lowers firstBad only while i is smaller,
    // so the lowest bad pixel wins whichever thread finishes first. A failed compare_exchange_weak
    // reloads seen before the test runs again.
    for (std::size_t i = begin; i < end; ++i) {
        referencePixel(source + 4 * i, expected, H, S, Lf);
        if (std::memcmp(expected, target + 4 * i, 4) != 0) {
            std::size_t seen = firstBad.load();
            while (i < seen && !firstBad.compare_exchange_weak(seen, i)) {
            }
            return;
        }
    }
}

// Compares target with the reference over [0, count) pixels on two threads;
// returns the first mismatch as text, or an empty string.
QString compareWithReference(const uint8_t* source, const uint8_t* target, std::size_t count, const Params& p)
{
    // The parameters are converted once, not once per pixel. SIZE_MAX marks "no mismatch". The
    // helper thread takes the upper half [count/2, count), and this thread takes the lower half.
    const int64_t H = referenceParameter(p.hue), S = referenceParameter(p.saturation),
                  Lf = referenceParameter(p.lightness);
    std::atomic<std::size_t> firstBad{SIZE_MAX};
    std::thread helper(findMismatch, source, target, count / 2, count, H, S, Lf, std::ref(firstBad));
    findMismatch(source, target, 0, count / 2, H, S, Lf, firstBad);
    helper.join();
    const std::size_t bad = firstBad.load();
    if (bad == SIZE_MAX)
        return {};
    // Only the first bad pixel is recomputed, so the message can show the expected bytes next to
    // the source and target.
    uint8_t expected[4];
    referencePixel(source + 4 * bad, expected, H, S, Lf);
    const uint8_t* s = source + 4 * bad;
    const uint8_t* t = target + 4 * bad;
    return QStringLiteral("%1: pixel (%2, %3, %4, %5) gave (%6, %7, %8, %9), expected (%10, %11, %12, %13)")
        .arg(describeParams(p))
        .arg(s[0])
        .arg(s[1])
        .arg(s[2])
        .arg(s[3])
        .arg(t[0])
        .arg(t[1])
        .arg(t[2])
        .arg(t[3])
        .arg(expected[0])
        .arg(expected[1])
        .arg(expected[2])
        .arg(expected[3]);
}

// The reference result of all `count` pixels, on two threads.
REFERENCE_CODE void referenceRange(const uint8_t* source, uint8_t* out, std::size_t begin, std::size_t end,
                                   int64_t H, int64_t S, int64_t Lf)
{
    for (std::size_t i = begin; i < end; ++i)
        referencePixel(source + 4 * i, out + 4 * i, H, S, Lf);
}

void referenceImage(const uint8_t* source, uint8_t* out, std::size_t count, const Params& p)
{
    const int64_t H = referenceParameter(p.hue), S = referenceParameter(p.saturation),
                  Lf = referenceParameter(p.lightness);
    // Splits the work the same way as compareWithReference. join must come before returning,
    // because the caller reads out at once.
    std::thread helper(referenceRange, source, out, count / 2, count, H, S, Lf);
    referenceRange(source, out, 0, count / 2, H, S, Lf);
    helper.join();
}

// The first pixel where `target` differs from `expected`, as text; empty when none.
QString firstDifference(const uint8_t* source, const uint8_t* target, const uint8_t* expected,
                        std::size_t count, const Params& p, KernelPath path)
{
    // Compares bytes. Dividing the byte offset by 4 gives the pixel index. expected must hold at
    // least 4 × count bytes.
    const auto mismatch = std::mismatch(target, target + 4 * count, expected);
    if (mismatch.first == target + 4 * count)
        return {};
    const std::size_t bad = std::size_t(mismatch.first - target) / 4;
    const uint8_t* s = source + 4 * bad;
    const uint8_t* t = target + 4 * bad;
    const uint8_t* e = expected + 4 * bad;
    return QStringLiteral(
               "%1 on %2: pixel (%3, %4, %5, %6) gave (%7, %8, %9, %10), expected (%11, %12, %13, %14)")
        .arg(describeParams(p), QLatin1String(kernelPathName(path)))
        .arg(s[0])
        .arg(s[1])
        .arg(s[2])
        .arg(s[3])
        .arg(t[0])
        .arg(t[1])
        .arg(t[2])
        .arg(t[3])
        .arg(e[0])
        .arg(e[1])
        .arg(e[2])
        .arg(e[3]);
}

// Every available path paired with every parameter set.
std::vector<std::pair<KernelPath, Params>> pathsAndParams(std::initializer_list<Params> params)
{
    // The result is ordered path-major: every parameter set for the first path, then every set for
    // the next.
    std::vector<std::pair<KernelPath, Params>> pairs;
    for (KernelPath path : availableKernelPaths())
        for (const Params& p : params)
            pairs.emplace_back(path, p);
    return pairs;
}

float sliderHue(int value)
{
    // Maps slider positions 0..32767 onto hues 0..6. For example, 16384 gives about 3.0001.
    return float(6.0 * value / 32767.0);
}
float sliderSaturation(int value)
{
    // Maps slider positions 0..32767 onto saturations 0..1.
    return float(double(value) / 32767.0);
}

} // namespace

// The three 64 MiB buffers are built once and shared by every test function. Tests overwrite
// m_target and m_expected row by row, so nothing may rely on their earlier contents.
class TestHueSaturation : public QObject
{
    Q_OBJECT

    std::vector<uint8_t> m_allColours; // every colour once, fourth bytes scrambled
    std::vector<uint8_t> m_target;
    std::vector<uint8_t> m_expected;

private slots:
    void initTestCase()
    {
        m_allColours.resize(std::size_t(4) << 24);
        // The low 24 bits of i cover every colour once. On a little-endian processor they land in
        // bytes 0–2. The top byte of a multiplicative hash varies the fourth byte, so each path
        // must carry it through rather than write a constant.
        for (uint32_t i = 0; i < (1u << 24); ++i) {
            const uint32_t scramble = (i * 2654435761u) >> 24;
            const uint32_t word = i | scramble << 24;
            std::memcpy(&m_allColours[4 * std::size_t(i)], &word, 4);
        }
        m_target.resize(m_allColours.size());
        m_expected.resize(m_allColours.size());
    }

    // Tests force a path for each run, and this resets the selection after each test function.
    // Tests that never force a path, such as the hue-six and grey tests, then run on the path
    // chosen here.
    void cleanup() { forceKernelPath(KernelPath::Avx512); } // the fastest this processor runs

    void parameterConversion_data()
    {
        QTest::addColumn<float>("p");
        QTest::addColumn<qint64>("converted");
        // converted is what referenceParameter gives. The two tie rows are 2.5 and 3.5 units of
        // 2^-20, and they show round-half-to-even at the fixed-point step.
        QTest::newRow("-1 keeps") << -1.0f << qint64(-1);
        QTest::newRow("-0.25 rounds to 0") << -0.25f << qint64(0);
        QTest::newRow("-2.5 rounds to -2") << -2.5f << qint64(-2);
        QTest::newRow("0") << 0.0f << qint64(0);
        QTest::newRow("1") << 1.0f << qint64(1 << 20);
        QTest::newRow("colour slider 1 of 32767") << sliderHue(1) << qint64(192);
        QTest::newRow("saturation slider 1 of 32767") << sliderSaturation(1) << qint64(32);
        QTest::newRow("half-way ties to even") << float(2.5 / 1048576.0) << qint64(2);
        QTest::newRow("3.5 units ties to even") << float(3.5 / 1048576.0) << qint64(4);
    }
    void parameterConversion()
    {
        QFETCH(float, p);
        QFETCH(qint64, converted);
        // ConvertHslParameters turns every negative into -1, while the reference keeps the rounded
        // negative, so -2.5 gives -1 there and -2 here. Both mean keep. -0.25 rounds to 0 in both,
        // which is a real value.
        const qint64 expected = converted < 0 ? qint64(-1) : converted; // below 0 means keep
        QCOMPARE(ConvertHslParameters(p, -1, -1).H, expected);
        QCOMPARE(ConvertHslParameters(-1, p, -1).S, expected);
        QCOMPARE(ConvertHslParameters(-1, -1, p).Lf, expected);
        QCOMPARE(referenceParameter(p), converted);
    }

    void checkRows_data()
    {
        QTest::addColumn<QList<int>>("source");
        QTest::addColumn<float>("hue");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("lightness");
        QTest::addColumn<QList<int>>("expected");
        // Orange is traced through referencePixel: S = 629145, L = 514007, hue about 1.33 sectors.
        // The grey rows take the hue fallback h = L. For grey 128, L = 526344, so k = 0, and
        // saturation 0.5 gives m2 → 191, m1 → 64, mid → 128.
        const QList<int> orange{200, 100, 50};
        QTest::newRow("all kept") << orange << -1.f << -1.f << -1.f << QList<int>{200, 100, 50};
        QTest::newRow("hue 0") << orange << 0.f << -1.f << -1.f << QList<int>{200, 50, 200};
        QTest::newRow("hue 0.5") << orange << 0.5f << -1.f << -1.f << QList<int>{200, 50, 125};
        QTest::newRow("hue 1") << orange << 1.f << -1.f << -1.f << QList<int>{200, 50, 50};
        QTest::newRow("hue 2.5") << orange << 2.5f << -1.f << -1.f << QList<int>{125, 200, 50};
        QTest::newRow("hue 3") << orange << 3.f << -1.f << -1.f << QList<int>{50, 200, 50};
        QTest::newRow("hue 4.5") << orange << 4.5f << -1.f << -1.f << QList<int>{50, 125, 200};
        QTest::newRow("hue 5") << orange << 5.f << -1.f << -1.f << QList<int>{50, 50, 200};
        QTest::newRow("hue 6") << orange << 6.f << -1.f << -1.f << QList<int>{200, 50, 200};
        QTest::newRow("saturation 0") << orange << -1.f << 0.f << -1.f << QList<int>{125, 125, 125};
        QTest::newRow("saturation 0.5") << orange << -1.f << 0.5f << -1.f << QList<int>{187, 104, 62};
        QTest::newRow("saturation 1") << orange << -1.f << 1.f << -1.f << QList<int>{250, 83, 0};
        QTest::newRow("lightness 0.5") << orange << -1.f << -1.f << 0.5f << QList<int>{100, 50, 25};
        QTest::newRow("grey, hue 5.5")
            << QList<int>{128, 128, 128} << 5.5f << -1.f << -1.f << QList<int>{128, 128, 128};
        QTest::newRow("grey, saturation 0.5")
            << QList<int>{128, 128, 128} << -1.f << 0.5f << -1.f << QList<int>{191, 64, 128};
        QTest::newRow("grey, saturation 1")
            << QList<int>{128, 128, 128} << -1.f << 1.f << -1.f << QList<int>{255, 1, 128};
        QTest::newRow("dark grey, saturation 1")
            << QList<int>{64, 64, 64} << -1.f << 1.f << -1.f << QList<int>{128, 0, 96};
        QTest::newRow("black, saturation 1")
            << QList<int>{0, 0, 0} << -1.f << 1.f << -1.f << QList<int>{0, 0, 0};
        QTest::newRow("white, saturation 1")
            << QList<int>{255, 255, 255} << -1.f << 1.f << -1.f << QList<int>{255, 255, 255};
        QTest::newRow("pure red moved to hue 1")
            << QList<int>{0, 0, 255} << 1.f << -1.f << -1.f << QList<int>{255, 0, 0};
        QTest::newRow("lightness 2 stops at white")
            << QList<int>{200, 180, 190} << -1.f << -1.f << 2.f << QList<int>{255, 255, 255};
    }
    void checkRows()
    {
        QFETCH(QList<int>, source);
        QFETCH(float, hue);
        QFETCH(float, saturation);
        QFETCH(float, lightness);
        QFETCH(QList<int>, expected);
        // The fourth byte 0xC3 must come out unchanged on every path, next to the expected three
        // channels.
        uint8_t in[4] = {uint8_t(source[0]), uint8_t(source[1]), uint8_t(source[2]), 0xC3};
        for (KernelPath path : availableKernelPaths()) {
            QVERIFY(forceKernelPath(path) == path);
            uint8_t out[4] = {};
            PixelBuffers buffers = describe(in, out, 1, 1);
            QVERIFY(ApplyHueSaturation(buffers, hue, saturation, lightness));
            QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}),
                     (QList<int>{expected[0], expected[1], expected[2], 0xC3}));
        }
        // The reference agrees with the check table, too.
        uint8_t ref[4];
        // Running the same rows through referencePixel ties the hand-checked table to the
        // reference used on all 2^24 colours.
        referencePixel(in, ref, referenceParameter(hue), referenceParameter(saturation),
                       referenceParameter(lightness));
        QCOMPARE((QList<int>{ref[0], ref[1], ref[2]}), expected);
    }

    void everyColour_data()
    {
        QTest::addColumn<float>("hue");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("lightness");
        // Sanitizer builds look for memory and arithmetic faults, which the kernel
        // paths show with any parameters: there one set per path and extreme runs
        // (about a second each), the release build proves every set.
        QTest::addColumn<bool>("alsoUnderSanitizers");
        QTest::newRow("all kept") << -1.f << -1.f << -1.f << true;
        // The slider rows cover both ends, the neighbours of the ends, the middle and two other
        // positions. Only position 32767 also runs under sanitizers.
        for (int value : {0, 1, 16384, 32766, 32767, 4711, 23170})
            QTest::addRow("colour slider %d", value) << sliderHue(value) << -1.f << -1.f << (value == 32767);
        for (int value : {0, 1, 16384, 32766, 32767, 9999, 27183})
            QTest::addRow("saturation slider %d", value)
                << -1.f << sliderSaturation(value) << -1.f << (value == 32767);
        QTest::newRow("lightness 0.5") << -1.f << -1.f << 0.5f << false;
        QTest::newRow("lightness 2") << -1.f << -1.f << 2.f << true;
    }
    void everyColour()
    {
        QFETCH(float, hue);
        QFETCH(float, saturation);
        QFETCH(float, lightness);
        QFETCH(bool, alsoUnderSanitizers);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer macro is only defined in address-sanitized builds. There, only rows marked
        // true run.
        if (!alsoUnderSanitizers)
            QSKIP("proved in the release build");
#else
        Q_UNUSED(alsoUnderSanitizers);
#endif
        const Params p{hue, saturation, lightness};
        referenceImage(m_allColours.data(), m_expected.data(), std::size_t(1) << 24, p);
        // With every parameter kept, the reference must reproduce each pixel, including the
        // scrambled fourth byte.
        if (hue < 0 && saturation < 0 && lightness < 0) // all kept reproduces every pixel
            QVERIFY(m_expected == m_allColours);
        // Every path this processor runs, each forced through the run-time selection.
        for (KernelPath path : availableKernelPaths()) {
            QVERIFY(forceKernelPath(path) == path);
            // Filling with 0xEE before each path makes a pixel the kernel skipped show up as a
            // mismatch. Otherwise the previous path's correct output would hide it.
            std::fill(m_target.begin(), m_target.end(), 0xEE);
            PixelBuffers buffers = describe(m_allColours.data(), m_target.data(), 4096, 4096);
            QVERIFY(ApplyHueSaturation(buffers, hue, saturation, lightness));
            const QString mismatch = firstDifference(m_allColours.data(), m_target.data(), m_expected.data(),
                                                     std::size_t(1) << 24, p, path);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    void everyColourAtEditorSaturation_data()
    {
        QTest::addColumn<int>("position");
        // One row per slider position. The start position is left out because it changes nothing.
        for (int position = Adjustments::Min; position <= Adjustments::Max; ++position)
            if (position != Adjustments::Start) // the start leaves the picture alone
                QTest::addRow("position %d", position) << position;
    }
    void everyColourAtEditorSaturation()
    {
        // The editor's saturation slider gives the table route's bytes on every one of
        // the 2^24 colours at every position, on every path: the whole input of its kernel.
        QFETCH(int, position);
#ifdef __SANITIZE_ADDRESS__
        // Under sanitizers only every 25th position runs.
        if (position % 25 != 0)
            QSKIP("proved in the release build");
#endif
        // Only Sf is set, and the table route's output becomes the expected image for every path.
        // The label "shown" carries no parameters, so the position is put in front of the message.
        HslParameters p;
        p.Sf = saturationScaleFor(position);
        PixelBuffers tables = describe(m_allColours.data(), m_expected.data(), 4096, 4096);
        QVERIFY(ApplyHslByTables(tables, p));
        const Params shown{-1.f, -1.f, -1.f};
        for (KernelPath path : availableKernelPaths()) {
            QVERIFY(forceKernelPath(path) == path);
            std::fill(m_target.begin(), m_target.end(), 0xEE);
            PixelBuffers buffers = describe(m_allColours.data(), m_target.data(), 4096, 4096);
            QVERIFY(ApplySaturationScale(buffers, p.Sf, nullptr));
            const QString mismatch = firstDifference(m_allColours.data(), m_target.data(), m_expected.data(),
                                                     std::size_t(1) << 24, shown, path);
            QVERIFY2(mismatch.isEmpty(),
                     qPrintable(QStringLiteral("position %1, ").arg(position) + mismatch));
        }
    }

    void sameBytesAsTheTableRoute_data()
    {
        QTest::addColumn<float>("hue");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("lightness");
        QTest::addColumn<qint64>(
            "saturationScale"); // ApplySaturationScale's scale × 2^20; -1: not that kernel
        // 5461, 10923 and 27307 lie just below hue 1, 2 and 5 (5461 × 6 / 32767 ≈ 0.99997), near
        // the sector boundaries.
        for (int value : {0, 1, 5461, 10923, 12345, 16384, 27307, 32766, 32767})
            QTest::addRow("colour slider %d", value) << sliderHue(value) << -1.f << -1.f << qint64(-1);
        for (int value : {0, 1, 9999, 16384, 23456, 32767})
            QTest::addRow("saturation slider %d", value)
                << -1.f << sliderSaturation(value) << -1.f << qint64(-1);
        QTest::newRow("all kept") << -1.f << -1.f << -1.f << qint64(-1);
        QTest::newRow("lightness 0.8") << -1.f << -1.f << 0.8f << qint64(-1);
        QTest::newRow("lightness 1.7") << -1.f << -1.f << 1.7f << qint64(-1);
        QTest::newRow("colour, saturation, lightness") << 4.2f << 0.3f << 1.3f << qint64(-1);
        QTest::newRow("colour and lightness") << 1.1f << -1.f << 0.6f << qint64(-1);
        QTest::newRow("saturation and lightness") << -1.f << 0.9f << 3.f << qint64(-1);
        // The scales are 0, one half, 1, an arbitrary value, 3 and 2^40 units of 2^-20. The last
        // one does not fit in 32 bits.
        for (qint64 scale :
             {qint64(0), qint64(1) << 19, qint64(1) << 20, qint64(1234567), qint64(3) << 20, qint64(1) << 40})
            QTest::addRow("saturation scale %lld", scale) << -1.f << -1.f << -1.f << scale;
    }
    void sameBytesAsTheTableRoute()
    {
        // Every path gives the bytes of the table route the kernel took before, on
        // random pixels (greys and two equal channels included).
        QFETCH(float, hue);
        QFETCH(float, saturation);
        QFETCH(float, lightness);
        QFETCH(qint64, saturationScale);
        // A fixed seed makes any failing pixel reproducible.
        std::mt19937 random(31);
        const int width = 1031, height = 509; // not a multiple of any vector width
        const std::size_t count = std::size_t(width) * height;
        std::vector<uint8_t> source(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t bits = random();
            uint8_t* px = &source[4 * i];
            std::memcpy(px, &bits, 4);
            // Every 7th pixel is grey. Among the rest, every 5th copies one channel onto the next,
            // chosen by i: for example, i = 10 sets px[1] to px[2]. This exercises the tie
            // branches of the hue.
            if (i % 7 == 0)
                px[1] = px[0] = px[2]; // grey
            else if (i % 5 == 0)
                px[i % 3] = px[(i + 1) % 3]; // two channels alike
        }
        // A scale row overwrites Sf after conversion. The tables then follow that scale, and the
        // kernel compared with them is ApplySaturationScale.
        HslParameters p = ConvertHslParameters(hue, saturation, lightness);
        if (saturationScale >= 0)
            p.Sf = saturationScale;
        std::vector<uint8_t> expected(4 * count);
        PixelBuffers tables = describe(source.data(), expected.data(), width, height);
        QVERIFY(ApplyHslByTables(tables, p));
        const Params shown{hue, saturation, lightness};
        for (KernelPath path : availableKernelPaths()) {
            QVERIFY(forceKernelPath(path) == path);
            // Each path gets a fresh 0xEE target, so untouched pixels differ from the expected
            // image.
            std::vector<uint8_t> target(4 * count, 0xEE);
            PixelBuffers buffers = describe(source.data(), target.data(), width, height);
            if (saturationScale >= 0)
                QVERIFY(ApplySaturationScale(buffers, saturationScale, nullptr));
            else
                QVERIFY(ApplyHueSaturation(buffers, hue, saturation, lightness));
            const QString mismatch =
                firstDifference(source.data(), target.data(), expected.data(), count, shown, path);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    void randomPixelsRandomParametersOddSizes()
    {
        std::mt19937 random(20261212);
        std::uniform_real_distribution<float> hueDist(0.f, 6.f), unitDist(0.f, 1.f), lightDist(0.f, 3.f);
        const QList<QSize> sizes = {{1, 1}, {3, 1}, {1, 7}, {17, 5}, {333, 211}, {1021, 97}};
        for (int round = 0; round < 12; ++round) {
            // Round % 3 picks whether hue or saturation is kept, and odd rounds keep lightness, so
            // each parameter is mixed with the others.
            const Params p{round % 3 == 0 ? -1.f : hueDist(random), round % 3 == 1 ? -1.f : unitDist(random),
                           round % 2 ? -1.f : lightDist(random)};
            for (const QSize& size : sizes) {
                const std::size_t count = std::size_t(size.width()) * size.height();
                std::vector<uint8_t> source(4 * count);
                for (uint8_t& b : source)
                    b = uint8_t(random());
                for (KernelPath path : availableKernelPaths()) {
                    QVERIFY(forceKernelPath(path) == path);
                    // Sixteen 0x5A bytes after the image act as a guard. A store past the last
                    // pixel changes them.
                    std::vector<uint8_t> target(4 * count + 16, 0x5A);
                    PixelBuffers buffers =
                        describe(source.data(), target.data(), size.width(), size.height());
                    QVERIFY(ApplyHueSaturation(buffers, p.hue, p.saturation, p.lightness));
                    const QString mismatch = compareWithReference(source.data(), target.data(), count, p);
                    QVERIFY2(mismatch.isEmpty(), qPrintable(kernelPathName(path) + (": " + mismatch)));
                    QVERIFY2(
                        std::all_of(target.end() - 16, target.end(), [](uint8_t b) { return b == 0x5A; }),
                        "wrote past the end of the target");
                }
            }
        }
    }

    void bufferMemoryOffWordBoundariesGivesTheSameResult()
    {
        // Pixels at odd addresses go through another route; the bytes must not differ.
        const std::size_t count = 70001; // above the size shared between two threads
        // Copying to offset 3 puts the source off a four-byte boundary, and the second target
        // starts at offset 1. Both targets must then equal each other and the reference. The
        // return values of ApplyHueSaturation are not checked here.
        std::vector<uint8_t> aligned(4 * count), odd(4 * count + 1), oddSource(4 * count + 3);
        std::copy(m_allColours.begin() + 4 * 123457, m_allColours.begin() + 4 * (123457 + count),
                  oddSource.begin() + 3);
        for (const auto& [path, p] : pathsAndParams({Params{2.2f, -1, -1}, Params{-1, 0.6f, -1}})) {
            QVERIFY(forceKernelPath(path) == path);
            PixelBuffers a = describe(oddSource.data() + 3, aligned.data(), int(count), 1);
            PixelBuffers b = describe(oddSource.data() + 3, odd.data() + 1, int(count), 1);
            ApplyHueSaturation(a, p.hue, p.saturation, p.lightness);
            ApplyHueSaturation(b, p.hue, p.saturation, p.lightness);
            QVERIFY(std::equal(aligned.begin(), aligned.end(), odd.begin() + 1));
            const QString mismatch = compareWithReference(oddSource.data() + 3, aligned.data(), count, p);
            QVERIFY2(mismatch.isEmpty(), qPrintable(kernelPathName(path) + (": " + mismatch)));
        }
    }

    void hueSixEqualsHueZeroAndSliderStepOneIsAlmostZero()
    {
        // Uses 1/64 of all colours, 262144 pixels, as one row. It runs on the path cleanup left
        // selected.
        std::vector<uint8_t> atZero(m_allColours.size() / 64), atSix(atZero.size()), atStep(atZero.size());
        const std::size_t count = atZero.size() / 4;
        PixelBuffers b0 = describe(m_allColours.data(), atZero.data(), int(count), 1);
        PixelBuffers b6 = describe(m_allColours.data(), atSix.data(), int(count), 1);
        PixelBuffers b1 = describe(m_allColours.data(), atStep.data(), int(count), 1);
        ApplyHueSaturation(b0, 0.f, -1.f, -1.f);
        ApplyHueSaturation(b6, 6.f, -1.f, -1.f);
        // One slider step is 192 units out of 2^20 per sector. The test requires it to move no
        // byte by more than 1 from hue 0.
        ApplyHueSaturation(b1, sliderHue(1), -1.f, -1.f);
        QVERIFY(atZero == atSix);
        int largest = 0;
        for (std::size_t i = 0; i < atZero.size(); ++i)
            largest = std::max(largest, std::abs(int(atZero[i]) - int(atStep[i])));
        QVERIFY(largest <= 1);
    }

    void greyPixelsKeepTheirGreyUnderAnyHue()
    {
        // 256 grey levels, each with a different fourth byte. Setting any hue must return every
        // byte as it was.
        std::vector<uint8_t> greys, out(4 * 256);
        for (int level = 0; level < 256; ++level)
            greys.insert(greys.end(),
                         {uint8_t(level), uint8_t(level), uint8_t(level), uint8_t(level ^ 0x5A)});
        for (float hue : {0.f, 0.9f, 2.f, 3.3f, 5.5f, 6.f}) {
            PixelBuffers b = describe(greys.data(), out.data(), 16, 16);
            ApplyHueSaturation(b, hue, -1, -1);
            QVERIFY(out == greys);
        }
    }

    void parametersOutsideTheSliderRangeStaySafe()
    {
        // No caller passes these; they must neither crash nor leave the colour circle.
        uint8_t in[4] = {200, 100, 50, 9};
        // Each call builds a one-pixel buffer and returns all four output bytes. The results are
        // compared between calls, not against the reference.
        auto run = [&](float h, float s, float l) {
            uint8_t out[4];
            PixelBuffers b = describe(in, out, 1, 1);
            ApplyHueSaturation(b, h, s, l);
            return QList<int>{out[0], out[1], out[2], out[3]};
        };
        // Hues 7 and 13 must match hue 1, that is, reduced modulo 6.
        QCOMPARE(run(7.f, -1, -1), run(1.f, -1, -1)); // a hue beyond 6 wraps around
        QCOMPARE(run(13.f, -1, -1), run(1.f, -1, -1));
        QCOMPARE(run(-1, 2.f, -1), run(-1, 1.f, -1));      // saturation is at most 1
        QCOMPARE(run(-1, -1, 1e30f), run(-1, -1, 1000.f)); // lightness stops at white
        QCOMPARE(run(-1, -1, 1000.f), (QList<int>{255, 255, 255, 9}));
        // NaN in every parameter must give the same bytes as keeping everything. A hue of 1e30
        // only has to return four bytes.
        QCOMPARE(run(std::nanf(""), std::nanf(""), std::nanf("")), run(-1, -1, -1));
        QCOMPARE(run(1e30f, -1, -1).size(), 4);
    }
};

// Runs the tests without creating a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestHueSaturation)
#include "test_huesaturation.moc"
