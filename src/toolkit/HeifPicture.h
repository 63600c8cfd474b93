// HEIC and HEIF pictures (the files phones save) through libheif: the primary
// image upright by the file's own rotation and mirroring, the embedded
// thumbnail where it can stand in for the picture, and the EXIF block.
// Nothing here throws or keeps shared state beyond libheif's one-time set-up,
// so every function may run on worker threads.
#pragma once

#include "toolkit/PictureLoader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace heif
{

// How many bytes of a file's head looksLikeHeif wants to see.
constexpr int SignatureBytes = 32;

// True when the head of a file is an HEIF container (HEIC and its relatives),
// whatever its name.
bool looksLikeHeif(const QByteArray& head);

// Whether the HEVC decoder that HEIC pictures need is there at run time.
bool decoderAvailable();
// Tests only: act as if the HEVC decoder were missing (true) or ask libheif again (false).
void pretendDecoderMissing(bool missing);

// The primary image, upright, as a raster picture (HIMETRIC from its pixels at
// 96 dpi like every raster picture). InvalidPicture for a damaged, truncated
// or empty file and when the decoder is missing; TooLarge beyond the pixel cap.
LoadResult loadPicture(QIODevice& file);

// The upright pixel size of the primary image, read from the file's boxes
// without decoding: Ok, or the status loadPicture would give for what the
// boxes tell (InvalidPicture also when the decoder is missing; TooLarge).
LoadStatus readPictureSize(QIODevice& file, QSize* upright);

// The primary image decoded and shrunk to fit `box` (device pixels), upright;
// a null image when it is not a picture.
QImage loadThumbnail(QIODevice& file, const QSize& box);

// The thumbnail the file embeds for its primary image, upright, with what the
// file tells about the picture it stands for. `acceptable` sees the sizes
// before the thumbnail is decoded and may refuse it (then nothing is decoded).
// A null image when there is none, it is refused or it cannot be decoded.
struct EmbeddedThumbnail {
    QImage image;
    QSize pictureSize;              // the primary image's upright size
    QByteArray exif;                // the primary image's EXIF block (as readExif), empty when none
    bool pictureDataInFile = false; // every byte the primary image is coded in is in the file
};
EmbeddedThumbnail
readEmbeddedThumbnail(QIODevice& file, const std::function<bool(QSize thumbnail, QSize picture)>& acceptable);

// As readEmbeddedThumbnail, from one reading of the file's boxes: `rank` sees
// each thumbnail's upright size and what is known of the picture (image still
// null) and says how much that thumbnail is wanted (0: not at all). The most
// wanted one (of equals the first) is decoded; when it cannot be, the next.
// The picture's facts come back with a null image too, as long as the file opened.
using ThumbnailRank = std::function<int(QSize thumbnail, const EmbeddedThumbnail& picture)>;
EmbeddedThumbnail readBestEmbeddedThumbnail(QIODevice& file, const ThumbnailRank& rank);

// The primary image's EXIF block as it is stored (from the TIFF header "II" or
// "MM" on); empty when the file has none or is no HEIF file.
QByteArray readExif(QIODevice& file);

} // namespace heif
