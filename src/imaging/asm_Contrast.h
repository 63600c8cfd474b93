// Contrast kernel internals shared with its tests: the factor and the level table.
#pragma once

#include <cstdint>

// k = e^(v/30)/20 − 0.05f, the single-precision 0.05 widened to double.
double ContrastFactor(int32_t v);

// The 256-level table: t starts at −128k, t += k per level, 127 + t rounded half
// to even, clamped to 0 … 255. Any v gives a defined table (out-of-range and
// overflowing factors clamp).
void BuildContrastTable(int32_t v, uint8_t table[256]);
// The same table for a factor k given directly (k = 1 gives every level itself,
// k = 0 gives 127 throughout).
void BuildContrastTableForFactor(double k, uint8_t table[256]);

// ApplyContrast takes the path of activeKernelPath() (imaging/KernelPath.h).
