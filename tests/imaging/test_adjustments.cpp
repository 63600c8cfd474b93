// The three slider adjustments together: the start positions leave every byte
// as it is, every setting matches a plain transcription of the rules (tint,
// then contrast, then saturation), and each slider moves its way only.
#include "imaging/Adjustments.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// U is the fixed-point one of the saturation reference, 2^20 = 1048576, so the `>> 20` on the
// final conversion divides by exactly U.
constexpr int64_t U = int64_t(1) << 20;

// ---- the reference: plain loops, written from the rules, sharing no code

uint8_t referenceLevel(int i, double slope)
{
    // 127 + (i − 127) × slope, accumulated level by level from −128 × slope
    // and rounded half to even, as the contrast table is defined.
    double t = -128.0 * slope;
    // The loop adds slope i + 1 times, giving (i − 127) × slope with the same summation error as a
    // table built step by step; for example, slope 1 and i = 0 gives t = −127 and level 0.
    for (int j = 0; j <= i; ++j)
        t += slope;
    // nearbyint rounds half to even in the default rounding mode. The clamp comes before the cast
    // so steep slopes saturate instead of wrapping: slope 2 at i = 255 gives 383, stored as 255.
    const double level = std::nearbyint(t) + 127.0;
    return uint8_t(std::clamp(level, 0.0, 255.0));
}

// Up to 50 the slope rises linearly from 0 to 1, and above 50 it doubles over the last 50 steps.
// Both branches give 1 at p = 50, 75 gives about 1.414, and 100 gives 2.
double referenceSlope(int p)
{
    return p <= 50 ? p / 50.0 : std::pow(2.0, (p - 50) / 50.0);
}

// lround rounds halves away from zero and the result is clamped before narrowing: 255 × 1.25 =
// 318.75 becomes 319 and then 255.
int referenceTint(int value, double gain)
{
    return int(std::clamp<long>(std::lround(value * gain), 0, 255));
}

// One pixel (bytes blue, green, red, fourth) at (contrast, colour, saturation).
void referencePixel(const uint8_t* in, uint8_t* out, int contrast, int colour, int saturation)
{
    // t runs from −1 at colour 0 to +1 at colour 100. Red is multiplied by 1 + 0.25t and blue by 1
    // − 0.25t, so at 100 red is ×1.25 and blue ×0.75, while green only gets contrast.
    const double t = (colour - 50) / 50.0;
    const double slope = referenceSlope(contrast);
    // Bytes are in the order blue, green, red. Tint is applied before the contrast level, as the
    // rules require.
    int c[3] = {referenceLevel(referenceTint(in[0], 1.0 - 0.25 * t), slope), referenceLevel(in[1], slope),
                referenceLevel(referenceTint(in[2], 1.0 + 0.25 * t), slope)};
    // At saturation 50 the HSL round trip is skipped entirely, so the output is exactly the tinted
    // and contrasted levels.
    if (saturation != 50) {
        // f runs from 0 to 1 below 50 and from 1 to 2 above it. For example, saturation 30 gives f
        // = 0.6, so scale = llround(629145.6) = 629146.
        const double f = saturation <= 50 ? saturation / 50.0 : 1.0 + (saturation - 50) / 50.0;
        const int64_t scale = std::llround(f * double(U));
        const int64_t mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
        const int64_t sum = mx + mn, d = mx - mn;
        // This is the HSL saturation denominator. For max 200 and min 50, sum is 250, den is 250,
        // and S = 150·U/250 = 0.6U. den is 0 only for pure black or pure white, where S is forced
        // to 0.
        const int64_t den = sum < 255 ? sum : 510 - sum;
        int64_t S = den == 0 ? 0 : d * U / den;
        // The scaled saturation is capped at U (1.0), so doubling an already strong colour cannot
        // overshoot.
        S = std::min(U, S * scale / U);
        // L is sum/510 in units of U, capped at U; 255 + 255 gives exactly U.
        const int64_t L = std::min(U, sum * (U / 2) / 255);
        int64_t o[3] = {L, L, L};
        if (S != 0) {
            // m1 and m2 are the low and high channel values of the HSL-to-RGB conversion, with m2
            // = 2L − m1 so that their mean is L.
            const int64_t m1 = L < U / 2 ? (U - S) * L / U : L - (U - L) * S / U;
            const int64_t m2 = 2 * L - m1;
            int64_t h;
            // d is nonzero here, because S != 0 only when d > 0.
            auto q = [&](int64_t x) { return x * U / d; }; // truncated toward zero
            // Hue is measured in sixths of a turn times U: blue maximum centres on U, green on 3U
            // and red on 5U. When two channels tie for maximum, the order of these tests decides
            // which branch applies.
            if (c[0] == mx && c[1] != mx)
                h = U + q(c[1] - c[2]);
            else if (c[1] == mx && c[2] != mx)
                h = 3 * U + q(c[2] - c[0]);
            else
                h = 5 * U + q(c[0] - c[1]);
            // h reaches 6U only with red at maximum and c0 − c1 = d. It wraps to 0 so that k stays
            // within the six rows.
            if (h == 6 * U)
                h = 0;
            // k is the sector 0 to 5 and fr the fraction within it. Even sectors use U − fr so
            // that the middle channel moves the right way across each sector.
            const int64_t k = h / U;
            int64_t fr = h - k * U;
            if (k % 2 == 0)
                fr = U - fr;
            const int64_t mid = m1 + fr * (m2 - m1) / U;
            // Each row lists (blue, green, red) for one hue sector.
            const int64_t rows[6][3] = {{m2, m1, mid}, {m2, mid, m1}, {mid, m2, m1},
                                        {m1, m2, mid}, {m1, mid, m2}, {mid, m1, m2}};
            std::copy(rows[k], rows[k] + 3, o);
        }
        // Each channel is converted back to bytes as 255·o/U, rounded half up by adding U/2, and
        // capped at 255 so that o = U cannot yield 256.
        for (int i = 0; i < 3; ++i)
            c[i] = int(std::min<int64_t>(255, (255 * o[i] + U / 2) >> 20));
    }
    out[0] = uint8_t(c[0]);
    out[1] = uint8_t(c[1]);
    out[2] = uint8_t(c[2]);
    // The fourth byte is copied unchanged at every setting.
    out[3] = in[3];
}

