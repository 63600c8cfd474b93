// Contrast kernel: the level table as the contrast slider defines it, and the
// pixel loops of every path this processor runs checked byte for byte against a
// plain lookup.
#include "imaging/KernelPath.h"
#include "imaging/PixelBuffers.h"
#include "imaging/asm_Contrast.h"

#include <QtTest>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// The table straight from the definition: k = e^(v/30)/20 − (double)0.05f,
// t = −128k, then per level t += k, round half to even, + 127, clamp.
std::vector<int> referenceTable(int v)
{
    // double(0.05f) is the single-precision 0.05 widened, slightly above 0.05, so the factor at v
    // = 0 is just below zero. At v = 50: e^(5/3)/20 − 0.05 ≈ 0.2147.
    const double k = std::exp(double(v) / 30.0) / 20.0 - double(0.05f);
    std::vector<int> table(256);
    double t = -128.0 * k;
    // t is built by repeated addition from −128k, so level i carries (i − 127)·k with the same
    // summation error as the table under test.
    for (int i = 0; i < 256; ++i) {
        t += k;
        // std::round sends halves away from zero. The next line replaces exact halves with the
        // nearest even integer, so 2.5 gives 2 and 1.5 gives 2.
        double n = std::round(t);
        if (std::fabs(t - std::trunc(t)) == 0.5)
            n = 2.0 * std::round(t / 2.0);
        // Levels are clamped to a byte: v = 100 at level 0 gives about −172, stored as 0.
        table[i] = std::clamp(int(n) + 127, 0, 255);
    }
    return table;
}

// Source and target of one kernel run, with guard bytes after the target and the
// source placed off any vector alignment.
struct Run {
    // The source store is 3 bytes longer so the pixels begin at offset 3. The target store is
    // kGuard bytes longer, filled with 0xA5.
    std::vector<uint8_t> sourceStore, targetStore;
    PixelBuffers buffers;
    static constexpr int kGuard = 67;

    Run(int width, int height, const std::vector<uint8_t>& pixels)
    {
        const std::size_t bytes = std::size_t(4) * width * height;
        sourceStore.assign(bytes + 3, 0);
        // pixels must hold at least 4·width·height bytes; only that many are copied.
        std::copy(pixels.begin(), pixels.begin() + bytes, sourceStore.begin() + 3);
        targetStore.assign(bytes + kGuard, 0xA5);
        BufferDesc d;
        d.bmWidth = width;
        d.bmHeight = height;
        d.bmWidthBytes = 4 * width;
        d.bmPlanes = 1;
        d.bmBitsPixel = 32;
        buffers.Source = d;
        buffers.Target = d;
        buffers.Source.bmBits = sourceStore.data() + 3;
        buffers.Target.bmBits = targetStore.data();
    }
    const uint8_t* source() const { return sourceStore.data() + 3; }
    const uint8_t* target() const { return targetStore.data(); }
    // True only when every guard byte after the target still reads 0xA5.
    bool guardIntact() const
    {
        return std::all_of(targetStore.end() - kGuard, targetStore.end(),
                           [](uint8_t b) { return b == 0xA5; });
    }
};

// Pixels whose three colour bytes run through every level, fourth bytes random.
std::vector<uint8_t> allLevelPixels(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // Since 37 is odd, i·37 + i/256 is a permutation of all 256 levels within each aligned
        // block of 256 pixels, as are the blue and green bytes.
        pixels[4 * i] = uint8_t(i);
        pixels[4 * i + 1] = uint8_t(255 - i % 256);
        pixels[4 * i + 2] = uint8_t(i * 37 + i / 256);
        pixels[4 * i + 3] = uint8_t(random());
    }
    return pixels;
}

} // namespace

// This registration lets KernelPath serve as a data column and be read with QFETCH.
Q_DECLARE_METATYPE(KernelPath)

