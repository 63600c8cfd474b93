// Pixel buffers: reading pictures into 32-bit buffers and showing buffers as pictures.
#include "imaging/PixelBuffers.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian byte order");

namespace
{

constexpr int64_t kMaxConvertedPixels = int64_t(1) << 28; // 1 GiB of 32-bit pixels

// The description of a picture that is a 32-bit pixel store with addressable
// memory: a raster QImage in RGB32/ARGB32 (bytes blue, green, red, fourth on
// little-endian) with unpadded rows. Its memory runs top-down. For any other
// picture bmBits stays null.
struct StoreInfo {
    int width = 0;
    int height = 0;
    const uint8_t* bits = nullptr;
};

StoreInfo describeStore(const Picture& picture)
{
    StoreInfo info;
    if (!picture.isRaster())
        return info;
    const QImage& image = picture.image();
    if (image.isNull())
        return info;
    info.width = image.width();
    info.height = image.height();
    const bool direct = (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) &&
                        image.bytesPerLine() == qsizetype(4) * image.width();
    if (direct)
        info.bits = image.constBits(); // const access: never detaches the shared image
    return info;
}

BufferDesc describeBuffer(int width, int height, uint8_t* bits, bool topDown)
{
    BufferDesc desc;
    desc.bmType = 0;
    desc.bmWidth = width;
    desc.bmHeight = height;
    desc.bmWidthBytes = 4 * width;
    desc.bmPlanes = 1;
    desc.bmBitsPixel = 32;
    desc.bmBits = bits;
    desc.bmTopDown = topDown;
    return desc;
}

// Copies `count` pixels; with `opaque` the fourth byte becomes 0xFF, as a Qt
// RGB32 image requires (painting may otherwise carry a 0 over as transparency).
void copyPixels(uint8_t* to, const uint8_t* from, std::size_t count, bool opaque)
{
    if (!opaque) {
        std::memcpy(to, from, 4 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, from + 4 * i, 4);
        p |= 0xFF000000u; // the fourth byte: blue, green, red come first in memory
        std::memcpy(to + 4 * i, &p, 4);
    }
}

// Copies the buffer `desc` describes into a top-down 32-bit image of the same size.
void copyIntoImage(const BufferDesc& desc, QImage& image)
{
    const bool opaque = image.format() == QImage::Format_RGB32;
    uint8_t* imageBits = image.bits(); // detaches once if the image is shared
    const std::size_t width = std::size_t(desc.bmWidth);
    const std::size_t rowBytes = 4 * width;
    const std::size_t rows = std::size_t(desc.bmHeight);
    if (desc.bmTopDown && std::size_t(desc.bmWidthBytes) == rowBytes) {
        copyPixels(imageBits, desc.bmBits, width * rows, opaque);
        return;
    }
    for (std::size_t y = 0; y < rows; ++y) {
        const std::size_t from = desc.bmTopDown ? y : rows - 1 - y;
        copyPixels(imageBits + y * rowBytes, desc.bmBits + from * std::size_t(desc.bmWidthBytes), width,
                   opaque);
    }
}

bool validBuffer(const BufferDesc& desc)
{
    return desc.bmBits && desc.bmWidth > 0 && desc.bmHeight > 0 && desc.bmBitsPixel == 32 &&
           desc.bmWidthBytes >= 4 * int64_t(desc.bmWidth);
}

} // namespace

bool PictureToBuffers(Picture& picture, PixelBuffers& buffers, ByteStorage& SourceBytes,
                      ByteStorage& TargetBytes)
{
    if (picture.isEmpty())
        return false;
    const QSize size = picture.pixelSize();
    if (size.isEmpty())
        return false;
    const int width = size.width();
    const int height = size.height();
    const std::size_t bytes = std::size_t(4) * std::size_t(width) * std::size_t(height);

    if (describeStore(picture).bits) {
        // Direct case: the picture's own memory is the target; Source is a copy in its row order.
        uint8_t* own = picture.mutableImage()->bits(); // detaches once if the image is shared
        SourceBytes.assign(own, own + bytes);
        buffers.Source = describeBuffer(width, height, SourceBytes.data(), true);
        buffers.Target = describeBuffer(width, height, own, true);
        buffers.TargetPicture = picture;
        return true;
    }

    // Conversion case: 32-bit rows, bottom-up, fourth byte 0. A drawing that
    // declares an absurd size is not rendered (it would need gigabytes).
    if (int64_t(width) * height > kMaxConvertedPixels)
        return false;
    QImage converted = picture.toImage();
    if (!converted.isNull())
        converted = converted.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull() || converted.width() != width || converted.height() != height) {
        // The buffers are unusable until the next successful read; keep Target's
        // memory where it was when the size allows, so no descriptor dangles.
        TargetBytes.assign(SourceBytes.size(), 0);
        return false;
    }
    TargetBytes.resize(bytes);
    const std::size_t rowBytes = std::size_t(4) * std::size_t(width);
    for (int y = 0; y < height; ++y) {
        const uchar* line = converted.constScanLine(height - 1 - y);
        uint8_t* out = TargetBytes.data() + std::size_t(y) * rowBytes;
        std::memcpy(out, line, rowBytes);
        for (std::size_t x = 3; x < rowBytes; x += 4)
            out[x] = 0;
    }
    SourceBytes = TargetBytes;
    buffers.Source = describeBuffer(width, height, SourceBytes.data(), false);
    buffers.Target = describeBuffer(width, height, TargetBytes.data(), false);
    buffers.TargetPicture = Picture();
    return true;
}

bool BufferToPicture(PictureHolder& box, const BufferDesc& desc, bool ForceNew,
                     const std::function<void(const QString&)>& report)
{
    auto fail = [&report](const char* text) {
        if (report)
            report(QString::fromUtf8(text));
        return false;
    };
    if (!validBuffer(desc))
        return fail(kMsgNoPictureCopy);

    Picture current = box.picture();
    if (!ForceNew && !current.isEmpty()) {
        const StoreInfo shown = describeStore(current);
        if (shown.bits && shown.bits == desc.bmBits) {
            // The box already shows this memory (the kernel wrote into it): repaint only.
            current.touch();
            box.refresh();
            return true;
        }
        if (shown.bits && shown.width == desc.bmWidth && shown.height == desc.bmHeight) {
            copyIntoImage(desc, *current.mutableImage());
            current.touch();
            box.refresh();
            return true;
        }
    }

    QImage image(desc.bmWidth, desc.bmHeight, QImage::Format_RGB32);
    if (image.isNull())
        return fail(kMsgNoPictureCopy);
    copyIntoImage(desc, image);
    box.setPicture(Picture::fromImage(image));
    return true;
}
