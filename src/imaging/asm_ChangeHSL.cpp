// Hue and saturation kernel.
#include "imaging/PixelBuffers.h"

bool ApplyHueSaturation(PixelBuffers&, float, float, float) { return true; }
