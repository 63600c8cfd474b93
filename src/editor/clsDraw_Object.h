// clsDraw_Object: one shape of the editor's canvas overlay (line, circle or
// rectangle). Keeps its geometry in canvas twips exactly as dragged (corners
// never put in order), draws itself and a rubber band, and answers hit tests.
#pragma once

#include "editor/DrawCanvas.h"

#include <QtGlobal>

class clsDraw_Object
{
public:
    enum : qint32 { TypeLine = 1, TypeCircle = 2, TypeRectangle = 3 };
    static constexpr qint32 SelectedColor = 65535; // yellow: red 255, green 255
    static constexpr float HitDistance = 30.0f;    // twips around a line that hit it

    DrawCanvas* picCanvas = nullptr; // the surface it draws on (not owned)
    float X1 = 0, Y1 = 0;            // line: first end; rectangle: corner where the drag started
    float X2 = 0, Y2 = 0;            // line: second end; rectangle: corner where the drag ended
    float X0 = 0, Y0 = 0;            // circle: centre
    float Radius = 0;                // circle: radius
    qint16 DrawWidth = 1;            // outline width in pixels
    qint32 ForeColor = 0;            // outline colour while not selected (black)
    qint32 FillColor = 16777215;     // fill colour while FillStyle is solid (white)
    qint32 FillStyle = DrawCanvas::FillSolid;
    qint32 ObjType = 0;    // TypeLine, TypeCircle, TypeRectangle; others draw nothing
    bool Selected = false; // drawn yellow while true

    // Rubber band: the canvas is in invert mode from InitDrawing to EndDrawing,
    // so drawing the same band twice restores it.
    void InitDrawing(float x, float y);
    void WhileDrawing(float x, float y);
    // Fixes the geometry where the last WhileDrawing left the band; x and y are unused.
    void EndDrawing(float x, float y);

    void Draw();
    bool IsAt(float x, float y) const;

    // Distance from (px, py) to the segment (X1, Y1)-(X2, Y2); differences and
    // the segment parameter are kept in single precision, sums in double.
    static float DistToSegment(float px, float py, float X1, float Y1, float X2, float Y2);

private:
    void drawBand();

    float mCurX = 0, mCurY = 0;     // the band's current end
    float mStartX = 0, mStartY = 0; // where the band started
};
