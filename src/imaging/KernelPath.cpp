// Run-time choice of the kernels' instruction-set path.
#include "imaging/KernelPath.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Defined only for x86-64 builds with GCC or Clang; on any other build, only the portable path
// counts as runnable.
#define PICTAVON_X86_PATHS 1
#endif

namespace
{

// active holds the chosen path as an int, or kUnset before the first selection. Relaxed ordering
// is used because the value is the only thing shared.
constexpr int kUnset = -1;
std::atomic<int> active{kUnset};

bool parsePath(std::string_view name, KernelPath& path)
{
    // Needs an exact match with a path's name. On no match, `path` is left as it was.
    for (KernelPath p : kAllKernelPaths) {
        if (name == kernelPathName(p)) {
            path = p;
            return true;
        }
    }
    return false;
}

// kAllKernelPaths runs slowest first, so the last runnable path in the loop wins.
KernelPath fastestAvailable()
{
    KernelPath best = KernelPath::Portable;
    for (KernelPath p : kAllKernelPaths)
        if (cpuRunsKernelPath(p))
            best = p;
    return best;
}

KernelPath select(std::string_view request)
{
    std::string note;
    const KernelPath path = selectKernelPath(request, note);
    if (!note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());
    active.store(int(path), std::memory_order_relaxed);
    return path;
}

} // namespace

const char* kernelPathName(KernelPath path)
{
    switch (path) {
    case KernelPath::Avx2:
        return "avx2";
    case KernelPath::Avx512:
        return "avx512";
    case KernelPath::Portable:
        break;
    }
    return "portable";
}

// The feature checks run once, through the function-local statics. AVX-512 also requires every
// AVX2 feature.
bool cpuRunsKernelPath(KernelPath path)
{
#ifdef PICTAVON_X86_PATHS
    // __builtin_cpu_supports also checks that the system saves the wide registers.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("popcnt");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd");
    switch (path) {
    case KernelPath::Portable:
        return true;
    case KernelPath::Avx2:
        return avx2;
    case KernelPath::Avx512:
        return avx512;
    }
    // Reached only for a value outside the enum's three members.
    return false;
#else
    return path == KernelPath::Portable;
#endif
}

std::vector<KernelPath> availableKernelPaths()
{
    std::vector<KernelPath> paths;
    for (KernelPath p : kAllKernelPaths)
        if (cpuRunsKernelPath(p))
            paths.push_back(p);
    return paths;
}

KernelPath selectKernelPath(std::string_view request, std::string& note)
{
    note.clear();
    if (request.empty())
        return fastestAvailable();
    KernelPath wanted;
    if (!parsePath(request, wanted)) {
        const KernelPath path = fastestAvailable();
        note = "PICTAVON_KERNELS: \"" + std::string(request) +
               "\" is not one of portable, avx2, avx512; using " + kernelPathName(path);
        return path;
    }
    // The path steps down one member at a time until it can run: an Avx512 request on an AVX2-only
    // processor ends at Avx2.
    KernelPath path = wanted;
    while (!cpuRunsKernelPath(path))
        path = KernelPath(int(path) - 1); // Portable always runs
    if (path != wanted)
        note = std::string("PICTAVON_KERNELS: ") + kernelPathName(wanted) +
               " requested, but this processor lacks it; using " + kernelPathName(path);
    return path;
}

KernelPath activeKernelPath()
{
    const int path = active.load(std::memory_order_relaxed);
    if (path != kUnset)
        return KernelPath(path);
    // The environment is read at most once, under thread-safe static initialisation. If
    // forceKernelPath has already stored a path, the early return above skips this, so the
    // variable is never read.
    static const KernelPath first = [] {
        const char* request = std::getenv("PICTAVON_KERNELS");
        return select(request ? request : "");
    }();
    (void)first;
    return KernelPath(active.load(std::memory_order_relaxed));
}

KernelPath forceKernelPath(KernelPath wanted)
{
    // Going through the name reuses the selection's fallback and its stderr note.
    return select(kernelPathName(wanted));
}
