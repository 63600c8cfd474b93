// Picture: what every window, the editor and the printer show. A raster image
// or a vector drawing, with its size in HIMETRIC, shared between every control
// it is assigned to (assigning a picture never copies its pixels).
#pragma once

#include <QImage>
#include <QSize>
#include <memory>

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

    bool isEmpty() const { return !d; }
    // 0 for the empty picture; otherwise identifies the shared picture object.
    quintptr Handle() const { return reinterpret_cast<quintptr>(d.get()); }
    int Width() const;  // HIMETRIC (0.01 mm)
    int Height() const; // HIMETRIC

    bool isVector() const;
    bool isRaster() const;
    // Raster: the image's size. Vector: HIMETRIC × 96 / 2540, rounded (at least 1 × 1).
    QSize pixelSize() const;

    // The raster pixels (a null image for vector and empty pictures).
    const QImage& image() const;
    // The shared raster store itself, for writing pixels in place: every holder of
    // this picture sees the change. Call touch() after writing so views repaint.
    // nullptr for vector and empty pictures.
    QImage* mutableImage();
    // Counts in-place changes of the pixels; views cache by (Handle, generation).
    quint64 generation() const;
    void touch();

    // The picture as pixels: a raster picture as it is (size empty) or scaled,
    // a vector picture rendered at `size` (default pixelSize()) on white.
    QImage toImage(QSize size = QSize()) const;
    // Paints the whole picture stretched to `target` (proportions not kept).
    void paint(QPainter& painter, const QRectF& target) const;
    const VectorGraphic* vector() const;

    bool sameObject(const Picture& other) const { return d == other.d; }

    static int pixelsToHimetric(int pixels) { return int((qint64(pixels) * 2540 + 48) / 96); }
    static int himetricToPixels(int himetric) { return int((qint64(himetric) * 96 + 1270) / 2540); }

private:
    struct Data;
    std::shared_ptr<Data> d;
};
