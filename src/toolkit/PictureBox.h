// PictureBox: the toolkit's drawing box. A background picture, a persistent
// image (the picture plus everything drawn while AutoRedraw is on) and a
// screen layer for drawing that is thrown away by Cls. Lines, boxes and
// circles in twips with a pen width in pixels, copy-pen and invert modes.
#pragma once

#include "toolkit/Picture.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

class PictureBox : public QWidget
{
    Q_OBJECT
public:
    enum : qint32 { FillSolid = 0, FillTransparent = 1 };
    enum : qint32 { ModeInvert = 6, ModeCopyPen = 13 };

    explicit PictureBox(QWidget* parent = nullptr);

    // ---- picture and persistent image
    // Shares `picture` as the background: the persistent image becomes the back
    // colour with the picture at (0, 0) in its own size; earlier drawing is gone.
    // With AutoSize the box takes the picture's pixel size.
    void setPicture(const Picture& picture);
    const Picture& picture() const { return m_picture; }
    // The picture's pixels were changed in place: take the persistent image
    // from it again (drawing made since it was set is gone, as with setPicture).
    void retakePicture() { setPicture(m_picture); }
    // With AutoSize and a 32-bit raster picture: drawing with AutoRedraw on goes
    // into the picture's own pixels (every holder of the picture sees it) instead
    // of into a copy of them, which saves a picture-sized copy; Cls then cannot
    // take the drawing back. Off by default.
    void setDrawsIntoPicture(bool on) { m_drawsIntoPicture = on; }

    // The primitives as Line, Box (transparent fill) and FillBoxArea draw them with
    // the copy pen, on any RGB32 image in its own pixels: safe on any thread.
    static void penLine(QPainter& painter, QPoint a, QPoint b, int width, const QColor& color);
    static void lineOn(QImage& target, QPoint a, QPoint b, int width, qint32 color);
    static void boxRectsPx(int left, int top, int right, int bottom, int width, QRect& outer, QRect& inner);
    static void fillOn(QImage& target, const QList<QRect>& rects, qint32 color);

    // The persistent image, RGB32, drawing-area size (the picture's size with AutoSize).
    QImage image() const;
    // The persistent image as a picture object of its own (pixels shared until written).
    Picture imagePicture() const;

    void setAutoRedraw(bool on) { m_autoRedraw = on; }
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoSize(bool on);
    bool AutoSize() const { return m_autoSize; }
    // 0 none, 1 a sunken 3D border of 2 pixels.
    void setBorderStyle(int style);
    int BorderStyle() const { return m_borderStyle; }
    void setBackColor(qint32 color);
    qint32 BackColor() const { return m_backColor; }

    // The drawing area: by default everything inside the border. setArea puts
    // it at `area` (pixels from the inside of the border) instead; positions,
    // the persistent image and the mouse are then measured from its top-left
    // corner, and the rest of the box shows the back colour. A null rectangle
    // gives the whole inside again. Earlier drawing is gone, as with setPicture.
    void setArea(const QRect& area);
    QRect areaRect() const;     // pixels from the inside of the border
    QSize insidePixels() const; // everything inside the border, in pixels
    // Drawing area in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;
    QSize areaPixels() const; // drawing area in pixels

    // ---- pen and fill (colours: red in the low byte)
    void setForeColor(qint32 color) { m_foreColor = color; }
    qint32 ForeColor() const { return m_foreColor; }
    void setFillColor(qint32 color) { m_fillColor = color; }
    qint32 FillColor() const { return m_fillColor; }
    void setFillStyle(qint32 style) { m_fillStyle = style; }
    qint32 FillStyle() const { return m_fillStyle; }
    void setDrawWidth(int pixels) { m_drawWidth = qMax(1, pixels); }
    int DrawWidth() const { return m_drawWidth; }
    void setDrawMode(qint32 mode) { m_drawMode = mode; }
    qint32 DrawMode() const { return m_drawMode; }

