// Picture: what every window, the editor and the printer show. A raster image
// or a vector drawing, with its size in HIMETRIC, shared between every control
// it is assigned to (assigning a picture never copies its pixels).
#pragma once

#include "toolkit/FileNames.h"

#include <QImage>
#include <QSize>
#include <functional>
#include <memory>

class PendingPixels;
class QObject;
class QPainter;
class QRectF;

// A drawing that paints itself stretched into any rectangle (WMF/EMF pictures).
class VectorGraphic
{
public:
    virtual ~VectorGraphic() = default;
    // Paints the whole drawing stretched to `target`, in the painter's coordinates.
    virtual void paint(QPainter& painter, const QRectF& target) const = 0;
};

class Picture
{
public:
    Picture() = default; // the empty picture: Handle() 0, Width() 0

    // A raster picture; its HIMETRIC size is its pixel size at 96 dpi, rounded.
    static Picture fromImage(const QImage& image);
    static Picture fromImage(const QImage& image, int widthHimetric, int heightHimetric);
    // A vector picture with the HIMETRIC size its file declares.
    static Picture fromVector(std::shared_ptr<const VectorGraphic> graphic, int widthHimetric,
                              int heightHimetric);
    // A raster picture whose full-size pixels (`pixelSize`, known from the
    // file's header) are still being decoded by `pixels`. Its size in HIMETRIC
    // and pixels is the full picture's from the start; windows show the
    // stand-in meanwhile, and image() waits for the full-size pixels.
    static Picture fromPending(std::shared_ptr<PendingPixels> pixels, QSize pixelSize, int widthHimetric,
                               int heightHimetric);

    bool isEmpty() const { return !d; }
    // 0 for the empty picture; otherwise identifies the shared picture object.
    quintptr Handle() const { return reinterpret_cast<quintptr>(d.get()); }
    int Width() const;  // HIMETRIC (0.01 mm)
    int Height() const; // HIMETRIC

    bool isVector() const;
    bool isRaster() const;
    // Raster: the image's size (the full picture's while it is decoded).
    // Vector: HIMETRIC × 96 / 2540, rounded (at least 1 × 1).
    QSize pixelSize() const;
    // The size the file's header gave for a picture decoded after its click
    // (upright), also once that decode has failed; pixelSize() for any other.
    QSize declaredPixelSize() const;

    // The full-size raster pixels (a null image for vector and empty pictures).
    // Waits while they are still being decoded. When that decode fails, the
    // stand-in stays the picture's pixels (null when there was none).
    const QImage& image() const;
    // The shared raster store itself, for writing pixels in place: every holder of
    // this picture sees the change. Call touch() after writing so views repaint.
    // nullptr for vector and empty pictures. Waits like image().
    QImage* mutableImage();

    // False while the full-size pixels are still being decoded; true for every
    // other picture, and once the decode has ended (with or without pixels).
    bool ready() const;
    // The full-size decode has ended without pixels (the file was changed,
    // deleted or could not be read since its header): the picture holds only
    // its stand-in, which must never print or be edited as if it were the
    // photo. Never waits: false while the decode is still under way.
    bool failed() const;
    // The best raster pixels there are now, never waiting: a stand-in that is
    // at least `wanted` large (device pixels; cheaper to scale than the full
    // picture), else the full-size pixels when ready, else the stand-in (null
    // while there is none). A null image for vector and empty pictures.
    QImage bestImage(QSize wanted = QSize()) const;
    // While not ready: calls `receiver` when better pixels arrive (a sharper
    // stand-in, the end of the decode), from the event loop of the thread that
    // loaded the picture, which must be `context`'s; never after `context` or
    // the picture has gone. False when nothing more will arrive.
    bool onPixelsArrived(QObject* context, std::function<void()> receiver) const;
    // Counts in-place changes of the pixels; views cache by (Handle, generation).
    quint64 generation() const;
    void touch();

    // The picture as pixels (waits like image()): a raster picture as it is (size empty) or scaled,
    // a vector picture rendered at `size` (default pixelSize()) on white.
    QImage toImage(QSize size = QSize()) const;
    // Paints the whole picture stretched to `target` (proportions not kept).
    void paint(QPainter& painter, const QRectF& target) const;
    const VectorGraphic* vector() const;

    bool sameObject(const Picture& other) const { return d == other.d; }

    // The file ended before its picture did (a photo cut off while it was
    // copied): what was there is shown, the rest is the decoder's grey.
    bool incomplete() const;
    // Set by the loader while the picture is still its own, before it is shared.
    void markIncomplete();

    // The file as it was when the picture was read from it (for a picture
    // decoded after its click: at the click): its size, time and identity, to
    // tell a file changed since then. exists is false for pictures not read
    // from a file.
    UserFileInfo sourceFile() const;
    // Set by the loader like markIncomplete().
    void setSourceFile(const UserFileInfo& file);

    static int pixelsToHimetric(int pixels) { return int((qint64(pixels) * 2540 + 48) / 96); }
    static int himetricToPixels(int himetric) { return int((qint64(himetric) * 96 + 1270) / 2540); }

private:
    struct Data;
    std::shared_ptr<Data> d;
};
