// Hue and saturation kernel internals shared with its tests and benchmark: the
// parameter conversion and the table route.
#pragma once

#include <cstdint>

struct PixelBuffers;

// Fixed point of the kernel: 2^20 stands for 1.0.
inline constexpr int64_t kHslUnit = int64_t(1) << 20;

// The three parameters as the pixel loop uses them; below 0 means keep the pixel's own value.
struct HslParameters {
    int64_t H = -1;  // hue, 0 … 6 × 2^20 (a hue beyond the full circle wraps around)
    int64_t S = -1;  // saturation, 0 … 2^20 (more is limited to 2^20)
    int64_t Lf = -1; // lightness factor × 2^20, limited to 2^40 (far beyond any visible difference)
    // Scale of the pixel's own saturation × 2^20 (used only while S keeps the
    // pixel's own): 2^20 leaves it, 0 makes grey, the result is limited to 2^20.
    int64_t Sf = -1;
};

// p ≥ 0 becomes p × 2^20 rounded half to even; a negative p becomes p rounded the
// same way (−1 stays −1, −0.25 becomes 0). NaN means keep.
HslParameters ConvertHslParameters(float Hue, float Saturation, float LightnessFactor);

// The kernel's earlier route on the baseline instruction set: 64K-entry tables of
// bounds or finished pixels built from the parameters, one load per pixel. Gives
// the same bytes as ApplyHueSaturation (and ApplySaturationScale with Sf set,
// without channel tables); kept as the yardstick for every path.
bool ApplyHslByTables(PixelBuffers& buffers, const HslParameters& p);
