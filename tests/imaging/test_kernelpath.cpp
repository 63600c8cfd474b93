// Kernel path selection: the environment variable on first use, forcing a path
// from code, and the fallback (with its note) for a path the processor lacks.
#include "imaging/KernelPath.h"

#include <QtTest>

Q_DECLARE_METATYPE(KernelPath)

namespace
{

// The fastest path at or below `wanted` that this processor runs.
KernelPath runnableAtOrBelow(KernelPath wanted)
{
    KernelPath path = KernelPath::Portable;
    for (KernelPath p : availableKernelPaths())
        if (int(p) <= int(wanted))
            path = p;
    return path;
}

} // namespace

class TestKernelPath : public QObject
{
    Q_OBJECT

private slots:
    void environmentVariablePicksThePathOnFirstUse()
    {
        // Runs first: nothing has chosen a path in this process yet.
        qputenv("PICTAVON_KERNELS", "portable");
        QVERIFY(activeKernelPath() == KernelPath::Portable);
        qputenv("PICTAVON_KERNELS", "avx512"); // read once only
        QVERIFY(activeKernelPath() == KernelPath::Portable);
        qunsetenv("PICTAVON_KERNELS");
    }

    void portableAlwaysRuns()
    {
        QVERIFY(cpuRunsKernelPath(KernelPath::Portable));
        QVERIFY(availableKernelPaths().front() == KernelPath::Portable);
        // A wider path implies the narrower ones.
        if (cpuRunsKernelPath(KernelPath::Avx512))
            QVERIFY(cpuRunsKernelPath(KernelPath::Avx2));
    }

    void requests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<KernelPath>("wanted"); // what the request asks for
        QTest::addColumn<bool>("known");
        const KernelPath fastest = availableKernelPaths().back();
        QTest::newRow("none: the fastest") << QString() << fastest << true;
        QTest::newRow("portable") << "portable" << KernelPath::Portable << true;
        QTest::newRow("avx2") << "avx2" << KernelPath::Avx2 << true;
        QTest::newRow("avx512") << "avx512" << KernelPath::Avx512 << true;
        QTest::newRow("unknown name: the fastest") << "sse9" << fastest << false;
        QTest::newRow("names are lower case") << "AVX2" << fastest << false;
    }
    void requests()
    {
        QFETCH(QString, request);
        QFETCH(KernelPath, wanted);
        QFETCH(bool, known);
        const QByteArray name = request.toUtf8();
        const KernelPath expected = runnableAtOrBelow(wanted);
        std::string note = "left over";
        const KernelPath path = selectKernelPath(std::string_view(name.constData(), name.size()), note);
        QCOMPARE(kernelPathName(path), kernelPathName(expected));
        QVERIFY(cpuRunsKernelPath(path));
        if (known && expected == wanted) {
            QVERIFY2(note.empty(), note.c_str());
        } else {
            // One line that names the request and the path taken instead.
            QVERIFY(!note.empty());
            QVERIFY(note.find('\n') == std::string::npos);
            QVERIFY2(note.find(known ? kernelPathName(wanted) : name.constData()) != std::string::npos,
                     note.c_str());
            QVERIFY2(note.find(std::string("using ") + kernelPathName(path)) != std::string::npos,
                     note.c_str());
        }
    }

    void forcingFromCodeUsesTheSameSelection()
    {
        for (KernelPath wanted : kAllKernelPaths) {
            const KernelPath taken = forceKernelPath(wanted);
            QCOMPARE(kernelPathName(taken), kernelPathName(runnableAtOrBelow(wanted)));
            QCOMPARE(kernelPathName(activeKernelPath()), kernelPathName(taken));
        }
    }
};

QTEST_GUILESS_MAIN(TestKernelPath)
#include "test_kernelpath.moc"
