// Pixel buffers: reading pictures into 32-bit buffers and showing buffers as pictures.
#include "imaging/PixelBuffers.h"

bool PictureToBuffers(Picture&, PixelBuffers&, ByteStorage&, ByteStorage&) { return false; }

bool BufferToPicture(PictureHolder&, const BufferDesc&, bool, const std::function<void(const QString&)>&)
{
    return false;
}
