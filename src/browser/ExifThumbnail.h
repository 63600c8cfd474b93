// The thumbnail that cameras embed in a JPEG's EXIF data (or phones in a
// HEIC/HEIF file), and whether it can stand in for a decoded thumbnail. The
// marker walk checks every offset against the data it has; the EXIF block is
// read by libexif (PhotoMetadata.h).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

struct JpegHeaderInfo {
    bool isJpeg = false;
    QSize frameSize;          // from the frame header (SOFn), as stored (before orientation)
    int orientation = 1;      // EXIF orientation 1 … 8 (1 when absent or invalid)
    QByteArray thumbnail;     // the embedded JPEG thumbnail (IFD1), empty when there is none
    QDateTime captureDate;    // EXIF DateTimeOriginal (see PhotoMetadata.h), invalid when absent
    bool editedLater = false; // the EXIF data shows a change after capture (ShowsLaterEditing)
};

// Reads the markers of a JPEG file's head up to its frame header. `head` may be
// cut anywhere; what lies beyond it is treated as absent.
JpegHeaderInfo ParseJpegHeader(const QByteArray& head);

// Reads just enough of the file at `path` for ParseJpegHeader (seeking past
// segments it does not need).
JpegHeaderInfo ReadJpegHeader(const QString& path);

// Turns a stored (camera-oriented) image upright for EXIF orientation 1 … 8.
QImage ApplyExifOrientation(const QImage& image, int orientation);

// True when an image has dark bars along two opposite edges (a letterboxed thumbnail).
bool HasBlackBars(const QImage& image);

// The embedded thumbnail of `info`, upright, when it shows the whole photo: its
// proportions match the frame header's within 2 % and it has no black bars
// (a null image otherwise). `largeEnough`: it is at least as large as the photo
// shrunk to fit a box of `boxPx` device pixels, so it is as sharp as a decoded
// thumbnail; a smaller one (the usual 160 x 120 on a high-density screen) is
// only good as a stand-in.
struct EmbeddedThumbnail {
    QImage image;
    bool largeEnough = false;
};
EmbeddedThumbnail ReadExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx);

// The picture inside black bars along two opposite edges of an upright embedded
// thumbnail (a 4:3 thumbnail of a 3:2 photo): the bars are lines of near-black,
// even pixels, and what lies between them has the photo's upright proportions
// within 1 % (or a line, the line next to each bar being a blend of bar and
// picture). The rectangle has the photo's proportions; an empty one when the
// thumbnail already has them, has no bar on either side (the camera cropped or
// squashed the picture) or bars of another size.
QRect PictureInsideBars(const QImage& upright, const QSize& photoUpright);

// The letterboxed embedded thumbnail of `info` without its bars, upright, when
// PictureInsideBars finds the photo in it; `largeEnough` as for
// ReadExifThumbnail. A null image otherwise (also for one without bars).
EmbeddedThumbnail ReadLetterboxedExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx);

// The embedded thumbnail of `info` when it is trustworthy for a box of `boxPx`
// device pixels: ReadExifThumbnail's image when it is large enough, a null
// image otherwise.
QImage TrustedExifThumbnail(const JpegHeaderInfo& info, const QSize& boxPx);

// The thumbnail a HEIC/HEIF file embeds for its primary image, upright, when it
// shows the whole picture: the upright picture's proportions within 1 % (or
// within the rounding of its sides to whole pixels) and no black bars, or other
// proportions with black bars around the picture (PictureInsideBars), which are
// cut off. `final`: it (without its bars) is also at least as large as the
// picture shrunk to fit `boxPx`, the picture's EXIF data shows no later editing
// (ShowsLaterEditing) and every byte of the coded picture is in the file; it is
// then as good as a decoded thumbnail and the picture need not be decoded for
// it. With `finalOnly`, only a final one is returned. A null image otherwise,
// also for files that are no HEIF.
struct HeifThumbnail {
    QImage image;
    bool final = false;
    QSize pictureSize; // the picture's upright size
};
HeifThumbnail ReadHeifThumbnail(const QString& path, const QSize& boxPx, bool finalOnly = false);

// ReadHeifThumbnail's image when it is final, a null image otherwise.
QImage TrustedHeifThumbnail(const QString& path, const QSize& boxPx);
