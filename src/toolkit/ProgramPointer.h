// The program-wide mouse pointer: the default arrow, the busy pointer, or a
// custom pointer (the hand over thumbnails).
#pragma once

#include <QCursor>

enum class PointerKind { Default, Busy, Custom };

// Switches every window of the program to the pointer; `custom` is used with Custom.
void SetProgramPointer(PointerKind kind, const QCursor& custom = QCursor());
PointerKind CurrentProgramPointer();
