// The editor window's own texts: its hint, what a screen reader is told about
// the canvas and the sliders, and its messages.
#pragma once

#include <QSize>
#include <QString>

namespace editor
{

// The hint below the sliders.
QString hintText();
// The canvas's accessible name: the photo's file name and pixel size
// ("Originalbild" without a file name).
QString canvasName(const QString& fileName, QSize pixels);
// How the canvas is worked with the keyboard.
QString canvasDescription();
// Caption and tool tip of slider `index`: 0 Kontrast, 1 Farbe, 2 Sättigung.
QString sliderCaption(int index);
QString sliderTip(int index);
// Asked before "Übernehmen" when the slot has received another picture meanwhile.
QString slotReplacedQuestion();
// Said when the edited picture's file cannot be written.
QString notSavedMessage();
// Said when there is no picture to edit.
QString errorMessage();

} // namespace editor
