// What an HEIC file's boxes tell about its primary picture without libheif and
// without decoding: the pixel size it is coded at (from the sequence
// parameters its decoder configuration 'hvcC' carries) and whether its coded
// data is all there. The size boxes ('ispe') are only a claim: a file may
// declare 16000 × 16000 pixels and hold 64 × 48.
#pragma once

#include <QByteArray>
#include <QSize>

class QIODevice;

namespace heif
{

// The stored (unrotated) size of the primary picture's coded HEVC frame,
// after its conformance window. Invalid when the primary item is not a single
// HEVC picture (a grid of tiles, a derived picture) or the boxes cannot be
// read; the caller then has only the declared size. Reads the file's 'meta'
// box (up to 16 MB) and leaves the device's position where it was.
QSize codedPrimarySize(QIODevice& file);

// True when every byte the primary picture is coded in (a grid's tiles
// included) lies within the file, as the item locations ('iloc') give them:
// false for a file cut short, and when the boxes cannot be read. Reads only
// the 'meta' box and leaves the device's position where it was.
bool primaryDataInFile(QIODevice& file);

// The luma size an HEVC sequence parameter set NAL unit (header included)
// codes, after its conformance window; invalid when it cannot be parsed.
QSize hevcSpsSize(const QByteArray& nal);

} // namespace heif
