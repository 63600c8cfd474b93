// The editor's three adjustments as one value, and the one pass that applies
// them together: "Farbe" (a warm or cool tint), "Kontrast" and "Sättigung",
// always in that order, always from the unchanged picture.
#pragma once

#include "imaging/PixelBuffers.h"

#include <QList>
#include <QPointF>
#include <cstdint>

// Slider positions 0 … 100; 50, the start, leaves the picture as it is.
struct Adjustments {
    static constexpr int Min = 0;
    static constexpr int Max = 100;
    static constexpr int Start = 50;

    int contrast = Start;   // left: flatter, down to one grey; right: stronger
    int colour = Start;     // left: cooler (bluer); right: warmer (redder)
    int saturation = Start; // left: greyer, down to grey; right: more colourful

    bool isNeutral() const { return contrast == Start && colour == Start && saturation == Start; }
    bool operator==(const Adjustments&) const = default;
};

// Contrast slope about level 127: position / 50 up to the start (0 is flat
// grey), then 2^((position − 50) / 50), so 100 doubles the contrast.
double contrastSlopeFor(int position);
// Gains of red and blue for the tint: 1 ± 0.25 × (position − 50) / 50; green stays.
double redGainFor(int position);
double blueGainFor(int position);
// Scale of each pixel's own saturation, × 2^20: position / 50 up to the start,
// then 1 + (position − 50) / 50 (twice at 100).
int64_t saturationScaleFor(int position);

// Level tables of blue, green and red: the tint, then the contrast.
void BuildAdjustmentTables(const Adjustments& a, uint8_t blue[256], uint8_t green[256], uint8_t red[256]);

// Computes Target from Source with all three adjustments; the neutral setting
// copies Source byte for byte. The fourth byte is copied. Always true.
bool ApplyAdjustments(PixelBuffers& buffers, const Adjustments& a);

// The kinds of mark. Rectangle is filled when dragged downwards and an outline
// otherwise; Blackout covers its area with opaque black, under every other mark.
enum class MarkKind { Line, Rectangle, Outline, Filled, Ellipse, Arrow, Number, Blackout };

// One mark of an edit, in fractions of the picture's width and height (0 … 1
// across the picture), so it lands on the same place at any size.
struct EditMark {
    MarkKind kind = MarkKind::Line;
    QPointF from, to;       // where the drag started and ended (a number: its centre, twice)
    qint32 color = 0;       // red in the low byte
    int penWidth = 1;       // pixels on the editor's views
    bool operator==(const EditMark&) const = default;
};

// What an edit of a slot is: the slider settings and the marks in drawing
// order, applied to the slot's unchanged picture.
struct EditRecipe {
    Adjustments adjustments;
    QList<EditMark> marks;
    // Width in pixels of the view the marks' pens were chosen on (the editor's
    // canvas): on a picture `w` pixels wide a pen is penWidth × w / viewWidth
    // wide. 0: the pens are in the picture's own pixels.
    int viewWidth = 0;

    bool isEmpty() const { return adjustments.isNeutral() && marks.isEmpty(); }
    bool operator==(const EditRecipe&) const = default;
};
