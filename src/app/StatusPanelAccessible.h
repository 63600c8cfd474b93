// StatusPanelAccessible: a status bar panel that shows a value (a file, a
// count, a folder, the date) tells a screen reader what the value is and the
// value itself: "Datei im oberen Bild: schaden.jpg".
#pragma once

class QLabel;

namespace statuspanel
{

// Marks `panel` as showing a value; its accessible name says what the value is.
// Registers the interface with Qt on first use.
void showsValue(QLabel* panel);

} // namespace statuspanel