    // ---- drawing, in twips from the drawing area's top-left corner; into the
    // persistent image while AutoRedraw is on, onto the screen only otherwise.
    void Line(double x1, double y1, double x2, double y2);
    // Outline centred on the edges (the pen reaches half its width beyond them);
    // the inside in FillColor when FillStyle is solid.
    void Box(double x1, double y1, double x2, double y2);
    void Circle(double x, double y, double radius);
    // Covers in the fore colour everything that the outlines of Box(x1, y, x2, y2)
    // for every y from y1 to y2 cover: the box with its outline, solid.
    void FillBoxArea(double x1, double y1, double x2, double y2);
    // Draws with `paint` in pixels of the drawing area, in copy-pen mode, where
    // Line draws (the persistent image while AutoRedraw is on); `bounds` is the
    // area it may touch (for invert mode).
    void Paint(const QRect& bounds, const std::function<void(QPainter&)>& paint);
    // Paints the whole picture stretched to the rectangle (proportions not kept).
    // False when the picture is empty.
    bool PaintPicture(const Picture& picture, double x, double y, double width, double height);
    // AutoRedraw on: back to the bare background. Off: the screen shows the
    // persistent image again.
    void Cls();
    void Refresh() { update(); }

    // While on, PaintPicture scales raster pictures by sampling (fast, for
    // live updates); while off it averages (smooth).
    void setFastScaling(bool on) { m_fastScaling = on; }
    bool fastScaling() const { return m_fastScaling; }

    // What the box shows now (screen layer or persistent image).
    QImage screenImage() const;

    // Pixel column/row of a twips position (to nearest).
    static int twipsToPixelX(double tw);
    static int twipsToPixelY(double tw);

signals:
    // Positions in twips from the drawing area's top-left corner.
    void mouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);
    void mouseUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int border() const { return m_borderStyle ? 2 : 0; }
    QImage background(QSize size) const;
    void resetImage();
    void syncSize();      // persistent image to the drawing area's size
    QImage& drawTarget(); // the image the next drawing goes into
    void drawn();         // after a drawing: shows it
    // Fills `rects` (disjoint) in `color`, or inverts them in invert mode.
    void fillRects(QImage& target, const QList<QRect>& rects, qint32 color);
    // Paints a shape with a painter: directly in copy-pen mode, through a mask
    // that is then inverted once per pixel in invert mode.
    void paintShape(QImage& target, const QRect& bounds, const std::function<void(QPainter&)>& paint);
    void boxRects(double x1, double y1, double x2, double y2, QRect& outer, QRect& inner) const;
    const QImage& scaledFor(const Picture& picture, QSize size);
    void emitMouse(QMouseEvent* event, int kind);

    Picture m_picture;
    QImage m_image;                // persistent image (null while it is the picture itself)
    bool m_imageIsPicture = false; // the persistent image is the picture's own raster
    bool m_drawsIntoPicture = false;
    bool m_pictureDrawn = false; // the last drawing went into the picture's pixels
    QImage m_spare;                // memory of a former persistent image, reused by the next drawing
    QImage m_screen;               // screen layer, valid while !m_screenIsImage
    bool m_screenIsImage = true;   // the screen shows the persistent image
    bool m_autoRedraw = false;
    bool m_autoSize = false;
    int m_borderStyle = 1;
    bool m_fastScaling = false;
    QRect m_area; // null: the whole inside
    qint32 m_backColor = 0xF0F0F0;
    qint32 m_foreColor = 0;
    qint32 m_fillColor = 0;
    qint32 m_fillStyle = FillTransparent;
    int m_drawWidth = 1;
    qint32 m_drawMode = ModeCopyPen;

    // Last stretched copy of a raster picture, by picture, pixel generation and size.
    // The picture is held so that its handle cannot pass to a new picture.
    QImage m_scaled;
    Picture m_scaledPicture;
    quint64 m_scaledGeneration = 0;
    bool m_scaledFast = false;
};
