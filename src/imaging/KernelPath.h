// Which instruction-set path the colour kernels take: chosen once from the
// processor's features, or forced with the environment variable
// PICTAVON_KERNELS (portable, avx2, avx512) for measurements and tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class KernelPath {
    Portable, // plain C++ at the compiler's baseline
    Avx2,     // x86-64 with AVX2, FMA, BMI1/2 (no AVX-512)
    Avx512,   // x86-64 with AVX-512 F, BW, DQ, VL, CD (contrast uses VBMI where the CPU has it)
};

// Every path, slowest first.
inline constexpr KernelPath kAllKernelPaths[] = {KernelPath::Portable, KernelPath::Avx2, KernelPath::Avx512};

// "portable", "avx2", "avx512".
const char* kernelPathName(KernelPath path);

// True when this processor (and the system, for the wider registers) runs the path.
bool cpuRunsKernelPath(KernelPath path);

// The paths this processor runs, slowest first.
std::vector<KernelPath> availableKernelPaths();

// The path for a request: empty means the fastest this processor runs; a known
// name the processor runs is taken as it is; a known name it lacks falls back to
// the fastest lower path it runs; an unknown name gets the fastest path. Whenever
// the request is not met, `note` receives one line saying why (else it is cleared).
KernelPath selectKernelPath(std::string_view request, std::string& note);

// The path the kernels take now. The first call selects it from PICTAVON_KERNELS
// and prints the note, if any, as one line on stderr.
KernelPath activeKernelPath();

// Makes the kernels take `wanted` through the same selection as the environment
// variable (a path the processor lacks falls back, with the note on stderr);
// returns the path now taken. Meant for tests and benchmarks: not to be called
// while a kernel runs.
KernelPath forceKernelPath(KernelPath wanted);
