// The editor's tables and arithmetic that need no window: tools, pen widths,
// pen colours, the contrast slider's settings text, the slider-to-kernel
// mapping, scale factors and the rectangle fill rule.
#pragma once

#include "imaging/Adjustments.h"

#include <QSize>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace editor
{

// Pen widths in pixels of the menu entries 0 … 13 ("&30" … "&1").
constexpr std::array<qint16, 14> PenWidths{30, 20, 15, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr int InitialPenWidthIndex = 4; // 10 pixels

// Pen colours of the menu entries 0 … 4: black, white, red, green, blue
// (red in the low byte).
constexpr std::array<qint32, 5> PenColors{0, 16777215, 255, 65280, 16711680};
// The entry whose colour is `color`, or -1.
int penColorIndex(qint32 color);

// The object kind and tool name of menu entry `index` of "&Auswahl";
// an empty tool name leaves the chosen tool as it was.
struct Tool {
    qint32 objType;
    const char* toolName;
};
Tool toolForIndex(int index);

// The kind of mark tool `index` of the tool bar places (0 Auswahl … 7
// Schwärzen); none for Auswahl and outside the tools.
std::optional<MarkKind> markKindOfTool(int index);

// A horizontal slider's five settings.
struct ScrollSettings {
    qint16 min = 0, max = 0, value = 0, smallChange = 0, largeChange = 0;
};
// Reads "00000;00100;00050;00001;00010": five 5-character fields starting at
// characters 1, 7, 13, 19 and 25, each by its leading decimal number (blanks
// skipped, none gives 0), as a 16-bit integer.
ScrollSettings parseScrollSettings(const QString& text);

// Kernel parameters of the colour and saturation sliders: 6 × value / max and
// value / max, computed in double and kept in single precision.
float hueForSlider(int value, int max);
float saturationForSlider(int value, int max);

// Scale factor from the canvas to a target surface: target size ÷ canvas size
// (both in the same unit); 0 when the canvas has no size.
double scaleFactor(double targetSize, double canvasSize);

// Whether the loop of outlines that fills a rectangle runs: k = top rounded
// half to even runs while k < bottom, so the rectangle is filled only when it
// was dragged downwards.
bool rectangleGetsFilled(double top, double bottom);

// The size in device pixels of a view `logical` pixels large on a screen with
// `devicePixelRatio` device pixels per pixel: each side rounded to the nearest
// whole pixel, at least 1; a ratio below 1 (or none) counts as 1. An empty
// size stays empty.
QSize deviceViewSize(QSize logical, double devicePixelRatio);

} // namespace editor