// ---- fixtures

std::vector<uint8_t> randomPixels(std::size_t count, unsigned seed)
{
    // A fixed seed makes every failing pixel reappear on the next run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(4 * count);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Run wraps one pixel row. The target is prefilled with 0xAB so any byte the kernel leaves
// unwritten shows up as a difference.
struct Run {
    std::vector<uint8_t> source, target;
    PixelBuffers buffers;
    explicit Run(const std::vector<uint8_t>& pixels) : source(pixels), target(pixels.size(), 0xAB)
    {
        BufferDesc d;
        // The whole pixel vector is laid out as one row, 4 bytes per pixel with no padding.
        d.bmWidth = int32_t(pixels.size() / 4);
        d.bmHeight = 1;
        d.bmWidthBytes = d.bmWidth * 4;
        d.bmPlanes = 1;
        d.bmBitsPixel = 32;
        buffers.Source = d;
        buffers.Target = d;
        // bmBits point into the vectors, so the buffers are valid only while this Run is alive.
        buffers.Source.bmBits = source.data();
        buffers.Target.bmBits = target.data();
    }
};

// Each call builds a fresh Run from the given pixels, so no call sees the result of an earlier
// one.
std::vector<uint8_t> applied(const std::vector<uint8_t>& pixels, int contrast, int colour, int saturation)
{
    Run run(pixels);
    Adjustments a;
    a.contrast = contrast;
    a.colour = colour;
    a.saturation = saturation;
    ApplyAdjustments(run.buffers, a);
    return run.target;
}

// chroma is the spread of the three colour bytes, and 0 means grey.
int chroma(const uint8_t* p)
{
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

} // namespace

class TestAdjustments : public QObject
{
    Q_OBJECT
private slots:
    void startPositionsLeaveEveryByte();
    void settingsMatchTheReference_data();
    void settingsMatchTheReference();
    void eachSliderMovesItsWay_data();
    void eachSliderMovesItsWay();
    void endsGiveGrey();
};

void TestAdjustments::startPositionsLeaveEveryByte()
{
    // All three at 50: the picture as taken, the fourth byte included.
    const std::vector<uint8_t> pixels = randomPixels(300000, 1);
    // The comparison covers the whole vector, so a changed fourth byte also fails.
    QVERIFY(applied(pixels, 50, 50, 50) == pixels);
    // Source and target in one memory, as the editor's working picture may be.
    Run run(pixels);
    // This aliases target and source to check the in-place case. It relies on a default
    // Adjustments leaving every byte as it is.
    run.buffers.Target.bmBits = run.buffers.Source.bmBits;
    QVERIFY(ApplyAdjustments(run.buffers, Adjustments()));
    QVERIFY(run.source == pixels);
}

void TestAdjustments::settingsMatchTheReference_data()
{
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("saturation");
    QTest::newRow("contrast 0") << 0 << 50 << 50;
    QTest::newRow("contrast 25") << 25 << 50 << 50;
    QTest::newRow("contrast 80") << 80 << 50 << 50;
    QTest::newRow("contrast 100") << 100 << 50 << 50;
    QTest::newRow("colour 0") << 50 << 0 << 50;
    QTest::newRow("colour 73") << 50 << 73 << 50;
    QTest::newRow("saturation 0") << 50 << 50 << 0;
    QTest::newRow("saturation 30") << 50 << 50 << 30;
    QTest::newRow("saturation 100") << 50 << 50 << 100;
    QTest::newRow("contrast and colour") << 70 << 30 << 50;
    QTest::newRow("contrast and saturation") << 35 << 50 << 85;
    QTest::newRow("colour and saturation") << 50 << 90 << 20;
    QTest::newRow("all three") << 90 << 10 << 75;
    QTest::newRow("all three at the ends") << 100 << 100 << 100;
    QTest::newRow("one step from the start each") << 51 << 49 << 51;
}

void TestAdjustments::settingsMatchTheReference()
{
    QFETCH(int, contrast);
    QFETCH(int, colour);
    QFETCH(int, saturation);
    // Random pixels plus every grey level, on two cores as the editor runs it.
    std::vector<uint8_t> pixels =
        randomPixels(200000, unsigned(contrast * 10000 + colour * 100 + saturation));
    // 256 greys are appended, one at every level, so the d = 0 path is exercised at each level.
    // Their fourth byte is 0x7F.
    for (int g = 0; g < 256; ++g)
        pixels.insert(pixels.end(), {uint8_t(g), uint8_t(g), uint8_t(g), 0x7F});
    const std::vector<uint8_t> got = applied(pixels, contrast, colour, saturation);
    // The test stops at the first differing pixel and prints its input, its output and the
    // expected bytes.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        uint8_t expected[4];
        referencePixel(&pixels[i], expected, contrast, colour, saturation);
        if (std::memcmp(expected, &got[i], 4) != 0)
            QFAIL(qPrintable(QStringLiteral("pixel %1 (%2, %3, %4): got (%5, %6, %7), expected (%8, %9, %10)")
                                 .arg(i / 4)
                                 .arg(pixels[i])
                                 .arg(pixels[i + 1])
                                 .arg(pixels[i + 2])
                                 .arg(got[i])
                                 .arg(got[i + 1])
                                 .arg(got[i + 2])
                                 .arg(expected[0])
                                 .arg(expected[1])
                                 .arg(expected[2])));
    }
}