// Makes the kernels take `path` through the run-time selection, or skips the
// row when this processor lacks it.
#define forcePathOrSkip(path)                                                                                \
    do {                                                                                                     \
        if (!cpuRunsKernelPath(path))                                                                        \
            QSKIP("this processor lacks the path");                                                          \
        QVERIFY(forceKernelPath(path) == path);                                                              \
        QVERIFY(activeKernelPath() == path);                                                                 \
    } while (false)

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    // The selection is restored after every row, so a path forced for one row does not carry over
    // into the next.
    void cleanup() { forceKernelPath(KernelPath::Avx512); } // the fastest this processor runs

    void factor_data()
    {
        QTest::addColumn<int>("v");
        QTest::addColumn<double>("k");
        // The expected factors are rounded to four places. v = 91 gives e^(91/30)/20 − 0.05 ≈
        // 0.9883 and v = 92 gives ≈ 1.0235, so 92 is the first setting steeper than identity.
        QTest::newRow("30 almost flat") << 30 << 0.0859;
        QTest::newRow("50 start value") << 50 << 0.2147;
        QTest::newRow("71") << 71 << 0.4831;
        QTest::newRow("72") << 72 << 0.5012;
        QTest::newRow("91 just below 1") << 91 << 0.9883;
        QTest::newRow("92 just above 1") << 92 << 1.0235;
        QTest::newRow("100 maximum") << 100 << 1.3516;
    }
    void factor()
    {
        QFETCH(int, v);
        QFETCH(double, k);
        // Rounding to four decimals first lets an exact comparison against the listed values work.
        QCOMPARE(std::round(ContrastFactor(v) * 10000.0) / 10000.0, k);
    }

    void factorAtZeroIsTinyNegativeNotZero()
    {
        // The subtracted constant is the single-precision 0.05, not the double one.
        QCOMPARE(ContrastFactor(0), 0.05 - 0.0500000007450580596923828125);
        QVERIFY(ContrastFactor(0) < 0.0);
    }

    void checkRows_data()
    {
        QTest::addColumn<KernelPath>("path");
        QTest::addColumn<int>("v");
        QTest::addColumn<QList<int>>("expected"); // levels 0, 64, 100, 127, 128, 150, 200, 255
        const std::pair<int, QList<int>> rows[] = {
            {0, {127, 127, 127, 127, 127, 127, 127, 127}},
            {50, {100, 113, 121, 127, 127, 132, 143, 154}},
            {90, {6, 67, 101, 127, 128, 149, 197, 249}},
            {100, {0, 42, 91, 127, 128, 158, 226, 255}},
        };
        // Each row of levels is crossed with every path; rows for paths this processor lacks are
        // skipped.
        for (KernelPath path : kAllKernelPaths)
            for (const auto& [v, expected] : rows)
                QTest::addRow("%s, %d", kernelPathName(path), v) << path << v << expected;
    }
    void checkRows()
    {
        QFETCH(KernelPath, path);
        QFETCH(int, v);
        QFETCH(QList<int>, expected);
        forcePathOrSkip(path);
        const int levels[8] = {0, 64, 100, 127, 128, 150, 200, 255};
        // Through the kernel: each level as a pixel (blue, green and red alike).
        std::vector<uint8_t> pixels;
        for (int level : levels)
            pixels.insert(pixels.end(), {uint8_t(level), uint8_t(level), uint8_t(level), 0x5C});
        Run run(8, 1, pixels);
        QVERIFY(ApplyContrast(run.buffers, v));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(int(run.target()[4 * i]), expected[i]);
            QCOMPARE(int(run.target()[4 * i + 1]), expected[i]);
            QCOMPARE(int(run.target()[4 * i + 2]), expected[i]);
            QCOMPARE(int(run.target()[4 * i + 3]), 0x5C);
        }
    }

    void tableEdges()
    {
        uint8_t table[256];
        // At v = 100 (k ≈ 1.3516), level 33 gives −127.05, which rounds to −127 and becomes 0,
        // while level 34 becomes 1. Level 221 gives 254 and level 222 clips to 255.
        BuildContrastTable(100, table);
        for (int i = 0; i <= 33; ++i)
            QCOMPARE(int(table[i]), 0);
        QVERIFY(table[34] > 0);
        for (int i = 222; i < 256; ++i)
            QCOMPARE(int(table[i]), 255);
        QVERIFY(table[221] < 255);
        // The factor crosses 0.5 between 71 (0.4831) and 72 (0.5012), so level 128's t rounds to 0
        // in the first case and to 1 in the second.
        BuildContrastTable(71, table);
        QCOMPARE(int(table[128]), 127);
        BuildContrastTable(72, table);
        QCOMPARE(int(table[128]), 128);
        // Level 127 gives t ≈ 0 at any factor, so the middle grey stays 127 even just outside the
        // slider range.
        for (int v = -5; v <= 105; ++v) {
            BuildContrastTable(v, table);
            QCOMPARE(int(table[127]), 127);
        }
    }

    void outOfRangeValuesGiveDefinedTables()
    {
        // Only 0 … 100 come from the slider; anything else must still give a sane table.
        uint8_t table[256];
        // Only the middle level is checked for these values, and for INT32_MAX also the two ends
        // as for the steepest table.
        for (int v : {-1000000, -300, 101, 1000, 30000, INT32_MAX, INT32_MIN}) {
            BuildContrastTable(v, table);
            QCOMPARE(int(table[127]), 127);
        }
        BuildContrastTable(INT32_MAX, table);
        QCOMPARE(int(table[0]), 0);
        QCOMPARE(int(table[255]), 255);
    }

    void everyLevelEverySliderValueEverySize_data()
    {
        QTest::addColumn<KernelPath>("path");
        for (KernelPath path : kAllKernelPaths)
            QTest::newRow(kernelPathName(path)) << path;
    }
    void everyLevelEverySliderValueEverySize()
    {
        QFETCH(KernelPath, path);
        forcePathOrSkip(path);
        // Widths and heights around vector lengths, odd sizes, 1 × 1, and a buffer
        // large enough to be shared between two threads.
        const QList<QSize> sizes = {{1, 1},  {1, 2},  {2, 1},   {3, 5},    {15, 1},  {16, 1},
                                    {17, 1}, {31, 3}, {33, 17}, {256, 1},  {257, 3}, {1, 1023},
                                    {4, 4},  {64, 4}, {65, 7},  {613, 509}};
        for (const QSize& size : sizes) {
            const std::size_t count = std::size_t(size.width()) * size.height();
            // Seeding with the pixel count gives each size its own fourth bytes.
            const std::vector<uint8_t> pixels = allLevelPixels(count, unsigned(count));
            // Every slider value, and values beyond it whose steeper or falling
            // tables a fast path may handle in another way.
            std::vector<int> values{-3000, -90, -1, 101, 111, 112, 150, 200, 300};
            // All slider values 0 to 100 are added to the out-of-range ones, and every one is
            // compared against the same definition.
            for (int v = 0; v <= 100; ++v)
                values.push_back(v);
            for (int v : values) {
                const std::vector<int> table = referenceTable(v);
                Run run(size.width(), size.height(), pixels);
                QVERIFY(ApplyContrast(run.buffers, v));
                for (std::size_t i = 0; i < 4 * count; ++i) {
                    // Every fourth byte (index % 4 == 3) must be the source byte, and every colour
                    // byte must be its table entry.
                    const int expected = (i % 4 == 3) ? pixels[i] : table[pixels[i]];
                    if (run.target()[i] != expected)
                        QFAIL(qPrintable(QStringLiteral("%1×%2, v %3, byte %4: %5 instead of %6")
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(v)
                                             .arg(i)
                                             .arg(run.target()[i])
                                             .arg(expected)));
                }
                // Any write past the target's last pixel lands in the guard and fails here.
                QVERIFY2(run.guardIntact(), "wrote past the end of the target");
                // The kernel must read the source without changing it.
                QVERIFY(std::equal(pixels.begin(), pixels.begin() + 4 * count, run.source()));
            }
        }
    }

    // The target is written from the unchanged source on each call, so 50 then 92 must equal 92
    // alone, and repeating 92 must change nothing.
    void repeatedCallsDoNotCompound()
    {
        const std::vector<uint8_t> pixels = allLevelPixels(1000, 7);
        Run once(1000, 1, pixels), twice(1000, 1, pixels);
        QVERIFY(ApplyContrast(once.buffers, 92));
        QVERIFY(ApplyContrast(twice.buffers, 50));
        QVERIFY(ApplyContrast(twice.buffers, 92));
        QVERIFY(std::equal(once.target(), once.target() + 4000, twice.target()));
        QVERIFY(ApplyContrast(twice.buffers, 92));
        QVERIFY(std::equal(once.target(), once.target() + 4000, twice.target()));
    }

    void zeroTurnsEveryPixelGrey127()
    {
        const std::vector<uint8_t> pixels = allLevelPixels(300, 3);
        // 20 × 15 = 300 pixels, matching the pixels generated above.
        Run run(20, 15, pixels);
        QVERIFY(ApplyContrast(run.buffers, 0));
        for (int i = 0; i < 300; ++i) {
            QCOMPARE(int(run.target()[4 * i]), 127);
            QCOMPARE(int(run.target()[4 * i + 1]), 127);
            QCOMPARE(int(run.target()[4 * i + 2]), 127);
            QCOMPARE(run.target()[4 * i + 3], pixels[4 * i + 3]);
        }
    }
};

QTEST_GUILESS_MAIN(TestContrast)
#include "test_contrast.moc"
