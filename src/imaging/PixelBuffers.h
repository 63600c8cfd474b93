// Pixel buffers: the bridge between pictures and raw 32-bit pixel memory that
// the colour kernels (ApplyContrast, ApplyHueSaturation) run over.
#pragma once

#include "toolkit/Picture.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// Describes one 32-bit pixel buffer: 4 bytes per pixel in memory order blue,
// green, red, fourth byte; rows of exactly 4 × width bytes; one contiguous block.
// The fourth byte is no colour: it is whatever the picture held (0 after a
// conversion) and the kernels copy it through.
//
// Row order: a buffer filled by converting a picture runs bottom-up (the first
// row in memory is the bottom row). A buffer that shares the layout of a
// picture's own 32-bit memory (QImage, top row first) runs top-down and says so
// in bmTopDown; Source and Target always have the same order, since the kernels
// map pixel i of Source to pixel i of Target. bmTopDown is the one field added
// to the classic bitmap description.
struct BufferDesc {
    int32_t bmType = 0;        // 0 for bitmaps
    int32_t bmWidth = 0;       // pixels
    int32_t bmHeight = 0;      // rows
    int32_t bmWidthBytes = 0;  // bytes per row: 4 × bmWidth
    uint16_t bmPlanes = 0;     // 1
    uint16_t bmBitsPixel = 0;  // 32
    uint8_t* bmBits = nullptr; // first byte of the buffer (bottom row, or top row when bmTopDown)
    bool bmTopDown = false;    // rows run top-down in memory
};

// An editor's pair of buffers: the unchanged copy of the picture (Source) and
// the buffer the kernels write (Target). In the direct case Target is the
// picture's own pixel memory; TargetPicture then holds that picture so the
// memory stays alive as long as the buffers refer to it.
struct PixelBuffers {
    BufferDesc Source;
    BufferDesc Target;
    Picture TargetPicture; // the picture whose memory Target is (direct case), else empty
};

using ByteStorage = std::vector<uint8_t>;

// What BufferToPicture needs of a picture box: its picture, replacing it, and a repaint.
class PictureHolder
{
public:
    virtual ~PictureHolder() = default;
    virtual Picture picture() const = 0;
    virtual void setPicture(const Picture& picture) = 0;
    virtual void refresh() = 0;
};

// Failure texts of BufferToPicture, shown in a message box with OK and the application title.
inline const char* const kMsgNoDeviceContext = "Gerätekontext konnte nicht erzeugt werden";
inline const char* const kMsgNoPictureCopy = "Bildkopie konnte nicht erstellt werden";
inline const char* const kMsgOleError = "OLE Fehler";
inline const char* const kMsgOlePictureCreation = "OLE picture creation error";

// Reads `picture` into `buffers`: SourceBytes becomes an unchanged copy of its
// pixels, Target the buffer the kernels write. A raster picture stored as
// 32-bit RGB/ARGB is used directly (Target is its own memory, TargetBytes is
// not touched, rows top-down); anything else is converted into TargetBytes
// (bottom-up, fourth byte 0). False for an empty picture or one whose
// conversion would exceed 2^28 pixels, with nothing changed.
bool PictureToBuffers(Picture& picture, PixelBuffers& buffers, ByteStorage& SourceBytes,
                      ByteStorage& TargetBytes);

// Makes `box` show the pixels `desc` describes: copies them into the box's
// picture when that is a 32-bit pixel store of the same width and height (and
// ForceNew is false), refreshes only when desc already is that picture's memory,
// otherwise gives the box a new RGB32 picture that owns a copy. The fourth byte
// is not shown: in an RGB32 picture it becomes 0xFF (Qt's opaque marker), an
// ARGB32 picture takes it as it is. On failure `report` receives one of the
// texts above and the box keeps its picture.
bool BufferToPicture(PictureHolder& box, const BufferDesc& desc, bool ForceNew,
                     const std::function<void(const QString&)>& report);

// Contrast about level 127 with slope e^(v/30)/20 − 0.05f; v is the slider value 0 … 100.
// Reads Source, writes Target; always true.
bool ApplyContrast(PixelBuffers& buffers, int32_t v);
// The contrast kernel's pixel pass for a level table of its own (k: the slope
// it was built with, which picks the fastest exact path). Reads Source, writes Target.
bool ApplyLevelTable(PixelBuffers& buffers, const uint8_t table[256], double k);

// Replaces hue (0 … 6) or saturation (0 … 1) or scales lightness of every pixel;
// a negative parameter (−1) keeps the pixel's own value. Reads Source, writes
// Target; always true.
bool ApplyHueSaturation(PixelBuffers& buffers, float Hue, float Saturation, float LightnessFactor);
// Passes each channel through its table (blue, green, red; null: unchanged) and
// then scales every pixel's own saturation by `scale` (2^20 = unchanged, 0 =
// grey, limited at full saturation), hue and lightness kept as the kernel above
// keeps them. Reads Source, writes Target (they may be the same memory).
bool ApplySaturationScale(PixelBuffers& buffers, int64_t scale, const uint8_t* const channelTables[3]);
