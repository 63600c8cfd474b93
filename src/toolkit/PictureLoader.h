// Loading pictures from the user's files, and saving a bitmap as a BMP file.
// Files are recognised by their content, not their name. Nothing here throws.
#pragma once

#include "toolkit/Picture.h"

#include <QImage>
#include <QString>

#include <functional>

class QFile;

enum class LoadStatus {
    Ok,
    Unreadable,     // missing, vanished, no permission, a folder
    InvalidPicture, // not a picture, truncated or damaged (the classic error 481)
    TooLarge,       // claims more pixels than one picture may hold
};

struct LoadResult {
    Picture picture;
    LoadStatus status = LoadStatus::Unreadable;
    bool ok() const { return status == LoadStatus::Ok; }
};

// The most memory one decoded picture may take, in megabytes (4 bytes per pixel):
// enough for 100-megapixel camera photos (about 400 MB), too little for absurd
// headers; a slot's picture and the page's copy of it stay within about 600 MB.
constexpr int PictureAllocationLimitMB = 512;
// The most a thumbnail may take while it is decoded, in megabytes: formats
// whose decoder cannot reduce while decoding (GIF, PNG, BMP, TIFF …) decode
// whole first, so a larger picture gets no thumbnail of its own.
// With the program's own 40-odd MB the thumbnail stays below 150 MB.
constexpr int ThumbnailDecodeLimitMB = 96;

// A JPEG whose file is far too short for the picture its header declares
// (less than one bit for each 8 × 8 block): its data ends long before the
// picture would, whatever a decoder makes of it.
bool JpegTooShortForItsSize(qint64 fileBytes, const QSize& declared);

// Loads a whole picture: raster photos upright by their EXIF orientation
// (HEIC/HEIF by the file's own rotation and mirroring), metafiles as vector
// pictures with the size their header declares.
LoadResult LoadPicture(const QString& path);

// Runs `load` for one of the loaders above: running out of memory gives
// TooLarge, any other exception InvalidPicture.
LoadResult GuardedLoad(const std::function<LoadResult()>& load);

// A picture for a window at once. Its size (HIMETRIC and pixels, upright) is
// read from the file's header, so layouts and the printed page never change
// when its pixels arrive; the full-size pixels are decoded on a worker. Until
// then the picture shows `standIn` (the thumbnail, when its proportions are
// the picture's) and, soon after, a version decoded to cover `box` (device
// pixels; JPEG photos, and the thumbnail HEIC files embed). Small pictures
// (up to ViewLoadWholePixels) and metafiles are loaded whole at once, as
// LoadPicture does. The status is LoadPicture's for everything the header
// tells; a file that fails only in the full-size decode keeps its stand-in as
// its pixels; so does a file that is no longer the one read at the call
// (Picture::sourceFile()) by the time its full-size decode reads it.
LoadResult LoadPictureForView(const QString& path, const QSize& box, const QImage& standIn = QImage());

// The message for a picture whose full-size decode ended without pixels,
// naming it by `name`: "… wurde inzwischen geändert oder gelöscht." when the
// file at `path` is gone or now holds a picture of another size than
// `pixelSize` (upright, as its header said at the click: declaredPixelSize()),
// else "… konnte nicht vollständig gelesen werden."; both ask for a new click.
// The file is looked at by its name's bytes.
QString UnreadPictureMessage(const QString& path, const QString& name, const QSize& pixelSize);
// The same for `picture` as it was loaded: a file that is no longer the one it
// was read from (another file in its place, another size or modification
// time, a picture of the same size included) counts as changed as well.
QString UnreadPictureMessage(const QString& path, const QString& name, const Picture& picture);

// Raster pictures up to this many pixels are decoded whole by
// LoadPictureForView: they take a few milliseconds.
constexpr qint64 ViewLoadWholePixels = 2'000'000;
// HEIC pictures take far longer per pixel.
constexpr qint64 ViewLoadWholePixelsHeif = 250'000;

// (Each full-size decode that LoadPictureForView started passes
// Checkpoint::FullDecode with the file's path on its worker, on Lane::Decode.)

// Decodes a picture straight at a size that fits `box` (device pixels), keeping
// its proportions, for thumbnails; a null image when it is not a picture.
QImage LoadThumbnail(const QString& path, const QSize& box);

// True for a JPEG file that ends before its End Of Image marker: a photo cut
// off while it was copied or written, whose decoder shows what is there and
// fills the rest with grey. False for every other file, and for a JPEG whose
// scan ends properly (data after its end, as motion photos carry, included).
bool JpegEndsEarly(QFile& file);

// Saves pixels as an uncompressed BMP file that reads back identically.
// `stopped` (any thread) is asked between rows: once it says true the
// writing ends, the file stays as it was and the answer is false.
bool SaveBitmapAsBmp(const QImage& image, const QString& path, const std::function<bool()>& stopped = {});
