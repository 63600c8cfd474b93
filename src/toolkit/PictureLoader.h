// Loading pictures from the user's files, and saving a bitmap as a BMP file.
// Files are recognised by their content, not their name. Nothing here throws.
#pragma once

#include "toolkit/Picture.h"

#include <QString>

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
// enough for 100-megapixel camera photos, too little for absurd headers.
constexpr int PictureAllocationLimitMB = 1024;

// Loads a whole picture: raster photos upright by their EXIF orientation
// (HEIC/HEIF by the file's own rotation and mirroring), metafiles as vector
// pictures with the size their header declares.
LoadResult LoadPicture(const QString& path);

// Decodes a picture straight at a size that fits `box` (device pixels), keeping
// its proportions, for thumbnails; a null image when it is not a picture.
QImage LoadThumbnail(const QString& path, const QSize& box);

// Saves pixels as an uncompressed BMP file that reads back identically.
bool SaveBitmapAsBmp(const QImage& image, const QString& path);
