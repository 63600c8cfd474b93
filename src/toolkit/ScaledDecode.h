// Loading a picture for a known output size: a raster photo is decoded with no
// more pixels than its output needs (JPEG files scaled inside the decoder),
// while it keeps reporting the HIMETRIC size of the whole picture, so every
// layout computed from its size stays the same. Nothing here throws.
#pragma once

#include "toolkit/PictureLoader.h"

#include <QSize>
#include <functional>

// The most pixels a raster picture is needed with, given its upright pixel size
// and its HIMETRIC size; an empty size asks for all of it.
using PixelLimit = std::function<QSize(QSize pixels, int widthHimetric, int heightHimetric)>;

// Loads a picture like LoadPicture (upright by its EXIF orientation or the
// HEIF file's own rotation, the same status for files that are no pictures),
// with a raster picture's pixels reduced, keeping their proportions, to fit the
// size `limit` gives. Its Width() and Height() are those LoadPicture reports.
// Metafiles stay vector pictures.
LoadResult LoadPictureScaled(const QString& path, const PixelLimit& limit);

// `image` reduced smoothly, keeping its proportions, to fit `limit` (at least
// one pixel each way); the image itself when it fits or `limit` is empty.
QImage ReduceToFit(const QImage& image, QSize limit);
