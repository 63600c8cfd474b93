// The program's pointer files in the Windows cursor format (.cur): a
// bounds-checked parser on bytes, and the hand pointer shown over thumbnails.
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

struct CursorImage {
    QImage image;  // ARGB32, the first (largest) image of the file
    QPoint hotSpot; // inside the image
    bool ok() const { return !image.isNull(); }
};

// Parses a .cur file: an icon directory of type 2 whose first entry holds a
// BMP (1, 4, 8, 24 or 32 bits per pixel with its AND mask) or a PNG. Every
// offset and size is checked against `bytes`; anything malformed gives a
// result that is not ok().
CursorImage ParseCursorFile(const QByteArray& bytes);

// The pointer in the file at `path`, or `fallback` when the file is missing or
// cannot be read. Needs a GUI application.
QCursor CursorFromFile(const QString& path, const QCursor& fallback);

// The hand pointer over thumbnails: "Symbole/hand.cur" of the program's data
// folder, loaded once and reused; Qt's pointing hand when it cannot be read.
const QCursor& HandPointer();
