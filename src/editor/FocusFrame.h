// A frame in the highlight colour that shows which widget has the keyboard focus.
#pragma once

class QWidget;

namespace editor
{

// Shows a frame in the highlight colour, 3 pixels wide, around `target` while
// it has the keyboard focus. The frame is a sibling of `target` (owned by its
// parent) and stays beneath it.
void addFocusFrame(QWidget* target);

} // namespace editor
