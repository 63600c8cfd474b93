// Contrast kernel.
#include "imaging/PixelBuffers.h"

bool ApplyContrast(PixelBuffers&, int32_t) { return true; }