void TestAdjustments::eachSliderMovesItsWay_data()
{
    QTest::addColumn<int>("slider"); // 0 contrast, 1 colour, 2 saturation
    QTest::newRow("Kontrast: spread of the levels grows") << 0;
    QTest::newRow("Farbe: red grows against blue") << 1;
    QTest::newRow("Sättigung: distance from grey grows") << 2;
}

void TestAdjustments::eachSliderMovesItsWay()
{
    // Over every step from 0 to 100, each of a few colours moves one way only.
    QFETCH(int, slider);
    // These are seven colours of four bytes each (blue, green, red, fourth), for example 200, 100,
    // 50, 0 as the first.
    const std::vector<uint8_t> colours = {200, 100, 50,  0,  40,  90, 160, 60,  0,   0, 30, 30,  200, 0,
                                          255, 0,   250, 10, 128, 0,  20,  220, 240, 0, 60, 180, 70,  0};
    // INT_MIN as the start makes the first step always pass.
    std::vector<int> last(colours.size() / 4, INT_MIN);
    for (int p = 0; p <= 100; ++p) {
        const std::vector<uint8_t> out =
            applied(colours, slider == 0 ? p : 50, slider == 1 ? p : 50, slider == 2 ? p : 50);
        for (std::size_t i = 0; i < last.size(); ++i) {
            const uint8_t* px = &out[4 * i];
            int measure;
            if (slider == 0) // the distance of each channel from the middle grey
                measure = std::abs(px[0] - 127) + std::abs(px[1] - 127) + std::abs(px[2] - 127);
            else if (slider == 1)
                measure = int(px[2]) - int(px[0]);
            else
                measure = chroma(px);
            // Equal measures pass, so each must never fall from one step to the next but may stay
            // flat.
            QVERIFY2(measure >= last[i], qPrintable(QStringLiteral("colour %1 at %2").arg(i).arg(p)));
            last[i] = measure;
        }
    }
}

void TestAdjustments::endsGiveGrey()
{
    // Kontrast at 0 is one flat grey; Sättigung at 0 leaves only greys.
    const std::vector<uint8_t> pixels = randomPixels(10000, 7);
    // At contrast 0 the slope is 0, so every t stays 0 and every level maps to 127.
    const std::vector<uint8_t> flat = applied(pixels, 0, 50, 50);
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        QCOMPARE(int(flat[i]), 127);
        QCOMPARE(int(flat[i + 1]), 127);
        QCOMPARE(int(flat[i + 2]), 127);
        QCOMPARE(flat[i + 3], pixels[i + 3]);
    }
    // At saturation 0 the scale is 0, so S is 0 and all three channels become L.
    const std::vector<uint8_t> grey = applied(pixels, 50, 50, 0);
    for (std::size_t i = 0; i < grey.size(); i += 4)
        QCOMPARE(chroma(&grey[i]), 0);
}

QTEST_GUILESS_MAIN(TestAdjustments)
#include "test_adjustments.moc"
